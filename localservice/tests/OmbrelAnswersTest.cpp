// The local service's pure parts: answer objects and their JSONP form, the checks, the
// request gate, the used-checks set, the settings and the reading of client answers.
#include <gtest/gtest.h>
#include <json/json.h>

#include <cstdio>
#include <string>
#include <vector>

#include "localservice/ClientAnswer.h"
#include "localservice/OmbrelAnswers.h"
#include "localservice/OmbrelSettings.h"
#include "localservice/RequestGate.h"
#include "localservice/UsedChecks.h"

namespace ombrel {
namespace {

Json::Value ClientEntry(const char* uin, const char* mobile) {
  Json::Value entry(Json::objectValue);
  entry["uin"] = uin;
  entry["mobile"] = mobile;
  return entry;
}

// Pins the exact text of the answers. Members are expected in alphabetical order, because jsoncpp
// keeps an object's members sorted by name: "mobile" comes before "uin" although ClientEntry sets
// them the other way round.
TEST(OmbrelAnswers, EveryAnswerObjectIsWrittenCompactWithItsLineFeed) {
  Json::Value list(Json::arrayValue);
  list.append(ClientEntry("10001", "13800000001"));
  // A null element must stay in the list as null and not be dropped; the "clients found" case
  // expects it after the one real entry.
  list.append(Json::Value());
  struct Case {
    const char* name;
    Json::Value answer;
    const char* json;
  };
  // The "token check failed" case hands in a token, "secret", and expects an empty list in its
  // place, so a failed check must win over a token that was found. A passed check without a token
  // still reads "success" and differs by its status code "-1".
  const std::vector<Case> cases = {
      {"client started", NewInstanceAnswer(true), R"({"status":"success","statusCode":"200"})"},
      {"start failed", NewInstanceAnswer(false), R"({"status":"failure","statusCode":"401"})"},
      {"list check failed", UinListFailure("401"),
       R"({"status":"failure","statusCode":"401","uinList":[]})"},
      {"no client answered", UinListFailure("-1"),
       R"({"status":"failure","statusCode":"-1","uinList":[]})"},
      {"clients found", UinListSuccess("4711", list),
       R"({"pkv":"4711","status":"success","statusCode":"200","uinList":[)"
       R"({"mobile":"13800000001","uin":"10001"},null]})"},
      {"token check failed", AccessTokenAnswer(false, "10001", "secret"),
       R"({"status":"failure","statusCode":"401","token":[],"uin":"10001"})"},
      {"no token", AccessTokenAnswer(true, "10001", ""),
       R"({"status":"success","statusCode":"-1","token":[],"uin":"10001"})"},
      {"token found", AccessTokenAnswer(true, "10001", "tok-1"),
       R"({"status":"success","statusCode":"200","token":"tok-1","uin":"10001"})"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(AnswerJson(c.answer), std::string(c.json) + "\n") << c.name;
}

TEST(OmbrelAnswers, JsonMatchesFastWriterButKeepsUtf8Characters) {
  Json::Value answer = UinListSuccess("1", Json::Value(Json::arrayValue));
  // The quote, the backslash and the control character each need escaping, so this compares the
  // escaping rules of the two writers on ASCII text.
  answer["uinList"].append(ClientEntry("10001", "quote \" back \\ ctl \x01"));
  Json::FastWriter fast;
  EXPECT_EQ(AnswerJson(answer), fast.write(answer));

  Json::Value named(Json::objectValue);
  named["name"] = "演示用户 \xF0\x9F\x98\x80";  // a name with an emoji outside code page 936
  EXPECT_EQ(AnswerJson(named), "{\"name\":\"演示用户 \xF0\x9F\x98\x80\"}\n");
}

TEST(OmbrelAnswers, OnlyScriptNamesAreWrappedAroundTheAnswer) {
  const Json::Value answer = NewInstanceAnswer(true);
  const std::string json = AnswerJson(answer);
  struct Case {
    std::string callback;
    std::string prefix;
  };
  // An empty prefix means that the name was refused. The body then still has its parentheses, so
  // the answer is "(...)" with no function in front. The two long names mark the limit from both
  // sides: 1 + 63 = 64 characters pass, 1 + 64 = 65 do not.
  const std::vector<Case> cases = {
      {"cb", "cb"},
      {"jQuery1124_1700000000.done$", "jQuery1124_1700000000.done$"},
      {"$", "$"},
      {"_" + std::string(63, 'a'), "_" + std::string(63, 'a')},  // 64 characters
      {"", ""},
      {"_" + std::string(64, 'a'), ""},  // 65 characters
      {"1cb", ""},
      {".cb", ""},
      {"alert(1);cb", ""},
      {"cb-x", ""},
      {"<script>", ""},
      {"cb\n", ""},
      {"回调", ""},
  };
  // The line feed that AnswerJson appends belongs to json, so it is expected inside the closing
  // parenthesis.
  for (const Case& c : cases)
    EXPECT_EQ(JsonpBody(c.callback, answer), c.prefix + "(" + json + ")") << c.callback;
}

TEST(OmbrelAnswers, ChecksDigestTheirTextsInOrder) {
  // The MD5 values of the empty text and of "abc" are well known, so the digest is held against
  // the standard and not against its own output.
  EXPECT_EQ(Md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(Md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(UinListCheckText("123", "C0nst4nt-16chars"), "123getUinListC0nst4nt-16chars");
  // The parts follow one another without a separator: "9" and "4711" become "94711". An empty
  // second part, as in the next check, simply closes the gap.
  EXPECT_EQ(AccessTokenCheckText("9", "4711", "C0nst4nt-16chars", "10001"),
            "94711getAccessTokenC0nst4nt-16chars10001");
  EXPECT_EQ(AccessTokenCheckText("9", "", "C0nst4nt-16chars", "10001"),
            "9getAccessTokenC0nst4nt-16chars10001");
  EXPECT_EQ(ClientCheckText(32767, "getUserInfo", "C0nst4nt-16chars", 50123),
            "32767getUserInfoC0nst4nt-16chars50123");
  // The last two bytes are a capital letter in UTF-8, which must stay as it is: just A to Z are
  // lowered.
  EXPECT_EQ(LowerAscii("ABCdef09\xC3\x84"), "abcdef09\xC3\x84");
}

TEST(RequestGate, OnlyAllowedPagesReachTheServiceUnderItsLoopbackName) {
  const std::vector<std::string> allowed = {"https://pages.example", "http://127.0.0.1:8080"};
  const int port = 18650;
  struct Case {
    const char* name;
    GateHeaders headers;
    bool allowed;
  };
  // Builds the headers of one case; a null pointer means that the header is absent, which the gate
  // treats differently from one that is present but empty.
  auto h = [](const char* origin, const char* referer, const char* host) {
    GateHeaders headers;
    headers.hasOrigin = origin != nullptr;
    headers.origin = origin ? origin : "";
    headers.hasReferer = referer != nullptr;
    headers.referer = referer ? referer : "";
    headers.hasHost = host != nullptr;
    headers.host = host ? host : "";
    return headers;
  };
  const std::vector<Case> cases = {
      {"allowed origin", h("https://pages.example", nullptr, "127.0.0.1:18650"), true},
      {"localhost", h("https://pages.example", nullptr, "localhost:18650"), true},
      {"host in capitals", h("https://pages.example", nullptr, "LOCALHOST:18650"), true},
      {"origin with port", h("http://127.0.0.1:8080", nullptr, "127.0.0.1:18650"), true},
      {"origin in capitals", h("HTTPS://Pages.Example", nullptr, "127.0.0.1:18650"), true},
      {"referer of an allowed page",
       h(nullptr, "https://pages.example/portal/index.html?x=1", "127.0.0.1:18650"), true},
      {"referer of the bare origin", h(nullptr, "https://pages.example", "127.0.0.1:18650"), true},
      {"other origin", h("https://evil.example", nullptr, "127.0.0.1:18650"), false},
      {"origin that only starts alike", h("https://pages.example.evil", nullptr, "127.0.0.1:18650"),
       false},
      {"other port of an allowed host", h("http://127.0.0.1:8081", nullptr, "127.0.0.1:18650"),
       false},
      {"origin wins over a good referer",
       h("https://evil.example", "https://pages.example/", "127.0.0.1:18650"), false},
      {"null origin", h("null", "https://pages.example/", "127.0.0.1:18650"), false},
      {"origin with a path", h("https://pages.example/x", nullptr, "127.0.0.1:18650"), false},
      {"referer with user information",
       h(nullptr, "https://pages.example@evil.example/", "127.0.0.1:18650"), false},
      {"referer of another scheme", h(nullptr, "file:///pages.example/", "127.0.0.1:18650"), false},
      {"neither origin nor referer", h(nullptr, nullptr, "127.0.0.1:18650"), false},
      {"rebound host name", h("https://pages.example", nullptr, "evil.example:18650"), false},
      {"host without port", h("https://pages.example", nullptr, "127.0.0.1"), false},
      {"host with another port", h("https://pages.example", nullptr, "127.0.0.1:18651"), false},
      {"no host", h("https://pages.example", nullptr, nullptr), false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsRequestAllowed(c.headers, port, allowed), c.allowed) << c.name;
  EXPECT_FALSE(IsRequestAllowed(h("https://pages.example", nullptr, "127.0.0.1:18650"), port, {}))
      << "the shipped empty list lets no page in";
}

// Values of the digest's form: 32 hexadecimal digits.
std::string DigestForm(int n) {
  // Each half is padded to 16 digits, so 32 digits and the closing null fit in 40 characters. The
  // second half is n itself, which makes different n give different digests: 1 gives
  // "000000009e3779b10000000000000001". The first half prints letters in lower case, the second in
  // capitals.
  char text[40];
  snprintf(text, sizeof text, "%016x%016X", static_cast<unsigned>(n) * 2654435761u,
           static_cast<unsigned>(n));
  return text;
}

TEST(UsedChecks, AValueCountsOnceInAnyCaseAndTheNewestAreKept) {
  // A budget of 3 * 96 = 288 bytes gives room for three values, few enough to follow each eviction
  // by hand.
  UsedChecks used(3 * UsedChecks::kBytesPerValue);
  ASSERT_EQ(used.capacity(), 3u);
  const std::string first = "ABCDEF0123456789abcdef0123456789";
  EXPECT_TRUE(used.FirstUse(first));
  EXPECT_FALSE(used.FirstUse(LowerAscii(first)));
  EXPECT_FALSE(used.FirstUse("AbCdEf0123456789ABCDEF0123456789"));
  EXPECT_TRUE(used.FirstUse(DigestForm(1)));
  EXPECT_TRUE(used.FirstUse(DigestForm(2)));
  EXPECT_TRUE(used.FirstUse(DigestForm(3)));  // pushes out the oldest, `first`
  EXPECT_EQ(used.size(), 3u);
  // Refused repeats must not move the ring on. Had one of these two calls evicted a value, the
  // size or a later answer would change.
  EXPECT_FALSE(used.FirstUse(DigestForm(3)));
  EXPECT_FALSE(used.FirstUse(DigestForm(1)));
  // The value was pushed out, so it counts as new again; taking it now evicts DigestForm(1), the
  // oldest of the three.
  EXPECT_TRUE(used.FirstUse(first));

  UsedChecks service;
  EXPECT_LE(service.capacity() * UsedChecks::kBytesPerValue, UsedChecks::kBytes);
  EXPECT_GE(service.capacity(), 100000u);
  // The default budget holds 16777216 / 96 = 174762 values. Five more than that are put in, so the
  // last five overwrite the slots of 0 to 4 and leave 5 as the oldest value kept.
  for (size_t i = 0; i < service.capacity() + 5; ++i)
    service.FirstUse(DigestForm(static_cast<int>(i)));
  EXPECT_EQ(service.size(), service.capacity());
  EXPECT_FALSE(service.FirstUse(DigestForm(static_cast<int>(service.capacity() + 4))));
  // This must come before the check of 4: that one is accepted as new and pushes 5 out.
  EXPECT_FALSE(service.FirstUse(DigestForm(5)));
  EXPECT_TRUE(service.FirstUse(DigestForm(4)));
}

// A value that can be no digest can never pass the check: it is refused and not kept,
// so no number of them, however long, pushes a used check out or takes memory.
TEST(UsedChecks, ValuesThatCanBeNoDigestAreRefusedAndNotKept) {
  // With room for just two values, keeping as few as two of the refused ones would already evict
  // the good one.
  UsedChecks used(2 * UsedChecks::kBytesPerValue);
  const std::string kept = DigestForm(7);
  ASSERT_TRUE(used.FirstUse(kept));
  // Some entries fail by length alone, such as the 4000 valid digits. Others have exactly 32
  // characters and fail by content: the "g", the blank, the bytes outside ASCII, and "%30", which
  // is not decoded to "0" but refused for its percent sign.
  const std::vector<std::string> refused = {
      "",
      "0",
      kept.substr(1),            // 31 digits
      kept + "0",                // 33 digits
      "g" + kept.substr(1),      // a letter beyond f
      kept.substr(0, 31) + " ",  // a blank
      kept.substr(0, 16) + "%30" + kept.substr(19),
      std::string(4000, 'a'),
      std::string(32, '\xc3'),
  };
  // Repeating the list shows that a refused value leaves no trace the second time either: 9 values
  // in 3 rounds make 27 refusals, and the size stays 1.
  for (int round = 0; round < 3; ++round) {
    for (const std::string& value : refused)
      EXPECT_FALSE(used.FirstUse(value)) << value.substr(0, 40);
  }
  EXPECT_EQ(used.size(), 1u);
  EXPECT_FALSE(used.FirstUse(kept)) << "a used check stays used";
  EXPECT_FALSE(used.FirstUse(LowerAscii(kept)));
}

TEST(OmbrelSettings, SettingsAreReadOrRefusedNamingTheMember) {
  OmbrelSettings defaults;
  std::string error;
  ASSERT_TRUE(ReadOmbrelSettings(kDefaultSettings, &defaults, &error)) << error;
  EXPECT_EQ(defaults.checkConstant.size(), 16u);
  EXPECT_TRUE(defaults.allowedOrigins.empty());

  OmbrelSettings read = defaults;
  // The constant has 4 Chinese characters and 12 letters, 16 characters in 24 bytes of UTF-8, so
  // its length must be counted in characters. The first origin has capitals and a trailing "/",
  // both of which are gone from the expected list.
  ASSERT_TRUE(ReadOmbrelSettings(
      R"({"port": 0, "allowedOrigins": ["https://Pages.Example/", "http://127.0.0.1:8080"],
          "checkConstant": "密钥密钥abcdefghijkl", "clientPath": "/opt/ombrel/Ombrel.exe"})",
      &read, &error))
      << error;
  EXPECT_EQ(read.port, 0);
  EXPECT_EQ(read.allowedOrigins,
            (std::vector<std::string>{"https://pages.example", "http://127.0.0.1:8080"}));
  EXPECT_EQ(read.clientPath, "/opt/ombrel/Ombrel.exe");

  struct Case {
    const char* json;
    const char* member;
  };
  // The cases sit close to the rules: 65536 is the first number past the port range, "80" is a
  // string that must not be converted, and "prot" is a slip that would otherwise leave the default
  // port in force unnoticed.
  const std::vector<Case> refused = {
      {"[1]", "JSON object"},
      {"{", "JSON"},
      {R"({"port": 65536})", "\"port\""},
      {R"({"port": "80"})", "\"port\""},
      {R"({"checkConstant": "short-secret"})", "\"checkConstant\""},
      {R"({"checkConstant": "seventeen-chars!!"})", "\"checkConstant\""},
      {R"({"allowedOrigins": "https://pages.example"})", "\"allowedOrigins\""},
      {R"({"allowedOrigins": ["https://pages.example/portal"]})", "\"allowedOrigins\""},
      {R"({"allowedOrigins": ["*"]})", "\"allowedOrigins\""},
      {R"({"clientPath": 3})", "\"clientPath\""},
      {R"({"prot": 80})", "\"prot\""},
  };
  for (const Case& c : refused) {
    OmbrelSettings kept = defaults;
    // Without this, a message left over from the case before could satisfy the search for the
    // member's name.
    error.clear();
    EXPECT_FALSE(ReadOmbrelSettings(c.json, &kept, &error)) << c.json;
    EXPECT_NE(error.find(c.member), std::string::npos) << c.json << ": " << error;
    EXPECT_EQ(error.find("short-secret"), std::string::npos) << "no value in the message";
    EXPECT_EQ(kept.port, defaults.port) << "nothing taken from refused settings";
  }
}

TEST(ClientAnswer, AnswersAreKeptAsParsedWithTheirUinAndMobile) {
  struct Case {
    std::string body;
    bool isNull;
    std::string uin;
    std::string mobile;
  };
  // Numbers and booleans are read as their text, while objects, arrays and null give an empty
  // text. Valid JSON that is no object, such as 42, is kept as an element without uin or mobile. A
  // null element marks a body that could not be parsed: cut short, followed by other text, empty,
  // or nested 100000 deep, which must end in a refusal and not exhaust the stack.
  const std::vector<Case> cases = {
      {R"({"uin":"10001","mobile":"13800000001","name":"演示"})", false, "10001", "13800000001"},
      {R"({"uin":10001,"mobile":13800000001})", false, "10001", "13800000001"},
      {R"({"uin":true})", false, "true", ""},
      {R"({"uin":{"x":1},"mobile":["1"]})", false, "", ""},
      {R"({"mobile":null})", false, "", ""},
      {R"(["10001"])", false, "", ""},
      {"42", false, "", ""},
      {"<html>not json</html>", true, "", ""},
      {R"({"uin":"1"} trailing)", true, "", ""},
      {R"({"uin":"1")", true, "", ""},
      {std::string(100000, '['), true, "", ""},
      {"", true, "", ""},
  };
  for (const Case& c : cases) {
    // The messages below show at most 40 characters of the body, so a failure on the long one
    // stays readable.
    const ClientAnswer answer = ReadClientAnswer(c.body);
    EXPECT_EQ(answer.element.isNull(), c.isNull) << c.body.substr(0, 40);
    EXPECT_EQ(answer.uin, c.uin) << c.body.substr(0, 40);
    EXPECT_EQ(answer.mobile, c.mobile) << c.body.substr(0, 40);
  }
}

}  // namespace
}  // namespace ombrel
