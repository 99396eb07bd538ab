// Code-page conversion: our own UTF-8 codec, iconv for the ANSI code pages.

#include <errno.h>
#include <iconv.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/Win32Internal.h"
#include "platform/win32/control/Win32Control.h"
#include "win32/WinError.h"
#include "win32/WinText.h"

namespace kel::win32 {
namespace {

constexpr wchar_t kReplacement = 0xFFFD;
constexpr DWORD kMbPrecomposed = 0x00000001;
constexpr DWORD kMbErrInvalidChars = 0x00000008;
constexpr DWORD kWcCompositeCheck = 0x00000200;
constexpr DWORD kWcDefaultChar = 0x00000040;
constexpr DWORD kWcNoBestFitChars = 0x00000400;
constexpr DWORD kWcErrInvalidChars = 0x00000080;

std::atomic<UINT> g_ansiCodePage{936};

// The iconv name of a code page; empty for the UTF-8 code page (our own codec) and
// for the special values CP_ACP and friends.
std::string IconvName(UINT codePage) {
  switch (codePage) {
    case 0:
    case 1:
    case 2:
    case 3:
    case CP_UTF8:
      return std::string();
    case 20127:
      return "ASCII";
    case 28591:
      return "ISO-8859-1";
    default:
      return "CP" + std::to_string(codePage);
  }
}

// One iconv handle per thread and direction, opened on first use and reset before
// each conversion.
class IconvCache {
 public:
  ~IconvCache() {
    for (auto& entry : entries_)
      iconv_close(entry.cd);
  }
  iconv_t Get(const std::string& to, const std::string& from) {
    for (auto& entry : entries_) {
      if (entry.to == to && entry.from == from) {
        iconv(entry.cd, nullptr, nullptr, nullptr, nullptr);
        return entry.cd;
      }
    }
    iconv_t cd = iconv_open(to.c_str(), from.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1))
      return cd;
    entries_.push_back(Entry{to, from, cd});
    return cd;
  }

