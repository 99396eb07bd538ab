// Loading layouts from the files beside the library and from replaced texts, lookups by
// name, and the failure answer of layouts that are missing or do not parse.
#include <gtest/gtest.h>

#include "platform/uikernel/tests/KernelTestUtil.h"
#include "widgetry/OfficeMainLeftSideAppPluginList.h"
#include "widgetry/RolodeskList.h"

namespace {

using uikernel_test::FakeWindow;
using uikernel_test::LoadTextIntoWindow;

// Remembers the windows a test asks for and unloads them afterwards. Windows whose load failed or
// that were already unloaded are in the list too; unloading those answers false, which TearDown
// ignores.
class LayoutTest : public ::testing::Test {
 protected:
  void SetUp() override { uikernel_test::UseNoWindows(); }
  void TearDown() override {
    for (HWND window : windows_)
      kelui::UnloadWindowLayout(window);
  }
  // Handles count up from 0x5000 in the order of the calls, so windows_[1] is the test's second
  // window, 0x5001. The numbers start over in each test, and a window takes one layout at a time,
  // so a window left loaded would make a later test's load fail.
  HWND NewWindow() {
    windows_.push_back(FakeWindow(0x5000 + windows_.size()));
    return windows_.back();
  }
  UI::IDUIRes* Res() { return GetUIApplication()->GetDUIRes(); }

