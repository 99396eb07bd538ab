// The More list popup: where it shows (inside the work area of the monitor at the
// point), and what it does with the UI thread's messages while it is shown (through the
// host's input hook).
#include "mainwindow/platform/LeftSideMorePluginDlg.h"

#include "mainwindow/platform/tests/SideBarFixture.h"
#include "publishers/IThemeUI.h"

namespace sidebar_test {
namespace {

// The More list window, noting the key and wheel messages its own window gets.
class RecordingMoreDlg : public sidedock::LeftSideMorePluginDlg {
 public:
  using LeftSideMorePluginDlg::LeftSideMorePluginDlg;
  std::vector<std::pair<UINT, WPARAM>> windowGot;

 protected:
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_KEYDOWN || message == WM_MOUSEWHEEL)
      windowGot.emplace_back(message, wParam);
    return LeftSideMorePluginDlg::HandleMessage(message, wParam, lParam);
  }
};

class MoreListWindowTest : public SideBarTest {
 public:
  void SetUp() override {
    SideBarTest::SetUp();
    if (HasFatalFailure())
      return;
    Ui([&] {
      dlg_ = new RecordingMoreDlg(bar_);
      ASSERT_TRUE(dlg_->Create(L"MainLeftSideMorePluginDlg", nullptr, main_));
      ASSERT_TRUE(dlg_->BindList());
      UI::OfficeMainLeftSideAppPluginItemInfo info;
      info.key = L"k";
      info.title = L"t";
      dlg_->MoreList()->Add(201, &info, 0);
      dlg_->MoreList()->Add(202, &info, 0);
      SetFocus(main_);
    });
  }
  void TearDown() override {
    if (kelhost::IsHostRunning())
      Ui([&] { sidedock::LeftSideMorePluginDlg::Destroy(dlg_); });
    dlg_ = nullptr;
    SideBarTest::TearDown();
  }

  void ShowAt(int x, int y) {
    Ui([&] { dlg_->ShowAt(x, y); });
  }
  bool Shown() {
    bool shown = false;
    Ui([&] { shown = dlg_->IsShown(); });
    return shown;
  }
  RECT Rect() {
    kelhost::WindowInfo info;
    HWND window = nullptr;
    Ui([&] { window = dlg_->GetHWND(); });
    EXPECT_TRUE(kelhost::ReadWindow(window, &info));
    return info.rect;
  }
  // Key and wheel messages handed to the popup's list since the last call (the popup's
  // own window must not get them).
  std::vector<std::pair<UINT, WPARAM>> Handed() {
    std::vector<std::pair<UINT, WPARAM>> handed;
    for (const kelui::ObjectMessage& m : kelui::TakeObjectMessages(List())) {
      if (m.message == WM_KEYDOWN || m.message == WM_MOUSEWHEEL)
        handed.emplace_back(m.message, m.wParam);
    }
    Ui([&] { EXPECT_TRUE(dlg_->windowGot.empty()); });
    return handed;
  }
  UI::IObject* List() {
    UI::IObject* list = nullptr;
    Ui([&] { list = dlg_->MoreList(); });
    return list;
  }
  UI::IObject* Focused() {
    kelui::ObjectInfo info;
    UI::IObject* root = nullptr;
    Ui([&] { root = dlg_->GetRootObject(); });
    EXPECT_TRUE(kelui::ReadObject(root, &info));
    return info.focusObject;
  }
  // Main-window messages of one kind since the last call.
  int MainReceived(UINT message) {
    int count = 0;
    for (const MainWindowMessage& m : Messages())
      count += m.message == message;
    Messages().clear();
    return count;
  }

  RecordingMoreDlg* dlg_ = nullptr;
};

