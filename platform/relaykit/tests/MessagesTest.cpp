// Messages of the push SDK: built and read by schema and field name, with
// proto2 presence, nested and repeated fields, and refusal of bad bytes.
#include <cstring>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/relaykit/common/SchemaSet.h"
#include "platform/relaykit/tests/SdkTestSupport.h"

namespace {

class MessagesTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(relaytest::PrepareSdk()); }

  // Copies the bytes out, because the pointer from rly_proto_serialize belongs to the message and
  // holds only until that message is serialized again. A failed call (negative length) marks the
  // test as failed but still returns an empty string, the same result as a message with no bytes.
  static std::string Serialize(rly_proto* message) {
    char* bytes = nullptr;
    const int length = rly_proto_serialize(message, &bytes);
    EXPECT_GE(length, 0);
    return length > 0 ? std::string(bytes, static_cast<size_t>(length)) : std::string();
  }
};

TEST_F(MessagesTest, ZeroAndEmptyArePresentAndUnsetFieldsAreAbsent) {
  rly_proto* ack = rly_proto_new("ClientPublishAck");
  ASSERT_NE(ack, nullptr);
  // The presets are neither 0 nor a value put later, so a getter that wrote its output although
  // the field is absent would show up in the checks below.
  int32_t code = 77;
  int64_t msgId = 77;
  EXPECT_FALSE(rly_proto_get_integer(ack, "code", 0, &code));
  EXPECT_FALSE(rly_proto_get_long(ack, "msgId", 0, &msgId));
  EXPECT_EQ(rly_proto_get_string(ack, "reason", 0), nullptr);
  EXPECT_EQ(code, 77);  // left as preset
  EXPECT_EQ(msgId, 77);

  // Zero and the empty string are what an unset field would default to. Each put must still mark
  // its field as set, or the field would be left out of the serialized bytes and read back as
  // absent.
  ASSERT_EQ(rly_proto_put_integer(ack, "code", 0), 0);
  ASSERT_EQ(rly_proto_put_string(ack, "reason", ""), 0);
  ASSERT_EQ(rly_proto_put_long(ack, "msgId", 0), 0);
  // Presence survives the wire.
  const std::string bytes = Serialize(ack);
  rly_proto* read =
      rly_proto_deserialize("ClientPublishAck", bytes.data(), static_cast<int>(bytes.size()));
  ASSERT_NE(read, nullptr);
  EXPECT_TRUE(rly_proto_get_integer(read, "code", 0, &code));
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(rly_proto_get_long(read, "msgId", 0, &msgId));
  EXPECT_EQ(msgId, 0);
  // Null means absent and "" means present but empty, so the pointer is checked before the text is
  // compared.
  ASSERT_NE(rly_proto_get_string(read, "reason", 0), nullptr);
  EXPECT_STREQ(rly_proto_get_string(read, "reason", 0), "");
  // msgTime was never put, so it must stay absent after the round trip even though its neighbours
  // are present with zero values.
  int64_t msgTime = 5;
  EXPECT_FALSE(rly_proto_get_long(read, "msgTime", 0, &msgTime));
  EXPECT_EQ(msgTime, 5);
}

