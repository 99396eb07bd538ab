// Test switches, records and live-object counts of the DXGI stand-in.

#include <X11/Xlib.h>

#include <algorithm>
#include <mutex>

#include "platform/dxgi/Objects.h"
#include "platform/win32/control/DesktopControl.h"

namespace kel::dxgi {
namespace {

struct StandIn {
  std::mutex lock;
  std::string display;
  Switches switches;
  CallRecord calls;
  LiveObjects live;
  unsigned accessEpoch = 0;
};

StandIn& State() {
  static StandIn* state = new StandIn;
  return *state;
}

std::wstring Wide(const std::string& ascii) {
  return std::wstring(ascii.begin(), ascii.end());
}

}  // namespace

bool UseDisplay(const std::string& displayName) {
  {
    StandIn& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    s.display = displayName;
  }
  std::shared_ptr<XConnection> x = XConnection::Open(displayName);
  if (!x)
    return false;
  // One display device per X screen: device n is output n.
  std::vector<kel::win32::DisplayDeviceEntry> devices;
  {
    std::lock_guard<std::mutex> guard(x->lock());
    const int screens = ScreenCount(x->display());
    for (int i = 0; i < screens; ++i) {
      kel::win32::DisplayDeviceEntry entry;
      entry.name = L"\\\\.\\DISPLAY" + std::to_wstring(i + 1);
      entry.description =
          L"X screen " + Wide(DisplayString(x->display())) + L"." + std::to_wstring(i);
      entry.stateFlags =
          DISPLAY_DEVICE_ATTACHED_TO_DESKTOP | (i == 0 ? DISPLAY_DEVICE_PRIMARY_DEVICE : 0u);
      entry.id = L"X11\\SCREEN_" + std::to_wstring(i);
      entry.key = L"\\Registry\\Machine\\System\\CurrentControlSet\\Control\\Video\\X11\\" +
                  std::to_wstring(i);
      devices.push_back(entry);
    }
  }
  kel::win32::SetDisplayDevices(devices);
  return true;
}

std::string CurrentDisplay() {
  StandIn& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.display;
}

void SetSwitches(const Switches& switches) {
  StandIn& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  s.switches = switches;
}

Switches CurrentSwitches() {
  StandIn& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.switches;
}

void LoseAccess() {
  StandIn& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  ++s.accessEpoch;
}

CallRecord Calls() {
  StandIn& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.calls;
}

LiveObjects Live() {
  StandIn& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.live;
}

void ResetStandIn() {
  StandIn& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  s.switches = Switches();
  s.calls = CallRecord();
}

// --- Internal ------------------------------------------------------------------------

void CountLive(int LiveObjects::*field, int delta) {
  StandIn& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  s.live.*field += delta;
}

void RecordCreateDevice(const CreateDeviceCall& call) {
  StandIn& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  kel::win32::KeepLatest(s.calls.createDevice, call);
}

void RecordDuplicateOutput(HRESULT result) {
  StandIn& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  kel::win32::KeepLatest(s.calls.duplicateOutput, result);
}

void RecordAcquire(UINT timeoutMilliseconds, HRESULT result) {
  StandIn& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  kel::win32::KeepLatest(s.calls.acquireNextFrame, AcquireCall{timeoutMilliseconds, result});
}

void RecordRelease(HRESULT result) {
  StandIn& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  kel::win32::KeepLatest(s.calls.releaseFrame, result);
}

bool TakeAcquireFailure(HRESULT* code) {
  StandIn& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  if (s.switches.acquireFailures <= 0)
    return false;
  --s.switches.acquireFailures;
  *code = FAILED(s.switches.acquireFailure) ? s.switches.acquireFailure : DXGI_ERROR_ACCESS_LOST;
  return true;
}

bool TakeReleaseFailure() {
  StandIn& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  if (s.switches.releaseFailures <= 0)
    return false;
  --s.switches.releaseFailures;
  return true;
}

unsigned AccessEpoch() {
  StandIn& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.accessEpoch;
}

bool Listed(const std::vector<UINT>& list, UINT index) {
  return std::find(list.begin(), list.end(), index) != list.end();
}

}  // namespace kel::dxgi
