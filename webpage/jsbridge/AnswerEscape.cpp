#include "webpage/jsbridge/AnswerEscape.h"

namespace {

// Units that are copied as they stand: everything from U+0020 on but the backslash, the
// double quote, U+2028, U+2029 and the surrogates.
inline bool IsPlain(wchar_t c) {
  if (c >= 0x20 && c < 0x2028)
    return c != L'\\' && c != L'"';
  return (c > 0x2029 && c < 0xD800) || (c > 0xDFFF && c <= 0xFFFF);
}

inline bool IsHighSurrogate(wchar_t c) {
  return c >= 0xD800 && c <= 0xDBFF;
}

inline bool IsLowSurrogate(wchar_t c) {
  return c >= 0xDC00 && c <= 0xDFFF;
}

void AppendUnicodeEscape(std::wstring& out, unsigned value) {
  static const wchar_t kHex[] = L"0123456789abcdef";
  const wchar_t escape[] = {L'\\',
                            L'u',
                            kHex[(value >> 12) & 15],
                            kHex[(value >> 8) & 15],
                            kHex[(value >> 4) & 15],
                            kHex[value & 15]};
  out.append(escape, 6);
}

}  // namespace

std::wstring EscapeAnswer(const std::wstring& answer) {
  std::wstring out;
  out.reserve(answer.size() + answer.size() / 8 + 16);
  const wchar_t* units = answer.data();
  const size_t size = answer.size();
  for (size_t i = 0; i < size; ++i) {
    const wchar_t c = units[i];
    if (IsPlain(c)) {
      out.push_back(c);
    } else if (c == L'\\' || c == L'"') {
      out.push_back(L'\\');
      out.push_back(c);
    } else if (c == L'\n' || c == L'\r') {
      // Line breaks are left out.
    } else if (c == 0 || c == 0x2028 || c == 0x2029) {
      AppendUnicodeEscape(out, static_cast<unsigned>(c));
    } else if (IsHighSurrogate(c) && i + 1 < size && IsLowSurrogate(units[i + 1])) {
      out.push_back(c);
      out.push_back(units[++i]);
    } else if (c > 0 && c < 0x20) {
      out.push_back(c);
    } else {
      // A surrogate without its partner, or no UTF-16 unit at all.
      out.push_back(static_cast<wchar_t>(0xFFFD));
    }
  }
  return out;
}
