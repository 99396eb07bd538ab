// The desktop calls: per-thread state, scripted failures, records and the display-device
// list.

#include <gtest/gtest.h>

#include <thread>

#include "platform/win32/control/DesktopControl.h"
#include "win32/WinDesktop.h"

namespace kel::win32 {
namespace {

// Gives each test default switches, empty records and fresh state on its own thread. The reset
// keeps the display devices, so the list is saved before a test and put back after it.
class DesktopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetDesktopStandIn();
    saved_ = DisplayDevices();
  }
  void TearDown() override {
    ResetDesktopStandIn();
    SetDisplayDevices(saved_);
  }
  std::vector<DisplayDeviceEntry> saved_;
};

TEST_F(DesktopTest, DpiAwarenessIsPerThreadAndRefusesUnknownContexts) {
  EXPECT_EQ(SetThreadDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE),
            DPI_AWARENESS_CONTEXT_UNAWARE);
  // A new thread starts unaware although the test's thread has already changed its own context.
  // Joining at once settles the call records before they are counted.
  std::thread([] {
    EXPECT_EQ(SetThreadDpiAwarenessContext(DPI_AWARENESS_CONTEXT_SYSTEM_AWARE),
              DPI_AWARENESS_CONTEXT_UNAWARE);
  }).join();
  SetLastError(0);
  EXPECT_EQ(SetThreadDpiAwarenessContext(reinterpret_cast<DPI_AWARENESS_CONTEXT>(-6)), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // The answer is the context being replaced, so this also shows that neither the other thread nor
  // the refused value changed this thread's setting.
  EXPECT_EQ(SetThreadDpiAwarenessContext(DPI_AWARENESS_CONTEXT_UNAWARE),
            DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE);
  // Three calls here and one on the other thread; the refused one is recorded too.
  EXPECT_EQ(DesktopCalls().dpiContexts.size(), 4u);
}

TEST_F(DesktopTest, InputDesktopHandlesAndScriptedRefusals) {
  HDESK desktop = OpenInputDesktop(0, FALSE, GENERIC_ALL);
  ASSERT_NE(desktop, nullptr);
  EXPECT_TRUE(SetThreadDesktop(desktop));
  EXPECT_EQ(DesktopCalls().openDesktops, 1);

  DesktopSwitches switches;
  switches.setThreadDesktopError = ERROR_BUSY;
  SetDesktopSwitches(switches);
  // The handle is still open, so this failure comes from the switch alone.
  EXPECT_FALSE(SetThreadDesktop(desktop));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BUSY));
  EXPECT_TRUE(CloseDesktop(desktop));
  EXPECT_FALSE(CloseDesktop(desktop));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  // The switch must be cleared first, so that the next refusal can come only from the closed
  // handle.
  switches = DesktopSwitches();
  SetDesktopSwitches(switches);
  EXPECT_FALSE(SetThreadDesktop(desktop));  // closed
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

  switches.openInputDesktopError = ERROR_ACCESS_DENIED;
  SetDesktopSwitches(switches);
  EXPECT_EQ(OpenInputDesktop(0, FALSE, GENERIC_ALL), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));

  const DesktopCallRecord calls = DesktopCalls();
  EXPECT_EQ(calls.openInputDesktop, (std::vector<ACCESS_MASK>{GENERIC_ALL, GENERIC_ALL}));
  // Refused calls count as well: one success, one scripted failure and one closed handle. The open
  // count still falls to 0, since only the first OpenInputDesktop gave a handle.
  EXPECT_EQ(calls.setThreadDesktop, 3);
  EXPECT_EQ(calls.closeDesktop, 2);
  EXPECT_EQ(calls.openDesktops, 0);
}

