// Objects of a layout: visibility, geometry, re-parenting and z-order, the container,
// panel, splitter and window-host facets, and the window a layout is loaded into.
#include <gtest/gtest.h>

#include <map>

#include "platform/uikernel/tests/KernelTestUtil.h"

namespace {

using uikernel_test::FakeWindow;
using uikernel_test::LoadTextIntoWindow;
using uikernel_test::Recorder;

// The nested offsets differ at each level (10,20 then 5,5 then 1,2), so a coordinate conversion
// that skips a level gives a wrong sum. inner starts hidden, and sibling is the one object with a
// zorder, 5. Several tests compute their expected values from these numbers.
const char kTree[] = R"(<layout><Window id="root" rect="0,0,800,600">
  <Panel id="outer" rect="10,20,410,320">
    <Panel id="inner" rect="5,5,105,105" visible="0">
      <Object id="leaf" rect="1,2,11,12"/>
    </Panel>
    <Object id="sibling" rect="200,0,300,100" zorder="5"/>
  </Panel>
  <Panel id="other" rect="500,0,800,600"/>
  <SplitterBar id="split" rect="410,20,414,320" leftoffset="2"/>
  <WindowHost id="host" rect="0,0,100,100"/>
</Window></layout>)";

// Gives each test a fresh copy of the tree, so tests may move, hide or reorder objects freely. A
// failed load prints the layout error and skips the test body.
class ObjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    uikernel_test::UseNoWindows();
    root_ = LoadTextIntoWindow(L"ObjectTree", kTree, window_);
    ASSERT_NE(root_, nullptr) << kelui::LastLayoutError();
  }
  void TearDown() override { kelui::UnloadWindowLayout(window_); }
  // Searches from root_ on each call, so it finds an object wherever it was moved inside this
  // layout, but no longer finds one that was moved into another layout.
  UI::IObject* Get(const wchar_t* name) { return root_->FindDecendantUIObject(name); }

  HWND window_ = FakeWindow(0x7001);
  UI::IObject* root_ = nullptr;
};

TEST_F(ObjectTest, EffectiveVisibilityNeedsEveryAncestorVisible) {
  struct Case {
    const char* what;
    bool outer;
    bool inner;
    bool leaf;
    bool leafVisible;
  };
  // Each row hides at most one of the three objects, so a failure points at the level that was
  // ignored. In the last column the leaf is visible only when all three flags are set.
  const Case cases[] = {
      {"all shown", true, true, true, true},
      {"parent hidden", true, false, true, false},
      {"grandparent hidden", false, true, true, false},
      {"self hidden", true, true, false, false},
  };
  UI::IObject* outer = Get(L"outer");
  UI::IObject* inner = Get(L"inner");
  UI::IObject* leaf = Get(L"leaf");
  EXPECT_FALSE(inner->IsSelfVisible());  // from the layout
  // All three flags are set in every round, so no round depends on what the one before it left
  // behind.
  for (const Case& c : cases) {
    outer->SetVisible(c.outer, false);
    inner->SetVisible(c.inner, true);
    leaf->SetVisibleAndRedraw(c.leaf);
    // The object's own flag ignores its ancestors: with the parent hidden, IsSelfVisible stays
    // true while IsVisible turns false. ReadObject has to report the same pair.
    EXPECT_EQ(leaf->IsSelfVisible(), c.leaf) << c.what;
    EXPECT_EQ(leaf->IsVisible(), c.leafVisible) << c.what;
    kelui::ObjectInfo info;
    ASSERT_TRUE(kelui::ReadObject(leaf, &info));
    EXPECT_EQ(info.visible, c.leafVisible) << c.what;
    EXPECT_EQ(info.selfVisible, c.leaf) << c.what;
  }
}

