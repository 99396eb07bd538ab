// One instance at a time through a named mutex, and programs started by their narrow path.
#include <signal.h>

#include <filesystem>

#include "platform/win32/testing/TempFolder.h"
#include "platform/win32/tests/kernel/KernelTesting.h"
#include "win32/WinProcess.h"
#include "win32/WinSync.h"

namespace kel::win32::testing {
namespace {

using SingleInstanceTest = KernelTest;

// A service's start: its mutex is new (it runs) or existed (another instance runs).
bool StartsAsFirstInstance(const std::wstring& name, HANDLE* mutex) {
  *mutex = CreateMutexW(nullptr, FALSE, name.c_str());
  EXPECT_NE(*mutex, nullptr);
  if (GetLastError() == static_cast<DWORD>(ERROR_ALREADY_EXISTS)) {
    CloseHandle(*mutex);
    *mutex = nullptr;
    return false;
  }
  return true;
}

TEST_F(SingleInstanceTest, SecondStartEndsAndAKilledInstanceNeverBlocksTheNext) {
  const std::wstring name = Name("OmbrelServer");
  const std::wstring readyName = Name("r");
  HANDLE ready = CreateEventW(nullptr, FALSE, FALSE, readyName.c_str());
  PROCESS_INFORMATION first = StartPeer({L"hold", name, readyName});
  ASSERT_TRUE(AwaitFromPeer(ready, first));

  HANDLE mutex = nullptr;
  EXPECT_FALSE(StartsAsFirstInstance(name, &mutex));  // the running one holds the name

  ASSERT_EQ(kill(static_cast<pid_t>(first.dwProcessId), SIGKILL), 0);
  Finish(first);
  ASSERT_TRUE(StartsAsFirstInstance(name, &mutex));  // the crashed one left nothing behind
  HANDLE again = nullptr;
  EXPECT_FALSE(StartsAsFirstInstance(name, &again));
  CloseHandle(mutex);
  ASSERT_TRUE(StartsAsFirstInstance(name, &mutex));  // nor does one that ended cleanly
  CloseHandle(mutex);
  CloseHandle(ready);
}

using NarrowStartTest = KernelTest;

TEST_F(NarrowStartTest, ProgramIsStartedByItsPathAloneWithoutAShell) {
  TempFolder folder;
  // Blanks and shell syntax in the path change nothing: no shell reads it.
  const std::string dir = folder.Native("with blank; touch pwned $(id)");
  std::filesystem::create_directories(dir);
  const std::string program = dir + "/ombrel.exe";
  std::filesystem::create_symlink(KEL_KERNEL_PEER, program);

  PROCESS_INFORMATION info{};
  ASSERT_TRUE(CreateProcessA(program.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                             nullptr, &info))
      << GetLastError();
  EXPECT_EQ(Finish(info), 2u);  // the peer got no argument besides its path
  EXPECT_FALSE(std::filesystem::exists(folder.Native("pwned")));
  EXPECT_FALSE(std::filesystem::exists("pwned"));

  std::string line = "peer exit 7";
  ASSERT_TRUE(CreateProcessA(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                             nullptr, nullptr, &info));
  EXPECT_EQ(Finish(info), 7u);

  struct Case {
    std::string path;
    DWORD error;
  };
  for (const Case& c : {Case{folder.Native("missing.exe"), ERROR_FILE_NOT_FOUND},
                        Case{folder.path(), ERROR_ACCESS_DENIED},
                        Case{folder.Native("bad\xff\xfe.exe"), ERROR_NO_UNICODE_TRANSLATION}}) {
    EXPECT_FALSE(CreateProcessA(c.path.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr,
                                nullptr, nullptr, &info))
        << c.path;
    EXPECT_EQ(GetLastError(), c.error) << c.path;
  }
}

}  // namespace
}  // namespace kel::win32::testing
