// ASCII letter case: the one comparison without regard to case and the one
// lower-casing step that the toolkit and the stand-ins use. Only A-Z and a-z are
// folded; every other byte or unit (UTF-8 bytes above 0x7F, any non-ASCII UTF-16
// unit) compares as it is, so the answers never depend on a locale.
// Header-only; pure functions, safe from any thread.
#pragma once

#include <string>
#include <string_view>

constexpr char AsciiToLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr wchar_t AsciiToLower(wchar_t c) {
  return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c;
}

// True when both texts have the same length and the same characters once A-Z are
// folded to a-z.
inline bool AsciiEqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i] && AsciiToLower(a[i]) != AsciiToLower(b[i]))
      return false;
  }
  return true;
}

inline bool AsciiEqualsIgnoreCase(std::wstring_view a, std::wstring_view b) {
  if (a.size() != b.size())
    return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i] && AsciiToLower(a[i]) != AsciiToLower(b[i]))
      return false;
  }
  return true;
}

// A copy with A-Z folded to a-z.
inline std::string AsciiLowerCopy(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    c = AsciiToLower(c);
  return out;
}

inline std::wstring AsciiLowerCopy(std::wstring_view text) {
  std::wstring out(text);
  for (wchar_t& c : out)
    c = AsciiToLower(c);
  return out;
}
