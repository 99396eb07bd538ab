// The decoders behind kel::win32::DecodePicture, one a format. Each is given whole bytes
// whose header ReadPictureHeader read as `header` (within every limit), decodes them
// with the header's size and answers kOk with the pixels, or kBroken (nothing kept)
// when the bytes are cut short, corrupt, disagree with the header or hold a kind of
// picture the decoder does not read. Safe from any thread; nothing is shared.
#pragma once

#include <cstddef>
#include <cstdint>

#include "win32/PictureDecoder.h"

namespace kel::win32::picture {

PictureStatus DecodePng(const uint8_t* bytes,
                        size_t size,
                        const PictureHeader& header,
                        DecodedPicture* out);
PictureStatus DecodeJpeg(const uint8_t* bytes,
                         size_t size,
                         const PictureHeader& header,
                         DecodedPicture* out);
PictureStatus DecodeGif(const uint8_t* bytes,
                        size_t size,
                        const PictureHeader& header,
                        DecodedPicture* out);
PictureStatus DecodeBmp(const uint8_t* bytes,
                        size_t size,
                        const PictureHeader& header,
                        DecodedPicture* out);

// width * height * 4 bytes from the C heap, or null (the header's size is within the
// limits, so the product does not overflow).
uint8_t* AllocatePixels(const PictureHeader& header, bool zeroed);

}  // namespace kel::win32::picture
