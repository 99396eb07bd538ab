// Desktop duplication of one X screen: XShm copies of its root, XDamage for changes,
// RandR for size changes.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <utility>

#include "platform/dxgi/Objects.h"
#include "win32/WinTime.h"

namespace kel::dxgi {
namespace {

// The longest real slice of one wait, so that a host clock advanced by another thread
// is seen soon.
constexpr int kWaitSliceMilliseconds = 10;

// Outputs duplicated now, by display and screen: one duplication per output.
struct LiveOutputs {
  std::mutex lock;
  std::set<std::pair<std::string, UINT>> outputs;
};

LiveOutputs& Duplicated() {
  static LiveOutputs* live = new LiveOutputs;
  return *live;
}

int64_t HostUnix100ns() {
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  const int64_t since1601 =
      (static_cast<int64_t>(now.dwHighDateTime) << 32) | static_cast<int64_t>(now.dwLowDateTime);
  return since1601 - 116444736000000000LL;
}

// A shared-memory image the size of a screen, attached to the server.
class ShmImage final : public PixelMemory {
 public:
  // Lock of `x` held by the caller; null when the image cannot be made.
  static std::shared_ptr<ShmImage> Create(std::shared_ptr<XConnection> x,
                                          int screen,
                                          unsigned width,
                                          unsigned height) {
    std::shared_ptr<ShmImage> image(new ShmImage(std::move(x)));
    Display* display = image->x_->display();
    Visual* visual = DefaultVisual(display, screen);
    const int depth = DefaultDepth(display, screen);
    // Four bytes per pixel, B G R then padding in memory: the desktop format.
    if (depth != 24 || visual->c_class != TrueColor || visual->red_mask != 0xFF0000 ||
        visual->green_mask != 0xFF00 || visual->blue_mask != 0xFF)
      return nullptr;
    image->image_ = XShmCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, nullptr,
                                    &image->segment_, width, height);
    if (!image->image_ || image->image_->bits_per_pixel != 32 ||
        image->image_->byte_order != LSBFirst)
      return nullptr;
    const size_t bytes = static_cast<size_t>(image->image_->bytes_per_line) * height;
    image->segment_.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (image->segment_.shmid < 0)
      return nullptr;
    void* memory = shmat(image->segment_.shmid, nullptr, 0);
    // Removed at once: the segment ends when both sides have detached, also after a crash.
    shmctl(image->segment_.shmid, IPC_RMID, nullptr);
    if (memory == reinterpret_cast<void*>(-1))
      return nullptr;
    image->segment_.shmaddr = image->image_->data = static_cast<char*>(memory);
    image->segment_.readOnly = False;
    XConnection::ClearErrors();
    if (!XShmAttach(display, &image->segment_))
      return nullptr;
    XSync(display, False);
    if (XConnection::LastErrorCode() != 0 || image->x_->dead())
      return nullptr;
    image->attached_ = true;
    return image;
  }

  ~ShmImage() override {
    if (attached_) {
      std::lock_guard<std::mutex> guard(x_->lock());
      if (!x_->dead()) {
        XShmDetach(x_->display(), &segment_);
        XSync(x_->display(), False);
      }
    }
    if (image_) {
      image_->data = nullptr;  // the segment is not Xlib's to free
      XDestroyImage(image_);
    }
    if (segment_.shmaddr)
      shmdt(segment_.shmaddr);
  }

  uint8_t* data() override { return reinterpret_cast<uint8_t*>(image_->data); }
  uint32_t pitch() const override { return static_cast<uint32_t>(image_->bytes_per_line); }
  XImage* image() { return image_; }

 private:
  explicit ShmImage(std::shared_ptr<XConnection> x) : x_(std::move(x)) {
    segment_.shmid = -1;
    segment_.shmaddr = nullptr;
  }
  std::shared_ptr<XConnection> x_;
  XShmSegmentInfo segment_{};
  XImage* image_ = nullptr;
  bool attached_ = false;
};

class Duplication final : public ComObject<IDXGIOutputDuplication> {
 public:
  Duplication(Device* device, UINT screen) : device_(device), screen_(screen) {
    device_->AddRef();
    CountLive(&LiveObjects::duplications, 1);
  }

