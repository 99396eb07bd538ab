// Widgetry lists: order (add, insert, the first-position marker, move, take out and
// insert elsewhere), sorting, selection, item rectangles, the side bar's own entries
// and the contacts list's function, group and contact items.
#include <gtest/gtest.h>

#include "platform/uikernel/tests/KernelTestUtil.h"
#include "widgetry/OfficeMainLeftSideAppPluginList.h"
#include "widgetry/RolodeskList.h"

namespace {

using uikernel_test::FakeWindow;
using uikernel_test::LoadTextIntoWindow;

// Gives each kind of list its own place. The first list has rows of 20 and is 100 wide, which the
// rectangle test counts on. The second has iteminfo="leftside", which makes it keep side bar
// records, while the first does not keep them.
const char kLists[] = R"(<layout><Window rect="0,0,500,500">
  <Panel id="side" rect="10,100,110,500">
    <LeftSideAppPluginList id="bar" rect="0,0,64,400" itemheight="50"/>
  </Panel>
  <ListCtrl id="first" rect="100,0,200,300" itemheight="20"/>
  <ListCtrl id="second" rect="200,0,300,300" iteminfo="leftside"/>
  <RolodeskList id="contacts" rect="300,0,500,500"/>
</Window></layout>)";

// Loads the lists anew for each test, so a test starts with empty lists. The same window handle is
// used each time, which is why TearDown has to unload it before the next SetUp.
class ListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    uikernel_test::UseNoWindows();
    root_ = LoadTextIntoWindow(L"Lists", kLists, window_);
    ASSERT_NE(root_, nullptr) << kelui::LastLayoutError();
    first_ = UI::QueryUIInterface<UI::IListCtrlBase>(root_->FindDecendantUIObject(L"first"));
    second_ = UI::QueryUIInterface<UI::IListCtrlBase>(root_->FindDecendantUIObject(L"second"));
    bar_ = UI::QueryUIInterface<UI::IOfficeMainLeftSideAppPluginList>(
        root_->FindDecendantUIObject(L"bar"));
    contacts_ = UI::QueryUIInterface<UI::IRolodeskList>(root_->FindDecendantUIObject(L"contacts"));
    // Without these four the tests would go through null pointers. A fatal failure in SetUp makes
    // the framework skip the test body.
    ASSERT_TRUE(first_ && second_ && bar_ && contacts_);
  }
  void TearDown() override { kelui::UnloadWindowLayout(window_); }

  // Reads the order in two ways, from the kernel's item view and by walking from the first item
  // over GetNextItem, and fails the running test if they differ. Each order check in this file
  // therefore tests the links between the items too.
  static std::vector<int64_t> Ids(UI::IListCtrlBase* list) {
    std::vector<int64_t> ids;
    for (UI::IListItemBase* item : kelui::Items(list))
      ids.push_back(item->GetId());
    // Iteration through the items agrees with the control's view.
    std::vector<int64_t> walked;
    for (UI::IListItemBase* item = list->GetFirstItem(); item; item = item->GetNextItem())
      walked.push_back(item->GetId());
    EXPECT_EQ(walked, ids);
    return ids;
  }
  // Appends items without a record, in the given order. A failed ASSERT leaves Fill but not the
  // test that called it, so the test goes on with fewer items.
  void Fill(UI::IListCtrlBase* list, std::initializer_list<int64_t> ids) {
    for (int64_t id : ids)
      ASSERT_NE(list->Add(id, nullptr, 0), nullptr);
  }

  HWND window_ = FakeWindow(0x8001);
  UI::IObject* root_ = nullptr;
  UI::IListCtrlBase* first_ = nullptr;
  UI::IListCtrlBase* second_ = nullptr;
  UI::IOfficeMainLeftSideAppPluginList* bar_ = nullptr;
  UI::IRolodeskList* contacts_ = nullptr;
};

