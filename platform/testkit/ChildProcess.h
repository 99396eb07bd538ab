// Programs started as child processes for tests and the host program's session, and
// copies of programs in a folder of a test's own.
//
// Threads: one ChildProcess is used by one thread at a time.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace kelhost {

// A program started as a child, its standard output read through a pipe and its standard
// input a pipe the test holds open. Killed (SIGKILL) and reaped when the object goes.
class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts argv[0] (a path) with the other arguments; false when it cannot be started.
  bool Start(const std::vector<std::string>& argv);
  // The next line of output (without its line feed); empty at its end or after `ms`.
  std::string ReadLine(int ms = 10000);
  void WriteInput(const std::string& text);
  void CloseInput();
  void Signal(int signal);
  // Waits up to `ms` for the end: the exit code, 128 + the signal that ended it, or -1
  // while it still runs.
  int WaitExit(int ms);
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int output_ = -1;
  int input_ = -1;
  std::string pending_;
  int exitCode_ = -1;
};

// Copies the program `from` to `to` (made executable); false when it cannot.
bool CopyProgram(const std::string& from, const std::string& to);

}  // namespace kelhost
