// The browser control without a browser: its child window is made once, relays the
// browser's messages (with their records) to the call window and lets every other message
// pass, follows the control's position, and scripts before any load are dropped.
#include <memory>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "callwindow/window/CallWindowMessages.h"
#include "callwindow/window/browser/CefCtrl.h"
#include "platform/host/control/HostControl.h"
#include "platform/testkit/HostFixture.h"
#include "platform/winuser/control/WinUserControl.h"

namespace {

// One message as the owner window received it. The procedure copies the part a test compares into
// `text` (the title, the command, or the id in decimal) because it takes the posted record at
// once, so nothing of the record is left for the test to read later.
struct Relayed {
  UINT message = 0;
  LPARAM lParam = 0;
  std::wstring text;
};

// Guards both the pointer and the vector behind it: the window procedure appends while a test body
// may be copying.
std::mutex g_mutex;
std::vector<Relayed>* g_relayed = nullptr;

LRESULT OwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // The upper bound is WM_USER + 100 instead of the browser's last message, so a message in that
  // range which the child should have kept is recorded too and changes the count a test checks.
  if (message < WM_CEF_CREATED || message > WM_USER + 100)
    return DefWindowProcW(window, message, wParam, lParam);
  Relayed r;
  r.message = message;
  r.lParam = lParam;
  if (message == WM_CEF_TITLE)
    r.text = callwindow::TakeTitle(wParam, lParam);
  else if (message == WM_CEF_EXEC)
    r.text = callwindow::TakeRecord<CefExec_Args>(wParam)->command;
  else if (message == WM_CEF_AJAX)
    r.text = std::to_wstring(callwindow::TakeRecord<CefAjax_Args>(wParam)->id);
  std::lock_guard<std::mutex> guard(g_mutex);
  // Null outside a test's lifetime. A message handled then is still taken above, so its record is
  // not left without an owner, but it is not recorded.
  if (g_relayed)
    g_relayed->push_back(r);
  return 0;
}

class CefCtrlTest : public kelhost::HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    {
      std::lock_guard<std::mutex> guard(g_mutex);
      g_relayed = &relayed_;
    }
    // The window and the control are made on queue 1, and the tests make their control calls
    // through the same queue, because a Win32 window belongs to the thread that created it.
    kelhost::RunOnQueue(1, [this] {
      WNDCLASSEXW wc{};
      wc.cbSize = sizeof wc;
      wc.lpfnWndProc = OwnerProc;
      wc.lpszClassName = L"CefCtrlTestOwner";
      RegisterClassExW(&wc);
      owner_ = CreateWindowExW(0, L"CefCtrlTestOwner", L"", 0, 100, 100, 800, 600, nullptr, nullptr,
                               nullptr, nullptr);
      manager_.reset(new DuiLib::CPaintManagerUI());
      manager_->Init(owner_);
      control_ = new DuiLib::CCefCtrlUI();
      manager_->AttachDialog(control_);
    });
  }
  void TearDown() override {
    kelhost::RunOnQueue(1, [this] {
      // The manager goes first, and the control with it, while the owner window still exists.
      // Destroying the owner first would destroy its child windows too and leave the control with
      // a dead handle.
      manager_.reset();
      DestroyWindow(owner_);
    });
    {
      std::lock_guard<std::mutex> guard(g_mutex);
      g_relayed = nullptr;
    }
    HostFixture::TearDown();
  }
  std::vector<Relayed> Relayed_() {
    // Wait before locking: the window procedure needs the same mutex to record, so waiting with it
    // held could block the messages being waited for. The result is a copy, which the test reads
    // without the lock.
    kelhost::WaitIdle();
    std::lock_guard<std::mutex> guard(g_mutex);
    return relayed_;
  }

  HWND owner_ = nullptr;
  std::unique_ptr<DuiLib::CPaintManagerUI> manager_;
  DuiLib::CCefCtrlUI* control_ = nullptr;
  std::vector<Relayed> relayed_;
};

