// The plug-in window base on the window stand-in and the UI kernel: creation, the
// close paths, stray close requests and centring.
#include <set>

#include "framework/IKelUIComponentManager.h"
#include "mainwindow/kelwindow/CKelWindow.h"
#include "platform/host/control/HostControl.h"
#include "platform/testkit/HostFixture.h"
#include "platform/uikernel/control/UiKernelControl.h"
#include "platform/winuser/control/WinUserControl.h"
#include "win32/WinError.h"

namespace {

// What the procedure the plug-in window replaced (the class procedure) received. UI
// thread; read by the test after RunOnQueue / WaitIdle.
std::vector<UINT>& BeforeProc() {
  static std::vector<UINT> seen;
  return seen;
}

// Sees what was recorded since the last clear, so a test that needs a clean start empties the list
// first.
bool BeforeProcSaw(UINT message) {
  for (UINT m : BeforeProc())
    if (m == message)
      return true;
  return false;
}

// Becomes previousProc_ of each plug-in window, because SetWindowLongPtrW hands it back when
// PluginWindowProc takes over. It therefore records what HandleMessage passes on, and also the
// messages sent during CreateWindowExW, before the switch.
LRESULT ClassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  BeforeProc().push_back(message);
  if (message == WM_KEYDOWN && wParam == VK_ESCAPE)
    BeforeProc().push_back(0xE5C);  // marks an ESC that got through
  // The default handling matters: it turns WM_SYSCOMMAND with SC_CLOSE into a WM_CLOSE sent back
  // to the window, which is how the close box reaches HandleMessage.
  return DefWindowProcW(window, message, wParam, lParam);
}

// The test windows not yet deleted, kept up to date by TestWindow's constructor and destructor. A
// test can look up a pointer here without touching an object that may be gone.
std::set<CKelWindow*>& Live() {
  static std::set<CKelWindow*> live;
  return live;
}

class TestWindow : public CKelWindow {
 public:
  TestWindow() { Live().insert(this); }
  ~TestWindow() override { Live().erase(this); }

  // Writes a member after Close, which is valid only because Close posts its request instead of
  // deleting at once. The answer 7 differs from the base's 0, so a sender can tell that the
  // override's result came back.
  LRESULT OnUiNotify(WPARAM wParam, LPARAM lParam) override {
    ++notices;
    if (closeOnNotice)
      Close();
    ++afterClose;  // the object must still be alive here
    return 7;
  }
  void OnLayoutLoaded() override { ++layoutLoaded; }

  int notices = 0;
  int afterClose = 0;
  int layoutLoaded = 0;
  bool closeOnNotice = false;
};

class KelWindowTest : public kelhost::HostFixture {
 protected:
  void SetUp() override {
    kelhost::HostFixture::SetUp();
    BeforeProc().clear();
    // The class another library registered first: its procedure is what the plug-in
    // window's own procedure replaces.
    OnUi([] {
      // The class must exist before the first Create. CreateWindowExW then finds it by name, and
      // its windows start with ClassProc whatever RegisterPluginWindowClass does later.
      WNDCLASSEXW wc{};
      wc.cbSize = sizeof(wc);
      wc.lpfnWndProc = &ClassProc;
      wc.lpszClassName = L"KelWindow";
      ASSERT_NE(RegisterClassExW(&wc), 0);
    });
    // CloseButton sits inside Body, so finding it takes a search through descendants, not just the
    // root's children. The 300 by 200 rectangle is the size that the creation test expects.
    kelui::SetLayoutText(L"KelWindowTest", R"(<?xml version="1.0" encoding="utf-8"?>
<layout>
  <Window id="KelWindowTest" rect="0,0,300,200">
    <Panel id="Body" rect="0,0,300,200">
      <Panel id="CloseButton" rect="270,0,300,30"/>
    </Panel>
  </Window>
</layout>)");
  }

  void TearDown() override {
    kelhost::HostFixture::TearDown();
    // Walks a copy, because each delete removes its entry from Live() and would invalidate the
    // iterator of the loop.
    for (CKelWindow* left : std::set<CKelWindow*>(Live()))
      delete left;  // windows a failing test left open
    BeforeProc().clear();
  }

  // Window calls belong on queue 1, the UI thread. Callers capture locals by reference and read
  // them straight afterwards, so this relies on RunOnQueue returning only once fn has run.
  static void OnUi(const std::function<void()>& fn) { kelhost::RunOnQueue(1, fn); }

  // A created test window (null when creation failed).
  static TestWindow* Made(const wchar_t* layout = L"KelWindowTest") {
    // Must come from the heap: OnCloseRequest ends a created window with delete this.
    TestWindow* window = new TestWindow;
    bool made = false;
    OnUi([&] { made = window->Create(layout, nullptr, nullptr); });
    if (!made) {
      // Without a window no close request can ever delete the object, so it is still the caller's
      // to free.
      delete window;
      return nullptr;
    }
    return window;
  }
};

