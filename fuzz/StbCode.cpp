// stb's scaler and encoders compiled into the target itself, so that they carry the
// fuzzing instrumentation with the code that calls them. (Pictures are decoded by the
// host's picture decoder, not by stb.)
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_resize.h>
#include <stb_image_write.h>