  std::vector<HWND> windows_;
};

// No text is set for this name, so the layout comes from its file. Renaming or moving one of the
// listed objects there breaks this test before it breaks the code that looks it up.
TEST_F(LayoutTest, MainWindowLayoutHoldsWhatThePlatformLooksUp) {
  HWND window = NewWindow();
  UI::IObject* root = nullptr;
  ASSERT_TRUE(Res()->LoadWindowLayout(L"MainWindow", window, &root)) << kelui::LastLayoutError();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(kelui::WindowRoot(window), root);
  EXPECT_EQ(root->GetHWND(), window);
  // Each name is searched from the root, so the depth of an object is free to change as long as
  // its id stays. The id is compared by its characters, not by pointer.
  for (const wchar_t* name :
       {L"app_recent_sepline", L"DirectUiPluginContent", L"ChildWndPluginContent",
        L"PanelChatContent", L"SplitterBarRecentChat", L"PanelChatHolder", L"panel_chat_empty",
        L"LeftSideAppPluginList", L"MainPanel", L"PanelLeftPane", L"RecentContactList",
        L"ContentRoot", L"BtnUiConfig"}) {
    UI::IObject* object = root->FindDecendantUIObject(name);
    ASSERT_NE(object, nullptr) << name;
    EXPECT_EQ(std::wstring(object->GetId()), name);
    EXPECT_EQ(object->GetHWND(), window);
  }
  // These searches start further down. The chat window host has to lie directly below
  // PanelChatContent, and both hosts have to lie inside ContentRoot.
  UI::IObject* content = root->FindDecendantUIObject(L"ContentRoot");
  UI::IObject* chatContent = content->FindDecendantUIObject(L"PanelChatContent");
  // The answer is the window host interface, not the tree object; GetObject leads back to the
  // object, whose parent can then be checked.
  UI::IWindowHost* chatHost = chatContent->FindDecendantOldControl(L"chatwndhost");
  ASSERT_NE(chatHost, nullptr);
  EXPECT_EQ(chatHost->GetObject()->GetParentUIObject(), chatContent);
  EXPECT_NE(content->FindDecendantOldControl(L"childwndhost"), nullptr);
  // A name that is no window host is not answered as one.
  EXPECT_EQ(content->FindDecendantOldControl(L"PanelChatHolder"), nullptr);
  // Finding the name is not enough: the object also has to offer the interface its users query. An
  // element of another kind with the same id would pass the lookup above but fail here.
  EXPECT_NE(
      UI::QueryUIInterface<UI::ISplitterBar>(root->FindDecendantUIObject(L"SplitterBarRecentChat")),
      nullptr);
  EXPECT_NE(
      UI::QueryUIInterface<UI::IListCtrlBase>(root->FindDecendantUIObject(L"RecentContactList")),
      nullptr);
  EXPECT_NE(UI::QueryUIInterface<UI::IOfficeMainLeftSideAppPluginList>(
                root->FindDecendantUIObject(L"LeftSideAppPluginList")),
            nullptr);
  EXPECT_NE(UI::QueryUIInterface<UI::IWindowBase>(root), nullptr);
}

TEST_F(LayoutTest, PluginLayoutsLoadWithTheirNamedControls) {
  struct Case {
    const wchar_t* layout;
    std::vector<const wchar_t*> names;
  };
  // The order matters. Each case takes the next window, so the first layout ends up in windows_[0]
  // and the second in windows_[1], and the checks after the loop rely on that.
  const std::vector<Case> cases = {
      {L"MainLeftSideMorePluginDlg", {L"ListCtrl", L"Panel"}},
      {L"RolodeskPanel", {L"RolodeskList", L"PanelRight", L"PanelContactInfo"}},
      {L"RolodeskTagPanel", {}},
      {L"RolodeskGroupPanel", {}},
  };
  for (const Case& c : cases) {
    UI::IObject* root = nullptr;
    // Stops the test on a failed load, since the lookups that follow go through root.
    ASSERT_TRUE(Res()->LoadWindowLayout(c.layout, NewWindow(), &root)) << kelui::LastLayoutError();
    for (const wchar_t* name : c.names)
      EXPECT_NE(root->FindDecendantUIObject(name), nullptr) << name;
  }
  UI::IObject* rolodesk = kelui::WindowRoot(windows_[1]);
  EXPECT_NE(rolodesk->FindDecendantOldControl(L"InfoDlgPlaceholder"), nullptr);
  EXPECT_NE(
      UI::QueryUIInterface<UI::IRolodeskList>(rolodesk->FindDecendantUIObject(L"RolodeskList")),
      nullptr);
  UI::IObject* more = kelui::WindowRoot(windows_[0]);
  EXPECT_NE(UI::QueryUIInterface<UI::IListCtrlBase>(more->FindDecendantUIObject(L"ListCtrl")),
            nullptr);
}

// The id dup is used three times: below a, nested in that one, and directly below the window.
// Depth-first order goes through all of a before its siblings, so the root answers the one below
// a, and asking that one answers the nested one.
TEST_F(LayoutTest, LookupAnswersTheFirstDescendantInDepthFirstOrder) {
  UI::IObject* root = LoadTextIntoWindow(L"Dup", R"(<layout><Window id="w">
      <Panel id="a"><Panel id="dup"><Object id="dup"/></Panel></Panel>
      <Object id="dup"/>
      <Panel id="b"><Object id="only"/></Panel>
    </Window></layout>)",
                                         NewWindow());
  ASSERT_NE(root, nullptr);
  UI::IObject* a = root->FindDecendantUIObject(L"a");
  UI::IObject* first = root->FindDecendantUIObject(L"dup");
  ASSERT_NE(first, nullptr);
  // The parent tells which of the objects with the same id was found: a here, not the window.
  EXPECT_EQ(first->GetParentUIObject(), a);
  UI::IObject* nested = first->FindDecendantUIObject(L"dup");
  ASSERT_NE(nested, nullptr);
  EXPECT_EQ(nested->GetParentUIObject(), first);
  UI::IObject* b = root->FindDecendantUIObject(L"b");
  EXPECT_EQ(b->FindDecendantUIObject(L"dup"), nullptr);   // only below the object asked
  EXPECT_EQ(root->FindDecendantUIObject(L"w"), nullptr);  // not the object itself
  EXPECT_EQ(root->FindDecendantUIObject(L"missing"), nullptr);
  EXPECT_EQ(root->FindDecendantUIObject(L""), nullptr);
  EXPECT_EQ(root->FindDecendantUIObject(nullptr), nullptr);
  // Another layout's objects of the same name are not below this root.
  UI::IObject* other = LoadTextIntoWindow(
      L"Dup2", R"(<layout><Window><Object id="only"/></Window></layout>)", NewWindow());
  ASSERT_NE(other, nullptr);
  // Both layouts hold an object called only. Each root has to answer its own, which the different
  // parents show.
  EXPECT_EQ(other->FindDecendantUIObject(L"only")->GetParentUIObject(), other);
  EXPECT_EQ(root->FindDecendantUIObject(L"only")->GetParentUIObject(), b);
  // Re-parenting changes what is found first.
  UI::IObject* second = a->GetParentUIObject()->EnumChildObject(a);
  // The object moved into a does not displace the one already there: a search from a still answers
  // first.
  ASSERT_TRUE(second->MoveToContainer(a));
  EXPECT_EQ(first->GetParentUIObject(), a);
  EXPECT_EQ(a->FindDecendantUIObject(L"dup"), first);
}

