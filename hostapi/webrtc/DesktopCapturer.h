// Capturer interfaces of the desktop-capture kit.
//
// A capturer is used from one thread: the thread that calls Start calls Capture and the
// other operations afterwards, and the callback is called on it, inside Capture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "kel_export.h"
#include "webrtc/DesktopFrame.h"
#include "webrtc/DesktopRegion.h"
#include "webrtc/SharedMemory.h"

namespace webrtc {

typedef intptr_t WindowId;
typedef intptr_t ScreenId;
// The screen id that selects the full desktop (the capturer's default screen).
constexpr ScreenId kFullDesktopScreenId = -1;

class KEL_IFACE DesktopCapturer {
 public:
  // What the capturer calls, on the capturing thread, inside Capture.
  class KEL_IFACE Callback {
   public:
    virtual ~Callback();
    // Shared memory of `size` bytes for a new frame's pixels, handed to the capturer
    // (which gives it to the frame); null when the caller offers none.
    virtual std::unique_ptr<SharedMemory> CreateSharedMemory(size_t size) = 0;
    // One capture ended: the frame, owned by the callee from now on, or null when no
    // frame could be had.
    virtual void OnCaptureCompleted(std::unique_ptr<DesktopFrame> frame) = 0;
  };

  virtual ~DesktopCapturer();
  // Starts the capturer; `callback` is borrowed and must outlive it.
  virtual void Start(Callback* callback) = 0;
  // Captures one frame and reports it through the callback. `region` is a hint of the
  // part the caller needs; capturers may ignore it.
  virtual void Capture(const DesktopRegion& region) = 0;
  // Optional: a window left out of the capture. Ignored unless a capturer says otherwise.
  virtual void SetExcludedWindow(WindowId window) {}
};

class KEL_IFACE ScreenCapturer : public DesktopCapturer {
 public:
  struct Screen {
    ScreenId id = 0;
  };
  typedef std::vector<Screen> ScreenList;

  ~ScreenCapturer() override;
  // Optional: whether the pointer is drawn into frames. Ignored unless a capturer says
  // otherwise.
  virtual void SetDrawsCursor(bool draws) {}
  // Appends the screens that can be captured; answers whether the list could be had.
  virtual bool GetScreenList(ScreenList* screens) = 0;
  // Chooses the screen later captures take; false, keeping the previous choice, for an
  // unknown screen.
  virtual bool SelectScreen(ScreenId id) = 0;
};

}  // namespace webrtc
