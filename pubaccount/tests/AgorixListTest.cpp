// The account platform's request frame, the public-account list with its cache and logo
// downloads, and the account portraits, against a loopback account platform.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include "platform/loopback/LoopbackHttpServer.h"
#include "platform/testkit/HostFixture.h"
#include "platform/win32/control/Win32Control.h"
#include "pubaccount/biz/AgorixList.h"
#include "pubaccount/biz/AgorixPortrait.h"
#include "pubaccount/biz/AgorixRequest.h"
#include "pubaccount/util/AgorixUtil.h"
#include "toolkit/TextConv.h"
#include "toolkit/UserPath.h"

namespace {

namespace fs = std::filesystem;
using agorix::AgorixList;
using agorix::AgorixPortraits;

// The loopback server is scripted and its recorded requests are filtered by this path. It must
// equal the path the list request is posted to, or AnswerList sets up an answer that is not the
// one fetched.
constexpr const char* kApi = "/interface/index.php";

// One publicaccounts entry of a scripted reply. It stays an aggregate so that tests can write {id,
// name, logo} and let intro and type fall back to their defaults, or add both as the weather
// account does.
struct Account {
  std::string paUuid;
  std::string name;
  std::string logo;  // URL
  std::string intro = "简介";
  std::string type = "6";
};

// Builds a list reply with one timestamp and one publicaccounts element per account, in the order
// given. Only the logo is escaped, since a URL may hold an ampersand; ids, names, intros and types
// go in raw, so callers must pass text that is already valid inside XML.
std::string ListReplyText(const std::string& timestamp, const std::vector<Account>& accounts) {
  std::string text =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><body><generalinfo>"
      "<msgname>queryusersub</msgname><timestamp>" +
      timestamp + "</timestamp></generalinfo>";
  for (const Account& a : accounts) {
    text += "<publicaccounts><pa_uuid>" + a.paUuid + "</pa_uuid><name>" + a.name + "</name><logo>" +
            XmlEscapeUtf8(a.logo.c_str()) + "</logo><intro>" + a.intro + "</intro><accounttype>" +
            a.type + "</accounttype></publicaccounts>";
  }
  return text + "</body>";
}

// The biz side of the list, recording what it is handed (queue 2; read after WaitIdle).
class RecordingHost : public agorix::IAgorixListHost {
 public:
  void OnAgorixListLoaded(std::vector<IKelFriendInfo*> items) override {
    std::lock_guard<std::mutex> hold(lock);
    loaded.push_back(std::move(items));
  }
  void RegisterMsgHandlers() override {
    std::lock_guard<std::mutex> hold(lock);
    ++registered;
  }
  void DownloadPortraits(std::map<std::string, std::string> urlById) override {
    std::lock_guard<std::mutex> hold(lock);
    portraits.push_back(std::move(urlById));
  }
  std::mutex lock;
  // One element per delivery, so the outer size tells how often the list reached the UI side and
  // the inner size how many accounts it held.
  std::vector<std::vector<IKelFriendInfo*>> loaded;
  int registered = 0;
  std::vector<std::map<std::string, std::string>> portraits;
};

// Gives each test its own loopback server, recording host and list. A test scripts answers first,
// runs list calls through OnWorker, then compares the recorded requests, the host's data and the
// files on disk.
class AgorixPlatformTest : public kelhost::HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    // The server has to exist before the settings are written, because platformAddress is built
    // from its base URL. The list is made last, when address, number and logon header are in
    // place.
    server_ = std::make_unique<kelstub::LoopbackHttpServer>();
    ASSERT_TRUE(kelhost::SetServerSetting("platformAddress", server_->BaseUrl() + "/"));
    ASSERT_TRUE(kelhost::SetServerSetting("platformNumber", "12590"));
    ASSERT_TRUE(kelhost::SetLogonHeader("X-Kel-Logon: test-session"));
    NewList();
  }
  void TearDown() override {
    // Order matters: pending transfers and posts are drained while their targets still exist, then
    // the list goes before the host it points to, then the server, and the base fixture last.
    kelhost::WaitIdle();
    list_.reset();
    server_.reset();
    HostFixture::TearDown();
  }

  // A list as a fresh start of the plug-in sees it (the host keeps its data).
  void NewList() {
    // Work still queued for the old list is finished first, so that none of it calls into the
    // recording host replaced by the next line. The new host starts with zero counts, which is why
    // tests that call this in a loop can expect exactly one delivery per round.
    kelhost::WaitIdle();
    host_ = std::make_unique<RecordingHost>();
    list_ = std::make_unique<AgorixList>(host_.get());
  }
  // Runs on queue 2, then waits for the HTTP transfers and what they post.
  void OnWorker(const std::function<void()>& fn) {
    kelhost::RunOnQueue(2, fn);
    kelhost::WaitIdle();
  }
  void AnswerList(const std::string& body, int status = 200) { AnswerPath(kApi, body, status); }
  void AnswerPath(const std::string& path, const std::string& body, int status) {
    kelstub::HttpScriptedAnswer answer;
    answer.status = status;
    answer.body = body;
    server_->Answer(path, answer);
  }
  // Returns the matching requests in recorded order. The server outlives NewList, so counts add up
  // over a whole test: a second start shows up as a second entry, not as a first one.
  std::vector<kelstub::HttpRecordedRequest> Requests(const std::string& path) {
    std::vector<kelstub::HttpRecordedRequest> out;
    for (const auto& r : server_->Requests()) {
      if (r.path == path)
        out.push_back(r);
    }
    return out;
  }
  // Fixed to account 10001. Tests that set another owner cannot use the path helpers below and
  // compare AllFiles snapshots instead.
  std::wstring UserFolder() { return GetAccountDataPath("10001"); }
  // Takes the normalised id, not the one in the reply: "newsdesk" gives
  // Agorix/newsdesk/newsdesk.jpg below the user folder.
  std::string LogoPath(const std::string& id) {
    return WideToUtf8((UserFolder() + L"Agorix/" + Utf8ToWide(id.c_str()) + L"/" +
                       Utf8ToWide(id.c_str()) + L".jpg")
                          .c_str());
  }
  // Portraits lie flat in one folder, unlike logos, which get a folder per account. The id is
  // again the normalised one.
  std::string PortraitFile(const std::string& id) {
    return WideToUtf8(
        (UserFolder() + L"AgorixPortraits/" + Utf8ToWide(id.c_str()) + L".dat").c_str());
  }
  // A file that cannot be opened reads as an empty string, so comparing with non-empty content
  // also proves that the file exists. Binary mode keeps the bytes unchanged, which the portrait
  // prefix needs.
  static std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Every file the test run left anywhere below the host's data root.
  std::vector<std::string> AllFiles() {
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(dataRoot())) {
      if (entry.is_regular_file())
        files.push_back(entry.path().string());
    }
    // Directory iteration has no defined order; sorting lets two snapshots be compared with a
    // plain equality. Folders are not listed, so a newly made empty folder does not show here.
    std::sort(files.begin(), files.end());
    return files;
  }
  // Reads the ids from the host's own friend data, which outlives the AgorixList, so it shows
  // whether a second start replaced the entries or added to them.
  std::vector<std::string> HostListIds() {
    std::vector<std::string> ids;
    IKelPublicAccountList* list = agorix::FriendListData()->GetPublicAccountList();
    for (int i = 0; i < list->GetCount(); ++i)
      ids.push_back(list->GetItem(i)->GetUserId());
    return ids;
  }

  // Members are destroyed in reverse order, so the list is gone before the host whose raw pointer
  // it was given, even when TearDown did not reset it.
  std::unique_ptr<kelstub::LoopbackHttpServer> server_;
  std::unique_ptr<RecordingHost> host_;
  std::unique_ptr<AgorixList> list_;
};

