// The UI publisher on the host's UI side: the panel in the contacts tab with its
// new-friend list (items only for entries with a portrait, the list's buttons reaching
// the biz publisher on queue 2), the unread count answered by marking all read while
// the list shows, and the standalone window. The biz publisher's changes cross from
// queue 2 to queue 1, which the ThreadSanitizer run checks.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "BuddyinFixture.h"
#include "CBuddyinDlg.h"
#include "CBuddyinPanel.h"
#include "mainwindow/public/IRolodeskPlugin.h"
#include "platform/host/control/ServiceControl.h"
#include "platform/uikernel/control/UiKernelControl.h"
#include "platform/winuser/control/WinUserControl.h"
#include "toolkit/HostPublishers.h"
#include "toolkit/PackedText.h"
#include "widgetry/RcsBuddyinList.h"

namespace {

using buddyin::CBuddyinBiz;
using buddyin_test::Entry;

class BuddyinUiTest : public buddyin_test::BuddyinFixture {
 protected:
  // The panel under the host main window's root, as the contacts tab asks for it.
  UI::IObject* OpenPanel() {
    UI::IObject* root = nullptr;
    OnUi([&] {
      UI::IObject* parent = kelui::WindowRoot(kelhost::HostMainWindow());
      root = ui_->GetContactPlugin()->CreatePanel(parent);
    });
    return root;
  }
  UI::IRcsBuddyinList* List() { return ui_->Panel() ? ui_->Panel()->List() : nullptr; }
  // The listed items' biz ids in list order.
  std::vector<std::string> Listed() {
    std::vector<std::string> ids;
    for (UI::IListItemBase* item : kelui::Items(List())) {
      kelui::ItemInfo info;
      if (kelui::ReadItem(item, &info))
        ids.push_back(info.bizId);
    }
    return ids;
  }
  kelui::ItemInfo ItemOf(const std::string& id) {
    kelui::ItemInfo info;
    UI::IListItemBase* item = nullptr;
    OnUi([&] { item = List()->Find(id.c_str()); });
    EXPECT_TRUE(kelui::ReadItem(item, &info)) << id;
    return info;
  }
  void Notify(UINT code, const std::string& id) {
    UI::IListItemBase* item = nullptr;
    OnUi([&] { item = List() ? List()->Find(id.c_str()) : nullptr; });
    kelui::RaiseNotify(List(), code, reinterpret_cast<WPARAM>(item), 0);
    kelhost::WaitIdle();
  }
};

TEST_F(BuddyinUiTest, TheSubPluginNamesItselfAndMakesItsPanelOnce) {
  IRolodeskPlugin* plugin = ui_->GetContactPlugin();
  EXPECT_EQ(plugin->GetId(), 0);
  EXPECT_STREQ(plugin->GetName(), L"新的好友");
  EXPECT_STREQ(plugin->GetIconName(), L"rolodesk_icon_buddyin");
  UI::IObject* root = OpenPanel();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(OpenPanel(), root);
  ASSERT_NE(List(), nullptr);
  OnUi([&] { EXPECT_EQ(plugin->CreatePanel(nullptr), root); });
  OnUi([&] { plugin->DestroyPanel(); });
  EXPECT_EQ(ui_->Panel(), nullptr);
  OnUi([&] { EXPECT_EQ(plugin->CreatePanel(nullptr), nullptr); });
}

// Entries with a portrait are listed with their texts (the phrase unescaped), latest
// request first; an entry without one is left out; one listed again keeps one item.
TEST_F(BuddyinUiTest, ListsEntriesThatHaveAPortrait) {
  ASSERT_NE(OpenPanel(), nullptr);
  kelhost::SetLoaderImage("1391", 40, 40);
  kelhost::SetLoaderImage("1393", 40, 40);
  BuddyinData one = Entry("1", false, "3", 100);
  one.phrase = "你好 &lt;朋友&gt; &amp; 再见";
  const BuddyinData two = Entry("2", false, "3", 300);  // no portrait
  const BuddyinData three = Entry("3", true, "1", 200);
  OnBiz([&](CBuddyinBiz* z) {
    z->UpdateBuddyin(&one);
    z->UpdateBuddyin(&two);
    z->UpdateBuddyin(&three);
    z->UpdateBuddyin(&one);
  });
  EXPECT_EQ(Listed(), (std::vector<std::string>{"3", "1"}));
  const kelui::ItemInfo item = ItemOf("1");
  EXPECT_EQ(item.name, L"名1");
  EXPECT_EQ(item.phrase, L"你好 <朋友> & 再见");
  EXPECT_EQ(item.requestTime, 100);
  EXPECT_EQ(item.actionType, 3);
  EXPECT_NE(item.portrait, nullptr);
  EXPECT_EQ(ItemOf("3").actionType, 1);

  OnBiz([](CBuddyinBiz* z) { z->MarkBuddyinAdded("1"); });
  EXPECT_EQ(ItemOf("1").actionType, 1);
}

// The list's delete and open buttons: the entry goes (and its item, and from the file),
// the contact is opened; opening an entry removed meanwhile takes its item away again.
TEST_F(BuddyinUiTest, TheListsButtonsRemoveAndOpenEntries) {
  ASSERT_NE(OpenPanel(), nullptr);
  for (const char* key : {"1391", "1392", "1393"})
    kelhost::SetLoaderImage(key, 40, 40);
  OnBiz([](CBuddyinBiz* z) {
    for (const char* id : {"1", "2", "3"}) {
      const BuddyinData entry = Entry(id, true);
      z->UpdateBuddyin(&entry);
    }
  });
  ASSERT_EQ(Listed().size(), 3u);

  Notify(UI::BUDDYIN_LIST_DELETE, "2");
  EXPECT_EQ(Listed(), (std::vector<std::string>{"1", "3"}));
  OnBiz([](CBuddyinBiz* z) { EXPECT_EQ(z->Entries().count("2"), 0u); });
  EXPECT_EQ(WideToUtf8(LoadCompressedTextFile(Utf8ToWide(FilePath().c_str())).c_str())
                .find("userID=\"2\""),
            std::string::npos);

  Notify(UI::BUDDYIN_LIST_OPEN, "3");
  auto records = kelhost::TakeOpenContactRecords();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].uri, "uid:3");

  // Gone from the biz publisher but still listed: opening it takes the item away.
  OnBiz([](CBuddyinBiz* z) { const_cast<buddyin::BuddyinMap&>(z->Entries()).erase("1"); });
  Notify(UI::BUDDYIN_LIST_OPEN, "1");
  EXPECT_TRUE(kelhost::TakeOpenContactRecords().empty());
  EXPECT_EQ(Listed(), (std::vector<std::string>{"3"}));

  // Other codes and senders are ignored.
  Notify(0, "3");
  kelui::RaiseNotify(ui_->Panel()->Root(), UI::BUDDYIN_LIST_DELETE, 0, 0);
  kelhost::WaitIdle();
  EXPECT_EQ(Listed(), (std::vector<std::string>{"3"}));
}

