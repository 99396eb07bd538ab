// The host's wide formatter on any format text. The harness reads the format the way
// the formatter does and hands it arguments of exactly the types its conversions take;
// a format it cannot vouch for (an unknown length, more conversions than it feeds, a
// field wider than four digits) is skipped, so no argument is ever read as garbage.
// String arguments given a precision are buffers of just that many units with no
// terminator, so a read past the precision is caught.
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "basekit/KelString.h"
#include "platform/win32/control/Win32Control.h"
#include "win32/WinText.h"

// The formatter's only call outside itself; each byte is taken as one unit here.
std::wstring kel::win32::Utf8ToUtf16(const std::string& text) {
  return std::wstring(text.begin(), text.end());
}

namespace {

enum Kind { kInt, kLongLong, kDouble, kLongDouble, kPointer, kWide, kNarrow };

struct Arg {
  explicit Arg(Kind k, int v = 0) : kind(k), value(v) {}
  Kind kind;
  int value;                        // kInt: a '*' field or an integer
  std::unique_ptr<wchar_t[]> wide;  // kWide
  std::unique_ptr<char[]> narrow;   // kNarrow
};

const size_t kMaxArgs = 4;

std::wstring Format(const wchar_t* format, ...) {
  va_list ap;
  va_start(ap, format);
  std::wstring out = kel::FormatWide(format, ap);
  va_end(ap);
  return out;
}

// Calls the formatter with one argument of the right type for each entry of args.
template <typename... T>
std::wstring Call(const wchar_t* format, std::vector<Arg>& args, T... passed) {
  const size_t i = sizeof...(T);
  if (i == args.size())
    return Format(format, passed...);
  if constexpr (sizeof...(T) < kMaxArgs) {
    Arg& a = args[i];
    switch (a.kind) {
      case kInt:
        return Call(format, args, passed..., a.value);
      case kLongLong:
        return Call(format, args, passed..., -1234567890123LL * a.value);
      case kDouble:
        return Call(format, args, passed..., 3.25e-7 * a.value);
      case kLongDouble:
        return Call(format, args, passed..., 1.5e300L * a.value);
      case kPointer:
        return Call(format, args, passed..., static_cast<void*>(&a));
      case kWide:
        return Call(format, args, passed..., static_cast<const wchar_t*>(a.wide.get()));
      case kNarrow:
        return Call(format, args, passed..., static_cast<const char*>(a.narrow.get()));
    }
  }
  return std::wstring();
}

bool IsDigit(wchar_t c) {
  return c >= L'0' && c <= L'9';
}

// A field: '*' (an int argument) or up to four digits; false for a longer number.
bool Field(const wchar_t*& p, std::vector<Arg>& args, int starValue, long* value) {
  *value = -1;
  if (*p == L'*') {
    args.emplace_back(kInt, starValue);
    *value = starValue;
    ++p;
    return true;
  }
  int digits = 0;
  long v = 0;
  while (IsDigit(*p)) {
    if (++digits > 4)
      return false;
    v = v * 10 + (*p++ - L'0');
  }
  if (digits)
    *value = v;
  return true;
}

// A string argument of exactly `units` units, ending in a terminator only when asked.
Arg Text(bool narrow, long units, bool terminated) {
  static const char kText[] = "text \xE4\xB8\xAD argument";
  Arg a(narrow ? kNarrow : kWide);
  const size_t n = static_cast<size_t>(units) + (terminated ? 1 : 0);
  if (narrow)
    a.narrow.reset(new char[n ? n : 1]);
  else
    a.wide.reset(new wchar_t[n ? n : 1]);
  for (size_t i = 0; i < n; ++i) {
    const char c = terminated && i + 1 == n ? '\0' : kText[i % (sizeof kText - 1)];
    if (narrow)
      a.narrow[i] = c;
    else
      a.wide[i] = static_cast<unsigned char>(c);
  }
  return a;
}

// The arguments the format takes, or false when the harness cannot feed it.
bool ArgumentsFor(const wchar_t* p, std::vector<Arg>& args, uint8_t seed) {
  while (*p) {
    if (*p++ != L'%')
      continue;
    if (*p == L'%') {
      ++p;
      continue;
    }
    while (*p == L'-' || *p == L'+' || *p == L' ' || *p == L'#' || *p == L'0')
      ++p;
    long width, precision = -1;
    if (!Field(p, args, seed % 2 ? -7 : 9, &width))
      return false;
    if (*p == L'.') {
      ++p;
      if (!Field(p, args, seed % 3 ? 2 : -1, &precision))
        return false;
      if (precision < 0 && p[-1] != L'*')
        precision = 0;  // "." alone is precision 0
    }
    enum { kNone, kH, kL, kLL, kLD } length = kNone;
    if (p[0] == L'I' && p[1] == L'6' && p[2] == L'4') {
      length = kLL;
      p += 3;
    } else if (p[0] == L'I' && p[1] == L'3' && p[2] == L'2') {
      p += 3;
    } else if (p[0] == L'h' && p[1] == L'h') {
      p += 2;
    } else if (p[0] == L'l' && p[1] == L'l') {
      length = kLL;
      p += 2;
    } else if (*p == L'h') {
      length = kH;
      ++p;
    } else if (*p == L'l' || *p == L'w') {
      length = kL;
      ++p;
    } else if (*p == L'L') {
      length = kLD;
      ++p;
    } else if (*p == L'z' || *p == L'I' || *p == L'j' || *p == L't') {
      return false;
    }
    const wchar_t conv = *p;
    if (!conv)
      return true;  // cut inside a conversion: copied as text
    ++p;
    switch (conv) {
      case L'd':
      case L'i':
      case L'u':
      case L'o':
      case L'x':
      case L'X': {
        args.emplace_back(length == kLL ? kLongLong : kInt, seed - 100);
        break;
      }
      case L'e':
      case L'E':
      case L'f':
      case L'F':
      case L'g':
      case L'G':
      case L'a':
      case L'A': {
        args.emplace_back(length == kLD ? kLongDouble : kDouble, seed - 100);
        break;
      }
      case L'p':
        args.emplace_back(kPointer);
        break;
      case L'c':
      case L'C': {
        args.emplace_back(kInt, 0x4E00 + seed);
        break;
      }
      case L's':
      case L'S': {
        const bool narrow = (conv == L'S' && length != kL) || (conv == L's' && length == kH);
        // With a precision, a buffer of just that many units; else a terminated text.
        args.push_back(precision >= 0 ? Text(narrow, precision, false)
                                      : Text(narrow, seed % 40, true));
        break;
      }
      default:
        break;  // copied as text, no argument
    }
    if (args.size() > kMaxArgs)
      return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1)
    return 0;
  // The first byte picks argument values; each further byte up to a zero is one unit
  // of the format (bytes from 0x80 up stand for CJK characters).
  std::wstring format;
  for (size_t i = 1; i < size && data[i]; ++i)
    format.push_back(data[i] < 0x80 ? data[i] : 0x4E00 + data[i]);
  std::vector<Arg> args;
  if (!ArgumentsFor(format.c_str(), args, data[0]))
    return 0;
  const std::wstring out = Call(format.c_str(), args);
  // Text without conversions comes out as it went in.
  if (format.find(L'%') == std::wstring::npos && out != format)
    __builtin_trap();
  return 0;
}
