// "notify/ScheduleMsgNotify": receivers filtered in wire order, the trace lines.
#include <memory>

#include "ContentTestKit.h"
#include "messaging/content/public/ContentBufferParserFactory.h"
#include "messaging/content/public/IRcsScheduleMsgNotifyData.h"

namespace {

using rcs::msg::IRcsScheduleMsgNotifyData;
using rcs::msg::ScheduleReceiver;

// Sends encoded schedule notifications through the shared content-type table and checks the record
// and the trace lines that come back. The fixture turns the table's general record into the
// schedule interface and gives it an owner that releases it. AddReceiver builds receivers with
// fields left out, so that the filter can be tried on absent, empty, negative and zero values. Log
// lines gather between calls, so a test that counts them first calls Lines() to drop the older
// ones.
constexpr char kFunction[] = "rcs::msg::ScheduleMsgNotifyParser::Parse";

class ScheduleNotifyTest : public contenttest::ContentTest {
 protected:
  // A refused body gives an empty pointer without a failure, since casting null gives null; a
  // record of another class is reported as a failure here, so a test can tell the two apart.
  std::unique_ptr<IRcsScheduleMsgNotifyData, contenttest::ReleaseRecord> Parse(
      const std::string& body) {
    rcs::msg::INotifyContentData* record = rcs::msg::ContentBufferParserFactory::Shared().Parse(
        "notify/ScheduleMsgNotify", body.data(), static_cast<int>(body.size()));
    auto* typed = dynamic_cast<IRcsScheduleMsgNotifyData*>(record);
    if (record && !typed)
      ADD_FAILURE() << "record of another class";
    return std::unique_ptr<IRcsScheduleMsgNotifyData, contenttest::ReleaseRecord>(typed);
  }
};

// A null uri or status leaves the field out of the message. That is different from sending "" or
// 0, which is why the status comes as a pointer.
void AddReceiver(rly_proto* message, const char* uri, const int32_t* status) {
  rly_proto* element = rly_proto_put_proto(message, "receivers");
  if (uri)
    rly_proto_put_string(element, "uri", uri);
  if (status)
    rly_proto_put_integer(element, "statuscode", *status);
}

TEST_F(ScheduleNotifyTest, KeepsReceiversWithAUriAndAStatusInWireOrder) {
  const int32_t ok = 200, negative = -1, zero = 0;
  const std::string body = contenttest::Encode("ScheduleMsgNotify", [&](rly_proto* m) {
    rly_proto_put_string(m, "scheduleId", "s-9");
    rly_proto_put_string(m, "uuid", "u-1");
    rly_proto_put_string(m, "fromUri", "tel:+861");
    rly_proto_put_string(m, "peerUri", "group:7");
    rly_proto_put_string(m, "sendTime", "2026-12-17 10:00:00");
    // Of these five receivers two stay: tel:a with 200 and tel:d with 0. The empty uri, the status
    // -1 and the absent status each drop their receiver, so zero counts as a status while absence
    // does not.
    AddReceiver(m, "tel:a", &ok);
    AddReceiver(m, "", &ok);
    AddReceiver(m, "tel:b", &negative);
    AddReceiver(m, "tel:c", nullptr);
    AddReceiver(m, "tel:d", &zero);
  });
  Lines();
  auto record = Parse(body);
  ASSERT_TRUE(record);
  EXPECT_STREQ(record->GetScheduleId(), "s-9");
  EXPECT_STREQ(record->GetUuid(), "u-1");
  EXPECT_STREQ(record->GetFromUri(), "tel:+861");
  EXPECT_STREQ(record->GetPeerUri(), "group:7");
  EXPECT_STREQ(record->GetSendTime(), "2026-12-17 10:00:00");
  // Three stale entries, more than the two expected, show that the getter replaces the vector's
  // content: appending would give five, and overwriting in place would leave three.
  std::vector<ScheduleReceiver> receivers = {{"stale", 1}, {"stale", 2}, {"stale", 3}};
  record->GetReceivers(receivers);
  ASSERT_EQ(receivers.size(), 2u);
  EXPECT_EQ(receivers[0].uri, "tel:a");
  EXPECT_EQ(receivers[0].statuscode, 200);
  EXPECT_EQ(receivers[1].uri, "tel:d");
  EXPECT_EQ(receivers[1].statuscode, 0);

  const auto lines = LinesOf(kFunction);
  // One line for the notification and one for each receiver kept, 1 + 2 = 3; the three dropped
  // receivers leave no line.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0],
            "[MQTTClient]-- Recv notify/ScheduleMsgNotify:\r\n         scheduleId: s-9\r\n      "
            "   uuid: u-1\r\n         fromUri: tel:+861\r\n         peerUri: group:7\r\n        "
            " sendTime: 2026-12-17 10:00:00\r\n");
  EXPECT_EQ(lines[1],
            "[MQTTClient]-- Recv notify/ScheduleMsgNotify receiver:\r\n         uri: tel:a\r\n  "
            "       statusCode: 200\r\n");
}