// The request frame.

TEST(AgorixRequestFrame, IdentityNumberDropsTheCountryCodeOfThirteenDigitNumbers) {
  // Both conditions must hold: thirteen digits and a leading 86. 8613800000001 loses its first two
  // digits and becomes 13800000001, while thirteen digits starting with 85 and fourteen starting
  // with 86 pass through unchanged, as does an empty number.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"8613800000001", "13800000001"},
      {"13800000001", "13800000001"},
      {"8513800000001", "8513800000001"},
      {"86138000000012", "86138000000012"},
      {"", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.second, agorix::IdentityNumber(c.first)) << c.first;
}

TEST_F(AgorixPlatformTest, LocalTimeTextHasThePlatformsForm) {
  // The fraction is written without padding: 7 milliseconds appear as .7 and not as .007, and zero
  // as a single 0. The offset is the fixed text +08:00.
  const std::string text = agorix::LocalTimeNowText();
  EXPECT_TRUE(std::regex_match(
      text, std::regex("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\\.(0|[1-9][0-9]{0,2})"
                       "\\+08:00")))
      << text;
}

TEST(AgorixRequestFrame, DocumentsListTheirFieldsInOrderAsEscapedText) {
  // The fields follow generalinfo in the order of the argument list, not sorted, and all five XML
  // special characters are replaced. The number is put behind tel:+86 as it stands, so a number
  // that already starts with 86 shows those digits twice.
  EXPECT_EQ(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><body><generalinfo><msgname>getpremessage"
      "</msgname><version>1.0.0</version><userid>tel:+868613800000001</userid></generalinfo>"
      "<pa_uuid>a&lt;b&gt;&amp;&quot;&apos;</pa_uuid><timestamp>t</timestamp><order>1</order>"
      "<pagesize>10</pagesize><pagenum>1</pagenum><number>20</number></body>",
      agorix::BuildRequestDocument("getpremessage", "8613800000001",
                                   {{"pa_uuid", "a<b>&\"'"},
                                    {"timestamp", "t"},
                                    {"order", "1"},
                                    {"pagesize", "10"},
                                    {"pagenum", "1"},
                                    {"number", "20"}}));
  // The user id element is written also without a number.
  EXPECT_NE(std::string::npos,
            agorix::BuildRequestDocument("addsubscribe", "", {}).find("<userid>tel:+86</userid>"));
}

