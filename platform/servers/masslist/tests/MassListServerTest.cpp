// The mass-list API stand-in: lists and the version kept across requests, changes since a
// version, refusals, scripted faults, and the host HTTP service's methods reaching it.
#include <httplib.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/IKelFramework.h"
#include "framework/KelFrameworkV2.h"
#include "http/IKelHttpService.h"
#include "platform/servers/masslist/MassListServer.h"
#include "platform/testkit/HostFixture.h"

namespace kelstub {
namespace {

// The value of "a" is itself JSON text escaped inside a string, as the server stores "value" as
// plain text. One PUT of this document holds two items but makes one version, so the version goes
// from 1 to 2.
constexpr const char* kDocAB =
    R"({"listItems":[{"id":"a","value":"{\"massName\":\"A\"}"},{"id":"b","value":"{}"}]})";

struct Reply {
  int status = 0;  // 0: no answer (the connection failed or closed early)
  std::string version;
  std::string body;
};

// Each test gets its own server, so versions and scripted faults start afresh. server_ must stay
// declared before client_, because members are built in that order and client_ needs the server's
// port.
class MassListServerTest : public ::testing::Test {
 protected:
  MassListServerTest() : server_("u1"), client_(server_.BaseUrl()) {}

  // Sends one request and flattens the result into a Reply. The body goes out only with PUT and
  // with the fallback POST; any method name other than the three tested here becomes a POST, which
  // the 405 case uses.
  Reply Call(const std::string& method,
             const std::string& body = std::string(),
             const httplib::Headers& headers = {}) {
    const std::string path = server_.Path() + "?epid=PC";
    auto send = [&]() {
      if (method == "GET")
        return client_.Get(path.c_str(), headers);
      if (method == "PUT")
        return client_.Put(path.c_str(), headers, body, "text/json");
      if (method == "DELETE")
        return client_.Delete(path.c_str(), headers);
      return client_.Post(path.c_str(), headers, body, "text/json");
    };
    httplib::Result result = send();
    Reply reply;
    // Without a response the Result must not be dereferenced, so a failed or cut answer leaves the
    // Reply at status 0 with empty texts.
    if (result && result.error() == httplib::Error::Success) {
      reply.status = result->status;
      reply.version = result->get_header_value("X-Config-Version");
      reply.body = result->body;
    }
    return reply;
  }
  // The header is sent even when the version is empty, so Fetch("") tries an empty header and not
  // an absent one.
  Reply Fetch(const std::string& version) {
    return Call("GET", "", {{"X-Config-Version", version}});
  }

  MassListServer server_;
  httplib::Client client_;
};

TEST_F(MassListServerTest, KeepsTheListsAndTheVersionAcrossRequests) {
  EXPECT_EQ(server_.Path(), "/config/v6/u1/MassMessageList");
  Reply r = Fetch("0");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.version, "1");
  EXPECT_EQ(r.body, R"({"listItems":[]})");

  r = Call("PUT", kDocAB);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.version, "2");
  // One request deletes "a" and adds "c", and still counts as a single version.
  r = Call("PUT", R"({"listItems":[{"id":"a","deleted":true},{"id":"c","value":"{}"}]})");
  EXPECT_EQ(r.version, "3");
  // The blank after the comma must be trimmed and the unknown id skipped; deleting "b" alone is
  // enough for version 4.
  r = Call("DELETE", "", {{"X-Config-Ids", "b, missing"}});
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.version, "4");
  r = Call("DELETE", "", {{"X-Config-Ids", "missing"}});  // nothing deleted: no new version
  EXPECT_EQ(r.version, "4");
  server_.PutList("d", "{\"lastMsgTime\":1}");  // changed by another device
  EXPECT_EQ(server_.Version(), 5);

  struct Case {
    const char* sent;
    const char* items;
  };
  // By now "a" was deleted and "c" stored in version 3, "b" deleted in 4 and "d" stored in 5.
  // Asking from 2 therefore gives all four, from 3 only "b" and "d", and from 5 nothing.
  const Case cases[] = {
      // Unknown versions get every live list.
      {"0", R"([{"id":"c","value":"{}"},{"id":"d","value":"{\"lastMsgTime\":1}"}])"},
      {"", R"([{"id":"c","value":"{}"},{"id":"d","value":"{\"lastMsgTime\":1}"}])"},
      {"x9", R"([{"id":"c","value":"{}"},{"id":"d","value":"{\"lastMsgTime\":1}"}])"},
      {"99", R"([{"id":"c","value":"{}"},{"id":"d","value":"{\"lastMsgTime\":1}"}])"},
      // A version it gave: what changed after it, deletions included.
      {"2", R"([{"deleted":true,"id":"a"},{"deleted":true,"id":"b"},{"id":"c","value":"{}"},)"
            R"({"id":"d","value":"{\"lastMsgTime\":1}"}])"},
      {"3", R"([{"deleted":true,"id":"b"},{"id":"d","value":"{\"lastMsgTime\":1}"}])"},
      {"5", R"([])"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sent);
    r = Fetch(c.sent);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.version, "5");
    // The bodies are compared as text, so the order of items and keys and the lack of blanks
    // matter too.
    EXPECT_EQ(r.body, std::string(R"({"listItems":)") + c.items + "}");
  }
  EXPECT_EQ(server_.Lists(),
            (std::map<std::string, std::string>{{"c", "{}"}, {"d", "{\"lastMsgTime\":1}"}}));
}

