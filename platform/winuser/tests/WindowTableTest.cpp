// The window table: classes, creation and destruction, window words and subclassing.
#include <thread>

#include "platform/winuser/tests/WinUserTestSupport.h"

namespace winusertest {
namespace {

// The tests drive the window calls and check three things: what each call answers, the last-error
// code, and the messages the journal recorded. Each test starts with the fixture's journal class
// registered and an empty journal. Calls that run window procedures go through OnUi or Make, and
// the test body reads the journal once those have returned. The subclass procedures forward
// through globals, which have to be filled before the next message reaches the window.
class WindowTableTest : public WindowFixture {};

TEST_F(WindowTableTest, AClassRegistersOnceWhateverTheCaseOfItsName) {
  OnUi([] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = &DefWindowProcW;
    wc.lpszClassName = L"journalWINDOW";
    // Clearing the code first means a leftover error cannot satisfy the check below.
    SetLastError(0);
    EXPECT_EQ(RegisterClassExW(&wc), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS));

    wc.cbSize = 48;  // the size of another layout of the structure
    // A name not yet taken leaves the size as the only ground for refusal.
    wc.lpszClassName = L"Other";
    EXPECT_EQ(RegisterClassExW(&wc), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  });
  // The one class is the fixture's own, so neither refused registration left an entry behind.
  EXPECT_EQ(kelhost::RegisteredClassCount(), 1u);
}

TEST_F(WindowTableTest, CreationFailuresLeaveNoWindow) {
  OnUi([] {
    struct Case {
      const wchar_t* className;
      DWORD style;
      HWND parent;
      DWORD error;
    };
    // Each row has one fault: an unknown class, a child style without a parent, or a parent handle
    // that names no window.
    const Case cases[] = {
        {L"NoSuchClass", WS_POPUP, nullptr, ERROR_CANNOT_FIND_WND_CLASS},
        {L"JournalWindow", WS_CHILD, nullptr, ERROR_TLW_WITH_WSCHILD},
        {L"JournalWindow", WS_POPUP, reinterpret_cast<HWND>(uintptr_t{0x7777}),
         ERROR_INVALID_WINDOW_HANDLE},
    };
    for (const Case& c : cases) {
      SetLastError(0);
      EXPECT_EQ(CreateWindowExW(0, c.className, L"", c.style, 0, 0, 10, 10, c.parent, nullptr,
                                nullptr, nullptr),
                nullptr);
      EXPECT_EQ(GetLastError(), c.error);
    }
  });
  EXPECT_EQ(kelhost::LiveWindowCount(), 0u);
}

// WM_NCCREATE still goes to DefWindowProcW, which lets creation proceed as far as WM_CREATE; the
// -1 there makes CreateWindowExW fail.
LRESULT RefuseCreate(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  Journal().push_back(Received{window, message, wParam, lParam, "refuse"});
  if (message == WM_CREATE)
    return -1;
  return DefWindowProcW(window, message, wParam, lParam);
}

TEST_F(WindowTableTest, AWindowThatRefusesWmCreateIsDestroyed) {
  OnUi([] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = &RefuseCreate;
    wc.lpszClassName = L"Refuses";
    ASSERT_NE(RegisterClassExW(&wc), 0);
    EXPECT_EQ(CreateWindowExW(0, L"Refuses", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                              nullptr),
              nullptr);
  });
  // Creation answered null, so there is no handle to filter by; the "refuse" tag picks out the
  // messages instead. A window that got as far as WM_CREATE still receives both destruction
  // messages.
  EXPECT_EQ(MessagesOf(nullptr, "refuse"),
            (std::vector<UINT>{WM_NCCREATE, WM_CREATE, WM_DESTROY, WM_NCDESTROY}));
  EXPECT_EQ(kelhost::LiveWindowCount(), 0u);
}

