// The request table: ids, parsing of request texts, the answer into the page and the
// request-header hook of public-account pages.
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "cef/CefRequest.h"
#include "webpage/jsbridge/tests/BridgeFixture.h"

namespace bridge_test {
namespace {

// Tests Cmap_CallbackData, the table that ties a page's request to its answer. NewJsArgs parses a
// request text into a record that holds the control and the origin it shows at that moment;
// RunCallback_Biz later looks the record up by id, removes it and runs the named page function if
// the page still shows that origin. One table serves the whole process, so outside a fresh process
// the ids depend on what ran before. The header hook is tested apart from the records, on requests
// built by hand.
TEST(RequestIds, StartAtOneAndAreNeverReused) {
  // A fresh process, so that this is the table's first id.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child process reports through its exit code, which is 0 only if all comparisons hold. Id 2
  // is deleted before the third record is added, which must still get 3. A null record gives 0,
  // while a null or empty request text gives 0xFFFFFFFF.
  EXPECT_EXIT(
      {
        Cmap_CallbackData* table = Cmap_CallbackData::get();
        const unsigned long first = table->AddJsCallback(std::make_shared<CEF_JSTONATIVE_V2>());
        const unsigned long second = table->AddJsCallback(std::make_shared<CEF_JSTONATIVE_V2>());
        table->DelJsCallback(second);
        const unsigned long third = table->AddJsCallback(std::make_shared<CEF_JSTONATIVE_V2>());
        const bool empty = table->AddJsCallback(nullptr) == 0;
        const bool none = table->NewJsArgs(L"", nullptr) == 0xFFFFFFFFul &&
                          table->NewJsArgs(nullptr, nullptr) == 0xFFFFFFFFul;
        std::exit(first == 1 && second == 2 && third == 3 && empty && none ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(RequestTable, ReadersKeepARemovedRecordAndThreadsShareTheTable) {
  Cmap_CallbackData* table = Cmap_CallbackData::get();
  auto record = std::make_shared<CEF_JSTONATIVE_V2>();
  record->action = L"win_getEPId";
  const unsigned long id = table->AddJsCallback(record);
  std::shared_ptr<CEF_JSTONATIVE_V2> held = table->GetJsData(id);
  table->DelJsCallback(id);
  // Removing an id a second time must do no harm, and held still owns the record after the table
  // has let go of it.
  table->DelJsCallback(id);
  EXPECT_EQ(table->GetJsData(id), nullptr);
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(held->action, L"win_getEPId");

  // Four threads store, read and remove their own records side by side.
  std::vector<std::thread> threads;
  // Each thread counts in its own element, so the counters need no lock; they are read only after
  // the joins.
  std::vector<int> failures(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([table, t, &failures] {
      for (int i = 0; i < 500; ++i) {
        auto mine = std::make_shared<CEF_JSTONATIVE_V2>();
        mine->script = L"t" + std::to_wstring(t);
        const unsigned long id = table->AddJsCallback(mine);
        auto read = table->GetJsData(id);
        if (!read || read->script != mine->script)
          ++failures[t];
        // Ids are not handed out again, so the lookup after this must find nothing even while the
        // other threads go on adding records.
        table->DelJsCallback(id);
        if (table->GetJsData(id))
          ++failures[t];
      }
    });
  }
  for (std::thread& thread : threads)
    thread.join();
  EXPECT_EQ(failures, std::vector<int>(4, 0));
}

// A request text and the record it must give. hasData is true only for a data member that is a
// JSON object; an array counts as no data.
struct ParseCase {
  const wchar_t* text;
  const wchar_t* action;
  const wchar_t* script;
  bool hasData;
};

TEST_F(BridgeTest, RequestTextsBecomeRecordsWithTheControlAndItsOrigin) {
  // Members that are no strings are turned into text: 7 gives "7" and true gives "1". Broken JSON,
  // or JSON whose root is no object, still gets a record, with an empty action and script.
  const ParseCase cases[] = {
      {L"{\"action\":\"win_getEPId\",\"script\":\"cb\",\"data\":{\"a\":1}}", L"win_getEPId", L"cb",
       true},
      {L"{\"action\":\"win_getEPId\"}", L"win_getEPId", L"", false},
      {L"{\"action\":\"x\",\"data\":[1,2]}", L"x", L"", false},
      {L"{\"action\":7,\"script\":true}", L"7", L"1", false},
      {L"[1,2]", L"", L"", false},
      {L"42", L"", L"", false},
      {L"{\"action\":", L"", L"", false},
      {L"not json", L"", L"", false},
      {L"{\"action\":\"\u4e2d\",\"other\":1}", L"\u4e2d", L"", false},
  };
  for (const ParseCase& c : cases) {
    unsigned long id = 0;
    Ui([&] { id = Cmap_CallbackData::get()->NewJsArgs(c.text, page_); });
    auto record = Cmap_CallbackData::get()->GetJsData(id);
    ASSERT_NE(record, nullptr) << c.text;
    EXPECT_EQ(record->action, c.action) << c.text;
    EXPECT_EQ(record->script, c.script) << c.text;
    EXPECT_EQ(record->data.isObject(), c.hasData) << c.text;
    EXPECT_EQ(record->control, page_);
    // Path and query of the shown address are left out, so the token in kPageUrl does not end up
    // in the origin.
    EXPECT_EQ(record->origin, "https://pages.example");
    Cmap_CallbackData::get()->DelJsCallback(id);
  }
  // A text beyond the size limit is stored without members.
  std::wstring huge =
      L"{\"action\":\"win_getEPId\",\"pad\":\"" + std::wstring(1 << 20, L'x') + L"\"}";
  unsigned long id = 0;
  // The padding alone is 1048576 units. The text is valid JSON, so the empty action below comes
  // from its length and not from a parse error.
  Ui([&] { id = Cmap_CallbackData::get()->NewJsArgs(huge.c_str(), page_); });
  auto record = Cmap_CallbackData::get()->GetJsData(id);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->action, L"");
  Cmap_CallbackData::get()->DelJsCallback(id);
}

// The head of every answer script to the test's page: the answer runs only in a document
// of the origin that asked.
const std::wstring kGuard = L"if(location.origin===\"https://pages.example\")";

TEST_F(BridgeTest, AnswerRunsThePageFunctionWithOneEscapedString) {
  Cmap_CallbackData* table = Cmap_CallbackData::get();
  const struct {
    std::wstring script;
    std::wstring answer;
    std::wstring run;
  } cases[] = {
      {L"cb", L"a\nb\"c", kGuard + L"cb(\"ab\\\"c\")"},
      {L"TM.api.done", L"\\\"", kGuard + L"TM.api.done(\"\\\\\\\"\")"},
      {L"cb", std::wstring(L"x") + wchar_t(0x2028) + L"y", kGuard + L"cb(\"x\\u2028y\")"},
      {L"cb", L"", kGuard + L"cb(\"\")"},
  };
  for (const auto& c : cases) {
    const unsigned long id = table->AddJsCallback(Record(c.script));
    table->RunCallback_Biz(id, c.answer);
    // The answer reaches the page through a queue; without this wait Scripts could still lack it.
    kelhost::WaitIdle();
    EXPECT_EQ(Scripts().back(), c.run);
    EXPECT_FALSE(Stored(id));
  }
  // UTF-8 answers: a character beyond U+FFFF as its pair, bytes that are no UTF-8 as U+FFFD.
  const unsigned long id = table->AddJsCallback(Record(L"cb"));
  // The 8 bytes are a four-byte character, a bar, FF, a bar and C3. The character is U+1F600,
  // which becomes the pair D83D DE00; FF cannot occur in UTF-8 and C3 lacks its second byte, so
  // each gives one U+FFFD.
  table->RunCallback_Biz(id, std::string("\xF0\x9F\x98\x80|\xFF|\xC3", 8));
  kelhost::WaitIdle();
  EXPECT_EQ(Scripts().back(), kGuard + L"cb(\"" + wchar_t(0xD83D) + wchar_t(0xDE00) + L"|" +
                                  wchar_t(0xFFFD) + L"|" + wchar_t(0xFFFD) + L"\")");
}

TEST_F(BridgeTest, AnswersThatMustNotRunAreDroppedWithTheirRecord) {
  Cmap_CallbackData* table = Cmap_CallbackData::get();
  // Compared once after all cases: a script run by one of them would raise the count.
  const size_t before = Scripts().size();
  struct Case {
    const char* name;
    std::function<std::shared_ptr<CEF_JSTONATIVE_V2>()> make;
    const char* log;
  };
  // Put ahead of the answer, the last script here would run as code and turn the rest of the line
  // into a comment, so a text that is no plain function name has to be refused.
  const std::vector<Case> cases = {
      {"no control",
       [] {
         auto r = std::make_shared<CEF_JSTONATIVE_V2>();
         r->script = L"cb";
         return r;
       },
       "[内置浏览器] H5通用接口--回调时，pCefCtrl为空"},
      {"other origin", [this] { return Record(L"cb", "https://other.example"); },
       "the page left the origin"},
      {"no origin", [this] { return Record(L"cb", ""); }, "the page left the origin"},
      {"empty script", [this] { return Record(L""); }, "names no page function"},
      {"script that is code", [this] { return Record(L"alert(document.cookie)//"); },
       "names no page function"},
  };
  for (const Case& c : cases) {
    const unsigned long id = table->AddJsCallback(c.make());
    table->RunCallback_Biz(id, L"{}");
    kelhost::WaitIdle();
    EXPECT_FALSE(Stored(id)) << c.name;
    // LogTexts takes the lines away, so each case sees just its own.
    EXPECT_TRUE(Logged(LogTexts(), c.log)) << c.name;
  }
  // An answer for an id that is not stored (a late one) runs nothing.
  table->RunCallback_Biz(987654, L"{}");
  kelhost::WaitIdle();
  EXPECT_TRUE(Logged(LogTexts(),
                     "[内置浏览器] H5通用接口--回调时，m_mapCallBack 得到的值为空 cbID:987654"));
  EXPECT_EQ(Scripts().size(), before);
}

TEST_F(BridgeTest, AnswerIsDroppedWhenThePageMovedToAnotherOrigin) {
  unsigned long id = 0;
  Ui([&] {
    id = Cmap_CallbackData::get()->NewJsArgs(L"{\"action\":\"win_getEPId\",\"script\":\"cb\"}",
                                             page_);
  });
  const size_t before = Scripts().size();
  // The record keeps the origin from the time of the request, so after this move it differs from
  // the one shown.
  Navigate(L"https://evil.example/steal");
  Cmap_CallbackData::get()->RunCallback_Biz(id, L"{\"token\":\"t\"}");
  kelhost::WaitIdle();
  EXPECT_EQ(Scripts().size(), before);
  EXPECT_FALSE(Stored(id));

  // The same origin on another path still gets its answer.
  Navigate(L"https://pages.example/app2");
  Ui([&] {
    id = Cmap_CallbackData::get()->NewJsArgs(L"{\"action\":\"win_getEPId\",\"script\":\"cb\"}",
                                             page_);
  });
  Navigate(L"https://pages.example/other?x=1");
  Cmap_CallbackData::get()->RunCallback_Biz(id, L"1");
  kelhost::WaitIdle();
  EXPECT_EQ(Scripts().back(), kGuard + L"cb(\"1\")");
}

// Header lines as name and value.
using Headers = std::vector<std::pair<std::string, std::string>>;

// Sends a request through the hook and returns the headers it then carries. The hook must return
// false whether it adds headers or not. The map sorts its entries by name and allows a name twice,
// so the expected lists have to be in that order.
Headers RunHook(const std::string& url, const Headers& in) {
  CefRefPtr<CefRequest> request = CefRequest::Create();
  request->SetURL(url);
  CefRequest::HeaderMap map;
  for (const auto& header : in)
    map.emplace(CefString(header.first), CefString(header.second));
  request->SetHeaderMap(map);
  EXPECT_FALSE(Cmap_CallbackData::ModifyHeaderCallBack_static(request));
  request->GetHeaderMap(map);
  Headers out;
  for (const auto& header : map)
    out.emplace_back(header.first.ToString(), header.second.ToString());
  return out;
}

TEST_F(BridgeTest, HeaderHookAddsLogonHeaderOnlyToPublicPagesThatMayCarryIt) {
  const Headers accept = {{"Accept", "*/*"}};
  // The logon header is split at its colon and the space after it stays in the value, hence "
  // logon-secret".
  const Headers added = {{"Accept", "*/*"},
                         {"Appversion", "PC;RCS-1.X"},
                         {"X-3GPP-Intended-Identity", std::string("tel:+86") + kOwnerMobile},
                         {"X-Auth", " logon-secret"}};
  struct Case {
    const char* name;
    std::string url;
    Headers in;
    std::string logonHeader;
    std::string namedServer;  // the "configServer" setting
    Headers out;
  };
  // Headers are added only if these hold together: https, host and path under publicPageMatch, a
  // host named by configServer, a logon header with a colon, and a request that already has some
  // header. Each refused case breaks at least one of them and must leave the headers as they were.
  const std::vector<Case> cases = {
      {"public page, named server", "https://pa.example.com/pages/a?x=1", accept,
       "X-Auth: logon-secret", "https://pa.example.com", added},
      {"public page, host in other case", "https://PA.example.com/pages", accept,
       "X-Auth: logon-secret", "https://pa.example.com", added},
      {"same name kept beside",
       "https://pa.example.com/pages/a",
       {{"X-Auth", "page"}},
       "X-Auth: logon-secret",
       "https://pa.example.com",
       {{"Appversion", "PC;RCS-1.X"},
        {"X-3GPP-Intended-Identity", std::string("tel:+86") + kOwnerMobile},
        {"X-Auth", "page"},
        {"X-Auth", " logon-secret"}}},
      {"public page the settings do not name", "https://pa.example.com/pages/a", accept,
       "X-Auth: logon-secret", "https://config.example", accept},
      {"not under the prefix", "https://pa.example.com/other", accept, "X-Auth: logon-secret",
       "https://pa.example.com", accept},
      {"match text elsewhere in the address", "https://evil.example/?u=pa.example.com/pages",
       accept, "X-Auth: logon-secret", "https://pa.example.com", accept},
      {"plain http", "http://pa.example.com/pages/a", accept, "X-Auth: logon-secret",
       "https://pa.example.com", accept},
      {"request without headers",
       "https://pa.example.com/pages/a",
       {},
       "X-Auth: logon-secret",
       "https://pa.example.com",
       {}},
      {"no logon header", "https://pa.example.com/pages/a", accept, "", "https://pa.example.com",
       accept},
      {"logon header without colon", "https://pa.example.com/pages/a", accept, "logon-secret",
       "https://pa.example.com", accept},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(kelhost::SetLogonHeader(c.logonHeader)) << c.name;
    ASSERT_TRUE(kelhost::SetServerSetting("configServer", c.namedServer)) << c.name;
    EXPECT_EQ(RunHook(c.url, c.in), c.out) << c.name;
  }
  // The refusal names scheme and host only; no line holds the header's value.
  kelhost::SetLogonHeader("X-Auth: logon-secret");
  kelhost::SetServerSetting("configServer", "https://config.example");
  RunHook("https://pa.example.com/pages/a?pauuid=secret-id", accept);
  // No lines were taken during the loop, so the checks below cover the log of its cases as well as
  // that of the last request.
  const std::vector<std::string> logged = LogTexts();
  EXPECT_TRUE(Logged(logged,
                     "logon header left out: the server settings do not name "
                     "https://pa.example.com"));
  EXPECT_FALSE(Logged(logged, "logon-secret"));
  EXPECT_FALSE(Logged(logged, "secret-id"));
  EXPECT_FALSE(Logged(logged, "/pages"));
}

}  // namespace
}  // namespace bridge_test
