// The local service's server in this process, with desktop clients as real processes of
// a test client copied under the client's name into the test's own folder.
#include <gtest/gtest.h>
#include <json/json.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "TestClients.h"
#include "localservice/OmbrelAnswers.h"
#include "localservice/OmbrelHttpServer.h"
#include "platform/testkit/ChildProcess.h"
#include "platform/testkit/PageRequest.h"
#include "platform/win32/testing/TempFolder.h"

namespace ombrel {
namespace {

using kelhost::PageAnswer;
using kelhost::PageGet;
using ombreltest::Resolved;
using TestProcess = kelhost::ChildProcess;

// The server's options, the arguments of each client in "ok" mode and the checks computed here all
// take this value, so it can change only in this one place for all three.
constexpr char kConstant[] = "T3st-Ch3ck-C0n5t";
// A whole header line, not just an origin. The origin in it has to equal the entry StartServer
// puts into allowedOrigins, or every request sent with Get's default headers is answered 403.
constexpr char kPage[] = "Origin: https://pages.example";

// Turns a hexadecimal check into its upper-case twin. The cast to unsigned char is needed because
// toupper is undefined for negative values, which a plain char may hold.
std::string Upper(std::string text) {
  for (char& c : text)
    c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return text;
}

// Gives each test a folder of its own with a copy of the test client in it. SetUp starts neither a
// client nor the server: a test first starts the clients it wants, then calls StartServer with the
// options it needs, and only then may use Get, which reads the server's port.
class OmbrelServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // This one string is both the path the clients are started from and the clientPath given to
    // the server, so the two agree.
    clientExe_ = Resolved(folder_.path()) + "/Ombrel.exe";
    ASSERT_TRUE(kelhost::CopyProgram(KEL_OMBREL_TEST_CLIENT, clientExe_));
    // The link's target is relative, so it resolves inside the link's own folder. A client started
    // through it reads /proc/self/exe, which names the real file, and so still writes its
    // "started" mark into this folder.
    std::filesystem::create_symlink("Ombrel.exe", folder_.Native("ombrel.exe"));
  }

  // Replaces any server of an earlier call. An empty programFolder stands for the test's own
  // folder, where the client and its link lie; usedCheckBytes lets a test shrink the table of used
  // checks until it can be filled with a few requests.
  void StartServer(const std::string& programFolder = std::string(),
                   size_t usedCheckBytes = UsedChecks::kBytes) {
    OmbrelOptions options;
    options.usedCheckBytes = usedCheckBytes;
    options.checkConstant = kConstant;
    options.allowedOrigins = {"https://pages.example"};
    options.clientPath = clientExe_;
    options.programFolder = programFolder.empty() ? Resolved(folder_.path()) : programFolder;
    // A silent client never answers, so a list request can end only when the server stops waiting
    // for it. One second keeps that wait short.
    options.clientTimeoutMs = 1000;
    server_ = std::make_unique<OmbrelHttpServer>(options);
    // More threads than the four pages of the concurrent test, so that their requests can really
    // overlap in the server.
    server_->SetThreads(8);
    // Port 0 lets the system pick a free port, so tests running side by side do not collide; the
    // real one is read from GetPort afterwards.
    ASSERT_TRUE(server_->Listen("127.0.0.1", 0));
    ASSERT_TRUE(server_->Start());
  }

  // Starts a client process; answers its port.
  int Client(const std::vector<std::string>& args) {
    // The process is stored before it starts, so a test can read the pid of the client it just
    // started from clients_.back(). Holding it by pointer keeps the object in place when the
    // vector grows.
    clients_.push_back(std::make_unique<TestProcess>());
    return ombreltest::StartClient(*clients_.back(), clientExe_, args);
  }
  int OkClient(const char* uin, const char* mobile, const char* token) {
    return Client({"ok", kConstant, uin, mobile, token});
  }

  // Asks as the allowed page unless other header lines are given; an empty list sends neither
  // Origin nor Referer.
  PageAnswer Get(const std::string& target, const std::vector<std::string>& headers = {kPage}) {
    return PageGet(server_->GetPort(), target, headers);
  }

