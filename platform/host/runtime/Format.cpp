// Wide printf-style formatting with the Windows wide-format meaning.
//
// The C library's wide printf would convert narrow "%s" arguments through the C
// locale and reads "%s" as narrow; the plug-ins' formats follow the Windows
// rules instead ("%s" wide, "%S" narrow, "%ld" 32-bit, "%I64d" and "%lld" 64-bit).
// So every conversion is done here: numbers through snprintf (their text is ASCII),
// strings by hand (they are copied as UTF-16 units; narrow arguments are taken as
// UTF-8).
//
// A precision bounds what is read of a string argument: "%.3s" reads at most three
// units (or, for narrow text, three bytes), so the text need not end within them.
// Every conversion is as long as its text; nothing is cut. A width or precision
// above kMaxField (written or given by "*") is refused: that conversion is copied
// as it stands.
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "basekit/KelString.h"
#include "platform/win32/control/Win32Control.h"
#include "win32/WinText.h"

namespace kel {
namespace {

enum class Length { kNone, kHH, kH, kL, kLL, kZ, kJ, kT, kLD };

const long long kMaxField = 1 << 20;

void AppendPadded(std::wstring& out, const std::wstring& text, bool left, int width) {
  size_t pad = width > 0 && static_cast<size_t>(width) > text.size() ? width - text.size() : 0;
  if (!left)
    out.append(pad, L' ');
  out += text;
  if (left)
    out.append(pad, L' ');
}

void AppendAscii(std::wstring& out, const char* text, size_t n) {
  for (size_t i = 0; i < n; ++i)
    out.push_back(static_cast<unsigned char>(text[i]));
}

// Appends what snprintf makes of one value, however long it is; nothing when the C
// library refuses the conversion.
template <typename T>
void AppendPrintf(std::wstring& out, const std::string& pattern, T value) {
  char small[128];
  const int n = snprintf(small, sizeof small, pattern.c_str(), value);
  if (n < 0)
    return;
  if (static_cast<size_t>(n) < sizeof small) {
    AppendAscii(out, small, static_cast<size_t>(n));
    return;
  }
  std::string big(static_cast<size_t>(n) + 1, '\0');
  snprintf(&big[0], big.size(), pattern.c_str(), value);
  AppendAscii(out, big.data(), static_cast<size_t>(n));
}

// A decimal field of the format, saturating above kMaxField.
long long ReadField(const wchar_t*& p) {
  long long v = 0;
  while (*p >= L'0' && *p <= L'9') {
    if (v <= kMaxField)
      v = v * 10 + (*p - L'0');
    ++p;
  }
  return v;
}

// The wide text of a string argument, reading no further than `limit` units (or, for
// narrow text, bytes) when limit >= 0.
std::wstring StringArgument(va_list& ap, bool narrow, long long limit) {
  if (narrow) {
    const char* s = va_arg(ap, const char*);
    if (!s)
      return L"(null)";
    const size_t n = limit >= 0 ? strnlen(s, static_cast<size_t>(limit)) : strlen(s);
    return kel::win32::Utf8ToUtf16(std::string(s, n));
  }
  const wchar_t* s = va_arg(ap, const wchar_t*);
  if (!s)
    return L"(null)";
  size_t n = 0;
  while ((limit < 0 || n < static_cast<size_t>(limit)) && s[n])
    ++n;
  return std::wstring(s, n);
}

}  // namespace

std::wstring FormatWide(const wchar_t* format, va_list args) {
  std::wstring out;
  if (!format)
    return out;
  va_list ap;
  va_copy(ap, args);
  const wchar_t* p = format;
  while (*p) {
    if (*p != L'%') {
      out.push_back(*p++);
      continue;
    }
    const wchar_t* conversionStart = p++;
    if (*p == L'%') {
      out.push_back(L'%');
      ++p;
      continue;
    }
    std::string flags;
    while (*p == L'-' || *p == L'+' || *p == L' ' || *p == L'#' || *p == L'0')
      flags.push_back(static_cast<char>(*p++));
    long long width = -1;
    if (*p == L'*') {
      width = va_arg(ap, int);
      if (width < 0) {
        flags.push_back('-');
        width = -width;
      }
      ++p;
    } else if (*p >= L'0' && *p <= L'9') {
      width = ReadField(p);
    }
    long long precision = -1;
    if (*p == L'.') {
      ++p;
      if (*p == L'*') {
        precision = va_arg(ap, int);  // a negative one counts as none
        if (precision < 0)
          precision = -1;
        ++p;
      } else {
        precision = ReadField(p);
      }
    }
    Length length = Length::kNone;
    bool narrowString = false, wideString = false;
    if (p[0] == L'I' && p[1] == L'6' && p[2] == L'4') {
      length = Length::kLL;
      p += 3;
    } else if (p[0] == L'I' && p[1] == L'3' && p[2] == L'2') {
      p += 3;
    } else if (p[0] == L'h' && p[1] == L'h') {
      length = Length::kHH;
      p += 2;
    } else if (p[0] == L'l' && p[1] == L'l') {
      length = Length::kLL;
      p += 2;
    } else if (*p == L'h') {
      length = Length::kH;
      narrowString = true;
      ++p;
    } else if (*p == L'l' || *p == L'w') {
      length = Length::kL;
      wideString = true;
      ++p;
    } else if (*p == L'z' || *p == L'I') {
      length = Length::kZ;
      ++p;
    } else if (*p == L'j') {
      length = Length::kJ;
      ++p;
    } else if (*p == L't') {
      length = Length::kT;
      ++p;
    } else if (*p == L'L') {
      length = Length::kLD;
      ++p;
    }
    wchar_t conv = *p;
    if (!conv) {  // a format cut inside a conversion: copy it as text
      out.append(conversionStart);
      break;
    }
    ++p;
    // A refused conversion still takes its argument, read as little as possible, so
    // the ones after it take theirs.
    const bool refused = width > kMaxField || precision > kMaxField;
    std::wstring refusedOut;
    std::wstring& target = refused ? refusedOut : out;
    if (refused) {
      out.append(conversionStart, p);
      width = -1;
      precision = 0;
    }
    const int fieldWidth = static_cast<int>(width);
    bool left = flags.find('-') != std::string::npos;
    std::string pattern = "%" + flags;
    if (width >= 0)
      pattern += std::to_string(width);
    if (precision >= 0)
      pattern += "." + std::to_string(precision);
    switch (conv) {
      case L'd':
      case L'i': {
        long long v;
        switch (length) {
          case Length::kL:  // a Windows long: 32 bits
            v = static_cast<int32_t>(va_arg(ap, int));
            break;
          case Length::kLL:
            v = va_arg(ap, long long);
            break;
          case Length::kZ:
            v = va_arg(ap, ptrdiff_t);
            break;
          case Length::kJ:
            v = va_arg(ap, intmax_t);
            break;
          case Length::kT:
            v = va_arg(ap, ptrdiff_t);
            break;
          case Length::kHH:
            v = static_cast<signed char>(va_arg(ap, int));
            break;
          case Length::kH:
            v = static_cast<short>(va_arg(ap, int));
            break;
          default:
            v = va_arg(ap, int);
            break;
        }
        AppendPrintf(target, pattern + "lld", v);
        break;
      }
      case L'u':
      case L'o':
      case L'x':
      case L'X': {
        unsigned long long v;
        switch (length) {
          case Length::kL:
            v = static_cast<uint32_t>(va_arg(ap, unsigned));
            break;
          case Length::kLL:
            v = va_arg(ap, unsigned long long);
            break;
          case Length::kZ:
            v = va_arg(ap, size_t);
            break;
          case Length::kJ:
            v = va_arg(ap, uintmax_t);
            break;
          case Length::kT:
            v = va_arg(ap, size_t);
            break;
          case Length::kHH:
            v = static_cast<unsigned char>(va_arg(ap, unsigned));
            break;
          case Length::kH:
            v = static_cast<unsigned short>(va_arg(ap, unsigned));
            break;
          default:
            v = va_arg(ap, unsigned);
            break;
        }
        AppendPrintf(target, pattern + "ll" + static_cast<char>(conv), v);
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
        if (length == Length::kLD)
          AppendPrintf(target, pattern + "L" + static_cast<char>(conv), va_arg(ap, long double));
        else
          AppendPrintf(target, pattern + static_cast<char>(conv), va_arg(ap, double));
        break;
      }
      case L'p': {
        AppendPrintf(target, pattern + "p", va_arg(ap, void*));
        break;
      }
      case L'c':
      case L'C': {
        int v = va_arg(ap, int);
        std::wstring one;
        if (conv == L'C' && !wideString) {
          one.push_back(static_cast<unsigned char>(v));
        } else {
          one.push_back(static_cast<wchar_t>(v & 0xFFFF));
        }
        AppendPadded(target, one, left, fieldWidth);
        break;
      }
      case L's':
      case L'S': {
        bool narrow = (conv == L'S' && !wideString) || (conv == L's' && narrowString);
        std::wstring text = StringArgument(ap, narrow, precision);
        if (precision >= 0 && text.size() > static_cast<size_t>(precision))
          text.resize(static_cast<size_t>(precision));
        AppendPadded(target, text, left, fieldWidth);
        break;
      }
      default:
        // Unknown conversion: copy it as it stands.
        target.append(conversionStart, p);
        break;
    }
  }
  va_end(ap);
  return out;
}

}  // namespace kel
