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

TEST_F(FieldLookup, UnknownFieldsAreRefusedAtAnyDepth) {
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
    EXPECT_EQ(rly_proto_deserialize(c.schema, c.bytes.data(), static_cast<int>(c.bytes.size())),
              nullptr)
        << c.what;
  }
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
}

}  // namespace
