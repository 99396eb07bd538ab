// Picture bytes of any kind through the file transfer's thumbnail maker: nothing throws or
// aborts, and a thumbnail made is Base64 of a JPEG of at most 128 x 128 pixels with both
// sides at least 1.
#include <cstddef>
#include <cstdint>
#include <string>

#include "filetransfer/media/FileMedia.h"
#include "toolkit/AutoBuffer.h"
#include "toolkit/Base64.h"
#include "toolkit/TextConv.h"
#include "win32/PictureDecoder.h"

namespace {

void Check(bool condition) {
  if (!condition)
    __builtin_trap();
}

// Larger pictures are refused before decoding so that each input stays quick.
constexpr uint64_t kFuzzPixels = uint64_t{4} << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kel::win32::PictureHeader declared;
  const kel::win32::PictureStatus header = kel::win32::ReadPictureHeader(data, size, &declared);
  if ((header == kel::win32::PictureStatus::kOk ||
       header == kel::win32::PictureStatus::kTooLarge) &&
      static_cast<uint64_t>(declared.width) * declared.height > kFuzzPixels)
    return 0;
  const std::wstring text = MakeJpegThumbnailFromBytes(data, size);
  if (text.empty())
    return 0;
  CAutoBuffer jpeg;
  Check(Base64DecodeToBuffer(WideToUtf8(text.c_str()), jpeg));
  Check(header == kel::win32::PictureStatus::kOk);
  kel::win32::DecodedPicture thumbnail;
  Check(kel::win32::DecodePicture(jpeg.data, jpeg.size, &thumbnail) ==
        kel::win32::PictureStatus::kOk);
  Check(thumbnail.width >= 1 && thumbnail.height >= 1 && thumbnail.width <= 128 &&
        thumbnail.height <= 128);
  return 0;
}
