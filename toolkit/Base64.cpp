#include "toolkit/Base64.h"

#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>

#include "toolkit/AutoBuffer.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
const int kLineLength = 76;  // 19 groups of four
const int kMaxInput = 1 << 29;

// The 6-bit value of each byte: kSkip for a byte outside the alphabet, kEnd for the
// zero byte (which ends the text where a group would begin, and is skipped inside one).
const int8_t kSkip = -1;
const int8_t kEnd = -2;

struct DecodeTable {
  int8_t value[256];
  constexpr DecodeTable() : value() {
    for (int i = 0; i < 256; ++i)
      value[i] = kSkip;
    for (int i = 0; i < 64; ++i)
      value[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int8_t>(i);
    value[0] = kEnd;
  }
};
constexpr DecodeTable kDecode;

// The decoder's one pass: writes each whole group while it fits into `capacity` bytes at
// `out` (null: none fits) and answers the number of bytes the whole text decodes to.
int DecodeGroups(const unsigned char* text, int size, uint8_t* out, int capacity, bool* fits) {
  const int8_t* table = kDecode.value;
  int total = 0;
  int pos = 0;
  bool room = out != nullptr;
  while (pos < size) {
    // Groups of four alphabet characters in a row, the common case.
    while (pos + 4 <= size) {
      const int a = table[text[pos]], b = table[text[pos + 1]], c = table[text[pos + 2]],
                d = table[text[pos + 3]];
      if ((a | b | c | d) < 0)
        break;
      if (room && total + 3 > capacity)
        room = false;
      if (room) {
        const uint32_t bits =
            (uint32_t(a) << 18) | (uint32_t(b) << 12) | (uint32_t(c) << 6) | uint32_t(d);
        out[total] = static_cast<uint8_t>(bits >> 16);
        out[total + 1] = static_cast<uint8_t>(bits >> 8);
        out[total + 2] = static_cast<uint8_t>(bits);
      }
      total += 3;
      pos += 4;
    }
    // One group with characters outside the alphabet among (or after) its own.
    uint32_t bits = 0;
    int count = 0;
    while (pos < size && count < 4) {
      const int v = table[text[pos]];
      if (v == kEnd && count == 0) {
        *fits = room;
        return total;
      }
      ++pos;
      if (v < 0)
        continue;
      bits = (bits << 6) | static_cast<uint32_t>(v);
      ++count;
    }
    if (count == 0)
      break;
    const int bytes = 6 * count / 8;
    bits <<= 6 * (4 - count);
    if (room && total + bytes > capacity)
      room = false;
    if (room) {
      for (int k = 0; k < bytes; ++k)
        out[total + k] = static_cast<uint8_t>(bits >> (16 - 8 * k));
    }
    total += bytes;
  }
  *fits = room;
  return total;
}

}  // namespace

int Base64EncodedLength(int n, int flags) {
  if (n < 0 || n >= kMaxInput)
    throw std::length_error("Base64EncodedLength: input too large");
  int length = 4 * n / 3;
  if (!(flags & kBase64NoPadding))
    length += n % 3;
  int lines = length / kLineLength;
  length = (length + 3) / 4 * 4;
  if (!(flags & kBase64NoLineBreaks))
    length += 2 * (lines + 1);
  return length;
}

bool Base64Encode(const uint8_t* data, int n, char* out, int* outSize, int flags) {
  if (!data || !out || !outSize || n < 0 || n >= kMaxInput)
    return false;
  if (*outSize < Base64EncodedLength(n, flags))
    return false;

  const bool pad = !(flags & kBase64NoPadding);
  const bool breakLines = !(flags & kBase64NoLineBreaks);
  char* p = out;
  int lineLength = 0;
  auto put = [&](char c) {
    if (breakLines && lineLength == kLineLength) {
      *p++ = '\r';
      *p++ = '\n';
      lineLength = 0;
    }
    *p++ = c;
    ++lineLength;
  };

  int i = 0;
  for (; i + 3 <= n; i += 3) {
    uint32_t v = (uint32_t{data[i]} << 16) | (uint32_t{data[i + 1]} << 8) | data[i + 2];
    put(kAlphabet[(v >> 18) & 63]);
    put(kAlphabet[(v >> 12) & 63]);
    put(kAlphabet[(v >> 6) & 63]);
    put(kAlphabet[v & 63]);
  }
  int rest = n - i;
  if (rest > 0) {
    uint32_t v = uint32_t{data[i]} << 16;
    if (rest == 2)
      v |= uint32_t{data[i + 1]} << 8;
    put(kAlphabet[(v >> 18) & 63]);
    put(kAlphabet[(v >> 12) & 63]);
    if (rest == 2)
      put(kAlphabet[(v >> 6) & 63]);
    if (pad) {
      put('=');
      if (rest == 1)
        put('=');
    }
  }
  *outSize = static_cast<int>(p - out);
  return true;
}

bool Base64Decode(const char* text, int size, char* out, int* outSize) {
  if (!text || !outSize || size < 0)
    return false;
  bool fits = false;
  *outSize = DecodeGroups(reinterpret_cast<const unsigned char*>(text), size,
                          reinterpret_cast<uint8_t*>(out), out ? *outSize : 0, &fits);
  return fits;
}

std::string Base64EncodeToString(const uint8_t* data, int n, int flags) {
  if (!data || n < 0 || n >= kMaxInput)
    return std::string();
  std::string text(static_cast<size_t>(Base64EncodedLength(n, flags)), '\0');
  int length = static_cast<int>(text.size());
  if (!Base64Encode(data, n, text.data(), &length, flags))
    return std::string();
  text.resize(static_cast<size_t>(length));
  return text;
}

bool Base64DecodeToBuffer(const std::string& text, CAutoBuffer& out) {
  if (text.empty())
    return false;
  const int size =
      text.size() > static_cast<size_t>(INT32_MAX) ? INT32_MAX : static_cast<int>(text.size());
  // One pass into a block sized for the most the text can hold (three bytes for every
  // four characters); the block is cut to size when the text skipped much.
  const size_t bound = static_cast<size_t>(size) / 4 * 3 + 2;
  std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[bound]);
  if (!block) {
    out.Release();
    return false;
  }
  bool fits = false;
  const int length = DecodeGroups(reinterpret_cast<const unsigned char*>(text.data()), size,
                                  block.get(), static_cast<int>(bound), &fits);
  if (length <= 0 || !fits) {
    out.Release();
    return false;
  }
  const size_t used = static_cast<size_t>(length);
  if (used < bound - bound / 8) {
    std::unique_ptr<uint8_t[]> exact(new (std::nothrow) uint8_t[used]);
    if (!exact) {
      out.Release();
      return false;
    }
    std::memcpy(exact.get(), block.get(), used);
    block = std::move(exact);
  }
  out.Release();
  out.data = block.release();
  out.size = static_cast<uint32_t>(used);
  return true;
}

CStringW Base64EncodeToCString(const unsigned char* data, int size) {
  if (!data || size < 1)
    return CStringW();
  const std::string text = Base64EncodeToString(data, size, kBase64NoLineBreaks);
  return CStringW(std::wstring(text.begin(), text.end()));
}
