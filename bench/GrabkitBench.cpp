// Desktop capture through Grabkit's capturer on a 1920 x 1080 Xvfb with a small change
// per frame, against a bare XShmGetImage and memcpy of the same screen after the same
// change; and the block differ on two 1920 x 1080 frames against a memcmp of them.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <benchmark/benchmark.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/dxgi/control/DxgiControl.h"
#include "platform/dxgi/testkit/XvfbServer.h"
#include "utility/grabkit/Grabkit.h"
#include "webrtc/Differ.h"

namespace {

// The size of both the screen and the differ's frames. At four bytes a pixel a row is 7680 bytes
// and a frame 8 294 400.
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// One Xvfb for the program, with the stand-in pointed at it and a drawing client.
struct Desktop {
  // Each step runs only if the one before it worked. If the server or the display fails, drawer
  // stays null, so callers must check ready before they call Change.
  Desktop() : server({{kWidth, kHeight}}) {
    ready = server.Start(nullptr) && kel::dxgi::UseDisplay(server.display());
    if (ready) {
      drawer = std::make_unique<kel::dxgi::testkit::XDrawer>(server.display());
      ready = drawer->ok() && drawer->FillRect(0, 0, kWidth, kHeight, 0x204060);
    }
  }
  // A 24 x 24 rectangle that moves and changes colour every frame.
  bool Change() {
    ++step;
    // x runs from 100 to 100 + 63 * 24 = 1612, so the right edge, at most 1636, stays on the
    // screen.
    return drawer->FillRect(100 + (step % 64) * 24, 500, 24, 24, (step & 1) ? 0xFF8000 : 0x0080FF);
  }
  // Declared before drawer, so it is destroyed after it: the drawing client goes before its server
  // stops.
  kel::dxgi::testkit::XvfbServer server;
  std::unique_ptr<kel::dxgi::testkit::XDrawer> drawer;
  bool ready = false;
  int step = 0;
};

// Built at the first call and shared by both capture benchmarks, so step carries on from one to
// the other.
Desktop& TheDesktop() {
  static Desktop desktop;
  return desktop;
}

class Keeper : public webrtc::DesktopCapturer::Callback {
 public:
  std::unique_ptr<webrtc::SharedMemory> CreateSharedMemory(size_t) override { return nullptr; }
  void OnCaptureCompleted(std::unique_ptr<webrtc::DesktopFrame> frame) override {
    // Only whether a frame came is kept; the frame itself is freed when this call returns.
    ok = frame != nullptr;
  }
  bool ok = false;
};

void CaptureProject(benchmark::State& state) {
  Desktop& desktop = TheDesktop();
  if (!desktop.ready) {
    state.SkipWithError("no Xvfb");
    return;
  }
  // Declared before the capturer, which is given its address, so that it outlives the capturer.
  Keeper keeper;
  std::unique_ptr<webrtc::ScreenCapturer> capturer(Utility_GetDesktopCapturer());
  capturer->Start(&keeper);
  // One capture before the loop keeps the cost of a first capture out of the timing.
  capturer->Capture(webrtc::DesktopRegion());
  for (auto _ : state) {
    desktop.Change();
    capturer->Capture(webrtc::DesktopRegion());
    if (!keeper.ok) {
      // SkipWithError does not leave the loop by itself, hence the break.
      state.SkipWithError("no frame");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}

void CaptureBaseline(benchmark::State& state) {
  Desktop& desktop = TheDesktop();
  // A connection of its own, apart from the drawer's; it is not tried when the desktop failed to
  // start.
  Display* display = desktop.ready ? XOpenDisplay(desktop.server.display().c_str()) : nullptr;
  if (!display || !XShmQueryExtension(display)) {
    state.SkipWithError("no X display with XShm");
    if (display)
      XCloseDisplay(display);
    return;
  }
  const int screen = DefaultScreen(display);
  XShmSegmentInfo segment{};
  XImage* image =
      XShmCreateImage(display, DefaultVisual(display, screen), DefaultDepth(display, screen),
                      ZPixmap, nullptr, &segment, kWidth, kHeight);
  // The image has no pixel memory yet. Its size comes from the row length Xlib chose, which is
  // known only once the image exists.
  segment.shmid =
      shmget(IPC_PRIVATE, size_t(image->bytes_per_line) * image->height, IPC_CREAT | 0600);
  segment.shmaddr = image->data = static_cast<char*>(shmat(segment.shmid, nullptr, 0));
  segment.readOnly = False;
  XShmAttach(display, &segment);
  // Waits until the server has handled the attach. Only then is the segment marked for removal, so
  // it stays usable while attached and the system frees it after the last detach, even if the
  // program ends early.
  XSync(display, False);
  shmctl(segment.shmid, IPC_RMID, nullptr);
  std::vector<uint8_t> frame(size_t(kWidth) * kHeight * 4);
  for (auto _ : state) {
    desktop.Change();
    XShmGetImage(display, RootWindow(display, screen), image, 0, 0, AllPlanes);
    // Copied row by row because the image's rows may be padded, while those of frame are packed.
    for (int y = 0; y < kHeight; ++y)
      std::memcpy(&frame[size_t(y) * kWidth * 4], image->data + size_t(y) * image->bytes_per_line,
                  size_t(kWidth) * 4);
    benchmark::DoNotOptimize(frame.data());
  }
  state.SetItemsProcessed(state.iterations());
  // The server lets go of the segment first. XDestroyImage leaves shared pixels alone, so shmdt
  // has to unmap them.
  XShmDetach(display, &segment);
  XDestroyImage(image);
  shmdt(segment.shmaddr);
  XCloseDisplay(display);
}

// Two frames that differ in a small rectangle near the end, so memcmp reads them nearly
// whole, as the differ must.
struct Frames {
  // current copies previous, so previous must stay declared first. The changed block is 16 x 16
  // pixels, and its first byte is at (1000 * 1920 + 1800) * 4 = 7 687 200, about 93% into the
  // frame.
  Frames() : previous(size_t(kWidth) * kHeight * 4, 0x40), current(previous) {
    for (int y = 1000; y < 1016; ++y)
      std::memset(&current[(size_t(y) * kWidth + 1800) * 4], 0x90, 16 * 4);
  }
  std::vector<uint8_t> previous;
  std::vector<uint8_t> current;
};

void DifferProject(benchmark::State& state) {
  Frames frames;
  webrtc::Differ differ(kWidth, kHeight, 4, kWidth * 4);
  webrtc::DesktopRegion region;
  for (auto _ : state) {
    differ.CalcDirtyRegion(frames.previous.data(), frames.current.data(), &region);
    benchmark::DoNotOptimize(&region);
  }
  // Checked after the loop, outside the timing: a differ that found nothing must not count as a
  // result.
  if (region.is_empty())
    state.SkipWithError("no region");
  // The product needs 64 bits, since 259 frames already pass the range of a 32-bit int.
  state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 4);
}

void DifferBaseline(benchmark::State& state) {
  Frames frames;
  for (auto _ : state) {
    int result = std::memcmp(frames.previous.data(), frames.current.data(), frames.previous.size());
    benchmark::DoNotOptimize(result);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 4);
}

}  // namespace

// Real time includes the wait for Xvfb, a separate process whose work this program's CPU time
// would miss. The differ runs wholly in this process and does without it.
BENCHMARK(CaptureProject)
    ->Name("Capture1080p/project")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(CaptureBaseline)
    ->Name("Capture1080p/baseline")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(DifferProject)->Name("Differ1080p/project")->Unit(benchmark::kMicrosecond);
BENCHMARK(DifferBaseline)->Name("Differ1080p/baseline")->Unit(benchmark::kMicrosecond);
