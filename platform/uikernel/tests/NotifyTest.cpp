// Notifications raised as the user would raise them reach the notify target with the
// sender, code, words and map id; drags and drops carry their records; while the host
// runs they are delivered on queue 1.
#include <gtest/gtest.h>

#include "platform/testkit/HostFixture.h"
#include "platform/uikernel/tests/KernelTestUtil.h"

namespace {

using uikernel_test::FakeWindow;
using uikernel_test::LoadTextIntoWindow;
using uikernel_test::Recorder;

// Both list controls cover the same rectangle, and the tests look objects up by id, so only the
// ids tell them apart. The splitter starts 4 wide (210 to 214) with leftoffset 1, and the left
// panel begins at x 0. The expected numbers in the splitter test follow from these values, so
// change them together.
const char kPage[] = R"(<layout><Window rect="0,0,800,600">
  <ListCtrl id="list" rect="0,0,200,600"/>
  <ListCtrl id="other" rect="0,0,200,600"/>
  <Panel id="left" rect="0,0,210,600"/>
  <SplitterBar id="split" rect="210,0,214,600" leftoffset="1"/>
  <Button id="button" rect="0,0,10,10"/>
</Window></layout>)";

// Loads kPage into a fake window for each test and points both lists at one shared Recorder.
// TearDown unloads the layout while target_ is still alive, because gtest runs it before the
// fixture's members are destroyed.
class NotifyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    uikernel_test::UseNoWindows();
    root_ = LoadTextIntoWindow(L"NotifyPage", kPage, window_);
    // A fatal failure in SetUp makes gtest skip the test body, so the tests can use root_ without
    // checking it again.
    ASSERT_NE(root_, nullptr);
    list_ = UI::QueryUIInterface<UI::IListCtrlBase>(root_->FindDecendantUIObject(L"list"));
    other_ = UI::QueryUIInterface<UI::IListCtrlBase>(root_->FindDecendantUIObject(L"other"));
    // The two map ids differ because both lists report to the same recorder; 17 in a record means
    // list_, 18 means other_.
    list_->SetNotify(&target_, 17);
    other_->SetNotify(&target_, 18);
    for (int64_t id : {1, 2, 3})
      list_->Add(id, nullptr, 0);
    // Id 9 exists only in other_, which gives the tests an item that is real but foreign to list_.
    other_->Add(9, nullptr, 0);
  }
  void TearDown() override { kelui::UnloadWindowLayout(window_); }

  HWND window_ = FakeWindow(0x6001);
  UI::IObject* root_ = nullptr;
  UI::IListCtrlBase* list_ = nullptr;
  UI::IListCtrlBase* other_ = nullptr;
  Recorder target_;
};

// The exact count of four also shows that filling the lists in SetUp raised nothing, and that
// clicking the already selected item adds a click but no second selection change.
TEST_F(NotifyTest, UserActionsOnItemsReachTheTargetWithTheirWords) {
  UI::IListItemBase* one = list_->Find(1);
  UI::IListItemBase* two = list_->Find(2);
  ASSERT_TRUE(kelui::SelectByUser(list_, one));
  ASSERT_TRUE(kelui::SelectByUser(list_, two));
  ASSERT_TRUE(kelui::ClickItem(list_, two));
  ASSERT_TRUE(kelui::HoverItem(list_, one));
  ASSERT_EQ(target_.seen.size(), 4u);
  struct Expected {
    UINT code;
    WPARAM wParam;
    LPARAM lParam;
  };
  // A selection change carries the previously selected item in wParam and the new one in lParam,
  // so the first has 0 as its previous item. Click and hover put their item in wParam and leave
  // lParam 0.
  const Expected expected[] = {
      {UI::UI_LCN_SELCHANGED, 0, reinterpret_cast<LPARAM>(one)},
      {UI::UI_LCN_SELCHANGED, reinterpret_cast<WPARAM>(one), reinterpret_cast<LPARAM>(two)},
      {UI::UI_LCN_CLICK, reinterpret_cast<WPARAM>(two), 0},
      {UI::UI_LCN_HOVERITEMCHANGED, reinterpret_cast<WPARAM>(one), 0},
  };
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(target_.seen[i].message, UI::UI_MSG_NOTIFY) << i;
    EXPECT_EQ(target_.seen[i].sender, static_cast<UI::IMessage*>(list_)) << i;
    EXPECT_EQ(target_.seen[i].mapId, 17) << i;
    EXPECT_EQ(target_.seen[i].code, expected[i].code) << i;
    EXPECT_EQ(target_.seen[i].wParam, expected[i].wParam) << i;
    EXPECT_EQ(target_.seen[i].lParam, expected[i].lParam) << i;
  }
  // The click hit the selected item and the hover went to item one, yet the selection stays on
  // two: hovering does not select.
  EXPECT_EQ(list_->GetFirstSelectItem(), two);
  // Items of another list, or none, raise nothing.
  EXPECT_FALSE(kelui::ClickItem(list_, other_->Find(9)));
  EXPECT_FALSE(kelui::SelectByUser(list_, nullptr));
  EXPECT_EQ(target_.seen.size(), 4u);
  // API selection never notifies.
  list_->SelectItem(one, true, true);
  EXPECT_EQ(target_.seen.size(), 4u);
}