TEST_F(MessagesTest, GettersAndSettersRefuseWrongNamesKindsAndIndexes) {
  rly_proto* message = rly_proto_new("ServerMessage");
  ASSERT_NE(message, nullptr);
  // 1 << 40 does not fit into 32 bits, so an int32 getter that accepted this field would have to
  // cut the value.
  ASSERT_EQ(rly_proto_put_long(message, "msgId", 1LL << 40), 0);
  ASSERT_EQ(rly_proto_put_integer(message, "messageType", 3), 0);
  ASSERT_EQ(rly_proto_put_string(message, "peerUri", "tel:1"), 0);
  // A 32-bit value goes into a 64-bit field.
  ASSERT_EQ(rly_proto_put_integer(message, "time", 9), 0);
  int64_t time = 0;
  EXPECT_TRUE(rly_proto_get_long(message, "time", 0, &time));
  EXPECT_EQ(time, 9);

  struct Case {
    const char* what;
    bool present;
  };
  int32_t i32 = -1;
  int64_t i64 = -1;
  double d = -1;
  // All the getters run while this table is built; the loop below only reports their results. They
  // share i32, i64 and d as outputs, which works because a refused getter must not write to them.
  const Case cases[] = {
      {"int32 getter on an int64 field", rly_proto_get_integer(message, "msgId", 0, &i32) != 0},
      {"int64 getter on an int32 field", rly_proto_get_long(message, "messageType", 0, &i64) != 0},
      {"double getter on an int32 field", rly_proto_get_double(message, "messageType", 0, &d) != 0},
      {"unknown field", rly_proto_get_integer(message, "nosuch", 0, &i32) != 0},
      {"plain field at index 1", rly_proto_get_long(message, "msgId", 1, &i64) != 0},
      {"negative index", rly_proto_get_long(message, "msgId", -1, &i64) != 0},
      {"string at index 1", rly_proto_get_string(message, "peerUri", 1) != nullptr},
      {"string getter on an int field", rly_proto_get_string(message, "msgId", 0) != nullptr},
      {"absent nested message", rly_proto_get_proto(message, "content", 0) != nullptr},
      {"nested getter on a text field", rly_proto_get_proto(message, "peerUri", 0) != nullptr},
      {"null message", rly_proto_get_integer(nullptr, "messageType", 0, &i32) != 0},
  };
  for (const Case& c : cases)
    EXPECT_FALSE(c.present) << c.what;
  // One check per output covers all the refused calls above: any write other than -1 by the last
  // writer would be seen here.
  EXPECT_EQ(i32, -1);
  EXPECT_EQ(i64, -1);
  EXPECT_EQ(d, -1);

  // The value 1 would fit an int32 field, but the 64-bit setter is refused by the kind of the
  // field and not by the value. Only the widening direction, shown above with "time", is accepted.
  EXPECT_EQ(rly_proto_put_long(message, "messageType", 1), -1);
  EXPECT_EQ(rly_proto_put_string(message, "msgId", "1"), -1);
  EXPECT_EQ(rly_proto_put_integer(message, "nosuch", 1), -1);
  EXPECT_EQ(rly_proto_put_string(message, "peerUri", nullptr), -1);
  // This setter returns a handle to the nested message, so its refusal is null where the other
  // setters give -1.
  EXPECT_EQ(rly_proto_put_proto(message, "peerUri"), nullptr);
  EXPECT_EQ(rly_proto_put_integer(nullptr, "messageType", 1), -1);
  EXPECT_EQ(rly_proto_new("NoSuchSchema"), nullptr);
  EXPECT_EQ(rly_proto_new(nullptr), nullptr);
  // On an unknown field the size getter returns false and leaves the count alone; it does not
  // report a size of 0.
  int count = 99;
  EXPECT_FALSE(rly_proto_get_size(message, "nosuch", &count));
  EXPECT_EQ(count, 99);
}

