// The analytics service stand-in: what it decodes of the bodies it receives, the answers
// its script gives in order, its faults, and the requests it records.
#include <httplib.h>

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/servers/analytics/AnalyticsServer.h"
#include "toolkit/Base64.h"

namespace kelstub {
namespace {

// The default flags keep the text on one line, which the decoder requires. Passing 0 instead lets
// the encoder break long text into lines, and one case below uses that to get a rejected body.
std::string B64(const std::string& text, int flags = kBase64NoLineBreaks) {
  return Base64EncodeToString(reinterpret_cast<const uint8_t*>(text.data()),
                              static_cast<int>(text.size()), flags);
}

// Members stand in name order at every level, since the decoder writes records in that order and
// the test compares them as exact text. The closing newline is part of the document and must
// survive decoding.
const char kUpload[] =
    "{\"ak\":\"a7f19be2d04c8e3fb6a2917d5c0e4b8a\",\"cuid\":\"14u-1\",\"data\":["
    "{\"eid\":\"P1400200015\",\"et\":\"cus\",\"pr\":{\"版本\":\"5.1\"},\"ts\":\"17\"},"
    "{\"eid\":\"P0200001\",\"et\":\"cus\",\"ts\":\"18\"}],\"debug\":1,\"sdk\":\"web\","
    "\"ts\":\"19\"}\n";
// Its only record has "et" "idf" and no "eid", so it covers both the identify flag and the empty
// event id.
const char kIdentify[] =
    "{\"ak\":\"ab\",\"cuid\":\"14u-1\",\"data\":[{\"cuid\":\"14u-1\",\"et\":\"idf\",\"pr\":{},"
    "\"ts\":\"19\"}],\"debug\":0,\"sdk\":\"web\",\"ts\":\"19\"}\n";

// Runs the accepted and rejected body forms through one loop first, then checks the decoded
// members of one upload and one identify body in detail.
TEST(AnalyticsBodyTest, DecodesOnlyDataBase64OfAJsonObject) {
  const std::string upload = B64(kUpload);
  // The three ">" bytes are chosen because they encode to "Pj4+", which puts a plus sign into the
  // Base64 text. Only such a text can show the difference between a plus sent as it is and one
  // sent as "%2B".
  std::string urlEncoded = B64("{\"v\":\">>>\"}");  // "eyJ2IjoiPj4+In0="
  // Searching again from the same position ends safely, because the inserted "%2B" holds no plus
  // sign of its own.
  for (size_t at = urlEncoded.find('+'); at != std::string::npos; at = urlEncoded.find('+', at))
    urlEncoded.replace(at, 1, "%2B");
  ASSERT_EQ(urlEncoded, "eyJ2IjoiPj4%2BIn0=");
  struct Case {
    const char* name;
    std::string body;
    bool decoded;
  } cases[] = {
      {"upload", "data=" + upload, true},
      {"identify", "data=" + B64(kIdentify), true},
      {"plus signs as sent", "data=" + B64("{\"v\":\">>>\"}"), true},
      {"no prefix", upload, false},
      {"other prefix", "body=" + upload, false},
      {"plus signs percent-encoded", "data=" + urlEncoded, false},
      {"line breaks", "data=" + B64(kUpload, 0), false},
      {"padding left out", "data=" + B64("{\"a\":1}", kBase64NoPadding | kBase64NoLineBreaks),
       false},
      {"not JSON", "data=" + B64("return_code=0"), false},
      {"a JSON array", "data=" + B64("[1,2]"), false},
      {"cut mid-document", "data=" + B64(std::string(kUpload).substr(0, 40)), false},
      {"empty", "data=", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AnalyticsRequest request;
    request.body = c.body;
    // A record left from earlier use shows that decoding clears the old members even when the body
    // is rejected.
    request.records = {"left over"};
    DecodeAnalyticsBody(request);
    EXPECT_EQ(request.decoded, c.decoded);
    if (!c.decoded) {
      EXPECT_TRUE(request.document.empty());
      EXPECT_TRUE(request.records.empty());
    }
  }

  AnalyticsRequest upload1;
  upload1.body = "data=" + upload;
  DecodeAnalyticsBody(upload1);
  EXPECT_EQ(upload1.document, kUpload);
  EXPECT_FALSE(upload1.identify);
  EXPECT_EQ(upload1.ak, "a7f19be2d04c8e3fb6a2917d5c0e4b8a");
  EXPECT_EQ(upload1.cuid, "14u-1");
  EXPECT_EQ(upload1.sdk, "web");
  EXPECT_EQ(upload1.debug, "1");
  EXPECT_EQ(upload1.ts, "19");
  // Each record comes back as its own compact text. The nested "pr" object and its non-ASCII name
  // are expected unescaped, byte for byte as sent.
  EXPECT_EQ(upload1.records,
            (std::vector<std::string>{
                "{\"eid\":\"P1400200015\",\"et\":\"cus\",\"pr\":{\"版本\":\"5.1\"},\"ts\":\"17\"}",
                "{\"eid\":\"P0200001\",\"et\":\"cus\",\"ts\":\"18\"}"}));
  EXPECT_EQ(upload1.eventIds, (std::vector<std::string>{"P1400200015", "P0200001"}));
  const std::string masked = upload1.MaskedDocument();
  // The three escaped bytes are the UTF-8 form of "…". The key keeps "a7f1" before them, and the
  // next check makes sure that no longer part of it remains.
  EXPECT_NE(masked.find("\"ak\":\"a7f1\xE2\x80\xA6\""), std::string::npos) << masked;
  EXPECT_EQ(masked.find("a7f19be2"), std::string::npos) << masked;

  AnalyticsRequest identify;
  identify.body = "data=" + B64(kIdentify);
  DecodeAnalyticsBody(identify);
  EXPECT_TRUE(identify.identify);
  EXPECT_EQ(identify.records.size(), 1u);
  // A record without "eid" still takes a place in the list, so eventIds and records keep matching
  // indexes.
  EXPECT_EQ(identify.eventIds, (std::vector<std::string>{""}));
}

// The password may itself hold colons, as "ak:se:cret" gives "ak" and "se:cret", because only the
// first colon separates.
TEST(AnalyticsBodyTest, ReadsBasicCredentials) {
  struct Case {
    const char* header;
    bool ok;
    const char* user;
    const char* password;
  } cases[] = {
      {nullptr, false, "", ""},
      {"Basic YWs6c2VjcmV0", true, "ak", "secret"},       // "ak:secret"
      {"Basic YWs6c2U6Y3JldA==", true, "ak", "se:cret"},  // "ak:se:cret"
      {"Basic YWtzZWNyZXQ=", false, "", ""},              // no colon
      {"Bearer YWs6c2VjcmV0", false, "", ""},             // another scheme
      {"Basic YWs6c2VjcmV0\r\nX", false, "", ""},         // not one Base64 text
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header ? c.header : "(none)");
    AnalyticsRequest request;
    // A null header stands for a request without one. The name is stored in lower case, so the
    // test also depends on the lookup ignoring case.
    if (c.header)
      request.headers.push_back({"authorization", c.header});
    std::string user;
    std::string password;
    EXPECT_EQ(request.BasicCredentials(&user, &password), c.ok);
    // The outputs are compared for the failing cases too: a refused header must leave both strings
    // empty.
    EXPECT_EQ(user, c.user);
    EXPECT_EQ(password, c.password);
  }
}

// Gives each test a fresh server with an empty script and a client connected to it, so no scripted
// answer or recorded request passes from one test to the next.
class AnalyticsServerTest : public ::testing::Test {
 protected:
  AnalyticsServerTest() : client_(server_.BaseUrl()) {}

