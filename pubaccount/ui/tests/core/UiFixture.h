// The fixture of the UI publisher's tests: the host with its UI side on the manual clock,
// the main-window platform's content manager over the host main window's content root
// and recent-contact list (registered as "MainPlatform"), the biz and AgorixUI under
// "com.quendo.gzpingtai", a messaging client that records what the biz sends, and the
// account platform on loopback.
//
// Threads: the publisher and its panels live on queue 1 (OnUi); the biz runs on queue 2;
// WaitIdle lets both finish.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "data/KelData.h"
#include "framework/IKelFramework.h"
#include "framework/IKelUIComponentManager.h"
#include "framework/KelFrameworkV2.h"
#include "framework/KelLayerComponents.h"
#include "mainwindow/public/ContentPluginManager.h"
#include "mainwindow/public/IMainPlatformUI.h"
#include "messaging/transport/public/IKelMqttClient.h"
#include "platform/host/control/HistoryControl.h"
#include "platform/host/control/HostControl.h"
#include "platform/host/control/PubLayerControl.h"
#include "platform/hostui/control/HostUiControl.h"
#include "platform/hostui/control/PubChatViewControl.h"
#include "platform/servers/accountplatform/AccountPlatformServer.h"
#include "platform/testkit/HostUiFixture.h"
#include "platform/testkit/UsageCounts.h"
#include "pubaccount/biz/AgorixBiz.h"
#include "pubaccount/biz/AgorixRequest.h"
#include "pubaccount/ui/AgorixUI.h"
#include "pubaccount/ui/tests/AgorixTestPlatform.h"
#include "views/PubChatView.h"
#include "widgetry/RecentContactList.h"

namespace agorix_ui_test {

// What the biz sent through the messaging client: the peer and the content type.
struct Sent {
  std::string peer;
  std::string contentType;
  std::string body;
};

// A messaging client that records the sends (any thread) and takes the messages.
class RecordingClient : public IKelComponentBaseImpl<IKelMqttClient> {
 public:
  int Connect(KelLogonConnectArgs*, void (*)(int, const char*)) override { return 1; }
  int ProbeConnect(void (*)(int, const char*)) override { return 0; }
  int CancelConnect(void (*)(int)) override { return 0; }
  int AddStateListener(void (*)(const int*)) override { return 0; }
  int AddContentTypeHandler(const char*, MsgHandler*) override { return 0; }
  int AddMsgTypeHandler(int, MsgHandler*) override { return 0; }
  int AddDialogSummaryHandler(int, MsgHandler*) override { return 0; }
  int AddMsgBatchListener(MsgHandler*) override { return 0; }
  bool SendMessageW(KelSendMessageArgs* args, IKelMqttCallback*) override {
    if (!args || !args->info)
      return false;
    Sent copy;
    copy.peer = args->peer;
    copy.contentType = args->info->content.contentType;
    copy.body.assign(reinterpret_cast<const char*>(args->info->content.body.GetData()),
                     args->info->content.body.GetSize());
    std::lock_guard<std::mutex> guard(lock_);
    taken_.emplace_back(args->info);
    sent_.push_back(copy);
    return true;
  }
  bool IsConnected() override { return true; }
  bool HasPendingSend() override { return false; }
  int Logout() override { return 0; }
  int GetState() override { return 0; }
  const char* GetStateName() override { return ""; }
  void CloseSession() override {}
  void ClearRecvedMsgCache(int64_t) override {}
  void SetToken(const char*) override {}
  void CreateProtobufParser(IMqttPbParser** out, const char*, const char*, int) override {
    if (out)
      *out = nullptr;
  }
  int XmlBodyToContentBuffer(std::string&, const std::string&) override { return 0; }

  std::vector<Sent> Take() {
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<Sent> out;
    out.swap(sent_);
    taken_.clear();
    return out;
  }

