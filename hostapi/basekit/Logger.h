// kel::Logger: the host's scoped logger.
//
// Constructed with a level (1 trace, 2 warning, 3 error), the function name, the
// source file and the line; text appended to it is written as one line when the
// logger is destroyed. Use one logger per line, on one thread.
//
// Never append a token, password, key or logon header: log lines are kept in the
// clear.
#pragma once

#include <string>

#include "basekit/KelString.h"
#include "kel_export.h"

namespace kel {

enum LogLevel { kLogTrace = 1, kLogWarning = 2, kLogError = 3 };

class KEL_IFACE Logger {
 public:
  Logger(int level, const char* function, const char* source, int line);
  ~Logger();
  Logger(const Logger&) = delete;
  Logger& operator=(const Logger&) = delete;

  // Appends formatted text (Windows wide-format meaning, see KelString::Format).
  Logger& Format(const wchar_t* format, ...);
  Logger& operator<<(const wchar_t* text);
  Logger& operator<<(const std::wstring& text);
  Logger& operator<<(const KelString& text);
  // Narrow text is taken as UTF-8.
  Logger& operator<<(const char* text);
  Logger& operator<<(const std::string& text);
  Logger& operator<<(long long value);
  Logger& operator<<(int value) { return *this << static_cast<long long>(value); }

 private:
  void AppendWide(const wchar_t* text, size_t length);
  void AppendUtf8(const char* text, size_t length);
  void FlushPendingHigh();

  int level_;
  const char* function_;
  const char* source_;
  int line_;
  // The line so far as UTF-8. A high surrogate that ended the last wide text waits
  // here for its low half (0: none).
  std::string text_;
  wchar_t pendingHigh_ = 0;
};

}  // namespace kel

#define KEL_LOG(level) ::kel::Logger((level), __FUNCTION__, __FILE__, __LINE__)
