// Processes (win32/WinProcess.h): programs started with posix_spawn, never through a
// shell, their handles as pidfds, the Windows command-line rules, and the debugger
// output sink.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win32/Win32Internal.h"
#include "platform/win32/control/Win32Control.h"
#include "win32/WinError.h"
#include "win32/WinProcess.h"
#include "win32/WinSync.h"

// Starts, finds, waits for and ends host processes behind Win32 handles. CreateProcessW and
// OpenProcess wrap a shared ProcessState in registered handles, and the wait, exit-code and
// terminate calls all go through its Poll, which also collects a child's status. Started children
// stay in one table as well, so that they can be reaped after their handles are closed. Where both
// locks are needed, the table's mutex is taken before a state's mutex. The command-line splitter
// and joiner are inverse rules used for starting programs and for GetCommandLineW, and debug text
// collects in a separate bounded queue.
extern char** environ;

namespace kel::win32 {
namespace {

constexpr size_t kMaxDebugLines = 256;

// Answers -1 with errno set on failure, which OpenProcess turns into a Win32 error.
int PidfdOpen(int pid) {
  return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
}

// A signal sent through a pidfd reaches only the process it was opened for, never a later one that
// was given the same id.
int PidfdKill(int pidfd) {
  return static_cast<int>(syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0));
}

// One process, shared by every handle of it. The pidfd becomes readable once the process
// has ended; a child of this process is then reaped here and its status kept.
struct ProcessState {
  int pid = 0;
  int pidfd = -1;
  // Set only for programs started by CreateProcessW; waitpid can collect a status for children
  // alone.
  bool child = false;
  std::mutex mutex;
  bool ended = false;       // guarded by mutex
  DWORD exitCode = 0;       // guarded by mutex; valid once ended
  // Set by TerminateProcess. The system reports only the SIGKILL, so the code the caller asked for
  // has to be remembered here.
  bool terminated = false;  // guarded by mutex
  DWORD terminateCode = 0;  // guarded by mutex

  ~ProcessState() {
    if (pidfd >= 0)
      close(pidfd);
  }

  // Under mutex: takes the ended process's status.
  void ReapLocked() {
    if (ended)
      return;
    // The exit status of a process that is not a child cannot be read, so the code is the one
    // given to TerminateProcess through this state, or 0.
    if (!child) {
      ended = true;
      exitCode = terminated ? terminateCode : 0;
      return;
    }
    int status = 0;
    // WNOHANG, because the mutex is held here and must not be kept while a process runs on.
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == 0)
      return;  // not yet
    ended = true;
    // A child that exits with 3 gives 3, even if a terminate request came too late to matter. One
    // killed by signal 9 from elsewhere gives 128 + 9 = 137, and one ended by TerminateProcess
    // gives the requested code.
    if (r < 0)
      exitCode = terminated ? terminateCode : 0;  // reaped elsewhere
    else if (WIFEXITED(status))
      exitCode = static_cast<DWORD>(WEXITSTATUS(status));
    else if (WIFSIGNALED(status))
      exitCode = terminated ? terminateCode : 128u + static_cast<DWORD>(WTERMSIG(status));
  }

  // Waits up to `ms` real milliseconds (-1: for ever) for the end; true once ended.
  bool Poll(int ms) {
    {
      // The lock is dropped before the wait below, so an endless wait in one thread does not block
      // TerminateProcess in another. Of several waiters that wake together, the first reaps and
      // the others find the end already recorded.
      std::lock_guard<std::mutex> guard(mutex);
      if (ended)
        return true;
    }
    struct pollfd p {
      pidfd, POLLIN, 0
    };
    int r;
    do {
      r = poll(&p, 1, ms);
    } while (r < 0 && errno == EINTR);
    if (r <= 0)
      return false;
    std::lock_guard<std::mutex> guard(mutex);
    ReapLocked();
    return ended;
  }
};

struct Children {
  std::mutex mutex;
  // Every child started here that has not been reaped; a child whose handles are all
  // closed is reaped by a later call once it has ended.
  std::map<int, std::shared_ptr<ProcessState>> live;  // guarded by mutex
};

// Allocated once and never destroyed, so threads still running during exit can use the table.
Children& TheChildren() {
  static Children* children = new Children();
  return *children;
}

// Reaps the children nobody holds a handle of any more. Under TheChildren().mutex.
void ReapOrphansLocked() {
  auto& live = TheChildren().live;
  for (auto it = live.begin(); it != live.end();) {
    // A count of 1 means that only the table refers to the state. New references are taken from
    // the table under its mutex, so the count cannot rise between this test and the erase.
    if (it->second.use_count() == 1 && it->second->Poll(0))
      it = live.erase(it);
    else
      ++it;
  }
}