  // Lock of the device's connection held. S_OK or why it cannot duplicate.
  HRESULT Start() {
    XConnection& x = *device_->state()->x;
    if (x.dead())
      return DXGI_ERROR_DEVICE_REMOVED;
    if (!x.hasShm() || !x.hasDamage())
      return DXGI_ERROR_UNSUPPORTED;
    Display* display = x.display();
    if (screen_ >= static_cast<UINT>(ScreenCount(display)))
      return DXGI_ERROR_NOT_FOUND;
    {
      LiveOutputs& live = Duplicated();
      std::lock_guard<std::mutex> guard(live.lock);
      key_ = {DisplayString(display), screen_};
      if (!live.outputs.insert(key_).second)
        return DXGI_ERROR_NOT_CURRENTLY_AVAILABLE;
      registered_ = true;
    }
    root_ = RootWindow(display, static_cast<int>(screen_));
    if (!RootSize(&width_, &height_))
      return x.dead() ? DXGI_ERROR_DEVICE_REMOVED : E_FAIL;
    image_ = ShmImage::Create(device_->state()->x, static_cast<int>(screen_), width_, height_);
    if (!image_)
      return x.dead() ? DXGI_ERROR_DEVICE_REMOVED : DXGI_ERROR_UNSUPPORTED;
    XConnection::ClearErrors();
    damage_ = XDamageCreate(display, root_, XDamageReportNonEmpty);
    x.Watch(damage_, root_);
    XSync(display, False);
    if (XConnection::LastErrorCode() != 0 || x.dead())
      return x.dead() ? DXGI_ERROR_DEVICE_REMOVED : DXGI_ERROR_UNSUPPORTED;
    sizeChanges_ = x.SizeChanges(root_);
    epoch_ = AccessEpoch();
    return S_OK;
  }

  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (!object)
      return E_POINTER;
    *object = nullptr;
    if (iid == IID_IUnknown || iid == IID_IDXGIObject || iid == IID_IDXGIOutputDuplication)
      return Hand(static_cast<IDXGIOutputDuplication*>(this), object);
    return E_NOINTERFACE;
  }

  HRESULT GetParent(REFIID, void** parent) override {
    if (parent)
      *parent = nullptr;
    return E_NOINTERFACE;
  }

  void GetDesc(DXGI_OUTDUPL_DESC* desc) override {
    if (!desc)
      return;
    *desc = DXGI_OUTDUPL_DESC{};
    desc->ModeDesc.Width = width_;
    desc->ModeDesc.Height = height_;
    desc->ModeDesc.RefreshRate = DXGI_RATIONAL{60, 1};
    desc->ModeDesc.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
    desc->Rotation = DXGI_MODE_ROTATION_IDENTITY;
    desc->DesktopImageInSystemMemory = FALSE;
  }

  HRESULT AcquireNextFrame(UINT timeoutMilliseconds,
                           DXGI_OUTDUPL_FRAME_INFO* frameInfo,
                           IDXGIResource** resource) override {
    if (resource)
      *resource = nullptr;
    const HRESULT result = Acquire(timeoutMilliseconds, frameInfo, resource);
    RecordAcquire(timeoutMilliseconds, result);
    return result;
  }

  HRESULT ReleaseFrame() override {
    HRESULT result = S_OK;
    {
      std::lock_guard<std::mutex> guard(device_->state()->x->lock());
      if (!acquired_) {
        result = DXGI_ERROR_INVALID_CALL;
      } else {
        acquired_ = false;
        CountLive(&LiveObjects::acquiredFrames, -1);
        if (TakeReleaseFailure())
          lost_ = true;
        if (IsLost())
          result = DXGI_ERROR_ACCESS_LOST;
      }
    }
    RecordRelease(result);
    return result;
  }

 private:
  ~Duplication() override {
    XConnection& x = *device_->state()->x;
    {
      std::lock_guard<std::mutex> guard(x.lock());
      if (damage_) {
        x.Unwatch(damage_);
        if (!x.dead())
          XDamageDestroy(x.display(), damage_);
      }
    }
    if (acquired_)
      CountLive(&LiveObjects::acquiredFrames, -1);
    if (registered_) {
      LiveOutputs& live = Duplicated();
      std::lock_guard<std::mutex> guard(live.lock);
      live.outputs.erase(key_);
    }
    image_.reset();  // takes the connection's lock itself
    CountLive(&LiveObjects::duplications, -1);
    device_->Release();
  }

  // Lock held.
  bool RootSize(unsigned* width, unsigned* height) {
    XConnection& x = *device_->state()->x;
    Window root = 0;
    int px = 0, py = 0;
    unsigned border = 0, depth = 0;
    return XGetGeometry(x.display(), root_, &root, &px, &py, width, height, &border, &depth) &&
           !x.dead();
  }

  // Lock held. Lost for good once the server went away, the screen's size changed,
  // LoseAccess was called or a scripted release failed.
  bool IsLost() {
    XConnection& x = *device_->state()->x;
    if (lost_)
      return true;
    if (x.dead() || AccessEpoch() != epoch_) {
      lost_ = true;
    } else if (x.SizeChanges(root_) != sizeChanges_) {
      sizeChanges_ = x.SizeChanges(root_);
      unsigned width = 0, height = 0;
      if (!RootSize(&width, &height) || width != width_ || height != height_)
        lost_ = true;
    }
    return lost_;
  }

