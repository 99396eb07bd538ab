#include "platform/host/runtime/LogSink.h"

#include <cstdio>
#include <deque>
#include <mutex>
#include <string_view>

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

constexpr std::string_view kRoots[] = {
    "/platform/", "/toolkit/",   "/messaging/",  "/mainwindow/",  "/webpage/",
    "/bulkmsg/",  "/cloudbook/", "/pubaccount/", "/orgbook/",     "/filetransfer/",
    "/stats/",    "/utility/",   "/callwindow/", "/localservice/"};

// Keeps the source path relative to the project, as the host's log does: the last
// place of the first root (in this order) that the path holds. Every root begins with
// "/", so only the path's slashes are tried.
std::string RelativeSource(const char* source) {
  const std::string_view path(source ? source : "");
  constexpr size_t kMaxSlashes = 64;
  size_t slashes[kMaxSlashes];
  size_t count = 0;
  for (size_t at = path.size(); at-- > 0 && count < kMaxSlashes;) {
    if (path[at] == '/')
      slashes[count++] = at;  // from the last slash to the first
  }
  if (count == kMaxSlashes) {
    // A path this deep is no source file of ours; search it plainly.
    for (std::string_view root : kRoots) {
      const size_t at = path.rfind(root);
      if (at != std::string_view::npos)
        return std::string(path.substr(at + 1));
    }
    return std::string(path);
  }
  for (std::string_view root : kRoots) {
    for (size_t i = 0; i < count; ++i) {
      if (path.compare(slashes[i], root.size(), root) == 0)
        return std::string(path.substr(slashes[i] + 1));
    }
  }
  return std::string(path);
}

}  // namespace

void WriteLogLine(int level, const char* function, const char* source, int line, std::string text) {
  LogLine entry;
  entry.level = level;
  entry.function = function ? function : "";
  entry.source = RelativeSource(source);
  entry.line = line;
  entry.text = std::move(text);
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

void WriteLogLine(int level,
                  const char* function,
                  const char* source,
                  int line,
                  const std::wstring& text) {
  WriteLogLine(level, function, source, line, kel::win32::Utf16ToUtf8(text));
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
