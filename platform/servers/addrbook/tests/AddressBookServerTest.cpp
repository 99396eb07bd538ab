// The address-book API stand-in, driven with a plain HTTP client.
#include "platform/servers/addrbook/AddressBookServer.h"

#include <httplib.h>

#include <gtest/gtest.h>

namespace {

using kelstub::AddressBookServer;

// Runs the address-book server in process and checks it from both sides: through HTTP answers and
// through its own accessors. Call sends one request and flattens the outcome into this struct, so
// that a failed connection and a cut answer both show as status 0. Each test builds its own
// server, so versions start from 1 and generated ids from 1001. The steps within a test build on
// each other, and the expected versions depend on their order.
struct Reply {
  int status = 0;  // 0: the connection failed or the answer was cut
  std::string body;
  std::string version;  // the "AddressBookVersion" header
};

Reply Call(AddressBookServer& server,
           const std::string& method,
           const std::string& operation,
           const std::string& body = std::string()) {
  // A new client for each call keeps a connection broken by a cut answer from affecting the next
  // request.
  httplib::Client client(server.BaseUrl());
  const std::string path = server.Prefix() + "/" + operation;
  // Any method other than "GET" is sent as a POST, and `body` is not used for a GET.
  httplib::Result result = method == "GET" ? client.Get(path) : client.Post(path, body, "text/xml");
  Reply reply;
  if (!result)
    return reply;
  reply.status = result->status;
  reply.body = result->body;
  // Gives an empty text when the header is absent, which the kNoVersion check relies on.
  reply.version = result->get_header_value("AddressBookVersion");
  return reply;
}

// The escaped ampersand checks that field text survives parsing and printing unchanged. The user
// id must equal the one given to the server, or the add is refused.
const char kAddOne[] =
    "<AddressBookListsArgs><userId>10001</userId><list><tels><mobile>13800000009</mobile></tels>"
    "<name>A&amp;B</name></list></AddressBookListsArgs>";

TEST(AddressBookServerTest, AddListUpdateAndDeleteKeepTheBookAndCountTheVersion) {
  AddressBookServer server("10001");
  ASSERT_TRUE(server.IsListening());
  EXPECT_EQ(server.Version(), "1");

  Reply added = Call(server, "POST", "add", kAddOne);
  EXPECT_EQ(added.status, 200);
  // The book starts at version 1 and the add makes it 2; the update and the first delete below
  // bring it to 3 and 4.
  EXPECT_EQ(added.version, "2");
  EXPECT_EQ(added.body,
            "<UpdateAddressBookListArgs><statusCode>200</statusCode><version>2</version>"
            "<list><nb_ContactId>nb1001</nb_ContactId></list></UpdateAddressBookListArgs>");
  ASSERT_EQ(server.Contacts().size(), 1u);
  EXPECT_EQ(server.Contacts().at("nb1001"),
            "<tels><mobile>13800000009</mobile></tels><name>A&amp;B</name>");

  Reply list = Call(server, "GET", "List");
  EXPECT_EQ(list.status, 200);
  EXPECT_EQ(list.body,
            "<AddressBookLists><statusCode>200</statusCode><version>2</version><list>"
            "<nb_ContactId>nb1001</nb_ContactId><tels><mobile>13800000009</mobile></tels>"
            "<name>A&amp;B</name></list></AddressBookLists>");

  // The update names the contact by its digits alone.
  Reply updated = Call(server, "POST", "update",
                       "<AddressbookResponse><tels /><name>C</name>"
                       "<nb_ContactId>1001</nb_ContactId></AddressbookResponse>");
  EXPECT_EQ(updated.status, 200);
  EXPECT_EQ(updated.version, "3");
  // The old fields are replaced, not merged, so the phone number is gone. The id element is left
  // out, and the empty tag has lost its space in printing.
  EXPECT_EQ(server.Contacts().at("nb1001"), "<tels/><name>C</name>");

  Reply deleted = Call(server, "POST", "delete",
                       "<DelAddressBookArgs><list>nb1001</list><list>nb7</list>"
                       "</DelAddressBookArgs>");
  EXPECT_EQ(deleted.status, 200);
  // One id is known and one is not: the request still succeeds and counts a single version.
  EXPECT_EQ(deleted.version, "4");
  EXPECT_TRUE(server.Contacts().empty());

  // Deleting only unknown ids makes no new version.
  EXPECT_EQ(Call(server, "POST", "delete",
                 "<DelAddressBookArgs><list>nb7</list>"
                 "</DelAddressBookArgs>")
                .version,
            "4");
  // One add, one list, one update and two deletes; the delete that changed nothing is recorded
  // too.
  EXPECT_EQ(server.Requests().size(), 5u);
}

TEST(AddressBookServerTest, RefusesBadRequestsWithoutChangingAnything) {
  struct Case {
    const char* method;
    const char* operation;
    const char* body;
    int status;
  };
  const Case cases[] = {
      {"POST", "add", "not xml", 400},
      {"POST", "add", "<AddressBookListsArgs><userId>10002</userId><list/></AddressBookListsArgs>",
       400},
      {"POST", "add", "<AddressBookListsArgs><userId>10001</userId></AddressBookListsArgs>", 400},
      {"POST", "update", "<AddressbookResponse><name>X</name></AddressbookResponse>", 400},
      {"POST", "update",
       "<AddressbookResponse><name>X</name><nb_ContactId>nb99</nb_ContactId></AddressbookResponse>",
       400},
      {"POST", "update",
       "<AddressbookResponse><nb_ContactId>nb</nb_ContactId></AddressbookResponse>", 400},
      {"POST", "delete", "<other/>", 400},
      {"POST", "List", "", 405},
      {"GET", "add", "", 405},
  };
  AddressBookServer server("10001");
  // Gives the book something to lose. This change from the server's side raises the version to 2,
  // which every case below must leave as it is.
  ASSERT_TRUE(server.PutContact("nb5", "<name>E</name>"));
  for (const Case& c : cases) {
    // Names the failing case in the output, since all cases share the same expectations.
    SCOPED_TRACE(std::string(c.operation) + " " + c.body);
    EXPECT_EQ(Call(server, c.method, c.operation, c.body).status, c.status);
    EXPECT_EQ(server.Version(), "2");
    EXPECT_EQ(server.Contacts(), (std::map<std::string, std::string>{{"nb5", "<name>E</name>"}}));
  }
  // The unclosed element makes the wrapped text malformed, so the contact is refused.
  EXPECT_FALSE(server.PutContact("nb6", "<name>"));
  httplib::Client client(server.BaseUrl());
  // Handlers exist only under this server's own user id, so another user's path is unknown to it.
  auto other = client.Get("/addressbook/v6/10002/List");
  ASSERT_TRUE(other);
  EXPECT_EQ(other->status, 404);
}

TEST(AddressBookServerTest, ScriptedFaultsAreTakenOnePerRequestInOrder) {
  AddressBookServer server("10001");
  // Without a prefix the first generated id is the bare number "1001".
  server.SetIdPrefix("");
  server.SetVersion(40);
  // The order here fixes which call below meets which fault, so a call added in between would
  // shift all the later ones.
  server.InjectFault(AddressBookServer::kServerError);
  server.InjectFault(AddressBookServer::kNotXml);
  server.InjectFault(AddressBookServer::kNoStatus);
  server.InjectFault(AddressBookServer::kNoVersion);
  server.InjectFault(AddressBookServer::kCloseMidAnswer);

  Reply error = Call(server, "POST", "add", kAddOne);
  EXPECT_EQ(error.status, 500);
  EXPECT_TRUE(server.Contacts().empty());

  Reply notXml = Call(server, "POST", "add", kAddOne);
  EXPECT_EQ(notXml.status, 200);
  EXPECT_EQ(notXml.body.find("<UpdateAddressBookListArgs>"), std::string::npos);
  // The header is present even though the body is not XML, and it still shows 40 because neither
  // of the first two adds was applied.
  EXPECT_EQ(notXml.version, "40");
  EXPECT_TRUE(server.Contacts().empty());

  Reply noStatus = Call(server, "POST", "add", kAddOne);
  // The first add that is applied: version 40 becomes 41, and the id is 1001 because the failed
  // requests used up none.
  EXPECT_EQ(noStatus.body,
            "<UpdateAddressBookListArgs><version>41</version><list><nb_ContactId>1001"
            "</nb_ContactId></list></UpdateAddressBookListArgs>");

  Reply noVersion = Call(server, "GET", "List");
  EXPECT_EQ(noVersion.status, 200);
  // Both places that carry the version must be without it, the header and the body element.
  EXPECT_EQ(noVersion.version, "");
  EXPECT_EQ(noVersion.body.find("<version>"), std::string::npos);
  EXPECT_NE(noVersion.body.find("<statusCode>200</statusCode>"), std::string::npos);

  // Applied, then cut: the client sees no whole answer.
  Reply cut = Call(server, "POST", "add", kAddOne);
  // The client received fewer bytes than announced and reports an error, yet the checks below find
  // the second contact stored and the version at 42.
  EXPECT_EQ(cut.status, 0);
  EXPECT_EQ(server.Contacts().size(), 2u);
  EXPECT_EQ(server.Version(), "42");

  // The faults are used up.
  EXPECT_EQ(Call(server, "GET", "List").status, 200);
  // These jobs are only acknowledged, so the version must still be 42 at the end.
  for (const char* operation : {"override", "merge"})
    EXPECT_EQ(Call(server, "POST", operation).status, 200);
  EXPECT_EQ(Call(server, "GET", "DownloadFromCloud").status, 200);
  EXPECT_EQ(server.Version(), "42");
}

}  // namespace
