// The content manager on the host's main-window layout: which container shows a page,
// the chat panel's layout, the splitter, the chat entry and the default page.
#include <algorithm>
#include <map>

#include <gtest/gtest.h>

#include "data/KelData.h"
#include "framework/IKelFramework.h"
#include "mainwindow/platform/LeftSidePluginManager.h"
#include "mainwindow/platform/tests/PlatformFixture.h"
#include "platform/uikernel/control/UiKernelControl.h"
#include "widgetry/OfficeMainLeftSideAppPluginList.h"
#include "win32/WinUser.h"

namespace sidedock_test {
namespace {

using kel::kPlacementChat;
using kel::kPlacementEmptyChat;
using kel::kPlacementLeftSide;

// Both the main window and the page windows are created from this class, so RecordingProc sees the
// messages of each of them.
constexpr wchar_t kWindowClass[] = L"SidedockTestWindow";

// Messages the test windows received, in order (UI thread only).
struct WindowMessage {
  HWND window;
  UINT message;
  WPARAM wParam;
};
// The record outlives a single test because it is a function-local static, so SetUp clears it. It
// has no lock: the window procedure appends on the UI thread, and tests must read it through OnUi.
std::vector<WindowMessage>& Received() {
  static std::vector<WindowMessage> received;
  return received;
}

// Records what reaches a test window and then still gives it the default handling, so creation,
// showing and reparenting work as for an ordinary window.
LRESULT RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // The threshold keeps ordinary window traffic out of the record: WM_SIZE, for instance, is below
  // 2304 and is skipped, while the 2305 that the chat window test looks for is kept.
  if (message >= 2304)
    Received().push_back({window, message, wParam});
  return DefWindowProcW(window, message, wParam, lParam);
}

// Reads the settings from the host's data registry instead of calling the platform's own helper of
// the same name, so the widths are checked against what the host really holds. If data 101 is
// absent or of another type, the dynamic_cast gives null and so does this function.
IKelUiSettings* HostUiSettings() {
  IKelFramework* v1 = kel::globalFrameworkV2()->GetFrameworkV1();
  auto* config = dynamic_cast<IKelConfigData*>(v1->GetDataRegistry()->GetData(101));
  return config ? config->GetUiSettings() : nullptr;
}

// Starts the platform on the real main-window layout for each test. The tests drive the manager on
// the UI thread through OnUi and then compare snapshots of the layout objects, read by name from
// root_.
class ContentLayoutTest : public PlatformFixture {
 protected:
  // The order matters: the base fixture comes first, then the window, then the layout loaded into
  // it, then the objects looked up in that layout, and StartPlatform last because it takes the
  // filled info_.
  void SetUp() override {
    PlatformFixture::SetUp();
    kelui::SetLayoutText(L"TestPage", "<layout><Panel id=\"page\" rect=\"0,0,10,10\"/></layout>");
    // Win32 ties a window to the thread that creates it, so the main window has to be made on the
    // UI thread for its messages to be dispatched there.
    OnUi([&] {
      Received().clear();
      WNDCLASSEXW wc = {};
      wc.cbSize = sizeof(wc);
      wc.lpfnWndProc = RecordingProc;
      wc.lpszClassName = kWindowClass;
      // The result is not checked because the class may still be registered from an earlier test
      // in the same process; the call then fails and the existing class serves. A real failure
      // shows up in the window assertion below.
      RegisterClassExW(&wc);
      mainWindow_ = CreateWindowExW(0, kWindowClass, L"main", WS_POPUP | WS_VISIBLE, 0, 0, 1000,
                                    700, nullptr, nullptr, nullptr, nullptr);
      GetUIApplication()->GetDUIRes()->LoadWindowLayout(L"MainWindow", mainWindow_, &root_);
    });
    // These assertions stand outside the lambda on purpose: a fatal assertion returns from the
    // function it is written in, so inside the lambda it would not end SetUp.
    ASSERT_NE(mainWindow_, nullptr);
    ASSERT_NE(root_, nullptr) << kelui::LastLayoutError();
    info_.mainWindow = mainWindow_;
    info_.mainPanel = Find(L"MainPanel");
    info_.contentRoot = Find(L"ContentRoot");
    info_.sideBarList =
        UI::QueryUIInterface<UI::IOfficeMainLeftSideAppPluginList>(Find(L"LeftSideAppPluginList"));
    info_.leftPane = Find(L"PanelLeftPane");
    info_.recentContactList = UI::QueryUIInterface<UI::IListCtrlBase>(Find(L"RecentContactList"));
    info_.uiConfigButton = Find(L"BtnUiConfig");
    // Checked before the start because the tests use both lists directly through info_.
    ASSERT_NE(info_.sideBarList, nullptr);
    ASSERT_NE(info_.recentContactList, nullptr);
    StartPlatform(info_);
  }

