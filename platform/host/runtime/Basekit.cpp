// Basekit of the host stand-in: strings, runnables and the scoped logger.
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>

#include "basekit/KelRunnable.h"
#include "basekit/KelString.h"
#include "basekit/Logger.h"
#include "platform/host/runtime/LogSink.h"
#include "platform/win32/control/Win32Control.h"
#include "win32/WinText.h"

namespace kel {

KelString::KelString(const char* text, int encoding) {
  if (!text || !*text)
    return;
  if (encoding == kEncodingAnsi) {
    int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (n <= 1)
      return;
    text_.resize(n);
    n = MultiByteToWideChar(CP_ACP, 0, text, -1, &text_[0], n);
    text_.resize(n > 0 ? n - 1 : 0);
  } else {
    // One pass into room for a unit per byte, which any text fits (well-formed or not);
    // text that needs much less (mostly three-byte forms) gives the unused room back.
    const size_t length = std::strlen(text);
    if (length > static_cast<size_t>(INT32_MAX)) {
      text_ = kel::win32::Utf8ToUtf16(text);
      return;
    }
    text_.resize(length);
    const int made = MultiByteToWideChar(CP_UTF8, 0, text, static_cast<int>(length), &text_[0],
                                         static_cast<int>(length));
    text_.resize(made > 0 ? static_cast<size_t>(made) : 0);
    if (text_.size() <= length / 2)
      text_.shrink_to_fit();
  }
}

KelString::~KelString() = default;

std::string KelString::ToUTF8() const {
  return kel::win32::Utf16ToUtf8(text_);
}

std::string KelString::ToAnsi() const {
  if (text_.empty())
    return std::string();
  int n = WideCharToMultiByte(CP_ACP, 0, text_.c_str(), static_cast<int>(text_.size()), nullptr, 0,
                              nullptr, nullptr);
  if (n <= 0)
    return std::string();
  std::string out(n, '\0');
  n = WideCharToMultiByte(CP_ACP, 0, text_.c_str(), static_cast<int>(text_.size()), &out[0], n,
                          nullptr, nullptr);
  out.resize(n > 0 ? n : 0);
  return out;
}

KelString& KelString::Format(const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  text_ = FormatWide(format, args);
  va_end(args);
  return *this;
}

KelString& KelString::FormatV(const wchar_t* format, va_list args) {
  text_ = FormatWide(format, args);
  return *this;
}

KelString& KelString::AppendFormat(const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  text_ += FormatWide(format, args);
  va_end(args);
  return *this;
}

KelRunnable::~KelRunnable() = default;

namespace {

constexpr size_t kLineReserve = 240;

// The length of the text's leading ASCII bytes, read eight at a time (a multiple of
// eight, or the whole text).
size_t AsciiPrefix(const char* text, size_t length) {
  constexpr uint64_t kHighBits = 0x8080808080808080ULL;
  size_t at = 0;
  for (; at + 8 <= length; at += 8) {
    uint64_t chunk;
    std::memcpy(&chunk, text + at, 8);
    if (chunk & kHighBits)
      return at;
  }
  for (size_t i = at; i < length; ++i) {
    if (static_cast<unsigned char>(text[i]) & 0x80)
      return at;
  }
  return length;
}

bool IsHighSurrogate(wchar_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}
bool IsLowSurrogate(wchar_t unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

}  // namespace

Logger::Logger(int level, const char* function, const char* source, int line)
    : level_(level), function_(function), source_(source), line_(line) {
  // Most lines fit: one allocation per line, handed on to the sink as it is.
  text_.reserve(kLineReserve);
}

Logger::~Logger() {
  FlushPendingHigh();
  kelhost::WriteLogLine(level_, function_ ? function_ : "", source_ ? source_ : "", line_,
                        std::move(text_));
}

// A high surrogate that no low half followed stands for U+FFFD, as in any UTF-16 text
// written as UTF-8.
void Logger::FlushPendingHigh() {
  if (!pendingHigh_)
    return;
  pendingHigh_ = 0;
  text_ += "\xEF\xBF\xBD";
}

void Logger::AppendWide(const wchar_t* text, size_t length) {
  if (length == 0)
    return;
  std::wstring units;
  units.reserve(length + 1);
  if (pendingHigh_) {
    if (IsLowSurrogate(text[0]))
      units += pendingHigh_;
    else
      text_ += "\xEF\xBF\xBD";
    pendingHigh_ = 0;
  }
  // A high surrogate at the end may have its low half in the next text.
  if (IsHighSurrogate(text[length - 1])) {
    pendingHigh_ = text[length - 1];
    --length;
  }
  units.append(text, length);
  text_ += kel::win32::Utf16ToUtf8(units);
}

void Logger::AppendUtf8(const char* text, size_t length) {
  FlushPendingHigh();
  // Ill-formed text takes the round trip through UTF-16, which puts U+FFFD in place of
  // each ill-formed part. An ASCII start is well-formed and ends on a character
  // boundary, so only the rest is checked.
  const size_t ascii = AsciiPrefix(text, length);
  if (ascii == length || kel::win32::IsWellFormedUtf8(text + ascii, length - ascii))
    text_.append(text, length);
  else
    text_ += kel::win32::Utf16ToUtf8(kel::win32::Utf8ToUtf16(std::string(text, length)));
}

Logger& Logger::Format(const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  const std::wstring text = FormatWide(format, args);
  va_end(args);
  AppendWide(text.data(), text.size());
  return *this;
}

Logger& Logger::operator<<(const wchar_t* text) {
  if (text)
    AppendWide(text, std::wcslen(text));
  return *this;
}
Logger& Logger::operator<<(const std::wstring& text) {
  AppendWide(text.data(), text.size());
  return *this;
}
Logger& Logger::operator<<(const KelString& text) {
  AppendWide(text.str().data(), text.str().size());
  return *this;
}
Logger& Logger::operator<<(const char* text) {
  if (text)
    AppendUtf8(text, std::strlen(text));
  return *this;
}
Logger& Logger::operator<<(const std::string& text) {
  AppendUtf8(text.data(), text.size());
  return *this;
}
Logger& Logger::operator<<(long long value) {
  FlushPendingHigh();
  char digits[24];
  const int n = std::snprintf(digits, sizeof(digits), "%lld", value);
  text_.append(digits, n > 0 ? static_cast<size_t>(n) : 0);
  return *this;
}

}  // namespace kel