TEST_F(ScheduleNotifyTest, AbsentFieldsLeaveEmptyTextsAndNoReceivers) {
  // One field has to be set, because a message without fields would encode to an empty body, which
  // gives no record.
  const std::string body = contenttest::Encode(
      "ScheduleMsgNotify", [](rly_proto* m) { rly_proto_put_string(m, "uuid", "only"); });
  auto record = Parse(body);
  ASSERT_TRUE(record);
  EXPECT_STREQ(record->GetScheduleId(), "");
  EXPECT_STREQ(record->GetSendTime(), "");
  std::vector<ScheduleReceiver> receivers = {{"stale", 1}};
  record->GetReceivers(receivers);
  EXPECT_TRUE(receivers.empty());
}

TEST_F(ScheduleNotifyTest, BodiesThatAreNoScheduleNotifyGiveNullSilently) {
  const std::string valid = contenttest::Encode("ScheduleMsgNotify", [](rly_proto* m) {
    rly_proto_put_string(m, "uuid", "u-1");
    AddReceiver(m, "tel:a", nullptr);
  });
  // The cut falls inside the last field, a text or a receiver, so its length prefix promises more
  // bytes than are left.
  const std::string truncated = valid.substr(0, valid.size() - 3);
  // In the three 0xff bytes every byte says that another follows, so not even the first field tag
  // can be read.
  for (const std::string& body : {std::string(), std::string("\xff\xff\xff", 3), truncated}) {
    Lines();
    EXPECT_FALSE(Parse(body));
    EXPECT_TRUE(LinesOf(kFunction).empty());
  }
  // The length claims five bytes, yet a null buffer has to be refused before anything is read.
  EXPECT_EQ(
      rcs::msg::ContentBufferParserFactory::Shared().Parse("notify/ScheduleMsgNotify", nullptr, 5),
      nullptr);
}

TEST_F(ScheduleNotifyTest, SettersCopyAndReleaseOfNullIsHarmless) {
  auto record = Parse(contenttest::Encode(
      "ScheduleMsgNotify", [](rly_proto* m) { rly_proto_put_string(m, "peerUri", "tel:1"); }));
  ASSERT_TRUE(record);
  std::string text = "abc";
  record->SetUuid(text.c_str());
  // The new text has the same length, so it normally lands in the same storage; a record that had
  // kept the pointer would now answer "xyz".
  text = "xyz";
  EXPECT_STREQ(record->GetUuid(), "abc");
  // The list is a temporary that is gone after this statement, so the record needs its own copy
  // for the read below.
  record->SetReceivers({{"tel:z", 3}});
  std::vector<ScheduleReceiver> out;
  record->GetReceivers(out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].uri, "tel:z");
  rcs::msg::ReleaseContent(nullptr);
}

}  // namespace