TEST_F(ListTest, AddAndInsertPlaceItemsWhereAsked) {
  Fill(first_, {1, 2, 3});
  // The order grows from 1 2 3 to 4 1 2 3 with the marker, to 4 1 2 5 3 when 5 goes after 2, and
  // to 4 1 2 5 3 6 when null asks for the end.
  EXPECT_NE(first_->Insert(4, nullptr, UI::UITVI_FIRST, 0), nullptr);
  EXPECT_NE(first_->Insert(5, nullptr, first_->Find(2), 0), nullptr);
  EXPECT_NE(first_->Insert(6, nullptr, nullptr, 0), nullptr);
  EXPECT_EQ(Ids(first_), (std::vector<int64_t>{4, 1, 2, 5, 3, 6}));
  // After an item of another list: refused.
  Fill(second_, {9});
  // The item to insert after has to belong to the same list. A refused insert adds nothing, so the
  // count stays at 6.
  EXPECT_EQ(first_->Insert(7, nullptr, second_->Find(9), 0), nullptr);
  EXPECT_EQ(first_->GetItemCount(), 6);
  EXPECT_EQ(first_->GetLastItem()->GetPrevItem()->GetId(), 3);
  // Walking back ends in null at the first item, as walking forward does at the last; the loop in
  // Ids relies on the latter.
  EXPECT_EQ(first_->GetFirstItem()->GetPrevItem(), nullptr);
  EXPECT_EQ(first_->Find(42), nullptr);
  EXPECT_EQ(first_->Find(5)->GetIListCtrlBase(), first_);
}

TEST_F(ListTest, MoveItemPlacesAfterTheGivenItemOrFirst) {
  // One move on a fresh 1 2 3 4. The number in after is turned into a pointer inside the loop,
  // because the items are made anew for each case.
  struct Case {
    const char* what;
    int64_t item;
    int64_t after;  // 0: the first-position marker, -1: null (last), 99: an item of another list
    bool moved;
    std::vector<int64_t> order;
  };
  const std::vector<Case> cases = {
      {"to the front", 3, 0, true, {3, 1, 2, 4}},
      {"after the last", 1, 4, true, {2, 3, 4, 1}},
      {"after its neighbour", 2, 3, true, {1, 3, 2, 4}},
      {"to the end", 2, -1, true, {1, 3, 4, 2}},
      {"after itself", 2, 2, false, {1, 2, 3, 4}},
      {"after a foreign item", 2, 99, false, {1, 2, 3, 4}},
  };
  Fill(second_, {99});
  for (const Case& c : cases) {
    // Takes the first item away until the list is empty, so a case does not see the order left by
    // the one before. The loop ends only because RemoveItem really removes the item it is given.
    while (first_->GetFirstItem())
      first_->RemoveItem(first_->GetFirstItem(), 0);
    Fill(first_, {1, 2, 3, 4});
    // Selected before the move, so the last check shows that neither a move nor a refused move
    // loses the selection.
    first_->SelectItem(first_->Find(c.item), false, false);
    // Finds the item to move after. The marker and null are passed as they are: the marker is a
    // fixed pointer value, not an item, and must not be dereferenced.
    UI::IListItemBase* after = c.after == 0    ? UI::UITVI_FIRST
                               : c.after == -1 ? nullptr
                               : c.after == 99 ? second_->Find(99)
                                               : first_->Find(c.after);
    // The position is meant after the moved item has been taken out: moving 2 after 3 leaves 1 3 4
    // in between and ends as 1 3 2 4. Moving an item after itself or after another list's item
    // answers false and changes nothing.
    EXPECT_EQ(first_->MoveItem(first_->Find(c.item), nullptr, after, 0), c.moved) << c.what;
    EXPECT_EQ(Ids(first_), c.order) << c.what;
    EXPECT_EQ(first_->GetFirstSelectItem(), first_->Find(c.item)) << c.what << ": selection kept";
  }
}