// The target's answer travels in the record that lParam points to, not in the return value. The
// handler returns 1 in every case, yet the drag of item 3 is refused and the drop on item 1 gives
// 0.
TEST_F(NotifyTest, DragAndDropRecordsCarryTheTargetsAnswer) {
  // The handler captures nothing, so the item it compares with has to be static. It is assigned on
  // its own line because a static initialiser would run just once, and a repeated run of the test
  // has new items.
  static UI::IListItemBase* refused;
  refused = list_->Find(3);
  target_.onMessage = [](UI::UIMSG* msg) -> LRESULT {
    if (msg->code == UI::UI_LCN_DRAGSTART &&
        reinterpret_cast<UI::IListItemBase*>(msg->wParam) == refused)
      reinterpret_cast<UI::ListDragStartInfo*>(msg->lParam)->allow = 0;
    if (msg->code == UI::UI_LCN_DROP) {
      auto* record = reinterpret_cast<UI::ListDropInfo*>(msg->lParam);
      // The target is checked for null before its id is read, since the id call needs an item.
      if (record->target && record->target->GetId() == 1)
        *record->result = 0;
    }
    return 1;
  };
  EXPECT_TRUE(kelui::StartDrag(list_, list_->Find(2)));
  EXPECT_FALSE(kelui::StartDrag(list_, list_->Find(3)));
  // Item 9 is not the id the handler looks for, so it leaves the result alone and Drop returns 1.
  EXPECT_EQ(kelui::Drop(other_, 3, other_->Find(9), true, 2), 1);
  // This refers into target_.seen, which the next Drop appends to, so its fields are read before
  // that call.
  const Recorder::Seen& drop = target_.seen.back();
  EXPECT_EQ(drop.code, UI::UI_LCN_DROP);
  EXPECT_EQ(drop.sender, static_cast<UI::IMessage*>(other_));
  EXPECT_EQ(drop.wParam, reinterpret_cast<WPARAM>(other_));
  EXPECT_EQ(kelui::Drop(list_, 3, list_->Find(1), false, 2), 0);
  EXPECT_TRUE(kelui::EndDrag(list_, list_->Find(2)));
  EXPECT_EQ(target_.seen.back().code, UI::UI_LCN_DRAGEND);
  // Two drag starts, two drops and one drag end: the refused drag and the refused drop were still
  // reported to the target.
  EXPECT_EQ(target_.seen.size(), 5u);
}