  // The values go into the URL as they are, without percent-encoding, so pass only characters a
  // query can hold. An empty callback leaves the parameter out altogether, and the answer then
  // starts directly with "(".
  static std::string UinListTarget(const std::string& v,
                                   const std::string& check,
                                   const std::string& callback = "cb") {
    return "/getUinList?v=" + v + "&check=" + check +
           (callback.empty() ? "" : "&callback=" + callback);
  }
  static std::string UinListCheck(const std::string& v) {
    return Md5Hex(UinListCheckText(v, kConstant));
  }
  // The pkv goes into the check but is not sent as a parameter, so the request succeeds only if
  // the server still holds the same one. The uin is both sent and part of the check, which ties a
  // check to one user.
  static std::string TokenTarget(const std::string& v,
                                 const std::string& pkv,
                                 const std::string& uin,
                                 const std::string& callback = "cb") {
    return "/getAccessToken?v=" + v + "&uin=" + uin +
           "&check=" + Md5Hex(AccessTokenCheckText(v, pkv, kConstant, uin)) +
           "&callback=" + callback;
  }
  // Takes what lies between the first "(" and the last character: for "cb({}\n)" the size is 7 and
  // the parenthesis is at 2, so 3 characters, "{}\n", are parsed. The size test keeps the
  // subtraction from wrapping around when the body ends at the parenthesis. A body that does not
  // parse, or holds no pkv, gives an empty string.
  static std::string PkvOf(const PageAnswer& answer) {
    const size_t open = answer.body.find('(');
    Json::Value value;
    Json::Reader reader;
    if (open == std::string::npos || answer.body.size() < open + 2 ||
        !reader.parse(answer.body.substr(open + 1, answer.body.size() - open - 2), value))
      return std::string();
    return value["pkv"].asString();
  }
  // Refusals such as 401 are expected as HTTP 200 too, with the failure only in the body's
  // statusCode. The body is compared whole, so the order of the members and the newline before ")"
  // are part of what is tested.
  static void ExpectJsonp(const PageAnswer& answer, const std::string& body) {
    EXPECT_TRUE(answer.answered);
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.reason, "ok");
    // A missing header compares as an empty text and fails the expectation, where at() alone would
    // throw.
    EXPECT_EQ(answer.headers.count("content-type") ? answer.headers.at("content-type") : "",
              "text/json; charset=UTF-8");
    // A page's <script> runs it only when the browser may sniff it.
    EXPECT_EQ(answer.headers.count("x-content-type-options"), 0u);
    EXPECT_EQ(answer.body, body);
  }

  // Declared first and so destroyed last, after the clients that run from the executable in it.
  kel::win32::testing::TempFolder folder_;
  std::string clientExe_;
  std::vector<std::unique_ptr<TestProcess>> clients_;
  std::unique_ptr<OmbrelHttpServer> server_;  // goes before the clients
};

