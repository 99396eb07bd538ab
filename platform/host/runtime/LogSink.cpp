#include "platform/host/runtime/LogSink.h"

#include <cstdint>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "platform/host/control/HostControl.h"
#include "platform/win32/control/Win32Control.h"
#include "win32/WinText.h"

namespace kelhost {
namespace {

// Lines kept for TakeLogLines; the oldest go first when a long run writes many.
constexpr size_t kMaxKeptLines = 100000;
// Distinct function names and source paths the sink keeps once and refers to from
// each line; past this many, a line carries its own copies.
constexpr size_t kMaxNames = 8192;
constexpr uint32_t kNoName = UINT32_MAX;

// A kept line: its function and source by their number among the names (kNoName:
// in `ownNames` as "<function>\0<source>"), so that writing a line allocates
// nothing but what its text needed.
struct Entry {
  int level = 0;
  int line = 0;
  uint32_t function = kNoName;
  uint32_t source = kNoName;
  std::string text;
  std::string ownNames;
};

// The names lines refer to, each kept once (never removed while the process runs;
// bounded by kMaxNames).
class Names {
 public:
  // The number of `name`, added when new; kNoName when the table is full.
  uint32_t Find(std::string_view name) {
    auto found = numbers_.find(name);
    if (found != numbers_.end())
      return found->second;
    if (names_.size() >= kMaxNames)
      return kNoName;
    names_.emplace_back(name);
    const auto number = static_cast<uint32_t>(names_.size() - 1);
    numbers_.emplace(names_.back(), number);
    return number;
  }
  const std::string& At(uint32_t number) const { return names_[number]; }

 private:
  std::deque<std::string> names_;  // a deque: the map's keys view these strings
  std::unordered_map<std::string_view, uint32_t> numbers_;
};

struct Sink {
  std::mutex lock;
  std::deque<Entry> lines;
  Names names;
  // A source path as given (by the path's text) to the number of its relative form.
  std::deque<std::string> sourcePaths;
  std::unordered_map<std::string_view, uint32_t> sources;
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
std::string_view RelativeSource(std::string_view path) {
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
        return path.substr(at + 1);
    }
    return path;
  }
  for (std::string_view root : kRoots) {
    for (size_t i = 0; i < count; ++i) {
      if (path.compare(slashes[i], root.size(), root) == 0)
        return path.substr(slashes[i] + 1);
    }
  }
  return path;
}

// The number of the relative form of a source path (kNoName when the names are full).
uint32_t SourceNumber(Sink& sink, std::string_view path) {
  // Looked up by the text as given, so the relative form is worked out once per path.
  auto found = sink.sources.find(path);
  if (found != sink.sources.end())
    return found->second;
  const uint32_t number = sink.names.Find(RelativeSource(path));
  if (number != kNoName && sink.sourcePaths.size() < kMaxNames) {
    sink.sourcePaths.emplace_back(path);
    sink.sources.emplace(sink.sourcePaths.back(), number);
  }
  return number;
}

// The line as TakeLogLines hands it out, without its text.
LogLine ToLogLine(const Sink& sink, const Entry& entry) {
  LogLine out;
  out.level = entry.level;
  out.line = entry.line;
  if (entry.function == kNoName) {
    const size_t end = entry.ownNames.find('\0');
    out.function = entry.ownNames.substr(0, end);
    out.source = entry.ownNames.substr(end + 1);
  } else {
    out.function = sink.names.At(entry.function);
    out.source = sink.names.At(entry.source);
  }
  return out;
}

}  // namespace

void WriteLogLine(int level, const char* function, const char* source, int line, std::string text) {
  const std::string_view functionName(function ? function : "");
  const std::string_view sourcePath(source ? source : "");
  Sink& sink = TheSink();
  Entry dropped;  // the line pushed out, freed after the lock is released
  std::lock_guard<std::mutex> guard(sink.lock);
  Entry entry;
  entry.level = level;
  entry.line = line;
  entry.function = sink.names.Find(functionName);
  entry.source = SourceNumber(sink, sourcePath);
  if (entry.function == kNoName || entry.source == kNoName) {
    entry.function = entry.source = kNoName;
    entry.ownNames.assign(functionName);
    entry.ownNames.push_back('\0');
    entry.ownNames.append(RelativeSource(sourcePath));
  }
  entry.text = std::move(text);
  if (sink.echo) {
    const LogLine shown = ToLogLine(sink, entry);
    fprintf(stderr, "[%s] %s (%s:%d) %s\n", LevelName(level), shown.function.c_str(),
            shown.source.c_str(), line, entry.text.c_str());
  }
  sink.lines.push_back(std::move(entry));
  if (sink.lines.size() > kMaxKeptLines) {
    dropped = std::move(sink.lines.front());
    sink.lines.pop_front();
  }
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
  std::vector<LogLine> out;
  out.reserve(sink.lines.size());
  for (Entry& entry : sink.lines) {
    out.push_back(ToLogLine(sink, entry));
    out.back().text = std::move(entry.text);
  }
  sink.lines.clear();
  return out;
}

void SetLogEcho(bool echo) {
  Sink& sink = TheSink();
  std::lock_guard<std::mutex> guard(sink.lock);
  sink.echo = echo;
}

}  // namespace kelhost
