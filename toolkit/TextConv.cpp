#include "toolkit/TextConv.h"

#include <cstring>
#include <cwchar>

#include "toolkit/AutoBuffer.h"
#include "win32/WinText.h"

namespace {

// Replaces every `from` by `to`, scanning left to right over the original text.
void ReplaceAll(std::wstring& text, const wchar_t* from, const wchar_t* to) {
  const size_t fromLength = std::wcslen(from);
  const size_t toLength = std::wcslen(to);
  size_t pos = 0;
  while ((pos = text.find(from, pos, fromLength)) != std::wstring::npos) {
    text.replace(pos, fromLength, to, toLength);
    pos += toLength;
  }
}

}  // namespace

std::string WideToUtf8(const wchar_t* text) {
  if (!text || !*text)
    return std::string();
  const size_t length = std::wcslen(text);
  if (length > 0x1FFFFFFF)
    return std::string();
  const int units = static_cast<int>(length);
  int needed = WideCharToMultiByte(CP_UTF8, 0, text, units, nullptr, 0, nullptr, nullptr);
  CAutoBuffer buffer;
  if (needed <= 0 || !buffer.Alloc(static_cast<uint32_t>(needed)))
    return std::string();
  if (WideCharToMultiByte(CP_UTF8, 0, text, units, reinterpret_cast<char*>(buffer.data), needed,
                          nullptr, nullptr) != needed)
    return std::string();
  std::string out;
  buffer.ToString(out);
  return out;
}

std::wstring Utf8ToWide(const char* text) {
  if (!text || !*text)
    return std::wstring();
  const size_t length = std::strlen(text);
  if (length > 0x7FFFFFFF)
    return std::wstring();
  const int bytes = static_cast<int>(length);
  int needed = MultiByteToWideChar(CP_UTF8, 0, text, bytes, nullptr, 0);
  if (needed <= 0)
    return std::wstring();
  std::wstring out(static_cast<size_t>(needed), L'\0');
  if (MultiByteToWideChar(CP_UTF8, 0, text, bytes, &out[0], needed) != needed)
    return std::wstring();
  return out;
}

std::wstring Utf8StringToWide(const std::string& text) {
  return Utf8ToWide(text.c_str());
}

std::wstring XmlEscape(const wchar_t* text) {
  if (!text)
    return std::wstring();
  std::wstring out(text);
  ReplaceAll(out, L"&", L"&amp;");
  ReplaceAll(out, L"\"", L"&quot;");
  ReplaceAll(out, L"<", L"&lt;");
  ReplaceAll(out, L">", L"&gt;");
  return out;
}

std::string XmlEscapeUtf8(const char* text) {
  if (!text)
    return std::string();
  return WideToUtf8(XmlEscape(Utf8ToWide(text).c_str()).c_str());
}

std::wstring XmlUnescape(const wchar_t* text) {
  if (!text)
    return std::wstring();
  std::wstring out(text);
  ReplaceAll(out, L"&quot;", L"\"");
  ReplaceAll(out, L"&lt;", L"<");
  ReplaceAll(out, L"&gt;", L">");
  ReplaceAll(out, L"&apos;", L"'");
  ReplaceAll(out, L"&amp;", L"&");
  return out;
}

void FullWidthToHalfWidth(std::wstring& text) {
  for (wchar_t& c : text) {
    if (c == 0x3000)
      c = L' ';
    else if (c >= 0xFF01 && c <= 0xFF5E)
      c = static_cast<wchar_t>(c - 0xFEE0);
  }
}