TEST_F(KelWindowTest, CreateLoadsTheLayoutIntoAHiddenPopupAndReadsItsRoot) {
  TestWindow* window = Made();
  ASSERT_NE(window, nullptr);
  HWND hwnd = window->GetHWND();
  kelhost::WindowInfo info;
  ASSERT_TRUE(kelhost::ReadWindow(hwnd, &info));
  EXPECT_EQ(info.className, L"KelWindow");
  EXPECT_EQ(info.title, L"");
  EXPECT_EQ(info.style, static_cast<DWORD>(WS_POPUP));
  EXPECT_EQ(info.exStyle, 0u);
  EXPECT_FALSE(info.shown);
  // Made 20 by 20, then given the size of the layout it holds.
  EXPECT_EQ(info.rect.right - info.rect.left, 300);
  EXPECT_EQ(info.rect.bottom - info.rect.top, 200);
  ASSERT_NE(window->GetRootObject(), nullptr);
  EXPECT_EQ(window->layoutLoaded, 1);
  OnUi([&] {
    EXPECT_NE(window->FindControl(L"CloseButton"), nullptr);
    EXPECT_EQ(window->FindControl(L"Missing"), nullptr);
    EXPECT_EQ(window->FindControl(nullptr), nullptr);
    // 2312 is UI_MSG_LAYOUT_LOADED. Create called OnLayoutLoaded directly for the first count;
    // this message brings the second.
    EXPECT_EQ(SendMessageW(hwnd, 2312, 0, 0), 0);  // the layout was loaded again
    // Refused at once because hwnd_ is set, before anything is made; the handle and the window
    // count checked below stay the same.
    EXPECT_FALSE(window->Create(L"KelWindowTest", L"Second", nullptr));
  });
  EXPECT_EQ(window->layoutLoaded, 2);
  EXPECT_EQ(window->GetHWND(), hwnd);
  EXPECT_EQ(kelhost::LiveWindowCount(), 1u);
  OnUi([&] { window->Close(); });
  kelhost::WaitIdle();
  EXPECT_TRUE(Live().empty());
  EXPECT_FALSE(IsWindow(hwnd));
}

