// The synchronisations end to end: the request goes to the loopback service, which
// takes the job and has the push service publish its finish notice to the owner's
// session; the messaging client parses it, the host's delivery hands it to the address
// book on the worker, and the result ends in the toast.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cloudbook/NimbracardsBiz.h"
#include "cloudbook/tests/NimbraSyncFixture.h"
#include "messaging/content/public/ContentBufferParserFactory.h"
#include "messaging/transport/HostDataAccess.h"
#include "messaging/transport/KelRCSClient.h"
#include "platform/hostlibs/addrbooknotice/AddrbookNoticeDelivery.h"
#include "platform/testkit/MessagingFixture.h"

namespace {

// server_ answers the address book's requests and reports each finish to a sink; the sink
// publishes it through messaging_ to the logged-on KelRCSClient, whose registered delivery leads
// back to Biz(). The tests therefore steer the outcome with SetFinishResult and look at the
// toasts, the events and the contact count.
class NimbraEndToEnd : public NimbraSyncFixture {
 protected:
  std::string Settings() override {
    std::string error;
    // The service has to run before the text is built, because its host goes into the settings.
    // EXPECT is used since a fatal assertion cannot stand in a function that returns a value.
    EXPECT_TRUE(messaging_.StartService({}, &error)) << error;
    return R"({"config": {"server": {"messagingHost": ")" + messaging_.MessagingHost() +
           R"("}, "proxy": {"switch": 0}, "client": {"epid": "PC-test"}},
      "owner": {"uri": "uid:10001;tel=+8613800000001", "userId": "10001"},
      "runtime": {"logonState": 4, "connectionType": "0"},
      "numberRanges": {"first": {"13800000000": "13899999999"}},
      "resources": {"IDS_ADDRESS_BOOK_LABEL_LISTISNULL": "通讯录为空",
                    "IDS_ADDRESS_BOOK_LABEL_NETERROR": "网络错误",
                    "IDS_POP_INFO_ADDRBOOK_SUCCESS": "同步成功"}})";
  }

  void SetUp() override {
    NimbraSyncFixture::SetUp();
    KeepFramework(kel::globalFrameworkV2()->GetFrameworkV1());
    // Renewed before Register and LogOn below, which both take Instance(), so the delivery and the
    // session belong to the client this test uses.
    kelhost::RunOnQueue(2, [] { KelRCSClient::Renew(); });
    // Without this registration the delivery answers 1 and the address book gets no notice, as the
    // last test shows.
    kelhost::RegisterPublisher("Nimbracards", Biz(), nullptr);
    // The result is carried out of the lambda because a fatal assertion inside it would leave just
    // the lambda, not SetUp. Reading it afterwards relies on RunOnQueue waiting for the work.
    bool registered = false;
    kelhost::RunOnQueue(2, [&] {
      registered = kelhost::AddrbookNoticeDelivery::Instance()->Register(&KelRCSClient::Instance());
    });
    ASSERT_TRUE(registered);
    ASSERT_EQ(messaging_.LogOn(&KelRCSClient::Instance(), "10001", "token"), 200);
    // Each finish notice becomes one message with its type and bytes unchanged. The one new id
    // serves as message id, as part of the uuid and as lastMsgId, so the three must stay in step.
    server_.SetFinishNoticeSink([this](const std::string& type, const std::string& bytes) {
      kelpush::PublishSpec publish;
      publish.topic = "SF";
      kelpush::PublishedMessage m;
      m.msgId = ++NextMsgId();
      m.messageType = 4;
      m.peerUri = "svc:notify";
      m.uuid = "addrbook-" + std::to_string(m.msgId);
      m.contentType = type;
      m.contentBuffer = bytes;
      publish.messages.push_back(m);
      publish.lastMsgId = m.msgId;
      // Counts accepted publishes alone, so a test can tell a notice that was not sent from one
      // that was lost on the way.
      published_ += messaging_.service().InjectPublish(publish) ? 1 : 0;
    });
  }

  void TearDown() override {
    // Cleared first, because the sink captures this fixture and uses messaging_. The messaging
    // service stops last, so the logout still has it to talk to.
    server_.SetFinishNoticeSink(nullptr);
    kelhost::RunOnQueue(2, [] { KelRCSClient::Instance().Logout(); });
    kelhost::UnregisterPublisher("Nimbracards");
    NimbraSyncFixture::TearDown();
    messaging_.StopService();
  }

  // Waits until the toast came (the notice travels over the push session).
  std::vector<RecordingScalora::Toast> WaitForToast() {
    std::vector<RecordingScalora::Toast> toasts;
    // Each round lets the queued work finish before it looks, and adds what it finds to one list.
    // When the wait ends without a toast, the list comes back empty and the caller's size check
    // fails.
    messaging_.service().WaitFor([&] {
      kelhost::WaitIdle();
      for (auto& toast : scalora_.Take())
        toasts.push_back(toast);
      return !toasts.empty();
    });
    return toasts;
  }

  kelhost::MessagingFixture messaging_;
  // Message ids stay new across the tests: the client passes over ids it has seen.
  static std::atomic<int64_t>& NextMsgId() {
    static std::atomic<int64_t> id{9300};
    return id;
  }
  std::atomic<int> published_{0};
};