TEST_F(WindowTableTest, HandlesFitIn32BitsAndAreNotReused) {
  std::vector<HWND> seen;
  for (int i = 0; i < 50; ++i) {
    HWND w = Make(WS_POPUP, RECT{0, 0, 10, 10});
    EXPECT_LT(reinterpret_cast<uintptr_t>(w), uintptr_t{1} << 32);
    // Only one window is alive at a time, so a table that gave a freed handle out again would be
    // caught here.
    for (HWND earlier : seen)
      EXPECT_NE(w, earlier);
    seen.push_back(w);
    OnUi([w] { EXPECT_TRUE(DestroyWindow(w)); });
    EXPECT_FALSE(IsWindow(w));
  }
}

// The test body runs outside the UI thread, so the calls made here without OnUi are the ones to be
// refused.
TEST_F(WindowTableTest, CallsThatRunProceduresAreRefusedOffTheUiThread) {
  HWND w = Make(WS_POPUP, RECT{0, 0, 10, 10});
  SetLastError(0);
  EXPECT_EQ(CreateWindowExW(0, L"JournalWindow", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                            nullptr, nullptr),
            nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(DestroyWindow(w));
  EXPECT_FALSE(ShowWindow(w, SW_SHOW));
  EXPECT_EQ(SetFocus(w), nullptr);
  EXPECT_TRUE(IsWindow(w));  // reading works from any thread
  // ShowWindow answers FALSE for any window that was hidden before, so this check is what shows
  // that the call had no effect.
  EXPECT_FALSE(IsWindowVisible(w));
}

TEST_F(WindowTableTest, DestroyingAWindowDestroysItsChildrenAndOwnedPopupsFirst) {
  HWND top = Make(WS_POPUP, RECT{0, 0, 100, 100});
  HWND child = Make(WS_CHILD, RECT{0, 0, 50, 50}, top);
  HWND grandchild = Make(WS_CHILD, RECT{0, 0, 5, 5}, child);
  HWND owned = Make(WS_POPUP, RECT{0, 0, 5, 5}, child);  // owner: child's top-level window
  EXPECT_EQ(GetParent(owned), top);
  EXPECT_EQ(GetParent(grandchild), child);
  // Drops the creation messages, leaving only what the destruction sends.
  Journal().clear();
  OnUi([&] { EXPECT_TRUE(DestroyWindow(top)); });

  std::vector<HWND> destroyed;
  for (const Received& r : Journal())
    if (r.message == WM_DESTROY)
      destroyed.push_back(r.window);
  // Destruction runs from the bottom up: the child's subtree goes first, then the popup owned by
  // top, then top itself.
  EXPECT_EQ(destroyed, (std::vector<HWND>{grandchild, child, owned, top}));
  for (HWND w : {top, child, grandchild, owned})
    EXPECT_FALSE(IsWindow(w));
  EXPECT_EQ(kelhost::LiveWindowCount(), 0u);
}

// Subclassing: each procedure notes itself and hands the message to the one it replaced.
WNDPROC g_beforeFirst = nullptr;
// Each global holds the procedure its subclass replaced, as SetWindowLongPtrW answered it. A
// message arriving before it is set would be forwarded to null.
WNDPROC g_beforeSecond = nullptr;

// The added 10, like the 100 in SecondSubclass, marks the answer, so the sum shows which
// procedures it passed through.
LRESULT FirstSubclass(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  Journal().push_back(Received{window, message, wParam, lParam, "first"});
  return CallWindowProcW(g_beforeFirst, window, message, wParam, lParam) + 10;
}

LRESULT SecondSubclass(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  Journal().push_back(Received{window, message, wParam, lParam, "second"});
  if (message == WM_USER + 2)
    return 2;  // handled here: the older procedures never see it
  return CallWindowProcW(g_beforeSecond, window, message, wParam, lParam) + 100;
}

TEST_F(WindowTableTest, SubclassesChainNewestFirstThroughTheProceduresTheyReplaced) {
  HWND w = Make(WS_POPUP, RECT{0, 0, 10, 10});
  OnUi([w] {
    g_beforeFirst = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&FirstSubclass)));
    g_beforeSecond = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SecondSubclass)));
    EXPECT_EQ(g_beforeFirst, &JournalProc);
    EXPECT_EQ(g_beforeSecond, &FirstSubclass);
    EXPECT_EQ(GetWindowLongPtrW(w, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&SecondSubclass));
    Journal().clear();
    // DefWindowProcW answers 0 for this private message; FirstSubclass makes it 10 and
    // SecondSubclass 110. The next message stops in SecondSubclass, so its 2 comes back with
    // nothing added.
    EXPECT_EQ(SendMessageW(w, WM_USER + 1, 0, 0), 110);
    EXPECT_EQ(SendMessageW(w, WM_USER + 2, 0, 0), 2);
    EXPECT_EQ(SetWindowLongPtrW(w, GWLP_WNDPROC, 0), 0);  // a null procedure is refused
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

    // The setter answers the previous value, which is 0 for a new window.
    EXPECT_EQ(SetWindowLongPtrW(w, GWLP_USERDATA, 42), 0);
    EXPECT_EQ(GetWindowLongPtrW(w, GWLP_USERDATA), 42);
    SetLastError(0);
    EXPECT_EQ(SetWindowLongW(w, GWLP_USERDATA, 1), 0);  // a pointer does not fit 32 bits
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_INDEX));
  });
  // The whole journal since the clear is listed, so a message sent by the window-word calls would
  // show up here too.
  std::vector<std::string> order;
  for (const Received& r : Journal())
    order.push_back(r.by + ":" + std::to_string(r.message - WM_USER));
  EXPECT_EQ(order, (std::vector<std::string>{"second:1", "first:1", "class:1", "second:2"}));
}

