// Desktop duplication over a real Xvfb: first frame at once, damage-driven frames with
// the drawn pixels, time-outs, one frame and one duplication at a time, size changes,
// scripted faults and a server that goes away.

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/dxgi/tests/DxgiFixture.h"
#include "platform/win32/control/Win32Control.h"

namespace kel::dxgi::test {
namespace {

using DuplicationTest = DxgiFixture;

constexpr uint32_t kRed = 0xFF0000;
// The three colour bytes all differ, so swapping any two channels on the way to the read-back
// would show.
constexpr uint32_t kTeal = 0x00A0B0;

TEST_F(DuplicationTest, NewDuplicationDeliversTheCurrentImageAtOnceThenWaitsForDamage) {
  // Drawn before the duplication exists, so these pixels can only come from the current image, not
  // from damage seen later.
  ASSERT_TRUE(drawer_->FillRect(10, 20, 30, 40, kRed));
  Held<ID3D11Device> device;
  Held<ID3D11DeviceContext> context;
  Held<IDXGIOutputDuplication> duplication;
  // An ASSERT inside a helper only leaves the helper; this wrapper makes the test stop too, before
  // it uses a null duplication.
  ASSERT_NO_FATAL_FAILURE(MakeDuplication(&device, &context, &duplication));
  DXGI_OUTDUPL_DESC desc{};
  duplication->GetDesc(&desc);
  EXPECT_EQ(desc.ModeDesc.Width, 320u);
  EXPECT_EQ(desc.ModeDesc.Height, 200u);
  EXPECT_EQ(desc.ModeDesc.Format, DXGI_FORMAT_B8G8R8A8_UNORM);

  // The first acquisition does not wait, even with a time-out of 0.
  DXGI_OUTDUPL_FRAME_INFO info{};
  Held<IDXGIResource> frame;
  ASSERT_EQ(duplication->AcquireNextFrame(0, &info, frame.out()), S_OK);
  EXPECT_EQ(info.AccumulatedFrames, 1u);
  EXPECT_NE(info.LastPresentTime, 0);
  UINT width = 0, height = 0;
  std::vector<uint32_t> pixels =
      ReadBack(device.get(), context.get(), frame.get(), &width, &height);
  ASSERT_EQ(width, 320u);
  ASSERT_EQ(height, 200u);
  EXPECT_EQ(pixels[20 * 320 + 10], 0xFF000000u | kRed);  // B G R A in memory, opaque
  // Pixel (x, y) is at y * 320 + x. The rectangle covers columns 10 to 39 and rows 20 to 59, so
  // this is its last pixel, and (40, 60) below lies just outside it.
  EXPECT_EQ(pixels[59 * 320 + 39], 0xFF000000u | kRed);
  EXPECT_EQ(pixels[60 * 320 + 40] & 0xFFFFFFu, drawer_->Pixel(40, 60));
  frame.Reset();
  ASSERT_EQ(duplication->ReleaseFrame(), S_OK);

  // Nothing changed: the next acquisition times out and hands out nothing.
  Held<IDXGIResource> none;
  EXPECT_EQ(duplication->AcquireNextFrame(20, &info, none.out()), DXGI_ERROR_WAIT_TIMEOUT);
  EXPECT_FALSE(none);

  // A drawn rectangle is the next frame, with its pixels.
  ASSERT_TRUE(drawer_->FillRect(100, 50, 64, 32, kTeal));
  // Here the time-out is only an upper limit, as the drawing ends the wait. It is generous for the
  // sake of slow machines.
  ASSERT_EQ(duplication->AcquireNextFrame(2000, &info, frame.out()), S_OK);
  EXPECT_GE(info.AccumulatedFrames, 1u);
  pixels = ReadBack(device.get(), context.get(), frame.get(), &width, &height);
  EXPECT_EQ(pixels[50 * 320 + 100], 0xFF000000u | kTeal);
  // The last pixel of the teal rectangle: 100 + 64 - 1 = 163 and 50 + 32 - 1 = 81.
  EXPECT_EQ(pixels[81 * 320 + 163], 0xFF000000u | kTeal);
  // The older red is still there: a frame carries the whole image, not just the part that changed.
  EXPECT_EQ(pixels[20 * 320 + 10], 0xFF000000u | kRed);
  frame.Reset();
  EXPECT_EQ(duplication->ReleaseFrame(), S_OK);

  const CallRecord calls = Calls();
  // The timed-out call is recorded as well, as entry 1 between the two that delivered a frame.
  ASSERT_EQ(calls.acquireNextFrame.size(), 3u);
  EXPECT_EQ(calls.acquireNextFrame[1].timeoutMilliseconds, 20u);
  EXPECT_EQ(calls.acquireNextFrame[1].result, DXGI_ERROR_WAIT_TIMEOUT);
}

TEST_F(DuplicationTest, FramesAreTakenOneAtATimeAndOutputsDuplicatedOnce) {
  Held<ID3D11Device> device;
  Held<ID3D11DeviceContext> context;
  Held<IDXGIOutputDuplication> duplication;
  ASSERT_NO_FATAL_FAILURE(MakeDuplication(&device, &context, &duplication));
  // Nothing has been acquired yet, so there is nothing to give back.
  EXPECT_EQ(duplication->ReleaseFrame(), DXGI_ERROR_INVALID_CALL);

  DXGI_OUTDUPL_FRAME_INFO info{};
  Held<IDXGIResource> frame;
  ASSERT_EQ(duplication->AcquireNextFrame(0, &info, frame.out()), S_OK);
  EXPECT_EQ(Live().acquiredFrames, 1);
  Held<IDXGIResource> second;
  // The frame in hand blocks the next one, and the answer is an invalid call, not a time-out.
  EXPECT_EQ(duplication->AcquireNextFrame(0, &info, second.out()), DXGI_ERROR_INVALID_CALL);
  EXPECT_FALSE(second);
  // The first frame is still held, yet the answer is E_INVALIDARG: the null info pointer is
  // checked before the held frame.
  EXPECT_EQ(duplication->AcquireNextFrame(0, nullptr, second.out()), E_INVALIDARG);

  // A second duplication of the same output waits until the first one ends.
  Held<IDXGIOutputDuplication> other;
  EXPECT_EQ(Duplicate(device.get(), 0, &other), DXGI_ERROR_NOT_CURRENTLY_AVAILABLE);
  EXPECT_FALSE(other);
  EXPECT_EQ(duplication->ReleaseFrame(), S_OK);
  // The count follows AcquireNextFrame and ReleaseFrame, not the COM reference, which is still
  // held here.
  EXPECT_EQ(Live().acquiredFrames, 0);
  frame.Reset();
  duplication.Reset();
  EXPECT_EQ(Duplicate(device.get(), 0, &other), S_OK);
  // Ending a duplication with its frame still acquired gives the frame back.
  ASSERT_EQ(other->AcquireNextFrame(0, &info, frame.out()), S_OK);
  frame.Reset();
  other.Reset();
  EXPECT_EQ(Live().acquiredFrames, 0);
  EXPECT_EQ(Live().duplications, 0);
}

TEST_F(DuplicationTest, SizeChangeLosesAccessAndTheNextDuplicationHasTheNewSize) {
  Held<ID3D11Device> device;
  Held<ID3D11DeviceContext> context;
  Held<IDXGIOutputDuplication> duplication;
  ASSERT_NO_FATAL_FAILURE(MakeDuplication(&device, &context, &duplication));
  // Uses up the frame that is ready at once, so the acquisition after the size change has to
  // notice the loss by itself.
  ASSERT_EQ(TakeFrame(duplication.get(), 0), S_OK);
  DXGI_OUTDUPL_FRAME_INFO info{};
  Held<IDXGIResource> frame;

  // Smaller than the 320 x 200 the screen started with, as Xvfb cannot grow a screen beyond that.
  ASSERT_TRUE(drawer_->SetScreenSize(250, 150));
  EXPECT_EQ(duplication->AcquireNextFrame(500, &info, frame.out()), DXGI_ERROR_ACCESS_LOST);
  // Asked twice because the loss is lasting: a lost duplication does not recover by being called
  // again.
  EXPECT_EQ(duplication->AcquireNextFrame(500, &info, frame.out()), DXGI_ERROR_ACCESS_LOST);
  EXPECT_FALSE(frame);
  // An output allows one duplication at a time, and the lost one counts until it is released.
  duplication.Reset();

  Held<IDXGIOutput1> output;
  ASSERT_EQ(Output1(device.get(), 0, &output), S_OK);
  DXGI_OUTPUT_DESC outputDesc{};
  ASSERT_EQ(output->GetDesc(&outputDesc), S_OK);
  EXPECT_EQ(outputDesc.DesktopCoordinates.right - outputDesc.DesktopCoordinates.left, 250);
  EXPECT_EQ(outputDesc.DesktopCoordinates.bottom - outputDesc.DesktopCoordinates.top, 150);
  ASSERT_EQ(output->DuplicateOutput(device.get(), duplication.out()), S_OK);
  ASSERT_EQ(duplication->AcquireNextFrame(0, &info, frame.out()), S_OK);
  UINT width = 0, height = 0;
  // Only the size matters here, so the returned pixels are dropped.
  ReadBack(device.get(), context.get(), frame.get(), &width, &height);
  EXPECT_EQ(width, 250u);
  EXPECT_EQ(height, 150u);
  frame.Reset();
  EXPECT_EQ(duplication->ReleaseFrame(), S_OK);
}

TEST_F(DuplicationTest, ServerGoneMidCaptureFailsEveryCallAndKeepsTheProcess) {
  Held<ID3D11Device> device;
  Held<ID3D11DeviceContext> context;
  MakeDevice(&device, &context);
  // Fetched while the server runs, so that the calls on it below meet a connection that has died
  // under an existing object.
  Held<IDXGIOutput1> output;
  ASSERT_EQ(Output1(device.get(), 0, &output), S_OK);
  Held<IDXGIOutputDuplication> duplication;
  ASSERT_EQ(output->DuplicateOutput(device.get(), duplication.out()), S_OK);
  ASSERT_EQ(TakeFrame(duplication.get(), 0), S_OK);
  DXGI_OUTDUPL_FRAME_INFO info{};
  Held<IDXGIResource> frame;

  drawer_.reset();
  StopServer();
  EXPECT_EQ(duplication->AcquireNextFrame(500, &info, frame.out()), DXGI_ERROR_ACCESS_LOST);
  EXPECT_FALSE(frame);
  duplication.Reset();
  // The same loss has different names: the duplication reports ACCESS_LOST, the output
  // DEVICE_REMOVED, and a new device UNSUPPORTED, since StopServer has also switched to a name
  // without a server.
  EXPECT_EQ(output->DuplicateOutput(device.get(), duplication.out()), DXGI_ERROR_DEVICE_REMOVED);
  DXGI_OUTPUT_DESC desc{};
  EXPECT_EQ(output->GetDesc(&desc), DXGI_ERROR_DEVICE_REMOVED);
  Held<ID3D11Device> another;
  EXPECT_EQ(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0,
                              D3D11_SDK_VERSION, another.out(), nullptr, nullptr),
            DXGI_ERROR_UNSUPPORTED);
  EXPECT_FALSE(another);
}

// Faults X cannot produce on demand, switched on one at a time.
struct FaultCase {
  const char* name;
  void (*arrange)(Switches&);
  HRESULT createDevice;  // of the hardware device
  HRESULT duplicate;     // DuplicateOutput of output 0
  HRESULT acquire;       // the first acquisition
  HRESULT releaseFrame;  // giving that frame back (when acquired)
  HRESULT acquireAfter;  // the next acquisition (20 ms)
};

class DuplicationFaultTest : public DxgiFixture, public ::testing::WithParamInterface<FaultCase> {};

// Walks from device to duplication to frame and stops at the first creation step expected to fail.
// The expected values after such a step are never read; the table fills them with S_OK. A failed
// acquisition does not stop the walk: it only skips ReleaseFrame.
TEST_P(DuplicationFaultTest, AnswersTheScriptedFault) {
  const FaultCase& c = GetParam();
  Switches switches;
  c.arrange(switches);
  // Has to come before the device is made, because a case may script that very step.
  SetSwitches(switches);
  Held<ID3D11Device> device;
  ASSERT_EQ(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0,
                              D3D11_SDK_VERSION, device.out(), nullptr, nullptr),
            c.createDevice);
  if (FAILED(c.createDevice))
    return;
  Held<IDXGIOutputDuplication> duplication;
  ASSERT_EQ(Duplicate(device.get(), 0, &duplication), c.duplicate);
  if (FAILED(c.duplicate)) {
    EXPECT_FALSE(duplication);
    return;
  }
  DXGI_OUTDUPL_FRAME_INFO info{};
  Held<IDXGIResource> frame;
  ASSERT_EQ(duplication->AcquireNextFrame(0, &info, frame.out()), c.acquire);
  if (SUCCEEDED(c.acquire)) {
    frame.Reset();
    EXPECT_EQ(duplication->ReleaseFrame(), c.releaseFrame);
  } else {
    EXPECT_FALSE(frame);
  }
  EXPECT_EQ(duplication->AcquireNextFrame(20, &info, frame.out()), c.acquireAfter);
  // Only OneTimeOut gets a frame from the second acquisition; it is given back here.
  if (frame) {
    frame.Reset();
    duplication->ReleaseFrame();
  }
}