  void TearDown() override {
    kelui::SetLayoutText(L"TestPage", "");
    PlatformFixture::TearDown();
  }

  UI::IObject* Find(const wchar_t* name) { return kelui::FindObject(root_, name); }
  // Returns a snapshot, not a live view: a value read before a layout change keeps the old
  // rectangle and flags. A failed read is reported as a test failure but does not stop the test,
  // which goes on with a default-made ObjectInfo.
  kelui::ObjectInfo Read(UI::IObject* object) {
    kelui::ObjectInfo info;
    EXPECT_TRUE(kelui::ReadObject(object, &info));
    return info;
  }
  kelui::ObjectInfo Read(const wchar_t* name) { return Read(Find(name)); }
  // A snapshot as well, so the item has to be read again after each step whose effect is checked.
  kelui::ItemInfo ReadItem(IListItemBase* item) {
    kelui::ItemInfo info;
    EXPECT_TRUE(kelui::ReadItem(item, &info));
    return info;
  }

  // A child window of the main window (or of `parent`), hidden.
  HWND ChildWindow(HWND parent = nullptr) {
    HWND window = nullptr;
    OnUi([&] {
      // Hidden because WS_VISIBLE is left out; whether the page gets shown is then up to the code
      // under test.
      window = CreateWindowExW(0, kWindowClass, L"page", WS_CHILD, 0, 0, 100, 100,
                               parent ? parent : mainWindow_, nullptr, nullptr, nullptr);
    });
    EXPECT_NE(window, nullptr);
    return window;
  }

  // The containers shown by their own flag.
  std::vector<std::wstring> ShownContainers() {
    // The result follows the order of the names below, not the order of showing, so it can be
    // compared with an expected vector directly.
    std::vector<std::wstring> shown;
    for (const wchar_t* name :
         {L"DirectUiPluginContent", L"ChildWndPluginContent", L"PanelChatContent"}) {
      if (Read(name).selfVisible)
        shown.push_back(name);
    }
    return shown;
  }

  // Registers and activates in one go on the UI thread. It can be used again for a plug-in already
  // registered, since registering twice succeeds without taking a second reference.
  void Activate(kel::IMainContentPlugin* plugin) {
    OnUi([&] {
      Content().RegisterPlugin(plugin);
      Content().ActivatePlugin(plugin);
    });
  }