TEST_F(OmbrelServiceTest, ListsClientsInOrderSkipsSilentAndFailingOnesAndHandsOutTokens) {
  struct Started {
    int pid;
    const char* entry;
  };
  // Each expected entry is kept with its process id, because ids need not grow in the order of
  // starting; sorting by id then gives the order expected in the list.
  std::vector<Started> answering;
  ASSERT_GT(OkClient("10001", "13800000001", "token-a"), 0);
  answering.push_back({clients_.back()->pid(), R"({"mobile":"13800000001","uin":"10001"})"});
  ASSERT_GT(Client({"status500"}), 0);
  ASSERT_GT(Client({"silent"}), 0);
  // This mode reports port 0 by design, so 0 is the right result here, while the other modes must
  // give a real port.
  ASSERT_EQ(Client({"none"}), 0);
  ASSERT_GT(OkClient("10002", "13800000002", "token-b"), 0);
  answering.push_back({clients_.back()->pid(), R"({"mobile":"13800000002","uin":"10002"})"});
  StartServer();
  // Discovery goes by increasing process id.
  std::sort(answering.begin(), answering.end(),
            [](const Started& a, const Started& b) { return a.pid < b.pid; });

  const PageAnswer list = Get(UinListTarget("8f3a", UinListCheck("8f3a")));
  // The value is not known beforehand, so it is read from the answer and put into the expected
  // text. It must be checked for being empty first, since stoi throws on text without a number.
  const std::string pkv = PkvOf(list);
  ASSERT_FALSE(pkv.empty()) << list.body;
  const int pkvValue = std::stoi(pkv);
  EXPECT_TRUE(pkvValue >= 0 && pkvValue <= 32767) << pkv;
  ExpectJsonp(list, "cb({\"pkv\":\"" + pkv + "\",\"status\":\"success\",\"statusCode\":\"200\"," +
                        "\"uinList\":[" + answering[0].entry + "," + answering[1].entry + "]}\n)");

  // The same check again, and its upper-case twin, fail however right the fields are.
  ExpectJsonp(Get(UinListTarget("8f3a", UinListCheck("8f3a"))),
              "cb({\"status\":\"failure\",\"statusCode\":\"401\",\"uinList\":[]}\n)");
  ExpectJsonp(Get(UinListTarget("8f3a", Upper(UinListCheck("8f3a")))),
              "cb({\"status\":\"failure\",\"statusCode\":\"401\",\"uinList\":[]}\n)");

  struct TokenCase {
    const char* name;
    std::string target;
    std::string body;
  };
  // The order matters: the last row repeats the first row's target exactly and is refused only
  // because that one ran before. The other rows each use a v of their own. All rely on the pkv of
  // the first list still being valid, so the two refused list requests above must not have
  // replaced it. An unknown uin passes its check and gives -1, unlike the 401 of a wrong one.
  const std::vector<TokenCase> tokens = {
      {"known uin", TokenTarget("1", pkv, "10002"),
       "cb({\"status\":\"success\",\"statusCode\":\"200\",\"token\":\"token-b\",\"uin\":"
       "\"10002\"}\n)"},
      {"other known uin", TokenTarget("2", pkv, "10001", "x.y"),
       "x.y({\"status\":\"success\",\"statusCode\":\"200\",\"token\":\"token-a\",\"uin\":"
       "\"10001\"}\n)"},
      {"unknown uin", TokenTarget("3", pkv, "99999"),
       "cb({\"status\":\"success\",\"statusCode\":\"-1\",\"token\":[],\"uin\":\"99999\"}\n)"},
      {"stale challenge", TokenTarget("4", "", "10001"),
       "cb({\"status\":\"failure\",\"statusCode\":\"401\",\"token\":[],\"uin\":\"10001\"}\n)"},
      {"check used before", TokenTarget("1", pkv, "10002"),
       "cb({\"status\":\"failure\",\"statusCode\":\"401\",\"token\":[],\"uin\":\"10002\"}\n)"},
  };
  for (const TokenCase& c : tokens) {
    SCOPED_TRACE(c.name);
    ExpectJsonp(Get(c.target), c.body);
  }
}

// The desktop client's own service answers only calls that carry its check.
TEST_F(OmbrelServiceTest, TheClientAnswersOnlyCallsWithItsCheck) {
  // No local service runs in this test; the requests go straight to the client's port.
  const int port = OkClient("10001", "13800000001", "token-a");
  ASSERT_GT(port, 0);
  // The port is part of the text, so a check made for one client does not fit another that listens
  // elsewhere.
  auto check = [port](const char* v, const char* action) {
    return Md5Hex(std::string(v) + action + kConstant + std::to_string(port));
  };
  struct Case {
    const char* name;
    std::string target;
    long status;
    const char* body;
    std::vector<std::string> headers = {};
  };
  // The rows that vary the Host header share this correct target, so their 403 can come from the
  // host alone.
  const std::string token = "/getUserToken?v=7&check=" + check("7", kUserTokenAction);
  const std::string portText = std::to_string(port);
  // Rows differ from a good request in one point where possible. For "no v" the check is computed
  // over an empty v, so it is the missing parameter that is refused. In the row for another port a
  // "1" is put before the number: 40000 becomes 140000.
  const std::vector<Case> cases = {
      {"user information", "/getUserInfo?v=12&check=" + check("12", kUserInfoAction), 200,
       "{\"mobile\":\"13800000001\",\"uin\":\"10001\"}\n"},
      {"token under the loopback name", token, 200, "token-a", {"Host: LocalHost:" + portText}},
      // A page whose own name was rebound to 127.0.0.1 reaches the port under that name.
      {"token for a rebound host name", token, 403, "", {"Host: evil.example:" + portText}},
      {"token for the address without its port", token, 403, "", {"Host: 127.0.0.1"}},
      {"token for another port", token, 403, "", {"Host: 127.0.0.1:1" + portText}},
      {"information for a rebound host name",
       "/getUserInfo?v=12&check=" + check("12", kUserInfoAction),
       403,
       "",
       {"Host: evil.example:" + portText}},
      {"token, check in capitals", "/getUserToken?v=7&check=" + Upper(check("7", kUserTokenAction)),
       200, "token-a"},
      {"check of the other action", "/getUserToken?v=7&check=" + check("7", kUserInfoAction), 403,
       ""},
      {"check of another port",
       "/getUserInfo?v=12&check=" + Md5Hex(std::string("12") + kUserInfoAction + kConstant + "1"),
       403, ""},
      {"no check", "/getUserInfo?v=12", 403, ""},
      {"no v", "/getUserInfo?check=" + check("", kUserInfoAction), 403, ""},
      {"repeated check", "/getUserInfo?v=12&check=" + check("12", kUserInfoAction) + "&check=0",
       403, ""},
      {"other path", "/getUinList?v=12&check=" + check("12", "getUinList"), 404, ""},
  };
  for (const Case& c : cases) {
    const PageAnswer answer = PageGet(port, c.target, c.headers);
    EXPECT_EQ(answer.status, c.status) << c.name;
    EXPECT_EQ(answer.body, c.body) << c.name;
  }
}