// AccessLostOnAcquire and OneTimeOut both script a single failure but go on differently: the loss
// sticks and the second acquisition fails too, while the time-out passes and a frame follows. A
// failed ReleaseFrame also costs the access. HardwareFails sets no failure code and so shows the
// default, DXGI_ERROR_UNSUPPORTED.
INSTANTIATE_TEST_SUITE_P(
    Switches,
    DuplicationFaultTest,
    ::testing::Values(
        FaultCase{"HardwareFails",
                  [](Switches& s) { s.failingDriverTypes = {D3D_DRIVER_TYPE_HARDWARE}; },
                  DXGI_ERROR_UNSUPPORTED, S_OK, S_OK, S_OK, S_OK},
        FaultCase{"DuplicationRefused",
                  [](Switches& s) { s.duplicateOutputFailure = E_ACCESSDENIED; }, S_OK,
                  E_ACCESSDENIED, S_OK, S_OK, S_OK},
        FaultCase{"AccessLostOnAcquire",
                  [](Switches& s) {
                    s.acquireFailures = 1;
                    s.acquireFailure = DXGI_ERROR_ACCESS_LOST;
                  },
                  S_OK, S_OK, DXGI_ERROR_ACCESS_LOST, S_OK, DXGI_ERROR_ACCESS_LOST},
        FaultCase{"OneTimeOut",
                  [](Switches& s) {
                    s.acquireFailures = 1;
                    s.acquireFailure = DXGI_ERROR_WAIT_TIMEOUT;
                  },
                  // The frame after a scripted time-out is still the first: at once.
                  S_OK, S_OK, DXGI_ERROR_WAIT_TIMEOUT, S_OK, S_OK},
        FaultCase{"ReleaseFails", [](Switches& s) { s.releaseFailures = 1; }, S_OK, S_OK, S_OK,
                  DXGI_ERROR_ACCESS_LOST, DXGI_ERROR_ACCESS_LOST},
        FaultCase{"NoFaults", [](Switches&) {}, S_OK, S_OK, S_OK, S_OK, DXGI_ERROR_WAIT_TIMEOUT}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return info.param.name; });

