// The read-report store: how reports are remapped and recorded, when a message counts
// as read, and which reports are refused (foreign senders, other record kinds).
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/KelFrameworkV2.h"
#include "messaging/content/public/ContentBufferParserFactory.h"
#include "messaging/transport/HostDataAccess.h"
#include "messaging/transport/displayed_msg_data.h"
#include "platform/testkit/HostFixture.h"

namespace {

constexpr char kOwnDevice[] = "tel:+8613800000001";  // the logged-in user, another device
constexpr char kStranger[] = "tel:+8613800000099";

struct DestroyMessage {
  void operator()(rcs::msg::RecvMessageInfo* message) const { message->Destroy(); }
};
using Message = std::unique_ptr<rcs::msg::RecvMessageInfo, DestroyMessage>;

std::string ReportXml(const std::string& from, const std::string& type, const std::string& list) {
  return "<commontemplate><extensionType>ActiveMessage</extensionType><extensionInfo><ActMsg>"
         "<MediaType>DisplayNot</MediaType><DisplayNot><From>" +
         from + "</From><Type>" + type + "</Type>" + list +
         "</DisplayNot></ActMsg></extensionInfo></commontemplate>";
}

// A message of `messageType` from `fromUri` whose content of `contentType` is parsed
// from `body` under `parseAs` (the content type unless given).
Message MakeMessage(int messageType,
                    const std::string& fromUri,
                    const std::string& contentType,
                    const std::string& body,
                    int64_t time,
                    const char* parseAs = nullptr) {
  Message message(new rcs::msg::RecvMessageInfo);
  message->msgId = 77;
  message->messageType = messageType;
  message->time = time;
  message->peerUri = "svc:readreport";
  rcs::msg::RecvMsgContent* content = message->GetContent();
  content->fromUri = fromUri;
  content->contentType = contentType;
  content->parsed = rcs::msg::ContentBufferParserFactory::Shared().Parse(
      parseAs ? parseAs : contentType.c_str(), body.data(), static_cast<int>(body.size()));
  return message;
}

Message Report(const std::string& from,
               const std::string& type,
               int64_t time,
               const std::string& list = std::string(),
               const std::string& fromUri = kOwnDevice) {
  Message message =
      MakeMessage(18, fromUri, "text/commontemplate", ReportXml(from, type, list), time);
  EXPECT_NE(message->content->parsed, nullptr);
  return message;
}

Message Chat(int type, const std::string& peer, int64_t time) {
  Message message(new rcs::msg::RecvMessageInfo);
  message->messageType = type;
  message->peerUri = peer;
  message->time = time;
  return message;
}

class ReadReportStore : public kelhost::HostFixture {
 protected:
  std::string Settings() override {
    return R"({
      "config": { "server": { "groupServiceUri": "sip:gs-", "groupServiceDomain": "@gs.test" } },
      "owner": { "uri": "uid:10001;tel=+8613800000001", "userId": "10001" }
    })";
  }
  void SetUp() override {
    kelhost::HostFixture::SetUp();
    KeepFramework(kel::globalFrameworkV2()->GetFrameworkV1());
    store_ = std::make_unique<DisplayNotData>();
    kelhost::TakeLogLines();
  }
  void TearDown() override {
    store_.reset();
    KeepFramework(nullptr);
    kelhost::HostFixture::TearDown();
  }
  DisplayNotData& store() { return *store_; }

 private:
  std::unique_ptr<DisplayNotData> store_;
};

TEST_F(ReadReportStore, PreparingRemapsReportsByTheirKindAndLeavesEntriesAlone) {
  struct Case {
    const char* from;
    const char* type;
    int expectedType;
    const char* expectedPeer;
    int64_t allReadTime;
  };
  const std::vector<Case> cases = {
      {"Group", "GroupChat", 12010, "svc:readreport", 500},
      {"tel:+8613800000002", "SingleChat", 12001, "tel:+8613800000002", 0},
      {"tel:+8613800000003", "SINGLECHAT", 12001, "tel:+8613800000003", 0},
      {"pub:9001", "PublicMsg", 12003, "pub:9001", 0},
      {"sip:gs-42@gs.test", "groupchat", 12002, "group:42", 0},
      // Only "Group" itself is a batch; "group" goes by its kind.
      {"group", "SingleChat", 12001, "group", 0},
      // An unknown kind is left as it was, yet counts as a report.
      {"tel:+8613800000004", "Meeting", 18, "svc:readreport", 0},
  };
  for (const Case& c : cases) {
    DisplayNotData fresh;
    Message message = Report(c.from, c.type, 500);
    EXPECT_TRUE(fresh.prepare_displayed_status_msg(message.get())) << c.from;
    EXPECT_EQ(message->messageType, c.expectedType) << c.from;
    EXPECT_EQ(message->peerUri, c.expectedPeer) << c.from;
    EXPECT_EQ(fresh.last_displayed_all_msg_time(), c.allReadTime) << c.from;
    EXPECT_EQ(fresh.find(c.from), nullptr) << c.from;
    EXPECT_EQ(fresh.find(message->peerUri), nullptr) << c.from;
  }
}