// A drag needs both a bound left control and the draggable flag. The two attempts that lack one of
// them return false and send no notice.
TEST_F(NotifyTest, DraggingTheSplitterResizesItsLeftControlThenNotifies) {
  UI::IObject* splitObject = root_->FindDecendantUIObject(L"split");
  UI::IObject* left = root_->FindDecendantUIObject(L"left");
  splitObject->SetNotify(&target_, 3);
  auto* split = UI::QueryUIInterface<UI::ISplitterBar>(splitObject);
  EXPECT_FALSE(kelui::DragSplitter(splitObject, 300));  // nothing bound
  split->BindLeftControl(left);
  EXPECT_FALSE(kelui::DragSplitter(splitObject, 300));  // not draggable
  split->SetDraggable(true);
  EXPECT_TRUE(target_.seen.empty());
  ASSERT_TRUE(kelui::DragSplitter(splitObject, 300));
  EXPECT_EQ(left->GetWidth(), 300);
  RECT bar{};
  splitObject->GetRect(&bar, UI::UI_POS_WINDOW);
  // The drag position becomes the panel's right edge, and the bar follows at that edge plus its
  // leftoffset: 300 + 1 = 301. Its width stays 214 - 210 = 4.
  EXPECT_EQ(bar.left, 301);
  EXPECT_EQ(bar.right - bar.left, 4);
  ASSERT_EQ(target_.seen.size(), 1u);
  EXPECT_EQ(target_.seen[0].code, UI::UI_NM_SPLITTER_MOVED);
  EXPECT_EQ(target_.seen[0].sender, splitObject);
  EXPECT_EQ(target_.seen[0].mapId, 3);
}

TEST_F(NotifyTest, AnObjectWithoutTargetNotifiesItsWindow) {
  UI::IObject* button = root_->FindDecendantUIObject(L"button");
  // Empties the queue first, so that the single notice counted below can only come from the click.
  kelui::TakeWindowNotices();
  EXPECT_EQ(kelui::Click(button), 0);
  std::vector<kelui::WindowNotice> notices = kelui::TakeWindowNotices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].window, window_);
  EXPECT_EQ(notices[0].sender, button);
  EXPECT_EQ(notices[0].code, 0u);
  EXPECT_TRUE(target_.seen.empty());

  // Unread, only the newest 256 are kept.
  for (int i = 0; i < 300; ++i)
    kelui::RaiseNotify(button, static_cast<UINT>(i), 0, 0);
  notices = kelui::TakeWindowNotices();
  ASSERT_EQ(notices.size(), 256u);
  // Codes 0 to 299 were raised, so the oldest 300 - 256 = 44 are dropped (0 to 43) and 44 is the
  // first one left.
  EXPECT_EQ(notices.front().code, 44u);
  EXPECT_EQ(notices.back().code, 299u);
}

// Does not share NotifyTest's setup: with the host running, the layout has to be loaded on queue
// 1, so the test builds its own.
class NotifyOnQueueTest : public kelhost::HostFixture {};

TEST_F(NotifyOnQueueTest, ControlCallsRunOnTheUiQueue) {
  uikernel_test::UseNoWindows();
  HWND window = FakeWindow(0x6101);
  UI::IObject* root = nullptr;
  // The lambda writes to a local by reference and the next line reads it, which relies on
  // RunOnQueue returning after the work is done.
  kelhost::RunOnQueue(1, [&] { root = LoadTextIntoWindow(L"NotifyPage", kPage, window); });
  ASSERT_NE(root, nullptr);
  Recorder target;
  UI::IListCtrlBase* list = nullptr;
  kelhost::RunOnQueue(1, [&] {
    list = UI::QueryUIInterface<UI::IListCtrlBase>(root->FindDecendantUIObject(L"list"));
    list->SetNotify(&target, 0);
    list->Add(1, nullptr, 0);
  });
  // Called from the test's own thread, not through RunOnQueue. The record is checked straight
  // afterwards, so the click must have been delivered by the time ClickItem returns.
  ASSERT_TRUE(kelui::ClickItem(list, kelui::Items(list).at(0)));
  ASSERT_EQ(target.seen.size(), 1u);
  // The recorded thread is that of queue 1, although the test thread made the call.
  EXPECT_EQ(target.seen[0].thread, kelhost::QueueThreadId(1));
  // Unloads while target, a local that the list still points to, is alive.
  EXPECT_TRUE(kelui::UnloadWindowLayout(window));
}

}  // namespace