// Loads the same text twice, moves a branch from one tree into the other and then unloads the
// trees one by one. A lookup that kept an old answer would return an object of the wrong tree or
// one that no longer exists.
TEST_F(LayoutTest, LookupsFollowObjectsAcrossTreesAndSurviveUnloads) {
  const std::string xml =
      R"(<layout><Window><Panel id="box"><Object id="thing"/></Panel></Window></layout>)";
  HWND firstWindow = NewWindow();
  UI::IObject* first = LoadTextIntoWindow(L"Twin", xml, firstWindow);
  UI::IObject* second = LoadTextIntoWindow(L"Twin", xml, NewWindow());
  ASSERT_TRUE(first && second);
  UI::IObject* secondThing = second->FindDecendantUIObject(L"thing");
  ASSERT_NE(secondThing, nullptr);
  EXPECT_NE(first->FindDecendantUIObject(L"thing"), secondThing);
  // The first tree's box moves into the second tree: found there, no longer in its own.
  UI::IObject* firstBox = first->FindDecendantUIObject(L"box");
  // Afterwards the second tree runs window, box, thing, box, thing, where the inner box and thing
  // come from the first tree.
  ASSERT_TRUE(firstBox->MoveToContainer(secondThing));
  EXPECT_EQ(first->FindDecendantUIObject(L"thing"), nullptr);
  EXPECT_EQ(secondThing->FindDecendantUIObject(L"box"), firstBox);
  // The window handle follows the tree an object hangs in, so the moved box now answers the second
  // window.
  EXPECT_EQ(firstBox->GetHWND(), second->GetHWND());
  // The second tree's own thing is an ancestor of the moved one, so depth-first order reaches it
  // first.
  EXPECT_EQ(second->FindDecendantUIObject(L"thing"), secondThing);  // still the first in order
  // Unloading the window that now holds both leaves the first window's root alone.
  EXPECT_TRUE(kelui::UnloadWindowLayout(windows_[1]));
  EXPECT_EQ(first->FindDecendantUIObject(L"box"), nullptr);
  // Loading the same ids once more checks that the answers come from the new tree and not from the
  // objects just destroyed.
  UI::IObject* third = LoadTextIntoWindow(L"Twin", xml, NewWindow());
  EXPECT_EQ(third->FindDecendantUIObject(L"box")->GetParentUIObject(), third);
  // The third tree has to stay searchable after the first one, which carried the same ids, is gone
  // as well.
  EXPECT_TRUE(kelui::UnloadWindowLayout(firstWindow));
  EXPECT_NE(third->FindDecendantUIObject(L"thing"), nullptr);
}