// Makes a process waitable. Several handles may share one state, so all of them see the same end
// and exit code, and closing one does not disturb the others.
class ProcessHandle : public WaitableObject {
 public:
  explicit ProcessHandle(std::shared_ptr<ProcessState> state) : state_(std::move(state)) {}
  DWORD TryWait() override { return state_->Poll(0) ? WAIT_OBJECT_0 : WAIT_TIMEOUT; }
  DWORD WaitReal(DWORD ms) override {
    return state_->Poll(ms == INFINITE ? -1 : static_cast<int>(ms)) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
  }
  const std::shared_ptr<ProcessState>& state() const { return state_; }

 private:
  std::shared_ptr<ProcessState> state_;
};

// This value stands for the calling process and is not registered, so functions taking a process
// handle compare against it before they look a handle up.
HANDLE CurrentProcessPseudoHandle() {
  return reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));
}

bool IsBlank(wchar_t c) {
  return c == L' ' || c == L'\t';
}

// Tries the PATH folders in order and answers the first executable match. Without a match the bare
// name comes back, and the caller's stat decides what becomes of it.
std::string FindInPath(const std::string& name) {
  const char* path = getenv("PATH");
  std::string folders = path ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  while (start <= folders.size()) {
    size_t end = folders.find(':', start);
    if (end == std::string::npos)
      end = folders.size();
    std::string folder = folders.substr(start, end - start);
    // An empty PATH entry means the current folder, as in a shell; "/bin:" therefore searches /bin
    // and then ".".
    if (folder.empty())
      folder = ".";
    const std::string candidate = folder + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0)
      return candidate;
    start = end + 1;
  }
  return name;
}

// Kept for the whole process: threads that outlive main may still write.
struct DebugSink {
  std::mutex mutex;
  std::deque<std::wstring> lines;  // guarded by mutex
};

DebugSink& TheDebugSink() {
  static DebugSink* sink = new DebugSink();
  return *sink;
}

// Beyond kMaxDebugLines the oldest lines are dropped: the 257th line pushes out the first if
// nobody has taken the output in between.
void AddDebugLine(std::wstring text) {
  DebugSink& sink = TheDebugSink();
  std::lock_guard<std::mutex> guard(sink.mutex);
  sink.lines.push_back(std::move(text));
  while (sink.lines.size() > kMaxDebugLines)
    sink.lines.pop_front();
}

}  // namespace

// Splits at blanks outside quotes. The line x "a b" c\"d gives three arguments: x, then a b, then
// c"d. A pair of quotes alone gives an empty argument, and an unclosed quote runs to the end of
// the line.
std::vector<std::wstring> SplitCommandLine(const std::wstring& line) {
  std::vector<std::wstring> args;
  size_t i = 0;
  const size_t n = line.size();
  for (;;) {
    while (i < n && IsBlank(line[i]))
      ++i;
    if (i >= n)
      break;
    std::wstring arg;
    bool quoted = false;
    while (i < n) {
      const wchar_t c = line[i];
      if (IsBlank(c) && !quoted)
        break;
      if (c == L'\\') {
        size_t count = 0;
        while (i < n && line[i] == L'\\') {
          ++count;
          ++i;
        }
        // Backslashes are special only in front of a quote. Three and a quote give one backslash
        // and a literal quote; two and a quote give one backslash, and the quote is left for the
        // next pass, where it opens or closes quoting. Elsewhere, as in C:\dir, they stay as they
        // are.
        if (i < n && line[i] == L'"') {
          arg.append(count / 2, L'\\');
          if (count % 2 == 1) {
            arg += L'"';
            ++i;
          }
        } else {
          arg.append(count, L'\\');
        }
        continue;
      }
      if (c == L'"') {
        // Inside quotes a doubled quote is one literal quote and quoting goes on, so "a""b" gives
        // a"b.
        if (quoted && i + 1 < n && line[i + 1] == L'"') {
          arg += L'"';
          i += 2;
          continue;
        }
        quoted = !quoted;
        ++i;
        continue;
      }
      arg += c;
      ++i;
    }
    args.push_back(std::move(arg));
  }
  return args;
}

// Quotes and escapes so that SplitCommandLine gives back the same arguments. Empty arguments need
// quotes too, or they would vanish between the blanks.
std::wstring JoinCommandLine(const std::vector<std::wstring>& args) {
  std::wstring line;
  for (size_t a = 0; a < args.size(); ++a) {
    const std::wstring& arg = args[a];
    if (a > 0)
      line += L' ';
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
      line += arg;
      continue;
    }
    line += L'"';
    // Backslashes are held back until the next character shows whether they need doubling.
    size_t backslashes = 0;
    for (wchar_t c : arg) {
      if (c == L'\\') {
        ++backslashes;
        continue;
      }
      if (c == L'"') {
        // One backslash before a quote becomes three: two that read back as one, and one that
        // escapes the quote.
        line.append(backslashes * 2 + 1, L'\\');
      } else {
        line.append(backslashes, L'\\');
      }
      backslashes = 0;
      line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
  }
  return line;
}

