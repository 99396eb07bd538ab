// The protobuf view over a small fake of the push SDK's message getters.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "messaging/transport/ProtobufParser.h"
#include "relaykit/Relaykit.h"

// A message of the fake: each field holds its elements (one for a plain field).
struct rly_proto {
  // Serves both the integer and the long getter, so a value may be wider than 32 bits.
  std::map<std::string, std::vector<int64_t>> numbers;
  std::map<std::string, std::vector<double>> doubles;
  std::map<std::string, std::vector<std::string>> texts;
  // Borrowed pointers: a message does not delete its nested ones, which have to live as long as it
  // does.
  std::map<std::string, std::vector<rly_proto*>> nested;
  int holds = 0;  // rly_proto_hold minus rly_proto_unhold
};

namespace {

// Messages the fake's deserializer knows, by schema and bytes.
std::map<std::pair<std::string, std::string>, rly_proto*> g_known;
// Shows whether a call got as far as the SDK. SetUp sets it back to zero for each test.
int g_deserializeCalls = 0;

// Shared lookup of the getters: null for an unknown field, a negative index or one past the end,
// otherwise a pointer into the message's own vector. The field name must not be null, because the
// search builds a std::string from it; a view has to stop null names itself.
template <typename T>
const T* Element(const std::map<std::string, std::vector<T>>& fields,
                 const char* field,
                 int index) {
  auto it = fields.find(field);
  if (it == fields.end() || index < 0 || static_cast<size_t>(index) >= it->second.size())
    return nullptr;
  return &it->second[static_cast<size_t>(index)];
}

}  // namespace

extern "C" {

// Finds a message by schema and exact bytes, so "wir" does not find "wire". The schema and data
// must not be null and the length must not be negative, since all three go straight into strings.
// The result is the registered message itself, not a new one.
rly_proto* rly_proto_deserialize(const char* schema, const char* data, int length) {
  ++g_deserializeCalls;
  auto it = g_known.find({schema, std::string(data, static_cast<size_t>(length))});
  return it == g_known.end() ? nullptr : it->second;
}
// Answers 1 when the element exists and 0 when not. On 0 the output is untouched, so the caller
// has to supply its own default.
int rly_proto_get_integer(rly_proto* message, const char* field, int index, int32_t* out) {
  const int64_t* value = Element(message->numbers, field, index);
  if (value)
    *out = static_cast<int32_t>(*value);
  return value != nullptr;
}
int rly_proto_get_long(rly_proto* message, const char* field, int index, int64_t* out) {
  const int64_t* value = Element(message->numbers, field, index);
  if (value)
    *out = *value;
  return value != nullptr;
}
int rly_proto_get_double(rly_proto* message, const char* field, int index, double* out) {
  const double* value = Element(message->doubles, field, index);
  if (value)
    *out = *value;
  return value != nullptr;
}
// The text lies inside the message, so the pointer stays good while the message and that field are
// unchanged.
const char* rly_proto_get_string(rly_proto* message, const char* field, int index) {
  const std::string* value = Element(message->texts, field, index);
  return value ? value->c_str() : nullptr;
}
// The length is written on a miss too, and without a null check, so a view must pass a real int
// even when its own caller wants no length.
const char* rly_proto_get_bytes(rly_proto* message, const char* field, int index, int* length) {
  const std::string* value = Element(message->texts, field, index);
  *length = value ? static_cast<int>(value->size()) : 0;
  return value ? value->data() : nullptr;
}
// The name is looked for among numbers, then texts, then nested messages, and the first hit gives
// the count. An unknown field answers 0 and leaves the count unwritten.
int rly_proto_get_size(rly_proto* message, const char* field, int* count) {
  size_t size = 0;
  if (auto it = message->numbers.find(field); it != message->numbers.end())
    size = it->second.size();
  else if (auto text = message->texts.find(field); text != message->texts.end())
    size = text->second.size();
  else if (auto nested = message->nested.find(field); nested != message->nested.end())
    size = nested->second.size();
  else
    return 0;
  *count = static_cast<int>(size);
  return 1;
}
// Holding only counts here and nothing is freed, so a test can read the balance even after the
// last view is gone.
void rly_proto_hold(rly_proto* message) {
  if (message)
    ++message->holds;
}
void rly_proto_unhold(rly_proto* message) {
  if (message)
    --message->holds;
}
// The nested message comes back without a hold; a view made from it has to take its own.
rly_proto* rly_proto_get_proto(rly_proto* message, const char* field, int index) {
  rly_proto* const* value = Element(message->nested, field, index);
  return value ? *value : nullptr;
}

}  // extern "C"