  HWND mainWindow_ = nullptr;
  UI::IObject* root_ = nullptr;
  // Kept after the start so that a test can stop the platform and start it again with a changed
  // copy.
  kel::MainPlatformUIInfo info_;
};

// Covers both ends of the platform's life: after the start the getters give the objects of this
// layout, and after UnInitialize the same four getters give null although the layout itself still
// exists.
TEST_F(ContentLayoutTest, InitializeFindsTheContainersShowsTheSideBarAndUnInitializeForgetsThem) {
  EXPECT_EQ(Content().GetDirectUiContainer(), Find(L"DirectUiPluginContent"));
  EXPECT_EQ(Content().GetChatContainer(), Find(L"PanelChatHolder"));
  EXPECT_EQ(Ui().GetRecentContactList(), info_.recentContactList);
  EXPECT_EQ(Ui().GetInitParam(), info_.mainPanel);
  EXPECT_TRUE(Read(L"LeftSideAppPluginList").selfVisible);
  EXPECT_TRUE(Read(L"app_recent_sepline").selfVisible);
  // A count, not a flag: the start must not arrange the main panel a second time.
  EXPECT_EQ(Read(L"MainPanel").arrangeCount, 1);
  EXPECT_NE(Read(L"SplitterBarRecentChat").notify, nullptr) << "the manager hears the splitter";
  OnUi([] { Ui().UnInitialize(); });
  EXPECT_EQ(Content().GetDirectUiContainer(), nullptr);
  EXPECT_EQ(Content().GetChatContainer(), nullptr);
  EXPECT_EQ(Ui().GetRecentContactList(), nullptr);
  EXPECT_EQ(Ui().GetInitParam(), nullptr);
}

// Runs each combination through the same steps: hide the containers, make a plug-in of the given
// type, activate it, check which container came up and what it holds, then close the page.
TEST_F(ContentLayoutTest, APageShowsInTheContainerOfItsTypeAndPlacementOnly) {
  struct Case {
    const char* what;
    int type;
    int placement;
    bool windowOfMain;  // child windows: a child of the main window, else of another
    std::vector<std::wstring> shown;
  };
  // A chat placement leads to the chat panel for either kind of page; otherwise the content type
  // picks the container. A child window whose parent is not the main window brings up nothing,
  // whatever its placement, and neither does content type 7.
  const std::vector<Case> cases = {
      {"DirectUI side-bar page", 0, kPlacementLeftSide, true, {L"DirectUiPluginContent"}},
      {"DirectUI page without placement", 0, 0, true, {L"DirectUiPluginContent"}},
      {"DirectUI chat page", 0, kPlacementChat, true, {L"PanelChatContent"}},
      {"child-window side-bar page", 1, kPlacementLeftSide, true, {L"ChildWndPluginContent"}},
      {"child-window chat page", 1, kPlacementChat, true, {L"PanelChatContent"}},
      {"child-window page of another parent", 1, kPlacementLeftSide, false, {}},
      {"chat window of another parent", 1, kPlacementChat, false, {}},
      {"empty chat placement", 1, kPlacementEmptyChat, true, {L"PanelChatContent"}},
      {"unknown content type", 7, kPlacementLeftSide, true, {}},
  };
  // Counts up over the cases because closing a page keeps its registration: plug-ins of earlier
  // cases are still registered and must not share an id with the new one.
  int id = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every container hidden before each case (the host hides the others).
    OnUi([&] {
      for (const wchar_t* name :
           {L"DirectUiPluginContent", L"ChildWndPluginContent", L"PanelChatContent"})
        Find(name)->SetVisible(false, false);
    });
    kel::IMainContentPlugin* plugin = nullptr;
    DirectUiPlugin* direct = nullptr;
    HWND window = nullptr;
    if (c.type == 1) {
      auto* w = Make<ChildWndPlugin>("w", id++, c.placement);
      // For a page of another parent, the inner call makes a child of the main window and the
      // outer call makes the page's window inside that one. The page is then a grandchild of the
      // main window, which is not enough to be shown.
      w->window = ChildWindow(c.windowOfMain ? nullptr : ChildWindow());
      window = w->window;
      plugin = w;
    } else {
      direct = Make<DirectUiPlugin>("d", id++, c.placement);
      direct->pageLayout = L"TestPage";
      // The content type is overridden on a DirectUI plug-in, which is how type 7 gets tested
      // without a plug-in class of its own.
      direct->contentType = c.type;
      plugin = direct;
    }
    Activate(plugin);
    EXPECT_EQ(ShownContainers(), c.shown);
    // Skipped when no page was created. The page's parent is looked up from the page itself, so
    // the check notices a page made in the wrong container.
    if (UI::IObject* page = direct ? direct->page : nullptr) {
      // Only the page shows among its container's children.
      UI::IObject* container = Read(page).parent;
      for (UI::IObject* child : kelui::Children(container))
        EXPECT_EQ(Read(child).selfVisible, child == page);
      // For chat the parent is PanelChatHolder, while the container reported as shown above is
      // PanelChatContent.
      EXPECT_EQ(container, c.placement == kPlacementChat ? Find(L"PanelChatHolder")
                                                         : Find(L"DirectUiPluginContent"));
    }
    // Looks at the window host where a window was really placed; the empty chat placement shows
    // its panel but is left out of the host check.
    if (window && !c.shown.empty() && c.placement != kPlacementEmptyChat) {
      const wchar_t* host = c.placement == kPlacementChat ? L"chatwndhost" : L"childwndhost";
      EXPECT_EQ(Read(host).hostWindow, window);
      EXPECT_TRUE(Read(host).hostShown);
    }
    // Takes the page out of the history, so the next case does not start with this page as the
    // current one.
    OnUi([&] { Content().ClosePlugin(plugin); });
  }
}