TEST_F(DuplicationTest, LoseAccessEndsEveryLiveDuplicationButNotLaterOnes) {
  Held<ID3D11Device> device;
  Held<ID3D11DeviceContext> context;
  Held<IDXGIOutputDuplication> duplication;
  ASSERT_NO_FATAL_FAILURE(MakeDuplication(&device, &context, &duplication));
  DXGI_OUTDUPL_FRAME_INFO info{};
  Held<IDXGIResource> frame;
  ASSERT_EQ(duplication->AcquireNextFrame(0, &info, frame.out()), S_OK);
  // Called with a frame acquired, so that both halves of the cycle, release and acquire, have to
  // report the loss.
  LoseAccess();
  // The frame in hand is still given back, with the loss reported.
  frame.Reset();
  EXPECT_EQ(duplication->ReleaseFrame(), DXGI_ERROR_ACCESS_LOST);
  EXPECT_EQ(duplication->AcquireNextFrame(0, &info, frame.out()), DXGI_ERROR_ACCESS_LOST);
  duplication.Reset();
  // The loss belonged to the duplications alive at the time; a new one on the same device works
  // normally.
  ASSERT_EQ(Duplicate(device.get(), 0, &duplication), S_OK);
  ASSERT_EQ(duplication->AcquireNextFrame(0, &info, frame.out()), S_OK);
  frame.Reset();
  EXPECT_EQ(duplication->ReleaseFrame(), S_OK);
}

