// Top-level windows seen from another process of the user: listed with their process and
// thread, handles unique across processes, and enabled or disabled from there.
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "platform/win32/testing/TempFolder.h"
#include "platform/winuser/tests/WinUserTestSupport.h"
#include "win32/WinProcess.h"
#include "win32/WinSync.h"
#include "win32/WinThread.h"

namespace winusertest {
namespace {

using CrossProcessWindowTest = WindowFixture;

// A file that can't be opened gives an empty string rather than an error, so a peer that wrote
// nothing shows up as a mismatch in the comparison with the expected text.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Decimal text of the handle value. The same form goes into the peer's command line and into the
// expected output, so the two must stay in step.
std::string Number(HWND window) {
  return std::to_string(reinterpret_cast<uintptr_t>(window));
}

// `lParam` carries the address of the caller's vector; returning TRUE keeps the enumeration going.
BOOL CollectAll(HWND window, LPARAM lParam) {
  reinterpret_cast<std::vector<HWND>*>(lParam)->push_back(window);
  return TRUE;
}

// Returning FALSE ends the enumeration at its first window, so the stored handle is the top one,
// and EnumWindows itself then answers FALSE.
BOOL StopAtFirst(HWND window, LPARAM lParam) {
  *reinterpret_cast<HWND*>(lParam) = window;
  return FALSE;
}

TEST_F(CrossProcessWindowTest, AnotherProcessListsTheWindowsAndDisablesOne) {
  const HWND shown = Make(WS_POPUP | WS_VISIBLE, RECT{0, 0, 100, 100});
  const HWND hidden = Make(WS_POPUP, RECT{0, 0, 50, 50});
  const HWND child = Make(WS_CHILD | WS_VISIBLE, RECT{0, 0, 10, 10}, shown);
  DWORD uiThread = 0;
  // GetCurrentThreadId answers for its caller, so it has to run on the UI thread, which owns the
  // windows.
  OnUi([&] { uiThread = GetCurrentThreadId(); });
  DWORD pid = 0;
  EXPECT_EQ(GetWindowThreadProcessId(shown, &pid), uiThread);
  EXPECT_EQ(pid, GetCurrentProcessId());
  EXPECT_EQ(GetWindowThreadProcessId(child, nullptr), uiThread);

  kel::win32::testing::TempFolder folder;
  const std::string out = folder.path() + "/seen.txt";
  // CreateProcessW needs a writable command line, hence a non-const string passed through data().
  std::wstring line = kel::win32::Utf8ToUtf16(std::string("peer ") + out + " " + Number(shown) +
                                              " " + Number(child));
  PROCESS_INFORMATION peer{};
  ASSERT_TRUE(CreateProcessW(kel::win32::Utf8ToUtf16(KEL_WINUSER_PEER).c_str(), line.data(),
                             nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &peer));
  // Only after the peer has exited are its file and its change to the window complete.
  ASSERT_EQ(WaitForSingleObject(peer.hProcess, INFINITE), WAIT_OBJECT_0);
  // Starts as a failure, so the check below also fails if the exit code can't be read.
  DWORD code = 1;
  GetExitCodeProcess(peer.hProcess, &code);
  CloseHandle(peer.hProcess);
  CloseHandle(peer.hThread);
  ASSERT_EQ(code, 0u);

  // Another process lists them in the order they were made; the child is not listed.
  const std::string thread = std::to_string(uiThread);
  // Each window line is handle, thread and visibility: `shown` ends in 1, `hidden` in 0. The last
  // line pairs the earlier disabled state, 0, with the style that now includes WS_DISABLED.
  const std::string expected =
      Number(shown) + " " + thread + " 1\n" + Number(hidden) + " " + thread + " 0\n" + "child 0\n" +
      "disabled 0 " + std::to_string(static_cast<DWORD>(WS_POPUP | WS_VISIBLE | WS_DISABLED)) +
      "\n";
  EXPECT_EQ(ReadAll(out), expected);
  // The owner sees the change at once, and enabling it here reports it was disabled.
  EXPECT_FALSE(IsWindowEnabled(shown));
  EXPECT_TRUE(GetWindowLongW(shown, GWL_STYLE) & WS_DISABLED);
  BOOL wasDisabled = FALSE;
  OnUi([&] { wasDisabled = EnableWindow(shown, TRUE); });
  EXPECT_TRUE(wasDisabled);
  EXPECT_TRUE(IsWindowEnabled(shown));
  OnUi([&] { DestroyWindow(shown); });
  OnUi([&] { DestroyWindow(hidden); });
}

TEST_F(CrossProcessWindowTest, EnumWindowsListsOwnTopLevelWindowsAndStopsWhenAsked) {
  const HWND first = Make(WS_POPUP, RECT{0, 0, 10, 10});
  const HWND second = Make(WS_POPUP, RECT{0, 0, 10, 10});
  Make(WS_CHILD, RECT{0, 0, 5, 5}, first);
  std::vector<HWND> all;
  EXPECT_TRUE(EnumWindows(&CollectAll, reinterpret_cast<LPARAM>(&all)));
  // At least two, since windows of other processes may follow; fatal because the next lines index
  // the vector.
  ASSERT_GE(all.size(), 2u);
  EXPECT_EQ(all[0], second);  // this process's windows first, the top first
  EXPECT_EQ(all[1], first);
  HWND stoppedAt = nullptr;
  EXPECT_FALSE(EnumWindows(&StopAtFirst, reinterpret_cast<LPARAM>(&stoppedAt)));
  EXPECT_EQ(stoppedAt, second);
  // Clears any earlier error, so the code read below comes from the failing lookup.
  SetLastError(0);
  EXPECT_EQ(GetWindowThreadProcessId(reinterpret_cast<HWND>(0x7FFFFFF0), nullptr), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  EXPECT_FALSE(EnableWindow(reinterpret_cast<HWND>(0x7FFFFFF0), FALSE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

}  // namespace
}  // namespace winusertest
