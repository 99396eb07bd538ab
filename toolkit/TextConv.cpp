#include "toolkit/TextConv.h"

#include <cstdint>
#include <cstring>
#include <cwchar>
#include <new>

#include "win32/WinText.h"

namespace {

// Texts longer than this many units or bytes are not converted (the system calls count
// in int).
const size_t kMaxUnits = 0x1FFFFFFF;

}  // namespace

// The length first, then the bytes straight into the result.
std::string WideToCodePage(unsigned codePage, const wchar_t* text, size_t units) try {
  if (!text || units == 0 || units > kMaxUnits)
    return std::string();
  const int count = static_cast<int>(units);
  const int needed = WideCharToMultiByte(codePage, 0, text, count, nullptr, 0, nullptr, nullptr);
  if (needed <= 0)
    return std::string();
  std::string out(static_cast<size_t>(needed), '\0');
  if (WideCharToMultiByte(codePage, 0, text, count, &out[0], needed, nullptr, nullptr) != needed)
    return std::string();
  return out;
} catch (const std::bad_alloc&) {
  return std::string();  // the byte block cannot be had
}

std::wstring CodePageToWide(unsigned codePage, const char* text, size_t bytes) try {
  if (!text || bytes == 0 || bytes > 0x7FFFFFFF)
    return std::wstring();
  const int count = static_cast<int>(bytes);
  const int needed = MultiByteToWideChar(codePage, 0, text, count, nullptr, 0);
  if (needed <= 0)
    return std::wstring();
  std::wstring out(static_cast<size_t>(needed), L'\0');
  if (MultiByteToWideChar(codePage, 0, text, count, &out[0], needed) != needed)
    return std::wstring();
  return out;
} catch (const std::bad_alloc&) {
  return std::wstring();
}

std::string WideToUtf8(const wchar_t* text) try {
  if (!text || !*text)
    return std::string();
  const size_t length = std::wcslen(text);
  if (length > kMaxUnits / 3)
    return WideToCodePage(CP_UTF8, text, length);
  // A unit never takes more than three bytes: one pass into room for that, cut to what
  // was written (and its block to fit when much was left over).
  const int units = static_cast<int>(length);
  std::string out(length * 3, '\0');
  const int bytes =
      WideCharToMultiByte(CP_UTF8, 0, text, units, &out[0], units * 3, nullptr, nullptr);
  if (bytes <= 0)
    return std::string();
  out.resize(static_cast<size_t>(bytes));
  if (out.capacity() / 2 > out.size())
    out.shrink_to_fit();
  return out;
} catch (const std::bad_alloc&) {
  return std::string();
}

std::wstring Utf8ToWide(const char* text) try {
  if (!text || !*text)
    return std::wstring();
  const size_t length = std::strlen(text);
  if (length > 0x7FFFFFFF)
    return std::wstring();
  // UTF-8 never takes more units than bytes: one pass into a string of that size, cut
  // to what was written (and its block to fit when much was left over).
  const int bytes = static_cast<int>(length);
  std::wstring out(length, L'\0');
  const int units = MultiByteToWideChar(CP_UTF8, 0, text, bytes, &out[0], bytes);
  if (units <= 0)
    return std::wstring();
  out.resize(static_cast<size_t>(units));
  if (out.capacity() / 2 > out.size())
    out.shrink_to_fit();
  return out;
} catch (const std::bad_alloc&) {
  return std::wstring();
}

namespace {

// The flags that make the conversion calls refuse ill-formed input (win32/WinText.h).
constexpr DWORD kMbErrInvalidChars = 0x00000008;
constexpr DWORD kWcErrInvalidChars = 0x00000080;

}  // namespace

bool Utf8ToWideChecked(const char* text, size_t bytes, std::wstring& out) try {
  if (!text || bytes == 0) {
    out.clear();
    return true;
  }
  if (bytes > 0x7FFFFFFF)
    return false;
  const int count = static_cast<int>(bytes);
  std::wstring result(bytes, L'\0');  // never more units than bytes
  const int units =
      MultiByteToWideChar(CP_UTF8, kMbErrInvalidChars, text, count, &result[0], count);
  if (units <= 0)
    return false;
  result.resize(static_cast<size_t>(units));
  out.swap(result);
  return true;
} catch (const std::bad_alloc&) {
  return false;
}

bool WideToUtf8Checked(const wchar_t* text, size_t units, std::string& out) try {
  if (!text || units == 0) {
    out.clear();
    return true;
  }
  if (units > kMaxUnits / 3)
    return false;
  const int count = static_cast<int>(units);
  std::string result(units * 3, '\0');  // a unit never takes more than three bytes
  const int bytes = WideCharToMultiByte(CP_UTF8, kWcErrInvalidChars, text, count, &result[0],
                                        count * 3, nullptr, nullptr);
  if (bytes <= 0)
    return false;
  result.resize(static_cast<size_t>(bytes));
  out.swap(result);
  return true;
} catch (const std::bad_alloc&) {
  return false;
}