TEST(AgorixRequestFrame, FetchesOnlyHttpAddresses) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"http://cdn.example/a.jpg", true},
      {"HTTPS://cdn.example/a.jpg", true},
      {"file:///etc/passwd", false},
      {"ftp://cdn.example/a.jpg", false},
      {"javascript:alert(1)", false},
      {"http:///x", false},
      {"http://", false},
      {"http://a b/x", false},
      {"http://a\r\nHost: b/", false},
      {"", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.second, agorix::IsHttpUrl(c.first)) << c.first;
}

TEST_F(AgorixPlatformTest, ListRequestCarriesTheFrameHeadersAndCutIdentity) {
  // The thirteen-digit number makes the two forms of the identity differ: the userid in the body
  // keeps the stored digits behind +86, while the identity header is built from the cut number
  // 13800000001.
  ASSERT_TRUE(kelhost::SetOwnerRecord({{"userId", "10001"}, {"mobile", "8613800000001"}}));
  AnswerList(ListReplyText("20261201", {}));
  OnWorker([&] { list_->RequestAgorixList(); });

  const auto posts = Requests(kApi);
  // Stops the test here if nothing was posted, since indexing an empty vector on the next line
  // would be undefined.
  ASSERT_EQ(1u, posts.size());
  const auto& post = posts[0];
  EXPECT_EQ("POST", post.method);
  EXPECT_EQ(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><body><generalinfo><msgname>queryusersub"
      "</msgname><version>1.0.0</version><userid>tel:+868613800000001</userid></generalinfo>"
      "<timestamp>0</timestamp><order>0</order><pagesize>100</pagesize><pagenum>1</pagenum>"
      "</body>",
      post.body);
  EXPECT_EQ("\"tel:+8613800000001\"", post.Header("X-3GPP-Intended-Identity"));
  EXPECT_EQ("gzip", post.Header("Accept-Encoding"));
  EXPECT_NE(std::string::npos, post.Header("Content-Type").find("text/xml"));
  EXPECT_EQ("test-session", post.Header("X-Kel-Logon"));
  // A list completion always lets the message handlers in.
  EXPECT_EQ(1, host_->registered);
  // The logon value has just been seen in the request headers, so this checks that sending it
  // leaves no trace of it in the log.
  for (const auto& line : kelhost::TakeLogLines())
    EXPECT_EQ(std::string::npos, line.text.find("test-session")) << line.text;
}

// The list, its cache and its timestamp.

