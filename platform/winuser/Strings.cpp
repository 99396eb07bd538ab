// CStringW and the CW2A / CA2W conversions.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "win32/AtlStr.h"

namespace {

const wchar_t kNull[] = L"(null)";

// Counts units up to the first zero unit, so `text` must be non-null and terminated. Both callers
// see to that: CW2A tests for null first, and ReleaseBuffer passes `c_str()`.
size_t UnitLength(const wchar_t* text) {
  size_t n = 0;
  while (text[n])
    ++n;
  return n;
}

// Folds by fixed Unicode ranges, with no locale involved: ASCII, Latin-1, basic Greek and
// Cyrillic; any other unit comes back unchanged. 0xD7 (the multiplication sign) and 0x3A2
// (unassigned) lie inside the ranges but are not letters, so they are left out.
wchar_t Lower(wchar_t c) {
  if ((c >= L'A' && c <= L'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7) ||
      (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) || (c >= 0x410 && c <= 0x42F))
    return static_cast<wchar_t>(c + 0x20);
  // This Cyrillic block sits 0x50 below its small letters, not 0x20: 0x401 becomes 0x451.
  if (c >= 0x400 && c <= 0x40F)
    return static_cast<wchar_t>(c + 0x50);
  return c;
}

// Mirrors the ranges of Lower, but is not its exact inverse because of the final sigma handled
// below.
wchar_t Upper(wchar_t c) {
  if ((c >= L'a' && c <= L'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7) ||
      (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) || (c >= 0x430 && c <= 0x44F))
    return static_cast<wchar_t>(c - 0x20);
  // Final sigma shares its capital with the ordinary small sigma. Minus 0x20 would give the
  // unassigned 0x3A2, so it is mapped by hand; lowering the result again gives 0x3C3, not 0x3C2.
  if (c == 0x3C2)
    return 0x3A3;
  if (c >= 0x450 && c <= 0x45F)
    return static_cast<wchar_t>(c - 0x50);
  return c;
}

bool IsSpace(wchar_t c) {
  return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n' || c == L'\v' || c == L'\f';
}

// Converts in two passes, the first only measuring. Null or empty text, and a failed measurement,
// give an empty string.
std::wstring Widen(const char* text, UINT codePage) {
  if (!text || !text[0])
    return std::wstring();
  const int needed = MultiByteToWideChar(codePage, 0, text, -1, nullptr, 0);
  // With length -1 the count includes the terminator, so 1 means no text and 0 means failure.
  if (needed <= 1)
    return std::wstring();
  std::wstring out(static_cast<size_t>(needed), L'\0');
  MultiByteToWideChar(codePage, 0, text, -1, &out[0], needed);
  // Drops the terminator the second pass wrote: "abc" measures 4, is converted into 4 units and
  // ends as 3.
  out.resize(static_cast<size_t>(needed) - 1);
  return out;
}

// Unlike Widen this takes an explicit length, so the measured size holds no terminator and nothing
// is trimmed afterwards. Zero length returns early because WideCharToMultiByte treats it as an
// error.
std::string Narrow(const wchar_t* text, size_t length, UINT codePage) {
  if (!text || length == 0)
    return std::string();
  const int needed = WideCharToMultiByte(codePage, 0, text, static_cast<int>(length), nullptr, 0,
                                         nullptr, nullptr);
  if (needed <= 0)
    return std::string();
  std::string out(static_cast<size_t>(needed), '\0');
  WideCharToMultiByte(codePage, 0, text, static_cast<int>(length), &out[0], needed, nullptr,
                      nullptr);
  return out;
}

// Pads `text` to `width` units (left-justified with '-').
void AppendPadded(std::wstring& out, const std::wstring& text, int width, bool left) {
  // A width of -1 (none given) or one no larger than the text adds nothing; text is never cut
  // here. Width 6 with "abc" gives 3 spaces.
  const size_t pad = width > 0 && static_cast<size_t>(width) > text.size()
                         ? static_cast<size_t>(width) - text.size()
                         : 0;
  if (!left)
    out.append(pad, L' ');
  out += text;
  if (left)
    out.append(pad, L' ');
}

// printf with Windows' meaning of the wide format's letters (see AtlStr.h).
void FormatInto(std::wstring& out, const wchar_t* format, va_list args) {
  // A null format writes nothing, so Format leaves an empty string and AppendFormat leaves the
  // text as it was.
  if (!format)
    return;
  const wchar_t* p = format;
  while (*p) {
    if (*p != L'%') {
      out += *p++;
      continue;
    }
    // Remembers where the directive began, so that an unknown one can be copied out whole.
    const wchar_t* start = p++;
    if (*p == L'%') {
      out += L'%';
      ++p;
      continue;
    }
    std::string flags;
    while (*p == L'-' || *p == L'+' || *p == L' ' || *p == L'#' || *p == L'0')
      flags += static_cast<char>(*p++);
    int width = -1;
    if (*p == L'*') {
      // Arguments must be taken in the order printf defines: width, then precision, then the
      // value. A negative width from `*` means left-justify, so -8 becomes the flag '-' and width
      // 8.
      width = va_arg(args, int);
      if (width < 0) {
        flags += '-';
        width = -width;
      }
      ++p;
    } else if (*p >= L'0' && *p <= L'9') {
      width = 0;
      while (*p >= L'0' && *p <= L'9')
        width = std::min(width * 10 + static_cast<int>(*p++ - L'0'), 1 << 20);
    }
    // Negative means no precision, which also covers a negative value passed through `*`. A lone
    // '.' means 0.
    int precision = -1;
    if (*p == L'.') {
      ++p;
      precision = 0;
      if (*p == L'*') {
        precision = va_arg(args, int);
        ++p;
      } else {
        while (*p >= L'0' && *p <= L'9')
          precision = std::min(precision * 10 + static_cast<int>(*p++ - L'0'), 1 << 20);
      }
    }
    // Sizes: 0 int, 1 short, 2 char, 3 64-bit, 4 pointer-sized, 5 long double; 'l' is
    // 32-bit (a Windows long); h / l also pick narrow / wide for strings.
    int size = 0;
    bool narrow = false;
    bool wide = false;
    if (*p == L'h') {
      ++p;
      size = 1;
      narrow = true;
      if (*p == L'h') {
        ++p;
        size = 2;
      }
    } else if (*p == L'l') {
      ++p;
      wide = true;
      if (*p == L'l') {
        ++p;
        size = 3;
      }
    } else if (*p == L'L') {
      ++p;
      size = 5;
    } else if (*p == L'I' && p[1] == L'6' && p[2] == L'4') {
      p += 3;
      size = 3;
    } else if (*p == L'I' && p[1] == L'3' && p[2] == L'2') {
      p += 3;
    } else if (*p == L'I' || *p == L'z' || *p == L't' || *p == L'j') {
      ++p;
      size = 4;
    }
    const wchar_t conv = *p;
    // The format ended inside a directive: formatting stops and nothing of that directive is
    // written.
    if (!conv)
      break;
    ++p;
    const bool leftJustify = flags.find('-') != std::string::npos;
    switch (conv) {
      case L's':
      case L'S': {
        std::wstring text;
        // Plain %s and %ls are wide, plain %S and %hs narrow; an explicit h or l decides over the
        // letter's default.
        if ((conv == L's' && !narrow) || (conv == L'S' && wide)) {
          const wchar_t* s = va_arg(args, const wchar_t*);
          text = s ? s : kNull;
        } else {
          const char* s = va_arg(args, const char*);
          text = s ? Widen(s, CP_ACP) : std::wstring(kNull);
        }
        // Cuts after any widening, so the precision counts wide units: "%.3s" with "abcdef" gives
        // "abc". The argument is read up to its terminator first, so it must be terminated even
        // when a precision is given. The null text is cut the same way.
        if (precision >= 0 && static_cast<size_t>(precision) < text.size())
          text.resize(static_cast<size_t>(precision));
        AppendPadded(out, text, width, leftJustify);
        break;
      }
      case L'c':
      case L'C': {
        // A character argument arrives promoted to int. A zero unit is kept in the wide case,
        // while the narrow case widens it to an empty string.
        const int unit = va_arg(args, int);
        std::wstring text;
        if ((conv == L'c' && !narrow) || (conv == L'C' && wide))
          text.assign(1, static_cast<wchar_t>(unit & 0xFFFF));
        else {
          const char c[2] = {static_cast<char>(unit), 0};
          text = Widen(c, CP_ACP);
        }
        AppendPadded(out, text, width, leftJustify);
        break;
      }
      case L'd':
      case L'i':
      case L'u':
      case L'x':
      case L'X':
      case L'o':
      case L'f':
      case L'F':
      case L'e':
      case L'E':
      case L'g':
      case L'G':
      case L'a':
      case L'A':
      case L'p': {
        // Rebuilds the directive in narrow form for snprintf, leaving out the size letters: the
        // value is first brought to one widest type and the matching length is put back below.
        std::string directive = "%" + flags;
        if (width >= 0)
          directive += std::to_string(width);
        if (precision >= 0)
          directive += "." + std::to_string(precision);
        char buffer[512];
        const bool isSigned = conv == L'd' || conv == L'i';
        const bool isFloat = conv == L'f' || conv == L'F' || conv == L'e' || conv == L'E' ||
                             conv == L'g' || conv == L'G' || conv == L'a' || conv == L'A';
        std::string text;
        // Pointers are printed as upper-case hex, zero-filled to two digits per byte (16 digits
        // for 8-byte pointers). Only the width and '-' of the directive apply; other flags and the
        // precision are ignored.
        if (conv == L'p') {
          std::snprintf(
              buffer, sizeof buffer, "%0*llX", static_cast<int>(sizeof(void*) * 2),
              static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(va_arg(args, void*))));
          std::wstring w(buffer, buffer + std::strlen(buffer));
          AppendPadded(out, w, width, leftJustify);
          break;
        }
        if (isFloat) {
          const std::string c(1, static_cast<char>(conv));
          if (size == 5) {
            const long double v = va_arg(args, long double);
            std::snprintf(buffer, sizeof buffer, (directive + "L" + c).c_str(), v);
          } else {
            const double v = va_arg(args, double);
            std::snprintf(buffer, sizeof buffer, (directive + c).c_str(), v);
          }
        } else {
          // Each integer is read at its own size, then printed as 64-bit, so "%08x" goes to
          // snprintf as "%08llx".
          const std::string c = "ll" + std::string(1, static_cast<char>(conv));
          if (isSigned) {
            long long v;
            switch (size) {
              case 1:
                // Short and char arguments are passed as int, so they are read as int and then
                // narrowed: 70000 under %hd prints 4464.
                v = static_cast<short>(va_arg(args, int));
                break;
              case 2:
                v = static_cast<signed char>(va_arg(args, int));
                break;
              case 3:
                v = va_arg(args, long long);
                break;
              case 4:
                v = static_cast<long long>(va_arg(args, intptr_t));
                break;
              default:
                v = va_arg(args, int);
                break;
            }
            std::snprintf(buffer, sizeof buffer, (directive + c).c_str(), v);
          } else {
            unsigned long long v;
            switch (size) {
              case 1:
                v = static_cast<unsigned short>(va_arg(args, unsigned));
                break;
              case 2:
                v = static_cast<unsigned char>(va_arg(args, unsigned));
                break;
              case 3:
                v = va_arg(args, unsigned long long);
                break;
              case 4:
                v = static_cast<unsigned long long>(va_arg(args, uintptr_t));
                break;
              default:
                // Reading as unsigned widens with zeros, so -1 under %x prints ffffffff and not
                // sixteen digits.
                v = va_arg(args, unsigned);
                break;
            }
            std::snprintf(buffer, sizeof buffer, (directive + c).c_str(), v);
          }
        }
        out.append(buffer, buffer + std::strlen(buffer));
        break;
      }
      default:
        // Not a conversion this formatter knows (%n among them): copied as it stands.
        out.append(start, p);
        break;
    }
  }
}

}  // namespace

CStringW::CStringW(const wchar_t* text) : text_(text ? text : L"") {}

// Takes exactly `length` units without looking for a terminator, so that many must be readable;
// zero units inside are kept. Null text or a length of 0 or less gives an empty string.
CStringW::CStringW(const wchar_t* text, int length) {
  if (text && length > 0)
    text_.assign(text, static_cast<size_t>(length));
}

CStringW::CStringW(wchar_t unit, int repeat) {
  if (repeat > 0)
    text_.assign(static_cast<size_t>(repeat), unit);
}

CStringW::CStringW(const char* text) : text_(Widen(text, CP_ACP)) {}

CStringW& CStringW::operator=(const wchar_t* text) {
  text_ = text ? text : L"";
  return *this;
}

// Always leaves one unit, even for 0: the result then has length 1 and is not empty.
CStringW& CStringW::operator=(wchar_t unit) {
  text_.assign(1, unit);
  return *this;
}

// An index outside the text, the length itself included, gives 0.
wchar_t CStringW::GetAt(int index) const {
  return index >= 0 && index < GetLength() ? text_[static_cast<size_t>(index)] : 0;
}

void CStringW::SetAt(int index, wchar_t unit) {
  if (index >= 0 && index < GetLength())
    text_[static_cast<size_t>(index)] = unit;
}

CStringW& CStringW::operator+=(const CStringW& text) {
  text_ += text.text_;
  return *this;
}

CStringW& CStringW::operator+=(const wchar_t* text) {
  if (text)
    text_ += text;
  return *this;
}

CStringW& CStringW::operator+=(wchar_t unit) {
  text_ += unit;
  return *this;
}

void CStringW::Append(const wchar_t* text, int length) {
  if (text && length > 0)
    text_.append(text, static_cast<size_t>(length));
}

void CStringW::Format(const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  FormatV(format, args);
  va_end(args);
}

// Builds the result apart and moves it in at the end, so an argument may point into this string's
// own text, as in formatting "%s!" with itself.
void CStringW::FormatV(const wchar_t* format, va_list args) {
  std::wstring out;
  va_list copy;
  // FormatInto consumes the list it is given; the copy keeps the caller's `args` where it was.
  va_copy(copy, args);
  FormatInto(out, format, copy);
  va_end(copy);
  text_ = std::move(out);
}

// Writes straight onto the current text, which may reallocate midway, so arguments must not point
// into this string.
void CStringW::AppendFormat(const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  FormatInto(text_, format, args);
  va_end(args);
}

int CStringW::Replace(const wchar_t* old, const wchar_t* replacement) {
  // An empty pattern would match at every position without moving on, and the loop below would not
  // end.
  if (!old || !old[0])
    return 0;
  const std::wstring from(old);
  const std::wstring to(replacement ? replacement : L"");
  std::wstring out;
  int count = 0;
  size_t at = 0;
  for (;;) {
    const size_t hit = text_.find(from, at);
    if (hit == std::wstring::npos)
      break;
    out.append(text_, at, hit - at);
    out += to;
    // Continues behind the match, so matches do not overlap and replacements are not searched
    // again: "aaa" with "aa" to "b" gives "ba" and a count of 1.
    at = hit + from.size();
    ++count;
  }
  if (count) {
    out.append(text_, at, std::wstring::npos);
    text_ = std::move(out);
  }
  return count;
}

int CStringW::Replace(wchar_t old, wchar_t replacement) {
  int count = 0;
  for (wchar_t& c : text_)
    if (c == old) {
      c = replacement;
      ++count;
    }
  return count;
}

int CStringW::Remove(wchar_t unit) {
  const size_t before = text_.size();
  text_.erase(std::remove(text_.begin(), text_.end(), unit), text_.end());
  return static_cast<int>(before - text_.size());
}

// An index outside the text is moved to the nearest end. Returns the new length, which is
// unchanged for null text.
int CStringW::Insert(int index, const wchar_t* text) {
  const size_t at = static_cast<size_t>(std::clamp(index, 0, GetLength()));
  if (text)
    text_.insert(at, text);
  return GetLength();
}

int CStringW::Delete(int index, int count) {
  if (index < 0)
    index = 0;
  // The index test matters because erase throws when it starts past the end; a count that is too
  // large is simply cut. Deleting 10 from index 3 of "hello" leaves "hel" and returns 3.
  if (count > 0 && index < GetLength())
    text_.erase(static_cast<size_t>(index), static_cast<size_t>(count));
  return GetLength();
}

int CStringW::Find(const wchar_t* sub, int start) const {
  if (!sub)
    return -1;
  if (start < 0)
    start = 0;
  // A start equal to the length is allowed here, so an empty `sub` is found even at the end. The
  // single-unit search below refuses it, having nothing left to match.
  if (start > GetLength())
    return -1;
  const size_t at = text_.find(sub, static_cast<size_t>(start));
  return at == std::wstring::npos ? -1 : static_cast<int>(at);
}

int CStringW::Find(wchar_t unit, int start) const {
  if (start < 0)
    start = 0;
  if (start >= GetLength())
    return -1;
  const size_t at = text_.find(unit, static_cast<size_t>(start));
  return at == std::wstring::npos ? -1 : static_cast<int>(at);
}

int CStringW::ReverseFind(wchar_t unit) const {
  const size_t at = text_.rfind(unit);
  return at == std::wstring::npos ? -1 : static_cast<int>(at);
}

int CStringW::FindOneOf(const wchar_t* units) const {
  if (!units)
    return -1;
  const size_t at = text_.find_first_of(units);
  return at == std::wstring::npos ? -1 : static_cast<int>(at);
}

CStringW CStringW::Left(int count) const {
  return CStringW(text_.substr(0, static_cast<size_t>(std::clamp(count, 0, GetLength()))));
}

CStringW CStringW::Mid(int first) const {
  return Mid(first, GetLength());
}

CStringW CStringW::Mid(int first, int count) const {
  first = std::clamp(first, 0, GetLength());
  // Must follow the clamp of `first`, which keeps the upper bound from going negative. "abcdef"
  // with first 4 and count 10 gives "ef".
  count = std::clamp(count, 0, GetLength() - first);
  return CStringW(text_.substr(static_cast<size_t>(first), static_cast<size_t>(count)));
}

CStringW CStringW::Right(int count) const {
  count = std::clamp(count, 0, GetLength());
  return CStringW(text_.substr(static_cast<size_t>(GetLength() - count)));
}

CStringW& CStringW::MakeLower() {
  for (wchar_t& c : text_)
    c = Lower(c);
  return *this;
}

CStringW& CStringW::MakeUpper() {
  for (wchar_t& c : text_)
    c = Upper(c);
  return *this;
}

// Trims the right end first, so the left trim has fewer units to move.
CStringW& CStringW::Trim() {
  return TrimRight().TrimLeft();
}

CStringW& CStringW::TrimLeft() {
  size_t n = 0;
  while (n < text_.size() && IsSpace(text_[n]))
    ++n;
  text_.erase(0, n);
  return *this;
}

CStringW& CStringW::TrimRight() {
  while (!text_.empty() && IsSpace(text_.back()))
    text_.pop_back();
  return *this;
}

CStringW& CStringW::Trim(wchar_t unit) {
  return TrimRight(unit).TrimLeft(unit);
}

CStringW& CStringW::TrimLeft(wchar_t unit) {
  size_t n = 0;
  while (n < text_.size() && text_[n] == unit)
    ++n;
  text_.erase(0, n);
  return *this;
}

CStringW& CStringW::TrimRight(wchar_t unit) {
  while (!text_.empty() && text_.back() == unit)
    text_.pop_back();
  return *this;
}

// Call repeatedly with the same `start`, beginning at 0, until it becomes -1. Runs of delimiters
// are skipped, so a token is never empty: "a,,b" gives "a" (start 2), "b" (start 5), then an empty
// string with start -1.
CStringW CStringW::Tokenize(const wchar_t* delimiters, int& start) const {
  if (start < 0 || start >= GetLength() || !delimiters) {
    start = -1;
    return CStringW();
  }
  const size_t from = text_.find_first_not_of(delimiters, static_cast<size_t>(start));
  if (from == std::wstring::npos) {
    start = -1;
    return CStringW();
  }
  size_t to = text_.find_first_of(delimiters, from);
  if (to == std::wstring::npos)
    to = text_.size();
  // Steps over the delimiter that ended the token. After the last token this lies past the end,
  // which the next call turns into -1.
  start = static_cast<int>(to + 1);
  return CStringW(text_.substr(from, to - from));
}

// Orders by unit value, not by language rules, and reduces the result to -1, 0 or 1. Null counts
// as an empty string.
int CStringW::Compare(const wchar_t* other) const {
  const std::wstring b(other ? other : L"");
  const int c = text_.compare(b);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// Folds two copies with Lower, so this string is unchanged and only the ranges Lower knows match
// without regard to case.
int CStringW::CompareNoCase(const wchar_t* other) const {
  CStringW a(*this);
  CStringW b(other);
  return a.MakeLower().Compare(b.MakeLower());
}

// Grows the text itself, zero-filled, and never shrinks it. Until ReleaseBuffer is called the
// length includes the filler: "ab" with minLength 10 has length 10. Changing the string by other
// means may invalidate the pointer.
wchar_t* CStringW::GetBuffer(int minLength) {
  if (minLength > GetLength())
    text_.resize(static_cast<size_t>(minLength));
  return &text_[0];
}

// Sets the length exactly, cutting longer text or zero-filling shorter; a negative length counts
// as 0.
wchar_t* CStringW::GetBufferSetLength(int length) {
  text_.resize(static_cast<size_t>(std::max(length, 0)));
  return &text_[0];
}

// A negative length cuts at the first zero unit; the string's own terminator stops that scan even
// when the whole buffer was filled. Any other length can only shorten the text.
void CStringW::ReleaseBuffer(int newLength) {
  if (newLength < 0)
    text_.resize(UnitLength(text_.c_str()));
  else
    text_.resize(std::min(static_cast<size_t>(newLength), text_.size()));
}

// Passes the length, so zero units inside the text survive. The caller owns the result and frees
// it with SysFreeString.
BSTR CStringW::AllocSysString() const {
  return SysAllocStringLen(text_.data(), static_cast<UINT>(text_.size()));
}

CStringW operator+(const CStringW& a, const CStringW& b) {
  return CStringW(a.Std() + b.Std());
}
CStringW operator+(const CStringW& a, const wchar_t* b) {
  CStringW out(a);
  out += b;
  return out;
}
CStringW operator+(const wchar_t* a, const CStringW& b) {
  CStringW out(a);
  out += b;
  return out;
}
CStringW operator+(const CStringW& a, wchar_t b) {
  CStringW out(a);
  out += b;
  return out;
}
bool operator==(const CStringW& a, const CStringW& b) {
  return a.Std() == b.Std();
}
// Goes through Compare, so a null pointer equals an empty string.
bool operator==(const CStringW& a, const wchar_t* b) {
  return a.Compare(b) == 0;
}
bool operator==(const wchar_t* a, const CStringW& b) {
  return b.Compare(a) == 0;
}
bool operator!=(const CStringW& a, const CStringW& b) {
  return !(a == b);
}
bool operator!=(const CStringW& a, const wchar_t* b) {
  return !(a == b);
}
bool operator!=(const wchar_t* a, const CStringW& b) {
  return !(a == b);
}
bool operator<(const CStringW& a, const CStringW& b) {
  return a.Std() < b.Std();
}

CW2A::CW2A(const wchar_t* text, UINT codePage)
    : text_(text ? Narrow(text, UnitLength(text), codePage) : std::string()) {}

CA2W::CA2W(const char* text, UINT codePage) : text_(Widen(text, codePage)) {}