// Hands over the collected lines, oldest first, and empties the queue, so each line is delivered
// once.
std::vector<std::wstring> TakeDebugOutput() {
  DebugSink& sink = TheDebugSink();
  std::lock_guard<std::mutex> guard(sink.mutex);
  std::vector<std::wstring> out(sink.lines.begin(), sink.lines.end());
  sink.lines.clear();
  return out;
}

}  // namespace kel::win32

BOOL CreateProcessW(const wchar_t* applicationName,
                    wchar_t* commandLine,
                    LPSECURITY_ATTRIBUTES,
                    LPSECURITY_ATTRIBUTES,
                    BOOL,
                    DWORD creationFlags,
                    void* environment,
                    const wchar_t* currentDirectory,
                    LPSTARTUPINFOW,
                    LPPROCESS_INFORMATION processInformation) {
  using namespace kel::win32;
  // The child gets this process's environment, so a caller's own block is refused, as is any flag
  // but CREATE_NO_WINDOW. Either a program name or a command line must be given.
  if (!processInformation || environment || (creationFlags & ~CREATE_NO_WINDOW) != 0 ||
      ((!applicationName || !*applicationName) && (!commandLine || !*commandLine))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::vector<std::wstring> args;
  if (commandLine)
    args = SplitCommandLine(commandLine);
  std::string program;
  if (applicationName && *applicationName) {
    program = NativePath(applicationName);
    // argv[0] comes from the command line when there is one and may differ from the program that
    // runs.
    if (args.empty())
      args.push_back(applicationName);
  } else {
    if (args.empty()) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    program = NativePath(args[0].c_str());
    // Only a bare name from the command line is searched for in PATH; an explicit application name
    // is not.
    if (program.find('/') == std::string::npos)
      program = FindInPath(program);
  }
  struct stat st;
  if (stat(program.c_str(), &st) != 0) {
    SetLastErrorFromErrno(errno, program);
    return FALSE;
  }
  // Folders normally carry execute permission too, so the access test alone would let them pass.
  if (S_ISDIR(st.st_mode) || access(program.c_str(), X_OK) != 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  std::vector<std::string> argStrings;
  for (const std::wstring& arg : args)
    argStrings.push_back(Utf16ToUtf8(arg));
  std::vector<char*> argv;
  // argv points into the strings of argStrings, so that vector must be complete before this loop
  // and stay unchanged until the spawn.
  for (std::string& arg : argStrings)
    argv.push_back(arg.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  std::string folder;
  if (currentDirectory && *currentDirectory) {
    folder = NativePath(currentDirectory);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  }
  // Only the standard streams reach the program.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  // A blocked signal mask and ignored signals survive exec. The child therefore starts with
  // nothing blocked and default handling, whatever the calling thread has set.
  sigemptyset(&none);
  sigset_t all;
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  Children& children = TheChildren();
  // Held from the spawn until the child is in the table; otherwise OpenProcess could miss it there
  // and build a second state that cannot collect its exit status.
  std::lock_guard<std::mutex> guard(children.mutex);
  ReapOrphansLocked();
  pid_t pid = 0;
  const int error = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (error != 0) {
    SetLastErrorFromErrno(error, program);
    return FALSE;
  }
  auto state = std::make_shared<ProcessState>();
  state->pid = pid;
  state->child = true;
  state->pidfd = PidfdOpen(pid);
  // If an ended child with open handles had the same id, its entry is replaced here; those handles
  // keep their own state.
  children.live[pid] = state;
  // Both handles share the process's state, so waiting on hThread also waits for the process to
  // end. The child can be reaped as an orphan only after both are closed.
  processInformation->hProcess = RegisterHandle(std::make_shared<ProcessHandle>(state));
  processInformation->hThread = RegisterHandle(std::make_shared<ProcessHandle>(state));
  processInformation->dwProcessId = static_cast<DWORD>(pid);
  processInformation->dwThreadId = static_cast<DWORD>(pid);
  return TRUE;
}

// The access mask and the inherit flag are ignored; whether a process may be opened depends on its
// owner.
HANDLE OpenProcess(DWORD, BOOL, DWORD processId) {
  using namespace kel::win32;
  const int pid = static_cast<int>(processId);
  if (pid <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Children& children = TheChildren();
  std::lock_guard<std::mutex> guard(children.mutex);
  ReapOrphansLocked();
  // A child from the table shares its existing state, which keeps its real exit code available
  // through the new handle.
  auto it = children.live.find(pid);
  if (it != children.live.end())
    return RegisterHandle(std::make_shared<ProcessHandle>(it->second));
  struct stat st;
  const std::string proc = "/proc/" + std::to_string(pid);
  if (stat(proc.c_str(), &st) != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Processes of other users are refused, even when this process runs as root.
  if (st.st_uid != geteuid()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  const int pidfd = PidfdOpen(pid);
  if (pidfd < 0) {
    // ESRCH means that the process ended after the stat above, so it is reported like an id that
    // does not exist.
    SetLastError(errno == ESRCH ? ERROR_INVALID_PARAMETER : ERROR_ACCESS_DENIED);
    return nullptr;
  }
  auto state = std::make_shared<ProcessState>();
  state->pid = pid;
  state->pidfd = pidfd;
  return RegisterHandle(std::make_shared<ProcessHandle>(state));
}

BOOL GetExitCodeProcess(HANDLE process, DWORD* exitCode) {
  using namespace kel::win32;
  if (!exitCode) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (process == CurrentProcessPseudoHandle()) {
    *exitCode = STILL_ACTIVE;
    return TRUE;
  }
  auto object = LookupHandleAs<ProcessHandle>(process);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Poll(0) does not wait, but it collects the status if the process has just ended. Once ended is
  // set, the exit code no longer changes.
  ProcessState& state = *object->state();
  if (!state.Poll(0)) {
    *exitCode = STILL_ACTIVE;
    return TRUE;
  }
  std::lock_guard<std::mutex> guard(state.mutex);
  *exitCode = state.exitCode;
  return TRUE;
}

BOOL TerminateProcess(HANDLE process, UINT exitCode) {
  using namespace kel::win32;
  // _exit ends the process at once, without atexit handlers or static destructors. A waiting
  // parent sees only the low 8 bits, so 256 arrives as 0.
  if (process == CurrentProcessPseudoHandle())
    _exit(static_cast<int>(exitCode));
  auto object = LookupHandleAs<ProcessHandle>(process);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  ProcessState& state = *object->state();
  if (state.Poll(0)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // Another thread may have reaped the process since the Poll above, so ended is tested again.
  // Holding the lock keeps the recorded code in step with the signal.
  std::lock_guard<std::mutex> guard(state.mutex);
  if (state.ended || PidfdKill(state.pidfd) != 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // The first successful request decides the exit code; later ones before the end leave it alone.
  if (!state.terminated) {
    state.terminated = true;
    state.terminateCode = exitCode;
  }
  return TRUE;
}

// 0 signals failure with the last error set, and callers such as ExecutablePath rely on that.
DWORD GetProcessId(HANDLE process) {
  using namespace kel::win32;
  if (process == CurrentProcessPseudoHandle())
    return static_cast<DWORD>(getpid());
  auto object = LookupHandleAs<ProcessHandle>(process);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return static_cast<DWORD>(object->state()->pid);
}

DWORD GetCurrentProcessId() {
  return static_cast<DWORD>(getpid());
}

HANDLE GetCurrentProcess() {
  return kel::win32::CurrentProcessPseudoHandle();
}

// Builds the line once, at the first call, from the arguments the kernel keeps. Its quoting
// follows JoinCommandLine and may differ from what was typed. All callers get the same writable
// buffer, which stays valid until the process ends.
wchar_t* GetCommandLineW() {
  static std::wstring* line = [] {
    std::string bytes;
    int fd = open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
      char buffer[4096];
      ssize_t n;
      while ((n = read(fd, buffer, sizeof buffer)) > 0)
        bytes.append(buffer, static_cast<size_t>(n));
      close(fd);
    }
    std::vector<std::wstring> args;
    size_t start = 0;
    // Each argument ends in a zero byte. Empty arguments between two zeros are kept, and the last
    // zero adds none.
    while (start < bytes.size()) {
      size_t end = bytes.find('\0', start);
      if (end == std::string::npos)
        end = bytes.size();
      args.push_back(kel::win32::Utf8ToUtf16(bytes.substr(start, end - start)));
      start = end + 1;
    }
    return new std::wstring(kel::win32::JoinCommandLine(args));
  }();
  return line->data();
}

DWORD KelGetParentProcessId() {
  return static_cast<DWORD>(getppid());
}

// Null text is ignored; other text is only queued until TakeDebugOutput fetches it.
void OutputDebugStringW(const wchar_t* text) {
  if (text)
    kel::win32::AddDebugLine(text);
}

void OutputDebugStringA(const char* text) {
  if (text)
    kel::win32::AddDebugLine(kel::win32::Utf8ToUtf16(text));
}
