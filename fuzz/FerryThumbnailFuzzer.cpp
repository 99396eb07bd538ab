// Picture bytes of any kind through the file transfer's thumbnail maker: nothing throws or
// aborts, and a thumbnail made is Base64 of a JPEG of at most 128 x 128 pixels with both
// sides at least 1.
#include <stb_image.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "filetransfer/media/FileMedia.h"
#include "toolkit/AutoBuffer.h"
#include "toolkit/Base64.h"
#include "toolkit/TextConv.h"

namespace {

void Check(bool condition) {
  if (!condition)
    __builtin_trap();
}

// Larger pictures are refused before decoding so that each input stays quick.
constexpr uint64_t kFuzzPixels = uint64_t{4} << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int width = 0;
  int height = 0;
  int channels = 0;
  if (size > 0 && size < (1u << 24) &&
      stbi_info_from_memory(data, static_cast<int>(size), &width, &height, &channels) &&
      static_cast<uint64_t>(width) * static_cast<uint64_t>(height) > kFuzzPixels)
    return 0;
  const std::wstring text = MakeJpegThumbnailFromBytes(data, size);
  if (text.empty())
    return 0;
  CAutoBuffer jpeg;
  Check(Base64DecodeToBuffer(WideToUtf8(text.c_str()), jpeg));
  Check(stbi_info_from_memory(jpeg.data, static_cast<int>(jpeg.size), &width, &height, &channels));
  Check(width >= 1 && height >= 1 && width <= 128 && height <= 128);
  return 0;
}
