// The offline-message HTTP service of the push service stand-in: pages by time
// and conversation, deletes by id, refuses bad queries and requests without the
// logon header, and follows its scripts (failures, garbage, delays on the host clock).
#include <httplib.h>

#include <future>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/pushservice/OfflineMessageServer.h"
#include "platform/relaykit/common/SchemaSet.h"
#include "platform/testkit/HostFixture.h"

namespace {

namespace pb = google::protobuf;

// The whole header line, as the server takes it. Get sends the name in lower case and Delete in
// mixed case, so the tests also show that the case of the name does not matter.
const char kLogon[] = "X-Kel-Logon: offline-test";
// Pages of two, going forward in time. Tests append "&peer=..." to narrow it to one conversation.
const char kPage[] = "count=2&forward=1&encoding=protobuf&exts=pctxt,at,exvcard";

kelpush::OfflineMessage Message(int64_t id, const std::string& peer, int64_t time) {
  kelpush::OfflineMessage m;
  m.msgId = id;
  m.peerUri = peer;
  m.time = time;
  return m;
}

// What a fetch answer holds.
struct Page {
  // The fields start at -1, so a page that was never read cannot pass for an empty one, where
  // `hasMore` and `lastMsgId` are 0.
  int code = -1;
  int hasMore = -1;
  int64_t lastMsgId = -1;
  std::vector<int64_t> ids;
};

// Gives each test its own server, started after the host fixture and stopped before it, since
// scripted delays run on the host clock.
class OfflineServerTest : public kelhost::HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    std::string error;
    ASSERT_TRUE(schemas_.Load(KEL_RELAY_SCHEMA_FILE, &error)) << error;
    ASSERT_TRUE(server_.Start({}, &error)) << error;
    server_.SetLogonHeader(kLogon);
  }
  void TearDown() override {
    server_.Stop();
    HostFixture::TearDown();
  }

  // The result is empty when no response came at all, so tests check it before they look at the
  // status where a transport failure is worth telling apart.
  httplib::Result Get(const std::string& target, bool withLogon = true) {
    httplib::Client client("127.0.0.1", server_.Port());
    httplib::Headers headers;
    if (withLogon)
      headers.emplace("x-kel-logon", "offline-test");
    return client.Get(target, headers);
  }
  httplib::Result Delete(const std::string& target) {
    httplib::Client client("127.0.0.1", server_.Port());
    return client.Delete(target, httplib::Headers{{"X-Kel-Logon", "offline-test"}});
  }

  // Reads the fields by name through reflection, because the message type comes from the schema
  // file loaded in SetUp.
  Page Read(const std::string& body) {
    Page page;
    std::unique_ptr<pb::Message> m = schemas_.Parse("GetMessagesResult", body.data(), body.size());
    EXPECT_TRUE(m);
    // EXPECT_TRUE only records the failure and goes on, so this return keeps the null message from
    // being used. ASSERT_TRUE cannot stand in a function that returns a value.
    if (!m)
      return page;
    const pb::Reflection* r = m->GetReflection();
    const pb::Descriptor* d = m->GetDescriptor();
    page.code = r->GetInt32(*m, d->FindFieldByName("code"));
    page.hasMore = r->GetInt32(*m, d->FindFieldByName("hasMore"));
    page.lastMsgId = r->GetInt64(*m, d->FindFieldByName("lastMsgId"));
    const pb::FieldDescriptor* messages = d->FindFieldByName("messages");
    for (int i = 0; i < r->FieldSize(*m, messages); ++i) {
      const pb::Message& e = r->GetRepeatedMessage(*m, messages, i);
      page.ids.push_back(
          e.GetReflection()->GetInt64(e, e.GetDescriptor()->FindFieldByName("msgId")));
    }
    return page;
  }

  relaykit::SchemaSet schemas_;
  kelpush::OfflineMessageServer server_;
};