TEST_F(WindowTableTest, WmCloseDestroysTheWindowByDefault) {
  HWND w = Make(WS_POPUP | WS_VISIBLE, RECT{0, 0, 10, 10});
  ASSERT_TRUE(PostMessageW(w, WM_CLOSE, 0, 0));
  // PostMessageW only queues WM_CLOSE, so the window may still exist until the queue has drained.
  kelhost::WaitIdle();
  EXPECT_FALSE(IsWindow(w));
  // JournalProc passes WM_CLOSE to DefWindowProcW, which destroys the window. WM_SHOWWINDOW is
  // there because the window was created with WS_VISIBLE.
  EXPECT_EQ(MessagesOf(w), (std::vector<UINT>{WM_NCCREATE, WM_CREATE, WM_SHOWWINDOW, WM_CLOSE,
                                              WM_DESTROY, WM_NCDESTROY}));
}

TEST_F(WindowTableTest, StylesAndTitlesReadBackAsTheWindowIsNow) {
  HWND w =
      Make(WS_POPUP | WS_CLIPCHILDREN, RECT{5, 6, 25, 36}, nullptr, WS_EX_TOOLWINDOW, L"Title");
  kelhost::WindowInfo info;
  ASSERT_TRUE(kelhost::ReadWindow(w, &info));
  EXPECT_EQ(info.className, L"JournalWindow");
  EXPECT_EQ(info.title, L"Title");
  EXPECT_EQ(info.style, static_cast<DWORD>(WS_POPUP | WS_CLIPCHILDREN));
  EXPECT_EQ(info.exStyle, static_cast<DWORD>(WS_EX_TOOLWINDOW));
  // Make turns the rectangle into position 5,6 and size 20 by 30, so the edges read back as 5 + 20
  // = 25 and 6 + 30 = 36.
  EXPECT_EQ(info.rect.right, 25);
  EXPECT_EQ(info.rect.bottom, 36);
  OnUi([w] {
    ShowWindow(w, SW_SHOWNA);
    EnableWindow(w, FALSE);
    EXPECT_TRUE(SetWindowTextW(w, L"Renamed"));
    wchar_t text[4];
    // Four units hold three characters and the terminator; the answer does not count the
    // terminator.
    EXPECT_EQ(GetWindowTextW(w, text, 4), 3);
    EXPECT_EQ(std::wstring(text), L"Ren");
  });
  // Showing adds WS_VISIBLE and disabling adds WS_DISABLED, while the creation bits stay.
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtrW(w, GWL_STYLE)),
            static_cast<DWORD>(WS_POPUP | WS_CLIPCHILDREN | WS_VISIBLE | WS_DISABLED));
  ASSERT_TRUE(kelhost::ReadWindow(w, &info));
  EXPECT_EQ(info.title, L"Renamed");
}

}  // namespace
}  // namespace winusertest