TEST_F(NimbraEndToEnd, EachSynchronisationEndsWithTheToastOfTheServicesResult) {
  struct Case {
    const char* what;
    std::function<void()> start;
    int status;
    int64_t first, second;
    std::wstring toast;
    size_t contactsAfter;
  };
  // Status 200 and status 0 both end in success. Merge shows both numbers, download just the first
  // and override just the second (0 and 5 give 成功数:5). The contact count is 2 each time, for nb7
  // and nb8 on the server.
  const Case cases[] = {
      {"merge", [] { Biz()->RequestMerge(); }, 200, 3, 2, L"同步成功\r\n新增数:3 合并数:2", 2},
      {"download", [] { Biz()->RequetDownloadFromCloud(); }, 200, 2, 0, L"同步成功\r\n下载数:2", 2},
      {"override", [] { Biz()->RequestOverride(); }, 0, 0, 5, L"同步成功\r\n成功数:5", 2},
  };
  ASSERT_TRUE(server_.PutContact("nb7", "<name>Seven</name>"));
  ASSERT_TRUE(server_.PutContact("nb8", "<name>Eight</name>"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    server_.SetFinishResult(c.status, c.first, c.second);
    // The counter runs on through the cases, so each one is measured against its own start: after
    // the merge it stands at 1 and the download must bring it to 2.
    const int before = published_;
    OnWorker(c.start);
    const auto toasts = WaitForToast();
    EXPECT_EQ(published_, before + 1);
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts[0].content, c.toast);
    EXPECT_EQ(toasts[0].layout, L"Scalora_Addrbook");
    EXPECT_EQ(Biz()->ContactCount(), c.contactsAfter);
    EXPECT_TRUE(EnabledAtEnd(Events()));
  }
}

TEST_F(NimbraEndToEnd, ARefusedResultEnablesTheButtonWithoutAToast) {
  ASSERT_TRUE(server_.PutContact("nb7", "<name>Seven</name>"));
  server_.SetFinishResult(500, 0, 0);
  OnWorker([] { Biz()->RequestMerge(); });
  // A refused result brings no toast to wait for, so the end of the merge's waiting state is
  // watched instead.
  ASSERT_TRUE(messaging_.service().WaitFor([&] {
    kelhost::WaitIdle();
    return !Biz()->IsSyncWaiting(CNimbracardsBiz::kSyncMerge);
  }));
  // Work queued around that change must finish as well, or the missing toast below would prove
  // nothing.
  kelhost::WaitIdle();
  const auto events = Events();
  ASSERT_FALSE(events.empty());
  EXPECT_TRUE(events.back().enabled);
  EXPECT_EQ(events.back().label, L"");
  EXPECT_TRUE(scalora_.Take().empty());
  // The server holds nb7, yet the count stays 0: a refused merge does not bring the contacts in.
  EXPECT_EQ(Biz()->ContactCount(), 0u);
}

}  // namespace

namespace {

TEST_F(NimbraEndToEnd, TheDeliveryHandsOnlyFinishRecordsToALoadedAddressBook) {
  auto& factory = rcs::msg::ContentBufferParserFactory::Shared();
  const std::string bytes = server_.FinishNotice("merge").second;
  std::unique_ptr<rcs::msg::INotifyContentData> merge(
      factory.Parse("notify/MergeFinishedNotify", bytes.data(), static_cast<int>(bytes.size())));
  ASSERT_NE(merge, nullptr);
  server_.SetFinishNoticeSink(nullptr);  // the notice comes from here alone
  OnWorker([] { Biz()->RequestMerge(); });
  // Deliver answers 0 or 1, so -1 marks a call that did not run.
  int answers[4] = {-1, -1, -1, -1};
  kelhost::RunOnQueue(2, [&] {
    // Both are turned down while the address book is registered: the first for its content type,
    // the second for having no data.
    answers[0] = kelhost::AddrbookNoticeDelivery::Deliver("notify/Other", merge.get());
    answers[1] = kelhost::AddrbookNoticeDelivery::Deliver("notify/MergeFinishedNotify", nullptr);
  });
  // The same valid notice is now refused because there is no publisher to take it, and the merge
  // must still be waiting afterwards.
  kelhost::UnregisterPublisher("Nimbracards");
  kelhost::RunOnQueue(2, [&] {
    answers[2] =
        kelhost::AddrbookNoticeDelivery::Deliver("notify/MergeFinishedNotify", merge.get());
  });
  EXPECT_TRUE(Biz()->IsSyncWaiting(CNimbracardsBiz::kSyncMerge));
  // Registering again lets the very same notice through, which shows that the earlier refusal used
  // nothing up.
  kelhost::RegisterPublisher("Nimbracards", Biz(), nullptr);
  kelhost::RunOnQueue(2, [&] {
    answers[3] =
        kelhost::AddrbookNoticeDelivery::Deliver("notify/MergeFinishedNotify", merge.get());
  });
  EXPECT_EQ(answers[0], 1);
  EXPECT_EQ(answers[1], 1);
  EXPECT_EQ(answers[2], 1);
  EXPECT_EQ(answers[3], 0);
  // The answer 0 comes before the address book has necessarily dealt with the notice, so the
  // queues must run dry before the waiting state is read.
  kelhost::WaitIdle();
  EXPECT_FALSE(Biz()->IsSyncWaiting(CNimbracardsBiz::kSyncMerge));
}

}  // namespace