// With no client running, statusCode -1 shows that a check passed and 401 that it did not. The
// upper-case check goes first here and its lower-case twin is then refused, so used checks are
// remembered without regard to case, whichever form came first.
TEST_F(OmbrelServiceTest, UpperCaseChecksPassOnceAndTokensBeforeAnyListUseAnEmptyChallenge) {
  StartServer();
  const std::string upper = Upper(UinListCheck("7"));
  // No client runs: the check passes, and the list is empty.
  ExpectJsonp(Get(UinListTarget("7", upper, "")),
              "({\"status\":\"failure\",\"statusCode\":\"-1\",\"uinList\":[]}\n)");
  ExpectJsonp(Get(UinListTarget("7", UinListCheck("7"), "")),
              "({\"status\":\"failure\",\"statusCode\":\"401\",\"uinList\":[]}\n)");
  // The list without clients carried no pkv and left the challenge empty, so a check over an empty
  // pkv passes. Only the search for the uin then fails, hence -1.
  ExpectJsonp(
      Get(TokenTarget("5", "", "10001")),
      "cb({\"status\":\"success\",\"statusCode\":\"-1\",\"token\":[],\"uin\":\"10001\"}\n)");
  ExpectJsonp(Get("/getUinList?v=7&callback=cb"),
              "cb({\"status\":\"failure\",\"statusCode\":\"401\",\"uinList\":[]}\n)");
}

// A client that answers 200 with something other than JSON still takes a place in the list, as
// null, whereas one that never finishes its answer takes none.
TEST_F(OmbrelServiceTest, ClientAnswersThatAreNoJsonGiveNullAndEndlessOnesAreSkipped) {
  ASSERT_GT(Client({"endless"}), 0);
  ASSERT_GT(Client({"notjson"}), 0);
  StartServer();
  const PageAnswer list = Get(UinListTarget("1", UinListCheck("1")));
  const std::string pkv = PkvOf(list);
  ExpectJsonp(list, "cb({\"pkv\":\"" + pkv +
                        "\",\"status\":\"success\",\"statusCode\":\"200\",\"uinList\":[null]}\n)");
  // The service keeps serving.
  ExpectJsonp(Get("/newinstance?callback=cb", {kPage}),
              "cb({\"status\":\"success\",\"statusCode\":\"200\"}\n)");
}

TEST_F(OmbrelServiceTest, OtherPagesAreForbiddenAndOtherPathsNotFound) {
  StartServer();
  const std::string port = std::to_string(server_->GetPort());
  struct Case {
    const char* name;
    std::string target;
    std::vector<std::string> headers;
    long status;
    const char* reason;
  };
  // Origin and host are judged before the path, and the path before any check: no row sends a
  // check, yet the foreign ones get 403 and the allowed ones 404. Paths must match exactly,
  // including case and a trailing slash.
  const std::vector<Case> cases = {
      {"other origin", "/getUinList", {"Origin: https://evil.example"}, 403, "Forbidden"},
      {"no origin or referer", "/newinstance", {}, 403, "Forbidden"},
      {"rebound host", "/getUinList", {kPage, "Host: evil.example:" + port}, 403, "Forbidden"},
      {"forbidden before not found", "/other", {"Origin: https://evil.example"}, 403, "Forbidden"},
      {"referer of the page",
       "/other",
       {"Referer: https://pages.example/a.html"},
       404,
       "Not Found"},
      {"other path", "/getUinList/", {kPage}, 404, "Not Found"},
      {"path in other case", "/GetUinList", {kPage}, 404, "Not Found"},
      {"root", "/", {kPage, "Host: localhost:" + port}, 404, "Not Found"},
  };
  for (const Case& c : cases) {
    const PageAnswer answer = Get(c.target, c.headers);
    EXPECT_EQ(answer.status, c.status) << c.name;
    EXPECT_EQ(answer.reason, c.reason) << c.name;
    EXPECT_EQ(answer.body, "") << c.name;
  }
  EXPECT_FALSE(std::filesystem::exists(folder_.Native("started")))
      << "a refused /newinstance starts nothing";
}

