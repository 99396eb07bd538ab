// Wide printf-style formatting with the Windows wide-format meaning.
//
// The C library's wide printf would convert narrow "%s" arguments through the C
// locale and reads "%s" as narrow; the plug-ins' formats follow the Windows
// rules instead ("%s" wide, "%S" narrow, "%I64d" 64-bit). So every conversion
// is done here: numbers through snprintf (their text is ASCII), strings by hand
// (they are copied as UTF-16 units; narrow arguments are taken as UTF-8).
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "basekit/KelString.h"
#include "win32/WinText.h"

namespace kel {
namespace {

enum class Length { kNone, kHH, kH, kL, kLL, kZ, kJ, kT, kLD };

void AppendPadded(std::wstring& out, const std::wstring& text, bool left, int width) {
  size_t pad = width > 0 && static_cast<size_t>(width) > text.size() ? width - text.size() : 0;
  if (!left)
    out.append(pad, L' ');
  out += text;
  if (left)
    out.append(pad, L' ');
}

void AppendAscii(std::wstring& out, const char* text) {
  for (; *text; ++text)
    out.push_back(static_cast<unsigned char>(*text));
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
    int width = -1;
    if (*p == L'*') {
      width = va_arg(ap, int);
      if (width < 0) {
        flags.push_back('-');
        width = -width;
      }
      ++p;
    } else if (*p >= L'0' && *p <= L'9') {
      width = 0;
      while (*p >= L'0' && *p <= L'9')
        width = width * 10 + (*p++ - L'0');
    }
    int precision = -1;
    if (*p == L'.') {
      ++p;
      precision = 0;
      if (*p == L'*') {
        precision = va_arg(ap, int);
        ++p;
      } else {
        while (*p >= L'0' && *p <= L'9')
          precision = precision * 10 + (*p++ - L'0');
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
    bool left = flags.find('-') != std::string::npos;
    std::string pattern = "%" + flags;
    if (width >= 0)
      pattern += std::to_string(width);
    if (precision >= 0)
      pattern += "." + std::to_string(precision);
    char buf[512];
    switch (conv) {
      case L'd':
      case L'i': {
        long long v;
        switch (length) {
          case Length::kL:
            v = va_arg(ap, long);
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
        snprintf(buf, sizeof buf, (pattern + "lld").c_str(), v);
        AppendAscii(out, buf);
        break;
      }
      case L'u':
      case L'o':
      case L'x':
      case L'X': {
        unsigned long long v;
        switch (length) {
          case Length::kL:
            v = va_arg(ap, unsigned long);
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
        snprintf(buf, sizeof buf, (pattern + "ll" + static_cast<char>(conv)).c_str(), v);
        AppendAscii(out, buf);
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
        if (length == Length::kLD) {
          long double v = va_arg(ap, long double);
          snprintf(buf, sizeof buf, (pattern + "L" + static_cast<char>(conv)).c_str(), v);
        } else {
          double v = va_arg(ap, double);
          snprintf(buf, sizeof buf, (pattern + static_cast<char>(conv)).c_str(), v);
        }
        AppendAscii(out, buf);
        break;
      }
      case L'p': {
        void* v = va_arg(ap, void*);
        snprintf(buf, sizeof buf, (pattern + "p").c_str(), v);
        AppendAscii(out, buf);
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
        AppendPadded(out, one, left, width);
        break;
      }
      case L's':
      case L'S': {
        bool narrow = (conv == L'S' && !wideString) || (conv == L's' && narrowString);
        std::wstring text;
        if (narrow) {
          const char* s = va_arg(ap, const char*);
          text = s ? kel::win32::Utf8ToUtf16(s) : L"(null)";
        } else {
          const wchar_t* s = va_arg(ap, const wchar_t*);
          text = s ? s : L"(null)";
        }
        if (precision >= 0 && text.size() > static_cast<size_t>(precision))
          text.resize(precision);
        AppendPadded(out, text, left, width);
        break;
      }
      default:
        // Unknown conversion: copy it as it stands.
        out.append(conversionStart, p);
        break;
    }
  }
  va_end(ap);
  return out;
}

}  // namespace kel
