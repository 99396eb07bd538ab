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

namespace {

// One unit per byte is room enough for the units of any UTF-8 text: ASCII bytes give one
// unit each, a well-formed sequence of two to four bytes one or two units, and every
// ill-formed subpart (a byte that starts nothing, or a lead byte with the continuation
// bytes that were right so far) one U+FFFD.
constexpr wchar_t kReplacement = 0xFFFD;

// Appends the units of `size` bytes of UTF-8 to `out`, whose capacity already holds one
// unit per byte, so no append moves it. Runs of ASCII go eight bytes at a time.
void AppendUtf8Units(const char* data, size_t size, std::wstring& out) {
  const auto* s = reinterpret_cast<const unsigned char*>(data);
  size_t i = 0;
  while (i < size) {
    const unsigned char b = s[i];
    if (b < 0x80) {
      uint64_t word;
      if (i + 8 <= size && (std::memcpy(&word, s + i, 8), (word & 0x8080808080808080ull) == 0)) {
        for (int k = 0; k < 8; ++k)
          out.push_back(static_cast<wchar_t>(s[i + k]));
        i += 8;
      } else {
        out.push_back(static_cast<wchar_t>(b));
        ++i;
      }
      continue;
    }
    // The common well-formed two- and three-byte forms first.
    if (b >= 0xC2 && b <= 0xDF && i + 1 < size && (s[i + 1] & 0xC0) == 0x80) {
      out.push_back(static_cast<wchar_t>(((b & 0x1Fu) << 6) | (s[i + 1] & 0x3Fu)));
      i += 2;
      continue;
    }
    if (b >= 0xE1 && b <= 0xEF && b != 0xED && i + 2 < size && (s[i + 1] & 0xC0) == 0x80 &&
        (s[i + 2] & 0xC0) == 0x80) {
      out.push_back(static_cast<wchar_t>(((b & 0x0Fu) << 12) | ((s[i + 1] & 0x3Fu) << 6) |
                                         (s[i + 2] & 0x3Fu)));
      i += 3;
      continue;
    }
    // Everything else with its exact bounds: no overlong forms, no encoded surrogates,
    // nothing above U+10FFFF.
    int need;
    unsigned char lower = 0x80;
    unsigned char upper = 0xBF;
    uint32_t cp;
    if (b >= 0xC2 && b <= 0xDF) {
      need = 1;
      cp = b & 0x1Fu;
    } else if (b >= 0xE0 && b <= 0xEF) {
      need = 2;
      cp = b & 0x0Fu;
      if (b == 0xE0)
        lower = 0xA0;
      if (b == 0xED)
        upper = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      need = 3;
      cp = b & 0x07u;
      if (b == 0xF0)
        lower = 0x90;
      if (b == 0xF4)
        upper = 0x8F;
    } else {
      out.push_back(kReplacement);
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
      cp = (cp << 6) | (s[j] & 0x3Fu);
    }
    if (!complete) {
      out.push_back(kReplacement);  // the maximal ill-formed subpart
    } else if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<wchar_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<wchar_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<wchar_t>(cp));
    }
    i = j;
  }
}

}  // namespace

std::wstring Utf8ToWide(const char* text) try {
  if (!text || !*text)
    return std::wstring();
  const size_t length = std::strlen(text);
  if (length > 0x7FFFFFFF)
    return std::wstring();
  // Room for a unit per byte, taken once and filled as the units come (nothing is
  // written twice), then the block cut to fit when much was left over.
  std::wstring out;
  out.reserve(length);
  AppendUtf8Units(text, length, out);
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
