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

namespace {

// The UTF-8 bytes a packed text's Base64 characters (marker left out) hold, in full
// (zero bytes included). False when the Base64 or the frame does not decode, or the
// frame's recorded size differs from what it inflates to.
bool UnpackBase64(const std::string& base64, std::string& utf8) {
  // Four characters give at most three bytes.
  std::string frame(base64.size() / 4 * 3 + 3, '\0');
  int frameSize = static_cast<int>(frame.size());
  if (!Base64Decode(base64.data(), static_cast<int>(base64.size()), &frame[0], &frameSize) ||
      frameSize <= 0)
    return false;
  frame.resize(static_cast<size_t>(frameSize));

  CGzipCodec codec = MakePackedTextCodec();
  if (!codec.Decompress(frame, utf8))
    return false;
  // The frame records the size of what it holds (checksum field zero, then the size):
  // a cut or damaged frame inflates to something else.
  const size_t trailer = frame.size() - CGzipCodec::kTrailerSize;
  return Le32At(frame, trailer) == 0 &&
         Le32At(frame, trailer + 4) == static_cast<uint32_t>(utf8.size());
}

// Whether the bytes are UTF-8 that reading as wide text and writing back gives unchanged
// (no ill-formed part the conversion would replace).
bool IsWellFormedUtf8(const char* data, size_t size) {
  return size == 0 || (size <= static_cast<size_t>(INT32_MAX) &&
                       MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, data,
                                           static_cast<int>(size), nullptr, 0) > 0);
}

// What LoadCompressedTextFile answers for a file of these bytes, as UTF-8 (WideToUtf8 of
// it), by way of the wide text: for files the direct way does not take.
std::string LoadThroughWideText(const char* text, size_t length, bool decode) {
  std::wstring wide = CodePageToWide(CP_UTF8, text, length);
  if (decode && !wide.empty() && wide[0] == kPackedTextMarker) {
    std::wstring unpacked;
    UnpackText(wide, unpacked);
    wide.swap(unpacked);
  }
  return WideToUtf8(wide.c_str());
}

}  // namespace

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
    std::string utf8;
    if (!UnpackBase64(base64, utf8))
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

std::string LoadCompressedTextFileUtf8(const std::wstring& path, bool decode) {
  try {
    std::string bytes;
    if (ReadFileBytes(path.c_str(), bytes) != 0)
      return std::string();
    // The text as ReadTextFile reads a UTF-8 file: after the byte-order mark, up to the
    // first zero byte.
    const size_t start = bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    const size_t end = std::min(bytes.find('\0', start), bytes.size());
    const char* text = bytes.data() + start;
    const size_t length = end - start;
    if (length == 0)
      return std::string();
    const bool packed = decode && text[0] == static_cast<char>(kPackedTextMarker);
    if (!packed) {
      // Taken as it stands: well-formed UTF-8 reads back unchanged.
      if (IsWellFormedUtf8(text, length))
        return std::string(text, length);
      return LoadThroughWideText(text, length, decode);
    }
    // A packed file is ASCII (the marker and Base64), which reads as wide text unit for
    // unit: its Base64 goes to the decoder as it stands.
    const char* base64 = text + 1;
    const size_t base64Length = length - 1;
    for (size_t i = 0; i < base64Length; ++i) {
      if (static_cast<unsigned char>(base64[i]) >= 0x80)
        return LoadThroughWideText(text, length, decode);
    }
    if (base64Length == 0 || base64Length > static_cast<size_t>(INT32_MAX))
      return std::string();
    std::string utf8;
    if (!UnpackBase64(std::string(base64, base64Length), utf8))
      return std::string();
    utf8.resize(std::min(utf8.find('\0'), utf8.size()));
    if (IsWellFormedUtf8(utf8.data(), utf8.size()))
      return utf8;
    return WideToUtf8(CodePageToWide(CP_UTF8, utf8.data(), utf8.size()).c_str());
  } catch (const std::exception&) {
    return std::string();
  }
}
