// Test switches and records of the DXGI and Direct3D 11 stand-in (dxgi/Dxgi.h,
// dxgi/D3D11.h). Not part of the host interface. Every function is safe from any
// thread; a switch applies to calls made after it.
#pragma once

#include <string>
#include <vector>

#include "dxgi/D3D11.h"
#include "kel_export.h"

namespace kel::dxgi {

// The X display devices connect to (":5"); empty: the DISPLAY variable. Also sets the
// display devices of win32/WinDesktop.h to the display's screens (nothing when the
// display cannot be reached). Answers false when it cannot be reached.
KEL_HOST_API bool UseDisplay(const std::string& displayName);
KEL_HOST_API std::string CurrentDisplay();

// What X cannot produce on demand. A code of S_OK switches the fault off.
struct Switches {
  // D3D11CreateDevice answers this for the driver types listed.
  std::vector<D3D_DRIVER_TYPE> failingDriverTypes;
  HRESULT driverTypeFailure = DXGI_ERROR_UNSUPPORTED;
  // Every DuplicateOutput answers this.
  HRESULT duplicateOutputFailure = S_OK;
  // The next `acquireFailures` AcquireNextFrame calls answer `acquireFailure` at once.
  int acquireFailures = 0;
  HRESULT acquireFailure = DXGI_ERROR_ACCESS_LOST;
  // The next `releaseFailures` ReleaseFrame calls give the frame back but answer
  // DXGI_ERROR_ACCESS_LOST, and the duplication is lost from then on.
  int releaseFailures = 0;
  // Outputs (by number) whose GetDesc fails with E_FAIL, that offer no IDXGIOutput1,
  // or whose desktop rectangle reads as empty (right = left, bottom = top).
  std::vector<UINT> unreadableOutputs;
  std::vector<UINT> outputsWithoutOutput1;
  std::vector<UINT> emptyOutputs;
  // The longest real wait of one AcquireNextFrame in milliseconds, whatever its
  // time-out (so a capture on an unchanging desktop is quick in tests); 0: no bound
  // but the time-out.
  DWORD acquireRealWaitCap = 0;
};
KEL_HOST_API void SetSwitches(const Switches& switches);
KEL_HOST_API Switches CurrentSwitches();

// Every live duplication answers DXGI_ERROR_ACCESS_LOST from now on (a mode change or
// a desktop switch on Windows).
KEL_HOST_API void LoseAccess();

// Records of the calls, in order.
struct CreateDeviceCall {
  D3D_DRIVER_TYPE driverType = D3D_DRIVER_TYPE_UNKNOWN;
  std::vector<D3D_FEATURE_LEVEL> featureLevels;
  UINT sdkVersion = 0;
  HRESULT result = S_OK;
};
struct AcquireCall {
  UINT timeoutMilliseconds = 0;
  HRESULT result = S_OK;
};
struct CallRecord {
  std::vector<CreateDeviceCall> createDevice;
  std::vector<HRESULT> duplicateOutput;
  std::vector<AcquireCall> acquireNextFrame;
  std::vector<HRESULT> releaseFrame;
};
KEL_HOST_API CallRecord Calls();

// Objects alive now (a leak check: after a capturer ends, all are 0).
struct LiveObjects {
  int devices = 0;         // devices (their contexts, adapters and outputs keep them)
  int duplications = 0;    // output duplications
  int textures = 0;        // textures, desktop frames' included
  int acquiredFrames = 0;  // frames acquired and not released
};
KEL_HOST_API LiveObjects Live();

// Back to the defaults: switches off and records cleared (the display is kept).
KEL_HOST_API void ResetStandIn();

}  // namespace kel::dxgi
