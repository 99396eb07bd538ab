// Test switches and records of the desktop calls (win32/WinDesktop.h). Not part of the
// host interface. Every function is safe from any thread.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "win32/WinDesktop.h"

namespace kel::win32 {

// Adds a record to a list of a stand-in's call records that keeps at least the latest
// `kept` / 2 records: the older half goes when the list is full, so records of a long
// capture do not grow memory.
template <class T>
void KeepLatest(std::vector<T>& records, const T& record, size_t kept = 4096) {
  if (records.size() >= kept)
    records.erase(records.begin(),
                  records.begin() + static_cast<std::ptrdiff_t>(records.size() / 2));
  records.push_back(record);
}

// One display device as EnumDisplayDevicesW reports it.
struct DisplayDeviceEntry {
  std::wstring name;         // "\\.\DISPLAY1"
  std::wstring description;  // DeviceString
  DWORD stateFlags = DISPLAY_DEVICE_ATTACHED_TO_DESKTOP;
  std::wstring id;   // DeviceID
  std::wstring key;  // DeviceKey: the device's registry key
};

// The display devices EnumDisplayDevicesW lists, in device-number order. The DXGI
// stand-in sets the X screens here when its display is chosen; a test may set others
// afterwards. Texts longer than their fields are cut.
KEL_HOST_API void SetDisplayDevices(const std::vector<DisplayDeviceEntry>& devices);
KEL_HOST_API std::vector<DisplayDeviceEntry> DisplayDevices();

// Switches; an error of 0 (or S_OK) lets the call succeed again.
struct DesktopSwitches {
  // "User32.dll" exports "SetThreadDpiAwarenessContext".
  bool dpiAwarenessExported = true;
  DWORD openInputDesktopError = 0;    // OpenInputDesktop answers null with this error
  DWORD setThreadDesktopError = 0;    // SetThreadDesktop answers FALSE with it (ERROR_BUSY)
  DWORD executionStateError = 0;      // SetThreadExecutionState answers 0 with it
  HRESULT coInitializeResult = S_OK;  // a failure CoInitialize(Ex) answers
};
KEL_HOST_API void SetDesktopSwitches(const DesktopSwitches& switches);
KEL_HOST_API DesktopSwitches CurrentDesktopSwitches();
// The switch above, for the module stand-in's built-in "User32.dll".
KEL_HOST_API bool User32ExportsDpiAwareness();

// What the calls were asked, in order, across threads; each list keeps at least the
// latest 2048 calls, so a long capture does not grow memory.
struct DesktopCallRecord {
  std::vector<DPI_AWARENESS_CONTEXT> dpiContexts;  // SetThreadDpiAwarenessContext
  std::vector<ACCESS_MASK> openInputDesktop;       // desired access of each call
  int setThreadDesktop = 0;
  int closeDesktop = 0;
  std::vector<EXECUTION_STATE> executionStates;  // flags of each call
  int coInitialize = 0;                          // CoInitialize and CoInitializeEx
  int coUninitialize = 0;
  int openDesktops = 0;  // desktop handles open now (a leak check)
};
KEL_HOST_API DesktopCallRecord DesktopCalls();

// Back to the defaults: switches off, records cleared, the display devices kept.
// Per-thread state (awareness, execution state, COM) of the calling thread is reset.
KEL_HOST_API void ResetDesktopStandIn();

}  // namespace kel::win32