 private:
  std::mutex lock_;
  std::vector<Sent> sent_;
  std::vector<std::unique_ptr<rcs::msg::SendMessageInfo>> taken_;
};

class UiFixture : public kelhost::HostUiFixture {
 protected:
  void SetUp() override {
    kelhost::HostUiFixture::SetUp();
    if (HasFatalFailure())
      return;
    setenv("TZ", "Asia/Shanghai", 1);
    tzset();
    ASSERT_TRUE(platformServer_.IsListening());
    ASSERT_TRUE(kelhost::SetServerSetting("platformAddress", platformServer_.BaseUrl()));
    ASSERT_TRUE(kelhost::SetServerSetting("platformNumber", "12590"));
    ASSERT_TRUE(kelhost::SetOwnerRecord(
        {{"userId", "me"}, {"displayName", "Me"}, {"uri", "sip:me@example"}}));
    ASSERT_TRUE(Framework()->GetComponentRegistry()->RegisterComponent(3, &client_));
    platform_.Attach(AgorixBiz::Instance());
    ASSERT_NE(Recent(), nullptr);
    Drain();
  }

  void TearDown() override {
    platform_.Detach();
    kelhost::HostUiFixture::TearDown();
  }

  // Drops what earlier steps recorded.
  void Drain() {
    kelhost::WaitIdle();
    kelhost::TakeMetricboxEvents();
    kelhost::TakeUsageCounts();
    kelhost::TakePubChatViewCommands();
    kelhost::TakeContactPublisherRecords();
    kelhost::TakeLogLines();
    kelhost::TakeContactHistoryQueries();
    client_.Take();
  }

  static IKelFramework* Framework() { return AgorixBiz::Instance()->Framework(); }

  // Runs fn on the UI thread and lets what it posted finish.
  void OnUi(const std::function<void()>& fn) {
    kelhost::RunOnQueue(1, fn);
    kelhost::WaitIdle();
  }

  UI::IRecentContactList* Recent() {
    return UI::QueryUIInterface<UI::IRecentContactList>(platform_.recentList);
  }

  // A public account the host knows: id, name and kind ("6": subscription type).
  static void AddAccount(const std::string& id, const std::string& name, const std::string& kind) {
    IKelOwnerInfoFriendListData* friends = agorix::FriendListData();
    ASSERT_NE(friends, nullptr);
    IKelFriendInfo* entry = friends->CreateItem(1);
    ASSERT_NE(entry, nullptr);
    entry->SetUserId(id.c_str());
    entry->SetName(name.c_str());
    entry->SetAccountKind(kind.c_str());
    ASSERT_TRUE(friends->GetPublicAccountList()->AddItem(entry));
  }

  // Makes the chat view of an account (as the chat page would), so commands reach it.
  static void MakeChatView(const std::string& accountId) {
    IKelUIComponentManager* manager = Framework()->GetUIComponentManager();
    ASSERT_NE(manager, nullptr);
    KelComponentKey key;
    snprintf(key.name, sizeof(key.name), "%s", accountId.c_str());
    IBizUiRouter* view = nullptr;
    ASSERT_EQ(manager->CreateComponent(kPubChatViewType, &key, &view), 0);
  }

  // The commands the chat views executed, as "<account> <command>".
  static std::vector<std::string> ViewCommands(
      std::vector<kelhost::PubChatViewCommandRecord>* records = nullptr) {
    std::vector<kelhost::PubChatViewCommandRecord> taken = kelhost::TakePubChatViewCommands();
    std::vector<std::string> out;
    for (const kelhost::PubChatViewCommandRecord& record : taken)
      out.push_back(record.accountId + " " + std::to_string(record.command));
    if (records)
      *records = std::move(taken);
    return out;
  }

  // The statistics events as "<code in hex> <text>".
  static std::vector<std::string> Events() {
    std::vector<std::string> out;
    for (const kelhost::MetricboxEvent& event : kelhost::TakeMetricboxEvents()) {
      char code[16];
      snprintf(code, sizeof(code), "%08X", event.code);
      out.push_back(std::string(code) + " " + event.text);
    }
    return out;
  }

  // The accounts whose unread count the biz cleared in the host.
  static std::vector<std::string> ClearedUnread() {
    std::vector<std::string> out;
    for (const kelhost::ContactPublisherRecord& record : kelhost::TakeContactPublisherRecords()) {
      if (record.command == kKelContactClearUnread)
        out.push_back(record.account);
    }
    return out;
  }

  agorix_test::AgorixTestPlatform platform_;
  RecordingClient client_;
  kelstub::AccountPlatformServer platformServer_;
};

}  // namespace agorix_ui_test
