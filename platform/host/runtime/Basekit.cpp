// Basekit of the host stand-in: strings, runnables and the scoped logger.
#include <cstdarg>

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
    text_ = kel::win32::Utf8ToUtf16(text);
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

Logger::Logger(int level, const char* function, const char* source, int line)
    : level_(level), function_(function), source_(source), line_(line) {}

Logger::~Logger() {
  kelhost::WriteLogLine(level_, function_ ? function_ : "", source_ ? source_ : "", line_, text_);
}

Logger& Logger::Format(const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  text_ += FormatWide(format, args);
  va_end(args);
  return *this;
}

Logger& Logger::operator<<(const wchar_t* text) {
  if (text)
    text_ += text;
  return *this;
}
Logger& Logger::operator<<(const std::wstring& text) {
  text_ += text;
  return *this;
}
Logger& Logger::operator<<(const KelString& text) {
  text_ += text.str();
  return *this;
}
Logger& Logger::operator<<(const char* text) {
  if (text)
    text_ += kel::win32::Utf8ToUtf16(text);
  return *this;
}
Logger& Logger::operator<<(const std::string& text) {
  text_ += kel::win32::Utf8ToUtf16(text);
  return *this;
}
Logger& Logger::operator<<(long long value) {
  std::string digits = std::to_string(value);
  text_.append(digits.begin(), digits.end());
  return *this;
}

}  // namespace kel