// Follows one window host through three chat pages: the second window replaces the first, a
// DirectUI page empties the host, and activating the second plug-in again fills it again.
TEST_F(ContentLayoutTest, ChatWindowsTakeTheChatHostInTurnAndAreToldTheyAreShown) {
  auto* first = Make<ChildWndPlugin>("first", 1, kPlacementChat);
  auto* second = Make<ChildWndPlugin>("second", 2, kPlacementChat);
  auto* direct = Make<DirectUiPlugin>("direct", 3, kPlacementChat);
  first->window = ChildWindow();
  second->window = ChildWindow();
  direct->pageLayout = L"TestPage";
  Activate(first);
  Activate(second);
  EXPECT_EQ(Read(L"chatwndhost").hostWindow, second->window);
  EXPECT_EQ(first->windowParent, mainWindow_);
  // Lets messages that are still queued arrive before the record is read; without it the list
  // could be compared too early.
  kelhost::WaitIdle();
  std::vector<HWND> told;
  OnUi([&] {
    for (const WindowMessage& m : Received()) {
      // Filters by message and wParam because the record holds everything from 2304 up, from any
      // test window.
      if (m.message == 2305 && m.wParam == 0x09D7B567)
        told.push_back(m.window);
    }
  });
  // Exactly one message per chat window, in the order of activation; a repeated or missing one
  // fails the comparison.
  EXPECT_EQ(told, (std::vector<HWND>{first->window, second->window}));
  // A DirectUI chat page takes the holder: the window host lets its window go.
  Activate(direct);
  EXPECT_EQ(Read(L"chatwndhost").hostWindow, nullptr);
  EXPECT_TRUE(Read(direct->page).selfVisible);
  // The chat window again: the holder's pages are hidden, the host holds it.
  OnUi([&] { Content().ActivatePlugin(second); });
  EXPECT_FALSE(Read(direct->page).selfVisible);
  EXPECT_EQ(Read(L"chatwndhost").hostWindow, second->window);
}