// While the list shows, a positive count is answered by marking every entry read (the
// tab then hears 0); hidden, the tab hears the count. The tab's messages to the
// sub-plug-in mark everything read while the panel exists.
TEST_F(BuddyinUiTest, TheVisibleListMarksEverythingRead) {
  OnBiz([](CBuddyinBiz* z) {
    const BuddyinData a = Entry("1", false);
    z->UpdateBuddyin(&a);
  });
  EXPECT_EQ(rolodesk_.counts, std::vector<int>{1});
  OnUi([&] { EXPECT_EQ(ui_->GetContactPlugin()->Notify(300, 0, 0), 0); });
  EXPECT_EQ(biz_->UnreadCount(), 1) << "no panel: nothing marked";

  ASSERT_NE(OpenPanel(), nullptr);
  OnUi([&] { ui_->Panel()->Root()->SetVisibleAndRedraw(false); });
  rolodesk_.counts.clear();
  OnBiz([](CBuddyinBiz* z) {
    const BuddyinData b = Entry("2", false);
    z->UpdateBuddyin(&b);
  });
  EXPECT_EQ(rolodesk_.counts, std::vector<int>{2});
  OnUi([&] { ui_->GetContactPlugin()->Notify(300, 0, 0); });
  EXPECT_EQ(biz_->UnreadCount(), 0);
  EXPECT_EQ(rolodesk_.counts, (std::vector<int>{2, 0}));

  OnUi([&] { ui_->Panel()->Root()->SetVisibleAndRedraw(true); });
  rolodesk_.counts.clear();
  OnBiz([](CBuddyinBiz* z) {
    const BuddyinData c = Entry("3", false);
    z->UpdateBuddyin(&c);
  });
  EXPECT_EQ(biz_->UnreadCount(), 0);
  EXPECT_EQ(rolodesk_.counts, std::vector<int>{0});
  OnBiz([](CBuddyinBiz* z) {
    for (const auto& item : z->Entries())
      EXPECT_TRUE(item.second.read) << item.first;
  });
}

