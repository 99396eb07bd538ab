// The page request entry: the routing table, bad requests, origins, the immediate
// actions, the contact picker's answer, the public-account mode, assignment and the end
// of a bridge.
#include <cstdint>
#include <string>
#include <vector>

#include "publishers/IAppStoreUI.h"
#include "publishers/IBrowserUI.h"
#include "toolkit/TextConv.h"
#include "webpage/jsbridge/business/BusinessLayer.h"
#include "webpage/jsbridge/tests/BridgeFixture.h"
#include "webpage/jsbridge/tests/JsString.h"

namespace bridge_test {
namespace {

// The host's "Browser" and "AppStore" UI publishers as the tests see them (queue 1).
class FakeBrowser : public IBrowserUI {
 public:
  // A null address is kept as the text "(null)", because building a std::wstring from a null
  // pointer is undefined. A comparison with the expected address then fails with a readable value.
  void OpenUrl(const wchar_t* url) override { opened.push_back(url ? url : L"(null)"); }
  void ShowBrowser(int mode) override { shown.push_back(mode); }
  // With no open arguments to hand out, the fake records just what comes through OpenUrl and
  // ShowBrowser. A handler that opened its address by OpenWithArgs would leave opened unchanged
  // and fail the counts in the tests.
  IBrowserOpenArgs* CreateOpenArgs() override { return nullptr; }
  void OpenWithArgs(IBrowserOpenArgs*) override {}
  std::vector<std::wstring> opened;
  std::vector<int> shown;
};

class FakeAppStore : public IAppStoreUI {
 public:
  void OnLeftSideAppNotify() override {}
  void ShowHomePage() override { ++homePages; }
  int homePages = 0;
};

// Puts the two fakes in place of the host's publishers around each test. They are members of the
// fixture, so the registrations must lie inside its lifetime: made after the base set-up, removed
// before the base tear-down.
class PagebridgeTest : public BridgeTest {
 protected:
  void SetUp() override {
    BridgeTest::SetUp();
    // The host is given the plain address of a member, so the registration must be gone before the
    // fixture object is destroyed.
    kelhost::RegisterPublisher("Browser", nullptr, &browser_);
    kelhost::RegisterPublisher("AppStore", nullptr, &appStore_);
  }
  void TearDown() override {
    // This also runs when a test has already removed the publishers itself, as the one about
    // missing publishers does, so removing a name twice has to be harmless.
    kelhost::UnregisterPublisher("Browser");
    kelhost::UnregisterPublisher("AppStore");
    BridgeTest::TearDown();
  }

  // Joins the parts without escaping them. data must be finished JSON, while action and script
  // must hold no quote or backslash unless broken text is wanted. Text(L"win_getEPId") gives
  // {"action":"win_getEPId","script":"cb","data":{}}.
  static std::wstring Text(const std::wstring& action,
                           const std::wstring& data = L"{}",
                           const std::wstring& script = L"cb") {
    return L"{\"action\":\"" + action + L"\",\"script\":\"" + script + L"\",\"data\":" + data +
           L"}";
  }

