// The biz's account requests as the UI side drives them: a subscription through the
// account platform on loopback refreshes the details, asks for the list and opens the
// conversation once; the platform's removal notice through the messaging client reaches
// the UI side for a listed account; the customer-service state reaches it too.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "data/KelData.h"
#include "framework/IKelFramework.h"
#include "framework/KelFrameworkV2.h"
#include "messaging/transport/ProtobufParser.h"
#include "messaging/transport/public/IKelMqttClient.h"
#include "messaging/transport/public/RecvMessageInfo.h"
#include "platform/host/control/HostControl.h"
#include "platform/servers/accountplatform/AccountPlatformServer.h"
#include "platform/testkit/HostFixture.h"
#include "pubaccount/biz/AgorixAccountRequests.h"
#include "pubaccount/biz/AgorixBiz.h"
#include "pubaccount/biz/AgorixCustomerService.h"
#include "pubaccount/public/IAgorixRequestsUISide.h"
#include "pubaccount/tests/ParsingMqttClient.h"
#include "relaykit/Relaykit.h"

namespace {

using agorixtest::ParsingMqttClient;

// The plug-in's UI side: records every call with the thread it came on.
class RecordingUISide : public kel::KelUIPublisherV2,
                        public IAgorixUISide,
                        public IAgorixRequestsUISide {
 public:
  // List and attachment results leave no entry in calls or threads; the tests here look at the
  // account requests alone.
  void OnAgorixListLoaded(const std::vector<IKelFriendInfo*>&) override {}
  void OnAttachmentStatus(const AgorixAttachmentStatus&) override {}
  // Both ways of opening a conversation are noted with the same "open " text, so a count of that
  // prefix covers either route.
  void OpenSubscribeChatDlg(const kel::KelString& accountId, const kel::KelString&) override {
    Note("open " + accountId.ToUTF8());
  }
  void OpenChatFromList(const kel::KelString& accountId) override {
    Note("open " + accountId.ToUTF8());
  }
  void OnAccountDetails(const AgorixAccountDetails& d) override {
    Note("details " + d.paUuid.ToUTF8());
  }
  void OnHistoryLoaded(const std::vector<AgorixRecentMessage>& m) override {
    Note("history " + std::to_string(m.size()));
  }
  void OnReportAnswered(bool accepted) override {
    Note(accepted ? "report accepted" : "report failed");
  }
  void OnAccountRemoved(const std::string& id) override { Note("removed " + id); }
  void OnCustomerOnline(const std::string& address, const std::string& state) override {
    Note("online " + address + " " + state);
  }
  // One lock covers both pushes, so calls[i] and threads[i] belong to the same call even when the
  // test thread reads while a queue thread reports.
  void Note(const std::string& text) {
    std::lock_guard<std::mutex> guard(lock);
    calls.push_back(text);
    threads.push_back(std::this_thread::get_id());
  }
  // Returns a copy of the matching entries in the order they came. The mutex is not recursive, so
  // a test that holds lock itself must not call this.
  std::vector<std::string> Calls(const std::string& prefix) {
    std::lock_guard<std::mutex> guard(lock);
    std::vector<std::string> out;
    for (const auto& call : calls) {
      // A call shorter than the prefix simply compares unequal, so no length check is needed.
      if (call.compare(0, prefix.size(), prefix) == 0)
        out.push_back(call);
    }
    return out;
  }
  std::mutex lock;
  std::vector<std::string> calls;
  std::vector<std::thread::id> threads;
};

std::string Body(const std::string& inner) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><body>" + inner + "</body>";
}