TEST_F(AgorixPlatformTest,
       FirstStartFillsTheHostListCacheAndLogosThenASecondStartAsksIncrementally) {
  // A stored timestamp without a cache file is not used.
  agorix::FriendListData()->GetAddressBookInfo()->SetPublicListTimestamp("20260101");
  AnswerPath("/logo/a.jpg", "JPEG-A", 200);
  AnswerPath("/logo/b.jpg", "JPEG-B", 200);
  AnswerList(ListReplyText("20261201",
                           {{"sip:12590NewsDesk@pa.example", "新闻", server_->Url("/logo/a.jpg")},
                            {"pub:Weather", "天气", server_->Url("/logo/b.jpg"), "晴", "5"}}));
  OnWorker([&] { list_->StartUp(); });

  const auto posts = Requests(kApi);
  ASSERT_EQ(1u, posts.size());
  EXPECT_NE(std::string::npos, posts[0].body.find("<timestamp>0</timestamp>"));

  // Host entries with normalised ids and the fixed properties.
  EXPECT_EQ((std::vector<std::string>{"newsdesk", "weather"}), HostListIds());
  IKelFriendInfo* weather = agorix::FriendListData()->GetPublicAccountList()->GetItem(1);
  EXPECT_STREQ("9999980", weather->GetGroupId());
  EXPECT_STREQ("FriendList", weather->GetTypeName());
  EXPECT_STREQ("天气", weather->GetNickname());
  EXPECT_STREQ("晴", weather->GetImpresa());
  EXPECT_STREQ("5", weather->GetAccountKind());

  // The timestamp is stored in the host and held; the cache holds the reply.
  EXPECT_STREQ("20261201",
               agorix::FriendListData()->GetAddressBookInfo()->GetPublicListTimestamp());
  // Read back through the same compressed text format the list writes, because the raw file bytes
  // would not contain the name in readable form.
  const std::wstring cache =
      agorix::LoadCompressedTextFile(UserFolder() + L"Agorix/" + agorix::kListCacheName);
  EXPECT_NE(std::wstring::npos, cache.find(L"<name>新闻</name>"));

  // Logos came one at a time, without the logon header, into the account folders.
  const auto logos = Requests("/logo/a.jpg");
  ASSERT_EQ(1u, logos.size());
  EXPECT_FALSE(logos[0].HasHeader("X-Kel-Logon"));
  EXPECT_EQ("JPEG-A", ReadFile(LogoPath("newsdesk")));
  EXPECT_EQ("JPEG-B", ReadFile(LogoPath("weather")));

  // The list went to the UI side once, after the logos; portraits got every URL.
  ASSERT_EQ(1u, host_->loaded.size());
  EXPECT_EQ(2u, host_->loaded[0].size());
  ASSERT_EQ(1u, host_->portraits.size());
  // The portrait map is keyed by the id as the platform sent it, not by the normalised one; the
  // portrait code normalises it itself when it names the file.
  EXPECT_EQ(server_->Url("/logo/b.jpg"), host_->portraits[0].at("pub:Weather"));

  // A second start: the cache shows the list at once and the request is incremental.
  NewList();
  // The second answer is an error with an unreadable body, so whatever the second start shows can
  // only have come from the cache.
  AnswerList("not xml at all", 500);
  OnWorker([&] { list_->StartUp(); });
  const auto second = Requests(kApi);
  ASSERT_EQ(2u, second.size());
  // The new list object has no memory of the first run; it takes 20261201 from the host's address
  // book info, which is accepted now that a cache file lies beside it.
  EXPECT_NE(std::string::npos, second[1].body.find("<timestamp>20261201</timestamp>"));
  EXPECT_EQ(2u, Requests("/logo/a.jpg").size() + Requests("/logo/b.jpg").size());  // cached
  // The number of deliveries is left open, because a failed answer also loads the cache. Only the
  // first delivery is checked.
  ASSERT_FALSE(host_->loaded.empty());
  EXPECT_EQ(2u, host_->loaded[0].size());
  EXPECT_EQ((std::vector<std::string>{"newsdesk", "weather"}), HostListIds());  // replaced
}

TEST_F(AgorixPlatformTest, StoredTimestampIsUsedOnlyBesideACacheWithContent) {
  struct Case {
    const char* what;
    const char* cache;   // null: no cache file
    const char* stored;  // null: none stored
    const wchar_t* asked;
  };
  // The timestamp tells the platform to send changes only, which makes sense only on top of a list
  // already held. Without cached text the list must therefore ask from 0 again, and an empty cache
  // file counts the same as none.
  const std::vector<Case> cases = {
      {"no cache", nullptr, "5", L"0"},
      {"cache and stored", "<body/>", "5", L"5"},
      {"stored zero", "<body/>", "0", L"0"},
      {"empty cache", "", "5", L"0"},
  };
  const std::wstring folder = UserFolder() + L"Agorix/";
  for (const Case& c : cases) {
    // Each round starts without the folder, so a cache saved for an earlier case cannot decide the
    // next one.
    fs::remove_all(WideToUtf8(folder.c_str()));
    if (c.cache) {
      ASSERT_TRUE(
          agorix::SaveCompressedTextFile(folder, agorix::kListCacheName, Utf8ToWide(c.cache)));
    }
    agorix::FriendListData()->GetAddressBookInfo()->SetPublicListTimestamp(c.stored);
    // A new list is needed per case, since a list holds on to the timestamp it has once obtained.
    NewList();
    std::wstring asked;
    OnWorker([&] { asked = list_->GetListTimestamp().str(); });
    EXPECT_EQ(c.asked, asked) << c.what;
  }
}

