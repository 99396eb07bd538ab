// Temporary files that a writer leaves beside the file it puts in place by a rename
// when it is killed mid-write: which of them may be removed, and the sweep that
// removes them. One rule for every store that writes that way (the registry store, the
// received-message cache):
//
// A temporary file is abandoned, and may be removed, when
//  - its writer process no longer runs;
//  - it has not been written to for kAbandonedTempSeconds (its writer's process id may
//    run again as another process, since ids are reused);
//  - its writer id is this process's own and either the caller knows that no write of
//    this process is under way, or the file is older than this process (an earlier
//    process with the same id left it).
// A file that a running writer may still be writing is never removed.
//
// Header-only (the platform's Windows calls use it too); the functions are safe from
// any thread. Removal failures are ignored: the next sweep tries again.
#pragma once

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <string>

namespace kel {

constexpr time_t kAbandonedTempSeconds = 3600;

// Whether writes of this process may be under way while the sweep runs.
enum class OwnTempWrites {
  kNoneUnderWay,   // the caller holds the lock every write of this process takes
  kMayBeUnderWay,  // other threads of this process may be writing now
};

// The wall-clock second in which this process started, from the kernel's record of the
// process (/proc/self/stat); 0 when it cannot be told. Read once.
inline time_t ProcessStartTime() {
  static const time_t start = [] {
    FILE* file = fopen("/proc/self/stat", "re");
    if (!file)
      return time_t{0};
    char text[1024];
    const size_t length = fread(text, 1, sizeof text - 1, file);
    fclose(file);
    text[length] = '\0';
    // "pid (name) state ppid ...": the name may hold anything, so fields are counted
    // from its closing parenthesis; the start time (clock ticks after boot) is field 22.
    const char* at = strrchr(text, ')');
    if (!at)
      return time_t{0};
    ++at;
    for (int field = 3; field < 22; ++field) {
      while (*at == ' ')
        ++at;
      while (*at && *at != ' ')
        ++at;
    }
    unsigned long long ticks = 0;
    if (sscanf(at, " %llu", &ticks) != 1)
      return time_t{0};
    const long perSecond = sysconf(_SC_CLK_TCK);
    timespec boot{};
    timespec now{};
    if (perSecond <= 0 || clock_gettime(CLOCK_BOOTTIME, &boot) != 0 ||
        clock_gettime(CLOCK_REALTIME, &now) != 0)
      return time_t{0};
    const double running = static_cast<double>(boot.tv_sec) + boot.tv_nsec / 1e9 -
                           static_cast<double>(ticks) / static_cast<double>(perSecond);
    return static_cast<time_t>(static_cast<double>(now.tv_sec) + now.tv_nsec / 1e9 - running);
  }();
  return start;
}

// Whether a temporary file of `writer` (a process id; 0 or less when the name gave
// none), last written at `modified`, is abandoned at `now` (see the top).
inline bool IsAbandonedTemp(pid_t writer, time_t modified, time_t now, OwnTempWrites own) {
  if (writer <= 0)
    return false;
  if (modified + kAbandonedTempSeconds < now)
    return true;
  if (writer == getpid()) {
    if (own == OwnTempWrites::kNoneUnderWay)
      return true;
    // Two seconds of slack: the start is known to the clock tick and file times are
    // taken from a coarse clock, so a file written just after the start never counts.
    const time_t start = ProcessStartTime();
    return start != 0 && modified + 2 < start;
  }
  return kill(writer, 0) != 0 && errno == ESRCH;
}

// Removes from `folder` (a native path) the abandoned temporary files: the regular
// files (links are left) whose name `writerOf` (called as pid_t(const char* name))
// maps to a writer process id above 0.
template <typename WriterOf>
void RemoveAbandonedTemps(const std::string& folder, WriterOf writerOf, OwnTempWrites own) {
  DIR* dir = opendir(folder.c_str());
  if (!dir)
    return;
  const time_t now = time(nullptr);
  while (const dirent* entry = readdir(dir)) {
    const pid_t writer = writerOf(static_cast<const char*>(entry->d_name));
    if (writer <= 0)
      continue;
    struct stat st;
    if (fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
      continue;
    if (IsAbandonedTemp(writer, st.st_mtime, now, own))
      unlinkat(dirfd(dir), entry->d_name, 0);
  }
  closedir(dir);
}

}  // namespace kel
