// Control of the window stand-in (win32/WinUser.h) for the host program and tests:
// the monitors, the pointer, input delivered as the UI thread's queue delivers it, and
// what a window looks like now. Not part of the host interface.
//
// Threads: the setters and readers are safe from any thread. The Post* input calls
// queue the input in queue 1's FIFO (false when queue 1 is not running); a test then
// lets the loop run it (kelhost::WaitIdle of platform/host/control/HostControl.h, or
// AdvanceClock with the manual clock for timers) before it reads the effects.
// The host runtime forgets every window, timer and class and restores the default
// monitors and pointer when it stops (ResetWindowing), so each test starts afresh.
#pragma once

#include <string>
#include <vector>

#include "framework/IKelUIComponentManager.h"
#include "kel_export.h"
#include "win32/WinUser.h"

namespace kelhost {

struct MonitorSpec {
  RECT monitor;  // screen coordinates
  RECT work;     // the work area inside it
};

// Sets the monitors; the first is the primary one. An empty list restores the default
// (one monitor 0,0 - 1920,1080 with the work area 0,0 - 1920,1040). Monitor handles of
// an earlier list stop being valid.
KEL_HOST_API void SetMonitors(const std::vector<MonitorSpec>& monitors);
KEL_HOST_API std::vector<MonitorSpec> Monitors();
KEL_HOST_API void SetCursorPosition(POINT point);

// Called with the exit code when PostQuitMessage runs on the UI thread (whose loop is the
// host's and takes no quit); null: such a quit is dropped. Set by the window toolkit's
// stand-in, whose message loop waits for it. The hook runs on the UI thread.
typedef void (*UiQuitHook)(int exitCode);
KEL_HOST_API void SetUiQuitHook(UiQuitHook hook);

// The executable path GetModuleFileNameW(null) answers (a native path); empty restores
// the real one (/proc/self/exe). Kept until changed, also across host restarts.
KEL_HOST_API void SetExecutablePath(const std::string& path);

// The version RtlGetVersion of the built-in module "NTDLL" reports (win32/WinVersion.h):
// "major.minor" or "major.minor.build", decimal; empty: none (the call fails). Answers
// false, keeping the version it had, for any other text. The host runtime sets it from
// the settings' "osVersion" when it starts and clears it when it stops.
KEL_HOST_API bool SetOsVersion(const std::string& version);
// Whether SetOsVersion takes the text (an empty one included).
KEL_HOST_API bool IsOsVersionText(const std::string& version);

// Input, queued in queue 1's FIFO like a posted message. When it comes up the input
// hook's filters see it first (window, message, wParam, lParam); when none consumed it,
// the window's procedure gets it.
//  - PostMouseButton: moves the pointer to the screen point, then delivers `message`
//    (WM_LBUTTONDOWN by default; any mouse message) to the window under the point
//    (WindowFromPoint when it comes up), with client coordinates in lParam and the
//    button's MK_ flag in wParam. Nothing happens when no window is there.
//  - PostKeyDown: WM_KEYDOWN (wParam = virtual key, lParam 1) to the window that has
//    the focus when it comes up; nothing without one.
//  - PostFocusChange: the focus moving to `window` (null: to another application): the
//    filters see WM_KILLFOCUS for the window losing the focus (wParam = `window`);
//    unless consumed, SetFocus(window) runs (its WM_KILLFOCUS / WM_SETFOCUS go straight
//    to the procedures). Nothing without a focus to lose.
//  - PostInput: any message to a window, delivered as input.
KEL_HOST_API bool PostMouseButton(POINT screenPoint, UINT message = WM_LBUTTONDOWN);
KEL_HOST_API bool PostKeyDown(UINT virtualKey);
KEL_HOST_API bool PostFocusChange(HWND window);
KEL_HOST_API bool PostInput(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

struct WindowInfo {
  HWND window = nullptr;
  HWND parent = nullptr;  // parent of a child, owner of a popup
  std::wstring className;
  std::wstring title;
  DWORD style = 0;  // WS_VISIBLE, WS_DISABLED and WS_MINIMIZE as the window is now
  DWORD exStyle = 0;
  bool shown = false;    // shown itself (IsWindowVisible also asks the parents)
  bool visible = false;  // IsWindowVisible
  bool iconic = false;
  bool enabled = true;
  RECT rect{};              // screen coordinates
  int invalidateCount = 0;  // InvalidateRect calls and redrawing SetWindowPos / MoveWindow
  int zOrder = 0;           // among top-level windows: 0 is the top
};

// The live windows in creation order.
KEL_HOST_API std::vector<WindowInfo> ListWindows();
// False for an unknown window.
KEL_HOST_API bool ReadWindow(HWND window, WindowInfo* info);
KEL_HOST_API size_t LiveWindowCount();
KEL_HOST_API size_t RegisteredClassCount();

// The input hook of the UI thread, which the host's component manager answers
// (IKelUIComponentManager::GetInputHook). Owned by the host for the whole process.
// Filters are called on the UI thread in the order they were added; a filter added or
// removed during a call takes effect from the next message on (a removed one is not
// called again, even for the message at hand).
KEL_HOST_API IKelInputHook* WindowsInputHook();

// Forgets every window (no messages), window timer and class, restores the monitors
// and the pointer, and drops the input hook's filters. Called by the host runtime when
// it stops; not while queue 1 runs.
KEL_HOST_API void ResetWindowing();

}  // namespace kelhost
