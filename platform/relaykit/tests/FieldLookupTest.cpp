// Reading by field name through the SDK's per-thread field lookup: a name is the text
// it holds when the call is made, whatever was asked before with the same buffer or on
// another message type; and fields the schema does not know are refused at any depth.
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/relaykit/tests/SdkTestSupport.h"

namespace {

class FieldLookup : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(relaytest::PrepareSdk()); }
};

// A text of `message`'s field named by the buffer's current text (null when absent).
const char* TextNamed(rly_proto* message, char* buffer, const char* name) {
  std::strcpy(buffer, name);
  return rly_proto_get_string(message, buffer, 0);
}

TEST_F(FieldLookup, OneNameBufferNamesWhatItHoldsAtEachCall) {
  rly_proto* content = rly_proto_new("MessageContent");
  ASSERT_NE(content, nullptr);
  ASSERT_EQ(rly_proto_put_string(content, "uuid", "u-1"), 0);
  ASSERT_EQ(rly_proto_put_string(content, "fromUri", "tel:+861"), 0);
  ASSERT_EQ(rly_proto_put_string(content, "contentType", "text/plain"), 0);
  rly_proto* ack = rly_proto_new("ClientPublishAck");
  ASSERT_NE(ack, nullptr);
  ASSERT_EQ(rly_proto_put_string(ack, "reason", "ok"), 0);
  ASSERT_EQ(rly_proto_put_long(ack, "msgId", 77), 0);

  char buffer[32];
  const struct {
    rly_proto* message;
    const char* name;
    const char* expected;  // null: absent
  } reads[] = {
      {content, "uuid", "u-1"},
      {content, "fromUri", "tel:+861"},  // same buffer, another field of the same type
      {content, "uuid", "u-1"},
      {content, "nosuch", nullptr},    // a name the type lacks, after a hit
      {content, "fromEpid", nullptr},  // known but unset
      {content, "contentType", "text/plain"},
      {ack, "reason", "ok"},  // same buffer, another type
      {ack, "uuid", nullptr},
      {content, "reason", nullptr},
      {content, "uuid", "u-1"},
  };
  for (int round = 0; round < 2; ++round) {
    for (const auto& r : reads) {
      const char* got = TextNamed(r.message, buffer, r.name);
      if (!r.expected)
        EXPECT_EQ(got, nullptr) << r.name;
      else
        EXPECT_STREQ(got ? got : "(null)", r.expected) << r.name;
    }
  }
  // Number fields through the same buffer: the kind check follows the current name.
  int64_t msgId = 0;
  std::strcpy(buffer, "msgId");
  EXPECT_TRUE(rly_proto_get_long(ack, buffer, 0, &msgId));
  EXPECT_EQ(msgId, 77);
  std::strcpy(buffer, "code");
  EXPECT_FALSE(rly_proto_get_long(ack, buffer, 0, &msgId)) << "code is an int32 field";
  std::strcpy(buffer, "reason");
  EXPECT_EQ(rly_proto_put_string(ack, buffer, "changed"), 0);
  EXPECT_STREQ(rly_proto_get_string(ack, "reason", 0), "changed");
}

TEST_F(FieldLookup, ThreadsReadOneMessageByNameTogether) {
  rly_proto* message = rly_proto_new("ServerMessage");
  ASSERT_NE(message, nullptr);
  rly_proto_put_long(message, "msgId", 42);
  rly_proto_put_string(message, "peerUri", "group:1");
  rly_proto* content = rly_proto_put_proto(message, "content");
  rly_proto_put_string(content, "uuid", "u-9");
  std::vector<std::thread> readers;
  std::vector<int> wrong(4, 0);
  for (int t = 0; t < 4; ++t) {
    readers.emplace_back([&, t] {
      for (int i = 0; i < 500; ++i) {
        int64_t id = 0;
        rly_proto* inner = rly_proto_get_proto(message, "content", 0);
        const char* peer = rly_proto_get_string(message, "peerUri", 0);
        const char* uuid = rly_proto_get_string(inner, "uuid", 0);
        if (!rly_proto_get_long(message, "msgId", 0, &id) || id != 42 || !peer ||
            std::strcmp(peer, "group:1") != 0 || !uuid || std::strcmp(uuid, "u-9") != 0)
          ++wrong[static_cast<size_t>(t)];
      }
    });
  }
  for (std::thread& reader : readers)
    reader.join();
  for (int t = 0; t < 4; ++t)
    EXPECT_EQ(wrong[static_cast<size_t>(t)], 0) << "thread " << t;
}

