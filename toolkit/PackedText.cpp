#include "toolkit/PackedText.h"

#include <algorithm>
#include <cstdint>
#include <exception>

#include "toolkit/AutoBuffer.h"
#include "toolkit/Base64.h"
#include "toolkit/FileUtil.h"
#include "toolkit/GzipCodec.h"
#include "toolkit/TextConv.h"
#include "win32/WinText.h"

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
    // The Base64 characters, read as its decoder would read the UTF-8 form of the text:
    // up to the first zero unit, and every unit outside ASCII (never of the alphabet)
    // as one byte outside the alphabet.
    const size_t end = std::min(packed.find(L'\0', 1), packed.size());
    if (end <= 1 || end - 1 > static_cast<size_t>(INT32_MAX))
      return false;
    std::string base64(end - 1, '\0');
    for (size_t i = 1; i < end; ++i)
      base64[i - 1] = packed[i] >= 0 && packed[i] < 0x80 ? static_cast<char>(packed[i]) : '\x80';
    // Four characters give at most three bytes.
    std::string frame(base64.size() / 4 * 3 + 3, '\0');
    int frameSize = static_cast<int>(frame.size());
    if (!Base64Decode(base64.data(), static_cast<int>(base64.size()), &frame[0], &frameSize) ||
        frameSize <= 0)
      return false;
    frame.resize(static_cast<size_t>(frameSize));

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
    // The text up to its first zero byte, converted in one call into room for a unit per
    // byte, which any text fits (well-formed or not), so the bytes are read once. Text
    // that needs much less (mostly three-byte forms) gives the unused room back.
    const size_t length = std::min(utf8.find('\0'), utf8.size());
    if (length == 0)
      return true;
    out.resize(length);
    const int made = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(length), &out[0],
                                         static_cast<int>(length));
    if (made > 0) {
      out.resize(static_cast<size_t>(made));
      if (out.size() <= length / 2)
        out.shrink_to_fit();
      return true;
    }
    out.clear();
    return false;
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
