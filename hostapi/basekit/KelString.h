// kel::KelString: the host's wide string value class.
//
// Holds UTF-16 code units in wchar_t (one unit per wchar_t, surrogate pairs for
// characters outside the BMP). Narrow text crosses in encoding 0 (UTF-8) or
// encoding 1 (the local ANSI code page, a host setting, GBK by default).
// A KelString is a plain value: copy it freely between threads, never share one
// object between threads without a lock.
#pragma once

#include <cstdarg>
#include <string>

#include "kel_export.h"

namespace kel {

enum KelEncoding { kEncodingUtf8 = 0, kEncodingAnsi = 1 };

class KEL_IFACE KelString {
 public:
  KelString() = default;
  KelString(const wchar_t* text) : text_(text ? text : L"") {}  // NOLINT: implicit by design
  KelString(const std::wstring& text) : text_(text) {}          // NOLINT
  // Narrow text in the given encoding; a null pointer gives the empty string.
  KelString(const char* text, int encoding);
  virtual ~KelString();

  KelString(const KelString&) = default;
  KelString& operator=(const KelString&) = default;
  KelString(KelString&&) = default;
  KelString& operator=(KelString&&) = default;

  static KelString FromUTF8(const char* text) { return KelString(text, kEncodingUtf8); }

  const wchar_t* c_str() const { return text_.c_str(); }
  const std::wstring& str() const { return text_; }
  size_t GetLength() const { return text_.size(); }
  bool IsEmpty() const { return text_.empty(); }

  // Narrow forms; characters the ANSI code page cannot hold become "?".
  std::string ToUTF8() const;
  std::string ToAnsi() const;
  std::string ToNarrow(int encoding) const {
    return encoding == kEncodingAnsi ? ToAnsi() : ToUTF8();
  }

  // printf-style formatting with the Windows wide-format meaning: "%s" takes a
  // wide (const wchar_t*) argument, "%S" a narrow UTF-8 one, "%I64d"/"%I64u" a
  // 64-bit integer. Replaces the content; returns *this.
  KelString& Format(const wchar_t* format, ...);
  KelString& FormatV(const wchar_t* format, va_list args);
  KelString& AppendFormat(const wchar_t* format, ...);

  KelString& operator+=(const KelString& other) {
    text_ += other.text_;
    return *this;
  }
  friend KelString operator+(const KelString& a, const KelString& b) {
    KelString r(a);
    r += b;
    return r;
  }
  bool operator==(const KelString& o) const { return text_ == o.text_; }
  bool operator!=(const KelString& o) const { return text_ != o.text_; }
  // Ordered as unsigned 16-bit units.
  bool operator<(const KelString& o) const { return text_ < o.text_; }

 private:
  std::wstring text_;
};

// Formats with the Windows wide-format meaning (see KelString::Format) into a
// std::wstring. Exposed for the logger and the toolkit.
KEL_HOST_API std::wstring FormatWide(const wchar_t* format, va_list args);

}  // namespace kel
