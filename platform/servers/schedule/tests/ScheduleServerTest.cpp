// The schedule server stand-in: schedules kept across add, query and delete, the
// answers' forms, partial deletes, refusals of bad bodies and the scripted faults.
#include <httplib.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/servers/schedule/ScheduleServer.h"

namespace kelstub {
namespace {

// Checks the schedule server from outside, over HTTP on loopback: requests go through an httplib
// client, while direct calls on the server object script its behaviour and read back what it
// holds. AddBody and IdsBody build the two request forms and the fixture's Post sends them. One
// test follows schedules through add, query and delete; the other sends bad bodies, faults and a
// scripted answer and checks that they neither store nor remove anything.
constexpr char kAdd[] = "/schedulemsg/AddScheduleMessage";
constexpr char kDelete[] = "/schedulemsg/DelScheduleMessage";
constexpr char kQuery[] = "/schedulemsg/GetScheduleMessageInfo";

// The receivers are pasted in as XML, so an empty string gives a body that parses but has no
// receiver. Nothing is escaped here; the values must already be valid inside XML.
std::string AddBody(const std::string& uuid, const std::string& receivers) {
  return "<args><schedule-message send-time=\"2026-12-18 01:30:00\" content-type=\"text/plain\" "
         "message-type=\"MASS_MESSAGE\"><message>aGk=</message><receivers>" +
         receivers + "</receivers><extargs><uuid>" + uuid +
         "</uuid><fromEpid>PC-1</fromEpid><peerUri>list-1</peerUri></extargs>"
         "</schedule-message></args>";
}

std::string IdsBody(const std::vector<std::string>& ids) {
  std::string body = "<args><schedule-message-list>";
  for (const std::string& id : ids)
    body += "<schedule-message id=\"" + id + "\" />";
  return body + "</schedule-message-list></args>";
}

// gtest builds a new fixture for each test, so each starts with an empty server whose first id is
// 1001.
class ScheduleServerTest : public ::testing::Test {
 protected:
  ScheduleServerTest() : client_(server_.BaseUrl()) {}

  // The answer's status and body; status 0 when no whole answer came.
  std::pair<int, std::string> Post(const char* path, const std::string& body) {
    httplib::Result result = client_.Post(path, body, "text/xml;charset=utf-8");
    // A connection closed before the whole body arrived is a transfer error, not an HTTP status,
    // so it is mapped to 0.
    if (!result || result.error() != httplib::Error::Success)
      return {0, std::string()};
    return {result->status, result->body};
  }