namespace {

// A view that releases its one reference when the test ends.
struct ViewRef {
  // Views are reference counted, so the smart pointer must call Release where it would normally
  // delete.
  void operator()(IMqttPbParser* view) const {
    if (view)
      view->Release();
  }
};
using View = std::unique_ptr<IMqttPbParser, ViewRef>;

class ProtobufView : public ::testing::Test {
 protected:
  void SetUp() override {
    item_[0].texts["paUuid"] = {"first"};
    item_[1].texts["paUuid"] = {"second"};
    notify_.numbers["type"] = {3};
    notify_.numbers["zero"] = {0};
    // Does not fit in 32 bits, so a long read through the integer getter would come out wrong.
    notify_.numbers["msgId"] = {int64_t{1} << 40};
    notify_.doubles["score"] = {2.5};
    notify_.texts["paUuid"] = {"pa-1"};
    notify_.texts["empty"] = {""};
    // The length is given because a plain literal would end at the embedded zero.
    notify_.texts["blob"] = {std::string("a\0b", 3)};
    notify_.texts["tags"] = {"x", "y", "z"};
    notify_.nested["items"] = {&item_[0], &item_[1]};
    g_known[{"PubAccNotify", "wire"}] = &notify_;
    g_deserializeCalls = 0;
  }
  // The table holds addresses of this fixture's members, so it is emptied before they are
  // destroyed.
  void TearDown() override { g_known.clear(); }

