// CStringW: a wide string of UTF-16 units (one unit per wchar_t), with the ATL
// operations the system uses. Positions and lengths count units; a character above
// U+FFFF is two units. The text ends at its length, not at a zero unit (the buffer
// still carries a terminating zero). Copies own their text; a CStringW is not shared
// between threads without a copy. Also CW2A / CA2W, text conversions through a code
// page (win32/WinText.h; CP_ACP by default, as in ATL).
#pragma once

#include <cstdarg>
#include <string>

#include "kel_export.h"
#include "win32/OleAuto.h"
#include "win32/WinText.h"

class KEL_HOST_API CStringW {
 public:
  CStringW() = default;
  CStringW(const wchar_t* text);  // null: empty
  CStringW(const wchar_t* text, int length);
  CStringW(wchar_t unit, int repeat = 1);
  CStringW(const std::wstring& text) : text_(text) {}
  // From multi-byte text in the ANSI code page (CP_ACP); null: empty.
  explicit CStringW(const char* text);
  CStringW(const CStringW&) = default;
  CStringW(CStringW&&) noexcept = default;
  CStringW& operator=(const CStringW&) = default;
  CStringW& operator=(CStringW&&) noexcept = default;
  CStringW& operator=(const wchar_t* text);
  CStringW& operator=(wchar_t unit);

  int GetLength() const { return static_cast<int>(text_.size()); }
  bool IsEmpty() const { return text_.empty(); }
  void Empty() { text_.clear(); }
  const wchar_t* GetString() const { return text_.c_str(); }
  operator const wchar_t*() const { return text_.c_str(); }
  const std::wstring& Std() const { return text_; }
  // The unit at a position; 0 outside the text.
  wchar_t GetAt(int index) const;
  wchar_t operator[](int index) const { return GetAt(index); }
  void SetAt(int index, wchar_t unit);

  CStringW& operator+=(const CStringW& text);
  CStringW& operator+=(const wchar_t* text);
  CStringW& operator+=(wchar_t unit);
  void Append(const wchar_t* text, int length);
  void AppendChar(wchar_t unit) { text_.push_back(unit); }

  // printf-style formatting as on Windows: %s and %ls take a wide text (null prints
  // "(null)"), %S and %hs a narrow one (ANSI code page), %c a wide unit, %d %i %u %x %X %o with
  // h, l, ll, I64, I32 and z sizes, %f %e %g, %p, %%; flags, width and precision
  // ("*" too) as in printf. An unknown conversion is copied as it stands.
  void Format(const wchar_t* format, ...);
  void FormatV(const wchar_t* format, va_list args);
  void AppendFormat(const wchar_t* format, ...);

  // Replaces every occurrence, left to right, not overlapping; answers the count. An
  // empty or null `old` replaces nothing; a null `replacement` counts as empty.
  int Replace(const wchar_t* old, const wchar_t* replacement);
  int Replace(wchar_t old, wchar_t replacement);
  int Remove(wchar_t unit);
  int Insert(int index, const wchar_t* text);
  int Delete(int index, int count = 1);
  // -1 when not found (or `start` past the end; a negative start counts as 0).
  int Find(const wchar_t* sub, int start = 0) const;
  int Find(wchar_t unit, int start = 0) const;
  int ReverseFind(wchar_t unit) const;
  int FindOneOf(const wchar_t* units) const;
  // Counts are clamped to the text (a negative count gives an empty text).
  CStringW Left(int count) const;
  CStringW Mid(int first) const;
  CStringW Mid(int first, int count) const;
  CStringW Right(int count) const;
  // Case: A-Z / a-z, Latin-1, Greek and Cyrillic letters (one unit to one unit).
  CStringW& MakeLower();
  CStringW& MakeUpper();
  // Whitespace: space, tab, CR, LF, vertical tab, form feed.
  CStringW& Trim();
  CStringW& TrimLeft();
  CStringW& TrimRight();
  CStringW& Trim(wchar_t unit);
  CStringW& TrimLeft(wchar_t unit);
  CStringW& TrimRight(wchar_t unit);
  // The next token after *start, skipping leading delimiters; at the end *start = -1
  // and the answer is empty.
  CStringW Tokenize(const wchar_t* delimiters, int& start) const;

  // Compares units as numbers; CompareNoCase after MakeLower of both.
  int Compare(const wchar_t* other) const;
  int CompareNoCase(const wchar_t* other) const;

  // A writable buffer of at least `minLength` units (and the terminating zero); the
  // text then ends at the first zero unit (ReleaseBuffer(-1)) or at `newLength`.
  wchar_t* GetBuffer(int minLength = 0);
  wchar_t* GetBufferSetLength(int length);
  void ReleaseBuffer(int newLength = -1);

  // A new BSTR of the text (zero units included); the caller frees it.
  BSTR AllocSysString() const;

 private:
  std::wstring text_;
};

KEL_HOST_API CStringW operator+(const CStringW& a, const CStringW& b);
KEL_HOST_API CStringW operator+(const CStringW& a, const wchar_t* b);
KEL_HOST_API CStringW operator+(const wchar_t* a, const CStringW& b);
KEL_HOST_API CStringW operator+(const CStringW& a, wchar_t b);
KEL_HOST_API bool operator==(const CStringW& a, const CStringW& b);
KEL_HOST_API bool operator==(const CStringW& a, const wchar_t* b);
KEL_HOST_API bool operator==(const wchar_t* a, const CStringW& b);
KEL_HOST_API bool operator!=(const CStringW& a, const CStringW& b);
KEL_HOST_API bool operator!=(const CStringW& a, const wchar_t* b);
KEL_HOST_API bool operator!=(const wchar_t* a, const CStringW& b);
KEL_HOST_API bool operator<(const CStringW& a, const CStringW& b);

// Wide to multi-byte text through a code page; the object owns the converted text.
class KEL_HOST_API CW2A {
 public:
  explicit CW2A(const wchar_t* text, UINT codePage = CP_ACP);
  operator const char*() const { return text_.c_str(); }
  const std::string& Std() const { return text_; }

 private:
  std::string text_;
};

// Multi-byte to wide text through a code page; the object owns the converted text.
class KEL_HOST_API CA2W {
 public:
  explicit CA2W(const char* text, UINT codePage = CP_ACP);
  operator const wchar_t*() const { return text_.c_str(); }
  const std::wstring& Std() const { return text_; }

 private:
  std::wstring text_;
};
