// The public-account list (items by biz id, kept findable through removal, taking out
// and putting back), the check box that turns over before it notifies, the picture
// control and the text field's multi-line switch and tooltip.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/uikernel/tests/KernelTestUtil.h"
#include "widgetry/CheckButton.h"
#include "widgetry/Edit.h"
#include "widgetry/PictureCtrl.h"
#include "widgetry/RcsAgorixList.h"

namespace {

using uikernel_test::FakeWindow;

// Every test loads its own copy of this tree under a window handle of its own and unloads it at
// the end, so no state passes between tests. A failed load answers null, which the callers check
// first.
UI::IObject* LoadControls(HWND window) {
  uikernel_test::UseNoWindows();
  return uikernel_test::LoadTextIntoWindow(L"AgorixControlsTree",
                                           R"(<layout><Window id="root" rect="0,0,300,400">
        <RcsAgorixList id="list" rect="0,0,300,300" itemheight="60"/>
        <CheckButton id="check" rect="0,300,100,330"/>
        <Picture id="picture" rect="100,300,180,380"/>
        <Edit id="edit" rect="180,300,300,330"/>
      </Window></layout>)",
                                           window);
}

// Ids in the list's present order, so one comparison checks both membership and order.
std::vector<std::string> BizIds(UI::IListCtrlBase* list) {
  std::vector<std::string> ids;
  for (UI::IListItemBase* item : kelui::Items(list)) {
    kelui::ItemInfo info;
    kelui::ReadItem(item, &info);
    ids.push_back(info.bizId);
  }
  return ids;
}

TEST(RcsAgorixList, KeepsOneItemPerBizIdAndFindsItThroughEveryChange) {
  HWND window = FakeWindow(0x7201);
  UI::IObject* root = LoadControls(window);
  ASSERT_NE(root, nullptr) << kelui::LastLayoutError();
  auto* list = UI::QueryUIInterface<UI::IRcsAgorixList>(root->FindDecendantUIObject(L"list"));
  ASSERT_NE(list, nullptr);

  // This one record is reused for every Add, and fields not set again keep their last value. That
  // is why the updated "bank" still has its first intro.
  UI::RcsAgorixListItemInfo info;
  info.name = L"<银行>";
  info.intro = L"存取款";
  info.sortKey = 5;
  UI::IRcsAgorixListItem* bank = list->Add("bank", &info);
  ASSERT_NE(bank, nullptr);
  EXPECT_STREQ(bank->GetBizId(), "bank");
  info.name = L"邮局";
  info.sortKey = 1;
  ASSERT_NE(list->Add("post", &info), nullptr);
  // A missing id or a missing record creates nothing; the count of 2 below depends on it.
  EXPECT_EQ(list->Add(nullptr, &info), nullptr);
  EXPECT_EQ(list->Add("tax", nullptr), nullptr);

  // The same id again updates its item.
  info.name = L"新银行";
  info.sortKey = 9;
  // The same pointer comes back, so pointers callers already hold stay good through an update.
  EXPECT_EQ(list->Add("bank", &info), bank);
  EXPECT_EQ(list->GetItemCount(), 2);
  kelui::ItemInfo read;
  ASSERT_TRUE(kelui::ReadItem(bank, &read));
  EXPECT_EQ(read.name, L"新银行");
  EXPECT_EQ(read.intro, L"存取款");
  EXPECT_EQ(read.sortValue, 9);
  EXPECT_EQ(read.flag, UI::LISTITEM_FLAG_RCS_AGORIX);

  list->Sort();
  // Ascending by sort key: "post" has 1 and "bank" now has 9.
  EXPECT_EQ(BizIds(list), (std::vector<std::string>{"post", "bank"}));

  // Taken out, an item is not found; put back, it is.
  ASSERT_TRUE(list->RemoveItemFromTree(bank));
  // Taking an item out does not delete it, so the pointer can be put back below.
  EXPECT_EQ(list->Find("bank"), nullptr);
  ASSERT_TRUE(list->InsertItem(bank, UI::UITVI_FIRST, 0));
  EXPECT_EQ(list->Find("bank"), bank);
  // UITVI_FIRST decides the place: "bank" leads despite its higher key, as inserting does not sort
  // again.
  EXPECT_EQ(BizIds(list), (std::vector<std::string>{"bank", "post"}));

  // Removed by id or as an item, it is gone for good; the id can come back.
  EXPECT_TRUE(list->Remove("bank"));
  // From here the old pointer is not used any more; the checks go by id.
  EXPECT_FALSE(list->Remove("bank"));
  EXPECT_EQ(list->Find("bank"), nullptr);
  ASSERT_TRUE(list->RemoveItem(list->Find("post"), 0));
  EXPECT_EQ(list->Find("post"), nullptr);
  EXPECT_EQ(list->GetItemCount(), 0);
  ASSERT_NE(list->Add("post", &info), nullptr);
  // Clearing the whole list must empty the lookup by id as well as the items.
  list->RemoveAllItem();
  EXPECT_EQ(list->Find("post"), nullptr);
  kelui::UnloadWindowLayout(window);
}