TEST_F(ObjectTest, RectanglesConvertBetweenParentAndWindowCoordinates) {
  UI::IObject* leaf = Get(L"leaf");
  RECT rect{};
  // With flags 0 the rectangle is relative to the parent, exactly as the layout gave it.
  leaf->GetRect(&rect, 0);
  EXPECT_EQ(rect.left, 1);
  EXPECT_EQ(rect.top, 2);
  leaf->GetRect(&rect, UI::UI_POS_WINDOW);
  // The left edges of outer, inner and leaf add up: 10 + 5 + 1 = 16. The root sits at 0,0 and adds
  // nothing. inner is still hidden here, which does not affect the geometry.
  EXPECT_EQ(rect.left, 10 + 5 + 1);
  EXPECT_EQ(rect.top, 20 + 5 + 2);
  EXPECT_EQ(rect.right, 10 + 5 + 11);
  EXPECT_EQ(leaf->GetWidth(), 10);
  EXPECT_EQ(leaf->GetHeight(), 10);
  const RECT inWindow{100, 100, 150, 130};
  // A window rectangle is converted on the way in: inner's origin in the window is 15,25, so
  // 100,100 is stored as 85,75. The size is taken over too, 150 - 100 = 50 wide.
  leaf->SetObjectPos(&inWindow, UI::UI_POS_WINDOW);
  leaf->GetRect(&rect, 0);
  EXPECT_EQ(rect.left, 100 - 15);
  EXPECT_EQ(rect.top, 100 - 25);
  leaf->GetClientRectInWindow(&rect);
  EXPECT_EQ(rect.left, 100);
  EXPECT_EQ(rect.bottom, 130);
  EXPECT_EQ(leaf->GetWidth(), 50);
}

// A move takes the whole subtree along: leaf is then found below other and no longer below outer,
// which keeps sibling as its one child.
TEST_F(ObjectTest, MovingIntoAnotherContainerKeepsTheObjectAndItsChildren) {
  UI::IObject* inner = Get(L"inner");
  UI::IObject* other = Get(L"other");
  UI::IObject* outer = Get(L"outer");
  inner->SetZorder(-1);
  ASSERT_TRUE(inner->MoveToContainer(other));
  inner->SetZorder(0);
  inner->SetConfigFlags(10);
  EXPECT_EQ(inner->GetParentUIObject(), other);
  // EnumChildObject(nullptr) yields the first child, and inner is the only one other has.
  EXPECT_EQ(other->EnumChildObject(nullptr), inner);
  EXPECT_EQ(outer->GetChildCount(), 1);
  EXPECT_EQ(other->FindDecendantUIObject(L"leaf"), Get(L"leaf"));
  EXPECT_EQ(outer->FindDecendantUIObject(L"leaf"), nullptr);
  kelui::ObjectInfo info;
  ASSERT_TRUE(kelui::ReadObject(inner, &info));
  EXPECT_EQ(info.parent, other);
  EXPECT_EQ(info.configFlags, 10);
  // The z-order was set to -1 before the move and to 0 after it; the later value is the one that
  // counts.
  EXPECT_EQ(info.zorder, 0);
  // The window position follows the new parent.
  RECT rect{};
  inner->GetRect(&rect, UI::UI_POS_WINDOW);
  // inner keeps its rectangle relative to the parent, so its left edge in the window goes from 10
  // + 5 to 500 + 5.
  EXPECT_EQ(rect.left, 500 + 5);

  // Refused: into itself, into a descendant, nowhere, and the root anywhere.
  EXPECT_FALSE(inner->MoveToContainer(inner));
  EXPECT_FALSE(inner->MoveToContainer(Get(L"leaf")));
  EXPECT_FALSE(inner->MoveToContainer(nullptr));
  EXPECT_FALSE(root_->MoveToContainer(other));
  // The refused moves left the tree as it was.
  EXPECT_EQ(inner->GetParentUIObject(), other);
}