TEST_F(OfflineServerTest, ServesPagesInTimeOrderPerConversationAndDeletesIds) {
  // Held in the order 30, 10, 20, so a page in time order cannot come from the order of insertion.
  // The message of user "8" has the earliest time of all and would lead the first page if users
  // were mixed up.
  server_.Hold("7", "SF", Message(3, "uid:1;tel=+86 139", 30));
  server_.Hold("7", "SF", Message(1, "tel:+86138", 10));
  server_.Hold("7", "SF", Message(2, "uid:1;tel=+86 139", 20));
  server_.Hold("8", "SF", Message(9, "tel:+86138", 5));

  // Going forward, two of three messages fit: ids 1 and 2, with `hasMore` 1. Going backward gives
  // 3 and 2, yet `lastMsgId` is 3, the newest in the page and not the last listed. A peer with
  // exactly two messages fills the page and still has `hasMore` 0, and an unknown peer gets an
  // empty page with code 200.
  struct Case {
    std::string query;
    std::vector<int64_t> ids;
    int hasMore;
    int64_t lastMsgId;
  } cases[] = {
      {kPage, {1, 2}, 1, 2},
      {"count=2&forward=0&encoding=protobuf", {3, 2}, 1, 3},
      {"count=5&forward=1&encoding=protobuf", {1, 2, 3}, 0, 3},
      // The client drops the blanks of the peer and percent-encodes it.
      {std::string(kPage) + "&peer=uid%3A1%3Btel%3D%2B86139", {2, 3}, 0, 3},
      {std::string(kPage) + "&peer=tel%3A%2B86999", {}, 0, 0},
  };
  for (const Case& c : cases) {
    auto answer = Get("/messages-offline/7/PC/SF?" + c.query);
    ASSERT_TRUE(answer) << c.query;
    EXPECT_EQ(answer->status, 200) << c.query;
    Page page = Read(answer->body);
    EXPECT_EQ(page.code, 200);
    EXPECT_EQ(page.ids, c.ids) << c.query;
    EXPECT_EQ(page.hasMore, c.hasMore) << c.query;
    EXPECT_EQ(page.lastMsgId, c.lastMsgId) << c.query;
  }
  EXPECT_EQ(Read(Get(std::string("/messages-offline/8/PC/SF?") + kPage)->body).ids,
            std::vector<int64_t>{9});

  // Id 99 is not held; it is passed over and the delete still answers 200.
  auto removed = Delete("/messages-offline/7/PC/SF?id=1,3,99");
  ASSERT_TRUE(removed);
  EXPECT_EQ(removed->status, 200);
  EXPECT_EQ(server_.HeldIds("7", "SF"), std::vector<int64_t>{2});
  EXPECT_EQ(server_.HeldIds("8", "SF"), std::vector<int64_t>{9}) << "another user's stay";

  // Five cases, the fetch for user "8" and the delete make seven. Index 3 is therefore the first
  // query with a peer, and index 6 the delete.
  const auto requests = server_.Requests();
  ASSERT_EQ(requests.size(), 7u);
  // Targets are recorded as sent (this client encodes the commas of "exts").
  EXPECT_EQ(requests[3].path, "/messages-offline/7/PC/SF");
  EXPECT_NE(requests[3].target.find("&peer=uid%3A1%3Btel%3D%2B86139"), std::string::npos)
      << requests[3].target;
  EXPECT_EQ(requests[6].method, "DELETE");
}

TEST_F(OfflineServerTest, RefusesBadQueriesAndRequestsWithoutTheLogonHeader) {
  server_.Hold("7", "SF", Message(1, "tel:+86138", 10));
  // Each target departs from a servable request in one point: no logon header gives 401, a bad or
  // absent parameter 400, and another platform in the path 404.
  struct Case {
    std::string target;
    bool withLogon;
    int status;
  } cases[] = {
      {std::string("/messages-offline/7/PC/SF?") + kPage, false, 401},
      {"/messages-offline/7/PC/SF?count=0&forward=1&encoding=protobuf", true, 400},
      {"/messages-offline/7/PC/SF?count=x&forward=1&encoding=protobuf", true, 400},
      {"/messages-offline/7/PC/SF?count=2&forward=1&encoding=json", true, 400},
      {"/messages-offline/7/PC/SF?count=2&encoding=protobuf", true, 400},
      {"/messages-offline/7/Android/SF?count=2&forward=1&encoding=protobuf", true, 404},
  };
  for (const Case& c : cases) {
    auto answer = Get(c.target, c.withLogon);
    ASSERT_TRUE(answer) << c.target;
    EXPECT_EQ(answer->status, c.status) << c.target;
  }
  // The first list names the held id 1 beside a bad one. It must be refused as a whole, which the
  // check of the held ids after the loop confirms.
  for (const char* target : {"/messages-offline/7/PC/SF?id=1,x",
                             "/messages-offline/7/PC/SF?id=", "/messages-offline/7/PC/SF"}) {
    auto answer = Delete(target);
    ASSERT_TRUE(answer) << target;
    EXPECT_EQ(answer->status, 400) << target;
  }
  EXPECT_EQ(server_.HeldIds("7", "SF"), std::vector<int64_t>{1}) << "nothing was removed";
}

TEST_F(OfflineServerTest, FollowsItsScriptThenServes) {
  server_.Hold("7", "SF", Message(1, "tel:+86138", 10));
  kelpush::OfflineAnswer failure;
  failure.status = 503;
  kelpush::OfflineAnswer garbage;
  garbage.status = 200;
  garbage.body = "not a protobuf message";
  // Only the delay is set, so once it has passed the server answers with the ordinary page.
  kelpush::OfflineAnswer slow;
  slow.delayMs = 5000;
  server_.ScriptFetch({failure, garbage, slow});
  const std::string target = std::string("/messages-offline/7/PC/SF?") + kPage;

  EXPECT_EQ(Get(target)->status, 503);
  auto answer = Get(target);
  EXPECT_EQ(answer->status, 200);
  EXPECT_EQ(answer->body, "not a protobuf message");

  // The delayed answer waits for the host clock, not for real time.
  auto pending = std::async(std::launch::async, [&] { return Get(target); });
  // The third request must have arrived before the clock moves, or the delay would start from a
  // later time and the steps below would not add up.
  ASSERT_TRUE(server_.WaitForRequests(3));
  EXPECT_EQ(pending.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
  // 4999 of the 5000 ms must not release the answer; the one further millisecond must.
  kelhost::AdvanceClock(4999);
  EXPECT_EQ(pending.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  kelhost::AdvanceClock(1);
  auto delayed = pending.get();
  ASSERT_TRUE(delayed);
  EXPECT_EQ(Read(delayed->body).ids, std::vector<int64_t>{1});

  // The three entries are used up, so this fourth fetch is answered without moving the clock.
  EXPECT_EQ(Read(Get(target)->body).ids, std::vector<int64_t>{1}) << "past the script: served";
}

}  // namespace