// A server publish with nested and repeated fields, written and read back by name.
TEST_F(MessagesTest, NestedAndRepeatedFieldsRoundTrip) {
  rly_proto* publish = rly_proto_new("ServerPublish");
  ASSERT_NE(publish, nullptr);
  rly_proto_put_string(publish, "topic", "SF");
  // Larger than 4294967295, so the value survives the round trip only if all 64 bits are carried.
  rly_proto_put_long(publish, "lastMsgId", 9000000000LL);
  // The explicit length 3 keeps the zero byte in the middle; built from the literal alone the
  // string would end after "a". The same byte shows later that the bytes field is copied by length
  // and not as a C string.
  const std::string blob("a\0b", 3);
  for (int i = 0; i < 3; ++i) {
    // On a repeated field each call appends one more element and returns its handle, so three
    // passes give messages 0 to 2. On the single field "content" below, the call gives the one
    // nested message.
    rly_proto* message = rly_proto_put_proto(publish, "messages");
    ASSERT_NE(message, nullptr);
    rly_proto_put_long(message, "msgId", 100 + i);
    rly_proto* content = rly_proto_put_proto(message, "content");
    ASSERT_NE(content, nullptr);
    rly_proto_put_string(content, "uuid", ("u" + std::to_string(i)).c_str());
    rly_proto_put_bytes(content, "contentBuffer", blob.data(), static_cast<int>(blob.size()));
    // Message i gets i extensions, so the three messages carry 0, 1 and 2 of them. The differing
    // counts would reveal elements that were read from the wrong parent.
    for (int e = 0; e < i; ++e) {
      rly_proto* extension = rly_proto_put_proto(content, "extensions");
      rly_proto_put_string(extension, "key", ("k" + std::to_string(e)).c_str());
    }
  }
  char* bytes = nullptr;
  const int length = rly_proto_serialize(publish, &bytes);
  ASSERT_GT(length, 0);
  rly_proto* read = rly_proto_deserialize("ServerPublish", bytes, length);
  ASSERT_NE(read, nullptr);

  int count = 0;
  ASSERT_TRUE(rly_proto_get_size(read, "messages", &count));
  EXPECT_EQ(count, 3);
  // A repeated field that was never filled is still a known field: the call succeeds with 0,
  // unlike an unknown name, which makes it return false.
  ASSERT_TRUE(rly_proto_get_size(read, "dialogs", &count));
  EXPECT_EQ(count, 0);
  // A field that is not repeated counts as 1 when it is set.
  ASSERT_TRUE(rly_proto_get_size(read, "topic", &count));
  EXPECT_EQ(count, 1);
  for (int i = 0; i < 3; ++i) {
    rly_proto* message = rly_proto_get_proto(read, "messages", i);
    ASSERT_NE(message, nullptr) << i;
    EXPECT_EQ(message, rly_proto_get_proto(read, "messages", i)) << "a handle is stable";
    int64_t msgId = 0;
    EXPECT_TRUE(rly_proto_get_long(message, "msgId", 0, &msgId));
    EXPECT_EQ(msgId, 100 + i);
    rly_proto* content = rly_proto_get_proto(message, "content", 0);
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(std::string(rly_proto_get_string(content, "uuid", 0)), "u" + std::to_string(i));
    int blobLength = 0;
    const char* data = rly_proto_get_bytes(content, "contentBuffer", 0, &blobLength);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(data, static_cast<size_t>(blobLength)), blob);
    ASSERT_TRUE(rly_proto_get_size(content, "extensions", &count));
    EXPECT_EQ(count, i);
    // Only the last message has a second extension. It was put with e = 1, so index 1 must hold
    // "k1", which also proves that the order of repeated elements is kept.
    if (i == 2) {
      EXPECT_STREQ(rly_proto_get_string(rly_proto_get_proto(content, "extensions", 1), "key", 0),
                   "k1");
    }
  }
  // The valid indexes are 0 to 2; an index equal to the count gives null.
  EXPECT_EQ(rly_proto_get_proto(read, "messages", 3), nullptr);
  // Unlike the number getters, which leave their output as preset, the bytes getter sets the
  // length to 0 when it finds nothing, so a caller never pairs a null pointer with an old length.
  int absentLength = 5;
  EXPECT_EQ(rly_proto_get_bytes(read, "nosuch", 0, &absentLength), nullptr);
  EXPECT_EQ(absentLength, 0);

  // Repeated text fields take one value per put.
  rly_proto* subscribe = rly_proto_new("SubscribeArgs");
  rly_proto_put_string(subscribe, "topics", "SF?x");
  rly_proto_put_string(subscribe, "topics", "RT?x");
  EXPECT_STREQ(rly_proto_get_string(subscribe, "topics", 0), "SF?x");
  EXPECT_STREQ(rly_proto_get_string(subscribe, "topics", 1), "RT?x");
  EXPECT_EQ(rly_proto_get_string(subscribe, "topics", 2), nullptr);
}