// Each broken layout is tried both ways it can be loaded, into a window and as a virtual child.
// Neither may leave anything behind: no root, no window entry and no child under the parent.
TEST_F(LayoutTest, MissingOrBrokenLayoutsAnswerFailure) {
  struct Case {
    const char* what;
    std::wstring name;
    std::string xml;  // empty: no replaced text
  };
  // The first two entries set no text and fail by their name. Bad1 is not well-formed XML, while
  // the ones after it are well-formed and fail on their structure or on a value.
  const std::vector<Case> cases = {
      {"unknown layout", L"NoSuchLayout", ""},
      {"path in the name", L"../uikernel/MainWindow", ""},
      {"not XML", L"Bad1", "<layout><Window id=\"x\">"},
      {"no layout element", L"Bad2", "<Window id=\"x\"/>"},
      {"two roots", L"Bad3", "<layout><Panel/><Panel/></layout>"},
      {"empty layout", L"Bad4", "<layout/>"},
      {"unknown kind", L"Bad5", "<layout><Window><Gadget id=\"g\"/></Window></layout>"},
      {"bad rect", L"Bad6", "<layout><Window rect=\"1,2,3\"/></layout>"},
      {"rect with text", L"Bad7", "<layout><Window rect=\"1,2,3,x\"/></layout>"},
      {"bad visible", L"Bad8", "<layout><Window visible=\"yes\"/></layout>"},
      {"too deep", L"Bad9",
       [] {
         // One hundred panels, properly closed, so the depth of the nesting is the one thing that
         // can make this text fail.
         std::string xml = "<layout><Window>";
         for (int i = 0; i < 100; ++i)
           xml += "<Panel>";
         for (int i = 0; i < 100; ++i)
           xml += "</Panel>";
         return xml + "</Window></layout>";
       }()},
  };
  for (const Case& c : cases) {
    if (!c.xml.empty())
      kelui::SetLayoutText(c.name, c.xml);
    HWND window = NewWindow();
    // Starts as a non-null value that is never dereferenced, so the null check below proves that a
    // failed load clears the caller's pointer rather than leaving it alone.
    UI::IObject* root = reinterpret_cast<UI::IObject*>(uintptr_t{1});
    EXPECT_FALSE(Res()->LoadWindowLayout(c.name.c_str(), window, &root)) << c.what;
    EXPECT_EQ(root, nullptr) << c.what;
    // Read before the parent layout is loaded, since the error belongs to the latest load.
    EXPECT_FALSE(kelui::LastLayoutError().empty()) << c.what;
    EXPECT_EQ(kelui::WindowRoot(window), nullptr) << c.what;
    // A valid layout in a window of its own, so the broken name is the one reason the virtual
    // child cannot be loaded.
    UI::IObject* parent = LoadTextIntoWindow(L"Parent", "<layout><Panel/></layout>", NewWindow());
    EXPECT_EQ(GetUIApplication()->LoadVirtualChildWnd(parent, c.name.c_str(), nullptr), nullptr)
        << c.what;
    EXPECT_EQ(parent->GetChildCount(), 0) << c.what;
  }
}

TEST_F(LayoutTest, AWindowTakesOneLayoutAndNullArgumentsFail) {
  HWND window = NewWindow();
  UI::IObject* root = nullptr;
  ASSERT_TRUE(Res()->LoadWindowLayout(L"RolodeskTagPanel", window, &root));
  UI::IObject* second = nullptr;
  // The second load is valid in itself but refused because the window is taken. The first root has
  // to stay in place, so a failed load must not tear down what the window holds.
  EXPECT_FALSE(Res()->LoadWindowLayout(L"RolodeskGroupPanel", window, &second));
  EXPECT_EQ(second, nullptr);
  EXPECT_EQ(kelui::WindowRoot(window), root);
  // Each line passes one null argument, in turn the name, the window and the result pointer. Where
  // a window is given it is a new one, so an occupied window cannot be the reason for the failure.
  EXPECT_FALSE(Res()->LoadWindowLayout(nullptr, NewWindow(), &second));
  EXPECT_FALSE(Res()->LoadWindowLayout(L"RolodeskTagPanel", nullptr, &second));
  EXPECT_FALSE(Res()->LoadWindowLayout(L"RolodeskTagPanel", NewWindow(), nullptr));
  EXPECT_TRUE(kelui::UnloadWindowLayout(window));
  // Unloading is not repeatable: the second call answers false, because the window no longer has a
  // layout.
  EXPECT_FALSE(kelui::UnloadWindowLayout(window));
  EXPECT_EQ(kelui::WindowRoot(window), nullptr);
}

