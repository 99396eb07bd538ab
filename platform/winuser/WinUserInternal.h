// The window stand-in's shared state: the window table, the classes, focus and
// activation, the monitors and the pointer, and the input hook. Not part of the host
// interface.
//
// One lock guards the whole state; it is never held while a window procedure or a
// filter runs. Window procedures run on queue 1's thread only.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "framework/IKelUIComponentManager.h"
#include "platform/host/runtime/MessageLoop.h"
#include "platform/winuser/control/WinUserControl.h"
#include "win32/WinError.h"
#include "win32/WinUser.h"

namespace kel {
class KelRunnable;
}

namespace kelhost::winuser {

struct Window {
  uint32_t id = 0;
  std::wstring className;
  std::wstring title;
  WNDPROC proc = nullptr;
  HINSTANCE instance = nullptr;
  LONG_PTR userData = 0;
  LONG_PTR idWord = 0;
  DWORD style = 0;  // without WS_VISIBLE, WS_DISABLED and WS_MINIMIZE
  DWORD exStyle = 0;
  HWND parent = nullptr;  // a child's parent or a popup's owner
  bool child = false;
  bool shown = false;
  bool iconic = false;
  bool enabled = true;
  bool destroying = false;
  RECT rect{};  // relative to the parent's client area for a child, else the screen
  int invalidateCount = 0;
  DWORD threadId = 0;       // the thread that created it
  int directoryPlace = -1;  // a top-level window's place in the user's window directory
};

struct WindowClass {
  ATOM atom = 0;
  std::wstring name;  // as registered
  WNDPROC proc = nullptr;
  HINSTANCE instance = nullptr;
};

struct TimerKey {
  uintptr_t window;
  UINT_PTR id;
  bool operator<(const TimerKey& other) const {
    return window != other.window ? window < other.window : id < other.id;
  }
};

struct State {
  std::mutex lock;
  std::map<uint32_t, Window> windows;           // by handle number: creation order
  std::vector<uint32_t> zOrder;                 // every window, the top first
  std::map<std::wstring, WindowClass> classes;  // by lower-case name
  ATOM nextAtom = 0xC000;
  uint32_t nextHandle = 0x00010010;
  HWND focus = nullptr;
  HWND active = nullptr;
  std::vector<MonitorSpec> monitors;
  uint32_t monitorGeneration = 1;
  POINT cursor{0, 0};
  std::map<TimerKey, kel::KelRunnable*> timers;  // the loop owns the runnables
  UINT_PTR nextTimerId = 1;
};

State& S();

inline HWND ToHandle(uint32_t id) {
  return reinterpret_cast<HWND>(static_cast<uintptr_t>(id));
}
inline uint32_t ToId(HWND window) {
  const uintptr_t value = reinterpret_cast<uintptr_t>(window);
  return value > 0xFFFFFFFFu ? 0 : static_cast<uint32_t>(value);
}

// Under S().lock: the live window, or null.
Window* FindLocked(HWND window);

// Under S().lock: the enabled state, as another process may have set it for a listed
// top-level window.
bool EnabledLocked(const Window& w);
// Under S().lock: brings a listed window's entry in the user's window directory up to
// date with its style, visibility and minimized state.
void RelistLocked(const Window& w);

// Queue 1's loop, or null when the host does not run.
MessageLoop* UiLoop();
bool OnUiThread();
// False (with ERROR_ACCESS_DENIED) off the UI thread.
bool RequireUiThread();

// Runs the window's procedure now (this thread); 0 for a window that is gone.
LRESULT CallProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Delivers a message taken from the queue: the input hook's filters first, then the
// procedure; nothing for a window that is gone.
void DispatchQueued(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// True when a filter of the input hook consumed the message.
bool FilterInput(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void ClearInputHook();

// Kills every timer of a window (on the UI thread).
void KillWindowTimers(HWND window);
// Forgets the timers (the stopped loop deleted their runnables).
void ForgetTimersLocked();

void ResetMonitorsLocked();

// Thread timers (SetTimer / KillTimer without a window, off the UI thread): on the
// calling thread's message queue.
UINT_PTR SetThreadTimer(UINT_PTR id, UINT elapseMs, TIMERPROC procedure);
BOOL KillThreadTimer(UINT_PTR id);

}  // namespace kelhost::winuser
