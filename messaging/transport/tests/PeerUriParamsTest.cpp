// Peer URI parameters: how texts split into pairs and when two URIs name one party.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "messaging/transport/PeerUriParams.h"

namespace {

using Pairs = std::map<std::string, std::string>;

// Tokens are separated by semicolons, and each is tried with both ":" and "=". So "a:b=c" yields
// two pairs: "a" with "b=c", and "a:b" with "c". A repeated key keeps its last value, and a token
// with neither separator adds nothing.
TEST(PeerUriParams, SplitsTokensIntoPairs) {
  struct Case {
    const char* uri;
    Pairs expected;
  };
  const Case cases[] = {
      {"uid:12345;tel=+8610000000001", {{"uid", "12345"}, {"tel", "+8610000000001"}}},
      {"tel:+8610000000001", {{"tel", "+8610000000001"}}},
      {"a:b=c", {{"a", "b=c"}, {"a:b", "c"}}},
      {";;x=1;;;y:2;", {{"x", "1"}, {"y", "2"}}},
      {"k=1;k=2", {{"k", "2"}}},
      {"plain;other", {}},
      {"group:4711", {{"group", "4711"}}},
      {"k:", {{"k", ""}}},
  };
  for (const Case& c : cases) {
    PeerUriParams params(c.uri);
    EXPECT_EQ(params.params(), c.expected) << c.uri;
    EXPECT_EQ(params.uri(), c.uri);
  }
}

// Parse tells whether there was a text to read, not whether it held pairs: "x;y" has none and
// still answers true. A null text is kept as an empty one.
TEST(PeerUriParams, EmptyOrNullTextHasNoPairs) {
  PeerUriParams empty("");
  EXPECT_FALSE(empty.Parse());
  EXPECT_TRUE(empty.params().empty());
  PeerUriParams null(nullptr);
  EXPECT_FALSE(null.Parse());
  EXPECT_TRUE(null.uri().empty());
  EXPECT_TRUE(PeerUriParams("x;y").Parse());
}

// A number shorter than 11 characters does not match by suffix: "000000001" occurs inside
// "+8610000000001" but has 9 characters and is refused. One equal non-empty value is enough, so
// two URIs with uid 5 match although their numbers differ.
TEST(PeerUriParams, Matches) {
  struct Case {
    const char* self;
    const char* other;
    bool expected;
  };
  const Case cases[] = {
      // The "tel" rule: other's last 11 characters anywhere in this value, both ways.
      {"uid:1;tel=+8610000000001", "tel:10000000001", true},
      {"tel:10000000001", "uid:1;tel=+8610000000001", true},
      {"uid:1;tel=+8610000000001", "tel:000000001", false},
      {"tel:+8610000000001", "tel:+8610000000002", false},
      // Equal values of any shared key.
      {"group:4711", "group:4711", true},
      {"group:4711", "group:47110", false},
      {"uid:5;tel=+8611111111111", "uid:5;tel=+8622222222222", true},
      // No shared key, no pairs, or an empty text match nothing.
      {"uid:5", "tel:+8610000000001", false},
      {"", "", false},
      {"", "uid:1", false},
      {"uid:1", "", false},
      // Empty values name no party.
      {"uid:;tel=+8611111111111", "uid:;tel=+8622222222222", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PeerUriParams(c.self).Matches(PeerUriParams(c.other)), c.expected)
        << c.self << " vs " << c.other;
  }
}

// The suffix is the last 11 characters, or the whole value when it is shorter. "电话号码0123456789"
// has 14 characters, so the first three go and "码" stays. The uid comes from "uid" if present,
// otherwise from "id".
TEST(PeerUriParams, TelSuffixAndUid) {
  struct Case {
    const char* uri;
    const wchar_t* tel;
    const wchar_t* uid;
  };
  const Case cases[] = {
      {"uid:12345;tel=+8610000000001", L"10000000001", L"12345"},
      {"tel:55501", L"55501", L""},
      {"tel:12345678901", L"12345678901", L""},
      {"id:7", L"", L"7"},
      {"uid:8;id:7", L"", L"8"},
      // Characters, not bytes: a cut never splits a UTF-8 sequence.
      {"tel=电话+8610000000001", L"10000000001", L""},
      {"tel=电话号码0123456789", L"码0123456789", L""},
  };
  for (const Case& c : cases) {
    PeerUriParams params(c.uri);
    EXPECT_EQ(params.GetTelSuffix().str(), c.tel) << c.uri;
    EXPECT_EQ(params.GetUid().str(), c.uid) << c.uri;
  }
}

// A missing or null key answers false and leaves the output as it was, while a key with an empty
// value counts as present and overwrites it.
TEST(PeerUriParams, GetParam) {
  PeerUriParams params("uid:9;x=");
  std::string value = "unchanged";
  EXPECT_FALSE(params.GetParam("tel", &value));
  EXPECT_EQ(value, "unchanged");
  EXPECT_FALSE(params.GetParam(nullptr, &value));
  EXPECT_TRUE(params.GetParam("uid", &value));
  EXPECT_EQ(value, "9");
  EXPECT_TRUE(params.GetParam("x", &value));
  EXPECT_EQ(value, "");
}

}  // namespace
