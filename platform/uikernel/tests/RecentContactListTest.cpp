// The recent-contact list's plug-in extensions: an item's data and its destroy callback
// (told once, while the item is still there, whichever way the item goes), the unread
// count its callback sets, and the public accounts' subscription item.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/uikernel/tests/KernelTestUtil.h"
#include "widgetry/RecentContactList.h"

namespace {

using uikernel_test::FakeWindow;

UI::IRecentContactList* LoadList(HWND window) {
  uikernel_test::UseNoWindows();
  UI::IObject* root =
      uikernel_test::LoadTextIntoWindow(L"RecentListTree",
                                        R"(<layout><Window id="root" rect="0,0,250,700">
        <RecentContactList id="recent" rect="0,0,250,700" itemheight="64"/>
      </Window></layout>)",
                                        window);
  return root ? UI::QueryUIInterface<UI::IRecentContactList>(root->FindDecendantUIObject(L"recent"))
              : nullptr;
}

// Records what it is told: the item's id, its data and whether it was still listed.
class DestroyRecorder : public UI::IListitemDestroyCallback {
 public:
  void OnListItemDestroy(UI::IListItemBase* item) override {
    auto* recent = dynamic_cast<UI::IRecentContactItem*>(item);
    calls.push_back(std::to_string(item->GetId()) + (recent && recent->GetData() ? " data" : "") +
                    (item->GetIListCtrlBase() ? " listed" : " unlisted"));
  }
  std::vector<std::string> calls;
};

TEST(RecentContactList, DestroyCallbackIsToldOnceWhicheverWayTheItemGoes) {
  HWND window = FakeWindow(0x7301);
  UI::IRecentContactList* list = LoadList(window);
  ASSERT_NE(list, nullptr) << kelui::LastLayoutError();

  DestroyRecorder recorder;
  int data = 0;
  UI::RecentContactItemInfo info;
  info.title = L"银行服务";
  auto add = [&](int64_t id) {
    auto* item = dynamic_cast<UI::IRecentContactItem*>(list->Add(id, &info, 0));
    EXPECT_NE(item, nullptr);
    item->SetData(&data);
    item->SetPItemDestroyCallback(&recorder);
    return item;
  };
  UI::IRecentContactItem* one = add(1);
  EXPECT_EQ(one->GetData(), &data);
  EXPECT_EQ(list->FindRecentContactItem(1), one);
  EXPECT_EQ(list->FindRecentContactItem(9), nullptr);

  // Taken out of the tree the item lives on: no call; removed it goes: one call.
  ASSERT_TRUE(list->RemoveItemFromTree(one));
  EXPECT_TRUE(recorder.calls.empty());
  ASSERT_TRUE(list->InsertItem(one, nullptr, 0));
  ASSERT_TRUE(list->RemoveItem(one, 0));
  EXPECT_EQ(recorder.calls, std::vector<std::string>{"1 data listed"});

  // A callback replaced or cleared is not told.
  DestroyRecorder earlier;
  UI::IRecentContactItem* two = add(2);
  two->SetPItemDestroyCallback(&earlier);
  two->SetPItemDestroyCallback(&recorder);
  UI::IRecentContactItem* three = add(3);
  three->SetPItemDestroyCallback(nullptr);
  add(4);
  recorder.calls.clear();
  list->RemoveAllItem();
  EXPECT_TRUE(earlier.calls.empty());
  EXPECT_EQ(recorder.calls, (std::vector<std::string>{"2 data listed", "4 data listed"}));

  // The list going with its window tells the items it still holds.
  add(5);
  recorder.calls.clear();
  kelui::UnloadWindowLayout(window);
  EXPECT_EQ(recorder.calls, std::vector<std::string>{"5 data listed"});
}

// A callback that goes with its item, as a chat page does.
class SelfDeleting : public UI::IListitemDestroyCallback {
 public:
  explicit SelfDeleting(std::vector<int64_t>* told) : told_(told) {}
  void OnListItemDestroy(UI::IListItemBase* item) override {
    told_->push_back(item->GetId());
    delete this;
  }

 private:
  std::vector<int64_t>* told_;
};

TEST(RecentContactList, CallbackMayDeleteItselfWhileTheItemGoes) {
  HWND window = FakeWindow(0x7302);
  UI::IRecentContactList* list = LoadList(window);
  ASSERT_NE(list, nullptr) << kelui::LastLayoutError();
  std::vector<int64_t> told;
  for (int64_t id : {7, 8}) {
    auto* item = dynamic_cast<UI::IRecentContactItem*>(list->Add(id, nullptr, 0));
    ASSERT_NE(item, nullptr);
    item->SetPItemDestroyCallback(new SelfDeleting(&told));
  }
  ASSERT_TRUE(list->RemoveItem(list->FindRecentContactItem(7), 0));
  kelui::UnloadWindowLayout(window);
  EXPECT_EQ(told, (std::vector<int64_t>{7, 8}));
}

TEST(RecentContactList, SubscriptionItemComesFirstOnceAndCountsItsUnread) {
  HWND window = FakeWindow(0x7303);
  UI::IRecentContactList* list = LoadList(window);
  ASSERT_NE(list, nullptr) << kelui::LastLayoutError();
  list->Add(10086, nullptr, 0);
  EXPECT_EQ(list->GetAgorixSubscribeItem(), nullptr);
  UI::IRecentContactItem* subscription = list->AddAgorixSubscribeItem();
  ASSERT_NE(subscription, nullptr);
  EXPECT_EQ(list->AddAgorixSubscribeItem(), subscription);
  EXPECT_EQ(list->GetAgorixSubscribeItem(), subscription);
  EXPECT_EQ(list->GetItemCount(), 2);
  EXPECT_EQ(list->GetFirstItem(), subscription);
  kelui::ItemInfo info;
  ASSERT_TRUE(kelui::ReadItem(subscription, &info));
  EXPECT_EQ(info.title, L"订阅号");

  UI::IUnreadMessageCountCallback* unread = subscription->GetUnreadCallback();
  ASSERT_NE(unread, nullptr);
  EXPECT_EQ(subscription->GetUnreadCount(), 0);
  unread->OnUnreadMessageCount(4);
  EXPECT_EQ(subscription->GetUnreadCount(), 4);

  ASSERT_TRUE(list->RemoveItem(subscription, 0));
  EXPECT_EQ(list->GetAgorixSubscribeItem(), nullptr);
  kelui::UnloadWindowLayout(window);
}

}  // namespace