// The state is read inside the notification, since afterwards the order of the two steps could no
// longer be seen.
TEST(CheckButton, TurnsOverOnAClickBeforeItNotifies) {
  HWND window = FakeWindow(0x7202);
  UI::IObject* root = LoadControls(window);
  ASSERT_NE(root, nullptr) << kelui::LastLayoutError();
  UI::IObject* object = root->FindDecendantUIObject(L"check");
  auto* check = UI::QueryUIInterface<UI::ICheckButton>(object);
  ASSERT_NE(check, nullptr);
  EXPECT_FALSE(check->GetCheck());

  struct Reader : UI::IMessage {
    LRESULT ProcessUIMessage(UI::UIMSG* msg, int) override {
      seen.push_back(UI::QueryUIInterface<UI::ICheckButton>(msg->sender)->GetCheck());
      return 1;
    }
    std::vector<bool> seen;
  } reader;
  object->SetNotify(&reader, 0);
  kelui::Click(object);
  kelui::Click(object);
  // Starting unchecked, two clicks must read true, then false. Notifying before turning over would
  // give false, then true.
  EXPECT_EQ(reader.seen, (std::vector<bool>{true, false}));
  check->SetCheck(true);
  EXPECT_EQ(reader.seen.size(), 2u) << "setting the state notifies nothing";
  kelui::ObjectInfo info;
  ASSERT_TRUE(kelui::ReadObject(object, &info));
  EXPECT_TRUE(info.checked);
  // The reader is a local, so it is detached before the tree is unloaded.
  object->SetNotify(nullptr, 0);
  kelui::UnloadWindowLayout(window);
}

TEST(PictureAndEdit, KeepWhatTheyAreGiven) {
  HWND window = FakeWindow(0x7203);
  UI::IObject* root = LoadControls(window);
  ASSERT_NE(root, nullptr) << kelui::LastLayoutError();
  auto* picture = UI::QueryUIInterface<UI::IPictureCtrl>(root->FindDecendantUIObject(L"picture"));
  ASSERT_NE(picture, nullptr);
  // There is no image at this address: the control may store the pointer and give it back, but
  // reading through it would fail.
  auto* image = reinterpret_cast<Gdiplus::Image*>(uintptr_t{0x5A10});  // borrowed only
  picture->SetGdiplusImage(image, false);
  kelui::ObjectInfo info;
  ASSERT_TRUE(kelui::ReadObject(picture, &info));
  EXPECT_EQ(info.image, image);
  EXPECT_FALSE(info.stretched);
  // Null takes the image away again.
  picture->SetGdiplusImage(nullptr, true);
  EXPECT_EQ(picture->GetGdiplusImage(), nullptr);

  auto* edit = UI::QueryUIInterface<UI::IEdit>(root->FindDecendantUIObject(L"edit"));
  ASSERT_NE(edit, nullptr);
  EXPECT_FALSE(edit->IsMultiLine());
  edit->SetMultiLine(true);
  edit->SetToolTip(L"提示<b>");
  ASSERT_TRUE(kelui::ReadObject(edit, &info));
  EXPECT_TRUE(info.multiLine);
  // The angle brackets come back as given; the tooltip is not treated as markup.
  EXPECT_EQ(info.toolTip, L"提示<b>");
  edit->SetToolTip(nullptr);
  // Null clears the tooltip, yet the getter still answers an empty string and not null.
  EXPECT_STREQ(edit->GetToolTip(), L"");
  kelui::UnloadWindowLayout(window);
}

}  // namespace