TEST_F(MassListServerTest, RefusesWhatIsNoListChange) {
  ASSERT_EQ(Call("PUT", kDocAB).status, 200);
  struct Case {
    const char* method;
    const char* body;
    const char* ids;
    int status;
  };
  // In the case with "x" and "y" the first item is valid and the second lacks a value; storing "x"
  // before checking "y" would show in the final count of lists. The ids " , " send a header that
  // holds no id, unlike nullptr, which sends none.
  const Case cases[] = {
      {"PUT", "not json", nullptr, 400},
      {"PUT", "[1]", nullptr, 400},
      {"PUT", R"({"items":[]})", nullptr, 400},
      {"PUT", R"({"listItems":{}})", nullptr, 400},
      {"PUT", R"({"listItems":[{"value":"{}"}]})", nullptr, 400},
      {"PUT", R"({"listItems":[{"id":"","value":"{}"}]})", nullptr, 400},
      {"PUT", R"({"listItems":[{"id":"x","value":"{}"},{"id":"y"}]})", nullptr, 400},
      {"PUT", R"({"listItems":[{"id":"x","value":{}}]})", nullptr, 400},
      {"DELETE", "", nullptr, 400},
      {"DELETE", "", " , ", 400},
      {"POST", "{}", nullptr, 405},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.body);
    httplib::Headers headers;
    if (c.ids)
      headers.emplace("X-Config-Ids", c.ids);
    const Reply r = Call(c.method, c.body, headers);
    EXPECT_EQ(r.status, c.status);
    // A refusal carries the version header too, still at the 2 made by the first PUT.
    EXPECT_EQ(r.version, "2");
  }
  EXPECT_EQ(server_.Version(), 2);
  EXPECT_EQ(server_.Lists().size(), 2u);
}

// The queue holds four faults: a 500, a body that is not JSON, and two cut answers. The first four
// calls use them up and the fifth is served normally.
TEST_F(MassListServerTest, ScriptedFaultsTakeOneRequestEachInOrder) {
  server_.InjectFault(MassListServer::kServerError);
  server_.InjectFault(MassListServer::kNotJson);
  server_.InjectFault(MassListServer::kCloseMidAnswer, 2);
  Reply r = Call("PUT", kDocAB);
  EXPECT_EQ(r.status, 500);
  EXPECT_TRUE(server_.Lists().empty());  // not applied
  r = Call("PUT", kDocAB);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.version, "1");
  EXPECT_EQ(r.body, "<html>Service Unavailable</html>");
  EXPECT_TRUE(server_.Lists().empty());  // not applied
  r = Call("PUT", kDocAB);
  EXPECT_EQ(r.status, 0);                 // the answer was cut
  EXPECT_EQ(server_.Lists().size(), 2u);  // but the change was applied
  r = Fetch("0");
  EXPECT_EQ(r.status, 0);
  r = Fetch("0");
  EXPECT_EQ(r.status, 200);
  // The cut PUT made version 2; the two refused before it made none.
  EXPECT_EQ(r.version, "2");
  // Three PUTs and two GETs: requests that met a fault are recorded as well, and the client must
  // not have repeated a cut one.
  EXPECT_EQ(server_.Requests().size(), 5u);
}

