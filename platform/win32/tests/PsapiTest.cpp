// The executable path of a process from its handle: this process, a started program, and
// the failures (another module, a handle that is no process's, a process that has ended).
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "win32/Psapi.h"
#include "win32/WinError.h"
#include "win32/WinProcess.h"
#include "win32/WinSync.h"

namespace {

// Widens byte by byte without decoding, so the paths compared here have to be ASCII.
std::wstring Wide(const std::string& text) {
  return std::wstring(text.begin(), text.end());
}

// Follows links to the real file. A path that cannot be resolved gives an empty string, which the
// callers rule out before they compare.
std::string Resolved(const char* path) {
  char buffer[PATH_MAX];
  return realpath(path, buffer) ? std::string(buffer) : std::string();
}

TEST(Psapi, AnswersTheExecutableOfThisProcessAndOfAStartedProgram) {
  std::string own = Resolved("/proc/self/exe");
  ASSERT_FALSE(own.empty());
  wchar_t wide[PATH_MAX];
  char narrow[PATH_MAX];
  DWORD n = GetModuleFileNameExW(GetCurrentProcess(), nullptr, wide, PATH_MAX);
  // Building the string from the returned length checks the text and the count together; the count
  // leaves out the terminator.
  EXPECT_EQ(std::wstring(wide, n), Wide(own));
  // A handle opened by process id must give the same path as the one from GetCurrentProcess.
  // Unlike that one, it has to be closed.
  HANDLE self =
      OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, GetCurrentProcessId());
  ASSERT_NE(self, nullptr);
  n = GetModuleFileNameExA(self, nullptr, narrow, PATH_MAX);
  EXPECT_EQ(std::string(narrow, n), own);
  CloseHandle(self);

  std::string sleeper = Resolved("/bin/sleep");
  ASSERT_FALSE(sleeper.empty());
  // CreateProcessW takes a writable command line, hence the string object. Thirty seconds keep the
  // program running while its path is read.
  std::wstring line = L"sleep 30";
  PROCESS_INFORMATION info{};
  ASSERT_TRUE(CreateProcessW(L"/bin/sleep", &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                             nullptr, &info));
  n = GetModuleFileNameExW(info.hProcess, nullptr, wide, PATH_MAX);
  EXPECT_EQ(std::wstring(wide, n), Wide(sleeper));

  // A buffer too small gets the path cut, with its zero.
  wchar_t small[5];
  // Five units hold four characters and the zero, so "/usr/bin/sleep" would be cut to "/usr". The
  // result is the buffer's size, 5, and not the 4 characters copied; the last error tells a cut
  // path from a whole one.
  EXPECT_EQ(GetModuleFileNameExW(info.hProcess, nullptr, small, 5), 5u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(std::wstring(small), Wide(sleeper.substr(0, 4)));

  // Once the program has ended there is no path to read.
  ASSERT_TRUE(TerminateProcess(info.hProcess, 9));
  // TerminateProcess may return before the process is gone, so the wait has to come before the
  // query that expects no path.
  ASSERT_EQ(WaitForSingleObject(info.hProcess, 30000), WAIT_OBJECT_0);
  EXPECT_EQ(GetModuleFileNameExW(info.hProcess, nullptr, wide, PATH_MAX), 0u);
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
}

TEST(Psapi, RefusesOtherModulesForeignHandlesAndEmptyBuffers) {
  wchar_t wide[64];
  // Each row spoils one argument of a call that would otherwise work: the module, the process, the
  // buffer or its size.
  struct Case {
    HANDLE process;
    HMODULE module;
    wchar_t* buffer;
    DWORD size;
    DWORD error;
  } cases[] = {
      {GetCurrentProcess(), reinterpret_cast<HMODULE>(1), wide, 64, ERROR_INVALID_HANDLE},
      {reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0x7777)), nullptr, wide, 64,
       ERROR_INVALID_HANDLE},
      {GetCurrentProcess(), nullptr, nullptr, 64, ERROR_INVALID_PARAMETER},
      {GetCurrentProcess(), nullptr, wide, 0, ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    // Neighbouring rows expect the same error, so a code left by the row before could pass for a
    // fresh one unless it is cleared.
    SetLastError(0);
    EXPECT_EQ(GetModuleFileNameExW(c.process, c.module, c.buffer, c.size), 0u);
    EXPECT_EQ(GetLastError(), c.error);
  }
}

}  // namespace