TEST_F(DuplicationTest, WaitEndsAtTheRealTimeCapWhateverTheTimeOut) {
  Switches switches;
  switches.acquireRealWaitCap = 30;
  SetSwitches(switches);
  Held<ID3D11Device> device;
  Held<ID3D11DeviceContext> context;
  Held<IDXGIOutputDuplication> duplication;
  ASSERT_NO_FATAL_FAILURE(MakeDuplication(&device, &context, &duplication));
  ASSERT_EQ(TakeFrame(duplication.get(), 0), S_OK);
  DXGI_OUTDUPL_FRAME_INFO info{};
  Held<IDXGIResource> frame;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(duplication->AcquireNextFrame(60000, &info, frame.out()), DXGI_ERROR_WAIT_TIMEOUT);
  // A loose bound on purpose: far above the capped wait, so a busy machine passes, and far below
  // the 60 s asked for, so a wait that ignored the cap would fail.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  // The record keeps the time-out the caller passed, not the capped one.
  EXPECT_EQ(Calls().acquireNextFrame.back().timeoutMilliseconds, 60000u);
}

TEST_F(DuplicationTest, RecordsKeepTheLatestCallsOnly) {
  Held<ID3D11Device> device;
  Held<ID3D11DeviceContext> context;
  Held<IDXGIOutputDuplication> duplication;
  ASSERT_NO_FATAL_FAILURE(MakeDuplication(&device, &context, &duplication));
  constexpr int kCalls = 10000;
  Switches switches;
  // Every call in the loop gets a scripted time-out in place of a real wait. The time-outs 0 to
  // 9999 ms add up to 49,995,000 ms, nearly 14 hours.
  switches.acquireFailures = kCalls;
  switches.acquireFailure = DXGI_ERROR_WAIT_TIMEOUT;
  SetSwitches(switches);
  DXGI_OUTDUPL_FRAME_INFO info{};
  Held<IDXGIResource> frame;
  // The time-out doubles as a serial number, so the last entry, 9999, proves that the newest calls
  // are the ones kept.
  for (int i = 0; i < kCalls; ++i)
    duplication->AcquireNextFrame(static_cast<UINT>(i), &info, frame.out());
  const CallRecord calls = Calls();
  // The bounds leave room for old entries to be dropped in batches; 10000 calls are well past the
  // upper one.
  EXPECT_GE(calls.acquireNextFrame.size(), 2048u);
  EXPECT_LE(calls.acquireNextFrame.size(), 4096u);
  EXPECT_EQ(calls.acquireNextFrame.back().timeoutMilliseconds, static_cast<UINT>(kCalls - 1));
}