// Shows and hides the chat entry twice, with different stored widths. The second pass begins with
// whatever the first one restored, so an incomplete way back can also fail there.
TEST_F(ContentLayoutTest, ChatPanelLaysTheLeftPaneOutBesideTheSplitterAndBack) {
  struct Case {
    int stored;
    int width;
  };
  // A stored 0 means that no width was kept, so the pane gets the default of 210; a stored 260 is
  // used as it is.
  for (const Case& c : {Case{0, 210}, Case{260, 260}}) {
    SCOPED_TRACE(c.stored);
    HostUiSettings()->SetLeftPaneWidth(c.stored);
    // Taken before the entry is shown, because showing it moves the splitter. The chat panel's
    // rectangle is the frame that the later positions are computed from.
    const RECT chat = Read(L"PanelChatContent").rect;
    const RECT bar = Read(L"SplitterBarRecentChat").rect;
    const int barWidth = bar.right - bar.left;
    const int offset = Read(L"SplitterBarRecentChat").leftOffset;
    OnUi([] { Ui().SetChatEntryVisible(true); });

    kelui::ObjectInfo left = Read(L"PanelLeftPane");
    // The left pane is moved into the chat panel, not merely resized, so its parent, z-order and
    // flags change along with its rectangle.
    EXPECT_EQ(left.parent, Find(L"PanelChatContent"));
    EXPECT_EQ(left.zorder, 0);
    EXPECT_EQ(left.configFlags, 10);
    EXPECT_TRUE(left.showBkgColor);
    EXPECT_EQ(left.rect.left, chat.left);
    EXPECT_EQ(left.rect.top, chat.top);
    EXPECT_EQ(left.rect.right, chat.left + c.width);
    EXPECT_EQ(left.rect.bottom, chat.bottom);
    kelui::ObjectInfo splitter = Read(L"SplitterBarRecentChat");
    EXPECT_TRUE(splitter.selfVisible);
    EXPECT_EQ(splitter.leftControl, Find(L"PanelLeftPane"));
    EXPECT_TRUE(splitter.draggable);
    // The columns build on each other: with a stored 0 the pane ends at chat.left + 210, the
    // splitter starts at that point plus its own left offset, and the chat area starts where the
    // splitter ends. The splitter keeps the width it had before.
    EXPECT_EQ(splitter.rect.left, chat.left + c.width + offset);
    EXPECT_EQ(splitter.rect.right - splitter.rect.left, barWidth);
    EXPECT_EQ(splitter.rect.top, chat.top);
    EXPECT_EQ(splitter.rect.bottom, chat.bottom);
    // The chat holder and the empty-chat panel occupy the same rectangle, so switching between
    // them needs no new layout.
    for (const wchar_t* name : {L"PanelChatHolder", L"panel_chat_empty"}) {
      const RECT r = Read(name).rect;
      EXPECT_EQ(r.left, splitter.rect.right) << name;
      EXPECT_EQ(r.top, chat.top) << name;
      EXPECT_EQ(r.right, chat.right) << name;
      EXPECT_EQ(r.bottom, chat.bottom) << name;
    }

    OnUi([] { Ui().SetChatEntryVisible(false); });
    left = Read(L"PanelLeftPane");
    // The way back has to undo each change made above: parent, z-order, flags and background for
    // the pane, and for the splitter its visibility, its link to the pane and its dragging.
    EXPECT_EQ(left.parent, Find(L"MainPanel"));
    EXPECT_EQ(left.zorder, 700);
    EXPECT_EQ(left.configFlags, 64);
    EXPECT_FALSE(left.showBkgColor);
    splitter = Read(L"SplitterBarRecentChat");
    EXPECT_FALSE(splitter.selfVisible);
    EXPECT_EQ(splitter.leftControl, nullptr);
    EXPECT_FALSE(splitter.draggable);
    for (const wchar_t* name : {L"PanelChatHolder", L"panel_chat_empty"}) {
      const RECT r = Read(name).rect;
      // With the pane gone, both panels cover the whole chat panel again, including the strip that
      // the pane and splitter took.
      EXPECT_TRUE(r.left == chat.left && r.top == chat.top && r.right == chat.right &&
                  r.bottom == chat.bottom)
          << name;
    }
  }
}