class AgorixBizRequestsTest : public kelhost::HostFixture {
 protected:
  // The order matters: the base class sets up the host before settings are stored in it, and the
  // platform settings are in place before the biz gets its first request. Pointing platformAddress
  // at platform_ keeps the requests on loopback.
  void SetUp() override {
    HostFixture::SetUp();
    ASSERT_EQ(rly_proto_register(KEL_BIN_DIR "/net/scripts.bundle/rly_contents.pb"), 0);
    ASSERT_TRUE(kelhost::SetOwnerRecord({{"userId", "10001"}, {"mobile", "8613800000001"}}));
    ASSERT_TRUE(kelhost::SetServerSetting("platformNumber", "12590"));
    ASSERT_TRUE(kelhost::SetServerSetting("platformAddress", platform_.BaseUrl()));
    kelhost::RegisterPublisher(kAgorixModuleName, Biz(), &ui_);
    // The result is thrown away on purpose: the biz is one instance shared by the tests, and the
    // call is made for its effect on that instance alone.
    Biz()->TakeSubscribedJustNow();
    IKelFramework* framework = kel::globalFrameworkV2()->GetFrameworkV1();
    ASSERT_TRUE(framework->GetComponentRegistry()->RegisterComponent(3, &client_));
  }
  // Waiting first lets work already queued finish while ui_ is still registered; the fixture's
  // members are destroyed only after this method has run.
  void TearDown() override {
    kelhost::WaitIdle();
    Biz()->TakeSubscribedJustNow();
    kelhost::UnregisterPublisher(kAgorixModuleName);
    HostFixture::TearDown();
  }
  static AgorixBiz* Biz() { return AgorixBiz::Instance(); }
  // Runs fn on queue 2 and then waits for the host to go idle, so the follow-up requests and UI
  // calls that fn sets off are done when the expectations after it run.
  void OnWorker(const std::function<void()>& fn) {
    kelhost::RunOnQueue(2, fn);
    kelhost::WaitIdle();
  }
  // Adds an account to the host's public-account list.
  static void ListAccount(const std::string& id, const std::string& kind) {
    IKelFramework* framework = kel::globalFrameworkV2()->GetFrameworkV1();
    auto* data =
        dynamic_cast<IKelOwnerInfoFriendListData*>(framework->GetDataRegistry()->GetData(102));
    // A failing ASSERT leaves this helper alone; the test that called it carries on with the
    // account not listed.
    ASSERT_NE(data, nullptr);
    IKelFriendInfo* item = data->CreateItem(1);
    item->SetUserId(id.c_str());
    item->SetName(id.c_str());
    item->SetAccountKind(kind.c_str());
    ASSERT_TRUE(data->GetPublicAccountList()->AddItem(item));
  }

  kelstub::AccountPlatformServer platform_;
  ParsingMqttClient client_;
  RecordingUISide ui_;
};

TEST_F(AgorixBizRequestsTest, SubscriptionRefreshesDetailsAndOpensTheConversationOnce) {
  const std::string detail = Body(
      "<publicaccount><pa_uuid>sip:12590bank@pa.ombrel.example</pa_uuid><name>银行"
      "</name><accounttype>1</accounttype><logo></logo></publicaccount>");
  // The same answer is stored under the full address and under the short id, because the test asks
  // once with each form.
  platform_.SetDetail("sip:12590bank@pa.ombrel.example", detail);
  platform_.SetDetail("bank", detail);
  OnWorker([] {
    Biz()->AccountRequests().AddSubscribe(kel::KelString(L"sip:12590bank@pa.ombrel.example"));
  });
  // The refresh's own answer, the list request and (later) a detail asked by the user.
  EXPECT_EQ(platform_.Requests("addsubscribe").size(), 1u);
  // Counted before the explicit detail request below, so the one seen here comes from the
  // subscription itself.
  EXPECT_EQ(platform_.Requests("getpublicdetail").size(), 1u);
  EXPECT_EQ(platform_.Requests("queryusersub").size(), 1u);
  EXPECT_EQ(ui_.Calls("open ").size(), 1u);
  OnWorker([] { Biz()->AccountRequests().GetPublicDetail(kel::KelString(L"bank")); });
  EXPECT_EQ(ui_.Calls("open ").size(), 1u) << "only the subscription opens the conversation";
  EXPECT_EQ(ui_.Calls("details "), std::vector<std::string>{"details bank"});
  // Every UI call came on queue 1.
  std::thread::id uiThread;
  kelhost::RunOnQueue(1, [&] { uiThread = std::this_thread::get_id(); });
  // Taken by hand because threads is read directly, and only after the last use of Calls, which
  // locks the same mutex.
  std::lock_guard<std::mutex> guard(ui_.lock);
  for (const auto& id : ui_.threads)
    EXPECT_EQ(id, uiThread);
}

