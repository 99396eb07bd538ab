// Chat pages and subscription lists opened and closed many times: every page, panel and
// layout goes with its owner (LeakSanitizer checks the heap at exit in the sanitizer
// build), and the requests each page posts to the biz's worker thread carry their own
// copies while the page that posted them is already gone (ThreadSanitizer run).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "ChatFixture.h"
#include "pubaccount/ui/CPubChatContentPlugin.h"
#include "pubaccount/ui/CSubscribeListPanel.h"
#include "views/PubChatView.h"

namespace {

using agorix_chat_test::ChatFixture;

// The resident set size of the process in kB (0 when unknown).
long ResidentKb() {
  FILE* status = std::fopen("/proc/self/status", "r");
  if (!status)
    return 0;
  char line[256];
  long kb = 0;
  while (std::fgets(line, sizeof line, status)) {
    if (std::strncmp(line, "VmRSS:", 6) == 0)
      kb = std::strtol(line + 6, nullptr, 10);
  }
  std::fclose(status);
  return kb;
}

class PanelLifetimeTest : public ChatFixture {};

TEST_F(PanelLifetimeTest, ChatPagesOpenedAndClosedManyTimesLeaveNothing) {
  AddAccount("70001", "订阅号", "6");
  AddAccount("70002", "服务号", "5");
  constexpr int kRounds = 1000;
  long before = 0;
  for (int round = 0; round < kRounds; ++round) {
    const char* account = round % 2 ? "70001" : "70002";
    // Opened, then taken away with its item, without waiting for the biz: the menu
    // request and history load it posted run on queue 2 afterwards.
    kelhost::RunOnQueue(1, [&] {
      UI::RecentContactItemInfo info;
      auto* item = dynamic_cast<UI::IRecentContactItem*>(Recent()->Add(80000 + round, &info, 0));
      ASSERT_NE(item, nullptr);
      auto* page = new CPubChatContentPlugin(item);
      platform_.manager.RegisterPlugin(page);
      item->SetData(page);
      page->AddRef();
      item->SetPItemDestroyCallback(page);
      page->SetAccount(account, "");
      page->Activate();
      ASSERT_NE(page->Panel(), nullptr);
      Recent()->RemoveItem(item, 0);
    });
    if (round % 100 == 99) {
      kelhost::WaitIdle();
      kelhost::TakeLogLines();  // the host keeps every line until taken
      kelhost::TakePubChatViewCommands();
      if (round == 99)
        before = ResidentKb();  // after the first views, windows and connections
    }
  }
  kelhost::WaitIdle();
  EXPECT_TRUE(kelui::Children(ChatHolder()).empty());
  std::printf("chat pages: %d opened and closed, resident %ld kB after 100 -> %ld kB\n", kRounds,
              before, ResidentKb());
}

TEST_F(PanelLifetimeTest, SubscriptionListsLoadedAndUnloadedManyTimesLeaveNothing) {
  constexpr int kRounds = 1000;
  const long before = ResidentKb();
  for (int round = 0; round < kRounds; ++round) {
    kelhost::RunOnQueue(1, [&] {
      auto panel = std::make_unique<CSubscribeListPanel>();
      ASSERT_NE(panel->Load(ChatHolder()), nullptr);
      PubMsgViewRecord record;
      record.accountId = L"90001";
      record.body = L"消息";
      record.mediaType = L"text/plain";
      panel->AddMessageRow(record);
      if (round % 2)
        panel->UnloadWindow();
    });
  }
  kelhost::WaitIdle();
  EXPECT_TRUE(kelui::Children(ChatHolder()).empty());
  std::printf("subscription lists: %d loaded and unloaded, resident %ld kB -> %ld kB\n", kRounds,
              before, ResidentKb());
}

}  // namespace