  FakeBrowser browser_;
  FakeAppStore appStore_;
};

// Where a request stands when Request returns while queue 2 is held. kQueued has left a record in
// the table; the other two have shown their effect through a fake and keep no record.
enum class Road { kQueued, kOpened, kHomePage };

struct RouteCase {
  const wchar_t* action;
  Road road;
  const char* log;  // a line the handler writes first, or null
};

TEST_F(PagebridgeTest, EveryActionTakesItsRoad) {
  const RouteCase cases[] = {
      {L"win_getSSOToken", Road::kQueued, nullptr},
      {L"win_getASToken", Road::kQueued, nullptr},
      {L"win_setNavigationBar", Road::kQueued, nullptr},
      {L"win_hiddenNavigationBar", Road::kQueued, nullptr},
      {L"win_onBrowserClose", Road::kQueued, nullptr},
      {L"win_getCurrentUserInfo", Road::kQueued, nullptr},
      {L"win_getBuddyInfo", Road::kQueued, nullptr},
      {L"win_getEnterpriseGroupList", Road::kQueued, nullptr},
      {L"win_getGroupMembers", Road::kQueued, nullptr},
      {L"win_getServerTime", Road::kQueued, nullptr},
      {L"win_getEPId", Road::kQueued, nullptr},
      {L"win_selectContact", Road::kQueued, nullptr},
      {L"win_openGroupChat", Road::kQueued, nullptr},
      {L"win_getGroupInfo", Road::kQueued, "[群]--[群话题] OnGetGroupInfo"},
      {L"win_getGroupMemberInfo", Road::kQueued, "[群]--[群话题] OnGetGroupMemberInfo"},
      {L"win_loadUrl", Road::kOpened, "[OnLoadUrl] OnLoadUrl"},
      {L"win_openUrl", Road::kOpened, "[OnLoadUrl] OnLoadUrl"},
      {L"win_getOwnerGroups", Road::kQueued, "[机器人]--[粉丝机器人] OnGetOwnerGroups"},
      {L"win_goHomePage", Road::kHomePage, nullptr},
  };
  std::vector<unsigned long> queued;
  {
    // Without the gate a queued operation could finish and remove its record before Stored looks
    // at it. The gate lives in a block of its own so that it is gone before WaitIdle, which needs
    // queue 2 to move again.
    WorkerGate gate;
    for (const RouteCase& c : cases) {
      // Must be read before the request: it foretells the id that the request's record will get,
      // which is how Stored finds it afterwards.
      const unsigned long id = NextId();
      const size_t opened = browser_.opened.size();
      const int homePages = appStore_.homePages;
      // The same data goes with each action, address included, so a difference in road can come
      // from the action name alone.
      ASSERT_TRUE(Request(Text(c.action, L"{\"url\":\"https://open.example/x\"}"))) << c.action;
      const std::vector<std::string> logged = LogTexts();
      EXPECT_TRUE(Logged(logged, "[内置浏览器] 收到H5请求 " + WideToUtf8(c.action))) << c.action;
      if (c.log) {
        EXPECT_TRUE(Logged(logged, c.log)) << c.action;
      }
      switch (c.road) {
        case Road::kQueued:
          // Waiting on queue 2 for its business operation.
          EXPECT_TRUE(Stored(id)) << c.action;
          queued.push_back(id);
          break;
        case Road::kOpened:
          EXPECT_FALSE(Stored(id)) << c.action;
          // Stops the test here on a mismatch, because back() on an empty vector is undefined.
          ASSERT_EQ(browser_.opened.size(), opened + 1) << c.action;
          EXPECT_EQ(browser_.opened.back(), L"https://open.example/x");
          EXPECT_EQ(browser_.shown.back(), 0);
          break;
        case Road::kHomePage:
          EXPECT_FALSE(Stored(id)) << c.action;
          EXPECT_EQ(appStore_.homePages, homePages + 1) << c.action;
          break;
      }
      // The sum catches a handler that does more than its own effect. For win_goHomePage two
      // addresses are already open and no home page was shown, so 0 + 2 + 1 = 3 is expected;
      // opening an address as well would give 4.
      EXPECT_EQ(appStore_.homePages + browser_.opened.size(),
                homePages + opened + (c.road == Road::kQueued ? 0 : 1))
          << c.action;
    }
  }
  // Lets the operations that were held back run while the fixture and its fakes still exist.
  kelhost::WaitIdle();
  // The table has 19 rows: 16 queued, two that open an address and one home page. A new queued
  // action changes this number.
  EXPECT_EQ(queued.size(), 16u);
}

// What a request has led to once the host is idle. kDropped means that the record is gone and
// there was no script, no notice, no opened address and no home page.
enum class Effect { kAnswer, kNotice, kDropped, kOpened, kHomePage };

// One action with the data it needs to succeed and its single expected effect. The answer is
// searched for as a part, so an empty text accepts whatever was answered; win_getServerTime uses
// that, as its value changes from run to run.
struct ActionCase {
  const wchar_t* action;
  std::wstring data;
  Effect effect;
  std::wstring answer;  // kAnswer: a part of the answer; kNotice: unused
  UINT notice = 0;      // kNotice: the code the control's owner gets
};

TEST_F(PagebridgeTest, EveryActionReachesItsOwnOperation) {
  // The page may carry the logon header; the host knows a friend, a group and tokens.
  ASSERT_TRUE(kelhost::SetServerSetting("configServer", "https://pages.example"));
  ASSERT_TRUE(kelhost::SetLogonToken("as-token"));
  ASSERT_TRUE(kelhost::SetContacts({{{"mobile", "13811112222"}, {"nickname", "buddy"}}}));
  kelhost::GroupSetting group;
  group.fields = {{"id", "g1"}, {"name", "team"}, {"type", "OrgGroup"}, {"ownerFlag", "true"}};
  // The member has the same number as the friend above but another name. "buddy" in one answer and
  // "member" in the other therefore show which source each operation read.
  group.members = {{{"mobile", "13811112222"}, {"displayName", "member"}}};
  std::string error;
  ASSERT_TRUE(kelhost::SetGroups({group}, &error)) << error;

  const std::vector<ActionCase> cases = {
      {L"win_getSSOToken", L"{}", Effect::kAnswer, L"logon-secret"},
      {L"win_getASToken", L"{}", Effect::kAnswer, L"as-token"},
      {L"win_setNavigationBar", L"{\"title\":{\"key\":\"k\"}}", Effect::kNotice, L"",
       UI::CEFCTRL_NOTIFY_SET_NAVBAR},
      {L"win_hiddenNavigationBar", L"{}", Effect::kDropped, L""},
      {L"win_onBrowserClose", L"{}", Effect::kNotice, L"", UI::CEFCTRL_NOTIFY_CLOSE},
      {L"win_getCurrentUserInfo", L"{}", Effect::kAnswer, L"\"userid\":\"10001\""},
      {L"win_getBuddyInfo", L"{\"phonenumbers\":[\"13811112222\"]}", Effect::kAnswer,
       L"\"nickname\":\"buddy\""},
      {L"win_getEnterpriseGroupList", L"{}", Effect::kAnswer, L""},
      {L"win_getGroupMembers", L"{\"groupid\":\"g1\",\"phonenumbers\":[\"13811112222\"]}",
       Effect::kAnswer, L"\"displayname\":\"member\""},
      {L"win_getServerTime", L"{}", Effect::kAnswer, L""},
      {L"win_getEPId", L"{}", Effect::kAnswer, L"PC-bridge"},
      {L"win_selectContact", L"{}", Effect::kAnswer, L"\"ref_type\":\"4\""},
      {L"win_openGroupChat", L"{\"data\":\"g1\"}", Effect::kAnswer, L"{}"},
      {L"win_getGroupInfo", L"{\"group_id\":\"g1\"}", Effect::kAnswer, L"\"group_id\":\"g1\""},
      {L"win_getGroupMemberInfo", L"{\"group_id\":\"g1\",\"mobile\":\"13811112222\"}",
       Effect::kAnswer, L"\"groupnickname\""},
      {L"win_loadUrl", L"{\"url\":\"https://open.example/1\"}", Effect::kOpened, L""},
      {L"win_openUrl", L"{\"url\":\"https://open.example/2\"}", Effect::kOpened, L""},
      {L"win_getOwnerGroups", L"{}", Effect::kAnswer, L"\"ownerGroups\":[{\"groupId\":\"g1\""},
      {L"win_goHomePage", L"{}", Effect::kHomePage, L""},
  };
  // The fakes, the owner's codes and the script list grow over the whole test, so each round notes
  // their sizes first and checks the difference.
  for (const ActionCase& c : cases) {
    const unsigned long id = NextId();
    const size_t scripts = Scripts().size();
    const size_t notices = owner_.codes.size();
    const size_t opened = browser_.opened.size();
    const int homePages = appStore_.homePages;
    // The dotted name page.done must pass as a JavaScript name; the test of dropped requests has
    // the counterpart, a.b(), which is refused for its call.
    ASSERT_TRUE(Request(Text(c.action, c.data, L"page.done"))) << c.action;
    // No gate is used here: the operation has to run on queue 2 and its answer or notice has to
    // arrive before the counts mean anything.
    kelhost::WaitIdle();
    // Every request ends once.
    EXPECT_FALSE(Stored(id)) << c.action;
    const std::vector<std::wstring> after = Scripts();
    EXPECT_EQ(after.size(), scripts + (c.effect == Effect::kAnswer ? 1 : 0)) << c.action;
    // EXPECT_EQ lets the test go on after a mismatch, so the size is tested again before back() is
    // read. The notice check below does the same.
    if (c.effect == Effect::kAnswer && after.size() == scripts + 1) {
      std::wstring answer;
      ASSERT_TRUE(ReadAnswer(after.back(), L"page.done", &answer)) << c.action;
      EXPECT_NE(answer.find(c.answer), std::wstring::npos) << c.action << ": " << answer;
    }
    std::vector<UINT> codes;
    // The codes are copied inside Ui, on the queue where the control's owner works, and compared
    // here on the test's thread.
    Ui([&] { codes = owner_.codes; });
    EXPECT_EQ(codes.size(), notices + (c.effect == Effect::kNotice ? 1 : 0)) << c.action;
    if (c.effect == Effect::kNotice && codes.size() == notices + 1) {
      EXPECT_EQ(codes.back(), c.notice) << c.action;
    }
    EXPECT_EQ(browser_.opened.size(), opened + (c.effect == Effect::kOpened ? 1 : 0)) << c.action;
    EXPECT_EQ(appStore_.homePages, homePages + (c.effect == Effect::kHomePage ? 1 : 0)) << c.action;
  }
}

struct DropCase {
  const char* name;
  std::wstring text;
  // True does not mean that the request was served. Text without an action and unknown actions are
  // answered true, while a bad script name, a bad address and an overlong text are answered false;
  // in none of these cases does a record remain.
  bool taken;       // what JsReq answers
  const char* log;  // the line that says why
};

TEST_F(PagebridgeTest, RequestsThatAreNotServedAreRemovedUnanswered) {
  // Action names are compared exactly, letter case included. An array is valid JSON but has no
  // action member, so it ends with the same log line as text that is not JSON.
  const std::vector<DropCase> cases = {
      {"not JSON", L"not json", true, "it names no action"},
      {"array", L"[\"win_getEPId\"]", true, "it names no action"},
      {"no action", L"{\"script\":\"cb\"}", true, "it names no action"},
      {"unknown action", Text(L"win_unknown"), true, "unknown action (win_unknown)"},
      {"other letter case", Text(L"WIN_getEPId"), true, "unknown action (WIN_getEPId)"},
      {"other letter case 2", Text(L"win_getepid"), true, "unknown action (win_getepid)"},
      {"public action outside public mode", Text(L"getUserInfo"), true,
       "unknown action (getUserInfo)"},
      {"script that is code", Text(L"win_getEPId", L"{}", L"alert(1)//"), false,
       "is no JavaScript name (win_getEPId)"},
      {"script with a call", Text(L"win_getEPId", L"{}", L"a.b()"), false,
       "is no JavaScript name (win_getEPId)"},
      {"load without url", Text(L"win_loadUrl", L"{}"), false, "[OnLoadUrl] url为空"},
      {"load without data", L"{\"action\":\"win_loadUrl\"}", false, "[OnLoadUrl] url为空"},
      {"load of an empty url", Text(L"win_openUrl", L"{\"url\":\"\"}"), false,
       "[OnLoadUrl] url为空"},
      {"load of script", Text(L"win_loadUrl", L"{\"url\":\"javascript:alert(1)\"}"), false,
       "not an absolute http or https address"},
      {"load of a file", Text(L"win_openUrl", L"{\"url\":\"file:///etc/passwd\"}"), false,
       "not an absolute http or https address"},
      {"load of a relative address", Text(L"win_openUrl", L"{\"url\":\"/x\"}"), false,
       "not an absolute http or https address"},
      {"load of a number", Text(L"win_openUrl", L"{\"url\":5}"), false,
       "not an absolute http or https address"},
      {"huge request", Text(L"win_getEPId", L"{\"pad\":\"" + std::wstring(1 << 20, L'x') + L"\"}"),
       false, "longer than 1048576 units"},
  };
  // Taken once before the loop, so the comparison at the end covers late scripts of all the cases
  // together.
  const size_t scripts = Scripts().size();
  for (const DropCase& c : cases) {
    const unsigned long id = NextId();
    EXPECT_EQ(Request(c.text), c.taken) << c.name;
    EXPECT_FALSE(Stored(id)) << c.name;
    const std::vector<std::string> logged = LogTexts();
    EXPECT_TRUE(Logged(logged, c.log)) << c.name;
    // Logs name the action, never the request text.
    EXPECT_FALSE(Logged(logged, "\"script\"")) << c.name;
    // A run of x occurs just in the huge request, whose padding alone is 1 << 20 = 1048576 units.
    // The JSON around it takes the text over the limit, and the log may state the length but not
    // quote the text.
    EXPECT_FALSE(Logged(logged, "xxxxxxxx")) << c.name;
  }
  kelhost::WaitIdle();
  EXPECT_EQ(Scripts().size(), scripts);
  EXPECT_TRUE(browser_.opened.empty());

  // No text at all: nothing stored, nothing logged.
  const unsigned long next = NextId();
  // Starts as true so that the check fails if the block in Ui did not set it.
  bool taken = true;
  Ui([&] { taken = bridge_->JsReq(nullptr) || bridge_->JsReq(L""); });
  EXPECT_FALSE(taken);
  // NextId uses up an id itself, so two calls with nothing stored between them differ by one. If
  // the first gave 8, the second gives 9; a record stored by either JsReq call would make it 10 or
  // more.
  EXPECT_EQ(NextId(), next + 1);
  EXPECT_FALSE(Logged(LogTexts(), "收到H5请求"));
}

TEST_F(PagebridgeTest, OpenedAddressIsLoggedWithoutQueryAndTheHostPublishersMayBeMissing) {
  ASSERT_TRUE(Request(
      Text(L"win_loadUrl", L"{\"url\":\"https://u:pw@open.example/a/b?token=s3cret#frag\"}")));
  // The address carries a user part, a query and a fragment so that both outputs can be compared:
  // the log stops after the path /a/b, while the browser gets the address unchanged.
  const std::vector<std::string> logged = LogTexts();
  EXPECT_TRUE(Logged(logged, "[OnLoadUrl]打开Url = https://open.example/a/b"));
  EXPECT_FALSE(Logged(logged, "s3cret"));
  EXPECT_FALSE(Logged(logged, "pw@"));
  ASSERT_EQ(browser_.opened.size(), 1u);
  EXPECT_EQ(browser_.opened[0], L"https://u:pw@open.example/a/b?token=s3cret#frag");

  kelhost::UnregisterPublisher("Browser");
  kelhost::UnregisterPublisher("AppStore");
  unsigned long id = NextId();
  // The two handlers differ when their publisher is missing: opening an address still answers
  // true, going to the home page answers false. Neither leaves a record.
  EXPECT_TRUE(Request(Text(L"win_openUrl", L"{\"url\":\"http://open.example/\"}")));
  EXPECT_FALSE(Stored(id));
  id = NextId();
  EXPECT_FALSE(Request(Text(L"win_goHomePage")));
  EXPECT_FALSE(Stored(id));
  // The fakes are still alive, just no longer registered, so their counts stay at the one address
  // opened before.
  EXPECT_EQ(browser_.opened.size(), 1u);
  EXPECT_EQ(appStore_.homePages, 0);
}

TEST_F(PagebridgeTest, OnlyPagesOfAnAllowedOriginAreServed) {
  // An origin is scheme, host and port. The second row is the same origin because host names
  // ignore letter case and 443 is the default port of https; the next two differ in scheme and in
  // port. The allowed name inside a path, or at the start of a longer host name, does not count.
  const struct {
    const wchar_t* page;
    bool served;
  } cases[] = {
      {L"https://pages.example/app", true},
      {L"https://PAGES.example:443/other/path?x=1", true},
      {L"http://pages.example/app", false},
      {L"https://pages.example:8443/app", false},
      {L"https://evil.example/https://pages.example/", false},
      {L"https://pages.example.evil.test/app", false},
      {L"about:blank", false},
      {L"file:///home/user/page.html", false},
  };
  for (const auto& c : cases) {
    Navigate(c.page);
    const unsigned long id = NextId();
    // Made anew for each page and after Navigate, so that a served request is still in the table
    // when Stored asks.
    WorkerGate gate;
    EXPECT_EQ(Request(Text(L"win_getSSOToken", L"{\"secret\":\"in-data\"}")), c.served) << c.page;
    EXPECT_EQ(Stored(id), c.served) << c.page;
    const std::vector<std::string> logged = LogTexts();
    EXPECT_EQ(Logged(logged, "the page's origin is not allowed (win_getSSOToken)"), !c.served)
        << c.page;
    EXPECT_FALSE(Logged(logged, "in-data"));
    // Released by hand because WaitIdle follows in the same scope, before the gate's destructor
    // would run.
    gate.Release();
    kelhost::WaitIdle();
    // The next page starts without a record from this one, whether or not the operation removed
    // it.
    Cmap_CallbackData::get()->DelJsCallback(id);
  }

  // A bridge without a control, or whose owner allowed nothing, serves nothing.
  Navigate(L"https://pages.example/app");
  Ui([this] {
    CPagebridge bare;
    EXPECT_FALSE(bare.JsReq(Text(L"win_getEPId").c_str()));
    bare.SetCefCtrl(page_, nullptr);
    EXPECT_FALSE(bare.JsReq(Text(L"win_getEPId").c_str()));
    EXPECT_FALSE(bare.AllowOrigin(L"file:///x"));
    EXPECT_FALSE(bare.AllowOrigin(L"about:blank"));
    EXPECT_FALSE(bare.JsReq(Text(L"win_getEPId").c_str()));
  });
}

// A request is judged by the document that made it, not by the address the control
// names: the control may name an allowed page that never came (a load without content)
// while another origin's page asks, or the reverse. A request handed over outside the
// control's notification names no document and is refused.
TEST_F(PagebridgeTest, TheDocumentThatMadeARequestDecidesNotTheControlsAddress) {
  const struct {
    const char* name;
    const wchar_t* control;   // what the control names
    const wchar_t* document;  // the document that asked; null: JsReq without one
    bool served;
  } cases[] = {
      {"allowed address named, another origin asked", L"https://pages.example/app",
       L"https://evil.example/poll", false},
      {"another origin named, the allowed page asked", L"https://evil.example/poll",
       L"https://pages.example/app", true},
      {"allowed address named, an opaque document asked", L"https://pages.example/app", L"", false},
      {"allowed address named, no document known", L"https://pages.example/app", nullptr, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Navigate(c.control);
    const unsigned long id = NextId();
    WorkerGate gate;
    // Starts as the opposite of the expected value, so the check cannot pass unless JsReq really
    // ran and set it.
    bool taken = !c.served;
    const std::wstring text = Text(L"win_getSSOToken");
    Ui([&] {
      // The two overloads are the point: an empty document text is an opaque document that asked,
      // while a null entry stands for a call that names no document at all.
      taken = c.document ? bridge_->JsReq(text.c_str(), c.document) : bridge_->JsReq(text.c_str());
    });
    EXPECT_EQ(taken, c.served);
    EXPECT_EQ(Stored(id), c.served);
    auto record = Cmap_CallbackData::get()->GetJsData(id);
    // Just the served row gets here, so document is not null in the comparison. The record holds
    // the asking page's address although the control names evil.example, and the origin is that
    // address without its path.
    if (record) {
      EXPECT_EQ(record->url, c.document);
      EXPECT_EQ(record->origin, "https://pages.example");
    }
    gate.Release();
    kelhost::WaitIdle();
    Cmap_CallbackData::get()->DelJsCallback(id);
  }
}

// The page's answer of the picker for request `id`, as the page's function receives it.
std::wstring PickerAnswer(const std::vector<std::wstring>& scripts) {
  // Reads the newest script. The && keeps back() from an empty list, and when the check fails the
  // answer stays empty, so the caller's comparison fails too.
  std::wstring answer;
  EXPECT_TRUE(!scripts.empty() && ReadAnswer(scripts.back(), L"cb", &answer));
  return answer;
}

TEST_F(PagebridgeTest, PickerResultIsAnsweredAsThePropertyTreeWritesIt) {
  Cmap_CallbackData* table = Cmap_CallbackData::get();
  // No member: "members" is the empty text.
  unsigned long id = table->AddJsCallback(Record(L"cb"));
  std::vector<std::pair<unsigned long long, std::wstring>> none;
  // The picker's context pointer carries the id itself as a number; it points to nothing and must
  // not be followed. The step through uintptr_t brings the id to pointer width.
  bridge_->Ref_SelectContectDlg(4, none, reinterpret_cast<void*>(static_cast<uintptr_t>(id)));
  kelhost::WaitIdle();
  // The tree's line breaks are gone but its indentation stays, which explains the runs of spaces.
  // Values are written as text, so the type 4 arrives as "4".
  EXPECT_EQ(PickerAnswer(Scripts()), L"{    \"ref_type\": \"4\",    \"members\": \"\"}");
  EXPECT_FALSE(Stored(id));

  // Unknown people carry three keys; names outside printable ASCII come as \u escapes and
  // a slash as "\/".
  id = table->AddJsCallback(Record(L"cb"));
  std::vector<std::pair<unsigned long long, std::wstring>> members = {
      {13800000000ull, L"\u5f20\u4e09"}, {42ull, L"a/b \"q\""}};
  // This bridge has no control of its own; the answer finds its way through the record that the id
  // names in the shared table.
  CPagebridge other;  // any bridge answers any request
  other.Ref_SelectContectDlg(3, members, reinterpret_cast<void*>(static_cast<uintptr_t>(id)));
  kelhost::WaitIdle();
  // The expected portraits come from the same helper, given the number as decimal text, so the
  // test checks which person's picture is sent and not how it looks.
  const std::wstring portrait1 = Utf8ToWide(PersonPortraitDataUrl("13800000000").c_str());
  const std::wstring portrait2 = Utf8ToWide(PersonPortraitDataUrl("42").c_str());
  EXPECT_EQ(PickerAnswer(Scripts()),
            L"{    \"ref_type\": \"3\",    \"members\": [        {            "
            L"\"phonenumber\": \"13800000000\",            \"base64\": \"" +
                portrait1 +
                L"\",            \"displayname\": \"\\u5F20\\u4E09\"        },        {  "
                L"          \"phonenumber\": \"42\",            \"base64\": \"" +
                portrait2 + L"\",            \"displayname\": \"a\\/b \\\"q\\\"\"        }    ]}");

  // People the friend list or the organisation address book knows carry eleven keys, the
  // eight profile keys empty.
  ASSERT_TRUE(kelhost::SetContacts({{{"mobile", "13811112222"}, {"nickname", "friend"}}}));
  ASSERT_TRUE(kelhost::SetOrgTree(true, {"13833334444"}));
  id = table->AddJsCallback(Record(L"cb"));
  // One person from the friend list, one from the address book and one from neither, in a single
  // answer: the choice between eleven and three keys is made for each member.
  std::vector<std::pair<unsigned long long, std::wstring>> known = {
      {13811112222ull, L"F"}, {13833334444ull, L"O"}, {13855556666ull, L"U"}};
  bridge_->Ref_SelectContectDlg(0, known, reinterpret_cast<void*>(static_cast<uintptr_t>(id)));
  kelhost::WaitIdle();
  auto member = [](const char* number, const wchar_t* name, bool isKnown) {
    std::wstring text = L"        {";
    if (isKnown) {
      // The profile keys come before the three common ones, and each can end in a comma because
      // phonenumber follows. They stay empty even for the friend, whose stored nickname is
      // "friend"; the display name is the one the picker passed.
      for (const wchar_t* key : {L"nickname", L"userid", L"memberstatus", L"memberlevel", L"gender",
                                 L"impresa", L"birthdate", L"localname"})
        text += L"            \"" + std::wstring(key) + L"\": \"\",";
    }
    text += L"            \"phonenumber\": \"" + Utf8ToWide(number) +
            L"\",            \"base64\": \"" + Utf8ToWide(PersonPortraitDataUrl(number).c_str()) +
            L"\",            \"displayname\": \"" + name + L"\"        }";
    return text;
  };
  EXPECT_EQ(PickerAnswer(Scripts()), L"{    \"ref_type\": \"0\",    \"members\": [" +
                                         member("13811112222", L"F", true) + L"," +
                                         member("13833334444", L"O", true) + L"," +
                                         member("13855556666", L"U", false) + L"    ]}");

  // A late answer, for a request that is gone, runs nothing.
  const size_t before = Scripts().size();
  // The id was answered just above and its record went with that answer, so this call meets an id
  // that no longer exists.
  bridge_->Ref_SelectContectDlg(3, members, reinterpret_cast<void*>(static_cast<uintptr_t>(id)));
  kelhost::WaitIdle();
  EXPECT_EQ(Scripts().size(), before);
  EXPECT_TRUE(Logged(LogTexts(), "m_mapCallBack 得到的值为空 cbID:" + std::to_string(id)));
}

TEST_F(PagebridgeTest, DestroyedBridgeTakesItsRequestsWithIt) {
  // Holds the operation of the request on queue 2, so that the bridge is destroyed between taking
  // the request and working on it.
  WorkerGate gate;
  const unsigned long mine = NextId();
  ASSERT_TRUE(Request(Text(L"win_getServerTime")));
  auto foreign = Record(L"cb");
  // Added to the table directly and not through the bridge, so it shows that the destructor
  // removes its own records and does not clear the table.
  const unsigned long theirs = Cmap_CallbackData::get()->AddJsCallback(foreign);
  ASSERT_TRUE(Stored(mine));
  Ui([this] { bridge_.reset(); });
  EXPECT_FALSE(Stored(mine));
  EXPECT_TRUE(Stored(theirs));
  // The queued operation runs on its own copy of the business layer and finds nothing.
  gate.Release();
  kelhost::WaitIdle();
  EXPECT_FALSE(Stored(mine));
  // No bridge took this record, so the test deletes what it added.
  Cmap_CallbackData::get()->DelJsCallback(theirs);
}

// Whether the bridge let a request of its page past the origin check.
bool PassedOriginCheck(CPagebridge& bridge, UI::ICefCtrl* page, const std::wstring& text) {
  bridge.JsReq(text.c_str(), page->GetUrl());
  return !Logged(LogTexts(), "the page's origin is not allowed");
}

TEST_F(PagebridgeTest, PublicAccountModeServesThePublicPagesOnly) {
  const std::wstring request = Text(L"win_getEPId");
  const std::wstring publicPage = L"https://pa.example.com/pages/pa?pauuid=Abc";
  Navigate(publicPage);
  Ui([&] {
    CPagebridge bridge;
    bridge.SetCefCtrl(page_, nullptr);
    // No origin was allowed on this bridge, so whatever passes below passes through the
    // public-account mode.
    EXPECT_FALSE(PassedOriginCheck(bridge, page_, request));
    EXPECT_TRUE(bridge.PublicUrl(publicPage));
    EXPECT_TRUE(PassedOriginCheck(bridge, page_, request));
    // "about:blank" and the empty address leave the mode as it is.
    EXPECT_FALSE(bridge.PublicUrl(L"about:blank"));
    EXPECT_FALSE(bridge.PublicUrl(L""));
    EXPECT_TRUE(PassedOriginCheck(bridge, page_, request));
    // Any other address ends it.
    EXPECT_FALSE(bridge.PublicUrl(L"https://pa.example.com/other"));
    EXPECT_FALSE(PassedOriginCheck(bridge, page_, request));
    // The match text in the query of another host does not start the mode; the next line shows
    // that the letter case of the host does not matter.
    EXPECT_FALSE(bridge.PublicUrl(L"https://evil.example/?pa.example.com/pages"));
    EXPECT_TRUE(bridge.PublicUrl(L"https://PA.example.com/pages"));
    EXPECT_TRUE(PassedOriginCheck(bridge, page_, request));
  });
  // In the mode, a page that left the public pages is not served.
  Navigate(L"https://pa.example.com/elsewhere");
  Ui([&] {
    CPagebridge bridge;
    bridge.SetCefCtrl(page_, nullptr);
    // The mode is switched on with a public address while the control shows another page. Both
    // have to fit: the mode alone does not let the page through.
    EXPECT_TRUE(bridge.PublicUrl(publicPage));
    EXPECT_FALSE(PassedOriginCheck(bridge, page_, request));
  });
}

TEST_F(PagebridgeTest, AssignedBridgeGetsItsOwnPublicAccountHelper) {
  const std::wstring request = Text(L"win_getEPId");
  const std::wstring publicPage = L"https://pa.example.com/pages/pa";
  Navigate(publicPage);
  Ui([&] {
    // On the heap so that it can be destroyed in the middle of the test, while the target lives
    // on.
    auto source = std::make_unique<CPagebridge>();
    source->SetCefCtrl(page_, nullptr);
    // A failed ASSERT inside this lambda leaves the lambda and not the test, which then goes on to
    // WaitIdle.
    ASSERT_TRUE(source->PublicUrl(publicPage));
    CPagebridge target;
    // The target was given neither a control nor a public address of its own; what it needs for
    // the checks below comes with the assignment.
    target = *source;
    // Each owns its helper: ending the source's mode, or the source, leaves the target's.
    EXPECT_FALSE(source->PublicUrl(L"https://other.example/"));
    source.reset();
    EXPECT_TRUE(PassedOriginCheck(target, page_, request));
    // Assigning a bridge without a helper ends the target's mode.
    CPagebridge plain;
    plain.SetCefCtrl(page_, nullptr);
    // Assignment replaces the helper and does not merge: a source without one takes the target's
    // away.
    target = plain;
    EXPECT_FALSE(PassedOriginCheck(target, page_, request));
    // The allowed origins travel with the assignment.
    ASSERT_TRUE(plain.AllowOrigin(publicPage));
    // With the mode ended, the target passes this time because of the allowed origin. AllowOrigin
    // was given a whole page address.
    target = plain;
    EXPECT_TRUE(PassedOriginCheck(target, page_, request));
  });
  // Requests taken above may have left work on the queues although their bridges are gone; it is
  // finished here, before the fixture is torn down.
  kelhost::WaitIdle();
}

}  // namespace
}  // namespace bridge_test