  // Must be declared before client_, which is constructed from this server's address.
  ScheduleServer server_;
  httplib::Client client_;
};

TEST_F(ScheduleServerTest, KeepsSchedulesAcrossAddQueryAndDelete) {
  ASSERT_TRUE(server_.IsListening());
  server_.SetCreateTime(1766000000000);
  const auto added = Post(kAdd, AddBody("u-1",
                                        "<receiver uri=\"tel:+8613900000001\" />"
                                        "<receiver uri=\"tel:+8613900000002\" />"));
  EXPECT_EQ(added.first, 200);
  EXPECT_EQ(added.second,
            "<results resultcode=\"200\"><schedule-message-list version=\"1\"><schedule-message "
            "id=\"1001\" createTime=\"1766000000000\"/></schedule-message-list></results>");
  ASSERT_EQ(Post(kAdd, AddBody("u-2", "<receiver uri=\"tel:+8613900000003\" />")).first, 200);

  const auto schedules = server_.Schedules();
  ASSERT_EQ(schedules.size(), 2u);
  // Refers into the local copy, not into the server, so it stays valid whatever later requests
  // delete.
  const ScheduleServer::Schedule& first = schedules.at("1001");
  EXPECT_EQ(first.uuid, "u-1");
  EXPECT_EQ(first.sendTime, "2026-12-18 01:30:00");
  EXPECT_EQ(first.contentType, "text/plain");
  EXPECT_EQ(first.messageType, "MASS_MESSAGE");
  EXPECT_EQ(first.message, "aGk=");
  EXPECT_EQ(first.epid, "PC-1");
  EXPECT_EQ(first.peer, "list-1");
  ASSERT_EQ(first.receivers.size(), 2u);
  EXPECT_FALSE(first.sent);

  // Id 9 was never given out, so it is missing from the answer and the code stays 200.
  EXPECT_EQ(Post(kQuery, IdsBody({"1001", "9"})).second,
            "<results resultcode=\"200\"><schedule-message-list version=\"1\"><schedule-message "
            "id=\"1001\" send-time=\"2026-12-18 01:30:00\" send-status=\"0\" "
            "content-type=\"text/plain\" message-type=\"MASS_MESSAGE\" "
            "createTime=\"1766000000000\"><message>aGk=</message><receivers><receiver "
            "uri=\"tel:+8613900000001\" status=\"0\"/><receiver uri=\"tel:+8613900000002\" "
            "status=\"0\"/></receivers><extargs><uuid>u-1</uuid><fromEpid>PC-1</fromEpid>"
            "<peerUri>list-1</peerUri></extargs></schedule-message></schedule-message-list>"
            "</results>");
  ASSERT_TRUE(server_.MarkSent("1001", {200, 486}));
  EXPECT_FALSE(server_.MarkSent("9", {200}));
  server_.SetGmtSuffix(true);
  const std::string sent = Post(kQuery, IdsBody({"1001"})).second;
  EXPECT_NE(sent.find("send-time=\"2026-12-18 01:30:00 GMT\" send-status=\"1\""), std::string::npos)
      << sent;
  // One search text spans both receivers, so it fails if the statuses are swapped or the order
  // changes.
  EXPECT_NE(sent.find("status=\"200\"/><receiver uri=\"tel:+8613900000002\" status=\"486\""),
            std::string::npos)
      << sent;

  // A delete lists only what it deleted: unknown ids and kept ones are passed over.
  server_.KeepOnDelete("1002");
  EXPECT_EQ(Post(kDelete, IdsBody({"1001", "1002", "77"})).second,
            "<results resultcode=\"200\"><schedule-message-list version=\"1\"><schedule-message "
            "id=\"1001\"/></schedule-message-list></results>");
  ASSERT_EQ(server_.Schedules().size(), 1u);
  EXPECT_EQ(server_.Schedules().count("1002"), 1u);
  // Two adds, two queries and one delete; MarkSent and the setters are direct calls and do not
  // count.
  EXPECT_EQ(server_.Requests().size(), 5u);
}

TEST_F(ScheduleServerTest, BadBodiesAndFaultsChangeNothing) {
  const std::string refused = "<results resultcode=\"400\"/>";
  // The bodies fail at different points: no XML, no receiver, an unfinished tag, and a well-formed
  // document whose root is not "args".
  EXPECT_EQ(Post(kAdd, "not xml").second, refused);
  EXPECT_EQ(Post(kAdd, AddBody("u-1", "")).second, refused) << "no receiver";
  EXPECT_EQ(Post(kDelete, "<args").second, refused);
  EXPECT_EQ(Post(kQuery, "<other/>").second, refused);
  EXPECT_TRUE(server_.Schedules().empty());

  struct Case {
    ScheduleServer::Fault fault;
    int status;
    std::string body;
  };
  const std::vector<Case> cases = {
      {ScheduleServer::kServerError, 500, ""},
      {ScheduleServer::kNotXml, 200, "resultcode=200"},
      {ScheduleServer::kNoResults, 200, "<answer resultcode=\"200\"/>"},
      {ScheduleServer::kRefused, 200, "<results resultcode=\"486\"/>"},
      {ScheduleServer::kCutShort, 0, ""},
  };
  // The body would be accepted without the fault, so an empty store shows that the fault kept it
  // from being applied.
  for (const Case& c : cases) {
    server_.InjectFault(c.fault);
    const auto answer = Post(kAdd, AddBody("u-1", "<receiver uri=\"tel:+8613900000001\" />"));
    EXPECT_EQ(answer.first, c.status) << c.fault;
    EXPECT_EQ(answer.second, c.body) << c.fault;
    EXPECT_TRUE(server_.Schedules().empty()) << c.fault;
  }
  EXPECT_EQ(Post(kAdd, AddBody("u-1", "<receiver uri=\"tel:+8613900000001\" />")).first, 200);
  EXPECT_EQ(server_.Schedules().size(), 1u) << "faults are used up one per request";

  // A scripted path answers the same whatever is asked, and keeps nothing.
  server_.ScriptAnswer(kDelete, 503, "<results resultcode=\"503\"/>");
  // Sent twice to show that a scripted answer, unlike a fault, is not used up.
  for (int i = 0; i < 2; ++i)
    EXPECT_EQ(Post(kDelete, IdsBody({"1001"})),
              std::make_pair(503, std::string("<results resultcode=\"503\"/>")));
  // The schedule held has id 1001, since refused and faulted adds take no number, so a delete that
  // was applied would have removed it.
  EXPECT_EQ(server_.Schedules().size(), 1u);
  EXPECT_EQ(server_.Requests().back().Header("content-type"), "text/xml;charset=utf-8");
}

}  // namespace
}  // namespace kelstub
