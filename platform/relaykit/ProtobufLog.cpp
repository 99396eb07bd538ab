/*
 * Stands between libprotobuf's log hook and the host logger and limits how many lines pass.
 * Routing installs the handler and keeps the one it replaces; unrouting puts that one back. The
 * handler counts under the lock that all three share, and writes to the logger only after letting
 * go of it.
 */
#include "platform/relaykit/ProtobufLog.h"

#include <google/protobuf/stubs/logging.h>

#include <cstdint>
#include <mutex>
#include <string>

#include "basekit/Logger.h"
#include "win32/WinTime.h"

namespace relaykit {

namespace pb = google::protobuf;

namespace {

constexpr uint32_t kMinuteMs = 60 * 1000;

struct LogState {
  std::mutex lock;
  bool routed = false;
  pb::LogHandler* previous = nullptr;
  uint32_t minuteStart = 0;
  int written = 0;  // in this minute
  int dropped = 0;  // in this minute, past the bound
};

LogState& State() {
  static LogState* state = new LogState;  // used by late log lines during exit
  return *state;
}

kel::LogLevel LevelOf(pb::LogLevel level) {
  switch (level) {
    case pb::LOGLEVEL_INFO:
      return kel::kLogTrace;
    case pb::LOGLEVEL_WARNING:
      return kel::kLogWarning;
    default:
      return kel::kLogError;
  }
}

void OnProtobufLog(pb::LogLevel level, const char* filename, int line, const std::string& message) {
  (void)filename;
  (void)line;
  LogState& state = State();
  int droppedBefore = 0;
  {
    std::lock_guard<std::mutex> guard(state.lock);
    const uint32_t now = GetTickCount();
    // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFF00 to 0x100 it
    // gives 512 ms.
    if (now - state.minuteStart >= kMinuteMs) {
      droppedBefore = state.dropped;
      state.minuteStart = now;
      state.written = 0;
      state.dropped = 0;
    }
    if (state.written >= kProtobufLinesPerMinute) {
      ++state.dropped;
      return;
    }
    ++state.written;
  }
  if (droppedBefore > 0) {
    KEL_LOG(kel::kLogWarning) << "[relaykit] libprotobuf: " << droppedBefore
                              << " more lines were dropped in the minute before";
  }
  KEL_LOG(LevelOf(level)) << "[relaykit] libprotobuf: " << message;
}

}  // namespace

void RouteProtobufLog() {
  LogState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  // A second routing would store OnProtobufLog itself as the previous handler, and unrouting could
  // then no longer restore the real one.
  if (state.routed)
    return;
  state.routed = true;
  state.minuteStart = GetTickCount();
  state.previous = pb::SetLogHandler(OnProtobufLog);
}

void UnrouteProtobufLog() {
  LogState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  if (!state.routed)
    return;
  state.routed = false;
  pb::SetLogHandler(state.previous);
}

}  // namespace relaykit