// Follows the width in a circle: a drag raises the splitter's notification, the manager stores the
// width, and the next showing of the entry lays the pane out with it.
TEST_F(ContentLayoutTest, DraggingTheSplitterStoresTheLeftPaneWidth) {
  // Starts from no stored width, so the 300 read afterwards can only come from the drag.
  HostUiSettings()->SetLeftPaneWidth(0);
  OnUi([] { Ui().SetChatEntryVisible(true); });
  ASSERT_TRUE(kelui::DragSplitter(Find(L"SplitterBarRecentChat"), 300));
  EXPECT_EQ(HostUiSettings()->GetLeftPaneWidth(), 300);
  // The same code from another object changes nothing.
  kelui::RaiseNotify(Find(L"PanelChatHolder"), UI::UI_NM_SPLITTER_MOVED, 0, 0);
  EXPECT_EQ(HostUiSettings()->GetLeftPaneWidth(), 300);
  // Laid out again, the pane takes the stored width.
  OnUi([] {
    // Hidden first so that showing it lays the pane out anew from the stored width.
    Ui().SetChatEntryVisible(false);
    Ui().SetChatEntryVisible(true);
  });
  const kelui::ObjectInfo left = Read(L"PanelLeftPane");
  EXPECT_EQ(left.rect.right - left.rect.left, 300);
  // Once the platform stopped, a drag stores nothing.
  OnUi([] { Ui().UnInitialize(); });
  // The result of the drag is not checked, since the splitter is no longer draggable property of
  // this test; what counts is that the stored width stays 300 and does not become 280.
  kelui::DragSplitter(Find(L"SplitterBarRecentChat"), 280);
  EXPECT_EQ(HostUiSettings()->GetLeftPaneWidth(), 300);
}

// Walks the entry through hidden, chat shown, other page shown and back to chat. The dot may
// appear in just one of these states: entry visible and a page other than chat on top.
TEST_F(ContentLayoutTest, ChatEntryShowsWithTheChatPanelAndItsRedDotOnlyAwayFromChat) {
  auto* page = Make<DirectUiPlugin>("page", 1, 0);
  auto* chat = Make<ChildWndPlugin>("chat", 2, kPlacementChat);
  chat->window = ChildWindow();
  IListItemBase* entry = nullptr;
  OnUi([&] { Ui().ShowChatRedDot(); });  // hidden entry: nothing
  OnUi([&] { entry = info_.sideBarList->GetChatItem(); });
  // The entry need not exist before it is first shown, so null is accepted here; if it does exist,
  // it must not have taken the dot.
  if (entry) {
    EXPECT_FALSE(ReadItem(entry).redDot);
  }
  OnUi([&] { Ui().SetChatEntryVisible(true); });
  // Asked for again because showing the entry may have created it; from here on the item must
  // exist and the same pointer is used to the end.
  OnUi([&] { entry = info_.sideBarList->GetChatItem(); });
  ASSERT_NE(entry, nullptr);
  EXPECT_TRUE(ReadItem(entry).visible);

  Activate(chat);
  OnUi([&] { Ui().ShowChatRedDot(); });
  EXPECT_FALSE(ReadItem(entry).redDot) << "a chat page is shown";
  EXPECT_TRUE(ReadItem(entry).selected);

  Activate(page);
  EXPECT_FALSE(ReadItem(entry).selected) << "leaving the chat page clears the entry";
  OnUi([&] { Ui().ShowChatRedDot(); });
  // The same call that did nothing a moment ago now sets the dot, so the difference comes from the
  // current page alone.
  EXPECT_TRUE(ReadItem(entry).redDot);
  // Going back to the chat takes the dot away again.
  OnUi([&] { Content().ActivatePlugin(chat); });
  EXPECT_FALSE(ReadItem(entry).redDot);

  OnUi([&] { Ui().SetChatEntryVisible(false); });
  EXPECT_FALSE(ReadItem(entry).visible);
}

// The manager gets the item from the plug-in's recentItem when the chat page is activated, selects
// it in the list, and clears the selection when a page that is not chat takes over.
TEST_F(ContentLayoutTest, AChatPageSelectsItsRecentContactAndLeavingItClearsTheList) {
  IListItemBase* item = nullptr;
  OnUi([&] { item = info_.recentContactList->Add(42, nullptr, 0); });
  ASSERT_NE(item, nullptr);
  auto* chat = Make<ChildWndPlugin>("chat", 1, kPlacementChat);
  auto* page = Make<DirectUiPlugin>("page", 2, 0);
  chat->window = ChildWindow();
  chat->recentItem = item;
  Activate(chat);
  EXPECT_TRUE(ReadItem(item).selected);
  Activate(page);
  EXPECT_FALSE(ReadItem(item).selected);
}

