// The step in which the host loads the capture library Grabkit and captures a desktop of
// its own: an Xvfb on a free display, three frames while a second X client draws a
// rectangle (each frame's size and updated region printed), then the library's
// diagnostic routine for a bounded number of frames with saving off.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Session.h"
#include "platform/dxgi/control/DxgiControl.h"
#include "platform/dxgi/testkit/XvfbServer.h"
#include "platform/win32/control/Win32Control.h"
#include "toolkit/TextConv.h"
#include "utility/grabkit/Grabkit.h"
#include "win32/WinModule.h"
#include "win32/WinReg.h"

namespace hostmain {
namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

// Keeps the frames the capturer hands over; offers no shared memory, so frames are the
// library's own.
class FrameKeeper : public webrtc::DesktopCapturer::Callback {
 public:
  std::unique_ptr<webrtc::SharedMemory> CreateSharedMemory(size_t) override { return nullptr; }
  void OnCaptureCompleted(std::unique_ptr<webrtc::DesktopFrame> frame) override {
    last = std::move(frame);
    ++calls;
  }
  std::unique_ptr<webrtc::DesktopFrame> last;
  int calls = 0;
};

std::string RegionText(const webrtc::DesktopRegion& region) {
  std::string s;
  for (const webrtc::DesktopRect& r : region.Rects())
    s += " (" + std::to_string(r.left()) + "," + std::to_string(r.top()) + ")-(" +
         std::to_string(r.right()) + "," + std::to_string(r.bottom()) + ")";
  return s.empty() ? " none" : s;
}

bool SetDiagnosticBound(DWORD maxFrames) {
  const wchar_t* key = L"SOFTWARE\\Vorant\\Quillon\\Grabkit";
  if (!kel::win32::RegistryCreateKey(key))
    return false;
  HKEY handle = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, key, 0, KEY_SET_VALUE, &handle) != ERROR_SUCCESS)
    return false;
  const DWORD off = 0;
  const bool ok =
      RegSetValueExW(handle, L"MaxFrames", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&maxFrames),
                     sizeof(maxFrames)) == ERROR_SUCCESS &&
      RegSetValueExW(handle, L"SaveImages", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&off),
                     sizeof(off)) == ERROR_SUCCESS;
  RegCloseKey(handle);
  return ok;
}

bool CaptureFrames(PFN_Utility_GetDesktopCapturer create, kel::dxgi::testkit::XDrawer& drawer) {
  // Used through the kit's interface: the capturer's own class lives in the library.
  std::unique_ptr<webrtc::ScreenCapturer> capturer(create());
  if (!capturer) {
    printf("  no capturer\n");
    return false;
  }
  FrameKeeper keeper;
  capturer->Start(&keeper);
  struct Expect {
    const char* what;
    webrtc::DesktopRegion region;
  };
  webrtc::DesktopRegion drawnBlocks(webrtc::DesktopRect::MakeLTRB(96, 64, 160, 128));
  const std::vector<Expect> expected = {
      {"first frame", webrtc::DesktopRegion(webrtc::DesktopRect::MakeWH(kWidth, kHeight))},
      {"after a rectangle at (100,80) of 50 x 40", drawnBlocks},
      {"unchanged", webrtc::DesktopRegion()},
  };
  bool ok = true;
  for (size_t i = 0; i < expected.size(); ++i) {
    if (i == 1 && !drawer.FillRect(100, 80, 50, 40, 0xC03020)) {
      printf("  the drawing client could not draw\n");
      return false;
    }
    keeper.last.reset();
    capturer->Capture(webrtc::DesktopRegion());
    if (!keeper.last) {
      printf("  frame %zu (%s): none\n", i + 1, expected[i].what);
      ok = false;
      continue;
    }
    const webrtc::DesktopFrame& frame = *keeper.last;
    printf("  frame %zu (%s): %dx%d, updated%s, %lld ms\n", i + 1, expected[i].what,
           frame.size().width(), frame.size().height(), RegionText(frame.updated_region()).c_str(),
           static_cast<long long>(frame.capture_time_ms()));
    ok = ok && frame.size().equals(webrtc::DesktopSize(kWidth, kHeight)) &&
         frame.updated_region().Equals(expected[i].region);
  }
  return ok && keeper.calls == 3;
}

}  // namespace

bool DesktopCaptureOfGrabkit(Session& s) {
  kel::dxgi::testkit::XvfbServer server({{kWidth, kHeight}});
  std::string error;
  if (!server.Start(&error)) {
    printf("  Xvfb did not start: %s\n", error.c_str());
    return false;
  }
  printf("  Xvfb on display %s (pid %d)\n", server.display().c_str(),
         static_cast<int>(server.pid()));
  const std::string previousDisplay = kel::dxgi::CurrentDisplay();
  bool ok = kel::dxgi::UseDisplay(server.display());
  // The session's clock is manual: a wait for damage ends after 100 ms of real time.
  kel::dxgi::Switches switches;
  switches.acquireRealWaitCap = 100;
  kel::dxgi::SetSwitches(switches);
  auto drawer = std::make_unique<kel::dxgi::testkit::XDrawer>(server.display());
  ok = ok && drawer->ok() && drawer->FillRect(0, 0, kWidth, kHeight, 0x000000);

  // The library beside the program, by its Windows name.
  HMODULE grabkit =
      ok ? LoadLibraryW((Utf8StringToWide(s.folder) + L"/Grabkit.dll").c_str()) : nullptr;
  auto create = grabkit ? reinterpret_cast<PFN_Utility_GetDesktopCapturer>(
                              GetProcAddress(grabkit, "Utility_GetDesktopCapturer"))
                        : nullptr;
  auto testDX =
      grabkit ? reinterpret_cast<PFN_Utility_TestDX>(GetProcAddress(grabkit, "Utility_TestDX"))
              : nullptr;
  if (!create || !testDX) {
    printf("  Grabkit not loaded\n");
    ok = false;
  }
  if (ok)
    ok = CaptureFrames(create, *drawer);

  if (ok) {
    ok = SetDiagnosticBound(8);
    const size_t before = kel::dxgi::Calls().acquireNextFrame.size();
    printf("  Utility_TestDX, at most 8 frames, saving off:\n");
    fflush(stdout);
    testDX();
    const size_t acquisitions = kel::dxgi::Calls().acquireNextFrame.size() - before;
    printf("  Utility_TestDX returned after %zu acquisitions\n", acquisitions);
    ok = ok && acquisitions == 8 && kel::dxgi::Live().devices == 0;
  }
  if (grabkit)
    FreeLibrary(grabkit);
  drawer.reset();
  kel::dxgi::ResetStandIn();
  server.Stop();
  if (!previousDisplay.empty())
    kel::dxgi::UseDisplay(previousDisplay);
  s.Logged("");
  return ok;
}

}  // namespace hostmain