  // The answer's status and body; status 0 when no whole answer came.
  std::pair<int, std::string> Post(const std::string& body,
                                   const char* path = AnalyticsServer::kUploadPath) {
    // A missing result and a result with an error are both turned into status 0, which lets the
    // cut answer be compared in the same table as the whole ones.
    httplib::Result result = client_.Post(path, body, "application/x-www-form-urlencoded");
    if (!result || result.error() != httplib::Error::Success)
      return {0, std::string()};
    return {result->status, result->body};
  }

  // Must stay declared before client_, whose construction reads this server's address. Members are
  // built in declaration order, whatever the initializer list says.
  AnalyticsServer server_;
  httplib::Client client_;
};

// Queues six answers by five calls and posts seven times, so the last post finds the script empty
// and gets return code 0.
TEST_F(AnalyticsServerTest, AnswersItsScriptInOrderThenReturnCodeZero) {
  ASSERT_TRUE(server_.IsListening());
  EXPECT_EQ(server_.UploadUrl(), server_.BaseUrl() + "/open/v1/event_statis_srv/upload_event");
  server_.ScriptReturnCode(1, "busy");
  server_.InjectFault(AnalyticsServer::kServerError);
  server_.InjectFault(AnalyticsServer::kNotJson);
  // The count of 2 fills two rows of the table below.
  server_.ScriptReturnCode(-2, "bad key", 2);
  server_.InjectFault(AnalyticsServer::kCutShort);
  const std::pair<int, std::string> expected[] = {
      {200, "{\"return_code\":1,\"return_message\":\"busy\"}"},
      {500, ""},
      {200, "return_code=0"},
      {200, "{\"return_code\":-2,\"return_message\":\"bad key\"}"},
      {200, "{\"return_code\":-2,\"return_message\":\"bad key\"}"},
      {0, ""},  // cut mid-answer
      {200, "{\"return_code\":0,\"return_message\":\"\"}"},
  };
  for (size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Post("data=" + B64(kUpload)), expected[i]);
  }
  EXPECT_EQ(Post("data=", "/elsewhere").first, 404);
  // The 404 does not take a scripted answer.
  server_.ScriptReturnCode(3);
  EXPECT_EQ(Post("data=", "/elsewhere").first, 404);
  // A body that cannot be decoded still takes the scripted answer: the path decides that, not the
  // body.
  EXPECT_EQ(Post("x").second, "{\"return_code\":3,\"return_message\":\"\"}");