// RemoveItemFromTree detaches an item without destroying it, unlike RemoveItem. In between the
// item belongs to no list and the caller has to put it into one again. The pointer two stays valid
// throughout, and the test ends with the item back in the first list.
TEST_F(ListTest, AnItemTakenOutGoesIntoAnotherListAtTheFirstPosition) {
  Fill(first_, {1, 2, 3});
  Fill(second_, {7, 8});
  UI::IListItemBase* two = first_->Find(2);
  first_->SelectItem(two, false, true);
  EXPECT_FALSE(second_->RemoveItemFromTree(two));  // not its item
  // The list forgets its selection while the item keeps its own flag, so the two disagree until
  // the item is inserted somewhere.
  ASSERT_TRUE(first_->RemoveItemFromTree(two));
  EXPECT_EQ(two->GetIListCtrlBase(), nullptr);
  EXPECT_TRUE(two->IsSelected());  // the caller decides about the selection
  EXPECT_EQ(first_->Find(2), nullptr);
  EXPECT_EQ(first_->GetFirstSelectItem(), nullptr);
  EXPECT_EQ(Ids(first_), (std::vector<int64_t>{1, 3}));

  // Inserting makes the item part of the new list and clears its selected flag. Otherwise the
  // second list would hold a selected item that it does not know as its selection.
  ASSERT_TRUE(second_->InsertItem(two, UI::UITVI_FIRST, 0));
  EXPECT_EQ(Ids(second_), (std::vector<int64_t>{2, 7, 8}));
  EXPECT_EQ(two->GetIListCtrlBase(), second_);
  EXPECT_FALSE(two->IsSelected());
  second_->SelectItem(two, false, true);
  EXPECT_EQ(second_->GetFirstSelectItem(), two);
  // An item is in one list at a time. It has to be taken out of the second list before the first
  // accepts it, as the next lines do.
  EXPECT_FALSE(first_->InsertItem(two, nullptr, 0));  // still in a list

  // Taken out again and put after an item, then back at the end.
  ASSERT_TRUE(second_->RemoveItemFromTree(two));
  ASSERT_TRUE(first_->InsertItem(two, first_->Find(1), 0));
  EXPECT_EQ(Ids(first_), (std::vector<int64_t>{1, 2, 3}));
  EXPECT_EQ(Ids(second_), (std::vector<int64_t>{7, 8}));
}

TEST_F(ListTest, SortOrdersBySortValueKeepingTies) {
  Fill(first_, {1, 2, 3, 4, 5});
  // Given to the items in list order: 1 gets 3, 2 gets 1, 3 gets 3, 4 gets 0 and 5 gets 1. Sorting
  // gives 4, then 2 and 5 with value 1, then 1 and 3 with value 3, where equal values keep their
  // earlier order.
  const int sortValues[] = {3, 1, 3, 0, 1};
  int i = 0;
  for (UI::IListItemBase* item : kelui::Items(first_))
    item->SetSortValue(sortValues[i++]);
  first_->Sort();
  EXPECT_EQ(Ids(first_), (std::vector<int64_t>{4, 2, 5, 1, 3}));
  // Counts the calls of Sort. Setting the five sort values must not sort by itself, or the count
  // would be higher.
  EXPECT_EQ(kelui::SortCount(first_), 1);
}

TEST_F(ListTest, SelectionIsSingleAndGoesWithARemovedItem) {
  Fill(first_, {1, 2, 3});
  first_->SelectItem(first_->Find(1), false, false);
  // Selecting 3 has to clear the flag on 1, as the list holds one selection.
  first_->SelectItem(first_->Find(3), true, false);
  EXPECT_FALSE(first_->Find(1)->IsSelected());
  EXPECT_EQ(first_->GetFirstSelectItem(), first_->Find(3));
  first_->SelectItem(second_->Add(5, nullptr, 0), false, false);  // another list's item: ignored
  EXPECT_EQ(first_->GetFirstSelectItem(), first_->Find(3));
  // Removing the selected item leaves no selection; the list does not pass it on to a neighbour.
  EXPECT_TRUE(first_->RemoveItem(first_->Find(3), 0));
  EXPECT_EQ(first_->GetFirstSelectItem(), nullptr);
  first_->SelectItem(first_->Find(2), false, false);
  first_->ClearSelectItem(true);
  EXPECT_EQ(first_->GetFirstSelectItem(), nullptr);
  // A list removes its own items only. Item 5 belongs to the second list, so the call answers
  // false.
  EXPECT_FALSE(first_->RemoveItem(second_->Find(5), 0));
}