TEST_F(ObjectTest, TheFocusStaysWithItsObjectInsideItsLayout) {
  auto* base = UI::QueryUIInterface<UI::IWindowBase>(root_);
  ASSERT_NE(base, nullptr);
  UI::IObject* leaf = Get(L"leaf");
  // leaf sits two levels below the root, so the focus is not limited to the window's direct
  // children.
  base->SetFocusObject(leaf);
  EXPECT_EQ(base->GetFocusObject(), leaf);

  // An object of another layout cannot take this window's focus.
  HWND otherWindow = FakeWindow(0x7002);
  UI::IObject* otherRoot = LoadTextIntoWindow(L"OtherTree", kTree, otherWindow);
  ASSERT_NE(otherRoot, nullptr);
  base->SetFocusObject(otherRoot->FindDecendantUIObject(L"leaf"));
  // The foreign object is ignored, not treated as null: the earlier focus stays instead of being
  // cleared.
  EXPECT_EQ(base->GetFocusObject(), leaf);

  // Moved inside the layout, the focused object keeps it; moved into another layout, it
  // leaves it behind, and that layout going away leaves nothing dangling here.
  ASSERT_TRUE(Get(L"inner")->MoveToContainer(Get(L"other")));
  EXPECT_EQ(base->GetFocusObject(), leaf);
  // The focused leaf is not moved itself; it goes along as a child of inner. The window it leaves
  // must drop its focus even so.
  ASSERT_TRUE(Get(L"inner")->MoveToContainer(otherRoot));
  EXPECT_EQ(base->GetFocusObject(), nullptr);
  auto* otherBase = UI::QueryUIInterface<UI::IWindowBase>(otherRoot);
  otherBase->SetFocusObject(leaf);
  EXPECT_EQ(otherBase->GetFocusObject(), leaf);
  // leaf now belongs to the other window's layout, so the test does not use that pointer again
  // after this unload.
  kelui::UnloadWindowLayout(otherWindow);
  base->SetFocusObject(nullptr);
  EXPECT_EQ(base->GetFocusObject(), nullptr);
}

TEST_F(ObjectTest, DrawOrderFollowsZorderThenChildOrder) {
  UI::IObject* outer = Get(L"outer");
  UI::IObject* inner = Get(L"inner");
  UI::IObject* sibling = Get(L"sibling");
  UI::IObject* other = Get(L"other");
  ASSERT_TRUE(other->MoveToContainer(outer));  // child order: inner, sibling, other
  EXPECT_EQ(kelui::Children(outer), (std::vector<UI::IObject*>{inner, sibling, other}));
  // inner and other have no zorder in the layout and draw before sibling's 5; between those two,
  // child order decides.
  EXPECT_EQ(kelui::DrawOrder(outer), (std::vector<UI::IObject*>{inner, other, sibling}));
  inner->SetZorder(700);
  other->SetZorder(-1);
  // Sorted by zorder this is -1, 5, 700, the lowest drawn first.
  EXPECT_EQ(kelui::DrawOrder(outer), (std::vector<UI::IObject*>{other, sibling, inner}));
  // EnumChildObject walks the child order, which the zorder changes above did not touch: sibling
  // still follows inner. It gives null after the last child, and also for leaf, which is a
  // grandchild and not a child of outer.
  EXPECT_EQ(outer->EnumChildObject(inner), sibling);
  EXPECT_EQ(outer->EnumChildObject(other), nullptr);
  EXPECT_EQ(outer->EnumChildObject(Get(L"leaf")), nullptr);
}

