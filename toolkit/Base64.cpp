#include "toolkit/Base64.h"

#include <stdexcept>

#include "toolkit/AutoBuffer.h"

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
const int kLineLength = 76;  // 19 groups of four
const int kMaxInput = 1 << 29;

// The 6-bit value of an alphabet character, or -1.
int DecodeChar(unsigned char c) {
  if (c >= 'A' && c <= 'Z')
    return c - 'A';
  if (c >= 'a' && c <= 'z')
    return c - 'a' + 26;
  if (c >= '0' && c <= '9')
    return c - '0' + 52;
  if (c == '+')
    return 62;
  if (c == '/')
    return 63;
  return -1;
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
  const int capacity = out ? *outSize : 0;
  bool fits = out != nullptr;
  int total = 0;
  int pos = 0;
  while (pos < size) {
    // Collect one group of up to four alphabet characters.
    uint32_t bits = 0;
    int count = 0;
    bool stop = false;
    while (pos < size && count < 4) {
      unsigned char c = static_cast<unsigned char>(text[pos]);
      if (c == 0 && count == 0) {
        stop = true;  // a zero byte where a new group begins ends the text
        break;
      }
      ++pos;
      int v = DecodeChar(c);
      if (v < 0)
        continue;
      bits = (bits << 6) | static_cast<uint32_t>(v);
      ++count;
    }
    if (stop || count == 0)
      break;
    const int bytes = 6 * count / 8;
    bits <<= 6 * (4 - count);
    if (fits && total + bytes > capacity)
      fits = false;
    if (fits) {
      for (int k = 0; k < bytes; ++k)
        out[total + k] = static_cast<char>((bits >> (16 - 8 * k)) & 0xFF);
    }
    total += bytes;
  }
  *outSize = total;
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
  // The decoded form is never longer than three quarters of the text.
  const int size =
      text.size() > static_cast<size_t>(INT32_MAX) ? INT32_MAX : static_cast<int>(text.size());
  int needed = 0;
  Base64Decode(text.data(), size, nullptr, &needed);
  if (!out.Alloc(static_cast<uint32_t>(needed)))
    return false;
  int length = needed;
  if (!Base64Decode(text.data(), size, reinterpret_cast<char*>(out.data), &length)) {
    out.Release();
    return false;
  }
  return true;
}