// Time-outs count on the host clock, and never past the same time in real time.
std::atomic<uint32_t> g_ticks{0};
std::atomic<uint32_t> g_tickStep{0};
int64_t FixedUnix100ns() {
  return 0;
}
// Returns the count after the step: with a step of 20000 the readings are 20000, 40000, 60000 and
// so on, and with 0 they stay the same. The count carries on between cases, as only differences
// matter to a time-out.
uint32_t SteppingTicks() {
  return g_ticks.fetch_add(g_tickStep.load()) + g_tickStep.load();
}

TEST_F(DuplicationTest, TimeOutEndsOnTheHostClockOrInRealTimeWhicheverIsFirst) {
  struct Case {
    uint32_t tickStep;  // host milliseconds each clock reading moves on (0: frozen)
    UINT timeout;
  };
  Held<ID3D11Device> device;
  Held<ID3D11DeviceContext> context;
  Held<IDXGIOutputDuplication> duplication;
  ASSERT_NO_FATAL_FAILURE(MakeDuplication(&device, &context, &duplication));
  // Without this the waiting frame would answer the first case with S_OK at once.
  ASSERT_EQ(TakeFrame(duplication.get(), 0), S_OK);
  DXGI_OUTDUPL_FRAME_INFO info{};
  Held<IDXGIResource> frame;
  // A frozen manual clock does not hold the wait up; a clock that runs ahead ends a long
  // time-out early.
  for (const Case c : {Case{0, 40}, Case{20000, 60000}}) {
    // Set before the clock is installed, so every reading in a case moves by that case's step.
    g_tickStep = c.tickStep;
    kel::win32::SetClockSource(&FixedUnix100ns, &SteppingTicks);
    const auto start = std::chrono::steady_clock::now();
    const HRESULT hr = duplication->AcquireNextFrame(c.timeout, &info, frame.out());
    // Takes the test clock out straight after the call, before any check, so nothing later runs on
    // it.
    kel::win32::SetClockSource(nullptr, nullptr);
    EXPECT_EQ(hr, DXGI_ERROR_WAIT_TIMEOUT) << c.tickStep;
    // In the first case real time ends the 40 ms wait although the clock stands still. In the
    // second, three steps of 20000 make up the 60000, so a wait that ignored the host clock would
    // take a real minute and break this bound.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  }
}

// The capture thread waits for frames while another thread draws, reads the records
// and drops the references it was handed.
TEST_F(DuplicationTest, AcquisitionOnOneThreadSeesDrawingFromAnother) {
  Held<ID3D11Device> device;
  Held<ID3D11DeviceContext> context;
  Held<IDXGIOutputDuplication> duplication;
  ASSERT_NO_FATAL_FAILURE(MakeDuplication(&device, &context, &duplication));
  constexpr int kFrames = 5;
  std::atomic<int> delivered{0};
  // A one-place mailbox that owns the reference in it. Both threads use exchange, so each texture
  // is taken out by exactly one of them and released once.
  std::atomic<ID3D11Texture2D*> handedOver{nullptr};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  std::thread capture([&] {
    DXGI_OUTDUPL_FRAME_INFO info{};
    while (delivered.load() < kFrames && std::chrono::steady_clock::now() < deadline) {
      // Raw pointers instead of Held, because the texture's reference leaves this thread.
      IDXGIResource* frame = nullptr;
      if (duplication->AcquireNextFrame(50, &info, &frame) != S_OK)
        continue;
      ID3D11Texture2D* texture = nullptr;
      // Takes the texture's own reference before the frame's is released, so the texture outlives
      // ReleaseFrame.
      frame->QueryInterface(IID_ID3D11Texture2D, reinterpret_cast<void**>(&texture));
      frame->Release();
      duplication->ReleaseFrame();
      // The other thread owns this reference from here on.
      ID3D11Texture2D* previous = handedOver.exchange(texture);
      // Not null when the drawing thread has not emptied the mailbox since the last frame; the
      // displaced reference would otherwise leak.
      if (previous)
        previous->Release();
      ++delivered;
    }
  });
  // Draw until the capture thread has its frames (bounded in real time, so a loaded
  // machine that schedules the capture thread late still gets there).
  for (int i = 0; delivered.load() < kFrames && std::chrono::steady_clock::now() < deadline; ++i) {
    // Position and grey level change with each pass, so there is always new damage. The column
    // stays below 200, which keeps the 8-pixel square inside the 320-pixel screen.
    drawer_->FillRect(i % 200, 10, 8, 8, 0x010101u * static_cast<uint32_t>(i % 200));
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (ID3D11Texture2D* texture = handedOver.exchange(nullptr))
      texture->Release();
    // The results are ignored: the calls are here to read the counts and records while the other
    // thread changes them.
    Live();
    Calls();
  }
  // The thread uses locals of this test by reference, so it has to end first. Only then is the
  // mailbox final, and a texture left in it is released below.
  capture.join();
  if (ID3D11Texture2D* texture = handedOver.exchange(nullptr))
    texture->Release();
  EXPECT_EQ(delivered.load(), kFrames);
  EXPECT_EQ(Live().acquiredFrames, 0);
}

}  // namespace
}  // namespace kel::dxgi::test