std::wstring Utf8StringToWide(const std::string& text) {
  return Utf8ToWide(text.c_str());
}

std::string WideToAnsi(const wchar_t* text) {
  if (!text || !*text)
    return std::string();
  const size_t length = std::wcslen(text);
  if (length > kMaxUnits)
    return std::string();
  return WideToCodePage(CP_ACP, text, length);
}

std::wstring AnsiToWide(const char* text) {
  if (!text || !*text)
    return std::wstring();
  const size_t length = std::strlen(text);
  if (length > 0x7FFFFFFF)
    return std::wstring();
  return CodePageToWide(CP_ACP, text, length);
}

namespace {

// The entity that stands for a unit XmlEscape replaces, or null for a unit kept as it is.
struct EscapeEntity {
  const wchar_t* text;
  size_t length;
};

inline const EscapeEntity* EntityFor(wchar_t c) {
  static const EscapeEntity kAmp{L"&amp;", 5};
  static const EscapeEntity kQuot{L"&quot;", 6};
  static const EscapeEntity kLt{L"&lt;", 4};
  static const EscapeEntity kGt{L"&gt;", 4};
  // Bits 0x22, 0x26, 0x3C and 0x3E: every unit above ">" is kept.
  constexpr uint64_t kSpecial =
      (uint64_t{1} << L'"') | (uint64_t{1} << L'&') | (uint64_t{1} << L'<') | (uint64_t{1} << L'>');
  const auto unit = static_cast<uint32_t>(c);
  if (unit > static_cast<uint32_t>(L'>') || !((kSpecial >> unit) & 1))
    return nullptr;
  switch (c) {
    case L'&':
      return &kAmp;
    case L'"':
      return &kQuot;
    case L'<':
      return &kLt;
    default:
      return &kGt;
  }
}

}  // namespace

std::wstring XmlEscape(const wchar_t* text) {
  if (!text)
    return std::wstring();
  // One pass: "&" becomes "&amp;" before anything else could insert one, so replacing
  // each character where it stands gives what replacing "&" first, then the others,
  // over the whole text gives. Runs of kept units are copied whole; a text with
  // nothing to replace is copied once, at its own size.
  const size_t length = std::wcslen(text);
  size_t i = 0;
  while (i < length && !EntityFor(text[i]))
    ++i;
  if (i == length)
    return std::wstring(text, length);
  std::wstring out;
  // Room for a replacement (about four more units) in every sixteenth unit of the rest;
  // more grows the string as it goes.
  out.reserve(length + (length - i) / 4 + 8);
  size_t run = 0;
  for (; i < length; ++i) {
    const EscapeEntity* entity = EntityFor(text[i]);
    if (!entity)
      continue;
    out.append(text + run, i - run);
    out.append(entity->text, entity->length);
    run = i + 1;
  }
  out.append(text + run, length - run);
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
  // One pass. Every entity begins with the only "&" it holds, so occurrences never
  // overlap, and none of the characters put back can complete another one; "&amp;"
  // gives an "&" that is not read again. So this equals the replacements done one
  // after the other over the whole text, "&amp;" last.
  struct Entity {
    const wchar_t* name;  // after the "&"
    size_t length;
    wchar_t c;
  };
  static const Entity kEntities[] = {{L"quot;", 5, L'"'},
                                     {L"lt;", 3, L'<'},
                                     {L"gt;", 3, L'>'},
                                     {L"apos;", 5, L'\''},
                                     {L"amp;", 4, L'&'}};
  const size_t length = std::wcslen(text);
  const wchar_t* amp = std::wmemchr(text, L'&', length);
  if (!amp)
    return std::wstring(text, length);
  std::wstring out;
  out.reserve(length);
  size_t i = 0;
  while (amp) {
    const size_t at = static_cast<size_t>(amp - text);
    out.append(text + i, at - i);
    i = at + 1;
    wchar_t c = L'&';
    for (const Entity& e : kEntities) {
      if (length - i >= e.length && std::wmemcmp(text + i, e.name, e.length) == 0) {
        c = e.c;
        i += e.length;
        break;
      }
    }
    out.push_back(c);
    amp = std::wmemchr(text + i, L'&', length - i);
  }
  out.append(text + i, length - i);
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

void CopyUtf8Field(char* field, size_t size, const std::string& text) {
  if (!field || size == 0)
    return;
  size_t length = text.size();
  if (length >= size) {
    length = size - 1;
    // The first byte left out continues a character: leave out that character's earlier
    // bytes too (a sequence is at most four bytes).
    size_t cut = length;
    while (cut > 0 && length - cut < 3 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
      --cut;
    if ((static_cast<unsigned char>(text[cut]) & 0xC0) != 0x80)
      length = cut;
  }
  std::memcpy(field, text.data(), length);
  field[length] = '\0';
}