// What the host HTTP service's callback saw.
struct Seen {
  std::mutex lock;
  std::condition_variable done;
  bool called = false;
  int error = 0;
  int status = 0;
  std::string headers;
  std::string body;
};

// Copies the outcome into a Seen it does not own, which must therefore outlive the call.
class Callback : public IKelHttpCallback {
 public:
  explicit Callback(Seen* seen) : seen_(seen) {}
  bool OnResponse(KelHttpResult* result) override {
    std::lock_guard<std::mutex> guard(seen_->lock);
    seen_->error = result->error;
    // A transport failure brings no response, so status keeps its initial 0.
    if (result->response) {
      seen_->status = result->response->GetStatusCode();
      char buffer[1024] = {};
      result->response->GetHeaders(buffer, sizeof(buffer));
      seen_->headers = buffer;
      seen_->body = result->body ? result->body : "";
    }
    // The request is released only after the status, headers and body have been copied out.
    static_cast<IKelHttpService*>(
        kel::globalFrameworkV2()->GetFrameworkV1()->GetServiceRegistry()->GetService(2))
        ->ReleaseRequest(result->request);
    // Set and signalled under the lock, so the waiting test cannot miss it, nor return and destroy
    // the Seen while notify_all is still running.
    seen_->called = true;
    seen_->done.notify_all();
    return true;
  }

 private:
  Seen* seen_;
};

class MassListServerHostTest : public kelhost::HostFixture {
 protected:
  // Makes the asynchronous request look synchronous by waiting for the callback. An ASSERT that
  // fails here leaves only this helper, and the test goes on.
  void Send(int method, const std::string& header, const std::string& body, Seen* seen) {
    auto* http = dynamic_cast<IKelHttpService*>(
        kel::globalFrameworkV2()->GetFrameworkV1()->GetServiceRegistry()->GetService(2));
    ASSERT_NE(http, nullptr);
    IKelHttpRequest* request = http->CreateRequest();
    request->SetContentType("text/json");
    if (!header.empty())
      request->AddHeader(header.c_str(), kHttpHeaderFlag);
    if (!body.empty())
      request->SetBody(body.data(), body.size());
    const std::string url = server_.BaseUrl() + server_.Path() + "?epid=PC";
    ASSERT_TRUE(request->Send(url.c_str(), method, new Callback(seen), nullptr));
    std::unique_lock<std::mutex> lock(seen->lock);
    // The predicate covers an answer that arrives before the wait begins.
    ASSERT_TRUE(seen->done.wait_for(lock, std::chrono::seconds(20), [&] { return seen->called; }));
  }
  MassListServer server_{"u1"};
};

TEST_F(MassListServerHostTest, TheHostsMethodsReachTheApi) {
  Seen saved;
  Send(kHttpPut, "", kDocAB, &saved);
  EXPECT_EQ(saved.status, 200);
  // The line end is part of the search so that a version such as 20 would not match.
  EXPECT_NE(saved.headers.find("X-Config-Version: 2\r\n"), std::string::npos);
  Seen fetched;
  Send(kHttpGet, "X-Config-Version: 0", "", &fetched);
  EXPECT_EQ(fetched.status, 200);
  EXPECT_NE(fetched.body.find("\"id\":\"b\""), std::string::npos);
  Seen deleted;
  Send(kHttpDelete, "X-Config-Ids: a,b", "", &deleted);
  EXPECT_EQ(deleted.status, 200);
  EXPECT_TRUE(server_.Lists().empty());
  const auto requests = server_.Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].method, "PUT");
  EXPECT_EQ(requests[1].method, "GET");
  EXPECT_EQ(requests[2].method, "DELETE");
  EXPECT_EQ(requests[2].query, "epid=PC");

  // An answer cut short reaches the caller as a transport error without a response.
  server_.InjectFault(MassListServer::kCloseMidAnswer);
  Seen cut;
  Send(kHttpGet, "X-Config-Version: 0", "", &cut);
  EXPECT_NE(cut.error, 0);
  EXPECT_EQ(cut.status, 0);
}

}  // namespace
}  // namespace kelstub
