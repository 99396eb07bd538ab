// The screen capturer of the capture library: desktop duplication shaped as a
// screen capturer of the desktop-capture kit.
//
// Used from one thread: the thread that calls Start gets the input desktop and the
// per-monitor DPI awareness, and must make every later call; the callback is called on
// it, inside Capture. The capturer owns its device, duplication, textures and its two
// frame slots; the callback is borrowed (it must outlive the capturer's use), and each
// frame handed to it is the callback's. A frame's pixels are rewritten by the
// next-but-one capture (the slots alternate), so a caller that keeps a frame longer
// copies it. Nothing throws out of it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "dxgi/D3D11.h"
#include "dxgi/Dxgi.h"
#include "kel_export.h"
#include "webrtc/DesktopCapturer.h"
#include "webrtc/Differ.h"

namespace webrtc {

class KEL_IFACE ScreenCapturerWinDX : public ScreenCapturer {
 public:
  ScreenCapturerWinDX();
  ~ScreenCapturerWinDX() override;
  ScreenCapturerWinDX(const ScreenCapturerWinDX&) = delete;
  ScreenCapturerWinDX& operator=(const ScreenCapturerWinDX&) = delete;

  // Stores the callback and starts up: per-monitor DPI awareness, the Direct3D device
  // (hardware, else WARP, else reference), the duplication of the selected screen and
  // the input desktop. On failure logs "DirectX init fail!" and stays uninitialised;
  // what the failed start made is released. A null callback fails the start.
  void Start(Callback* callback) override;
  // Captures one frame and hands it to the callback, or null when no frame could be
  // had. `region` is ignored. Before a successful start only logs "Not yet initialized!".
  // Waits at most two acquisitions of 500 ms on an unchanging desktop.
  void Capture(const DesktopRegion& region) override;
  void SetExcludedWindow(WindowId window) override {}
  void SetDrawsCursor(bool draws) override {}
  // Appends the display devices attached to the desktop, by device number; true.
  bool GetScreenList(ScreenList* screens) override;
  // -1: the first usable output. Another id: a known display device number, whose
  // output of the same number the next duplication takes. False, keeping the
  // selection, for an unknown number.
  bool SelectScreen(ScreenId id) override;

 private:
  bool CreateDevice();
  bool CreateDuplication();
  bool AcquireFrame();
  // Gives the acquired frame back and drops its texture.
  void ReleaseAcquiredFrame();
  void ReleaseDirectX();
  void DonotLockScreen();
  bool CopyTexture(DesktopFrame* frame);

  Callback* callback_ = nullptr;  // borrowed
  ScreenId selected_screen_ = kFullDesktopScreenId;
  std::wstring device_key_;
  DesktopRegion updated_region_;
  DesktopSize last_size_;
  int frame_index_ = 1;
  std::unique_ptr<SharedDesktopFrame> frames_[2];
  std::unique_ptr<Differ> differ_;
  bool power_warning_given_ = false;
  // Owned references of the stand-in's objects (null when absent).
  ID3D11Device* device_ = nullptr;
  ID3D11DeviceContext* context_ = nullptr;
  IDXGIOutputDuplication* duplication_ = nullptr;
  ID3D11Texture2D* texture_ = nullptr;  // of the acquired frame
  bool frame_acquired_ = false;
  ID3D11Texture2D* staging_ = nullptr;  // read-back texture, kept while the size holds
  RECT desktop_rect_ = {0, 0, 0, 0};
  bool initialized_ = false;
};

}  // namespace webrtc