  HRESULT Acquire(UINT timeoutMilliseconds,
                  DXGI_OUTDUPL_FRAME_INFO* frameInfo,
                  IDXGIResource** resource) {
    if (!frameInfo || !resource)
      return E_INVALIDARG;
    XConnection& x = *device_->state()->x;
    std::lock_guard<std::mutex> guard(x.lock());
    if (acquired_)
      return DXGI_ERROR_INVALID_CALL;
    HRESULT scripted = S_OK;
    if (TakeAcquireFailure(&scripted)) {
      if (scripted == DXGI_ERROR_ACCESS_LOST)
        lost_ = true;
      return scripted;
    }
    x.DrainEvents();
    if (IsLost())
      return DXGI_ERROR_ACCESS_LOST;
    unsigned changes = x.TakeDamage(damage_);
    if (delivered_ && changes == 0) {
      // Nothing new: wait for damage until the time-out passes on the host clock or in
      // real time (the desktop is real I/O, which a manual clock does not hold up), or
      // until the real-time bound a test set.
      const DWORD start = GetTickCount();
      DWORD realLimit = timeoutMilliseconds;
      const DWORD realCap = CurrentSwitches().acquireRealWaitCap;
      if (realCap != 0 && realCap < realLimit)
        realLimit = realCap;
      const auto realStart = std::chrono::steady_clock::now();
      for (;;) {
        const DWORD waited = GetTickCount() - start;
        const long long realWaited = std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::steady_clock::now() - realStart)
                                         .count();
        if (waited >= timeoutMilliseconds || realWaited >= static_cast<long long>(realLimit))
          return DXGI_ERROR_WAIT_TIMEOUT;
        long long slice = std::min<long long>(timeoutMilliseconds - waited, kWaitSliceMilliseconds);
        slice = std::min<long long>(slice, realLimit - realWaited);
        pollfd watch{ConnectionNumber(x.display()), POLLIN, 0};
        poll(&watch, 1, static_cast<int>(std::max<long long>(slice, 1)));
        x.DrainEvents();
        if (IsLost())
          return DXGI_ERROR_ACCESS_LOST;
        changes = x.TakeDamage(damage_);
        if (changes > 0)
          break;
      }
    }
    // Clear the damage first: a change made while the image is copied reports anew.
    XDamageSubtract(x.display(), damage_, None, None);
    XConnection::ClearErrors();
    if (!XShmGetImage(x.display(), root_, image_->image(), 0, 0, AllPlanes) ||
        XConnection::LastErrorCode() != 0 || x.dead()) {
      lost_ = true;  // the root no longer matches the image (or the server is gone)
      return DXGI_ERROR_ACCESS_LOST;
    }
    *frameInfo = DXGI_OUTDUPL_FRAME_INFO{};
    frameInfo->LastPresentTime = HostUnix100ns();
    frameInfo->AccumulatedFrames = delivered_ ? changes : 1;
    delivered_ = true;
    acquired_ = true;
    CountLive(&LiveObjects::acquiredFrames, 1);
    D3D11_TEXTURE2D_DESC desc{};
    desc.Width = width_;
    desc.Height = height_;
    desc.MipLevels = 1;
    desc.ArraySize = 1;
    desc.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
    desc.SampleDesc.Count = 1;
    desc.Usage = D3D11_USAGE_DEFAULT;
    desc.BindFlags = D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE;
    auto* texture = new Texture(device_, desc, image_, true);
    *resource = static_cast<IDXGIResource*>(texture);
    return S_OK;
  }

  Device* device_;
  UINT screen_;
  std::pair<std::string, UINT> key_;
  bool registered_ = false;
  Window root_ = 0;
  unsigned width_ = 0, height_ = 0;
  std::shared_ptr<ShmImage> image_;
  Damage damage_ = 0;
  unsigned sizeChanges_ = 0;
  unsigned epoch_ = 0;
  bool delivered_ = false;
  bool acquired_ = false;
  bool lost_ = false;
};

}  // namespace

HRESULT CreateDuplication(Device* device, UINT screen, IDXGIOutputDuplication** duplication) {
  auto* made = new Duplication(device, screen);
  HRESULT result;
  {
    std::lock_guard<std::mutex> guard(device->state()->x->lock());
    result = made->Start();
  }
  if (FAILED(result)) {
    made->Release();
    return result;
  }
  *duplication = made;
  return S_OK;
}

}  // namespace kel::dxgi
