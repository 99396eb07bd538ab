// The plug-in window base in a process without the UI kernel library.
#include "mainwindow/kelwindow/CKelWindow.h"
#include "platform/host/control/HostControl.h"
#include "platform/testkit/HostFixture.h"
#include "platform/winuser/control/WinUserControl.h"
#include "win32/WinModule.h"

namespace {

class NoKernelTest : public kelhost::HostFixture {};

TEST_F(NoKernelTest, CreateFailsAndLeavesNoWindowBehind) {
  ASSERT_EQ(GetModuleHandleW(L"KelUiKernel.dll"), nullptr);
  auto* window = new CKelWindow;
  kelhost::RunOnQueue(1, [&] {
    EXPECT_FALSE(window->Create(L"AnyLayout", L"Title", nullptr));
    EXPECT_EQ(window->GetHWND(), nullptr);
    EXPECT_EQ(window->GetRootObject(), nullptr);
    window->CenterOnMonitor();  // no window: nothing to do
  });
  EXPECT_EQ(kelhost::LiveWindowCount(), 0u);
  EXPECT_EQ(kelhost::RegisteredClassCount(), 1u);  // "KelWindow", registered by the base
  delete window;                                   // a failed window is its owner's to delete
}

}  // namespace
