// "message/sendsms-mdn": results filtered in wire order, the trace line.
#include <string>
#include <vector>

#include "ContentTestKit.h"
#include "messaging/content/public/ContentBufferParserFactory.h"
#include "messaging/content/public/IRcsSendSmsMdnData.h"

namespace {

using rcs::msg::IRcsSendSmsMdnData;
using rcs::msg::SendSmsMdnResult;

// Covers the delivery report for sent SMS: which results survive parsing, what absent fields turn
// into, and when a trace line is written. Bodies are encoded field by field with Add and go
// through the shared content-type table; Parse in the fixture casts the record to the report
// interface and hands it to a releasing owner. An empty owner therefore means that the body was
// refused, while a record of another class is reported as a test failure.
class SendSmsMdnTest : public contenttest::ContentTest {
 protected:
  std::unique_ptr<IRcsSendSmsMdnData, contenttest::ReleaseRecord> Parse(const std::string& body) {
    rcs::msg::INotifyContentData* record = rcs::msg::ContentBufferParserFactory::Shared().Parse(
        "message/sendsms-mdn", body.data(), static_cast<int>(body.size()));
    auto* typed = dynamic_cast<IRcsSendSmsMdnData*>(record);
    if (record && !typed)
      ADD_FAILURE() << "record of another class";
    return std::unique_ptr<IRcsSendSmsMdnData, contenttest::ReleaseRecord>(typed);
  }
};

// Describes one result to encode. The numbers are pointers so that a sent 0 and a number not sent
// at all stay different cases.
struct Result {
  const char* uri;  // null: absent
  const int32_t* status;
  const int32_t* code;
  const char* reason;
};

// Puts in the fields whose pointer is set; an element is added even when all four are null.
void Add(rly_proto* message, const Result& r) {
  rly_proto* element = rly_proto_put_proto(message, "results");
  if (r.uri)
    rly_proto_put_string(element, "uri", r.uri);
  if (r.status)
    rly_proto_put_integer(element, "status", *r.status);
  if (r.code)
    rly_proto_put_integer(element, "code", *r.code);
  if (r.reason)
    rly_proto_put_string(element, "reason", r.reason);
}

TEST_F(SendSmsMdnTest, KeepsResultsWithAnAddressAndAStatusInWireOrder) {
  const int32_t delivered = 1, zero = 0, negative = -1, code = 404;
  const std::string body = contenttest::Encode("SendSmsDispositionNotification", [&](rly_proto* m) {
    rly_proto_put_string(m, "msgUuid", "m-1");
    // Seven results go in and three come out: tel:a, tel:d and tel:e, in the order sent. A result
    // needs a non-empty address and a status of zero or more; code and reason do not decide
    // whether it is kept.
    Add(m, {"tel:a", &delivered, &code, "not found"});
    Add(m, {"", &delivered, &code, "x"});        // empty address
    Add(m, {"tel:b", &negative, &code, "x"});    // negative status
    Add(m, {nullptr, &delivered, &code, "x"});   // no address
    Add(m, {"tel:c", nullptr, &code, "x"});      // no status
    Add(m, {"tel:d", &zero, nullptr, nullptr});  // code 0 and reason "" when absent
    Add(m, {"tel:e", &delivered, &zero, ""});
  });
  Lines();
  auto record = Parse(body);
  ASSERT_TRUE(record);
  EXPECT_STREQ(record->GetMsgUuid(), "m-1");
  // The stale entry would make four results if the getter appended instead of replacing.
  std::vector<SendSmsMdnResult> results = {{"stale", 1, 1, "stale"}};
  record->GetResults(results);
  ASSERT_EQ(results.size(), 3u);
  EXPECT_EQ(results[0].uri, "tel:a");
  EXPECT_EQ(results[0].status, 1);
  EXPECT_EQ(results[0].code, 404);
  EXPECT_EQ(results[0].reason, "not found");
  EXPECT_EQ(results[1].uri, "tel:d");
  EXPECT_EQ(results[1].status, 0);
  EXPECT_EQ(results[1].code, 0);
  EXPECT_EQ(results[1].reason, "");
  EXPECT_EQ(results[2].uri, "tel:e");

  const auto lines = LinesOf("rcs::msg::SendSmsMdnDataParser::Parse");
  // The report has a single line however many results it holds, unlike the schedule notification,
  // which also writes one per receiver.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "[MQTTClient]-- Recv message/sendsms-mdn:\r\n         msgUuid: m-1\r\n");
  // LinesOf has already taken the gathered lines, so anything found here would be an additional
  // line.
  EXPECT_TRUE(Lines().empty());
}

TEST_F(SendSmsMdnTest, ReportWithoutResultsOrUuidIsEmpty) {
  const std::string body = contenttest::Encode("SendSmsDispositionNotification", [](rly_proto* m) {
    // The empty uuid is still put as a field, which keeps the body from being zero bytes long; a
    // body of no bytes gives no record.
    rly_proto_put_string(m, "msgUuid", "");
  });
  auto record = Parse(body);
  ASSERT_TRUE(record);
  EXPECT_STREQ(record->GetMsgUuid(), "");
  std::vector<SendSmsMdnResult> results = {{"stale", 1, 1, "stale"}};
  record->GetResults(results);
  EXPECT_TRUE(results.empty());
}

TEST_F(SendSmsMdnTest, BytesThatAreNoReportGiveNothingAndNoLine) {
  // Older lines are dropped once, before the first body, so the check at the end covers both
  // bodies and the null buffer together.
  Lines();
  for (const std::string& body : {std::string(), std::string("\xff\xff\xff", 3)}) {
    EXPECT_FALSE(Parse(body)) << body.size();
  }
  EXPECT_EQ(rcs::msg::ContentBufferParserFactory::Shared().Parse("message/sendsms-mdn", nullptr, 0),
            nullptr);
  EXPECT_TRUE(LinesOf("rcs::msg::SendSmsMdnDataParser::Parse").empty());
}

}  // namespace