TEST_F(KelWindowTest, EscAndTheCloseCommandsCloseAtTheNextLoopPassWithoutReachingThePreviousProc) {
  struct Case {
    const char* name;
    std::function<void(HWND)> ask;  // on the UI thread
  };
  // Each case ends in HandleMessage calling Close. The sent ones get there inside the call, the
  // close box by way of ClassProc's default handling, and the posted WM_CLOSE and the key only
  // when the queue delivers them, after which the close request needs a further pass.
  const Case cases[] = {
      {"WM_CLOSE sent", [](HWND w) { SendMessageW(w, WM_CLOSE, 0, 0); }},
      {"WM_CLOSE posted", [](HWND w) { PostMessageW(w, WM_CLOSE, 0, 0); }},
      {"close box", [](HWND w) { SendMessageW(w, WM_SYSCOMMAND, SC_CLOSE, 0); }},
      {"ESC key",
       [](HWND w) {
         // PostKeyDown names no window, so the focus decides who receives the key.
         SetFocus(w);
         kelhost::PostKeyDown(VK_ESCAPE);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestWindow* window = Made();
    ASSERT_NE(window, nullptr);
    HWND hwnd = window->GetHWND();
    // Drops the messages of the creation, leaving only those caused by the close.
    BeforeProc().clear();
    OnUi([&] {
      c.ask(hwnd);
      EXPECT_TRUE(Live().count(window));  // not while the asking handler runs
      EXPECT_TRUE(IsWindow(hwnd));
    });
    kelhost::WaitIdle();
    EXPECT_FALSE(Live().count(window));
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_FALSE(BeforeProcSaw(WM_CLOSE));
    EXPECT_FALSE(BeforeProcSaw(0xE5C));
    // DestroyWindow runs in OnCloseRequest while the object is still alive and routed, so
    // WM_DESTROY is forwarded as usual. It also shows that the recorder was working when WM_CLOSE
    // and ESC were found absent.
    EXPECT_TRUE(BeforeProcSaw(WM_DESTROY));
  }
  // Other keys go on to the previous procedure.
  TestWindow* window = Made();
  ASSERT_NE(window, nullptr);
  OnUi([&] {
    SendMessageW(window->GetHWND(), WM_KEYDOWN, VK_RETURN, 0);
    window->Close();
  });
  EXPECT_TRUE(BeforeProcSaw(WM_KEYDOWN));
  kelhost::WaitIdle();
}

TEST_F(KelWindowTest, CloseInsideANotificationDeletesTheObjectOnlyAfterTheHandlerReturned) {
  TestWindow* window = Made();
  ASSERT_NE(window, nullptr);
  window->closeOnNotice = true;
  HWND hwnd = window->GetHWND();
  OnUi([&] {
    // May live on the stack because the notification is sent, not posted: the handler is done with
    // it before SendMessageW returns.
    UI::UIMSG msg;
    msg.code = 0;
    EXPECT_EQ(SendMessageW(hwnd, UI::UI_MSG_NOTIFY, reinterpret_cast<WPARAM>(&msg), 0), 7);
    EXPECT_EQ(window->afterClose, 1);
    // A second request before the first arrived: the object goes once.
    SendMessageW(hwnd, WM_CLOSE, 0, 0);
  });
  // Two requests were posted. The first destroys the window, and WM_NCDESTROY drops its route
  // before the object is deleted, so nothing can lead the second one to the dead object.
  kelhost::WaitIdle();
  EXPECT_TRUE(Live().empty());
  EXPECT_FALSE(IsWindow(hwnd));
}

TEST_F(KelWindowTest, StrayCloseRequestsAreAnsweredAndIgnored) {
  TestWindow* window = Made();
  ASSERT_NE(window, nullptr);
  HWND hwnd = window->GetHWND();
  OnUi([&] {
    // The close code before any close request, and another code.
    EXPECT_EQ(SendMessageW(hwnd, 2305, CKelWindow::kCloseCode, 0), 0);
    // Fails on the code, while the request above fails on the count: closeRequests_ is still 0.
    EXPECT_EQ(SendMessageW(hwnd, 2305, 0x1234, 0), 0);
    // Arrives through the queue exactly as a genuine request would, yet is ignored, because only
    // Close raises the count.
    EXPECT_TRUE(PostMessageW(hwnd, 2305, CKelWindow::kCloseCode, 0));
  });
  kelhost::WaitIdle();
  EXPECT_TRUE(Live().count(window));
  EXPECT_TRUE(IsWindow(hwnd));
  // HandleMessage answers 2305 itself even when it ignores the request, so the previous procedure
  // does not see it.
  EXPECT_FALSE(BeforeProcSaw(2305));
  OnUi([&] {
    window->Close();
    // closeRequests_ is now 1, so the wrong code alone has to hold the deletion back until the
    // posted request arrives.
    EXPECT_EQ(SendMessageW(hwnd, 2305, 0x1234, 0), 0);  // still not the close code
    EXPECT_TRUE(Live().count(window));
  });
  kelhost::WaitIdle();
  EXPECT_TRUE(Live().empty());
}

TEST_F(KelWindowTest, AFailedCreateLeavesNoWindowAndAnObjectOnlyItsOwnerDeletes) {
  TestWindow* window = new TestWindow;
  OnUi([&] {
    // The window is made before the layout is looked up, so this failure goes through Abandon,
    // which destroys the window and sets hwnd_ back to null. That reset is what lets the later
    // Create succeed.
    EXPECT_FALSE(window->Create(L"NoSuchLayout", nullptr, nullptr));
    EXPECT_EQ(window->GetHWND(), nullptr);
    EXPECT_EQ(window->GetRootObject(), nullptr);
    window->Close();  // nothing to close: nothing is posted
  });
  kelhost::WaitIdle();
  EXPECT_EQ(kelhost::LiveWindowCount(), 0u);
  // Abandon destroys the window before it forgets the route, so WM_DESTROY still passes through
  // the object to ClassProc.
  EXPECT_TRUE(BeforeProcSaw(WM_DESTROY));
  EXPECT_EQ(window->layoutLoaded, 0);
  EXPECT_TRUE(Live().count(window));
  // The owner may try again, and deletes it in the end.
  OnUi([&] { EXPECT_TRUE(window->Create(L"KelWindowTest", L"Again", nullptr)); });
  EXPECT_NE(window->GetHWND(), nullptr);
  OnUi([&] { window->Close(); });
  kelhost::WaitIdle();
  EXPECT_TRUE(Live().empty());
}

// A UI component manager that answers a main window and nothing else.
class MainWindowOnly : public IKelUIComponentManager {
 public:
  // Borrows the window; the test creates and destroys it.
  explicit MainWindowOnly(HWND main) : main_(main) {}
  HWND GetMainWindow() override { return main_; }
  IKelInputHook* GetInputHook() override { return kelhost::WindowsInputHook(); }
  int FindComponent(int, const KelComponentKey*, IBizUiRouter** component) override {
    *component = nullptr;
    return 1;
  }
  int CreateComponent(int, const KelComponentKey*, IBizUiRouter** component) override {
    *component = nullptr;
    return 1;
  }
  int ReleaseComponent(int, const KelComponentKey*, IBizUiRouter*) override { return 1; }
  IKelPortraitManager* GetPortraitManager() override { return nullptr; }
  IKelImageLoader* GetImageLoader() override { return nullptr; }

 private:
  HWND main_;
};

TEST_F(KelWindowTest, CenterOnMonitorCentresOnTheWorkAreaAndKeepsTheWindowInside) {
  // Primary, a second screen to its right, and one to its left.
  kelhost::SetMonitors({{RECT{0, 0, 1920, 1080}, RECT{0, 0, 1920, 1040}},
                        {RECT{1920, 0, 3840, 1200}, RECT{1920, 0, 3840, 1160}},
                        {RECT{-1280, 0, 0, 1024}, RECT{-1280, 0, 0, 985}}});
  struct Case {
    const char* name;
    RECT mainWindow;  // empty: no main window
    POINT cursor;
    int w, h;
    POINT expected;
  };
  // On the second screen x = (1920 + 3840) / 2 - 200 = 2680 and y = 1160 / 2 - 150 = 430; in the
  // first row the cursor is on the primary screen, so the main window must have decided. Odd sizes
  // round towards zero: -640 - 150 = -790 and 492 - 100 = 392. For 2000 by 1100, x starts at -40,
  // moves to -80 to fit the right edge, then to 0 because the left edge wins.
  const Case cases[] = {
      {"main window's monitor", {2000, 100, 2600, 500}, {10, 10}, 400, 300, {2680, 430}},
      {"cursor's monitor", {}, {3000, 50}, 400, 300, {2680, 430}},
      {"cursor off every monitor", {}, {5000, -500}, 400, 300, {760, 370}},
      {"negative coordinates, odd sizes", {}, {-5, 5}, 301, 201, {-790, 392}},
      {"wider and taller than the work area", {}, {5, 5}, 2000, 1100, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HWND main = nullptr;
    // An empty initializer leaves the rectangle all zero, which counts as having no main window.
    const bool withMain = c.mainWindow.right > c.mainWindow.left;
    std::unique_ptr<MainWindowOnly> manager;
    if (withMain) {
      OnUi([&] {
        // Shares the class name but is no CKelWindow: it has no route, and ClassProc serves it
        // directly.
        main = CreateWindowExW(0, L"KelWindow", L"main", WS_POPUP, c.mainWindow.left,
                               c.mainWindow.top, c.mainWindow.right - c.mainWindow.left,
                               c.mainWindow.bottom - c.mainWindow.top, nullptr, nullptr, nullptr,
                               nullptr);
      });
      manager = std::make_unique<MainWindowOnly>(main);
      ASSERT_TRUE(kelhost::SetUIComponentManager(manager.get()));
    }
    kelhost::SetCursorPosition(c.cursor);
    TestWindow* window = Made();
    ASSERT_NE(window, nullptr);
    HWND hwnd = window->GetHWND();
    OnUi([&] {
      // Replaces the layout's 300 by 200 with the size of the case. It must come before centring,
      // which works from the current window rectangle.
      SetWindowPos(hwnd, nullptr, 0, 0, c.w, c.h, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      window->CenterOnMonitor();
    });
    RECT r;
    ASSERT_TRUE(GetWindowRect(hwnd, &r));
    EXPECT_EQ(r.left, c.expected.x);
    EXPECT_EQ(r.top, c.expected.y);
    EXPECT_EQ(r.right - r.left, c.w);
    EXPECT_EQ(r.bottom - r.top, c.h);
    OnUi([&] {
      window->Close();
      if (main)
        DestroyWindow(main);
    });
    kelhost::WaitIdle();
    // The host must let go of the manager before the unique_ptr frees it at the end of this pass.
    if (manager)
      kelhost::SetUIComponentManager(nullptr);
  }

  // An empty client area: nothing moves.
  TestWindow* window = Made();
  ASSERT_NE(window, nullptr);
  OnUi([&] {
    // A width of 0 gives an empty client area, so CenterOnMonitor returns before it picks a
    // monitor and the window stays at 5, 6.
    SetWindowPos(window->GetHWND(), nullptr, 5, 6, 0, 10, SWP_NOZORDER | SWP_NOACTIVATE);
    window->CenterOnMonitor();
  });
  RECT r;
  ASSERT_TRUE(GetWindowRect(window->GetHWND(), &r));
  EXPECT_EQ(r.left, 5);
  EXPECT_EQ(r.top, 6);
  OnUi([&] { window->Close(); });
  kelhost::WaitIdle();
}

}  // namespace
