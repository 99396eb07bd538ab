// Widgetry's popup menu (what the user picks, told apart from a dismissed menu, and what
// a test reads of the menus shown) and the round portrait button as a layout object.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/uikernel/tests/KernelTestUtil.h"
#include "widgetry/CirclePortraitButton.h"
#include "widgetry/Menu.h"

namespace {

using uikernel_test::FakeWindow;

// Drives popup menus and a portrait button through fake window handles and reads back what the kit
// recorded. Each table row becomes one menu: its ids are appended, a pick is queued if the row
// asks for one, the menu is tracked, and the record is taken and compared. Queued picks and shown
// menus live outside the menu objects, so tests drain the record before they count. The last test
// loads a layout from text, finds the button by id and checks its interface, portrait and click
// notification before unloading.
struct MenuCase {
  const char* what;
  std::vector<int> ids;  // items appended, in order
  // A separate flag is needed because 0 is a legal item id, so `choice` alone could not say that
  // nothing was queued.
  bool choose;           // whether the test picks something
  int choice;
  int answer;
};

class MenuTest : public ::testing::TestWithParam<MenuCase> {
 protected:
  // Menus recorded earlier would break the check for exactly one shown menu, so the record is
  // drained before each case.
  void SetUp() override { kelui::TakeShownMenus(); }
};

TEST_P(MenuTest, AnswersThePickedItemOrDismissed) {
  const MenuCase& c = GetParam();
  std::unique_ptr<UI::IMenu> menu(LoadDefaultMenu(FakeWindow(0x51), 0));
  ASSERT_NE(menu, nullptr);
  for (int id : c.ids)
    EXPECT_TRUE(menu->AppendString((L"item" + std::to_wstring(id)).c_str(), id));
  if (c.choose)
    kelui::SetNextMenuChoice(c.choice);
  EXPECT_EQ(menu->TrackPopupMenu(UI::UI_TPM_RETURNCMD, 30, 40, FakeWindow(0x51)), c.answer);
  std::vector<kelui::ShownMenu> shown = kelui::TakeShownMenus();
  // Fatal, because the lines below index `shown[0]`; the item count is fatal for the same reason
  // before the loop.
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].answer, c.answer);
  ASSERT_EQ(shown[0].items.size(), c.ids.size());
  for (size_t i = 0; i < c.ids.size(); ++i)
    EXPECT_EQ(shown[0].items[i].id, c.ids[i]);
}

// A queued pick counts only if it matches an appended id: with items {1} and pick 2 the answer is
// UI_MENU_DISMISSED, just as when nothing is queued. Tests are named by index because the `what`
// texts hold spaces and commas, which gtest does not accept in test names.
INSTANTIATE_TEST_SUITE_P(
    Picks,
    MenuTest,
    ::testing::Values(MenuCase{"item 0 picked", {0}, true, 0, 0},
                      MenuCase{"nothing picked", {0}, false, 0, UI::UI_MENU_DISMISSED},
                      MenuCase{"dismissed on purpose",
                               {0, 4},
                               true,
                               UI::UI_MENU_DISMISSED,
                               UI::UI_MENU_DISMISSED},
                      MenuCase{"second item", {0, 4}, true, 4, 4},
                      MenuCase{"empty menu, 0 picked", {}, true, 0, UI::UI_MENU_DISMISSED},
                      MenuCase{"an id the menu lacks", {1}, true, 2, UI::UI_MENU_DISMISSED},
                      MenuCase{"negative pick", {0}, true, -5, UI::UI_MENU_DISMISSED}),
    [](const ::testing::TestParamInfo<MenuCase>& info) { return std::to_string(info.index); });