TEST_F(ReadReportStore, FetchedReportsAddEntriesUnderTheirKeysWithTheReportTime) {
  Message single = Report("tel:+8613800000002", "SingleChat", 1000);
  store().handle_new_displayed_status_msg(single.get());
  EXPECT_EQ(single->messageType, 18);
  ASSERT_NE(store().find("tel:+8613800000002"), nullptr);
  EXPECT_EQ(store().find("tel:+8613800000002")->time, 1000);

  Message group = Report("sip:gs-42@gs.test", "GroupChat", 1100);
  store().handle_new_displayed_status_msg(group.get());
  ASSERT_NE(store().find("group:42"), nullptr);
  EXPECT_EQ(store().find("group:42")->time, 1100);
  EXPECT_EQ(store().last_displayed_all_msg_time(), 0);

  // A later report replaces the conversation's time.
  Message again = Report("tel:+8613800000002", "singlechat", 900);
  store().handle_new_displayed_status_msg(again.get());
  EXPECT_EQ(store().find("tel:+8613800000002")->time, 900);
}

TEST_F(ReadReportStore, BatchReportsAddEachListedConversationAndMarkAllRead) {
  Message batch = Report("Group", "", 2000,
                         "<DisplayedList><i Address=\"tel:+8613800000005\" Type=\"SingleChat\" "
                         "datetime=\"1\"/><i Address=\"sip:gs-7@gs.test\" Type=\"GroupChat\" "
                         "datetime=\"2\"/></DisplayedList>");
  store().handle_new_displayed_status_msg(batch.get());
  EXPECT_EQ(batch->messageType, 12010);
  EXPECT_EQ(store().last_displayed_all_msg_time(), 2000);
  ASSERT_NE(store().find("tel:+8613800000005"), nullptr);
  EXPECT_EQ(store().find("tel:+8613800000005")->time, 2000);
  ASSERT_NE(store().find("group:7"), nullptr);
  EXPECT_EQ(store().find("group:7")->time, 2000);

  Message empty = Report("Group", "", 3000, "<DisplayedList/>");
  store().handle_new_displayed_status_msg(empty.get());
  EXPECT_EQ(empty->messageType, 18);
  EXPECT_EQ(store().last_displayed_all_msg_time(), 3000);

  // An older batch processed later moves the "all read" time back.
  Message older = Report("Group", "", 1500);
  store().handle_new_displayed_status_msg(older.get());
  EXPECT_EQ(store().last_displayed_all_msg_time(), 1500);
}

TEST_F(ReadReportStore, MessagesCountAsReadByAllReadTimeOrTheirConversationEntry) {
  store().set_last_displayed_all_msg_time(1000);
  store().add({"tel:+8613800000002", 5000});
  store().add({"group:42", 5000});
  struct Case {
    int type;
    const char* peer;
    int64_t time;
    bool read;
  };
  const std::vector<Case> cases = {
      {1, "tel:+8613800000077", 999, true},
      {1, "tel:+8613800000077", 1000, false},
      {1, "uid:5;tel=+8613800000002", 5000, true},
      {1, "tel:+8613800000002", 5001, false},
      {1, "uid:5", 2000, false},  // no "tel" parameter: no entry can match
      {2, "group:42", 5000, true},
      {2, "group:421", 4000, false},
      {3, "pub:1", 2000, false},
  };
  for (const Case& c : cases) {
    Message message = Chat(c.type, c.peer, c.time);
    EXPECT_EQ(store().is_msg_displayed(*message), c.read) << c.peer << " at " << c.time;
  }
  DisplayNotData empty;
  EXPECT_FALSE(empty.is_msg_displayed(*Chat(1, "tel:+8613800000002", 1)));
}

