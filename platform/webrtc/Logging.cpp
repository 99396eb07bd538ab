// The kit log, written through the host's logger.

#include "webrtc/Logging.h"

#include "basekit/Logger.h"

namespace webrtc {

// Gathers one message in a stream and sends it to the host's logger on destruction, so a temporary
// logs when its statement ends.
LogMessage::LogMessage(const char* file, int line, LoggingSeverity severity, const char* function)
    : file_(file), line_(line), severity_(severity), function_(function) {}

LogMessage::~LogMessage() {
  // Severities other than warning and error go out as trace.
  int level = kel::kLogTrace;
  if (severity_ == LS_WARNING)
    level = kel::kLogWarning;
  else if (severity_ == LS_ERROR)
    level = kel::kLogError;
  kel::Logger(level, function_ ? function_ : "", file_ ? file_ : "", line_) << stream_.str();
}

}  // namespace webrtc
