// The plug-in as the host runs it: the Bulksend library loaded and started by the app
// store, the messaging client (the Pushlane plug-in) logged on to the embedded push
// service, and a mass-conversation message from a second user pushed to the owner. The
// message arrives parsed on the client's dispatch thread and reaches the panel's view,
// the history and the list's last message.
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bulkmsg/MassListStore.h"
#include "bulkmsg/public/IBulksendBiz.h"
#include "framework/IKelFramework.h"
#include "framework/KelFrameworkV2.h"
#include "messaging/transport/public/IKelMqttClient.h"
#include "platform/host/control/HistoryControl.h"
#include "platform/host/control/HostControl.h"
#include "platform/host/control/ServiceControl.h"
#include "platform/hostui/control/AppStoreControl.h"
#include "platform/hostui/control/BulksendViewControl.h"
#include "platform/pushservice/PushService.h"
#include "platform/testkit/HostUiFixture.h"
#include "platform/testkit/MessagingFixture.h"

namespace {

const char kOwnerUri[] = "uid:10001;tel=+8613800000001";
const char kSecondUserUri[] = "uid:20002;tel=+8613900000002";

class BulksendTransportTest : public kelhost::HostUiFixture {
 protected:
  std::string Settings() override {
    std::string error;
    EXPECT_TRUE(messaging_.StartService({}, &error)) << error;
    // The configuration server is a closed loopback port: list requests fail at once.
    return R"({"config": {"server": {"messagingHost": ")" + messaging_.MessagingHost() +
           R"(", "configServer": "http://127.0.0.1:9"}, "proxy": {"switch": 0},
      "client": {"epid": "PC-test"}},
      "owner": {"uri": ")" +
           std::string(kOwnerUri) + R"(", "userId": "10001"},
      "runtime": {"logonState": 4, "connectionType": "0"}})";
  }
  void TearDown() override {
    if (client_)
      kelhost::RunOnQueue(2, [this] { client_->Logout(); });
    kelhost::HostUiFixture::TearDown();
    messaging_.StopService();
  }

  kelhost::MessagingFixture messaging_;
  IKelMqttClient* client_ = nullptr;
};

TEST_F(BulksendTransportTest, AMassMessageFromASecondUserReachesViewHistoryAndList) {
  std::string error;
  kelhost::PluginInfo pushlane;
  ASSERT_TRUE(
      kelhost::LoadPlugin(std::string(KEL_BIN_DIR) + "/libPushlane.so", "", &pushlane, &error))
      << error;
  IKelFramework* framework = kel::globalFrameworkV2()->GetFrameworkV1();
  client_ = static_cast<IKelMqttClient*>(framework->GetComponentRegistry()->FindComponent(3));
  ASSERT_NE(client_, nullptr);

  kelhost::TakeNameRegistrations();
  kelhost::AppStoreContentInfo info;
  ASSERT_TRUE(kelhost::LoadAppStoreContent(std::string(KEL_BIN_DIR) + "/libBulksend.so", "Bulksend",
                                           &info, &error))
      << error;
  EXPECT_EQ(info.id, 169191446);
  EXPECT_EQ(info.title, L"超级短信");
  EXPECT_EQ(info.notifyAnswer, 0);
  const std::vector<kelhost::NameRegistration> names = kelhost::TakeNameRegistrations();
  ASSERT_EQ(names.size(), 1u) << "the biz registers its module name once";
  EXPECT_EQ(names[0].event, 200);
  EXPECT_EQ(names[0].kind, 1);
  EXPECT_EQ(names[0].module, 0);
  EXPECT_EQ(names[0].name, "Bulksend");

  ASSERT_NE(kelhost::ShowAppStoreContentPanel("Bulksend"), nullptr);
  kelhost::TakeBulksendViewRecords();

  // The list the message belongs to, in the plug-in's own store.
  auto* biz = dynamic_cast<IBulksendBiz*>(kel::globalFrameworkV2()->GetBizPublisher("Bulksend"));
  ASSERT_NE(biz, nullptr);
  MassListStore* store = biz->GetListStore();
  ASSERT_NE(store, nullptr);
  MassInfo list;
  list.id = L"list-77";
  list.members = {{"Second", "20002", "13900000002", ""}};
  store->Insert(list);

  ASSERT_EQ(messaging_.LogOn(client_), 200);
  kelpush::PublishSpec publish;
  publish.topic = "SF";
  publish.lastMsgId = 9101;
  kelpush::PublishedMessage message;
  message.msgId = 9101;
  message.time = 16000000000000000;
  message.messageType = 9;
  message.peerUri = "list-77";
  message.uuid = "mass-1";
  message.fromUri = kSecondUserUri;
  message.contentType = "text/plain";
  message.contentBuffer = "hello <mass>";
  publish.messages = {message};
  ASSERT_TRUE(messaging_.service().InjectPublish(publish));

  std::mutex lock;
  std::vector<kelhost::BulksendViewRecord> shown;
  ASSERT_TRUE(messaging_.service().WaitFor([&] {
    std::lock_guard<std::mutex> guard(lock);
    for (kelhost::BulksendViewRecord& r : kelhost::TakeBulksendViewRecords())
      shown.push_back(std::move(r));
    return !shown.empty() && !kelhost::MassHistory().empty();
  }));
  kelhost::WaitIdle();

  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].command, 562);
  ASSERT_EQ(shown[0].texts.size(), 7u);
  EXPECT_EQ(shown[0].texts[0], "list-77");
  EXPECT_EQ(shown[0].texts[1], "hello &lt;mass&gt;");
  EXPECT_EQ(shown[0].texts[4], "text/plain");
  EXPECT_EQ(shown[0].texts[5], "mass-1");

  const std::vector<kelhost::MassHistoryConversation> history = kelhost::MassHistory();
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0].listId, "list-77");
  ASSERT_EQ(history[0].members.size(), 1u);
  EXPECT_EQ(history[0].members[0].number, "13900000002");
  ASSERT_EQ(history[0].messages.size(), 1u);
  EXPECT_EQ(history[0].messages[0].uuid, "mass-1");
  EXPECT_EQ(history[0].messages[0].messageId, 9101);
  EXPECT_EQ(history[0].messages[0].content,
            "<Font Face='微软雅黑' Color='-16777216' Size='10.5'>hello &lt;mass&gt;</Font>");

#if KEL_BULKSEND_LIST_VIEW_BUILT
  MassInfo stored;
  ASSERT_TRUE(store->Get("list-77", stored));
  EXPECT_EQ(stored.lastText.ToUTF8(), "hello &lt;mass&gt;");
#else
  GTEST_SKIP() << "panel and history checked; the list's last message is updated by "
                  "CBulksendBiz::UpdateLastMessage, which is not in this tree yet";
#endif
}

}  // namespace
