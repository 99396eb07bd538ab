// Dragging entries within the bar, within the More list and between the two: which drags
// and drops are refused (the refusal word), and where an accepted drop puts the item.
#include "mainwindow/platform/tests/SideBarFixture.h"
#include "publishers/IAppStoreUI.h"

namespace sidebar_test {
namespace {

using Ids = std::vector<int64_t>;

// The chat entry shown, the contacts, organisation and app tabs and two more entries on
// the bar, two entries in the More list.
class SideBarDragTest : public SideBarTest {
 public:
  void SetUp() override {
    SideBarTest::SetUp();
    // A failed ASSERT in the base SetUp returns from that function only, so it has to be asked for
    // here before bar_ is used.
    if (HasFatalFailure())
      return;
    Ui([&] { bar_->AddChatItem(0)->SetVisible(true, true); });
    Register({kContactsId, kOrgId, kAppId, 101, 102, 103, 104});
    // Seven plug-ins are registered: the first five stay on the bar and the last two go to the
    // More list. BarIds leaves out the chat and the More entries, though both belong to the bar.
    ASSERT_EQ(BarIds(), (Ids{kContactsId, kOrgId, kAppId, 101, 102}));
    ASSERT_EQ(MoreIds(), (Ids{103, 104}));
  }
};

TEST_F(SideBarDragTest, DropsAreRefusedOrMoveTheItem) {
  constexpr int64_t kChat = UI::LEFTSIDE_CHAT_ITEM_ID;
  constexpr int64_t kMore = UI::LEFTSIDE_MORE_ITEM_ID;
  constexpr int64_t kNone = 0;
  struct Case {
    const char* what;
    bool intoMore;  // the receiving list
    int action;
    int64_t target;  // kNone: dropped on the empty area
    bool after;
    int64_t dragged;
    // 0 means refused. 1 means not refused, which does not promise a move: with action 1, an
    // unknown item or a drop onto itself the answer is 1 and both lists stay as they were.
    int result;
    Ids bar;
    Ids more;
  };
  const Ids bar0{kContactsId, kOrgId, kAppId, 101, 102};
  const Ids more0{103, 104};
  // The first four rows are refused, the others answer 1. For example, 102 dropped before 104 in
  // the More list {103, 104} gives {103, 102, 104} and leaves the bar with four ids; 101 dropped
  // after the organisation tab lands between it and the app tab.
  const std::vector<Case> cases = {
      {"onto the chat entry", false, 3, kChat, true, 101, 0, bar0, more0},
      {"onto the contacts tab", false, 3, kContactsId, true, 101, 0, bar0, more0},
      {"before the More entry", false, 3, kMore, false, 102, 0, bar0, more0},
      {"into a full bar while the More list holds two", false, 3, kMore, true, 103, 0, bar0, more0},
      {"from the bar into the More list", true, 3, 104, false, 102, 1,
       Ids{kContactsId, kOrgId, kAppId, 101}, Ids{103, 102, 104}},
      {"from the bar to the More list's front", true, 3, 103, false, 101, 1,
       Ids{kContactsId, kOrgId, kAppId, 102}, Ids{101, 103, 104}},
      {"between the lists, action 1", true, 1, 104, false, 102, 1, bar0, more0},
      {"within the bar, before a target", false, 3, 101, false, 102, 1,
       Ids{kContactsId, kOrgId, kAppId, 102, 101}, more0},
      {"within the bar, after a target", false, 3, kOrgId, true, 101, 1,
       Ids{kContactsId, kOrgId, 101, kAppId, 102}, more0},
      {"within the More list, to the front", true, 3, 103, false, 104, 1, bar0, Ids{104, 103}},
      {"within a list without a target", false, 3, kNone, false, 101, 1, bar0, more0},
      {"within a list, action 1", false, 1, 101, false, 102, 1, bar0, more0},
      {"onto itself", false, 3, 101, true, 101, 1, bar0, more0},
      {"an unknown item", false, 3, 101, true, 999, 1, bar0, more0},
      {"the More entry itself", true, 3, 103, false, kMore, 1, bar0, more0},
      {"onto an item of the other list", true, 3, 101, true, 102, 1, bar0, more0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each row expects the starting order, so the fixture is rebuilt for it. TearDown comes first
    // because the test framework has already run SetUp once.
    TearDown();
    SetUp();
    ASSERT_FALSE(HasFatalFailure());
    IListCtrlBase* receiver = c.intoMore ? MoreList() : static_cast<IListCtrlBase*>(bar_);
    IListItemBase* target = nullptr;
    // Looks in the receiving list first and then on the bar. The last row needs the second step:
    // 101 is not in the More list, so the target is an item of the other list.
    if (c.target != kNone)
      target = Item(receiver, c.target) ? Item(receiver, c.target) : Item(bar_, c.target);
    ASSERT_TRUE(c.target == kNone || target);
    EXPECT_EQ(kelui::Drop(receiver, c.action, target, c.after, c.dragged), c.result);
    EXPECT_EQ(BarIds(), c.bar);
    EXPECT_EQ(MoreIds(), c.more);
    // Each id left on the bar has one sort value, also after an item has moved away.
    EXPECT_EQ(SortValues(bar_).size(), c.bar.size());
  }
}

TEST_F(SideBarDragTest, MovedSelectedItemStaysSelectedAndSortValuesFollowTheLists) {
  // The pointer is taken before the drop and used after it: the move keeps the same item object
  // and does not make a new one.
  IListItemBase* moved = Item(bar_, 102);
  Ui([&] { bar_->SelectItem(moved, false, false); });
  EXPECT_EQ(kelui::Drop(MoreList(), 3, Item(MoreList(), 103), true, 102), 1);
  EXPECT_EQ(MoreIds(), (Ids{103, 102, 104}));
  EXPECT_EQ(SortValues(MoreList()), (std::vector<int>{0, 1, 2}));
  // Both lists are numbered again from 0 without gaps: the bar goes from five items to four, the
  // More list from two to three.
  EXPECT_EQ(SortValues(bar_), (std::vector<int>{0, 1, 2, 3}));
  kelui::ItemInfo info;
  ASSERT_TRUE(kelui::ReadItem(moved, &info));
  EXPECT_TRUE(info.selected);
  Ui([&] { EXPECT_EQ(MoreList()->GetFirstSelectItem(), moved); });
}

TEST_F(SideBarDragTest, MovingTheLastItemOutOfTheMoreListHidesItsEntryAndPopup) {
  // Leaves 103 as the only entry of the More list.
  Ui([&] { EXPECT_TRUE(Manager().UnregisterPlugin(Manager().FindPluginById(104))); });
  // The drag opens the More list.
  EXPECT_TRUE(kelui::StartDrag(bar_, Item(bar_, 102)));
  // The popup has to be open here, or finding it closed at the end would prove nothing.
  EXPECT_TRUE(MoreWindowShown());
  // With two entries in the More list, moving 103 to the full bar is refused, as the table above
  // shows. As the last entry it is let in, and the bar grows to six.
  EXPECT_EQ(kelui::Drop(bar_, 3, Item(bar_, 102), true, 103), 1);
  EXPECT_EQ(BarIds(), (Ids{kContactsId, kOrgId, kAppId, 101, 102, 103}));
  EXPECT_TRUE(MoreIds().empty());
  EXPECT_FALSE(MoreEntryShown());
  EXPECT_FALSE(MoreWindowShown());
  EXPECT_EQ(SortValues(bar_), (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

TEST_F(SideBarDragTest, TabsAndTheBarsOwnEntriesCannotBeDragged) {
  struct Case {
    int64_t id;
    bool allowed;
  };
  const std::vector<Case> cases = {
      {UI::LEFTSIDE_CHAT_ITEM_ID, false},
      {UI::LEFTSIDE_MORE_ITEM_ID, false},
      {kContactsId, false},
      {kOrgId, false},
      {kAppId, false},
      {101, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    IListItemBase* item = Item(bar_, c.id);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(kelui::StartDrag(bar_, item), c.allowed);
    // Only an allowed drag opens the More list. The loop ends no drag, so the allowed row stands
    // last; a refused row after it could find the popup still open.
    EXPECT_EQ(MoreWindowShown(), c.allowed);
  }
}

TEST_F(SideBarTest, ABarOfTwoItemsKeepsThem) {
  Register({1});  // the bar holds the More entry and one item
  ASSERT_NE(MoreList(), nullptr);
  // The same kind of move answers 1 from the fuller bar above. Here it would leave the More entry
  // alone on the bar, so it is refused.
  EXPECT_EQ(kelui::Drop(MoreList(), 3, nullptr, false, 1), 0);
  EXPECT_EQ(BarIds(), (Ids{1}));
  EXPECT_TRUE(MoreIds().empty());
}

class FakeAppStore : public IAppStoreUI {
 public:
  // Counts the calls, so the test can tell one notice from several.
  void OnLeftSideAppNotify() override { ++notices; }
  void ShowHomePage() override {}
  int notices = 0;
};

TEST_F(SideBarDragTest, DragEndTellsTheAppStore) {
  FakeAppStore appStore;
  kelhost::RegisterPublisher("AppStore", nullptr, &appStore);
  EXPECT_TRUE(kelui::EndDrag(bar_, Item(bar_, 101)));
  // The host holds the address of a local, so it is unregistered before the object goes out of
  // scope.
  kelhost::UnregisterPublisher("AppStore");
  // Ending the drag is enough for the notice; no drop came before it.
  EXPECT_EQ(appStore.notices, 1);
  EXPECT_TRUE(MoreEntryShown());  // the More list still holds its entries
}

TEST_F(SideBarDragTest, DragEndWithAnEmptyMoreListHidesItsEntry) {
  Ui([&] {
    Manager().UnregisterPlugin(Manager().FindPluginById(103));
    Manager().UnregisterPlugin(Manager().FindPluginById(104));
    // Shown by hand, since removing the last entries may already have hidden it; the checks below
    // then depend on the end of the drag.
    bar_->GetMoreItem()->SetVisible(true, true);
  });
  EXPECT_TRUE(kelui::EndDrag(bar_, Item(bar_, 101)));
  EXPECT_FALSE(MoreEntryShown());
  EXPECT_FALSE(MoreWindowShown());
}

}  // namespace
}  // namespace sidebar_test