 private:
  struct Entry {
    std::string to;
    std::string from;
    iconv_t cd;
  };
  std::vector<Entry> entries_;
};

iconv_t ThreadIconv(const std::string& to, const std::string& from) {
  thread_local IconvCache cache;
  return cache.Get(to, from);
}

// UINT code page -> effective code page (CP_ACP and CP_THREAD_ACP give the ANSI one).
UINT Resolve(UINT codePage) {
  if (codePage == CP_ACP || codePage == CP_THREAD_ACP)
    return g_ansiCodePage.load();
  return codePage;
}

// Bytes of `codePage` -> UTF-16 units. False when iconv cannot carry the code page.
bool DecodeAnsi(UINT codePage, const char* data, size_t size, std::wstring* out, bool* invalid) {
  iconv_t cd = ThreadIconv("UTF-16LE", IconvName(codePage));
  if (cd == reinterpret_cast<iconv_t>(-1))
    return false;
  std::vector<char> buffer(size * 2 + 16);
  char* in = const_cast<char*>(data);
  size_t inLeft = size;
  size_t produced = 0;
  auto flushTo = [&](size_t bytes) {
    for (size_t i = 0; i + 1 < bytes; i += 2) {
      out->push_back(static_cast<wchar_t>(static_cast<unsigned char>(buffer[i]) |
                                          (static_cast<unsigned char>(buffer[i + 1]) << 8)));
    }
  };
  while (inLeft > 0) {
    char* outPtr = buffer.data();
    size_t outLeft = buffer.size();
    size_t r = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    produced = buffer.size() - outLeft;
    flushTo(produced);
    if (r != static_cast<size_t>(-1))
      break;
    if (errno == E2BIG)
      continue;
    // EILSEQ or EINVAL (a sequence cut short at the end): one byte becomes U+FFFD and
    // decoding goes on with the next byte, so a following ASCII byte survives.
    out->push_back(kReplacement);
    *invalid = true;
    ++in;
    --inLeft;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  return true;
}

// UTF-16 units -> bytes of `codePage`; each character it cannot hold becomes
// `defaultChar`. False when iconv cannot carry the code page.
bool EncodeAnsi(UINT codePage,
                const wchar_t* units,
                size_t count,
                const std::string& defaultChar,
                std::string* out,
                bool* usedDefault) {
  iconv_t cd = ThreadIconv(IconvName(codePage), "UTF-16LE");
  if (cd == reinterpret_cast<iconv_t>(-1))
    return false;
  std::vector<char> input(count * 2);
  for (size_t i = 0; i < count; ++i) {
    uint32_t u = static_cast<uint32_t>(units[i]);
    if (u > 0xFFFF)
      u = 0xFFFF;  // not a UTF-16 unit: no code page holds it
    input[2 * i] = static_cast<char>(u & 0xFF);
    input[2 * i + 1] = static_cast<char>(u >> 8);
  }
  std::vector<char> buffer(count * 4 + 16);
  char* in = input.data();
  size_t inLeft = input.size();
  while (true) {
    char* outPtr = buffer.data();
    size_t outLeft = buffer.size();
    size_t r = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    out->append(buffer.data(), buffer.size() - outLeft);
    if (r != static_cast<size_t>(-1))
      break;
    if (errno == E2BIG)
      continue;
    // A character the code page cannot hold (or a lone surrogate): skip one character,
    // a whole surrogate pair when one stands here.
    size_t skip = 2;
    if (inLeft >= 4) {
      unsigned first = static_cast<unsigned char>(in[0]) | (static_cast<unsigned char>(in[1]) << 8);
      unsigned second =
          static_cast<unsigned char>(in[2]) | (static_cast<unsigned char>(in[3]) << 8);
      if (first >= 0xD800 && first <= 0xDBFF && second >= 0xDC00 && second <= 0xDFFF)
        skip = 4;
    }
    skip = std::min(skip, inLeft);
    out->append(defaultChar);
    *usedDefault = true;
    in += skip;
    inLeft -= skip;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (inLeft == 0)
      break;
  }
  char tail[16];
  char* outPtr = tail;
  size_t outLeft = sizeof(tail);
  iconv(cd, nullptr, nullptr, &outPtr, &outLeft);  // the shift state of stateful code pages
  out->append(tail, sizeof(tail) - outLeft);
  return true;
}

}  // namespace

namespace {

// The UTF-8 codec, one pass each way. With kWrite false a pass only counts; with kWrite
// true it also writes, and `dest` has room for every unit or byte the count gives.
// Runs of ASCII go eight bytes (or four units) at a time.

template <bool kWrite>
size_t DecodeUtf8Units(const char* data, size_t size, wchar_t* dest, bool* invalid) {
  const auto* s = reinterpret_cast<const unsigned char*>(data);
  size_t i = 0;
  size_t n = 0;
  auto put = [&](uint32_t unit) {
    if (kWrite)
      dest[n] = static_cast<wchar_t>(unit);
    ++n;
  };
  while (i < size) {
    const unsigned char b = s[i];
    if (b < 0x80) {
      uint64_t word;
      if (i + 8 <= size && (std::memcpy(&word, s + i, 8), (word & 0x8080808080808080ull) == 0)) {
        if (kWrite) {
          for (int k = 0; k < 8; ++k)
            dest[n + k] = static_cast<wchar_t>(s[i + k]);
        }
        n += 8;
        i += 8;
      } else {
        put(b);
        ++i;
      }
      continue;
    }
    // The common well-formed two-, three- and four-byte forms first.
    if (b >= 0xC2 && b <= 0xDF && i + 1 < size && (s[i + 1] & 0xC0) == 0x80) {
      put(((b & 0x1Fu) << 6) | (s[i + 1] & 0x3Fu));
      i += 2;
      continue;
    }
    if (b >= 0xE1 && b <= 0xEF && b != 0xED && i + 2 < size && (s[i + 1] & 0xC0) == 0x80 &&
        (s[i + 2] & 0xC0) == 0x80) {
      put(((b & 0x0Fu) << 12) | ((s[i + 1] & 0x3Fu) << 6) | (s[i + 2] & 0x3Fu));
      i += 3;
      continue;
    }
    if (b >= 0xF0 && b <= 0xF4 && i + 3 < size && s[i + 1] >= (b == 0xF0 ? 0x90 : 0x80) &&
        s[i + 1] <= (b == 0xF4 ? 0x8F : 0xBF) && (s[i + 2] & 0xC0) == 0x80 &&
        (s[i + 3] & 0xC0) == 0x80) {
      const uint32_t cp = (((b & 0x07u) << 18) | ((s[i + 1] & 0x3Fu) << 12) |
                           ((s[i + 2] & 0x3Fu) << 6) | (s[i + 3] & 0x3Fu)) -
                          0x10000;
      put(0xD800 + (cp >> 10));
      put(0xDC00 + (cp & 0x3FF));
      i += 4;
      continue;
    }
    int need;
    unsigned char lower = 0x80;
    unsigned char upper = 0xBF;
    uint32_t cp;
    if (b >= 0xC2 && b <= 0xDF) {
      need = 1;
      cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      need = 2;
      cp = b & 0x0F;
      if (b == 0xE0)
        lower = 0xA0;
      if (b == 0xED)
        upper = 0x9F;  // no surrogate code points
    } else if (b >= 0xF0 && b <= 0xF4) {
      need = 3;
      cp = b & 0x07;
      if (b == 0xF0)
        lower = 0x90;
      if (b == 0xF4)
        upper = 0x8F;
    } else {
      put(kReplacement);
      *invalid = true;
      ++i;
      continue;
    }
    size_t j = i + 1;
    bool complete = true;
    for (int k = 0; k < need; ++k, ++j) {
      const unsigned char lo = k == 0 ? lower : 0x80;
      const unsigned char hi = k == 0 ? upper : 0xBF;
      if (j >= size || s[j] < lo || s[j] > hi) {
        complete = false;
        break;
      }
      cp = (cp << 6) | (s[j] & 0x3F);
    }
    if (!complete) {
      // The maximal ill-formed subpart (the lead byte and the continuation bytes that
      // were right so far) becomes one U+FFFD.
      put(kReplacement);
      *invalid = true;
    } else if (cp >= 0x10000) {
      cp -= 0x10000;
      put(0xD800 + (cp >> 10));
      put(0xDC00 + (cp & 0x3FF));
    } else {
      put(cp);
    }
    i = j;
  }
  return n;
}

template <bool kWrite>
size_t EncodeUtf8Bytes(const wchar_t* units, size_t count, char* dest, bool* invalid) {
  size_t n = 0;
  size_t i = 0;
  while (i < count) {
    uint32_t u = static_cast<uint32_t>(units[i]);
    if (u < 0x80) {
      if (i + 4 <= count) {
        const uint32_t b = static_cast<uint32_t>(units[i + 1]),
                       c = static_cast<uint32_t>(units[i + 2]),
                       d = static_cast<uint32_t>(units[i + 3]);
        if ((b | c | d) < 0x80) {
          if (kWrite) {
            dest[n] = static_cast<char>(u);
            dest[n + 1] = static_cast<char>(b);
            dest[n + 2] = static_cast<char>(c);
            dest[n + 3] = static_cast<char>(d);
          }
          n += 4;
          i += 4;
          continue;
        }
      }
      if (kWrite)
        dest[n] = static_cast<char>(u);
      n += 1;
      ++i;
      continue;
    }
    ++i;
    if (u > 0xFFFF || (u >= 0xDC00 && u <= 0xDFFF)) {
      // Not a UTF-16 unit, or a low surrogate without its high one.
      u = kReplacement;
      *invalid = true;
    } else if (u >= 0xD800 && u <= 0xDBFF) {
      const uint32_t low = i < count ? static_cast<uint32_t>(units[i]) : 0;
      if (low >= 0xDC00 && low <= 0xDFFF) {
        u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      } else {
        u = kReplacement;
        *invalid = true;
      }
    }
    if (u < 0x800) {
      if (kWrite) {
        dest[n] = static_cast<char>(0xC0 | (u >> 6));
        dest[n + 1] = static_cast<char>(0x80 | (u & 0x3F));
      }
      n += 2;
    } else if (u < 0x10000) {
      if (kWrite) {
        dest[n] = static_cast<char>(0xE0 | (u >> 12));
        dest[n + 1] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        dest[n + 2] = static_cast<char>(0x80 | (u & 0x3F));
      }
      n += 3;
    } else {
      if (kWrite) {
        dest[n] = static_cast<char>(0xF0 | (u >> 18));
        dest[n + 1] = static_cast<char>(0x80 | ((u >> 12) & 0x3F));
        dest[n + 2] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        dest[n + 3] = static_cast<char>(0x80 | (u & 0x3F));
      }
      n += 4;
    }
  }
  return n;
}

}  // namespace

std::wstring DecodeUtf8(const char* data, size_t size, bool* invalid) {
  std::wstring out(DecodeUtf8Units<false>(data, size, nullptr, invalid), L'\0');
  if (!out.empty())
    DecodeUtf8Units<true>(data, size, &out[0], invalid);
  return out;
}

std::string EncodeUtf8(const wchar_t* units, size_t count, bool* invalid) {
  std::string out(EncodeUtf8Bytes<false>(units, count, nullptr, invalid), '\0');
  if (!out.empty())
    EncodeUtf8Bytes<true>(units, count, &out[0], invalid);
  return out;
}

namespace {

// The UTF-8 side of MultiByteToWideChar, after its arguments were checked. Room for a
// unit per byte is enough whatever the text, so a large buffer is filled in one pass;
// else the units are counted first, and nothing is written when they do not fit.
int DecodeUtf8Call(DWORD flags, const char* source, size_t size, wchar_t* dest, int destLength) {
  const bool strict = (flags & kMbErrInvalidChars) != 0;
  bool invalid = false;
  size_t needed;
  if (destLength > 0 && !strict && static_cast<size_t>(destLength) >= size) {
    needed = DecodeUtf8Units<true>(source, size, dest, &invalid);
  } else {
    needed = DecodeUtf8Units<false>(source, size, nullptr, &invalid);
    if (invalid && strict) {
      SetLastError(ERROR_NO_UNICODE_TRANSLATION);
      return 0;
    }
    if (needed > static_cast<size_t>(INT32_MAX)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    if (destLength == 0)
      return static_cast<int>(needed);
    if (needed > static_cast<size_t>(destLength)) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return 0;
    }
    DecodeUtf8Units<true>(source, size, dest, &invalid);
  }
  return static_cast<int>(needed);
}

// The UTF-8 side of WideCharToMultiByte, after its arguments were checked; three bytes
// for each unit are always enough.
int EncodeUtf8Call(DWORD flags,
                   const wchar_t* source,
                   size_t count,
                   char* dest,
                   int destLength,
                   BOOL* usedDefault) {
  const bool strict = (flags & kWcErrInvalidChars) != 0;
  bool invalid = false;
  size_t needed;
  if (destLength > 0 && !strict && static_cast<size_t>(destLength) / 3 >= count) {
    needed = EncodeUtf8Bytes<true>(source, count, dest, &invalid);
  } else {
    needed = EncodeUtf8Bytes<false>(source, count, nullptr, &invalid);
    if (invalid && strict) {
      SetLastError(ERROR_NO_UNICODE_TRANSLATION);
      return 0;
    }
    if (needed > static_cast<size_t>(INT32_MAX)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    if (destLength > 0) {
      if (needed > static_cast<size_t>(destLength)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
      }
      EncodeUtf8Bytes<true>(source, count, dest, &invalid);
    }
  }
  if (usedDefault)
    *usedDefault = FALSE;
  return static_cast<int>(needed);
}

}  // namespace

UINT AnsiCodePage() {
  return g_ansiCodePage.load();
}

bool SetAnsiCodePage(UINT codePage) {
  if (codePage != CP_UTF8) {
    std::string name = IconvName(codePage);
    if (name.empty())
      return false;
    iconv_t to = iconv_open(name.c_str(), "UTF-16LE");
    if (to == reinterpret_cast<iconv_t>(-1))
      return false;
    iconv_close(to);
    iconv_t from = iconv_open("UTF-16LE", name.c_str());
    if (from == reinterpret_cast<iconv_t>(-1))
      return false;
    iconv_close(from);
  }
  g_ansiCodePage.store(codePage);
  return true;
}

bool IsWellFormedUtf8(const char* data, size_t size) {
  bool invalid = false;
  DecodeUtf8Units<false>(data, size, nullptr, &invalid);
  return !invalid;
}

std::wstring Utf8ToUtf16(const std::string& text) {
  bool invalid = false;
  return DecodeUtf8(text.data(), text.size(), &invalid);
}

std::string Utf16ToUtf8(const std::wstring& text) {
  bool invalid = false;
  return EncodeUtf8(text.data(), text.size(), &invalid);
}

std::string NativePath(const wchar_t* path) {
  if (!path)
    return std::string();
  bool invalid = false;
  return EncodeUtf8(path, std::wcslen(path), &invalid);
}

}  // namespace kel::win32

using kel::win32::Resolve;

int MultiByteToWideChar(UINT codePage,
                        DWORD flags,
                        const char* source,
                        int sourceLength,
                        wchar_t* dest,
                        int destLength) {
  if (!source || sourceLength == 0 || sourceLength < -1 || destLength < 0 ||
      (destLength > 0 && !dest)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  UINT cp = Resolve(codePage);
  DWORD allowed = cp == CP_UTF8 ? kel::win32::kMbErrInvalidChars
                                : (kel::win32::kMbErrInvalidChars | kel::win32::kMbPrecomposed);
  if (flags & ~allowed) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  size_t size = sourceLength == -1 ? std::strlen(source) + 1 : static_cast<size_t>(sourceLength);
  bool invalid = false;
  if (cp == CP_UTF8)
    return kel::win32::DecodeUtf8Call(flags, source, size, dest, destLength);
  std::wstring units;
  if (!kel::win32::DecodeAnsi(cp, source, size, &units, &invalid)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (invalid && (flags & kel::win32::kMbErrInvalidChars)) {
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return 0;
  }
  if (units.size() > static_cast<size_t>(INT32_MAX)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  int needed = static_cast<int>(units.size());
  if (destLength == 0)
    return needed;
  if (needed > destLength) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(dest, units.data(), units.size() * sizeof(wchar_t));
  return needed;
}

int WideCharToMultiByte(UINT codePage,
                        DWORD flags,
                        const wchar_t* source,
                        int sourceLength,
                        char* dest,
                        int destLength,
                        const char* defaultChar,
                        BOOL* usedDefault) {
  if (!source || sourceLength == 0 || sourceLength < -1 || destLength < 0 ||
      (destLength > 0 && !dest)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  UINT cp = Resolve(codePage);
  size_t count = sourceLength == -1 ? std::wcslen(source) + 1 : static_cast<size_t>(sourceLength);
  std::string bytes;
  if (cp == CP_UTF8) {
    if (flags & ~kel::win32::kWcErrInvalidChars) {
      SetLastError(ERROR_INVALID_FLAGS);
      return 0;
    }
    // As on Windows, the UTF-8 code page takes no default character.
    if (codePage == CP_UTF8 && (defaultChar || usedDefault)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    return kel::win32::EncodeUtf8Call(flags, source, count, dest, destLength, usedDefault);
  } else {
    DWORD allowed =
        kel::win32::kWcCompositeCheck | kel::win32::kWcDefaultChar | kel::win32::kWcNoBestFitChars;
    if (flags & ~allowed) {
      SetLastError(ERROR_INVALID_FLAGS);
      return 0;
    }
    // One character: a single byte, or a lead and a trail byte of a double-byte code page.
    std::string fallback = "?";
    if (defaultChar && *defaultChar) {
      bool lead = static_cast<unsigned char>(defaultChar[0]) >= 0x80 && defaultChar[1] != 0;
      fallback.assign(defaultChar, lead ? 2 : 1);
    }
    bool used = false;
    if (!kel::win32::EncodeAnsi(cp, source, count, fallback, &bytes, &used)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    if (usedDefault)
      *usedDefault = used ? TRUE : FALSE;
  }
  if (bytes.size() > static_cast<size_t>(INT32_MAX)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  int needed = static_cast<int>(bytes.size());
  if (destLength == 0)
    return needed;
  if (needed > destLength) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(dest, bytes.data(), bytes.size());
  return needed;
}

UINT GetACP() {
  return kel::win32::AnsiCodePage();
}
