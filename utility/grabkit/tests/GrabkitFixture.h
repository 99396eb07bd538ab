// A test's own Xvfb (two screens, sides no multiple of 32) with the DXGI stand-in
// pointed at it, a host with a manual clock for the log and the registry, and a
// callback that records what a capturer hands it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/dxgi/control/DxgiControl.h"
#include "platform/dxgi/testkit/XvfbServer.h"
#include "platform/testkit/HostFixture.h"
#include "platform/win32/control/DesktopControl.h"
#include "utility/grabkit/Grabkit.h"

namespace grabkit::test {

// Heap memory standing in for the caller's shared block.
class TestMemory : public webrtc::SharedMemory {
 public:
  TestMemory(size_t size, int id) : TestMemory(std::make_unique<std::vector<uint8_t>>(size), id) {}

 private:
  TestMemory(std::unique_ptr<std::vector<uint8_t>> bytes, int id)
      : SharedMemory(bytes->data(), bytes->size(), kInvalidHandle, id), bytes_(std::move(bytes)) {}
  std::unique_ptr<std::vector<uint8_t>> bytes_;
};

class RecordingCallback : public webrtc::DesktopCapturer::Callback {
 public:
  // Offer shared memory (of `offerSize` bytes; 0: of the size asked) or none.
  bool offerMemory = false;
  size_t offerSize = 0;
  std::vector<size_t> memoryAsked;
  std::vector<std::unique_ptr<webrtc::DesktopFrame>> frames;  // null entries: no frame

  std::unique_ptr<webrtc::SharedMemory> CreateSharedMemory(size_t size) override {
    memoryAsked.push_back(size);
    if (!offerMemory)
      return nullptr;
    return std::make_unique<TestMemory>(offerSize ? offerSize : size,
                                        static_cast<int>(memoryAsked.size()));
  }
  void OnCaptureCompleted(std::unique_ptr<webrtc::DesktopFrame> frame) override {
    frames.push_back(std::move(frame));
  }
  webrtc::DesktopFrame* last() const { return frames.empty() ? nullptr : frames.back().get(); }
};

inline std::string RegionText(const webrtc::DesktopRegion& region) {
  std::string s;
  for (const webrtc::DesktopRect& r : region.Rects())
    s += "(" + std::to_string(r.left()) + "," + std::to_string(r.top()) + "," +
         std::to_string(r.right()) + "," + std::to_string(r.bottom()) + ") ";
  return s.empty() ? "(none)" : s;
}

// The pixel at (x, y) of a frame as 0xRRGGBB.
inline uint32_t FramePixel(const webrtc::DesktopFrame& frame, int x, int y) {
  const uint8_t* p = frame.GetFrameDataAtPos(webrtc::DesktopVector(x, y));
  return (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
}

class GrabkitFixture : public kelhost::HostFixture {
 protected:
  static constexpr int kWidth = 330;
  static constexpr int kHeight = 250;
  static constexpr int kSecondWidth = 200;
  static constexpr int kSecondHeight = 120;

  GrabkitFixture() : server_({{kWidth, kHeight}, {kSecondWidth, kSecondHeight}}) {}

  void SetUp() override {
    kelhost::HostFixture::SetUp();
    std::string error;
    ASSERT_TRUE(server_.Start(&error)) << error;
    ASSERT_TRUE(kel::dxgi::UseDisplay(server_.display()));
    kel::dxgi::ResetStandIn();
    kel::win32::ResetDesktopStandIn();
    // The host's clock is manual: waits for damage end after a short real time.
    kel::dxgi::Switches switches;
    switches.acquireRealWaitCap = 40;
    kel::dxgi::SetSwitches(switches);
    drawer_ = std::make_unique<kel::dxgi::testkit::XDrawer>(server_.display());
    ASSERT_TRUE(drawer_->ok());
    ASSERT_TRUE(drawer_->FillRect(0, 0, kWidth, kHeight, 0x000000));
    kelhost::TakeLogLines();
  }

  void TearDown() override {
    capturer_.reset();
    drawer_.reset();
    const kel::dxgi::LiveObjects live = kel::dxgi::Live();
    EXPECT_EQ(live.devices, 0);
    EXPECT_EQ(live.duplications, 0);
    EXPECT_EQ(live.textures, 0);
    EXPECT_EQ(live.acquiredFrames, 0);
    EXPECT_EQ(kel::win32::DesktopCalls().openDesktops, 0);
    kel::dxgi::ResetStandIn();
    kel::win32::ResetDesktopStandIn();
    server_.Stop();
    kelhost::HostFixture::TearDown();
  }

  // A started capturer on `callback_`.
  void StartCapturer() {
    capturer_.reset(Utility_GetDesktopCapturer());
    ASSERT_NE(capturer_, nullptr);
    capturer_->Start(&callback_);
  }

  void SetSwitch(void (*edit)(kel::dxgi::Switches*)) {
    kel::dxgi::Switches switches = kel::dxgi::CurrentSwitches();
    edit(&switches);
    kel::dxgi::SetSwitches(switches);
  }

  std::vector<std::string> LogTexts(const std::string& function) {
    std::vector<std::string> texts;
    for (const kelhost::LogLine& line : kelhost::TakeLogLines()) {
      if (line.function == function)
        texts.push_back(line.text);
    }
    return texts;
  }

  kel::dxgi::testkit::XvfbServer server_;
  std::unique_ptr<kel::dxgi::testkit::XDrawer> drawer_;
  RecordingCallback callback_;
  std::unique_ptr<webrtc::ScreenCapturerWinDX> capturer_;
};

}  // namespace grabkit::test
