#include "toolkit/PackedText.h"

#include <exception>

#include "toolkit/AutoBuffer.h"
#include "toolkit/Base64.h"
#include "toolkit/FileUtil.h"
#include "toolkit/GzipCodec.h"
#include "toolkit/TextConv.h"

namespace {

CGzipCodec MakePackedTextCodec() {
  return CGzipCodec(-1, -15, 9, 0, 8);
}

uint32_t Le32At(const std::string& bytes, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i)
    v = (v << 8) | static_cast<uint8_t>(bytes[at + static_cast<size_t>(i)]);
  return v;
}

const int kUtf8Mode = 2;

}  // namespace

std::wstring PackText(const std::wstring& text) {
  try {
    const std::string utf8 = WideToUtf8(text.c_str());
    CGzipCodec codec = MakePackedTextCodec();
    std::string frame;
    if (!codec.CompressString(utf8, frame))
      return std::wstring();
    const std::string base64 =
        Base64EncodeToString(reinterpret_cast<const uint8_t*>(frame.data()),
                             static_cast<int>(frame.size()), kBase64NoLineBreaks);
    if (base64.empty())
      return std::wstring();
    return kPackedTextMarker + Utf8StringToWide(base64);
  } catch (const std::exception&) {
    return std::wstring();
  }
}

bool UnpackText(const std::wstring& packed, std::wstring& out) {
  out.clear();
  if (packed.empty() || packed[0] != kPackedTextMarker)
    return false;
  try {
    const std::string base64 = WideToUtf8(packed.c_str() + 1);
    CAutoBuffer decoded;
    if (!Base64DecodeToBuffer(base64, decoded))
      return false;
    std::string frame;
    decoded.ToString(frame);
    CGzipCodec codec = MakePackedTextCodec();
    std::string utf8;
    if (!codec.Decompress(frame, utf8))
      return false;
    // The frame records the size of what it holds (checksum field zero, then the size):
    // a cut or damaged frame inflates to something else.
    const size_t trailer = frame.size() - CGzipCodec::kTrailerSize;
    if (Le32At(frame, trailer) != 0 ||
        Le32At(frame, trailer + 4) != static_cast<uint32_t>(utf8.size()))
      return false;
    out = Utf8StringToWide(utf8);
    return true;
  } catch (const std::exception&) {
    out.clear();
    return false;
  }
}

bool SaveCompressedTextFile(const std::wstring& folder,
                            const std::wstring& name,
                            const std::wstring& text,
                            bool encode) {
  try {
    std::wstring content = text;
    if (encode) {
      content = PackText(text);
      if (content.empty())
        return false;
    }
    CreateDirectoryRecursive(folder.c_str());
    return WriteTextFile((folder + name).c_str(), content, kUtf8Mode);
  } catch (const std::exception&) {
    return false;
  }
}

std::wstring LoadCompressedTextFile(const std::wstring& path, bool decode) {
  try {
    std::wstring text;
    if (ReadTextFile(path.c_str(), text, kUtf8Mode) != 0)
      return std::wstring();
    if (!decode || text.empty() || text[0] != kPackedTextMarker)
      return text;
    std::wstring unpacked;
    UnpackText(text, unpacked);
    return unpacked;
  } catch (const std::exception&) {
    return std::wstring();
  }
}