TEST_F(OmbrelServiceTest, NewInstanceStartsTheClientBesideTheProgramOrFails) {
  kel::win32::testing::TempFolder empty;
  struct Case {
    const char* name;
    std::string folder;
    const char* body;
  };
  // The last folder's name alone has 260 characters, so the path is over the limit before the
  // client's name is added.
  const std::vector<Case> cases = {
      {"client beside", Resolved(folder_.path()),
       "({\"status\":\"success\",\"statusCode\":\"200\"}\n)"},
      {"no client there", Resolved(empty.path()),
       "({\"status\":\"failure\",\"statusCode\":\"401\"}\n)"},
      {"path beyond 260 characters", Resolved(empty.path()) + "/" + std::string(260, 'd'),
       "({\"status\":\"failure\",\"statusCode\":\"401\"}\n)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Ends the previous server before the next one is built; the assignment in StartServer alone
    // would build the new one first.
    server_.reset();
    StartServer(c.folder);
    ExpectJsonp(Get("/newinstance"), c.body);
  }
  // The client started from its link beside the program left its mark there.
  for (int i = 0; i < 400 && !std::filesystem::exists(folder_.Native("started")); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The client starts as a separate process, so its mark may come after the answer. The loop waits
  // at most 400 times 10 ms, about 4 seconds. Only the first case can leave the mark, as the other
  // two name different folders.
  EXPECT_TRUE(std::filesystem::exists(folder_.Native("started")));
}

TEST_F(OmbrelServiceTest, MalformedRequestsGetAClearAnswerAndTheServiceKeepsServing) {
  StartServer();
  const int port = server_->GetPort();
  // These requests are written out by hand, so they must bring the Host line with the real port
  // and the page's Origin themselves to get past the 403.
  const std::string host = "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
  const std::string page = std::string(kPage) + "\r\n";
  struct Case {
    const char* name;
    std::string raw;
    const char* statusLine;
    const char* bodyHolds;  // a text the answer holds besides
  };
  // The last row is well formed, and HTTP/1.1 would keep its connection open, so it asks for the
  // connection to be closed after the answer.
  const std::vector<Case> cases = {
      {"garbage request line", "HELLO\r\n\r\n", "HTTP/1.1 400", ""},
      {"broken percent-encoding", "GET /getUinList?check=%zz HTTP/1.1\r\n" + host + page + "\r\n",
       "HTTP/1.1 400", ""},
      {"oversized query",
       "GET /getUinList?v=" + std::string(5000, 'a') + " HTTP/1.1\r\n" + host + page + "\r\n",
       "HTTP/1.1 414", ""},
      {"oversized header",
       "GET / HTTP/1.1\r\n" + host + "X-Big: " + std::string(70000, 'b') + "\r\n\r\n",
       "HTTP/1.1 431", ""},
      {"repeated check counts as absent",
       "GET /getUinList?v=1&check=" + UinListCheck("1") + "&check=x&callback=cb HTTP/1.1\r\n" +
           host + page + "Connection: close\r\n\r\n",
       "HTTP/1.1 200 ok", "\"statusCode\":\"401\""},
  };
  for (const Case& c : cases) {
    const std::string answer = kelhost::RawExchange(port, c.raw);
    EXPECT_EQ(answer.compare(0, strlen(c.statusLine), c.statusLine), 0)
        << c.name << ": " << answer.substr(0, 80);
    // An empty bodyHolds is found in any text, so for those rows only the status line counts.
    EXPECT_NE(answer.find(c.bodyHolds), std::string::npos) << c.name << ": " << answer;
  }
  // The repeated-check row above already sent this very check. It must still pass here, giving -1
  // and not 401, so a check that counts as absent may not be recorded as used.
  ExpectJsonp(Get(UinListTarget("1", UinListCheck("1"))),
              "cb({\"status\":\"failure\",\"statusCode\":\"-1\",\"uinList\":[]}\n)");
}

// A page's check, once used, is not taken again while it is among the newest kept values:
// no number of values that can be no digest, however long, pushes it out.
TEST_F(OmbrelServiceTest, AUsedCheckStaysRefusedAfterAFloodOfOtherChecks) {
  // Room for exactly four values: the replayed check and the three wrong digests sent later. A
  // fourth wrong digest could push the replayed one out, so the loop's count and this factor
  // belong together.
  StartServer(std::string(), 4 * UsedChecks::kBytesPerValue);
  const std::string failed = "cb({\"status\":\"failure\",\"statusCode\":\"401\",\"uinList\":[]}\n)";
  const std::string used = UinListTarget("replayed", UinListCheck("replayed"));
  // No client runs: a check that passes gives the empty list.
  ExpectJsonp(Get(used), "cb({\"status\":\"failure\",\"statusCode\":\"-1\",\"uinList\":[]}\n)");
  for (int i = 0; i < 300; ++i) {
    // The letters run from 'g' to 'z' and so are never hexadecimal digits; for i = 25 the value is
    // 3000 times 'l' followed by "25". The length stays below the 5000 characters that another
    // test expects to be refused with 414, so these values do reach the check.
    const std::string junk = std::string(3000, static_cast<char>('g' + i % 20)) + std::to_string(i);
    ExpectJsonp(Get(UinListTarget("x" + std::to_string(i), junk)), failed);
  }
  // Wrong values of the digest's form are kept beside it, up to the table's room.
  for (int i = 0; i < 3; ++i)
    ExpectJsonp(Get(UinListTarget("y", Md5Hex("wrong " + std::to_string(i)))), failed);
  // Both spellings are tried, since the kept value has to match whatever the case of its digits.
  ExpectJsonp(Get(used), failed);
  ExpectJsonp(Get(UinListTarget("replayed", Upper(UinListCheck("replayed")))), failed);
}

// Requests of every kind at once on the server's threads: each gets its own right answer.
TEST_F(OmbrelServiceTest, ConcurrentRequestsShareTheListChallengeAndUsedChecksSafely) {
  ASSERT_GT(OkClient("10001", "13800000001", "token-a"), 0);
  StartServer();
  const std::string entry = R"({"mobile":"13800000001","uin":"10001"})";
  // The threads only count mismatches; the total is judged once, after they have ended.
  std::atomic<int> wrong{0};
  std::vector<std::thread> pages;
  for (int t = 0; t < 4; ++t) {
    // t is copied because the loop changes it while the threads run. The rest is captured by
    // reference and lives until the joins below.
    pages.emplace_back([&, t] {
      for (int i = 0; i < 6; ++i) {
        // Thread and turn together, such as "2-5", make each v unique, so a list check can be
        // refused only through this thread's own repetition below.
        const std::string v = std::to_string(t) + "-" + std::to_string(i);
        const PageAnswer list = Get(UinListTarget(v, UinListCheck(v)));
        const std::string pkv = PkvOf(list);
        if (list.body != "cb({\"pkv\":\"" + pkv +
                             "\",\"status\":\"success\",\"statusCode\":\"200\",\"uinList\":[" +
                             entry + "]}\n)")
          ++wrong;
        if (Get(UinListTarget(v, UinListCheck(v))).body.find("\"401\"") == std::string::npos)
          ++wrong;
        // The second request sends no Origin or Referer, so 403 and 404 answers are mixed in among
        // the lists and tokens.
        if (Get("/nothing").status != 404 || Get("/nothing", {}).status != 403)
          ++wrong;
        // Another thread may have drawn a newer challenge since: the token then fails
        // its check, and otherwise it is the client's.
        const std::string token = Get(TokenTarget(v, pkv, "10001")).body;
        // For example, this thread gets its pkv, another thread's list draws the next one, and the
        // check made with the first is then refused with 401. Both outcomes are right; any other
        // body is not.
        if (token.find("\"token-a\"") == std::string::npos &&
            token.find("\"statusCode\":\"401\"") == std::string::npos)
          ++wrong;
      }
    });
  }
  // The threads use the server and the locals above, so they must end before the count is read and
  // the fixture is torn down.
  for (std::thread& page : pages)
    page.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace ombrel
