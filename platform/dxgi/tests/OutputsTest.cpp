// Outputs of a two-screen display: their desktop rectangles, the display devices that
// stand for them, a second screen's own frames, and outputs the switches spoil; the
// built-in "User32.dll" and its DPI export.

#include "platform/dxgi/tests/DxgiFixture.h"
#include "platform/win32/control/DesktopControl.h"
#include "win32/WinDesktop.h"
#include "win32/WinModule.h"

namespace kel::dxgi::test {
namespace {

class OutputsTest : public DxgiFixture {
 protected:
  OutputsTest() : DxgiFixture({{320, 200}, {200, 100}}) {}
  void TearDown() override {
    kel::win32::ResetDesktopStandIn();
    DxgiFixture::TearDown();
  }
};

TEST_F(OutputsTest, ScreensAreOutputsSideBySideAndDisplayDevices) {
  Held<ID3D11Device> device;
  Held<ID3D11DeviceContext> context;
  MakeDevice(&device, &context);
  struct Expected {
    const wchar_t* name;
    RECT rect;
  };
  // Screens are laid left to right with their tops at 0: the second starts at x = 320, where the
  // first ends, and its right edge is 320 + 200 = 520.
  const Expected expected[] = {{L"\\\\.\\DISPLAY1", {0, 0, 320, 200}},
                               {L"\\\\.\\DISPLAY2", {320, 0, 520, 100}}};
  for (UINT i = 0; i < 2; ++i) {
    Held<IDXGIOutput1> output;
    ASSERT_EQ(Output1(device.get(), i, &output), S_OK);
    DXGI_OUTPUT_DESC desc{};
    ASSERT_EQ(output->GetDesc(&desc), S_OK);
    EXPECT_EQ(std::wstring(desc.DeviceName), expected[i].name);
    EXPECT_EQ(desc.DesktopCoordinates.left, expected[i].rect.left);
    EXPECT_EQ(desc.DesktopCoordinates.top, expected[i].rect.top);
    EXPECT_EQ(desc.DesktopCoordinates.right, expected[i].rect.right);
    EXPECT_EQ(desc.DesktopCoordinates.bottom, expected[i].rect.bottom);
    EXPECT_TRUE(desc.AttachedToDesktop);
  }
  // Index 2 is the first past the end; callers that enumerate outputs rely on this code to stop.
  Held<IDXGIOutput1> none;
  EXPECT_EQ(Output1(device.get(), 2, &none), DXGI_ERROR_NOT_FOUND);

  // Display device n is output n.
  DISPLAY_DEVICEW info{};
  // EnumDisplayDevicesW needs the structure size set before the call.
  info.cb = sizeof(info);
  ASSERT_TRUE(EnumDisplayDevicesW(nullptr, 0, &info, 0));
  EXPECT_EQ(std::wstring(info.DeviceName), L"\\\\.\\DISPLAY1");
  // Compared for equality, so a missing or an extra flag fails; only the first screen is primary.
  EXPECT_EQ(info.StateFlags, DISPLAY_DEVICE_ATTACHED_TO_DESKTOP | DISPLAY_DEVICE_PRIMARY_DEVICE);
  EXPECT_FALSE(std::wstring(info.DeviceKey).empty());
  ASSERT_TRUE(EnumDisplayDevicesW(nullptr, 1, &info, 0));
  EXPECT_EQ(std::wstring(info.DeviceName), L"\\\\.\\DISPLAY2");
  EXPECT_EQ(info.StateFlags, DISPLAY_DEVICE_ATTACHED_TO_DESKTOP);
  EXPECT_FALSE(EnumDisplayDevicesW(nullptr, 2, &info, 0));
}

TEST_F(OutputsTest, EachScreenIsDuplicatedOnItsOwn) {
  Held<ID3D11Device> device;
  Held<ID3D11DeviceContext> context;
  MakeDevice(&device, &context);
  Held<IDXGIOutputDuplication> first, second;
  ASSERT_EQ(Duplicate(device.get(), 0, &first), S_OK);
  ASSERT_EQ(Duplicate(device.get(), 1, &second), S_OK);
  DXGI_OUTDUPL_FRAME_INFO info{};
  Held<IDXGIResource> frame;
  // Each new duplication has a first frame ready without any drawing, even with a zero timeout.
  // Both are taken and released here; otherwise the timeout expected from the first screen below
  // would be met by that frame instead.
  for (IDXGIOutputDuplication* d : {first.get(), second.get()}) {
    ASSERT_EQ(d->AcquireNextFrame(0, &info, frame.out()), S_OK);
    frame.Reset();
    ASSERT_EQ(d->ReleaseFrame(), S_OK);
  }
  // Drawing on screen 1 wakes its duplication only.
  ASSERT_TRUE(drawer_->FillRect(5, 5, 10, 10, 0x123456, 1));
  // The wait is short because it is expected to run out; the 2000 ms below is only an upper limit,
  // since the call returns once a frame arrives.
  EXPECT_EQ(first->AcquireNextFrame(20, &info, frame.out()), DXGI_ERROR_WAIT_TIMEOUT);
  ASSERT_EQ(second->AcquireNextFrame(2000, &info, frame.out()), S_OK);
  UINT width = 0, height = 0;
  const std::vector<uint32_t> pixels =
      ReadBack(device.get(), context.get(), frame.get(), &width, &height);
  EXPECT_EQ(width, 200u);
  EXPECT_EQ(height, 100u);
  // Coordinates are the screen's own, not the desktop's: pixel (5, 5), the filled rectangle's
  // top-left corner, is at index 5 * 200 + 5 = 1005. The fill colour has no alpha and reads back
  // with alpha 0xFF.
  EXPECT_EQ(pixels[5 * 200 + 5], 0xFF123456u);
  frame.Reset();
  EXPECT_EQ(second->ReleaseFrame(), S_OK);
}

TEST_F(OutputsTest, SwitchesSpoilChosenOutputs) {
  Switches switches;
  // The two switches fail at different stages: output 0 is still obtained and only GetDesc fails,
  // while output 1 already fails when asked for as IDXGIOutput1.
  switches.unreadableOutputs = {0};
  switches.outputsWithoutOutput1 = {1};
  SetSwitches(switches);
  Held<ID3D11Device> device;
  Held<ID3D11DeviceContext> context;
  MakeDevice(&device, &context);
  Held<IDXGIOutput1> output;
  ASSERT_EQ(Output1(device.get(), 0, &output), S_OK);
  DXGI_OUTPUT_DESC desc{};
  EXPECT_EQ(output->GetDesc(&desc), E_FAIL);
  EXPECT_EQ(Output1(device.get(), 1, &output), E_NOINTERFACE);

  // Starting from a fresh set drops both earlier lists, so output 1 can be obtained again, through
  // the same device.
  switches = Switches();
  switches.emptyOutputs = {1};
  SetSwitches(switches);
  ASSERT_EQ(Output1(device.get(), 1, &output), S_OK);
  ASSERT_EQ(output->GetDesc(&desc), S_OK);
  // An empty output still describes itself successfully; only its rectangle has no width or
  // height.
  EXPECT_EQ(desc.DesktopCoordinates.left, desc.DesktopCoordinates.right);
  EXPECT_EQ(desc.DesktopCoordinates.top, desc.DesktopCoordinates.bottom);
}

TEST_F(OutputsTest, User32OffersItsDpiExportUnlessSwitchedOff) {
  HMODULE user32 = LoadLibraryW(L"User32.dll");
  ASSERT_NE(user32, nullptr);
  // The lookup ignores case and supplies the missing ".dll". It adds no reference, so the single
  // FreeLibrary below balances LoadLibraryW.
  EXPECT_EQ(GetModuleHandleW(L"user32"), user32);
  auto set = reinterpret_cast<PFN_SetThreadDpiAwarenessContext>(
      GetProcAddress(user32, "SetThreadDpiAwarenessContext"));
  ASSERT_NE(set, nullptr);
  // The call returns the context it replaces, so each result shows the previous setting: unaware
  // at first, then the per-monitor value just set.
  EXPECT_EQ(set(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE), DPI_AWARENESS_CONTEXT_UNAWARE);
  EXPECT_EQ(set(DPI_AWARENESS_CONTEXT_SYSTEM_AWARE), DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE);
  EXPECT_EQ(GetProcAddress(user32, "SetProcessDpiAwarenessContext"), nullptr);

  kel::win32::DesktopSwitches switches;
  switches.dpiAwarenessExported = false;
  kel::win32::SetDesktopSwitches(switches);
  EXPECT_EQ(GetProcAddress(user32, "SetThreadDpiAwarenessContext"), nullptr);
  // Read straight after the failed lookup, before another call can change the thread's last error.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  EXPECT_TRUE(FreeLibrary(user32));
  EXPECT_EQ(LoadLibraryW(L"User32.dll"), user32);  // built in: never unloaded
}

}  // namespace
}  // namespace kel::dxgi::test