TEST_F(ReadReportStore, ReportsFromOthersThanTheUserOrTheServiceAreRefused) {
  struct Case {
    const char* fromUri;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {kOwnDevice, true},
      {"uid:10001", true},
      {"svc:notify", true},
      {kStranger, false},
      {"uid:10002;tel=+8613800000099", false},
      {"", false},
  };
  for (const Case& c : cases) {
    DisplayNotData fresh;
    kelhost::TakeLogLines();
    Message prepared = Report("Group", "", 700, "", c.fromUri);
    EXPECT_EQ(fresh.prepare_displayed_status_msg(prepared.get()), c.accepted) << c.fromUri;
    EXPECT_EQ(prepared->messageType, c.accepted ? 12010 : 18) << c.fromUri;
    EXPECT_EQ(prepared->peerUri, "svc:readreport") << c.fromUri;

    Message fetched = Report("tel:+8613800000002", "SingleChat", 800, "", c.fromUri);
    fresh.handle_new_displayed_status_msg(fetched.get());
    EXPECT_EQ(fresh.find("tel:+8613800000002") != nullptr, c.accepted) << c.fromUri;
    EXPECT_EQ(fresh.last_displayed_all_msg_time(), c.accepted ? 700 : 0) << c.fromUri;

    int warnings = 0;
    for (const kelhost::LogLine& line : kelhost::TakeLogLines()) {
      if (line.level == 2 && line.text.find("[已读报告]") == 0)
        ++warnings;
    }
    EXPECT_EQ(warnings, c.accepted ? 0 : 2) << c.fromUri;
  }
}

TEST_F(ReadReportStore, WithoutTheOwnerOnlyTheServiceIsTrusted) {
  KeepFramework(nullptr);
  Message own = Report("Group", "", 700, "", kOwnDevice);
  EXPECT_FALSE(store().prepare_displayed_status_msg(own.get()));
  Message service = Report("Group", "", 700, "", "svc:notify");
  EXPECT_TRUE(store().prepare_displayed_status_msg(service.get()));
}

// Messages that are no read report are left alone by both operations.
TEST_F(ReadReportStore, OtherRecordKindsAndTypesAreNoReports) {
  const std::string xml = ReportXml("Group", "", "");
  std::vector<Message> messages;
  // A displayed-status record under another content type.
  messages.push_back(
      MakeMessage(18, kOwnDevice, "message/displayed-status", xml, 700, "text/commontemplate"));
  // The template content type holding a record of another class.
  messages.push_back(
      MakeMessage(18, kOwnDevice, "text/commontemplate", "{}", 700, "application/circles+json"));
  // No parsed record.
  messages.push_back(MakeMessage(18, kOwnDevice, "text/commontemplate", "<x/>", 700));
  // Another message type.
  messages.push_back(MakeMessage(17, kOwnDevice, "text/commontemplate", xml, 700));
  // No content.
  messages.push_back(Chat(18, "svc:readreport", 700));
  for (size_t i = 0; i < messages.size(); ++i) {
    rcs::msg::RecvMessageInfo* message = messages[i].get();
    const int type = message->messageType;
    EXPECT_FALSE(store().prepare_displayed_status_msg(message)) << i;
    store().handle_new_displayed_status_msg(message);
    EXPECT_EQ(message->messageType, type) << i;
  }
  EXPECT_NE(messages[0]->content->parsed, nullptr);
  EXPECT_NE(messages[1]->content->parsed, nullptr);
  EXPECT_EQ(store().last_displayed_all_msg_time(), 0);
  EXPECT_FALSE(store().prepare_displayed_status_msg(nullptr));
  store().handle_new_displayed_status_msg(nullptr);
}

TEST_F(ReadReportStore, GroupFormUsesSettingsOrBuiltInDefaultsOrNothing) {
  std::string out;
  store().ToGroupPeerUri(out, "sip:gs-42@gs.test");
  EXPECT_EQ(out, "group:42");

  kelhost::SetServerSetting("groupServiceUri", "");
  kelhost::SetServerSetting("groupServiceDomain", "");
  DisplayNotData defaults;
  defaults.ToGroupPeerUri(out, "sip:42@group.kel.local");
  EXPECT_EQ(out, "group:42");

  KeepFramework(nullptr);
  DisplayNotData bare;
  bare.ToGroupPeerUri(out, "sip:42@group.kel.local");
  EXPECT_EQ(out, "sip:42@group.kel.local");
}

TEST_F(ReadReportStore, StoreLinesAreExact) {
  store().add({"tel:+8613800000002", 42});
  store().set_last_displayed_all_msg_time(-5);
  const auto lines = kelhost::TakeLogLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].text, "[已读报告]--添加已读数据：tel:+8613800000002, 42");
  EXPECT_EQ(lines[0].function, "DisplayNotData::add");
  EXPECT_EQ(lines[1].text, "[已读报告]--设置全部已读时间：-5");
}

}  // namespace
