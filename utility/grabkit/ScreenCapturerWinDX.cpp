// Desktop duplication as a screen capturer of the desktop-capture kit.

#include "utility/grabkit/ScreenCapturerWinDX.h"

#include <algorithm>
#include <cstring>

#include "directxtk/ScreenGrab.h"
#include "utility/grabkit/ComRef.h"
#include "utility/grabkit/DirectXSetup.h"
#include "webrtc/Logging.h"
#include "win32/WinDesktop.h"
#include "win32/WinError.h"
#include "win32/WinModule.h"
#include "win32/WinTime.h"

namespace webrtc {

namespace {

constexpr UINT kAcquireTimeoutMs = 500;
// A capture tries the current duplication, then one re-created duplication: on a desktop
// that does not change, the second delivers the current image at once.
constexpr int kAcquireAttempts = 2;

template <class T>
void Drop(T*& object) {
  if (object) {
    object->Release();
    object = nullptr;
  }
}

}  // namespace

ScreenCapturerWinDX::ScreenCapturerWinDX() = default;

ScreenCapturerWinDX::~ScreenCapturerWinDX() {
  ReleaseDirectX();
}

void ScreenCapturerWinDX::ReleaseAcquiredFrame() {
  if (frame_acquired_ && duplication_) {
    // A failed release means access was lost: the frame counts as given back, and the
    // duplication is made again before the next acquisition.
    if (FAILED(duplication_->ReleaseFrame()))
      Drop(duplication_);
  }
  frame_acquired_ = false;
  Drop(texture_);
}

void ScreenCapturerWinDX::ReleaseDirectX() {
  ReleaseAcquiredFrame();
  Drop(staging_);
  Drop(duplication_);
  Drop(context_);
  Drop(device_);
  initialized_ = false;
}

bool ScreenCapturerWinDX::CreateDevice() {
  Drop(context_);
  Drop(device_);
  return grabkit::CreateDeviceAnyDriver(&device_, &context_);
}

bool ScreenCapturerWinDX::CreateDuplication() {
  ReleaseAcquiredFrame();
  Drop(duplication_);
  if (!device_)
    return false;
  grabkit::ComRef<IDXGIDevice> dxgiDevice;
  grabkit::ComRef<IDXGIAdapter> adapter;
  if (FAILED(device_->QueryInterface(IID_IDXGIDevice, dxgiDevice.PutVoid())) || !dxgiDevice ||
      FAILED(dxgiDevice->GetAdapter(adapter.Put())) || !adapter)
    return false;

  grabkit::ComRef<IDXGIOutput1> output;
  DXGI_OUTPUT_DESC desc;
  if (selected_screen_ == kFullDesktopScreenId) {
    for (UINT index = 0;; ++index) {
      grabkit::ComRef<IDXGIOutput> candidate;
      if (FAILED(adapter->EnumOutputs(index, candidate.Put())) || !candidate)
        return false;
      if (SUCCEEDED(candidate->GetDesc(&desc)) &&
          SUCCEEDED(candidate->QueryInterface(IID_IDXGIOutput1, output.PutVoid())) && output)
        break;
    }
  } else {
    grabkit::ComRef<IDXGIOutput> candidate;
    if (FAILED(adapter->EnumOutputs(static_cast<UINT>(selected_screen_), candidate.Put())) ||
        !candidate || FAILED(candidate->GetDesc(&desc)) ||
        FAILED(candidate->QueryInterface(IID_IDXGIOutput1, output.PutVoid())) || !output)
      return false;
  }
  desktop_rect_ = desc.DesktopCoordinates;
  if (FAILED(output->DuplicateOutput(device_, &duplication_)) || !duplication_) {
    duplication_ = nullptr;
    return false;
  }
  return true;
}

bool ScreenCapturerWinDX::AcquireFrame() {
  ReleaseAcquiredFrame();
  for (int attempt = 0; attempt < kAcquireAttempts; ++attempt) {
    if ((attempt > 0 || !duplication_) && !CreateDuplication())
      return false;
    DXGI_OUTDUPL_FRAME_INFO info;
    grabkit::ComRef<IDXGIResource> resource;
    if (FAILED(duplication_->AcquireNextFrame(kAcquireTimeoutMs, &info, resource.Put())) ||
        !resource)
      continue;
    frame_acquired_ = true;
    if (SUCCEEDED(
            resource->QueryInterface(IID_ID3D11Texture2D, reinterpret_cast<void**>(&texture_))) &&
        texture_)
      return true;
    texture_ = nullptr;
    ReleaseAcquiredFrame();
  }
  return false;
}

void ScreenCapturerWinDX::DonotLockScreen() {
  if (SetThreadExecutionState(ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED) == 0 &&
      !power_warning_given_) {
    RTC_LOG_F(LS_WARNING, "webrtc::ScreenCapturerWinDX::DonotLockScreen")
        << "Failed to make system & display power assertion: " << GetLastError();
    power_warning_given_ = true;
  }
}

void ScreenCapturerWinDX::Start(Callback* callback) {
  callback_ = callback;
  ReleaseDirectX();
  frames_[0].reset();
  frames_[1].reset();
  differ_.reset();

  if (HMODULE user32 = LoadLibraryW(L"User32.dll")) {
    auto setAwareness = reinterpret_cast<PFN_SetThreadDpiAwarenessContext>(
        GetProcAddress(user32, "SetThreadDpiAwarenessContext"));
    if (setAwareness)
      setAwareness(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE);
    FreeLibrary(user32);
  }

  bool ok = callback_ && CreateDevice() && CreateDuplication();
  if (ok) {
    HDESK desktop = OpenInputDesktop(0, FALSE, GENERIC_ALL);
    ok = desktop != nullptr;
    if (desktop) {
      ok = SetThreadDesktop(desktop) || GetLastError() == static_cast<DWORD>(ERROR_BUSY);
      CloseDesktop(desktop);
    }
  }
  if (!ok) {
    ReleaseDirectX();
    RTC_LOG_F(LS_ERROR, "webrtc::ScreenCapturerWinDX::Start") << "DirectX init fail!";
    return;
  }
  initialized_ = true;
}

bool ScreenCapturerWinDX::CopyTexture(DesktopFrame* frame) {
  if (FAILED(DirectX::CaptureTexture(context_, texture_, &staging_)) || !staging_)
    return false;
  D3D11_TEXTURE2D_DESC desc;
  staging_->GetDesc(&desc);
  D3D11_MAPPED_SUBRESOURCE mapped;
  if (FAILED(context_->Map(staging_, 0, D3D11_MAP_READ, 0, &mapped)) || !mapped.pData)
    return false;
  // Only what both the texture and the frame hold; a frame larger than the texture keeps
  // its other pixels.
  const int width = std::min<long long>(frame->size().width(), desc.Width);
  const int height = std::min<long long>(frame->size().height(), desc.Height);
  bool ok = true;
  if (width > 0 && height > 0) {
    ok = frame->CopyPixelsFrom(static_cast<const uint8_t*>(mapped.pData),
                               static_cast<int>(mapped.RowPitch),
                               DesktopRect::MakeWH(width, height));
  }
  context_->Unmap(staging_, 0);
  return ok;
}

void ScreenCapturerWinDX::Capture(const DesktopRegion& region) {
  if (!initialized_) {
    RTC_LOG_F(LS_ERROR, "webrtc::ScreenCapturerWinDX::Capture") << "Not yet initialized!";
    return;
  }
  const DWORD start = GetTickCount();
  frame_index_ ^= 1;
  DonotLockScreen();

  if (!AcquireFrame()) {
    callback_->OnCaptureCompleted(nullptr);
    return;
  }
  const DesktopSize size(desktop_rect_.right - desktop_rect_.left,
                         desktop_rect_.bottom - desktop_rect_.top);
  std::unique_ptr<SharedDesktopFrame>& slot = frames_[frame_index_];
  if (!size.is_empty() && (!slot || !slot->size().equals(size))) {
    slot.reset();
    std::unique_ptr<DesktopFrame> frame;
    const size_t bytes =
        static_cast<size_t>(size.width()) * size.height() * DesktopFrame::kBytesPerPixel;
    if (std::unique_ptr<SharedMemory> memory = callback_->CreateSharedMemory(bytes)) {
      frame = SharedMemoryDesktopFrame::Create(size, size.width() * DesktopFrame::kBytesPerPixel,
                                               std::move(memory));
    }
    if (!frame)
      frame = std::make_unique<BasicDesktopFrame>(size);
    if (frame->data())
      slot = SharedDesktopFrame::Wrap(std::move(frame));
  }
  const bool copied = !size.is_empty() && slot && CopyTexture(slot.get());
  // The frame goes back to the duplication on every path, so the next capture can have one.
  ReleaseAcquiredFrame();
  if (!copied) {
    callback_->OnCaptureCompleted(nullptr);
    return;
  }

  const SharedDesktopFrame* other = frames_[frame_index_ ^ 1].get();
  if (!other || !other->size().equals(size) || other->stride() != slot->stride()) {
    updated_region_.SetRect(DesktopRect::MakeSize(size));
  } else {
    if (!differ_ || differ_->width() != size.width() || differ_->height() != size.height() ||
        differ_->bytes_per_row() != slot->stride()) {
      differ_ = std::make_unique<Differ>(size.width(), size.height(), DesktopFrame::kBytesPerPixel,
                                         slot->stride());
    }
    differ_->CalcDirtyRegion(other->data(), slot->data(), &updated_region_);
  }
  last_size_ = size;

  std::unique_ptr<SharedDesktopFrame> out = slot->Share();
  *out->mutable_updated_region() = updated_region_;
  out->set_dpi(DesktopVector(96, 96));
  out->set_capture_time_ms(static_cast<int64_t>(GetTickCount() - start));
  callback_->OnCaptureCompleted(std::move(out));
}

bool ScreenCapturerWinDX::GetScreenList(ScreenList* screens) {
  if (!screens)
    return false;
  for (DWORD number = 0;; ++number) {
    DISPLAY_DEVICEW device;
    std::memset(&device, 0, sizeof(device));
    device.cb = sizeof(device);
    if (!EnumDisplayDevicesW(nullptr, number, &device, 0))
      break;
    if (device.StateFlags & DISPLAY_DEVICE_ATTACHED_TO_DESKTOP)
      screens->push_back(Screen{static_cast<ScreenId>(number)});
  }
  return true;
}

bool ScreenCapturerWinDX::SelectScreen(ScreenId id) {
  if (id == kFullDesktopScreenId) {
    device_key_.clear();
    selected_screen_ = id;
    return true;
  }
  if (id < 0 || id > static_cast<ScreenId>(0x7FFFFFFF))
    return false;
  DISPLAY_DEVICEW device;
  std::memset(&device, 0, sizeof(device));
  device.cb = sizeof(device);
  if (!EnumDisplayDevicesW(nullptr, static_cast<DWORD>(id), &device, 0))
    return false;
  device_key_.assign(device.DeviceKey, std::find(device.DeviceKey, device.DeviceKey + 128, L'\0'));
  selected_screen_ = id;
  return true;
}

}  // namespace webrtc
