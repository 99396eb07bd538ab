// Desktop calls: DPI awareness, the input desktop, the execution state, the display
// devices and COM start-up, recorded and answered as the test switches say.

#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/win32/control/DesktopControl.h"
#include "win32/WinDesktop.h"

namespace kel::win32 {
namespace {

// Records desktop, display and COM start-up calls and answers them from switches and a device list
// that a test sets. The state common to the process sits in one object behind its lock, while DPI
// awareness, execution state and COM starts are kept per thread and need no lock. Calls that are
// recorded are noted before their arguments are checked, so refused ones appear in the record too.
// EnumDisplayDevicesW leaves no record and works on a copy of the device list.
struct DesktopStandIn {
  // Not recursive: code that holds it must not call DisplayDevices, CurrentDesktopSwitches or
  // another function here that takes it.
  std::mutex lock;
  DesktopSwitches switches;
  DesktopCallRecord calls;
  std::vector<DisplayDeviceEntry> devices;
  // The handles given out and not yet closed; being in this set is what makes a desktop handle
  // valid.
  std::set<uintptr_t> openDesktops;
  uintptr_t nextDesktop = 0x00D50000;  // handle numbers are never reused
};

DesktopStandIn& StandIn() {
  // Never deleted, so calls made while other statics are destroyed at exit still find it.
  static DesktopStandIn* standIn = new DesktopStandIn;
  return *standIn;
}

// What Windows keeps per thread.
struct ThreadDesktopState {
  DPI_AWARENESS_CONTEXT awareness = DPI_AWARENESS_CONTEXT_UNAWARE;
  EXECUTION_STATE executionState = ES_CONTINUOUS;
  // Successful starts not yet matched by CoUninitialize; comMode counts only while this is above
  // zero.
  int comStarts = 0;
  DWORD comMode = 0;
};

ThreadDesktopState& ThisThread() {
  thread_local ThreadDesktopState state;
  return state;
}

bool IsKnownAwareness(DPI_AWARENESS_CONTEXT context) {
  const intptr_t value = reinterpret_cast<intptr_t>(context);
  // Windows defines its awareness contexts as the pseudo-handles -1 to -5, hence the signed
  // comparison: null (0) and -6 are both refused.
  return value <= -1 && value >= -5;
}

void CopyField(WCHAR* field, size_t capacity, const std::wstring& text) {
  // One unit is kept for the terminator: with capacity 32, a text of 31 units is copied whole and
  // one of 32 is cut to 31. The capacity must be at least 1, or the subtraction wraps.
  const size_t length = text.size() < capacity ? text.size() : capacity - 1;
  std::memcpy(field, text.data(), length * sizeof(WCHAR));
  field[length] = L'\0';
}

}  // namespace

void SetDisplayDevices(const std::vector<DisplayDeviceEntry>& devices) {
  DesktopStandIn& s = StandIn();
  std::lock_guard<std::mutex> guard(s.lock);
  s.devices = devices;
}

std::vector<DisplayDeviceEntry> DisplayDevices() {
  DesktopStandIn& s = StandIn();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.devices;
}

void SetDesktopSwitches(const DesktopSwitches& switches) {
  DesktopStandIn& s = StandIn();
  std::lock_guard<std::mutex> guard(s.lock);
  s.switches = switches;
}

DesktopSwitches CurrentDesktopSwitches() {
  DesktopStandIn& s = StandIn();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.switches;
}

DesktopCallRecord DesktopCalls() {
  DesktopStandIn& s = StandIn();
  std::lock_guard<std::mutex> guard(s.lock);
  DesktopCallRecord calls = s.calls;
  // The count is filled in on the copy from the set of open handles; the stored record does not
  // track it.
  calls.openDesktops = static_cast<int>(s.openDesktops.size());
  return calls;
}

// Resets the switches and the record for the process, but the thread state only for the calling
// thread. The device list and the open desktops stay, so a handle opened earlier can still be
// closed.
void ResetDesktopStandIn() {
  {
    DesktopStandIn& s = StandIn();
    std::lock_guard<std::mutex> guard(s.lock);
    s.switches = DesktopSwitches();
    s.calls = DesktopCallRecord();
  }
  ThisThread() = ThreadDesktopState();
}

bool User32ExportsDpiAwareness() {
  return CurrentDesktopSwitches().dpiAwarenessExported;
}

}  // namespace kel::win32

using kel::win32::StandIn;
using kel::win32::ThisThread;