TEST_F(LayoutTest, ImagesAreFoundByNameAndResourceType) {
  UI::IDUIImageBase* image =
      Res()->GetImageRes(L"rcs.Main.App.Contact.SmallNormal", UI::UI_RES_IMAGE);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(std::wstring(image->GetName()), L"rcs.Main.App.Contact.SmallNormal");
  // Asking again gives the same object, so images can be compared by pointer.
  EXPECT_EQ(Res()->GetImageRes(L"rcs.Main.App.Contact.SmallNormal", UI::UI_RES_IMAGE), image);
  EXPECT_NE(Res()->GetImageRes(L"rolodesk_icon_tag", UI::UI_RES_IMAGE), nullptr);
  EXPECT_EQ(Res()->GetImageRes(L"no.such.image", UI::UI_RES_IMAGE), nullptr);
  // The name exists, as the check two lines above shows, but the resource type is part of the
  // lookup and another type finds nothing.
  EXPECT_EQ(Res()->GetImageRes(L"rolodesk_icon_tag", 102), nullptr);
  EXPECT_EQ(Res()->GetImageRes(nullptr, UI::UI_RES_IMAGE), nullptr);
}

// A virtual child is a layout loaded below an object of another tree instead of into a window. It
// takes its parent's window handle and is found by searches that start at the parent's root.
TEST_F(LayoutTest, VirtualChildWindowsHangUnderTheirParentAndNotifyTheirTarget) {
  UI::IObject* page = LoadTextIntoWindow(
      L"Host", R"(<layout><Window><Panel id="PanelRight"/></Window></layout>)", NewWindow());
  UI::IObject* right = page->FindDecendantUIObject(L"PanelRight");
  uikernel_test::Recorder target;
  UI::IObject* panel = GetUIApplication()->LoadVirtualChildWnd(right, L"RolodeskPanel", &target);
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->GetParentUIObject(), right);
  EXPECT_EQ(panel->GetHWND(), page->GetHWND());
  UI::IObject* list = page->FindDecendantUIObject(L"RolodeskList");
  ASSERT_NE(list, nullptr);
  // The target given at loading is set on objects inside the layout, not just on its root, so the
  // list's click reaches it without further wiring.
  EXPECT_EQ(list->GetNotify(), &target);
  kelui::Click(list);
  ASSERT_EQ(target.seen.size(), 1u);
  EXPECT_EQ(target.seen[0].sender, list);

  UI::IObject* noTarget =
      GetUIApplication()->LoadVirtualChildWnd(right, L"RolodeskTagPanel", nullptr);
  ASSERT_NE(noTarget, nullptr);
  EXPECT_EQ(noTarget->GetNotify(), nullptr);

  // Unloading accepts the root that LoadVirtualChildWnd returned. An ordinary panel is refused,
  // even if virtual children hang below it.
  EXPECT_FALSE(GetUIApplication()->UnloadVirtualChildWnd(right));  // not a virtual root
  EXPECT_TRUE(GetUIApplication()->UnloadVirtualChildWnd(panel));
  EXPECT_EQ(page->FindDecendantUIObject(L"RolodeskList"), nullptr);
  // Two layouts were loaded below this panel and one was unloaded, so the one without a target is
  // left.
  EXPECT_EQ(right->GetChildCount(), 1);
  // The same root cannot be unloaded twice. The panel pointer is used here just as an argument,
  // because its object has already been unloaded.
  EXPECT_FALSE(GetUIApplication()->UnloadVirtualChildWnd(panel));
  EXPECT_EQ(GetUIApplication()->LoadVirtualChildWnd(nullptr, L"RolodeskPanel", &target), nullptr);
}

}  // namespace