// One pick is queued for two menus with the same item. The first answers 0 and uses the pick up,
// so the second must come back dismissed although it also has an item 0.
TEST(Menu, APickIsUsedUpByOneMenuAndTheShownMenuIsRecordedAsItWas) {
  kelui::TakeShownMenus();
  kelui::SetNextMenuChoice(0);
  std::unique_ptr<UI::IMenu> first(LoadDefaultMenu(FakeWindow(0x52), 0));
  // Null text and a negative id are both refused, so of three appends just one item may reach the
  // record.
  EXPECT_FALSE(first->AppendString(nullptr, 1));
  EXPECT_FALSE(first->AppendString(L"bad", -1));
  EXPECT_TRUE(first->AppendString(L"ShowDevTools", 0));
  // The owner passed here differs from the window given to LoadDefaultMenu, which lets the owner
  // check below show which of the two is recorded. The negative x must come back unchanged.
  EXPECT_EQ(first->TrackPopupMenu(0x100, -3, 700, FakeWindow(0x53)), 0);
  std::unique_ptr<UI::IMenu> second(LoadDefaultMenu(FakeWindow(0x52), 0));
  second->AppendString(L"ShowDevTools", 0);
  EXPECT_EQ(second->TrackPopupMenu(0x100, 1, 2, FakeWindow(0x53)), UI::UI_MENU_DISMISSED);

  std::vector<kelui::ShownMenu> shown = kelui::TakeShownMenus();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].owner, FakeWindow(0x53));
  EXPECT_EQ(shown[0].flags, 0x100u);
  EXPECT_EQ(shown[0].x, -3);
  EXPECT_EQ(shown[0].y, 700);
  ASSERT_EQ(shown[0].items.size(), 1u) << "refused items are not shown";
  EXPECT_EQ(shown[0].items[0].text, L"ShowDevTools");
  EXPECT_EQ(shown[1].answer, UI::UI_MENU_DISMISSED);
  // Taking the record also empties it, so a second take finds nothing.
  EXPECT_TRUE(kelui::TakeShownMenus().empty());
}

TEST(CirclePortraitButton, IsALayoutObjectThatShowsTheBitmapItIsGiven) {
  uikernel_test::UseNoWindows();
  HWND window = FakeWindow(0x7101);
  UI::IObject* root = uikernel_test::LoadTextIntoWindow(
      L"PortraitTree", R"(<layout><Window id="root" rect="0,0,200,200">
        <CirclePortraitButton id="CirclePortraitButton" rect="10,10,58,58"/>
        <Button id="plain" rect="60,10,90,40"/>
      </Window></layout>)",
      window);
  ASSERT_NE(root, nullptr) << kelui::LastLayoutError();
  UI::IObject* object = root->FindDecendantUIObject(L"CirclePortraitButton");
  auto* button = UI::QueryUIInterface<UI::ICirclePortraitButton>(object);
  ASSERT_NE(button, nullptr);
  // The interface pointer must convert back to the very object the lookup returned, not to a
  // wrapper around it.
  EXPECT_EQ(static_cast<UI::IObject*>(button), object);
  // A plain Button must not answer to the portrait interface, so the query tells the kinds apart.
  EXPECT_EQ(UI::QueryUIInterface<UI::ICirclePortraitButton>(root->FindDecendantUIObject(L"plain")),
            nullptr);
  // The rect is left, top, right, bottom: 58 - 10 = 48.
  EXPECT_EQ(button->GetWidth(), 48);

  // No bitmap exists at this address, so it may only be stored and compared, never dereferenced.
  auto* bitmap = reinterpret_cast<Gdiplus::Bitmap*>(uintptr_t{0x4A10});  // borrowed only
  kelui::ObjectInfo info;
  ASSERT_TRUE(kelui::ReadObject(object, &info));
  EXPECT_EQ(info.portrait, nullptr);
  button->SetPortrait(bitmap);
  ASSERT_TRUE(kelui::ReadObject(object, &info));
  EXPECT_EQ(info.portrait, bitmap);
  EXPECT_EQ(info.kind, "CirclePortraitButton");
  button->SetPortrait(nullptr);
  ASSERT_TRUE(kelui::ReadObject(object, &info));
  EXPECT_EQ(info.portrait, nullptr);

  uikernel_test::Recorder target;
  object->SetNotify(&target, 3);
  kelui::Click(object);
  ASSERT_EQ(target.seen.size(), 1u);
  EXPECT_EQ(target.seen[0].code, 0u);
  EXPECT_EQ(target.seen[0].sender, object);
  // Detaches the recorder, a local variable, so that nothing that follows, the unload included,
  // can report to it.
  object->SetNotify(nullptr, 0);

  // The kind is the kernel's own: no plug-in class can take its name.
  EXPECT_FALSE(GetUIApplication()->RegisterUIObjectCreateData(
      L"CirclePortraitButton", L"", GUID{},
      [](UI::IUIApplication*, UI::IControl**, long) -> long { return 1; }));
  kelui::UnloadWindowLayout(window);
}

}  // namespace