TEST_F(AgorixPlatformTest, ReplyWithoutAccountsStoresTheTimestampOnly) {
  // First fills list and cache with one account. Its logo address is empty, so no download is
  // involved.
  AnswerList(ListReplyText("20261203", {{"a1", "A", ""}}));
  OnWorker([&] { list_->RequestAgorixList(); });
  ASSERT_EQ(1u, list_->listItems().size());
  const std::string cacheFile =
      WideToUtf8((UserFolder() + L"Agorix/" + agorix::kListCacheName).c_str());
  const std::string before = ReadFile(cacheFile);

  // Two timestamps and no publicaccounts element: the later one, 20261205, wins and is both stored
  // and held. The account from the first reply and the cache file's bytes have to survive, since
  // this reply brings no list to replace them.
  AnswerList(
      "<body><generalinfo><timestamp>20261204</timestamp><timestamp>20261205</timestamp>"
      "</generalinfo></body>");
  OnWorker([&] { list_->RequestAgorixList(); });
  EXPECT_STREQ("20261205",
               agorix::FriendListData()->GetAddressBookInfo()->GetPublicListTimestamp());
  EXPECT_EQ(L"20261205", list_->listTimestamp().str());
  EXPECT_FALSE(list_->listReceived());
  EXPECT_EQ(1u, list_->listItems().size());
  EXPECT_EQ(before, ReadFile(cacheFile));
  // Both completions counted on the same host, the one with accounts and the one without.
  EXPECT_EQ(2, host_->registered);
}

TEST_F(AgorixPlatformTest, FailedListAnswersFallBackToTheCache) {
  // A cache from an earlier session.
  ASSERT_TRUE(
      agorix::SaveCompressedTextFile(UserFolder() + L"Agorix/", agorix::kListCacheName,
                                     Utf8ToWide(ListReplyText("7", {{"c1", "C", ""}}).c_str())));
  struct Case {
    const char* what;
    int status;
    const char* body;
  };
  // The first body is well-formed XML, so it is the status that sends the list to the cache and
  // not a parse failure.
  const std::vector<Case> cases = {
      {"server error", 500, "<body/>"},
      {"not found", 404, ""},
  };
  for (const Case& c : cases) {
    // Resets the counters and drops the items of the previous round, so that c1 must be read from
    // the cache file again.
    NewList();
    AnswerList(c.body, c.status);
    OnWorker([&] { list_->RequestAgorixList(); });
    EXPECT_EQ(1, host_->registered) << c.what;
    ASSERT_EQ(1u, host_->loaded.size()) << c.what;
    EXPECT_STREQ("c1", host_->loaded[0][0]->GetUserId()) << c.what;
  }
  // No platform at all: a transport error.
  server_->Stop();
  // With the server stopped there is no status at all, yet the completion still has to run:
  // handlers are registered and the cached list is delivered as after an HTTP error.
  NewList();
  OnWorker([&] { list_->RequestAgorixList(); });
  EXPECT_EQ(1, host_->registered);
  EXPECT_EQ(1u, host_->loaded.size());
}

TEST_F(AgorixPlatformTest, BrokenRepliesAndCachesLeaveTheListAlone) {
  // All of these arrive with status 200, unlike the failures above. They cover an empty body,
  // plain text, a wrong root element and markup that breaks off, and with no cache on disk nothing
  // may reach the UI side.
  const std::vector<std::string> replies = {
      "", "not xml", "<other/>", "<body", "<body><publicaccounts><pa_uuid>x</pa_uuid>",
  };
  for (const std::string& reply : replies) {
    AnswerList(reply);
    OnWorker([&] { list_->RequestAgorixList(); });
  }
  EXPECT_TRUE(list_->listItems().empty());
  EXPECT_TRUE(host_->loaded.empty());
  // One list serves all replies, so the count adds up: five unreadable replies still give five
  // registrations.
  EXPECT_EQ(static_cast<int>(replies.size()), host_->registered);

  // A cache file whose Base64 or frame is broken gives nothing to parse.
  const fs::path cache = fs::path(WideToUtf8((UserFolder() + L"Agorix/").c_str()));
  fs::create_directories(cache);
  for (const std::string& bytes :
       {std::string("\xEF\xBB\xBF\x01!!!!"), std::string("\xEF\xBB\xBF\x01H4sIAAAAAAAA")}) {
    // Writes the bytes directly, bypassing the save function that would produce a valid file. The
    // stream is a temporary, closed at the end of this statement, so the content is on disk before
    // the list reads it.
    std::ofstream(cache / "RCS_AgorixList", std::ios::binary) << bytes;
    NewList();
    // Starts at a value the test does not expect, so a lambda that never ran would be noticed. 1
    // is the result when the cache yields nothing.
    int loaded = -1;
    OnWorker([&] { loaded = list_->LoadAgorixListFromLocal(); });
    EXPECT_EQ(1, loaded);
  }
}