TEST_F(ObjectTest, FacetsKeepWhatTheirCallersSet) {
  UI::IObject* outer = Get(L"outer");
  auto* panel = UI::QueryUIInterface<UI::IPanel>(outer);
  ASSERT_NE(panel, nullptr);
  panel->SetShowBkgColor(true);
  panel->SetBkgColor(0x00FF00);
  panel->SetTextureAlpha(128);
  // Called once; the counter read back below as arrangeCount must be 1.
  UI::QueryUIInterface<UI::IContainer>(outer)->ArrageChild();
  outer->SetForcePress(true, true);
  outer->SetOpacity(77);
  EXPECT_EQ(UI::QueryUIInterface<UI::IPanel>(Get(L"sibling")), nullptr);  // plain objects have none

  auto* split = UI::QueryUIInterface<UI::ISplitterBar>(Get(L"split"));
  ASSERT_NE(split, nullptr);
  split->BindLeftControl(outer);
  split->SetDraggable(true);
  EXPECT_EQ(split->GetLeftOffset(), 2);

  // Static because the showWindow lambda captures nothing. It is cleared by hand, since a repeated
  // run of the test would find the earlier entries.
  static std::vector<std::pair<HWND, int>> shown;
  shown.clear();
  kelui::WindowingCalls calls;
  calls.showWindow = [](HWND window, int command) {
    shown.emplace_back(window, command);
    return 1;
  };
  kelui::SetWindowingCalls(&calls);
  UI::IWindowHost* host = root_->FindDecendantOldControl(L"host");
  ASSERT_NE(host, nullptr);
  host->Show();  // nothing held: no window to show
  EXPECT_FALSE(host->Attach(nullptr, 0));
  // The same number has to give the same handle each time, because the checks below compare
  // against a new FakeWindow(0x9001).
  EXPECT_TRUE(host->Attach(FakeWindow(0x9001), 0));
  host->SetHostWnd(FakeWindow(0x9001));
  host->Show();

  auto* base = UI::QueryUIInterface<UI::IWindowBase>(root_);
  ASSERT_NE(base, nullptr);
  base->SetDroppable(true);
  base->SetPressObj(outer);

  kelui::ObjectInfo info;
  // One info is reused for several objects, so the checks on an object must stand before the next
  // ReadObject overwrites it.
  ASSERT_TRUE(kelui::ReadObject(outer, &info));
  EXPECT_TRUE(info.showBkgColor);
  EXPECT_EQ(info.bkgColor, 0x00FF00u);
  EXPECT_EQ(info.textureAlpha, 128);
  EXPECT_EQ(info.arrangeCount, 1);
  EXPECT_TRUE(info.forcePress);
  EXPECT_TRUE(outer->IsForcePress());
  EXPECT_EQ(info.opacity, 77);
  ASSERT_TRUE(kelui::ReadObject(Get(L"split"), &info));
  EXPECT_EQ(info.leftControl, outer);
  EXPECT_TRUE(info.draggable);
  ASSERT_TRUE(kelui::ReadObject(host->GetObject(), &info));
  EXPECT_EQ(info.hostWindow, FakeWindow(0x9001));
  EXPECT_TRUE(info.hostShown);
  // The first Hide still has a window and reaches showWindow; after Detach the second has none and
  // makes no call.
  host->Hide();
  host->Detach();
  host->Hide();
  // Of the two Show and two Hide calls, just those made while a window was held arrive: command 5
  // from Show, then 0 from Hide.
  EXPECT_EQ(shown,
            (std::vector<std::pair<HWND, int>>{{FakeWindow(0x9001), 5}, {FakeWindow(0x9001), 0}}));
  uikernel_test::UseNoWindows();
  ASSERT_TRUE(kelui::ReadObject(host->GetObject(), &info));
  EXPECT_EQ(info.hostWindow, nullptr);
  EXPECT_FALSE(info.hostShown);
  // Hiding the host also clears the visibility flag of its own layout object, not just that of the
  // hosted window.
  EXPECT_FALSE(info.selfVisible);
  ASSERT_TRUE(kelui::ReadObject(root_, &info));
  EXPECT_TRUE(info.droppable);
  EXPECT_EQ(info.pressObject, outer);
}

// A fake window stand-in: one window procedure slot per window, and SendMessageW
// straight into it.
struct FakeWindows {
  // The callbacks are plain static functions with no object to hold state, so the state lives in
  // function-local statics. It outlasts a test, which is why the test that reads it clears all
  // three containers first.
  static std::map<HWND, intptr_t>& Procs() {
    static std::map<HWND, intptr_t> procs;
    return procs;
  }
  static std::vector<UINT>& Forwarded() {
    static std::vector<UINT> forwarded;
    return forwarded;
  }
  // Holds copies, because the message is passed by pointer and is read after the send has
  // returned.
  static std::vector<UI::UIMSG>& Notified() {
    static std::vector<UI::UIMSG> notified;
    return notified;
  }
  // The end of the chain, standing for the procedure a window had before the layout was loaded. It
  // returns 7, so a test can tell an answer that came from here from one given by the layout's own
  // procedure.
  static LRESULT Original(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Forwarded().push_back(message);
    if (message == UI::UI_MSG_NOTIFY)
      Notified().push_back(*reinterpret_cast<UI::UIMSG*>(wParam));
    return 7;
  }
  // Swaps the procedure and returns the previous one. For a window seen for the first time that is
  // Original, so the result is not 0, which a load takes as failure.
  static intptr_t SetProc(HWND window, intptr_t proc) {
    intptr_t previous =
        Procs().count(window) ? Procs()[window] : reinterpret_cast<intptr_t>(&Original);
    Procs()[window] = proc;
    return previous;
  }
  // Turns the stored integer back into a function pointer. The type in the cast must match the
  // signature of the installed procedures, or the call is undefined.
  static LRESULT Call(intptr_t proc, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return reinterpret_cast<LRESULT (*)(HWND, UINT, WPARAM, LPARAM)>(proc)(window, message, wParam,
                                                                           lParam);
  }
  // Needs an earlier SetProc for the window: operator[] would otherwise insert 0, and Call would
  // jump to it.
  static LRESULT Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return Call(Procs()[window], window, message, wParam, lParam);
  }
};