TEST_F(MoreListWindowTest, FitsItsListAndStaysInsideTheWorkArea) {
  const RECT primaryWork{0, 0, 1920, 1040};
  const RECT secondWork{1920, 100, 3200, 1000};
  kelhost::SetMonitors(
      {{RECT{0, 0, 1920, 1080}, primaryWork}, {RECT{1920, 0, 3200, 1024}, secondWork}});
  ShowAt(400, 500);
  const RECT first = Rect();
  const int width = first.right - first.left;
  const int height = first.bottom - first.top;
  // The list's two items and the margins of the layout (4 on each side).
  int desired = 0;
  Ui([&] { desired = dlg_->MoreList()->GetDesiredHeight(); });
  EXPECT_EQ(height, desired + 8);
  EXPECT_EQ(first.left, 400);
  EXPECT_EQ(first.bottom, 500);

  struct Case {
    const char* what;
    POINT at;
    LONG left;
    LONG top;
  };
  const std::vector<Case> cases = {
      {"near the right edge", {1900, 500}, 1920 - width, 500 - height},
      {"near the bottom", {100, 1070}, 100, 1040 - height},
      {"near the top", {100, 10}, 100, 0},
      {"left of every monitor", {-50, 500}, 0, 500 - height},
      {"on the other monitor", {2000, 600}, 2000, 600 - height},
      {"near the other monitor's right edge and top", {3190, 120}, 3200 - width, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Ui([&] { dlg_->Hide(); });
    ShowAt(c.at.x, c.at.y);
    const RECT rect = Rect();
    EXPECT_EQ(rect.left, c.left);
    EXPECT_EQ(rect.top, c.top);
    EXPECT_EQ(rect.right - rect.left, width);
    EXPECT_EQ(rect.bottom - rect.top, height);
  }
  // Shown already: stays where it is.
  ShowAt(10, 900);
  EXPECT_EQ(Rect().left, 3200 - width);
  kelhost::SetMonitors({});
}

TEST_F(MoreListWindowTest, TheListHasTheFocusAndLaysItselfOutWhenTheWindowKeepsItsSize) {
  // Bound: the list has the focus.
  EXPECT_EQ(Focused(), List());
  // The window takes the focus while nothing of the layout has it: the list gets it.
  HWND window = nullptr;
  Ui([&] {
    window = dlg_->GetHWND();
    UI::QueryUIInterface<UI::IWindowBase>(dlg_->GetRootObject())->SetFocusObject(nullptr);
  });
  ShowAt(400, 500);
  ASSERT_TRUE(kelhost::PostInput(window, WM_SETFOCUS, 0, 0));
  kelhost::WaitIdle();
  EXPECT_EQ(Focused(), List());

  // A fit that leaves the window's size as it is hands the list a size message of its own.
  kelui::TakeObjectMessages(List());
  Ui([&] { dlg_->Fit(); });
  kelui::ObjectInfo list;
  ASSERT_TRUE(kelui::ReadObject(List(), &list));
  const LPARAM size =
      ((list.rect.bottom - list.rect.top) << 16) | (list.rect.right - list.rect.left);
  const std::vector<kelui::ObjectMessage> got = kelui::TakeObjectMessages(List());
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].message, static_cast<UINT>(WM_SIZE));
  EXPECT_EQ(got[0].lParam, size);
}

TEST_F(MoreListWindowTest, HookTakesTheListKeysAndEscapeHides) {
  struct Case {
    UINT key;
    bool consumed;
    bool shownAfter;
  };
  const std::vector<Case> cases = {
      {VK_TAB, true, true},     {VK_RETURN, true, true}, {VK_PRIOR, true, true},
      {VK_NEXT, true, true},    {VK_UP, true, true},     {VK_DOWN, true, true},
      {VK_ESCAPE, true, false}, {'A', false, true},      {VK_LEFT, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    ShowAt(600, 600);
    ASSERT_TRUE(Shown());
    MainReceived(WM_KEYDOWN);
    Handed();
    ASSERT_TRUE(kelhost::PostKeyDown(c.key));
    kelhost::WaitIdle();
    EXPECT_EQ(MainReceived(WM_KEYDOWN), c.consumed ? 0 : 1);
    EXPECT_EQ(Shown(), c.shownAfter);
    using Handed = std::vector<std::pair<UINT, WPARAM>>;
    const Handed expected = c.consumed && c.shownAfter ? Handed{{WM_KEYDOWN, c.key}} : Handed{};
    EXPECT_EQ(this->Handed(), expected);
  }
  // The wheel goes to the list too.
  ShowAt(600, 600);
  ASSERT_TRUE(kelhost::PostInput(main_, WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), 0));
  kelhost::WaitIdle();
  EXPECT_EQ(MainReceived(WM_MOUSEWHEEL), 0);
  EXPECT_EQ(Handed().size(), 1u);
  EXPECT_TRUE(Shown());

  // Hidden, the popup leaves the hook: keys reach the main window again.
  Ui([&] { dlg_->Hide(); });
  ASSERT_TRUE(kelhost::PostKeyDown(VK_TAB));
  kelhost::WaitIdle();
  EXPECT_EQ(MainReceived(WM_KEYDOWN), 1);
}

TEST_F(MoreListWindowTest, PressesElsewhereHideButNotOnTheSideBar) {
  ShowAt(600, 600);
  // On the side bar (left edge of the main window): the More entry's click decides.
  ASSERT_TRUE(kelhost::PostMouseButton(POINT{30, 300}));
  kelhost::WaitIdle();
  EXPECT_TRUE(Shown());
  // Elsewhere in the main window: hidden, and the press still reaches the window.
  Messages().clear();
  ASSERT_TRUE(kelhost::PostMouseButton(POINT{800, 100}));
  kelhost::WaitIdle();
  EXPECT_FALSE(Shown());
  EXPECT_EQ(MainReceived(WM_LBUTTONDOWN), 1);

  // The main window losing the activation hides it too.
  ShowAt(600, 600);
  ASSERT_TRUE(kelhost::PostInput(main_, WM_NCACTIVATE, 0, 0));
  kelhost::WaitIdle();
  EXPECT_FALSE(Shown());
}