TEST(AgorixListReply, ReadsEntriesWithALogoChildInDocumentOrder) {
  agorix::ListReply reply;
  // What makes an entry is the logo child, not the element's name. The account without a logo is
  // skipped, while the element named other counts because it has one, even an empty one; that
  // gives two entries.
  ASSERT_TRUE(agorix::ReadListReply(
      "<body><generalinfo><timestamp>1</timestamp><x/><timestamp>2</timestamp></generalinfo>"
      "<publicaccounts><pa_uuid>p1</pa_uuid><logo>L1</logo></publicaccounts>"
      "<publicaccounts><pa_uuid>nologo</pa_uuid></publicaccounts>"
      "<other><logo/><name>N</name></other></body>",
      reply));
  EXPECT_EQ((std::vector<std::string>{"1", "2"}), reply.timestamps);
  EXPECT_TRUE(reply.hasPublicAccounts);
  ASSERT_EQ(2u, reply.accounts.size());
  EXPECT_EQ("L1", reply.accounts[0].logo);
  // A missing child stays an empty optional, distinct from empty text. The fallback "?" turns an
  // absent value into a failed comparison instead of undefined or throwing access.
  EXPECT_EQ("p1", reply.accounts[0].paUuid.value_or("?"));
  EXPECT_FALSE(reply.accounts[0].name.has_value());
  EXPECT_FALSE(reply.accounts[1].paUuid.has_value());
  EXPECT_EQ("N", reply.accounts[1].name.value_or("?"));
  EXPECT_FALSE(agorix::ReadListReply("<nobody/>", reply));
  EXPECT_FALSE(agorix::ReadListReply("", reply));
}

// Logos.

TEST_F(AgorixPlatformTest, LogoFailuresMoveOnAndTheListStillReachesTheUi) {
  AnswerPath("/logo/ok.jpg", "OK", 200);
  AnswerPath("/logo/missing.jpg", "", 404);
  kelstub::HttpScriptedAnswer cut;
  cut.body = std::string(1000, 'x');
  // The body announces 1000 bytes but the connection ends after 10, so this download fails in
  // transport rather than with a status.
  cut.cutAfter = 10;  // no whole response
  server_->Answer("/logo/cut.jpg", cut);
  AnswerList(ListReplyText("1", {{"a1", "A", server_->Url("/logo/missing.jpg")},
                                 {"a2", "B", server_->Url("/logo/cut.jpg")},
                                 {"a3", "C", "file:///etc/passwd"},
                                 {"a4", "D", "ftp://" + server_->BaseUrl().substr(7)},
                                 {"a5", "E", server_->Url("/logo/ok.jpg")}}));
  OnWorker([&] { list_->RequestAgorixList(); });
  // One request each, so a failed logo is not tried again within the run.
  EXPECT_EQ(1u, Requests("/logo/missing.jpg").size());
  EXPECT_EQ(1u, Requests("/logo/cut.jpg").size());
  EXPECT_EQ("OK", ReadFile(LogoPath("a5")));
  for (const char* id : {"a1", "a2", "a3", "a4"})
    EXPECT_FALSE(fs::exists(LogoPath(id))) << id;
  ASSERT_EQ(1u, host_->loaded.size());
  EXPECT_EQ(5u, host_->loaded[0].size());
  EXPECT_TRUE(list_->logoQueue().empty());
}

TEST_F(AgorixPlatformTest, CachedLogosAreNotFetchedAndTheListGoesOutAtOnce) {
  fs::create_directories(fs::path(LogoPath("a1")).parent_path());
  // The different content shows that an existing file is left as it is. With no logo to wait for,
  // the list is delivered straight away.
  std::ofstream(LogoPath("a1"), std::ios::binary) << "OLD";
  AnswerList(ListReplyText("1", {{"a1", "A", server_->Url("/logo/a1.jpg")}}));
  OnWorker([&] { list_->RequestAgorixList(); });
  EXPECT_TRUE(Requests("/logo/a1.jpg").empty());
  EXPECT_EQ("OLD", ReadFile(LogoPath("a1")));
  EXPECT_EQ(1u, host_->loaded.size());
}

