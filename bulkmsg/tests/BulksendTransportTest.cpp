// The plug-in as the host runs it: the Bulksend library loaded and started by the app
// store, the messaging client (the Pushlane plug-in) logged on to the embedded push
// service, and a second user. A mass-conversation message from the second user pushed to
// the owner arrives parsed on the client's dispatch thread and reaches the panel's view,
// the history and the list's last message. A mass message the owner sends goes out in
// batches, each a publish of its own with the message's one uuid, the second user among
// the receivers of every batch; each answer reaches the view, the history and the
// statistics.
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bulkmsg/MassListStore.h"
#include "bulkmsg/public/IBulksendBiz.h"
#include "bulkmsg/public/IBulksendUI.h"
#include "framework/IKelFramework.h"
#include "framework/KelFrameworkV2.h"
#include "messaging/transport/public/IKelMqttClient.h"
#include "platform/host/control/HistoryControl.h"
#include "platform/host/control/HostControl.h"
#include "platform/host/control/ServiceControl.h"
#include "platform/hostui/control/AppStoreControl.h"
#include "platform/hostui/control/BulksendJobControl.h"
#include "platform/hostui/control/BulksendViewControl.h"
#include "platform/pushservice/PushService.h"
#include "platform/testkit/HostUiFixture.h"
#include "platform/testkit/MessagingFixture.h"

namespace {

// The number after uid: is the same as the userId that Settings writes beside this uri.
const char kOwnerUri[] = "uid:10001;tel=+8613800000001";
// Its two numbers come back as literals in the tests: 20002 is the id given to ConnectSecondUser,
// and 13900000002 is a member's number in both lists. A change here has to be carried over to
// them.
const char kSecondUserUri[] = "uid:20002;tel=+8613900000002";

// Holds one push service for the length of a test: Settings starts it and TearDown stops it. The
// pointer client_ stays null until a test has loaded the Pushlane library, so a test that fails
// before that is torn down without a logout.
class BulksendTransportTest : public kelhost::HostUiFixture {
 protected:
  // The service starts here because the returned text needs its MessagingHost. The start is
  // checked with EXPECT_TRUE, since gtest's ASSERT macros return without a value and so can't
  // stand in a function that returns a string.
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
  // The order matters: the client logs out first, on queue 2, while the service is still running;
  // then the base fixture is torn down, and the service it talked to stops last.
  void TearDown() override {
    if (client_)
      kelhost::RunOnQueue(2, [this] { client_->Logout(); });
    kelhost::HostUiFixture::TearDown();
    messaging_.StopService();
  }

