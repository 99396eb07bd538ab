#include "platform/host/runtime/LogSink.h"

#include <cstdio>
#include <deque>
#include <mutex>

#include "platform/host/control/HostControl.h"
#include "platform/win32/control/Win32Control.h"
#include "win32/WinText.h"

namespace kelhost {
namespace {

// Lines kept for TakeLogLines; the oldest go first when a long run writes many.
constexpr size_t kMaxKeptLines = 100000;

struct Sink {
  std::mutex lock;
  std::deque<LogLine> lines;
  bool echo = false;
};

Sink& TheSink() {
  static Sink* sink = new Sink;  // never destroyed: loggers may run during static destruction
  return *sink;
}

const char* LevelName(int level) {
  switch (level) {
    case 1:
      return "TRACE";
    case 2:
      return "WARN";
    case 3:
      return "ERROR";
    default:
      return "INFO";
  }
}

// Keeps the source path relative to the project, as the host's log does.
std::string RelativeSource(const std::string& source) {
  for (const char* root :
       {"/platform/", "/toolkit/", "/messaging/", "/mainwindow/", "/webpage/", "/bulkmsg/",
        "/cloudbook/", "/pubaccount/", "/orgbook/", "/filetransfer/", "/stats/", "/utility/",
        "/callwindow/", "/localservice/"}) {
    size_t at = source.rfind(root);
    if (at != std::string::npos)
      return source.substr(at + 1);
  }
  return source;
}

}  // namespace

void WriteLogLine(int level,
                  const std::string& function,
                  const std::string& source,
                  int line,
                  const std::wstring& text) {
  LogLine entry;
  entry.level = level;
  entry.function = function;
  entry.source = RelativeSource(source);
  entry.line = line;
  entry.text = kel::win32::Utf16ToUtf8(text);
  Sink& sink = TheSink();
  std::lock_guard<std::mutex> guard(sink.lock);
  if (sink.echo) {
    fprintf(stderr, "[%s] %s (%s:%d) %s\n", LevelName(level), entry.function.c_str(),
            entry.source.c_str(), line, entry.text.c_str());
  }
  sink.lines.push_back(std::move(entry));
  if (sink.lines.size() > kMaxKeptLines)
    sink.lines.pop_front();
}

std::vector<LogLine> TakeLogLines() {
  Sink& sink = TheSink();
  std::lock_guard<std::mutex> guard(sink.lock);
  std::vector<LogLine> out(std::make_move_iterator(sink.lines.begin()),
                           std::make_move_iterator(sink.lines.end()));
  sink.lines.clear();
  return out;
}

void SetLogEcho(bool echo) {
  Sink& sink = TheSink();
  std::lock_guard<std::mutex> guard(sink.lock);
  sink.echo = echo;
}

}  // namespace kelhost