TEST_F(MessagesTest, BadBytesAndUnknownSchemasGiveNull) {
  rly_proto* ack = rly_proto_new("ConnectAck");
  rly_proto_put_integer(ack, "code", 200);
  rly_proto_put_string(ack, "sessionId", "abcdefgh");
  char* raw = nullptr;
  const int length = rly_proto_serialize(ack, &raw);
  // An own copy with a known length, so the cases below can pass a shorter length than the buffer
  // really has.
  const std::string good(raw, static_cast<size_t>(length));
  rly_proto* other = rly_proto_new("ClientPublishReport");
  rly_proto_put_long(other, "receivedMsgId", 5);
  rly_proto_put_string(other, "topic", "x");
  const std::string otherBytes = [&] {
    char* b = nullptr;
    const int n = rly_proto_serialize(other, &b);
    return std::string(b, static_cast<size_t>(n));
  }();
  // Bytes of a nested field that is not a message: field 1 given as a length-delimited value.
  const std::string wrongWireType("\x0a\x01x", 3);

  struct Case {
    const char* what;
    const char* schema;
    std::string bytes;
    int length;
  };
  // The length is kept apart from the bytes so that it can lie about them. With length - 3 only
  // five of the eight characters of "abcdefgh" remain while the field still declares eight. In the
  // garbage case each 0xff has its continuation bit set, so the very first tag never ends.
  const Case cases[] = {
      {"empty", "ConnectAck", good, 0},
      {"negative length", "ConnectAck", good, -1},
      {"cut inside the session id", "ConnectAck", good, length - 3},
      {"garbage", "ConnectAck", std::string("\xff\xff\xff\xff\xff", 5), 5},
      {"unknown schema", "NoSuchSchema", good, length},
  };
  for (const Case& c : cases)
    EXPECT_EQ(rly_proto_deserialize(c.schema, c.bytes.data(), c.length), nullptr) << c.what;
  // Bytes that parse are read, as protobuf reads them: fields the schema does not
  // declare, or given with another wire type, are kept as unknown and not read.
  const Case parsing[] = {
      {"bytes of another schema", "ConnectAck", otherBytes, static_cast<int>(otherBytes.size())},
      {"a field with another wire type", "ConnectAck", wrongWireType, 3},
  };
  // The second case is 0x0a = 1 * 8 + 2, which is field 1 with a length-delimited value, then
  // length 1 and "x". Parsing succeeds, but "code" must read as absent and not as some number made
  // from those bytes.
  for (const Case& c : parsing) {
    rly_proto* read = rly_proto_deserialize(c.schema, c.bytes.data(), c.length);
    ASSERT_NE(read, nullptr) << c.what;
    int32_t code = 7;
    EXPECT_FALSE(rly_proto_get_integer(read, "code", 0, &code)) << c.what;
  }
  EXPECT_EQ(rly_proto_deserialize("ConnectAck", nullptr, 4), nullptr);
  EXPECT_EQ(rly_proto_deserialize(nullptr, good.data(), length), nullptr);
  // The unchanged bytes parse, so the refusals above come from the one argument that each call
  // changed.
  EXPECT_NE(rly_proto_deserialize("ConnectAck", good.data(), length), nullptr);
  // Starts as a non-null pointer, so the null check below proves that the failed call cleared it.
  char* out = raw;
  EXPECT_EQ(rly_proto_serialize(nullptr, &out), -1);
  EXPECT_EQ(out, nullptr);
}

