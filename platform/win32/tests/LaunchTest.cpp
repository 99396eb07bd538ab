// The calls that would start programs, recorded and answered by script, and the
// in-memory keys of HKEY_CLASSES_ROOT.

#include <gtest/gtest.h>

#include <string>

#include "platform/win32/control/Win32Control.h"
#include "win32/WinReg.h"
#include "win32/WinShell.h"

namespace {

// The scripts, the recorded calls and the keys live outside the fixture, so it resets before a
// test as well as after it: a test must neither inherit them nor leave them behind.
class Launch : public ::testing::Test {
 protected:
  void SetUp() override { kel::win32::ResetLaunchStandIns(); }
  void TearDown() override { kel::win32::ResetLaunchStandIns(); }
};

// ShellExecuteW returns a status number dressed as a handle. The cast goes through intptr_t
// because a pointer can be wider than int and cannot be cast to it directly.
int ShellResult(HINSTANCE result) {
  return static_cast<int>(reinterpret_cast<intptr_t>(result));
}

TEST_F(Launch, CallsAreRecordedAndAnsweredByScript) {
  // One answer is scripted for each function, so the second call of each gets the default: 42 for
  // ShellExecuteW and 33 for WinExec, both in the range that Windows callers read as success.
  kel::win32::ScriptShellExecuteResults({2});
  kel::win32::ScriptWinExecResults({0});
  EXPECT_EQ(
      ShellResult(ShellExecuteW(nullptr, L"open", L"https://a.example/", nullptr, nullptr, 1)), 2);
  EXPECT_EQ(ShellResult(ShellExecuteW(nullptr, L"open", L"b", L"-x", L"/tmp", 3)), 42);
  EXPECT_EQ(WinExec("\"c:\\b.exe\" https://a.example/", 1), 0u);
  EXPECT_EQ(WinExec(nullptr, 0), 33u);
  // Both functions record into one list in call order, and taking the list empties it, as the last
  // check shows.
  const auto calls = kel::win32::TakeLaunchCalls();
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0].function, "ShellExecuteW");
  EXPECT_EQ(calls[0].operation, L"open");
  EXPECT_EQ(calls[0].file, L"https://a.example/");
  // A null argument is recorded as an empty string, so the record does not tell the two apart.
  EXPECT_EQ(calls[0].parameters, L"");
  EXPECT_EQ(calls[0].result, 2);
  EXPECT_EQ(calls[1].parameters, L"-x");
  EXPECT_EQ(calls[1].directory, L"/tmp");
  EXPECT_EQ(calls[1].showCommand, 3);
  EXPECT_EQ(calls[2].function, "WinExec");
  EXPECT_EQ(calls[2].commandLine, "\"c:\\b.exe\" https://a.example/");
  EXPECT_EQ(calls[3].commandLine, "");
  EXPECT_TRUE(kel::win32::TakeLaunchCalls().empty());
}

// Of 300 calls the first 300 - 256 = 44 are dropped, numbers 0 to 43, which makes "44" the oldest
// one left.
TEST_F(Launch, KeepsOnlyTheLatestCalls) {
  for (int i = 0; i < 300; ++i)
    WinExec(std::to_string(i).c_str(), 0);
  const auto calls = kel::win32::TakeLaunchCalls();
  ASSERT_EQ(calls.size(), 256u);
  EXPECT_EQ(calls.front().commandLine, "44");
  EXPECT_EQ(calls.back().commandLine, "299");
}

TEST_F(Launch, ClassesRootKeysAreReadOnly) {
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, L"http\\shell\\open\\command", 0, KEY_READ, &key),
            ERROR_FILE_NOT_FOUND);
  kel::win32::SetClassesRootValue(L"HTTP\\Shell\\Open\\Command", L"", L"\"c:\\b.exe\" \"%1\"");
  // Setting the value in mixed case also made its parents openable, in lower case too.
  ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, L"http\\shell", 0, KEY_READ, &key), ERROR_SUCCESS);
  HKEY command = nullptr;
  ASSERT_EQ(RegOpenKeyExW(key, L"open\\command", 0, KEY_READ, &command), ERROR_SUCCESS);
  // The parent is closed while its child stays open: the child's handle must go on working by
  // itself.
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);

  DWORD size = 0;
  DWORD type = 0;
  // A null name and an empty one both mean the key's default value. With no buffer the call
  // succeeds and reports the size needed, here 15 characters and the terminator, 16 units.
  ASSERT_EQ(RegQueryValueExW(command, nullptr, nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  const std::wstring expected = L"\"c:\\b.exe\" \"%1\"";
  EXPECT_EQ(size, (expected.size() + 1) * sizeof(wchar_t));
  wchar_t small[4];
  DWORD smallSize = sizeof(small);
  EXPECT_EQ(
      RegQueryValueExW(command, L"", nullptr, nullptr, reinterpret_cast<BYTE*>(small), &smallSize),
      ERROR_MORE_DATA);
  wchar_t buffer[64] = {};
  DWORD bufferSize = sizeof(buffer);
  ASSERT_EQ(RegQueryValueExW(command, L"", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer),
                             &bufferSize),
            ERROR_SUCCESS);
  EXPECT_EQ(std::wstring(buffer), expected);
  EXPECT_EQ(RegQueryValueExW(command, L"other", nullptr, nullptr, nullptr, &size),
            ERROR_FILE_NOT_FOUND);
  const wchar_t text[] = L"x";
  // The handle was opened with KEY_READ, which carries no right to set values.
  EXPECT_EQ(
      RegSetValueExW(command, L"", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof(text)),
      ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegCloseKey(command), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(command), ERROR_INVALID_HANDLE);
}

}  // namespace
