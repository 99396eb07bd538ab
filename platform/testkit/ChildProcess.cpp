/*
 * Runs a program with pipes on its standard input and output, reads its output line by line
 * against a deadline and collects its exit code. Start sets the process id and the parent's pipe
 * ends that the other methods use; -1 marks each as absent. The exit code stays negative until
 * WaitExit has reaped the child, which keeps Signal and the destructor off a process id the system
 * may have reused.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace kelhost {

namespace {

using Clock = std::chrono::steady_clock;

// Clamped at 0 because poll takes a negative timeout as "wait forever"; 30 ms past the deadline
// gives 0, a single check.
int RemainingMs(Clock::time_point end) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

ChildProcess::~ChildProcess() {
  if (pid_ > 0 && exitCode_ < 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (output_ >= 0)
    close(output_);
  if (input_ >= 0)
    close(input_);
}

bool ChildProcess::Start(const std::vector<std::string>& argv) {
  int out[2];
  int in[2];
  // Close-on-exec keeps the parent's ends out of the child; the copies dup2 makes on descriptors 0
  // and 1 lose the flag and stay open.
  if (pipe2(out, O_CLOEXEC) != 0)
    return false;
  if (pipe2(in, O_CLOEXEC) != 0) {
    close(out[0]);
    close(out[1]);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  std::vector<char*> args;
  for (const std::string& arg : argv)
    args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  const int result = posix_spawn(&pid_, argv[0].c_str(), &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its copy of the write end, or reading would never see the end of the
  // output.
  close(out[1]);
  close(in[0]);
  output_ = out[0];
  input_ = in[1];
  if (result != 0) {
    pid_ = -1;
    return false;
  }
  return true;
}

// One deadline covers all the reads. Bytes after the feed stay in pending_: "a\nb" returns "a" and
// keeps "b" for the next call, and a timeout keeps a partial line too.
std::string ChildProcess::ReadLine(int ms) {
  const auto end = Clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    const size_t feed = pending_.find('\n');
    if (feed != std::string::npos) {
      std::string line = pending_.substr(0, feed);
      pending_.erase(0, feed + 1);
      return line;
    }
    pollfd fd = {output_, POLLIN, 0};
    if (output_ < 0 || poll(&fd, 1, RemainingMs(end)) <= 0)
      return std::string();
    char buffer[512];
    const ssize_t got = read(output_, buffer, sizeof buffer);
    if (got <= 0)
      return std::string();
    pending_.append(buffer, static_cast<size_t>(got));
  }
}

void ChildProcess::WriteInput(const std::string& text) {
  if (input_ >= 0 && write(input_, text.data(), text.size()) < 0)
    return;
}

void ChildProcess::CloseInput() {
  if (input_ >= 0)
    close(input_);
  input_ = -1;
}

void ChildProcess::Signal(int signal) {
  if (pid_ > 0 && exitCode_ < 0)
    kill(pid_, signal);
}

int ChildProcess::WaitExit(int ms) {
  if (pid_ <= 0 || exitCode_ >= 0)
    return exitCode_;
  const auto end = Clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      // A child ended by SIGKILL (9) gives 137. The stored code answers later calls, since a child
      // can be reaped only once.
      exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return exitCode_;
    }
    // Checked after waitpid, so an `ms` of 0 still looks once.
    if (Clock::now() >= end)
      return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

bool CopyProgram(const std::string& from, const std::string& to) {
  std::error_code error;
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, error);
  return !error && chmod(to.c_str(), 0700) == 0;
}

}  // namespace kelhost