TEST_F(AgorixBizRequestsTest, RemovalNoticeThroughTheMessagingClientReachesTheUi) {
  ListAccount("news", "6");
  rly_proto* notice = rly_proto_new("PubAccNotify");
  rly_proto_put_string(notice, "type", "71");
  rly_proto_put_string(notice, "paUuid", "sip:12590News@pa.ombrel.example");
  char* bytes = nullptr;
  const int length = rly_proto_serialize(notice, &bytes);
  // Stops here if the notice could not be serialized, since the messages below would then carry no
  // content.
  ASSERT_GT(length, 0);
  // Through the handler the messaging client calls: a user who names the account is
  // refused; the platform's notice (sent twice) removes it once.
  const std::vector<std::string> senders = {"sip:+8613800000002@ims.example",
                                            "sip:platform@pa.ombrel.example",
                                            "sip:platform@pa.ombrel.example"};
  // The three messages have the same peerUri, content type and bytes and differ in fromUri alone,
  // so the sender is what decides whether a notice is obeyed.
  for (const std::string& sender : senders) {
    auto* message = new rcs::msg::RecvMessageInfo();
    message->peerUri = "sip:12590News@pa.ombrel.example";
    message->GetContent()->contentType = agorix::kPubAccNotifyContentType;
    message->GetContent()->fromUri = sender;
    message->GetContent()->SetRawContent(bytes, length);
    OnWorker([&] { agorix::PubAccNotifyMsgHandler::Instance()->OnRecvMsg(message); });
    // OnWorker has waited for the host to go idle, so the handler is done with the message before
    // it is destroyed.
    message->Destroy();
    // The check must come right after the first message: once the platform's notice has been
    // handled, a removal is expected. This ties the user's address to the front of senders.
    if (sender == senders.front()) {
      EXPECT_TRUE(ui_.Calls("removed ").empty()) << "a user removed the account";
    }
  }
  // One entry for two accepted senders shows that the repeated notice has no further effect. The
  // UI side gets the address as the notice spelled it, not the listed id.
  EXPECT_EQ(ui_.Calls("removed "),
            std::vector<std::string>{"removed sip:12590News@pa.ombrel.example"});
}

TEST_F(AgorixBizRequestsTest, CustomerServiceAndComplaintReachTheUi) {
  // Setting the state comes first so that the query in the next step has a state to report, seen
  // as the trailing "1" below.
  OnWorker([] { Biz()->CustomerService().CustomerSetOnline(kel::KelString(L"news"), true); });
  OnWorker([] { Biz()->CustomerService().CustomerIsOnline(kel::KelString(L"news")); });
  const auto asked = platform_.Requests("customerisonline");
  // An ASSERT, because asked[0] is read next and must exist.
  ASSERT_EQ(asked.size(), 1u);
  const std::string address = asked[0].Field("pa_uuid");
  // Nine characters are compared: the five digits of the platform number and the four letters of
  // "news". The rest of the address is left open here, and the next check demands that the UI side
  // gets the same address the platform was asked about.
  EXPECT_EQ(address.compare(0, 9, "12590news"), 0) << address;
  EXPECT_EQ(ui_.Calls("online "), std::vector<std::string>{"online " + address + " 1"});
  // An HTTP error must still produce an answer for the UI side: the 503 arrives as accepted ==
  // false, noted as "report failed", and not as silence.
  platform_.SetStatus("complainpublic", 503);
  OnWorker([] {
    agorix::TReportAgorixData report;
    report.accountId = kel::KelString(L"news");
    Biz()->AccountRequests().ComplainPublic(report);
  });
  EXPECT_EQ(ui_.Calls("report "), std::vector<std::string>{"report failed"});
}

}  // namespace