// Borrowed texts stay valid while other messages come and go (nobody releases one).
TEST_F(MessagesTest, BorrowedTextsOutliveLaterWork) {
  rly_proto* first = rly_proto_new("BasicResult");
  // Too long for the small buffer inside a std::string, so the text needs its own heap block. That
  // makes the later comparison sensitive to the block being freed or moved.
  rly_proto_put_string(first, "reason", "kept text that is longer than a short string");
  const char* kept = rly_proto_get_string(first, "reason", 0);
  char* firstBytes = nullptr;
  const int firstLength = rly_proto_serialize(first, &firstBytes);
  // Two hundred further messages of the same schema create plenty of chances for a released block
  // to be used again and overwritten before the borrowed text is compared.
  for (int i = 0; i < 200; ++i) {
    rly_proto* other = rly_proto_new("BasicResult");
    rly_proto_put_string(other, "reason", std::string(64, 'x').c_str());
    char* ignored = nullptr;
    rly_proto_serialize(other, &ignored);
  }
  EXPECT_STREQ(kept, "kept text that is longer than a short string");
  // The serialized bytes of a message stay until that message is serialized again.
  rly_proto* again = rly_proto_deserialize("BasicResult", firstBytes, firstLength);
  ASSERT_NE(again, nullptr);
  EXPECT_STREQ(rly_proto_get_string(again, "reason", 0), kept);
}

// The loader of the schema file behind rly_proto_register.
TEST(SchemaFileTest, RefusesMissingAndMalformedFiles) {
  const std::string garbage = ::testing::TempDir() + "/not-a-schema.pb";
  // The bytes announce field 1 with the length 0xff 0xff 0x20, which is 127 + 127 * 128 + 32 *
  // 16384 = 540671, while only the seven letters of "garbage" follow. The temporary stream closes
  // the file at the end of the statement, so it is complete before it is loaded.
  std::ofstream(garbage, std::ios::binary) << "\x0a\xff\xff garbage";
  const std::string empty = ::testing::TempDir() + "/empty-schema.pb";
  std::ofstream(empty, std::ios::binary).flush();
  for (const std::string& path : {std::string("/nonexistent/rly_contents.pb"), garbage, empty}) {
    // Each path gets its own set, so the outcome for one file cannot depend on an earlier attempt.
    relaykit::SchemaSet set;
    std::string error;
    EXPECT_FALSE(set.Load(path, &error)) << path;
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(set.New("ConnectAck"), nullptr);
  }
  relaykit::SchemaSet set;
  std::string error;
  ASSERT_TRUE(set.Load(KEL_RELAY_SCHEMA_FILE, &error)) << error;
  // A second load is refused even for the same file. The lookups after it show that this refusal
  // leaves the schemas of the first load in place.
  EXPECT_FALSE(set.Load(KEL_RELAY_SCHEMA_FILE, &error)) << "loads once";
  for (const char* schema :
       {"SessionConfiguration", "ConnectArgs", "ConnectAck", "SubscribeArgs", "BasicResult",
        "ServerPublish", "ClientPublishMessage", "ClientPublishAck", "ClientPublishReport",
        "Disconnect", "GetMessagesResult"})
    EXPECT_NE(set.Prototype(schema), nullptr) << schema;
}

// This test uses no fixture, so it prepares the SDK itself. Registering the same path again
// succeeds; another path is refused with an error text, and the schemas registered first go on
// working.
TEST(SchemaFileTest, RegisteringAnotherFileKeepsTheFirst) {
  ASSERT_TRUE(relaytest::PrepareSdk());
  EXPECT_EQ(rly_proto_register(KEL_RELAY_SCHEMA_FILE), 0);
  EXPECT_NE(rly_proto_register("/nonexistent/rly_contents.pb"), 0);
  EXPECT_STRNE(rly_lasterror(), "");
  EXPECT_NE(rly_proto_new("ConnectAck"), nullptr);
  EXPECT_NE(rly_init_sdk(2, nullptr, "/tmp"), 0) << "unknown mode";
}

}  // namespace
