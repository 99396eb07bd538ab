// The log of the desktop-capture kit: one line per statement, at a severity, under a
// function name, written to the host's logger (basekit/Logger.h).
//
//   RTC_LOG_F(LS_ERROR, "webrtc::ScreenCapturerWinDX::Start") << "DirectX init fail!";
//
// LS_VERBOSE and LS_INFO go out as trace lines, LS_WARNING as warnings and LS_ERROR as
// errors. The line is written when the statement ends. Any thread; one line per
// LogMessage.
#pragma once

#include <sstream>
#include <string>

#include "kel_export.h"

namespace webrtc {

enum LoggingSeverity { LS_VERBOSE, LS_INFO, LS_WARNING, LS_ERROR };

class KEL_IFACE LogMessage {
 public:
  // `function` and `file` are borrowed for the message's life (literals in practice).
  LogMessage(const char* file, int line, LoggingSeverity severity, const char* function);
  ~LogMessage();
  LogMessage(const LogMessage&) = delete;
  LogMessage& operator=(const LogMessage&) = delete;

  std::ostream& stream() { return stream_; }

 private:
  const char* file_;
  int line_;
  LoggingSeverity severity_;
  const char* function_;
  std::ostringstream stream_;
};

}  // namespace webrtc

#define RTC_LOG_F(severity, function) \
  ::webrtc::LogMessage(__FILE__, __LINE__, ::webrtc::severity, (function)).stream()