TEST_F(ListTest, HiddenItemsTakeNoPlaceInRectanglesOrHeight) {
  Fill(first_, {1, 2, 3});
  first_->Find(1)->SetVisible(false, false);
  // Item 1 is hidden, so two rows of 20 remain. Item 2 takes 0 to 20, which puts item 3 at 20 to
  // 40.
  EXPECT_EQ(first_->GetDesiredHeight(), 2 * 20);
  RECT rect{};
  first_->Find(3)->GetParentRect(&rect);
  EXPECT_EQ(rect.top, 20);
  EXPECT_EQ(rect.bottom, 40);
  EXPECT_EQ(rect.right, 100);  // the list's width
  // A hidden item still answers a rectangle, but one without height.
  first_->Find(1)->GetParentRect(&rect);
  EXPECT_EQ(rect.bottom - rect.top, 0);
  RECT inWindow{};
  // Read again because rect was overwritten with the hidden item's. It is relative to the list,
  // and the conversion adds the list's place in the window: 100 to the left and 0 to the top.
  first_->Find(3)->GetParentRect(&rect);
  first_->Find(3)->ItemRect2WindowRect(&rect, &inWindow);
  EXPECT_EQ(inWindow.left, 100);
  EXPECT_EQ(inWindow.top, 20);
}

TEST_F(ListTest, SideBarEntriesCarryTheirRecordsAndTheListsOwnEntriesStayAtTheEnds) {
  EXPECT_EQ(bar_->GetChatItem(), nullptr);
  // Added before the chat item and before any plug-in, yet it has to end up last. The place of the
  // list's own entries does not come from the order of adding.
  UI::IListItemBase* more = bar_->AddMoreItem(0);
  UI::IListItemBase* chat = bar_->AddChatItem(0);
  // There is one More entry at most; adding it again answers the existing one.
  EXPECT_EQ(bar_->AddMoreItem(0), more);
  EXPECT_EQ(bar_->GetChatItem(), chat);
  int bitmapA = 0;
  int bitmapB = 0;
  UI::OfficeMainLeftSideAppPluginItemInfo info;
  info.key = L"rolodesk@ombrel";
  info.title = L"联系人";
  info.isBitmap = 1;
  info.images[0] = &bitmapA;
  info.images[3] = &bitmapB;
  // The inserts alone would put 5 before -3, because 5 goes to the first position. The sort values
  // 0 and 1 turn that round, while chat stays in front and More at the end. Negative ids are
  // ordinary ids here.
  UI::IListItemBase* item = bar_->Insert(-3, &info, nullptr, 0);
  ASSERT_NE(item, nullptr);
  UI::IListItemBase* other = bar_->Insert(5, &info, UI::UITVI_FIRST, 0);
  other->SetSortValue(1);
  item->SetSortValue(0);
  bar_->Sort();
  EXPECT_EQ(Ids(bar_),
            (std::vector<int64_t>{UI::LEFTSIDE_CHAT_ITEM_ID, -3, 5, UI::LEFTSIDE_MORE_ITEM_ID}));

  // ReadItem fills in a copy of the item's state. After the setters below have run it has to be
  // called again, or the checks would see the old values.
  kelui::ItemInfo read;
  ASSERT_TRUE(kelui::ReadItem(item, &read));
  EXPECT_EQ(read.flag, UI::LISTITEM_FLAG_LEFTSIDE_PLUGIN);
  EXPECT_EQ(read.key, L"rolodesk@ombrel");
  EXPECT_EQ(read.title, L"联系人");
  EXPECT_EQ(read.images[0], &bitmapA);
  EXPECT_TRUE(read.imageIsBitmap[0]);
  EXPECT_EQ(read.images[3], &bitmapB);
  UI::IDUIImageBase* image =
      GetUIApplication()->GetDUIRes()->GetImageRes(L"rolodesk_icon_tag", UI::UI_RES_IMAGE);
  // Whether a picture is a bitmap is kept for each slot. The record's flag marked slot 0 as a
  // bitmap, while an image resource put into slot 2 is read back as none.
  item->SetImage(2, image);
  item->ShowRedDot(true);
  item->SetForcePress(true, true);
  bar_->InvalidateItem(item);
  ASSERT_TRUE(kelui::ReadItem(item, &read));
  EXPECT_EQ(read.images[2], image);
  EXPECT_FALSE(read.imageIsBitmap[2]);
  EXPECT_TRUE(read.redDot && item->IsShowRedDot());
  EXPECT_TRUE(read.forcePress && item->IsForcePress());
  // Exactly one, for the call of InvalidateItem. Setting the image, the red dot and the pressed
  // state does not count as an invalidation.
  EXPECT_EQ(read.invalidateCount, 1);
  ASSERT_TRUE(kelui::ReadItem(chat, &read));
  // The list's own entries do not carry the plug-in flag, which tells them apart from inserted
  // ones.
  EXPECT_EQ(read.flag, 0);

  // The More list keeps the same records; a plain list ignores them.
  ASSERT_TRUE(kelui::ReadItem(second_->Add(5, &info, 0), &read));
  EXPECT_EQ(read.key, L"rolodesk@ombrel");
  ASSERT_TRUE(kelui::ReadItem(first_->Add(5, &info, 0), &read));
  EXPECT_EQ(read.key, L"");

  EXPECT_TRUE(bar_->RemoveItem(chat, 0));
  EXPECT_EQ(bar_->GetChatItem(), nullptr);
}