// Hiding the entry while the empty chat page is current must not leave the user on a page that can
// no longer be reached; the manager goes back to the page below it in the history.
TEST_F(ContentLayoutTest, HidingTheChatEntryLeavesTheEmptyChatPageForThePreviousPage) {
  auto* page = Make<DirectUiPlugin>("page", 1, 0);
  OnUi([] { Ui().SetChatEntryVisible(true); });
  Activate(page);
  OnUi([] { Content().ActivatePlugin(Content().EmptyChatPage()); });
  EXPECT_EQ(Content().CurrentPage(), Content().EmptyChatPage());
  // Drops the entries of the first activation, so the journal below holds just what hiding the
  // entry caused.
  TakeJournal();
  OnUi([] { Ui().SetChatEntryVisible(false); });
  EXPECT_EQ(Content().CurrentPage(), page);
  // Going back runs the page through a full activation: its content is asked for before it is told
  // that it is active.
  EXPECT_EQ(TakeJournal(), (Journal{"page.CreateContent", "page.OnActivate"}));
}

// Side-bar pages: their entry is the side bar's; the entry keyed "contact@ombrel" gives
// the page shown when no other remains.
TEST_F(ContentLayoutTest, ClosingTheLastPageShowsTheContactPageAndSideBarPagesSelectTheirItem) {
  auto* contacts = Make<DirectUiPlugin>("contacts", -3, kPlacementLeftSide);
  auto* apps = Make<DirectUiPlugin>("apps", 0x09AA61D2, kPlacementLeftSide);
  auto* chat = Make<ChildWndPlugin>("chat", 5, kPlacementChat);
  TestSidePlugin& contactsEntry = *Make<TestSidePlugin>(contacts);
  TestSidePlugin& appsEntry = *Make<TestSidePlugin>(apps);
  // The key is what the side bar finds the entry by, and it is also what makes this page the
  // fallback; the plug-in's id plays no part in the lookup below.
  contacts->key = L"contact@ombrel";
  contacts->pageLayout = L"TestPage";
  contacts->sidePlugin = &contactsEntry;
  apps->key = L"apps@ombrel";
  apps->sidePlugin = &appsEntry;
  chat->window = ChildWindow();
  // The contact page is registered but not activated, so it is not in the history and can later
  // appear only as the fallback.
  OnUi([&] {
    Content().RegisterPlugin(contacts);
    Content().RegisterPlugin(apps);
  });
  ASSERT_EQ(sidedock::SideBarManager().FindPluginByKey(L"contact@ombrel"), &contactsEntry);
  // Registering a plug-in that has a side-bar entry also puts its item into the bar.
  ASSERT_NE(appsEntry.item, nullptr);
  Activate(apps);
  EXPECT_TRUE(ReadItem(appsEntry.item).selected);
  Activate(chat);
  EXPECT_FALSE(ReadItem(appsEntry.item).selected) << "leaving a side-bar page clears the bar";
  OnUi([&] {
    // The history is apps, chat. Closing apps leaves chat as the one page, and closing chat then
    // empties the history, which is when the contact page is brought up.
    Content().ClosePlugin(apps);  // not current: only leaves the history
    Content().ClosePlugin(chat);
  });
  EXPECT_EQ(Content().CurrentPage(), contacts);
  EXPECT_TRUE(ReadItem(contactsEntry.item).selected);
  EXPECT_TRUE(Read(L"DirectUiPluginContent").selfVisible);
  // Unregistering takes the side-bar entry away too.
  OnUi([&] { EXPECT_FALSE(Content().UnregisterPlugin(apps)); });
  EXPECT_EQ(sidedock::SideBarManager().FindPluginByKey(L"apps@ombrel"), nullptr);
}

