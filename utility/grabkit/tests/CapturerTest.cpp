// The screen capturer on a real Xvfb: regions, pixels, frame slots, screens, start-up
// failures, acquisition faults and a server that goes away.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "utility/grabkit/tests/GrabkitFixture.h"
#include "webrtc/DesktopGeometry.h"

namespace grabkit::test {
namespace {

using webrtc::DesktopRect;
using webrtc::DesktopRegion;
using webrtc::DesktopSize;

using Capturer = GrabkitFixture;

DesktopRegion Blocks(std::initializer_list<std::vector<int>> ltrb) {
  DesktopRegion region;
  for (const auto& v : ltrb)
    region.AddRect(DesktopRect::MakeLTRB(v[0], v[1], v[2], v[3]));
  return region;
}

TEST_F(Capturer, ReportsWholeFirstFrameThenNothingThenTheBlocksADrawingTouches) {
  StartCapturer();
  capturer_->Capture(DesktopRegion());
  ASSERT_EQ(callback_.frames.size(), 1u);
  ASSERT_NE(callback_.last(), nullptr);
  const webrtc::DesktopFrame& first = *callback_.last();
  EXPECT_TRUE(first.size().equals(DesktopSize(kWidth, kHeight)));
  EXPECT_TRUE(first.updated_region().Equals(DesktopRegion(DesktopRect::MakeWH(kWidth, kHeight))))
      << RegionText(first.updated_region());
  EXPECT_EQ(first.dpi().x(), 96);
  EXPECT_EQ(first.dpi().y(), 96);
  EXPECT_EQ(FramePixel(first, 100, 100), 0x000000u);

  capturer_->Capture(DesktopRegion());
  ASSERT_NE(callback_.last(), nullptr);
  EXPECT_TRUE(callback_.last()->updated_region().is_empty())
      << RegionText(callback_.last()->updated_region());

  // Drawn between two captures: a rectangle over four blocks and one in the partial
  // corner block (the sides, 330 x 250, are no multiple of 32).
  struct Drawn {
    int x, y, w, h;
    uint32_t rgb;
  };
  const std::vector<Drawn> drawn = {{40, 50, 30, 20, 0x123456}, {325, 245, 5, 5, 0xA0B0C0}};
  for (const Drawn& d : drawn)
    ASSERT_TRUE(drawer_->FillRect(d.x, d.y, d.w, d.h, d.rgb));
  capturer_->Capture(DesktopRegion());
  ASSERT_NE(callback_.last(), nullptr);
  const webrtc::DesktopFrame& third = *callback_.last();
  const DesktopRegion want = Blocks({{32, 32, 96, 96}, {320, 224, 330, 250}});
  EXPECT_TRUE(third.updated_region().Equals(want)) << RegionText(third.updated_region());
  for (const Drawn& d : drawn) {
    EXPECT_EQ(FramePixel(third, d.x, d.y), d.rgb);
    EXPECT_EQ(FramePixel(third, d.x + d.w - 1, d.y + d.h - 1), d.rgb);
  }
  EXPECT_EQ(FramePixel(third, 39, 50), 0x000000u);
}

TEST_F(Capturer, FramesComeFromTheCallersSharedMemoryInTwoSlotsRemadeOnlyOnASizeChange) {
  callback_.offerMemory = true;
  StartCapturer();
  for (int i = 0; i < 4; ++i)
    capturer_->Capture(DesktopRegion());
  ASSERT_EQ(callback_.frames.size(), 4u);
  const size_t bytes = size_t{kWidth} * kHeight * 4;
  EXPECT_EQ(callback_.memoryAsked, (std::vector<size_t>{bytes, bytes}));
  for (size_t i = 0; i < 4; ++i) {
    ASSERT_NE(callback_.frames[i], nullptr);
    ASSERT_NE(callback_.frames[i]->shared_memory(), nullptr);
    EXPECT_EQ(callback_.frames[i]->stride(), kWidth * 4);
    // The slots alternate: frames 0 and 2 share one block, 1 and 3 the other.
    EXPECT_EQ(callback_.frames[i]->shared_memory()->id(), static_cast<int>(i % 2) + 1);
  }

  ASSERT_TRUE(drawer_->SetScreenSize(160, 100));
  capturer_->Capture(DesktopRegion());
  ASSERT_NE(callback_.last(), nullptr);
  EXPECT_TRUE(callback_.last()->size().equals(DesktopSize(160, 100)));
  EXPECT_TRUE(
      callback_.last()->updated_region().Equals(DesktopRegion(DesktopRect::MakeWH(160, 100))));
  capturer_->Capture(DesktopRegion());
  ASSERT_NE(callback_.last(), nullptr);
  EXPECT_TRUE(callback_.last()->updated_region().is_empty());
  EXPECT_EQ(callback_.memoryAsked.size(), 4u);
  EXPECT_EQ(callback_.memoryAsked.back(), size_t{160} * 100 * 4);
}

TEST_F(Capturer, FallsBackToABasicFrameWhenNoOrTooLittleMemoryIsOffered) {
  for (size_t offer : {size_t{0}, size_t{16}}) {
    RecordingCallback callback;
    callback.offerMemory = offer != 0;
    callback.offerSize = offer;
    std::unique_ptr<webrtc::ScreenCapturerWinDX> capturer(Utility_GetDesktopCapturer());
    capturer->Start(&callback);
    capturer->Capture(DesktopRegion());
    ASSERT_NE(callback.last(), nullptr) << offer;
    EXPECT_EQ(callback.last()->shared_memory(), nullptr) << offer;
    EXPECT_TRUE(callback.last()->size().equals(DesktopSize(kWidth, kHeight)));
    EXPECT_EQ(callback.memoryAsked.size(), 1u);
  }
}

TEST_F(Capturer, SelectsScreensByDisplayDeviceNumber) {
  StartCapturer();
  webrtc::ScreenCapturer::ScreenList screens;
  EXPECT_TRUE(capturer_->GetScreenList(&screens));
  ASSERT_EQ(screens.size(), 2u);
  EXPECT_EQ(screens[0].id, 0);
  EXPECT_EQ(screens[1].id, 1);

  struct Case {
    webrtc::ScreenId id;
    bool ok;
    DesktopSize captured;  // the size the next re-made duplication gives
  };
  const std::vector<Case> cases = {
      {1, true, DesktopSize(kSecondWidth, kSecondHeight)},
      {2, false, DesktopSize(kSecondWidth, kSecondHeight)},  // past the last: kept
      {-2, false, DesktopSize(kSecondWidth, kSecondHeight)},
      {-1, true, DesktopSize(kWidth, kHeight)},
      {0, true, DesktopSize(kWidth, kHeight)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(capturer_->SelectScreen(c.id), c.ok) << c.id;
    // A restart makes the duplication again with the selection.
    capturer_->Start(&callback_);
    capturer_->Capture(DesktopRegion());
    ASSERT_NE(callback_.last(), nullptr) << c.id;
    EXPECT_TRUE(callback_.last()->size().equals(c.captured)) << c.id;
  }

  // Devices not attached to the desktop are left out of the list.
  std::vector<kel::win32::DisplayDeviceEntry> devices = kel::win32::DisplayDevices();
  ASSERT_EQ(devices.size(), 2u);
  devices[0].stateFlags = 0;
  kel::win32::SetDisplayDevices(devices);
  screens.clear();
  EXPECT_TRUE(capturer_->GetScreenList(&screens));
  ASSERT_EQ(screens.size(), 1u);
  EXPECT_EQ(screens[0].id, 1);
}

TEST_F(Capturer, CaptureBeforeAStartLogsEachTimeAndNeverCallsBack) {
  capturer_.reset(Utility_GetDesktopCapturer());
  for (int i = 0; i < 2; ++i)
    capturer_->Capture(DesktopRegion());
  EXPECT_TRUE(callback_.frames.empty());
  EXPECT_EQ(LogTexts("webrtc::ScreenCapturerWinDX::Capture"),
            (std::vector<std::string>{"Not yet initialized!", "Not yet initialized!"}));
  EXPECT_TRUE(kel::dxgi::Calls().acquireNextFrame.empty());
}

TEST_F(Capturer, StartUpFallsBackOverDriverTypesAndFailsCleanly) {
  struct Case {
    const char* name;
    std::vector<D3D_DRIVER_TYPE> failingTypes;
    HRESULT duplicateFailure;
    kel::win32::DesktopSwitches desktop;
    bool started;
    std::vector<D3D_DRIVER_TYPE> typesTried;
  };
  kel::win32::DesktopSwitches plain;
  kel::win32::DesktopSwitches busy;
  busy.setThreadDesktopError = ERROR_BUSY;
  kel::win32::DesktopSwitches denied;
  denied.setThreadDesktopError = ERROR_ACCESS_DENIED;
  kel::win32::DesktopSwitches noInput;
  noInput.openInputDesktopError = ERROR_ACCESS_DENIED;
  kel::win32::DesktopSwitches noDpiExport;
  noDpiExport.dpiAwarenessExported = false;
  const std::vector<D3D_DRIVER_TYPE> hw = {D3D_DRIVER_TYPE_HARDWARE};
  const std::vector<D3D_DRIVER_TYPE> all = {D3D_DRIVER_TYPE_HARDWARE, D3D_DRIVER_TYPE_WARP,
                                            D3D_DRIVER_TYPE_REFERENCE};
  const std::vector<Case> cases = {
      {"hardware", {}, S_OK, plain, true, hw},
      {"hardware fails: WARP", hw, S_OK, plain, true, {all[0], all[1]}},
      {"hardware and WARP fail: reference", {all[0], all[1]}, S_OK, plain, true, all},
      {"every type fails", all, S_OK, plain, false, all},
      {"duplication refused", {}, DXGI_ERROR_UNSUPPORTED, plain, false, hw},
      {"desktop busy counts as success", {}, S_OK, busy, true, hw},
      {"desktop refused", {}, S_OK, denied, false, hw},
      {"no input desktop", {}, S_OK, noInput, false, hw},
      {"no DPI export", {}, S_OK, noDpiExport, true, hw},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kel::dxgi::ResetStandIn();
    kel::dxgi::Switches switches;
    switches.acquireRealWaitCap = 40;
    switches.failingDriverTypes = c.failingTypes;
    switches.duplicateOutputFailure = c.duplicateFailure;
    kel::dxgi::SetSwitches(switches);
    kel::win32::ResetDesktopStandIn();
    kel::win32::SetDesktopSwitches(c.desktop);
    RecordingCallback callback;
    std::unique_ptr<webrtc::ScreenCapturerWinDX> capturer(Utility_GetDesktopCapturer());
    capturer->Start(&callback);

    std::vector<D3D_DRIVER_TYPE> tried;
    for (const kel::dxgi::CreateDeviceCall& call : kel::dxgi::Calls().createDevice) {
      tried.push_back(call.driverType);
      EXPECT_EQ(call.sdkVersion, 7u);
      EXPECT_EQ(call.featureLevels,
                (std::vector<D3D_FEATURE_LEVEL>{D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_1,
                                                D3D_FEATURE_LEVEL_10_0, D3D_FEATURE_LEVEL_9_1}));
    }
    EXPECT_EQ(tried, c.typesTried);
    const kel::win32::DesktopCallRecord desktopCalls = kel::win32::DesktopCalls();
    EXPECT_EQ(desktopCalls.dpiContexts.size(), c.desktop.dpiAwarenessExported ? 1u : 0u);
    if (!desktopCalls.dpiContexts.empty()) {
      EXPECT_EQ(desktopCalls.dpiContexts[0], DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE);
    }
    EXPECT_EQ(desktopCalls.openDesktops, 0);
    EXPECT_EQ(
        LogTexts("webrtc::ScreenCapturerWinDX::Start"),
        c.started ? std::vector<std::string>{} : std::vector<std::string>{"DirectX init fail!"});
    if (!c.started) {
      // Nothing of the failed start is kept.
      EXPECT_EQ(kel::dxgi::Live().devices, 0);
      EXPECT_EQ(kel::dxgi::Live().duplications, 0);
    }
    capturer->Capture(DesktopRegion());
    EXPECT_EQ(callback.frames.size(), c.started ? 1u : 0u);
    if (c.started) {
      EXPECT_NE(callback.last(), nullptr);
    } else {
      EXPECT_EQ(LogTexts("webrtc::ScreenCapturerWinDX::Capture"),
                std::vector<std::string>{"Not yet initialized!"});
    }
  }
}

TEST_F(Capturer, LogsAFailedPowerRequestOncePerCapturer) {
  kel::win32::DesktopSwitches switches;
  switches.executionStateError = ERROR_ACCESS_DENIED;
  kel::win32::SetDesktopSwitches(switches);
  for (int capturer = 0; capturer < 2; ++capturer) {
    StartCapturer();
    for (int i = 0; i < 3; ++i)
      capturer_->Capture(DesktopRegion());
    EXPECT_EQ(LogTexts("webrtc::ScreenCapturerWinDX::DonotLockScreen"),
              std::vector<std::string>{"Failed to make system & display power assertion: 5"});
  }
  const kel::win32::DesktopCallRecord calls = kel::win32::DesktopCalls();
  ASSERT_EQ(calls.executionStates.size(), 6u);
  EXPECT_EQ(calls.executionStates[0], ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED);
  EXPECT_EQ(callback_.frames.size(), 6u);
}

TEST_F(Capturer, AcquisitionFaultsReleaseEveryFrameAndTheNextCaptureSucceeds) {
  struct Case {
    const char* name;
    void (*fault)(kel::dxgi::Switches*);
    bool frame;  // the faulty capture still gives a frame
  };
  const std::vector<Case> cases = {
      {"one failed acquisition: the re-made duplication gives the frame",
       [](kel::dxgi::Switches* s) { s->acquireFailures = 1; }, true},
      {"two failed acquisitions: no frame", [](kel::dxgi::Switches* s) { s->acquireFailures = 2; },
       false},
      {"time-outs: no frame",
       [](kel::dxgi::Switches* s) {
         s->acquireFailures = 2;
         s->acquireFailure = DXGI_ERROR_WAIT_TIMEOUT;
       },
       false},
      {"a failed release after the copy: the frame still goes out",
       [](kel::dxgi::Switches* s) { s->releaseFailures = 1; }, true},
      {"an output of size 0: no frame", [](kel::dxgi::Switches* s) { s->emptyOutputs = {0}; },
       false},
  };
  StartCapturer();
  capturer_->Capture(DesktopRegion());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetSwitch(c.fault);
    // A new duplication is made on the fault's switches.
    capturer_->Start(&callback_);
    callback_.frames.clear();
    capturer_->Capture(DesktopRegion());
    ASSERT_EQ(callback_.frames.size(), 1u);
    EXPECT_EQ(callback_.last() != nullptr, c.frame);
    EXPECT_EQ(kel::dxgi::Live().acquiredFrames, 0);
    // Back to no faults: the next capture has its frame.
    kel::dxgi::Switches clean;
    clean.acquireRealWaitCap = 40;
    kel::dxgi::SetSwitches(clean);
    capturer_->Capture(DesktopRegion());
    ASSERT_EQ(callback_.frames.size(), 2u);
    ASSERT_NE(callback_.last(), nullptr);
    EXPECT_TRUE(callback_.last()->size().equals(DesktopSize(kWidth, kHeight)));
    EXPECT_EQ(kel::dxgi::Live().acquiredFrames, 0);
  }
}

TEST_F(Capturer, UnchangedDesktopMakesAtMostTwoBoundedAcquisitions) {
  StartCapturer();
  capturer_->Capture(DesktopRegion());
  const size_t before = kel::dxgi::Calls().acquireNextFrame.size();
  capturer_->Capture(DesktopRegion());
  const std::vector<kel::dxgi::AcquireCall> calls = kel::dxgi::Calls().acquireNextFrame;
  ASSERT_EQ(calls.size() - before, 2u);
  EXPECT_EQ(calls[before].timeoutMilliseconds, 500u);
  EXPECT_EQ(calls[before].result, DXGI_ERROR_WAIT_TIMEOUT);
  EXPECT_EQ(calls[before + 1].result, S_OK);  // a new duplication gives the image at once
  ASSERT_NE(callback_.last(), nullptr);
  EXPECT_TRUE(callback_.last()->updated_region().is_empty());
}

TEST_F(Capturer, ServerGoneMidCaptureGivesNoFrameAndNoCrash) {
  StartCapturer();
  capturer_->Capture(DesktopRegion());
  ASSERT_NE(callback_.last(), nullptr);
  std::unique_ptr<webrtc::DesktopFrame> kept = std::move(callback_.frames.back());
  callback_.frames.clear();
  drawer_.reset();
  server_.Stop();
  // Another test's Xvfb may take the freed display number: aim new devices at no server.
  kel::dxgi::UseDisplay("no-display-name");
  capturer_->Capture(DesktopRegion());
  ASSERT_EQ(callback_.frames.size(), 1u);
  EXPECT_EQ(callback_.last(), nullptr);
  EXPECT_EQ(kel::dxgi::Live().acquiredFrames, 0);
  // The frame handed out earlier stays readable.
  EXPECT_EQ(FramePixel(*kept, 0, 0), 0x000000u);
  capturer_.reset();
}

}  // namespace
}  // namespace grabkit::test