// One flat list holds function items first and then each group followed by its contacts. The test
// builds it out of order, sorts it, changes it and takes it apart, so each later step depends on
// the state the earlier ones left.
TEST_F(ListTest, ContactsListKeepsFunctionItemsThenGroupsWithTheirContacts) {
  UI::RolodeskFunctionItemInfo function;
  function.name = L"新的朋友";
  ASSERT_NE(contacts_->AddFunctionItem(0, &function), nullptr);
  EXPECT_EQ(contacts_->AddFunctionItem(0, &function), nullptr);  // once per id
  // A single char without a terminator, whose address goes into the group's record; it must not be
  // read as a string.
  const char groupA = 'A';
  const char groupB = 'B';
  UI::RolodeskGroupItemInfo groupInfoA{&groupA};
  UI::RolodeskGroupItemInfo groupInfoB{&groupB};
  ASSERT_NE(contacts_->AddContactGroupItem(10, &groupInfoA), nullptr);
  EXPECT_EQ(contacts_->AddContactGroupItem(10, &groupInfoA), nullptr);
  ASSERT_NE(contacts_->AddContactGroupItem(20, &groupInfoB), nullptr);
  // The same record is filled again for each contact. Items have to keep their own values: 1001
  // still answers its own business id after the record was changed to 1003.
  UI::RolodeskListItemInfo contact;
  contact.bizId = "1001";
  contact.name = L"Zed";
  contact.mobile = L"13800000000";
  contact.crc = "abc";
  // A contact needs an existing group; without one nothing is added.
  EXPECT_EQ(contacts_->AddContactItem(1001, 30, &contact), nullptr);  // no such group
  ASSERT_NE(contacts_->AddContactItem(1001, 10, &contact), nullptr);
  contact.bizId = "1002";
  contact.name = L"Amy";
  ASSERT_NE(contacts_->AddContactItem(1002, 20, &contact), nullptr);
  // The name stays Amy from the contact before, so 1003 is an Amy in group 10 and has to sort
  // ahead of Zed there.
  contact.bizId = "1003";
  ASSERT_NE(contacts_->AddContactItem(1003, 10, &contact), nullptr);
  // A function item added later still goes before the groups.
  function.name = L"标签";
  ASSERT_NE(contacts_->AddFunctionItem(1, &function), nullptr);
  EXPECT_EQ(Ids(contacts_), (std::vector<int64_t>{0, 1, 10, 1001, 1003, 20, 1002}));
  EXPECT_EQ(contacts_->GetContactGroupChildCount(10), 2);
  // An unknown group answers -1, which keeps it apart from a group that exists but is empty and
  // answers 0.
  EXPECT_EQ(contacts_->GetContactGroupChildCount(30), -1);

  contacts_->Sort();  // contacts by name inside their group
  // Just 1001 and 1003 change places. Names are compared within a group, so Amy in group 20 does
  // not move ahead of group 10.
  EXPECT_EQ(Ids(contacts_), (std::vector<int64_t>{0, 1, 10, 1003, 1001, 20, 1002}));

  UI::IRolodeskContactItem* zed = contacts_->FindContactItem(1001);
  ASSERT_NE(zed, nullptr);
  EXPECT_EQ(zed->GetItemFlag(), UI::LISTITEM_FLAG_ROLODESK_CONTACT);
  EXPECT_STREQ(zed->GetBizId(), "1001");
  // The number was given as wide text in the record and is answered as narrow text.
  EXPECT_STREQ(zed->GetMobile(), "13800000000");
  EXPECT_STREQ(zed->GetCrc(), "abc");
  // Functions, groups and contacts share one list, but each lookup answers its own kind.
  EXPECT_EQ(contacts_->FindContactItem(10), nullptr);  // a group, not a contact
  zed->SetIsVip(1);
  int bitmap = 0;
  EXPECT_TRUE(contacts_->UpdatePortrait(1001, reinterpret_cast<Gdiplus::Bitmap*>(&bitmap)));
  EXPECT_FALSE(contacts_->UpdatePortrait(4242, nullptr));
  kelui::ItemInfo read;
  ASSERT_TRUE(kelui::ReadItem(zed, &read));
  EXPECT_EQ(read.vip, 1);
  EXPECT_EQ(read.portrait, reinterpret_cast<Gdiplus::Bitmap*>(&bitmap));
  contacts_->FindFunctionItem(0)->SetUnreadCount(3);
  ASSERT_TRUE(kelui::ReadItem(contacts_->FindFunctionItem(0), &read));
  EXPECT_EQ(read.unreadCount, 3);
  EXPECT_EQ(read.name, L"新的朋友");

  // Adding a listed contact again replaces it (here into the other group).
  contact.bizId = "1001";
  contact.name = L"Zed";
  // The item object is reused, so zed stays valid. The contact leaves group 10, which drops from 2
  // to 1, and joins group 20, which grows from 1 to 2.
  EXPECT_EQ(contacts_->AddContactItem(1001, 20, &contact), zed);
  EXPECT_EQ(contacts_->GetContactGroupChildCount(10), 1);
  EXPECT_EQ(contacts_->GetContactGroupChildCount(20), 2);

  EXPECT_TRUE(contacts_->RemoveContactListItem(1003));
  EXPECT_FALSE(contacts_->RemoveContactListItem(1003));
  // The last contact is gone but the group stays and counts 0; groups are not removed when they
  // become empty.
  EXPECT_EQ(contacts_->GetContactGroupChildCount(10), 0);
  // Takes the group's contacts with it: 1001, which was moved here, and 1002. The functions and
  // the empty group 10 are left.
  EXPECT_TRUE(contacts_->RemoveContactGroupItem(20));
  EXPECT_EQ(contacts_->FindContactItem(1001), nullptr);
  EXPECT_FALSE(contacts_->RemoveContactGroupItem(20));
  EXPECT_EQ(Ids(contacts_), (std::vector<int64_t>{0, 1, 10}));
}

TEST(UiKernelDeclarations, RecordsKeepTheirWordCounts) {
  // Counted in pointers, so the check holds for both word sizes: nine words are 36 bytes with
  // 32-bit pointers and 72 with 64-bit ones.
  EXPECT_EQ(sizeof(UI::OfficeMainLeftSideAppPluginItemInfo), 9 * sizeof(void*));
  EXPECT_EQ(sizeof(UI::RolodeskFunctionItemInfo), 5 * sizeof(void*));
  // With 64-bit pointers the upper half has to be zero. A sign-extended marker would be
  // 0xFFFFFFFFFFFF0001 and fail here.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(UI::UITVI_FIRST), 0xFFFF0001u);
  EXPECT_TRUE(UI::IListCtrlBase::IID == UI::IID_IListCtrlBase);
}

}  // namespace
