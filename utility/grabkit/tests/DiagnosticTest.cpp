// The diagnostic routine: bounded runs, its console lines, and frames saved only when
// the setting asks, into a private folder, at most 20 files.

#include <gtest/gtest.h>
#include <stb_image.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "utility/grabkit/tests/GrabkitFixture.h"

namespace grabkit::test {
namespace {

// The registry values of the routine's settings, through the host's settings.
class Diagnostic : public GrabkitFixture {
 protected:
  std::string Settings() override {
    return std::string(R"({"registry": {"SOFTWARE\\Vorant\\Quillon\\Grabkit": {)") + values_ +
           "}}}";
  }
  std::string RunTestDX() {
    ::testing::internal::CaptureStdout();
    Utility_TestDX();
    return ::testing::internal::GetCapturedStdout();
  }
  std::string ImageFolder() const { return dataRoot() + "/D/tmp/image"; }
  std::vector<std::string> Images() const {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(ImageFolder(), ec))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string values_ = R"("MaxFrames": "6")";
};

TEST_F(Diagnostic, RunsBoundedAcrossLossesWithoutSavingByDefault) {
  // An unchanging desktop: every other acquisition times out, which counts as a loss
  // and starts the routine again; the bound ends it.
  EXPECT_EQ(RunTestDX(), "");
  const kel::dxgi::CallRecord calls = kel::dxgi::Calls();
  EXPECT_EQ(calls.acquireNextFrame.size(), 6u);
  EXPECT_EQ(calls.duplicateOutput.size(), 3u);
  for (const kel::dxgi::AcquireCall& call : calls.acquireNextFrame)
    EXPECT_EQ(call.timeoutMilliseconds, 500u);
  EXPECT_EQ(calls.releaseFrame.size(), 3u);  // every acquired frame went back
  EXPECT_TRUE(Images().empty());
  EXPECT_FALSE(std::filesystem::exists(ImageFolder()));
  EXPECT_EQ(kel::win32::DesktopCalls().coInitialize, 1);
  EXPECT_EQ(kel::win32::DesktopCalls().coUninitialize, 1);
}

TEST_F(Diagnostic, PrintsTheFailingStepAndEnds) {
  struct Case {
    const char* name;
    void (*fault)(kel::dxgi::Switches*);
    std::string output;
  };
  const std::vector<Case> cases = {
      {"no driver type",
       [](kel::dxgi::Switches* s) {
         s->failingDriverTypes = {D3D_DRIVER_TYPE_HARDWARE, D3D_DRIVER_TYPE_WARP,
                                  D3D_DRIVER_TYPE_REFERENCE};
       },
       "error    add:1    code:887a0004\ninit fail\n"},
      {"no output 1", [](kel::dxgi::Switches* s) { s->outputsWithoutOutput1 = {0}; },
       "error    add:5    code:80004002\ninit fail\n"},
      {"duplication refused",
       [](kel::dxgi::Switches* s) {
         s->duplicateOutputFailure = DXGI_ERROR_NOT_CURRENTLY_AVAILABLE;
       },
       "error    add:6    code:887a0022\ninit fail\n"},
      {"release fails: a loss, then the bound",
       [](kel::dxgi::Switches* s) { s->releaseFailures = 1; }, "DoneWithFrame fail\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kel::dxgi::Switches switches;
    switches.acquireRealWaitCap = 40;
    c.fault(&switches);
    kel::dxgi::SetSwitches(switches);
    EXPECT_EQ(RunTestDX(), c.output);
    EXPECT_EQ(kel::dxgi::Live().devices, 0);
    EXPECT_EQ(kel::dxgi::Live().acquiredFrames, 0);
  }
}

class DiagnosticSaving : public Diagnostic {
 protected:
  DiagnosticSaving() { values_ = R"("SaveImages": "1", "MaxFrames": "400")"; }
};

TEST_F(DiagnosticSaving, SavesEveryTenthFrameAsPngIntoAPrivateFolderAtMostTwentyFiles) {
  // Frames come one per restart on an unchanging desktop: 200 frames in 400
  // acquisitions, so 20 tenth frames; the first is saved before anything is drawn.
  ASSERT_TRUE(drawer_->FillRect(10, 10, 20, 20, 0x00FF00));
  kel::dxgi::Switches switches;
  switches.acquireRealWaitCap = 1;
  kel::dxgi::SetSwitches(switches);
  EXPECT_EQ(RunTestDX(), "");
  std::vector<std::string> want;
  for (int i = 0; i < 20; ++i) {
    char name[16];
    std::snprintf(name, sizeof(name), "%04d.png", i);
    want.push_back(name);
  }
  EXPECT_EQ(Images(), want);
  struct stat st;
  ASSERT_EQ(stat(ImageFolder().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  int width = 0, height = 0, channels = 0;
  unsigned char* pixels =
      stbi_load((ImageFolder() + "/0000.png").c_str(), &width, &height, &channels, 4);
  ASSERT_NE(pixels, nullptr);
  EXPECT_EQ(width, kWidth);
  EXPECT_EQ(height, kHeight);
  const unsigned char* green = pixels + (size_t{15} * kWidth + 15) * 4;
  EXPECT_EQ(green[0], 0x00);
  EXPECT_EQ(green[1], 0xFF);
  EXPECT_EQ(green[2], 0x00);
  EXPECT_EQ(green[3], 0xFF);
  stbi_image_free(pixels);
}

}  // namespace
}  // namespace grabkit::test