TEST_F(CefCtrlTest, MakesOneChildWindowAndFollowsTheControlsPosition) {
  HWND first = nullptr;
  HWND second = nullptr;
  kelhost::RunOnQueue(1, [&] {
    EXPECT_EQ(L"CefCtrl", control_->GetClass());
    control_->CreateBrowser(L"http://127.0.0.1:9/call", {{L"user", L"a"}});
    first = control_->ChildWindow();
    // The second call brings another address and no values, yet the first window and the first
    // call's `user` value must both survive it.
    control_->CreateBrowser(L"http://127.0.0.1:9/other", {});
    second = control_->ChildWindow();
  });
  ASSERT_NE(nullptr, first);
  EXPECT_EQ(first, second);
  ASSERT_TRUE(control_->Handler());
  EXPECT_EQ(L"a", control_->Handler()->StartupValues().at(L"user"));
  kelhost::WindowInfo info;
  ASSERT_TRUE(kelhost::ReadWindow(first, &info));
  EXPECT_EQ(owner_, info.parent);
  EXPECT_EQ(L"CefCtrlWnd", info.className);
  EXPECT_EQ(L"CefCtrl", info.title);
  EXPECT_TRUE(info.style & WS_CHILD);
  // Counts over the whole window list, so a second child that the control made without keeping its
  // handle would also be found.
  size_t windows = 0;
  for (const auto& w : kelhost::ListWindows())
    windows += w.className == L"CefCtrlWnd" ? 1 : 0;
  EXPECT_EQ(1u, windows);

  kelhost::RunOnQueue(1, [&] { control_->SetPos(RECT{10, 20, 410, 320}); });
  ASSERT_TRUE(kelhost::ReadWindow(first, &info));
  EXPECT_EQ(400, info.rect.right - info.rect.left);
  EXPECT_EQ(300, info.rect.bottom - info.rect.top);
  // 100 + 10 across, and 100 + 20 down for the top.
  EXPECT_EQ(110, info.rect.left);  // relative to the owner at 100,100
  EXPECT_EQ(120, info.rect.top);
  // An empty position leaves the window where it is.
  kelhost::RunOnQueue(1, [&] { control_->SetPos(RECT{0, 0, 0, 50}); });
  // That rectangle is 50 high but has no width, and one missing dimension is enough: the width
  // stays 400.
  ASSERT_TRUE(kelhost::ReadWindow(first, &info));
  EXPECT_EQ(400, info.rect.right - info.rect.left);
}

TEST_F(CefCtrlTest, RelaysTheBrowsersMessagesWithTheirRecordsAndNothingElse) {
  HWND child = nullptr;
  kelhost::RunOnQueue(1, [&] {
    control_->CreateBrowser(L"http://127.0.0.1:9/call", {});
    child = control_->ChildWindow();
    control_->ExecuteJavaScript(L"dropped();");  // no load yet: nothing to run it in
  });
  ASSERT_NE(nullptr, child);
  auto exec = std::make_unique<CefExec_Args>();
  exec->command = L"close_wnd";
  // The record is given up here and belongs to the receiver once posted.
  ASSERT_TRUE(callwindow::PostRecord(child, WM_CEF_EXEC, std::move(exec)));
  auto ajax = std::make_unique<CefAjax_Args>();
  ajax->id = 12;
  ASSERT_TRUE(callwindow::PostRecord(child, WM_CEF_AJAX, std::move(ajax)));
  ASSERT_TRUE(callwindow::PostTitle(child, L"\u901a\u8bdd"));
  PostMessageW(child, WM_CEF_CREATED, 0, 0);
  PostMessageW(child, WM_CEF_LOADEND, 0, 0);
  PostMessageW(child, WM_USER + 50, 0, 0);  // not the browser's: stays with the child
  auto got = Relayed_();
  // Six messages were posted to the child and five arrive. Posted messages keep their order, so
  // each index below matches the order of posting.
  ASSERT_EQ(5u, got.size());
  EXPECT_EQ(WM_CEF_EXEC, got[0].message);
  EXPECT_EQ(L"close_wnd", got[0].text);
  EXPECT_EQ(WM_CEF_AJAX, got[1].message);
  EXPECT_EQ(L"12", got[1].text);
  EXPECT_EQ(WM_CEF_TITLE, got[2].message);
  EXPECT_EQ(L"\u901a\u8bdd", got[2].text);
  // One more than the title's two characters, passed on by the child unchanged.
  EXPECT_EQ(3, got[2].lParam);
  EXPECT_EQ(WM_CEF_CREATED, got[3].message);
  EXPECT_EQ(WM_CEF_LOADEND, got[4].message);
}

}  // namespace
