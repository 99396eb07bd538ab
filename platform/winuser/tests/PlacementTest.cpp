// Visibility, activation, placement, coordinates, hit testing and monitors.
#include "platform/winuser/tests/WinUserTestSupport.h"

namespace winusertest {
namespace {

// Checks where windows sit on the screen, which of them answers a point, which is active, and
// which monitor a point or a window belongs to. Windows come from Make with rectangles given as
// left, top, right, bottom, a child's being relative to its parent. Calls that change an existing
// window go through OnUi; the tests then compare what the Win32 queries, the message journal and
// kelhost::ReadWindow report. Steps within a test build on each other, since a window keeps its
// place and state from one step to the next.
class PlacementTest : public WindowFixture {};

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST_F(PlacementTest, SetWindowPosSizesMovesAndCountsRedraws) {
  HWND w = Make(WS_POPUP, RECT{10, 10, 30, 30});
  struct Case {
    int x, y, cx, cy;
    UINT flags;
    RECT expected;
    bool sized;
    int redraws;  // added to the invalidation count
  };
  // The cases share one window and must run in this order, as each starts from the rectangle the
  // last one left. The second ignores its 0,0 because of SWP_NOMOVE and keeps 100,50, so 640 by
  // 480 ends at 740,530.
  const Case cases[] = {
      {100, 50, 300, 200, SWP_NOZORDER | SWP_NOACTIVATE, {100, 50, 400, 250}, true, 1},
      {0, 0, 640, 480, SWP_NOMOVE | SWP_NOZORDER, {100, 50, 740, 530}, true, 1},
      {5, 6, 1, 1, SWP_NOSIZE | SWP_NOREDRAW, {5, 6, 645, 486}, false, 0},
      {5, 6, 640, 480, SWP_NOZORDER, {5, 6, 645, 486}, false, 0},  // no change
      {5, 6, -10, 20, SWP_NOZORDER, {5, 6, 5, 26}, true, 1},       // no negative sizes
  };
  for (const Case& c : cases) {
    kelhost::WindowInfo before;
    ASSERT_TRUE(kelhost::ReadWindow(w, &before));
    Journal().clear();
    OnUi([&] { EXPECT_TRUE(SetWindowPos(w, nullptr, c.x, c.y, c.cx, c.cy, c.flags)); });
    RECT r;
    ASSERT_TRUE(GetWindowRect(w, &r));
    EXPECT_TRUE(SameRect(r, c.expected))
        << c.x << "," << c.y << " " << r.left << "," << r.top << "," << r.right << "," << r.bottom;
    RECT client;
    ASSERT_TRUE(GetClientRect(w, &client));
    // A plain WS_POPUP has no frame, so its client area is as large as the window.
    EXPECT_TRUE(SameRect(client, RECT{0, 0, r.right - r.left, r.bottom - r.top}));
    std::vector<LPARAM> sizes;
    for (const Received& m : Journal())
      if (m.message == WM_SIZE)
        sizes.push_back(m.lParam);
    // WM_SIZE is due only when the size changed; its lParam packs the width in the low word and
    // the height in the high word. In the last case the width of -10 becomes 0, so 0 and 20 are
    // packed.
    EXPECT_EQ(sizes, c.sized ? std::vector<LPARAM>{MAKELPARAM(r.right - r.left, r.bottom - r.top)}
                             : std::vector<LPARAM>{});
    kelhost::WindowInfo after;
    ASSERT_TRUE(kelhost::ReadWindow(w, &after));
    EXPECT_EQ(after.invalidateCount - before.invalidateCount, c.redraws);
  }
  OnUi([w] { InvalidateRect(w, nullptr, TRUE); });
  kelhost::WindowInfo info;
  ASSERT_TRUE(kelhost::ReadWindow(w, &info));
  // Three cases added one invalidation each and InvalidateRect adds the fourth, so creating the
  // window must have counted none.
  EXPECT_EQ(info.invalidateCount, 4);
}

TEST_F(PlacementTest, PointsMapBetweenNestedWindowsAndTheScreen) {
  HWND top = Make(WS_POPUP, RECT{100, 200, 600, 700});
  HWND child = Make(WS_CHILD, RECT{10, 20, 110, 120}, top);
  HWND grandchild = Make(WS_CHILD, RECT{1, 2, 11, 12}, child);
  HWND other = Make(WS_POPUP, RECT{50, 50, 60, 60});

  RECT r;
  ASSERT_TRUE(GetWindowRect(grandchild, &r));
  // Each child's offset adds to its parent's: 100 + 10 + 1 gives 111 and 200 + 20 + 2 gives 222.
  EXPECT_TRUE(SameRect(r, RECT{111, 222, 121, 232}));
  POINT p{0, 0};
  ASSERT_TRUE(ClientToScreen(grandchild, &p));
  EXPECT_EQ(p.x, 111);
  EXPECT_EQ(p.y, 222);
  ASSERT_TRUE(ScreenToClient(child, &p));
  EXPECT_EQ(p.x, 1);
  EXPECT_EQ(p.y, 2);

  POINT rect[2] = {{0, 0}, {10, 10}};
  // The result packs the shift given to each point, x in the low word: 111 - 50 is 61 and 222 - 50
  // is 172. The points change in place, so the second one's y becomes 10 + 172.
  EXPECT_EQ(MapWindowPoints(grandchild, other, rect, 2), MAKELONG(61, 172));
  EXPECT_EQ(rect[0].x, 61);
  EXPECT_EQ(rect[1].y, 182);
  POINT back{5, 5};
  EXPECT_EQ(MapWindowPoints(nullptr, top, &back, 1), MAKELONG(-100, -200));
  EXPECT_EQ(back.x, -95);
  // A shift of zero and a failure both return 0, and only the last error tells them apart. An
  // error is planted first to prove that success clears it.
  SetLastError(ERROR_INVALID_PARAMETER);
  EXPECT_EQ(MapWindowPoints(top, top, &back, 1), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  OnUi([other] { DestroyWindow(other); });
  EXPECT_EQ(MapWindowPoints(top, other, &back, 1), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

TEST_F(PlacementTest, WindowFromPointTakesTheTopmostVisibleWindowThenItsChild) {
  HWND low = Make(WS_POPUP | WS_VISIBLE, RECT{0, 0, 500, 500});
  HWND high = Make(WS_POPUP | WS_VISIBLE, RECT{100, 100, 300, 300});
  HWND pinned = Make(WS_POPUP | WS_VISIBLE, RECT{250, 250, 400, 400});
  HWND child = Make(WS_CHILD | WS_VISIBLE, RECT{10, 10, 50, 50}, low);
  HWND hiddenChild = Make(WS_CHILD, RECT{200, 200, 300, 300}, low);
  OnUi([&] {
    SetWindowPos(pinned, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    SetActiveWindow(low);  // raises low above high, not above the topmost window
  });
  struct Case {
    POINT at;
    HWND expected;
  };
  // Right and bottom edges are outside a window: pinned ends at 400, so it answers 399,399 but
  // leaves 400,400 to low.
  const Case cases[] = {
      {{20, 20}, child},     {{150, 150}, low}, {{260, 260}, pinned}, {{399, 399}, pinned},
      {{400, 400}, low},     {{240, 240}, low},  // hidden child: its parent answers
      {{600, 600}, nullptr},
  };
  for (const Case& c : cases)
    EXPECT_EQ(WindowFromPoint(c.at), c.expected) << c.at.x << "," << c.at.y;
  (void)hiddenChild;
  OnUi([&] { ShowWindow(low, SW_MINIMIZE); });
  // Minimizing takes low out of hit testing, so the point it covered falls to high, although low
  // still counts as visible.
  EXPECT_EQ(WindowFromPoint(POINT{150, 150}), high);
  EXPECT_TRUE(IsIconic(low));
  EXPECT_TRUE(IsWindowVisible(low));
  kelhost::WindowInfo info;
  ASSERT_TRUE(kelhost::ReadWindow(pinned, &info));
  EXPECT_EQ(info.zOrder, 0);
  EXPECT_TRUE(info.exStyle & WS_EX_TOPMOST);
}

TEST_F(PlacementTest, ShowingActivatesOnlyWhenAsked) {
  HWND main = Make(WS_POPUP, RECT{0, 0, 100, 100});
  HWND popup = Make(WS_POPUP, RECT{0, 0, 10, 10});
  HWND child = Make(WS_CHILD | WS_VISIBLE, RECT{0, 0, 10, 10}, popup);
  OnUi([&] {
    EXPECT_FALSE(ShowWindow(main, SW_SHOW));
    EXPECT_EQ(GetForegroundWindow(), main);
    EXPECT_EQ(GetFocus(), main);
    Journal().clear();
    for (int command : {SW_SHOWNA, SW_SHOWNOACTIVATE}) {
      // Each command must start from a hidden popup. In the first round it is hidden already, so
      // this call sends no WM_SHOWWINDOW.
      ShowWindow(popup, SW_HIDE);
      EXPECT_FALSE(ShowWindow(popup, command));
      EXPECT_TRUE(IsWindowVisible(child));
      EXPECT_EQ(GetActiveWindow(), main);
      EXPECT_EQ(GetFocus(), main);
    }
    EXPECT_TRUE(ShowWindow(popup, SW_SHOW));
    EXPECT_EQ(GetActiveWindow(), popup);
    EXPECT_EQ(GetFocus(), popup);
  });
  EXPECT_EQ(MessagesOf(main), (std::vector<UINT>{WM_NCACTIVATE, WM_ACTIVATE, WM_KILLFOCUS}));
  // The three WM_SHOWWINDOW are the show of the first round, then the hide and the show of the
  // second. The final SW_SHOW finds the popup visible and adds only activation and focus.
  EXPECT_EQ(MessagesOf(popup), (std::vector<UINT>{WM_SHOWWINDOW, WM_SHOWWINDOW, WM_SHOWWINDOW,
                                                  WM_NCACTIVATE, WM_ACTIVATE, WM_SETFOCUS}));
  OnUi([&] {
    ShowWindow(popup, SW_HIDE);
    EXPECT_FALSE(IsWindowVisible(child));  // a child is visible only with its parent
    // Hiding the active window leaves none active: main does not take over, though it is still
    // shown.
    EXPECT_EQ(GetActiveWindow(), nullptr);
    EXPECT_EQ(GetFocus(), nullptr);
  });
}

// Each monitor entry pairs a screen's full bounds with its work area. The two work areas differ,
// so the tests use them to tell which monitor answered.
class MonitorTest : public WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    // A primary screen and, to its right and lower, a second one with a task bar on
    // its left side.
    kelhost::SetMonitors({{RECT{0, 0, 1920, 1080}, RECT{0, 0, 1920, 1040}},
                          {RECT{1920, 200, 3200, 1224}, RECT{1980, 200, 3200, 1224}}});
  }

  // Needs a live monitor handle; GetMonitorInfoW also requires cbSize to be filled in before the
  // call.
  static RECT WorkOf(HMONITOR monitor) {
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    EXPECT_TRUE(GetMonitorInfoW(monitor, &info));
    return info.rcWork;
  }
};

TEST_F(MonitorTest, APointOrAWindowFindsItsMonitorOrTheOneTheFlagsChoose) {
  const RECT primaryWork{0, 0, 1920, 1040};
  const RECT secondWork{1980, 200, 3200, 1224};
  struct Case {
    POINT at;
    DWORD flags;
    const RECT* work;  // null: no monitor
  };
  // Bounds decide, not work areas: 1919,1079 lies below the primary work area, which ends at 1040,
  // yet still belongs to that screen. The point 2500,100 is 100 above the second screen but more
  // than 500 right of the first, so the second is nearest.
  const Case cases[] = {
      {{10, 10}, MONITOR_DEFAULTTONULL, &primaryWork},
      {{1919, 1079}, MONITOR_DEFAULTTONULL, &primaryWork},
      {{1920, 500}, MONITOR_DEFAULTTONULL, &secondWork},
      {{2500, 100}, MONITOR_DEFAULTTONULL, nullptr},  // above the second screen
      {{2500, 100}, MONITOR_DEFAULTTOPRIMARY, &primaryWork},
      {{2500, 100}, MONITOR_DEFAULTTONEAREST, &secondWork},
      {{-50, 500}, MONITOR_DEFAULTTONEAREST, &primaryWork},
  };
  for (const Case& c : cases) {
    HMONITOR m = MonitorFromPoint(c.at, c.flags);
    if (!c.work) {
      EXPECT_EQ(m, nullptr);
      continue;
    }
    ASSERT_NE(m, nullptr) << c.at.x << "," << c.at.y;
    EXPECT_TRUE(SameRect(WorkOf(m), *c.work)) << c.at.x << "," << c.at.y;
  }
  // A window belongs to the monitor it overlaps most.
  HWND w = Make(WS_POPUP, RECT{1800, 300, 2200, 500});
  // Of the window's 400 columns, 120 lie on the primary screen and 280 on the second. Moved to
  // 1600, it has 320 on the primary and 80 on the second.
  EXPECT_TRUE(SameRect(WorkOf(MonitorFromWindow(w, MONITOR_DEFAULTTONULL)), secondWork));
  OnUi([w] { SetWindowPos(w, nullptr, 1600, 300, 0, 0, SWP_NOSIZE | SWP_NOZORDER); });
  EXPECT_TRUE(SameRect(WorkOf(MonitorFromWindow(w, MONITOR_DEFAULTTONULL)), primaryWork));

  RECT area;
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0));
  EXPECT_TRUE(SameRect(area, primaryWork));
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  HMONITOR primary = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTONULL);
  ASSERT_TRUE(GetMonitorInfoW(primary, &info));
  EXPECT_EQ(info.dwFlags, static_cast<DWORD>(MONITORINFOF_PRIMARY));

  // A new list of monitors ends the old handles; the default is back after a reset.
  kelhost::SetMonitors({});
  // The same handle and structure worked just above, so this failure comes from the changed list.
  EXPECT_FALSE(GetMonitorInfoW(primary, &info));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_MONITOR_HANDLE));
  EXPECT_TRUE(SameRect(WorkOf(MonitorFromPoint(POINT{2500, 500}, MONITOR_DEFAULTTONEAREST)),
                       RECT{0, 0, 1920, 1040}));
}

}  // namespace
}  // namespace winusertest