TEST_F(AgorixPlatformTest, TwoAccountsSharingALogoAddressFileItUnderTheFirstKey) {
  AnswerPath("/logo/same.jpg", "SAME", 200);
  // The reply names b2 first, but a1 sorts before it. Both transfers run, and the shared address
  // is filed under a1 alone, so b2 has no logo file afterwards.
  AnswerList(ListReplyText("1", {{"b2", "B", server_->Url("/logo/same.jpg")},
                                 {"a1", "A", server_->Url("/logo/same.jpg")}}));
  OnWorker([&] { list_->RequestAgorixList(); });
  EXPECT_EQ(2u, Requests("/logo/same.jpg").size());
  EXPECT_EQ("SAME", ReadFile(LogoPath("a1")));
  EXPECT_FALSE(fs::exists(LogoPath("b2")));
  EXPECT_EQ(1u, host_->loaded.size());
}

TEST_F(AgorixPlatformTest, IdsThatCannotNameAFileAreListedButNothingIsWrittenForThem) {
  AnswerPath("/logo/x.jpg", "X", 200);
  const std::vector<std::string> before = AllFiles();
  // Each id would leave its folder or is no usable name: parent steps, an absolute path, a
  // backslash, and a name of 65 characters. "sip:..@d" looks harmless until scheme and domain are
  // dropped and ".." remains, so the check has to follow normalisation.
  const std::vector<std::string> ids = {"../x", "/x",       "a\\b",
                                        "..",   "sip:..@d", std::string(65, 'a')};
  std::vector<Account> accounts;
  for (const std::string& id : ids)
    accounts.push_back({id, "N", server_->Url("/logo/x.jpg")});
  AnswerList(ListReplyText("1", accounts));
  OnWorker([&] { list_->RequestAgorixList(); });
  EXPECT_EQ(ids.size(), list_->listItems().size());
  EXPECT_TRUE(Requests("/logo/x.jpg").empty());
  EXPECT_EQ(1u, host_->loaded.size());

  AgorixPortraits portraits;
  std::map<std::string, std::string> urls;
  for (const std::string& id : ids)
    urls[id] = server_->Url("/logo/x.jpg");
  OnWorker([&] { portraits.DownloadPortraits(urls); });
  EXPECT_TRUE(Requests("/logo/x.jpg").empty());

  const std::string agorixFolder = WideToUtf8((UserFolder() + L"Agorix/").c_str());
  for (const std::string& file : AllFiles()) {
    if (std::find(before.begin(), before.end(), file) == before.end()) {
      // Position 0 means the path begins with the Agorix folder. The list cache may be new there;
      // a file anywhere else, the portrait folder included, fails.
      EXPECT_EQ(0u, file.find(agorixFolder)) << file;
    }
  }
}

TEST_F(AgorixPlatformTest, UserIdsThatCannotNameAFolderCacheNothing) {
  AnswerPath("/logo/x.jpg", "X", 200);
  AnswerList(ListReplyText("1", {{"a1", "A", server_->Url("/logo/x.jpg")}}));
  for (const char* userId : {"", "../evil", "a/b"}) {
    ASSERT_TRUE(kelhost::SetOwnerRecord({{"userId", userId}, {"mobile", "13800000001"}}));
    // Taken after the owner record is set, so the comparison shows only what the list and the
    // portraits write.
    const std::vector<std::string> before = AllFiles();
    NewList();
    OnWorker([&] { list_->RequestAgorixList(); });
    AgorixPortraits portraits;
    OnWorker([&] { portraits.DownloadPortraits({{"a1", server_->Url("/logo/x.jpg")}}); });
    EXPECT_EQ(before, AllFiles()) << userId;
    EXPECT_EQ(1u, host_->loaded.size()) << userId;
  }
  // Checked once for all three owners: with nowhere to store a logo, none is requested.
  EXPECT_TRUE(Requests("/logo/x.jpg").empty());
}