  rly_proto notify_;
  rly_proto item_[2];
};

TEST_F(ProtobufView, DeserializesOnlyWhatIsThere) {
  struct Case {
    const char* schema;
    const char* buffer;
    int length;
    bool view;
  };
  // The first three rows reach the SDK, and two of them find no message there. The other four have
  // a null schema, a null buffer or a length of 0 or -4 and are stopped before it, hence the 3
  // calls counted below.
  const Case cases[] = {
      {"PubAccNotify", "wire", 4, true},   {"PubAccNotify", "wir", 3, false},
      {"Other", "wire", 4, false},         {nullptr, "wire", 4, false},
      {"PubAccNotify", nullptr, 4, false}, {"PubAccNotify", "wire", 0, false},
      {"PubAccNotify", "wire", -4, false},
  };
  for (const Case& c : cases) {
    View view(ProtobufParser::Deserialize(c.schema, c.buffer, c.length));
    EXPECT_EQ(view != nullptr, c.view) << (c.schema ? c.schema : "null") << " " << c.length;
  }
  // Missing input never reaches the SDK.
  EXPECT_EQ(g_deserializeCalls, 3);
  EXPECT_EQ(ProtobufParser::Create(nullptr), nullptr);
}

TEST_F(ProtobufView, GettersReadPresentFieldsAndAnswerZeroOrNullForMissingOnes) {
  View view(ProtobufParser::Create(&notify_));
  EXPECT_EQ(view->GetInteger("type", 0), 3);
  EXPECT_EQ(view->GetInteger("zero", 0), 0);
  EXPECT_EQ(view->GetLong("msgId", 0), int64_t{1} << 40);
  EXPECT_EQ(view->GetDouble("score", 0), 2.5);
  EXPECT_STREQ(view->GetString("paUuid", 0), "pa-1");
  // A text that is present but empty answers "", which keeps it apart from a missing one, which
  // answers null.
  EXPECT_STREQ(view->GetString("empty", 0), "");
  EXPECT_STREQ(view->GetString("tags", 2), "z");

  struct Missing {
    const char* field;
    int index;
  };
  // "tags" has three elements, so index 3 is the first one past the end.
  for (const Missing& m :
       {Missing{"absent", 0}, Missing{"tags", 3}, Missing{"tags", -1}, Missing{nullptr, 0}}) {
    SCOPED_TRACE(m.field ? m.field : "null");
    EXPECT_EQ(view->GetInteger(m.field, m.index), 0);
    EXPECT_EQ(view->GetLong(m.field, m.index), 0);
    EXPECT_EQ(view->GetDouble(m.field, m.index), 0.0);
    EXPECT_EQ(view->GetString(m.field, m.index), nullptr);
    // A start value other than 0 shows that a miss also sets the length.
    int length = 99;
    EXPECT_EQ(view->GetBytes(m.field, &length, m.index), nullptr);
    EXPECT_EQ(length, 0);
  }
  EXPECT_EQ(view->GetSize("absent"), 0);
  EXPECT_EQ(view->GetSize(nullptr), 0);
}

TEST_F(ProtobufView, BytesAndSizes) {
  View view(ProtobufParser::Create(&notify_));
  int length = 0;
  const char* bytes = view->GetBytes("blob", &length, 0);
  ASSERT_NE(bytes, nullptr);
  EXPECT_EQ(std::string(bytes, static_cast<size_t>(length)), std::string("a\0b", 3));
  EXPECT_NE(view->GetBytes("blob", nullptr, 0), nullptr);  // no length wanted
  EXPECT_EQ(view->GetSize("tags"), 3);
  EXPECT_EQ(view->GetSize("items"), 2);
  // A plain field counts as one element.
  EXPECT_EQ(view->GetSize("type"), 1);
}

TEST_F(ProtobufView, NestedViewsOwnTheirReferenceAndOutliveTheirParent) {
  View view(ProtobufParser::Create(&notify_));
  // Starts as a non-null dummy, here and twice below, so a null afterwards must have been written
  // by GetProto and was not simply left there.
  IMqttPbParser* second = reinterpret_cast<IMqttPbParser*>(1);
  view->GetProto(&second, "items", 1);
  ASSERT_NE(second, nullptr);
  IMqttPbParser* beyond = reinterpret_cast<IMqttPbParser*>(1);
  view->GetProto(&beyond, "items", 2);
  EXPECT_EQ(beyond, nullptr);
  IMqttPbParser* absent = reinterpret_cast<IMqttPbParser*>(1);
  view->GetProto(&absent, "nothing", 0);
  EXPECT_EQ(absent, nullptr);
  view->GetProto(nullptr, "items", 0);  // nowhere to answer: nothing happens

  // Read before the parent is released, to check afterwards that the text pointer survives it too.
  const char* text = second->GetString("paUuid", 0);
  view.reset();  // the parent goes; the message and the nested view stay
  EXPECT_STREQ(second->GetString("paUuid", 0), "second");
  EXPECT_STREQ(text, "second");
  second->Release();
  EXPECT_STREQ(notify_.texts["paUuid"][0].c_str(), "pa-1");
}

// A view keeps the SDK's message alive (one hold) while it lives, however many
// references it has, and lets go when its last reference goes.
TEST_F(ProtobufView, AViewHoldsItsMessageWhileItLives) {
  // Create takes the hold and gives one reference. AddRef makes two references but still one hold;
  // the first Release leaves the hold in place and the second drops it to 0.
  IMqttPbParser* view = ProtobufParser::Create(&notify_);
  EXPECT_EQ(notify_.holds, 1);
  view->AddRef();
  IMqttPbParser* nested = nullptr;
  view->GetProto(&nested, "items", 0);
  EXPECT_EQ(item_[0].holds, 1);
  view->Release();
  EXPECT_EQ(notify_.holds, 1);
  view->Release();
  EXPECT_EQ(notify_.holds, 0);
  // The nested view has its own hold on its own message, so it is unaffected by the parent's end
  // and must be released separately.
  nested->Release();
  EXPECT_EQ(item_[0].holds, 0);
}

// Create gives one reference and the two AddRef calls make three, so after two releases the view
// must still answer.
TEST_F(ProtobufView, EachAddRefNeedsItsOwnRelease) {
  IMqttPbParser* view = ProtobufParser::Create(&notify_);
  view->AddRef();
  view->AddRef();
  view->Release();
  view->Release();
  EXPECT_EQ(view->GetInteger("type", 0), 3);  // one reference left: still alive
  view->Release();  // the last one: gone (a leak or a late use shows under the sanitizers)
}

}  // namespace