TEST(WindowLayoutTest, TheSubclassedWindowAnswersItsRootAndPassesTheRestOn) {
  FakeWindows::Procs().clear();
  FakeWindows::Forwarded().clear();
  FakeWindows::Notified().clear();
  kelui::WindowingCalls calls;
  calls.setWindowProc = &FakeWindows::SetProc;
  calls.callWindowProc = &FakeWindows::Call;
  calls.sendMessage = &FakeWindows::Send;
  kelui::SetWindowingCalls(&calls);
  HWND window = FakeWindow(0x7100);
  UI::IObject* root = LoadTextIntoWindow(L"Subclassed", kTree, window);
  ASSERT_NE(root, nullptr);

  // The layout's procedure answers this message itself with the root pointer. The message is not
  // passed on, so Forwarded holds just 0x0100 afterwards.
  EXPECT_EQ(FakeWindows::Send(window, UI::UI_MSG_GETROOTOBJECT, 0, 0),
            reinterpret_cast<LRESULT>(root));
  EXPECT_EQ(FakeWindows::Send(window, 0x0100, 27, 0), 7);
  EXPECT_EQ(FakeWindows::Forwarded(), std::vector<UINT>{0x0100});

  // An object without a notify target notifies its window with 2304 and &UIMSG.
  UI::IObject* leaf = root->FindDecendantUIObject(L"leaf");
  // The notice goes through sendMessage to the layout's procedure and on to Original, whose 7
  // comes back as the result of RaiseNotify.
  EXPECT_EQ(kelui::RaiseNotify(leaf, 0x1234, 5, 6), 7);
  ASSERT_EQ(FakeWindows::Notified().size(), 1u);
  EXPECT_EQ(FakeWindows::Notified()[0].message, UI::UI_MSG_NOTIFY);
  EXPECT_EQ(FakeWindows::Notified()[0].sender, leaf);
  EXPECT_EQ(FakeWindows::Notified()[0].code, 0x1234u);
  EXPECT_EQ(FakeWindows::Notified()[0].wParam, 5u);
  EXPECT_EQ(FakeWindows::Notified()[0].lParam, 6);
  // The notice is queued here as well, even though the window has already received it as a
  // message.
  std::vector<kelui::WindowNotice> notices = kelui::TakeWindowNotices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].window, window);

  // The window's end takes its objects with it.
  EXPECT_EQ(FakeWindows::Send(window, 0x0082, 0, 0), 7);
  // The message was still passed on (the 7 above), and the window no longer has a root. root and
  // leaf must not be used from here on.
  EXPECT_EQ(kelui::WindowRoot(window), nullptr);
  uikernel_test::UseNoWindows();
}

TEST(WindowLayoutTest, AWindowThatCannotBeSubclassedGetsNoLayout) {
  kelui::WindowingCalls calls;
  // A previous procedure of 0 means the window could not be subclassed.
  calls.setWindowProc = [](HWND, intptr_t) -> intptr_t { return 0; };
  calls.callWindowProc = &FakeWindows::Call;
  kelui::SetWindowingCalls(&calls);
  UI::IObject* root = LoadTextIntoWindow(L"NoWindow", kTree, FakeWindow(0x7200));
  EXPECT_EQ(root, nullptr);
  // The failed load leaves no root registered for the window, so nothing has to be unloaded.
  EXPECT_EQ(kelui::WindowRoot(FakeWindow(0x7200)), nullptr);
  uikernel_test::UseNoWindows();
}

}  // namespace