DPI_AWARENESS_CONTEXT SetThreadDpiAwarenessContext(DPI_AWARENESS_CONTEXT context) {
  {
    kel::win32::DesktopStandIn& s = StandIn();
    std::lock_guard<std::mutex> guard(s.lock);
    kel::win32::KeepLatest(s.calls.dpiContexts, context);
  }
  if (!kel::win32::IsKnownAwareness(context)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // The stored value starts as a known context and changes only to another, so null as a result
  // always means failure.
  const DPI_AWARENESS_CONTEXT previous = ThisThread().awareness;
  ThisThread().awareness = context;
  return previous;
}

HDESK OpenInputDesktop(DWORD flags, BOOL inherit, ACCESS_MASK desiredAccess) {
  kel::win32::DesktopStandIn& s = StandIn();
  std::lock_guard<std::mutex> guard(s.lock);
  kel::win32::KeepLatest(s.calls.openInputDesktop, desiredAccess);
  if (s.switches.openInputDesktopError != 0) {
    SetLastError(s.switches.openInputDesktopError);
    return nullptr;
  }
  const uintptr_t handle = s.nextDesktop;
  // The first two handles are 0x00D50000 and 0x00D50004. A failed open returns before this and
  // uses up no number.
  s.nextDesktop += 4;
  s.openDesktops.insert(handle);
  return reinterpret_cast<HDESK>(handle);
}

BOOL SetThreadDesktop(HDESK desktop) {
  kel::win32::DesktopStandIn& s = StandIn();
  std::lock_guard<std::mutex> guard(s.lock);
  ++s.calls.setThreadDesktop;
  // Tested before the switch, so an unknown handle gives ERROR_INVALID_HANDLE even when another
  // error is switched on.
  if (s.openDesktops.count(reinterpret_cast<uintptr_t>(desktop)) == 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (s.switches.setThreadDesktopError != 0) {
    SetLastError(s.switches.setThreadDesktopError);
    return FALSE;
  }
  return TRUE;
}

BOOL CloseDesktop(HDESK desktop) {
  kel::win32::DesktopStandIn& s = StandIn();
  std::lock_guard<std::mutex> guard(s.lock);
  ++s.calls.closeDesktop;
  // erase returns how many entries it removed, so 0 means a handle that was never opened or is
  // already closed.
  if (s.openDesktops.erase(reinterpret_cast<uintptr_t>(desktop)) == 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

EXECUTION_STATE SetThreadExecutionState(EXECUTION_STATE flags) {
  DWORD error = 0;
  {
    kel::win32::DesktopStandIn& s = StandIn();
    std::lock_guard<std::mutex> guard(s.lock);
    kel::win32::KeepLatest(s.calls.executionStates, flags);
    error = s.switches.executionStateError;
  }
  const EXECUTION_STATE known = ES_SYSTEM_REQUIRED | ES_DISPLAY_REQUIRED | ES_USER_PRESENT |
                                ES_AWAYMODE_REQUIRED | ES_CONTINUOUS;
  // Unknown bits win over a switched error.
  if ((flags & ~known) != 0)
    error = ERROR_INVALID_PARAMETER;
  if (error != 0) {
    SetLastError(error);
    return 0;
  }
  const EXECUTION_STATE previous = ThisThread().executionState;
  // A request without ES_CONTINUOUS is not stored. On a new thread, ES_CONTINUOUS |
  // ES_SYSTEM_REQUIRED returns ES_CONTINUOUS and is kept; ES_DISPLAY_REQUIRED alone then returns
  // that kept pair and changes nothing. Stored values thus contain ES_CONTINUOUS, which keeps 0
  // free to mean failure.
  if (flags & ES_CONTINUOUS)
    ThisThread().executionState = flags;
  return previous;
}

BOOL EnumDisplayDevicesW(const wchar_t* device,
                         DWORD deviceNumber,
                         PDISPLAY_DEVICEW info,
                         DWORD flags) {
  // The caller must set cb before the call.
  if (!info || info->cb != sizeof(DISPLAY_DEVICEW)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (device)
    return FALSE;  // monitors of an adapter are not listed
  const std::vector<kel::win32::DisplayDeviceEntry> devices = kel::win32::DisplayDevices();
  // Callers count up from 0 until FALSE; the end of the list sets no last error.
  if (deviceNumber >= devices.size())
    return FALSE;
  const kel::win32::DisplayDeviceEntry& entry = devices[deviceNumber];
  using kel::win32::CopyField;
  CopyField(info->DeviceName, 32, entry.name);
  CopyField(info->DeviceString, 128, entry.description);
  info->StateFlags = entry.stateFlags;
  CopyField(info->DeviceID, 128, entry.id);
  CopyField(info->DeviceKey, 128, entry.key);
  return TRUE;
}

HRESULT CoInitializeEx(void* reserved, DWORD coInit) {
  HRESULT switched = S_OK;
  {
    kel::win32::DesktopStandIn& s = StandIn();
    std::lock_guard<std::mutex> guard(s.lock);
    ++s.calls.coInitialize;
    switched = s.switches.coInitializeResult;
  }
  // A switched failure leaves the thread's count alone, so it must not be paired with
  // CoUninitialize. A switched success code is not passed on; the thread's own state decides the
  // answer.
  if (FAILED(switched))
    return switched;
  kel::win32::ThreadDesktopState& state = ThisThread();
  // Only the apartment bit is compared, so other flags may differ between starts on one thread.
  const DWORD mode = coInit & COINIT_APARTMENTTHREADED;
  if (state.comStarts > 0 && state.comMode != mode)
    return RPC_E_CHANGED_MODE;
  state.comMode = mode;
  // Three starts in a row return S_OK, S_FALSE and S_FALSE and leave the count at 3. The mode can
  // change only once it is back at 0.
  return state.comStarts++ == 0 ? S_OK : S_FALSE;
}

HRESULT CoInitialize(void* reserved) {
  return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED);
}

void CoUninitialize() {
  {
    kel::win32::DesktopStandIn& s = StandIn();
    std::lock_guard<std::mutex> guard(s.lock);
    ++s.calls.coUninitialize;
  }
  kel::win32::ThreadDesktopState& state = ThisThread();
  // A surplus call is recorded but cannot push the count below zero, so the next start still
  // returns S_OK.
  if (state.comStarts > 0)
    --state.comStarts;
}