TEST_F(AgorixPlatformTest, WithoutADataFolderNothingIsWrittenAnywhere) {
  AnswerPath("/logo/x.jpg", "X", 200);
  AnswerList(ListReplyText("1", {{"a1", "A", server_->Url("/logo/x.jpg")}}));
  kel::win32::RegistryDeleteKey(L"SOFTWARE\\Vorant\\Quillon");
  kel::win32::SetDocumentsFolder("not/absolute");
  // Confirms the precondition: with the registry key gone and a Documents folder that is not
  // absolute, there is no root. Appending "Agorix/" to this empty path would give one relative to
  // the working directory.
  ASSERT_EQ(L"", GetAccountDataPath("10001"));
  // Lists folders as well as files, which AllFiles would not, since a stray folder in the working
  // directory is just what could appear here.
  const auto entriesHere = [] {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(fs::current_path()))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  };
  const std::vector<std::string> here = entriesHere();
  const std::vector<std::string> before = AllFiles();
  NewList();
  OnWorker([&] { list_->RequestAgorixList(); });
  AgorixPortraits portraits;
  OnWorker([&] { portraits.DownloadPortraits({{"a1", server_->Url("/logo/x.jpg")}}); });
  EXPECT_EQ(here, entriesHere());  // no folder relative to the working one
  EXPECT_EQ(before, AllFiles());
  EXPECT_EQ(1u, host_->loaded.size());  // the list still reaches the UI side
}

// Portraits.

TEST_F(AgorixPlatformTest, PortraitsDownloadWhatIsMissingAndPrefixTheWriteTime) {
  const std::string image(1000, '\x5A');
  AnswerPath("/p/new.jpg", image, 200);
  AnswerPath("/p/gone.jpg", "", 404);
  fs::create_directories(fs::path(PortraitFile("cached")).parent_path());
  std::ofstream(PortraitFile("cached"), std::ios::binary) << "KEEP";

  AgorixPortraits portraits;
  bool emptyAnswer = false;
  OnWorker([&] {
    // One entry per outcome: a missing portrait that is fetched, a cached one, a 404, an empty
    // address and an empty id. The last shares its address with the first, so the single request
    // expected for it shows that the empty id was skipped.
    emptyAnswer = portraits.DownloadPortraits({{"sip:New@pa", server_->Url("/p/new.jpg")},
                                               {"cached", server_->Url("/p/cached.jpg")},
                                               {"gone", server_->Url("/p/gone.jpg")},
                                               {"nourl", ""},
                                               {"", server_->Url("/p/new.jpg")}});
  });
  EXPECT_FALSE(emptyAnswer);
  EXPECT_EQ(1u, Requests("/p/new.jpg").size());
  EXPECT_FALSE(Requests("/p/new.jpg")[0].HasHeader("X-Kel-Logon"));
  EXPECT_TRUE(Requests("/p/cached.jpg").empty());
  EXPECT_EQ("KEEP", ReadFile(PortraitFile("cached")));
  EXPECT_FALSE(fs::exists(PortraitFile("gone")));

  const std::string file = ReadFile(PortraitFile("new"));
  // Four bytes of time plus the 1000 image bytes. It also guards the indexing of the first four
  // bytes below.
  ASSERT_EQ(1004u, file.size());
  // Rebuilds a little-endian 32-bit value. Each byte goes through uint8_t first, because a signed
  // char above 0x7F would spread its sign over the higher bits, and the top byte is widened to
  // uint32_t so that the shift by 24 cannot reach an int's sign bit.
  const uint32_t written = static_cast<uint8_t>(file[0]) | static_cast<uint8_t>(file[1]) << 8 |
                           static_cast<uint8_t>(file[2]) << 16 |
                           static_cast<uint32_t>(static_cast<uint8_t>(file[3])) << 24;
  // The clock counts in units of 100 nanoseconds, ten million to a second, so the prefix is the
  // write time in Unix seconds.
  EXPECT_EQ(static_cast<uint32_t>(kelhost::NowUnix100ns() / 10000000), written);
  EXPECT_EQ(image, file.substr(4));

  // True means there was nothing to download; the call above with entries to look at answered
  // false.
  EXPECT_TRUE(portraits.DownloadPortraits({}));
}

TEST_F(AgorixPlatformTest, PortraitCompletionsAnswerAsTheirStateSays) {
  // Null and response-less results answer true and write nothing.
  AgorixPortraits portraits;
  EXPECT_TRUE(portraits.OnDownLoadPortraitResponse(nullptr));
  KelHttpResult noResponse;
  // The context carries the portrait id and must come from new, because ownership passes to the
  // completion even when there is no response. Deleting it here as well would free it twice.
  noResponse.context = new std::string("x1");  // freed by the completion
  EXPECT_TRUE(portraits.OnDownLoadPortraitResponse(&noResponse));
  EXPECT_FALSE(fs::exists(PortraitFile("x1")));
}

}  // namespace