// The fallback must not pick the page that is being closed: otherwise the contact page would come
// straight back and could never be closed while it is the last one.
TEST_F(ContentLayoutTest, ClosingOrUnregisteringTheContactPageItselfDoesNotShowItAgain) {
  auto* contacts = Make<DirectUiPlugin>("contacts", -3, kPlacementLeftSide);
  TestSidePlugin& entry = *Make<TestSidePlugin>(contacts);
  contacts->key = L"contact@ombrel";
  contacts->pageLayout = L"TestPage";
  contacts->sidePlugin = &entry;
  Activate(contacts);
  TakeJournal();
  OnUi([&] { EXPECT_TRUE(Content().ClosePlugin(contacts)); });
  EXPECT_EQ(TakeJournal(), (Journal{"contacts.OnDeactivate"}));
  EXPECT_EQ(Content().CurrentPage(), nullptr);
  // Works without registering again, because closing keeps the registration.
  OnUi([&] { Content().ActivatePlugin(contacts); });
  TakeJournal();
  OnUi([&] { EXPECT_FALSE(Content().UnregisterPlugin(contacts)); });
  // UnInitialize comes before OnDeactivate here, so a plug-in must still accept OnDeactivate after
  // it was uninitialised.
  EXPECT_EQ(TakeJournal(), (Journal{"contacts.UnInitialize", "contacts.OnDeactivate"}))
      << "nothing is asked of it once it was uninitialised";
  EXPECT_EQ(Content().CurrentPage(), nullptr);
  EXPECT_EQ(contacts->refs, 0);
}

TEST_F(ContentLayoutTest, ALayoutWithoutTheChatPanelsChildrenBreaksNothing) {
  // The platform was started on the full layout in SetUp and has to be stopped before it can take
  // another content root.
  OnUi([] { Ui().UnInitialize(); });
  // The chat panel and the child-window container exist but have no children, so there is no
  // holder, splitter or window host; DirectUiPluginContent is missing altogether.
  kelui::SetLayoutText(L"BareContent",
                       "<layout><Panel id=\"ContentRoot\" rect=\"0,0,100,100\">"
                       "<Panel id=\"PanelChatContent\" rect=\"0,0,100,100\"/>"
                       "<Panel id=\"ChildWndPluginContent\" rect=\"0,0,100,100\"/>"
                       "</Panel></layout>");
  UI::IObject* bare = nullptr;
  OnUi([&] { bare = GetUIApplication()->LoadVirtualChildWnd(root_, L"BareContent", nullptr); });
  ASSERT_NE(bare, nullptr);
  // Just the content root is replaced; the side bar, left pane and contact list still come from
  // the full layout.
  kel::MainPlatformUIInfo info = info_;
  info.contentRoot = bare;
  StartPlatform(info);
  auto* direct = Make<DirectUiPlugin>("d", 1, 0);
  auto* directChat = Make<DirectUiPlugin>("dc", 2, kPlacementChat);
  auto* window = Make<ChildWndPlugin>("w", 3, kPlacementLeftSide);
  auto* windowChat = Make<ChildWndPlugin>("wc", 4, kPlacementChat);
  // Both DirectUI plug-ins have a layout to load, so a page that stays null is due to the missing
  // container and not to the plug-in.
  direct->pageLayout = directChat->pageLayout = L"TestPage";
  window->window = ChildWindow();
  windowChat->window = ChildWindow();
  for (kel::IMainContentPlugin* p :
       std::vector<kel::IMainContentPlugin*>{direct, directChat, window, windowChat})
    Activate(p);
  OnUi([&] {
    Ui().SetChatEntryVisible(true);
    Ui().SetChatEntryVisible(false);
    Content().ClosePlugin(windowChat);
  });
  // The pages were activated in the order direct, directChat, window, windowChat, so closing the
  // last one leads back to window even though none had its full set of controls.
  EXPECT_EQ(Content().CurrentPage(), window);
  EXPECT_EQ(direct->page, nullptr) << "no container to make it in";
  kelui::SetLayoutText(L"BareContent", "");
}

}  // namespace
}  // namespace sidedock_test