  const std::vector<AnalyticsRequest> requests = server_.Requests();
  // Seven posts from the table, two to the other path and the one with body "x" make ten. Index 7
  // is therefore the first 404 and index 9 the "x".
  ASSERT_EQ(requests.size(), 10u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].path, AnalyticsServer::kUploadPath);
  EXPECT_EQ(requests[0].Header("content-type"), "application/x-www-form-urlencoded");
  EXPECT_TRUE(requests[0].decoded);
  EXPECT_EQ(requests[0].records.size(), 2u);
  EXPECT_EQ(requests[7].path, "/elsewhere");
  EXPECT_FALSE(requests[7].decoded);
  EXPECT_FALSE(requests[9].decoded);
}

TEST_F(AnalyticsServerTest, HoldsAnAnswerUntilReleased) {
  server_.InjectFault(AnalyticsServer::kHeld);
  std::pair<int, std::string> answer;
  // The post blocks until the answer is released, so it needs a thread of its own while this one
  // does the releasing.
  std::thread poster([&] { answer = Post("data=" + B64(kIdentify)); });
  // Arrival is awaited first, so that the release comes while the request is at the server. A
  // release slightly ahead of the hold does no harm, since later held answers then go at once.
  ASSERT_TRUE(server_.WaitForRequests(1));
  server_.ReleaseHeld();
  poster.join();
  // Read only after the join, which orders the other thread's write to the variable before this
  // read.
  EXPECT_EQ(answer,
            std::make_pair(200, std::string("{\"return_code\":0,\"return_message\":\"\"}")));
  EXPECT_TRUE(server_.Requests().at(0).identify);
}

}  // namespace
}  // namespace kelstub