  kelhost::MessagingFixture messaging_;
  // Found in the component registry under id 3 and not owned here, so the fixture doesn't delete
  // it.
  IKelMqttClient* client_ = nullptr;
};

// The id list-77 ties the steps together: it is the stored list's id and the pushed message's
// peerUri, and the view record, the history and the store are all checked against it.
TEST_F(BulksendTransportTest, AMassMessageFromASecondUserReachesViewHistoryAndList) {
  std::string error;
  kelhost::PluginInfo pushlane;
  ASSERT_TRUE(
      kelhost::LoadPlugin(std::string(KEL_BIN_DIR) + "/libPushlane.so", "", &pushlane, &error))
      << error;
  IKelFramework* framework = kel::globalFrameworkV2()->GetFrameworkV1();
  client_ = static_cast<IKelMqttClient*>(framework->GetComponentRegistry()->FindComponent(3));
  ASSERT_NE(client_, nullptr);

  // Drops the name registrations made up to here, so that the one counted below comes from loading
  // Bulksend.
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
  // Drops what opening the panel recorded; the exact count of one view record below depends on it.
  kelhost::TakeBulksendViewRecords();

  // The list the message belongs to, in the plug-in's own store.
  auto* biz = dynamic_cast<IBulksendBiz*>(kel::globalFrameworkV2()->GetBizPublisher("Bulksend"));
  // The cast gives null both for a missing publisher and for one of another type, and this check
  // covers both.
  ASSERT_NE(biz, nullptr);
  MassListStore* store = biz->GetListStore();
  ASSERT_NE(store, nullptr);
  MassInfo list;
  list.id = L"list-77";
  list.members = {{"Second", "20002", "13900000002", ""}};
  // Stored before the logon and the push, so the list is already known when its message comes in.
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
  // The angle brackets are there on purpose: view, history and last text must all show them
  // escaped, as &lt;mass&gt;.
  message.contentBuffer = "hello <mass>";
  publish.messages = {message};
  ASSERT_TRUE(messaging_.service().InjectPublish(publish));

  std::mutex lock;
  std::vector<kelhost::BulksendViewRecord> shown;
  // The view record and the history entry needn't appear at the same moment, so the wait asks for
  // both. The condition can run many times, and records taken in one round are gathered in `shown`
  // so that they aren't lost to the next.
  ASSERT_TRUE(messaging_.service().WaitFor([&] {
    std::lock_guard<std::mutex> guard(lock);
    for (kelhost::BulksendViewRecord& r : kelhost::TakeBulksendViewRecords())
      shown.push_back(std::move(r));
    return !shown.empty() && !kelhost::MassHistory().empty();
  }));
  // The wait above doesn't look at the list's last text, so outstanding work gets time to finish
  // before the store is read.
  kelhost::WaitIdle();

  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].command, 562);
  // Positions 0, 1, 4 and 5 are checked: list id, escaped body, content type and uuid.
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
  // The history keeps the escaped body inside a Font element, while the view and the list's last
  // text get it bare.
  EXPECT_EQ(history[0].messages[0].content,
            "<Font Face='微软雅黑' Color='-16777216' Size='10.5'>hello &lt;mass&gt;</Font>");

  MassInfo stored;
  ASSERT_TRUE(store->Get("list-77", stored));
  EXPECT_EQ(stored.lastText.ToUTF8(), "hello &lt;mass&gt;");
}