// A newer sender's fields: kept at any depth and written again, never read, and the
// fields the schema knows are read as usual. Only bytes that do not parse are refused.
TEST_F(FieldLookup, UnknownFieldsAreKeptAtAnyDepthAndOnlyUnparsableBytesAreRefused) {
  // Field 99 (a varint) is known to no message of the schema set.
  const std::string unknown("\x98\x06\x01", 3);
  const struct {
    const char* what;
    const char* schema;
    std::string bytes;
  } cases[] = {
      {"top level", "ServerMessage", "\x08\x01" + unknown},
      {"in a plain nested message", "ServerMessage", "\x42\x03" + unknown},
      {"in an element of a repeated message", "ServerPublish",
       std::string("\x2a\x00", 2) + "\x2a\x03" + unknown},
      {"two levels down", "ServerPublish", "\x2a\x05\x42\x03" + unknown},
  };
  for (const auto& c : cases) {
    rly_proto* message =
        rly_proto_deserialize(c.schema, c.bytes.data(), static_cast<int>(c.bytes.size()));
    ASSERT_NE(message, nullptr) << c.what;
    char* again = nullptr;
    const int length = rly_proto_serialize(message, &again);
    EXPECT_EQ(std::string(again, static_cast<size_t>(length)), c.bytes) << c.what;
  }
  int64_t msgId = 0;
  const std::string& top = cases[0].bytes;
  EXPECT_TRUE(rly_proto_get_long(
      rly_proto_deserialize("ServerMessage", top.data(), static_cast<int>(top.size())), "msgId", 0,
      &msgId));
  EXPECT_EQ(msgId, 1);
  // The same shapes without the unknown field are read.
  const std::string known("\x2a\x04\x42\x02\x0a\x00", 6);
  rly_proto* publish =
      rly_proto_deserialize("ServerPublish", known.data(), static_cast<int>(known.size()));
  ASSERT_NE(publish, nullptr);
  rly_proto* message = rly_proto_get_proto(publish, "messages", 0);
  ASSERT_NE(message, nullptr);
  rly_proto* content = rly_proto_get_proto(message, "content", 0);
  ASSERT_NE(content, nullptr);
  EXPECT_STREQ(rly_proto_get_string(content, "uuid", 0), "");
  // Bytes that do not parse: a field cut short, a length past the end, a bad wire type.
  for (const std::string& bad :
       {std::string("\x98\x06", 2), std::string("\x2a\x09\x42", 3), std::string("\x0f\x01", 2)}) {
    EXPECT_EQ(rly_proto_deserialize("ServerPublish", bad.data(), static_cast<int>(bad.size())),
              nullptr);
  }
}

// A notification from a newer server holds a field its schema does not declare: the
// notification is read all the same, by the fields the schema knows.
TEST_F(FieldLookup, ANotificationWithAnUndeclaredFieldIsRead) {
  rly_proto* notify = rly_proto_new("ScheduleMsgNotify");
  rly_proto_put_string(notify, "scheduleId", "s-17");
  rly_proto_put_string(notify, "fromUri", "tel:+8613800000001");
  rly_proto* receiver = rly_proto_put_proto(notify, "receivers");
  rly_proto_put_string(receiver, "uri", "tel:+8613800000002");
  rly_proto_put_integer(receiver, "statuscode", 200);
  char* bytes = nullptr;
  const int length = rly_proto_serialize(notify, &bytes);
  // Field 15, a string "sponsorName" would be in a newer schema, before the known ones.
  const std::string newer = std::string(
                                "\x7a\x03"
                                "Ann",
                                5) +
                            std::string(bytes, static_cast<size_t>(length));
  rly_proto* read =
      rly_proto_deserialize("ScheduleMsgNotify", newer.data(), static_cast<int>(newer.size()));
  ASSERT_NE(read, nullptr);
  EXPECT_STREQ(rly_proto_get_string(read, "scheduleId", 0), "s-17");
  EXPECT_STREQ(rly_proto_get_string(read, "fromUri", 0), "tel:+8613800000001");
  int32_t status = 0;
  EXPECT_TRUE(
      rly_proto_get_integer(rly_proto_get_proto(read, "receivers", 0), "statuscode", 0, &status));
  EXPECT_EQ(status, 200);
  EXPECT_EQ(rly_proto_get_string(read, "sponsorName", 0), nullptr) << "not declared: not read";
}

}  // namespace