TEST_F(DesktopTest, ExecutionStateKeepsContinuousFlagsAndReportsFailures) {
  struct Step {
    EXECUTION_STATE flags;
    DWORD switchedError;
    EXECUTION_STATE answer;
    DWORD error;
  };
  // The rows run in order on one thread, and each successful answer is the state before that call.
  // The second row stores the system flag; the last still sees it, so the one-time request, the
  // scripted failure and the invalid flag between them changed nothing.
  const Step steps[] = {
      // A one-time request leaves the state as it was.
      {ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED, 0, ES_CONTINUOUS, 0},
      {ES_CONTINUOUS | ES_SYSTEM_REQUIRED, 0, ES_CONTINUOUS, 0},
      {ES_DISPLAY_REQUIRED, 0, ES_CONTINUOUS | ES_SYSTEM_REQUIRED, 0},
      {ES_DISPLAY_REQUIRED, ERROR_ACCESS_DENIED, 0, ERROR_ACCESS_DENIED},
      {0x100, 0, 0, ERROR_INVALID_PARAMETER},
      {ES_CONTINUOUS, 0, ES_CONTINUOUS | ES_SYSTEM_REQUIRED, 0},
  };
  for (const Step& step : steps) {
    DesktopSwitches switches;
    switches.executionStateError = step.switchedError;
    SetDesktopSwitches(switches);
    // Cleared for each row, so the rows that expect error 0 also show that a successful call sets
    // none.
    SetLastError(0);
    EXPECT_EQ(SetThreadExecutionState(step.flags), step.answer) << step.flags;
    EXPECT_EQ(GetLastError(), step.error) << step.flags;
  }
  EXPECT_EQ(DesktopCalls().executionStates.size(), sizeof(steps) / sizeof(steps[0]));
}

TEST_F(DesktopTest, DisplayDevicesListTheSetDevicesAndCutLongTexts) {
  DisplayDeviceEntry first;
  first.name = L"\\\\.\\DISPLAY1";
  first.description = std::wstring(300, L'd');
  first.stateFlags = DISPLAY_DEVICE_ATTACHED_TO_DESKTOP | DISPLAY_DEVICE_PRIMARY_DEVICE;
  first.key = L"key-1";
  DisplayDeviceEntry detached;
  detached.name = L"\\\\.\\DISPLAY2";
  detached.stateFlags = 0;
  SetDisplayDevices({first, detached});

  DISPLAY_DEVICEW info{};
  EXPECT_FALSE(EnumDisplayDevicesW(nullptr, 0, &info, 0));  // cb not set
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(EnumDisplayDevicesW(nullptr, 0, nullptr, 0));
  info.cb = sizeof(info);
  ASSERT_TRUE(EnumDisplayDevicesW(nullptr, 0, &info, 0));
  EXPECT_EQ(std::wstring(info.DeviceName), first.name);
  // The field holds 128 units with its terminator, so 300 letters are cut to 127.
  EXPECT_EQ(std::wstring(info.DeviceString), std::wstring(127, L'd'));
  EXPECT_EQ(std::wstring(info.DeviceKey), L"key-1");
  EXPECT_EQ(info.StateFlags, first.stateFlags);
  // The structure is reused, so a zero here shows that the first device's flags were overwritten.
  ASSERT_TRUE(EnumDisplayDevicesW(nullptr, 1, &info, 0));
  EXPECT_EQ(info.StateFlags, 0u);
  // Two devices are set, so number 2 is past the end, which is how a caller's listing loop stops.
  EXPECT_FALSE(EnumDisplayDevicesW(nullptr, 2, &info, 0));
  EXPECT_FALSE(EnumDisplayDevicesW(L"\\\\.\\DISPLAY1", 0, &info, 0));
}

TEST_F(DesktopTest, ComStartsPerThreadInOneModeAndFailsAsScripted) {
  EXPECT_EQ(CoInitialize(nullptr), S_OK);
  // S_FALSE still counts as a start and needs its own CoUninitialize; the refused change of mode
  // below does not.
  EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
  std::thread([] {
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    CoUninitialize();
  }).join();
  CoUninitialize();
  CoUninitialize();
  // The other mode is accepted only because two CoUninitialize calls balanced the two successful
  // starts on this thread.
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
  CoUninitialize();

  DesktopSwitches switches;
  switches.coInitializeResult = E_OUTOFMEMORY;
  SetDesktopSwitches(switches);
  EXPECT_EQ(CoInitialize(nullptr), E_OUTOFMEMORY);
  const DesktopCallRecord calls = DesktopCalls();
  // The records span both threads and include failures: five starts here and one on the other
  // thread, against three ends here and one there.
  EXPECT_EQ(calls.coInitialize, 6);
  EXPECT_EQ(calls.coUninitialize, 4);
}

}  // namespace
}  // namespace kel::win32