// The window: shown once, brought back when minimised, closed by its button; the next
// ShowDialog makes a new one.
TEST_F(BuddyinUiTest, TheWindowShowsClosesAndComesBackNew) {
  OnUi([&] { ui_->ShowDialog(); });
  buddyin::CBuddyinDlg* first = ui_->Dialog();
  ASSERT_NE(first, nullptr);
  HWND window = first->GetHWND();
  kelhost::WindowInfo info;
  ASSERT_TRUE(kelhost::ReadWindow(window, &info));
  EXPECT_EQ(info.title, L"新的朋友");
  EXPECT_TRUE(info.visible);

  OnUi([&] { ShowWindow(window, SW_MINIMIZE); });
  OnUi([&] { ui_->ShowDialog(); });
  EXPECT_EQ(ui_->Dialog(), first);
  ASSERT_TRUE(kelhost::ReadWindow(window, &info));
  EXPECT_FALSE(info.iconic);

  UI::IObject* close = first->CloseButton();
  ASSERT_NE(close, nullptr);
  kelui::Click(close);
  kelhost::WaitIdle();
  EXPECT_EQ(ui_->Dialog(), nullptr);
  EXPECT_FALSE(kelhost::ReadWindow(window, &info));

  OnUi([&] { ui_->ShowDialog(); });
  ASSERT_NE(ui_->Dialog(), nullptr);
  OnUi([&] { ui_->CloseDialog(); });
  EXPECT_EQ(ui_->Dialog(), nullptr);
}

// A window whose layout does not load is not kept: no window, no object; the next
// ShowDialog tries again.
TEST_F(BuddyinUiTest, AWindowThatCannotBeMadeLeavesNothing) {
  const size_t windows = kelhost::LiveWindowCount();
  kelui::SetLayoutText(L"Buddyin", "<layout><Window id=\"Buddyin\"");
  OnUi([&] { ui_->ShowDialog(); });
  EXPECT_EQ(ui_->Dialog(), nullptr);
  EXPECT_EQ(kelhost::LiveWindowCount(), windows);
  kelui::SetLayoutText(L"Buddyin", "");
  OnUi([&] { ui_->ShowDialog(); });
  ASSERT_NE(ui_->Dialog(), nullptr);
  OnUi([&] { ui_->CloseDialog(); });
  EXPECT_EQ(ui_->Dialog(), nullptr);
  EXPECT_EQ(kelhost::LiveWindowCount(), windows);
}

// The delivered library as the host loads it: its module name, its publishers found by
// name through the shared interfaces, and its biz publisher reporting to the tab.
TEST_F(BuddyinUiTest, TheLibraryRegistersItsNameAndAnswersByName) {
  kelhost::TakeNameRegistrations();
  kelhost::PluginInfo plugin;
  std::string error;
  ASSERT_TRUE(
      kelhost::LoadPlugin(std::string(KEL_BIN_DIR) + "/libBuddyin.so", "Buddyin", &plugin, &error))
      << error;
  EXPECT_EQ(plugin.entry, "KelLoadModuleV2ByName");
  auto* biz = FindBizPublisher<IBuddyinBiz>("Buddyin");
  auto* ui = FindUIPublisher<IBuddyinUI>("Buddyin");
  ASSERT_NE(biz, nullptr);
  ASSERT_NE(ui, nullptr);
  bool registered = false;
  for (const auto& r : kelhost::TakeNameRegistrations())
    registered |= r.event == 200 && r.kind == 1 && r.name == "Buddyin";
  EXPECT_TRUE(registered);
  EXPECT_EQ(ui->GetContactPlugin()->GetId(), 0);

  rolodesk_.counts.clear();
  kelhost::RunOnQueue(2, [&] {
    const BuddyinData a = Entry("77", false);
    biz->UpdateBuddyin(&a);
  });
  kelhost::WaitIdle();
  EXPECT_EQ(rolodesk_.counts, std::vector<int>{1});
  OnUi([&] { ui->ShowDialog(); });
  EXPECT_EQ(kelhost::ListWindows().back().title, L"新的朋友");
  OnUi([&] { PostMessageW(kelhost::ListWindows().back().window, WM_CLOSE, 0, 0); });
}

}  // namespace