TEST_F(BulksendTransportTest, BatchesReachTheSecondUserAndEveryAnswerIsKept) {
  std::string error;
  kelhost::PluginInfo pushlane;
  ASSERT_TRUE(
      kelhost::LoadPlugin(std::string(KEL_BIN_DIR) + "/libPushlane.so", "", &pushlane, &error))
      << error;
  IKelFramework* framework = kel::globalFrameworkV2()->GetFrameworkV1();
  client_ = static_cast<IKelMqttClient*>(framework->GetComponentRegistry()->FindComponent(3));
  ASSERT_NE(client_, nullptr);
  kelhost::AppStoreContentInfo info;
  ASSERT_TRUE(kelhost::LoadAppStoreContent(std::string(KEL_BIN_DIR) + "/libBulksend.so", "Bulksend",
                                           &info, &error))
      << error;
  ASSERT_NE(kelhost::ShowAppStoreContentPanel("Bulksend"), nullptr);
  auto* biz = dynamic_cast<IBulksendBiz*>(kel::globalFrameworkV2()->GetBizPublisher("Bulksend"));
  auto* ui = dynamic_cast<IBulksendUI*>(kel::globalFrameworkV2()->GetUIPublisher("Bulksend"));
  ASSERT_NE(biz, nullptr);
  ASSERT_NE(ui, nullptr);
  MassInfo list;
  list.id = L"list-9";
  // Two members against 450 receivers: the numbers in the history and the 2 in the statistics text
  // match the list's members, not the job's receivers.
  list.members = {{"Second", "20002", "13900000002", ""}, {"Third", "", "13900000003", ""}};
  biz->GetListStore()->Insert(list);

  ASSERT_EQ(messaging_.LogOn(client_), 200);
  // The second user has to be connected before the job is sent, as the test counts what that user
  // receives.
  ASSERT_EQ(messaging_.ConnectSecondUser(20002), 200);
  kelhost::TakeBulksendViewRecords();
  kelhost::TakeSentMassMessages();
  kelhost::TakeMetricboxEvents();

  // 450 receivers: three batches of 200, 200 and 50, the second user in each.
  kelhost::BulksendJobSpec spec;
  spec.peer = "list-9";
  spec.uuid = "mass-send-1";
  spec.contentType = "text/plain";
  spec.bodyText = "<Font Face='微软雅黑' Color='-16777216' Size='10.5'>hello all</Font>";
  for (int i = 0; i < 450; ++i) {
    // True for i = 7, 207 and 407, which puts the second user once into each batch (0 to 199, 200
    // to 399, 400 to 449). The others get distinct ids from uid:40000 to uid:40449.
    spec.receivers.push_back(i % 200 == 7 ? std::string(kSecondUserUri)
                                          : "uid:" + std::to_string(40000 + i));
  }
  kelhost::BulksendSendJobPtr job = kelhost::MakeBulksendSendJob(spec);
  // The send call gets the bare pointer, while `job` holds the object until the test ends, past
  // the last answer waited for.
  BulksendSendJob* raw = job.get();
  kelhost::RunOnQueue(1, [&] { ui->SendChatMessage(KelSendChatMessageArgs{raw}); });

  ASSERT_TRUE(messaging_.WaitSecondUserMessages(3));
  std::vector<kelhost::BulksendViewRecord> results;
  std::vector<kelhost::SentMassMessageRecord> history;
  // Gathers over several rounds, as the three answers may come in one by one. View records with a
  // command other than 552 are dropped here.
  ASSERT_TRUE(messaging_.service().WaitFor([&] {
    for (kelhost::BulksendViewRecord& r : kelhost::TakeBulksendViewRecords()) {
      if (r.command == 552)
        results.push_back(std::move(r));
    }
    for (kelhost::SentMassMessageRecord& r : kelhost::TakeSentMassMessages())
      history.push_back(std::move(r));
    return results.size() >= 3 && history.size() >= 3;
  }));
  kelhost::WaitIdle();

  // Read after the idle wait, so a fourth delivery that had arrived by then would break the exact
  // count.
  const std::vector<kelhost::SecondUserMessage> received = messaging_.SecondUserMessages();
  ASSERT_EQ(received.size(), 3u);
  for (const kelhost::SecondUserMessage& m : received) {
    EXPECT_EQ(m.uuid, "mass-send-1");
    EXPECT_EQ(m.peerUri, "list-9");
    EXPECT_EQ(m.contentType, "text/plain");
    // The body arrives with its Font element just as the job carried it.
    EXPECT_EQ(m.contentBuffer, spec.bodyText);
  }
  ASSERT_EQ(results.size(), 3u);
  for (const kelhost::BulksendViewRecord& r : results) {
    EXPECT_EQ(r.id, "mass-send-1");
    EXPECT_EQ(r.code, 200);
    EXPECT_EQ(r.value, 0);
  }
  ASSERT_EQ(history.size(), 3u);
  for (const kelhost::SentMassMessageRecord& r : history) {
    EXPECT_EQ(r.uuid, "mass-send-1");
    EXPECT_EQ(r.listId, "list-9");
    EXPECT_EQ(r.flags, 1);
    EXPECT_EQ(r.numbers, (std::vector<std::string>{"13900000002", "13900000003"}));
    EXPECT_NE(r.msgId, 0);
  }
  int statistics = 0;
  for (const kelhost::MetricboxEvent& e : kelhost::TakeMetricboxEvents()) {
    // Other events may have been recorded too; those with this code are counted, one for each
    // batch's answer.
    if (e.code == 0x0E02000F) {
      EXPECT_EQ(e.text, "\"发送状态\":200,\"选择人数\":2");
      ++statistics;
    }
  }
  EXPECT_EQ(statistics, 3);
}

}  // namespace