TEST_F(MoreListWindowTest, HidingReleasesTheMoreEntry) {
  Ui([&] {
    IListItemBase* entry = bar_->AddMoreItem(0);
    entry->SetForcePress(true, false);
    dlg_->ShowAt(600, 600);
    dlg_->Hide();
    EXPECT_FALSE(entry->IsForcePress());
  });
}

TEST_F(MoreListWindowTest, DestroyingAShownPopupLeavesNoFilterBehind) {
  ShowAt(600, 600);
  Ui([&] {
    sidedock::LeftSideMorePluginDlg::Destroy(dlg_);
    dlg_ = nullptr;
  });
  // A message through the hook after the popup is gone.
  ASSERT_TRUE(kelhost::PostKeyDown(VK_TAB));
  kelhost::WaitIdle();
  EXPECT_EQ(MainReceived(WM_KEYDOWN), 1);
}

TEST_F(MoreListWindowTest, NeitherActivatedNorHiddenByFocusChanges) {
  ShowAt(600, 600);
  HWND window = nullptr;
  Ui([&] { window = dlg_->GetHWND(); });
  Ui([&] {
    EXPECT_EQ(SendMessageW(window, WM_MOUSEACTIVATE, 0, 0), MA_NOACTIVATE);
    EXPECT_EQ(SendMessageW(window, WM_KILLFOCUS, 0, 0), 0);
  });
  EXPECT_TRUE(Shown());
  // The main window losing the focus to another application.
  ASSERT_TRUE(kelhost::PostFocusChange(nullptr));
  kelhost::WaitIdle();
  EXPECT_TRUE(Shown());
}

class FakeTheme : public IThemeUI {
 public:
  DWORD GetPanelBackColor() override { return 0x00123456; }
  BYTE GetTextureOpacity() override { return 77; }
  void OnConfigPluginsLoaded() override {}
};

TEST_F(SideBarTest, MoreListWindowTakesTheThemeAndNotifiesLikeTheBar) {
  FakeTheme theme;
  kelhost::RegisterPublisher("Theme", nullptr, &theme);
  Register({1, 2, 3, 4, 5, 6, 7});
  kelhost::UnregisterPublisher("Theme");
  HWND window = MoreWindow();
  ASSERT_NE(window, nullptr);
  kelui::ObjectInfo panel;
  ASSERT_TRUE(kelui::ReadObject(kelui::FindObject(kelui::WindowRoot(window), L"Panel"), &panel));
  EXPECT_TRUE(panel.showBkgColor);
  EXPECT_EQ(panel.bkgColor, 0x00123456u);
  EXPECT_EQ(panel.textureAlpha, 77);

  // It takes drops, its list notifies the bar's target, and updating it redraws it.
  UI::IObject* root = kelui::WindowRoot(window);
  kelui::ObjectInfo rootInfo;
  ASSERT_TRUE(kelui::ReadObject(root, &rootInfo));
  EXPECT_TRUE(rootInfo.droppable);
  kelui::ObjectInfo list;
  ASSERT_TRUE(kelui::ReadObject(MoreList(), &list));
  UI::IMessage* barTarget = nullptr;
  Ui([&] { barTarget = bar_->GetNotify(); });
  EXPECT_NE(barTarget, nullptr);
  EXPECT_EQ(list.notify, barTarget);
  Ui([&] { Manager().UpdateMoreListWindow(); });
  kelui::ObjectInfo updated;
  ASSERT_TRUE(kelui::ReadObject(root, &updated));
  EXPECT_EQ(updated.updateCount, rootInfo.updateCount + 1);
}

TEST_F(SideBarTest, MoreEntryClickShowsAndHidesTheMoreList) {
  Register({1, 2, 3, 4, 5, 6, 7});
  IListItemBase* entry = nullptr;
  Ui([&] { entry = bar_->GetMoreItem(); });
  EXPECT_TRUE(kelui::ClickItem(bar_, entry));
  EXPECT_TRUE(MoreWindowShown());
  kelui::ItemInfo info;
  ASSERT_TRUE(kelui::ReadItem(entry, &info));
  EXPECT_TRUE(info.forcePress);
  EXPECT_TRUE(kelui::ClickItem(bar_, entry));
  EXPECT_FALSE(MoreWindowShown());
  ASSERT_TRUE(kelui::ReadItem(entry, &info));
  EXPECT_FALSE(info.forcePress);
  // A click on a bar item hides the shown list and tells the plug-in.
  EXPECT_TRUE(kelui::ClickItem(bar_, entry));
  EXPECT_TRUE(kelui::ClickItem(bar_, Item(bar_, 2)));
  EXPECT_FALSE(MoreWindowShown());
  FakeSidePlugin* second = nullptr;
  Ui([&] { second = static_cast<FakeSidePlugin*>(Manager().FindPluginById(2)); });
  EXPECT_EQ(second->notified.back(), kel::kNotifyItemClicked);
}

}  // namespace
}  // namespace sidebar_test
