// The fixture of the chat page and subscription list tests: the host with its UI side on
// the manual clock, the main-window platform's content manager over the host main
// window's content root and recent-contact list (registered as "MainPlatform"), the
// public-account publishers under "com.quendo.gzpingtai", and the account platform on
// loopback (the "platformAddress" setting).
//
// Threads: the panels and plug-ins live on queue 1 (OnUi); the biz's requests run on
// queue 2; WaitIdle lets both finish.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "data/KelData.h"
#include "framework/IKelFramework.h"
#include "framework/KelFrameworkV2.h"
#include "mainwindow/public/ContentPluginManager.h"
#include "mainwindow/public/IMainPlatformUI.h"
#include "platform/host/control/HistoryControl.h"
#include "platform/host/control/HostControl.h"
#include "platform/hostui/control/HostUiControl.h"
#include "platform/hostui/control/PubChatViewControl.h"
#include "platform/servers/accountplatform/AccountPlatformServer.h"
#include "platform/testkit/HostUiFixture.h"
#include "platform/testkit/UsageCounts.h"
#include "platform/uikernel/control/UiKernelControl.h"
#include "pubaccount/biz/AgorixBiz.h"
#include "pubaccount/biz/AgorixRequest.h"
#include "pubaccount/ui/AgorixUI.h"
#include "pubaccount/ui/tests/AgorixTestPlatform.h"
#include "widgetry/RecentContactList.h"

namespace agorix_chat_test {

class ChatFixture : public kelhost::HostUiFixture {
 protected:
  void SetUp() override {
    kelhost::HostUiFixture::SetUp();
    if (HasFatalFailure())
      return;
    ASSERT_TRUE(platformServer_.IsListening());
    ASSERT_TRUE(kelhost::SetServerSetting("platformAddress", platformServer_.BaseUrl()));
    platform_.Attach(nullptr);
    kelhost::WaitIdle();
    kelhost::TakeMetricboxEvents();
    kelhost::TakeUsageCounts();
    kelhost::TakePubChatViewCommands();
    kelhost::TakeContactHistoryQueries();
  }

  void TearDown() override {
    platform_.Detach();
    kelhost::HostUiFixture::TearDown();
  }

  // Runs fn on the UI thread and lets what it posted finish.
  void OnUi(const std::function<void()>& fn) {
    kelhost::RunOnQueue(1, fn);
    kelhost::WaitIdle();
  }

  UI::IRecentContactList* Recent() {
    return UI::QueryUIInterface<UI::IRecentContactList>(platform_.recentList);
  }
  UI::IObject* ChatHolder() { return platform_.manager.GetChatContainer(); }

  // A public account the host knows (its list entry): id, name and kind ("6":
  // subscription type).
  void AddAccount(const std::string& id, const std::string& name, const std::string& kind) {
    IKelOwnerInfoFriendListData* friends = agorix::FriendListData();
    ASSERT_NE(friends, nullptr);
    IKelFriendInfo* entry = friends->CreateItem(1);
    ASSERT_NE(entry, nullptr);
    entry->SetUserId(id.c_str());
    entry->SetName(name.c_str());
    entry->SetAccountKind(kind.c_str());
    ASSERT_TRUE(friends->GetPublicAccountList()->AddItem(entry));
  }

  // The commands the chat views executed, as "<account> <command>".
  static std::vector<std::string> ViewCommands() {
    std::vector<std::string> out;
    for (const kelhost::PubChatViewCommandRecord& record : kelhost::TakePubChatViewCommands())
      out.push_back(record.accountId + " " + std::to_string(record.command));
    return out;
  }

  static kelui::ObjectInfo Read(UI::IObject* object) {
    kelui::ObjectInfo info;
    EXPECT_TRUE(kelui::ReadObject(object, &info));
    return info;
  }

  agorix_test::AgorixTestPlatform platform_;
  kelstub::AccountPlatformServer platformServer_;
};

}  // namespace agorix_chat_test
