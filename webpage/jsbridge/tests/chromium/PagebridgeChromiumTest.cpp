// The page bridge end to end in one headless Chromium: pages served on loopback run in a
// browser control that the UI kernel made from a layout, and the control's owner hands
// every page request to a CPagebridge. Answers full of characters that break scripts
// reach the page's function as the page sent them (line breaks removed), requests of a
// public-account page carry the logon, version and identity headers while no other
// request does, and a page that moved to another origin gets no answer. A page of
// another origin never gets the logon token, also while the control names the allowed
// origin because the owner loaded an allowed address that brought no new document.
//
// The bridge's operations run on queue 2; the test holds that queue while it answers the
// requests itself, so the records it answers are the ones the bridge took. Waits are on
// the real clock (the browser is a real process), bounded.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/browser/webhost/control/WebhostControl.h"
#include "platform/browser/webhost/tests/PageTestUtil.h"
#include "platform/host/control/HostControl.h"
#include "platform/host/runtime/MessageLoop.h"
#include "platform/testkit/HostFixture.h"
#include "platform/uikernel/control/UiKernelControl.h"
#include "uikernel/UIApplication.h"
#include "webhost/Webhost.h"
#include "webpage/browserctl/public/ICefCtrl.h"
#include "webpage/jsbridge/public/Pagebridge.h"
#include "win32/WinUser.h"

namespace {

using webhost_test::Html;

constexpr auto kWait = std::chrono::seconds(90);  // generous: a busy machine makes the browser slow
const wchar_t kLayoutName[] = L"PagebridgeChromiumTest";
const wchar_t kWindowClass[] = L"PagebridgeChromiumTestWindow";
const char kLogonLine[] = "X-Kel-Logon: e2e-session";
const char kOwnerIdentity[] = "tel:+8613800000001";  // the host's default owner

std::wstring Wide(const std::string& ascii) {
  return std::wstring(ascii.begin(), ascii.end());
}

// A page whose answer function kel.take keeps what it received; its title tells that it
// is there.
std::string AppPage(const std::string& title) {
  return "<html><head><title>" + title +
         "</title><script>"
         "window.kel = {got: [], take: function (text) {"
         "  kel.got.push({count: arguments.length, type: typeof text, text: text});"
         "}};</script></head><body>" +
         title + "</body></html>";
}

// A page that asks for the logon token every 50 ms and sends whatever it is given to its
// own server ("/leak").
std::string PollingPage() {
  return "<html><head><title>poll</title><script>"
         "window.kel = {got: [], take: function (text) {"
         "  kel.got.push(text);"
         "  new Image().src = '/leak?t=' + encodeURIComponent(text);"
         "}};"
         "setInterval(function () {"
         "  TM.request(JSON.stringify({action: 'win_getSSOToken', script: 'kel.take'}));"
         "}, 50);"
         "</script></head><body>poll</body></html>";
}

// What the control told its owner.
struct Notice {
  UINT code = 0;
  std::wstring text;   // title, address or request text
  bool taken = false;  // a page request the bridge took
};

// The control's owner: hands each page request to the bridge (queue 1) and keeps every
// notice for the test thread.
class PageOwner : public UI::IMessage {
 public:
  explicit PageOwner(CPagebridge* bridge) : bridge_(bridge) {}

  LRESULT ProcessUIMessage(UI::UIMSG* msg, int) override {
    Notice notice;
    notice.code = msg->code;
    const bool text = msg->code == UI::CEFCTRL_NOTIFY_PAGE_REQUEST ||
                      msg->code == UI::CEFCTRL_NOTIFY_TITLE ||
                      msg->code == UI::CEFCTRL_NOTIFY_ADDRESS;
    if (text && msg->lParam)
      notice.text = reinterpret_cast<const wchar_t*>(msg->lParam);
    if (msg->code == UI::CEFCTRL_NOTIFY_PAGE_REQUEST)
      notice.taken = bridge_->JsReq(notice.text.c_str());
    std::lock_guard<std::mutex> lock(mutex_);
    notices_.push_back(notice);
    changed_.notify_all();
    return 0;
  }

  // Waits until `count` notices `code` (with text `text` when given) came after the
  // first `from`; answers those found (fewer on time-out).
  std::vector<Notice> WaitFor(UINT code,
                              size_t count,
                              size_t from = 0,
                              const std::wstring* text = nullptr) {
    std::unique_lock<std::mutex> lock(mutex_);
    std::vector<Notice> found;
    changed_.wait_for(lock, kWait, [&] {
      found.clear();
      for (size_t at = from; at < notices_.size(); ++at) {
        if (notices_[at].code == code && (!text || notices_[at].text == *text))
          found.push_back(notices_[at]);
      }
      return found.size() >= count;
    });
    return found;
  }
  size_t Count() {
    std::lock_guard<std::mutex> lock(mutex_);
    return notices_.size();
  }

 private:
  CPagebridge* bridge_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Notice> notices_;
};

// Holds queue 2 from construction to Open (or destruction), so that the bridge's
// operations wait and the records they were given stay in the table.
class WorkerGate {
 public:
  WorkerGate() {
    std::shared_future<void> opened = open_.get_future().share();
    auto entered = std::make_shared<std::promise<void>>();
    std::future<void> in = entered->get_future();
    posted_ = kelhost::HostQueueLoop(2)->Post({[opened, entered] {
                                                 entered->set_value();
                                                 opened.wait();
                                               },
                                               {}});
    if (posted_)
      in.wait();
  }
  ~WorkerGate() { Open(); }
  void Open() {
    if (!opened_) {
      opened_ = true;
      open_.set_value();
    }
  }
  bool Holding() const { return posted_ && !opened_; }

 private:
  std::promise<void> open_;
  bool posted_ = false;
  bool opened_ = false;
};

// The ids of the stored records whose request data carries "n", by that value.
std::map<std::string, unsigned long> RecordsByN() {
  Cmap_CallbackData* table = Cmap_CallbackData::get();
  // The next id tells how far the ids go (ids are handed out in order from 1).
  const unsigned long next = table->AddJsCallback(std::make_shared<CEF_JSTONATIVE_V2>());
  table->DelJsCallback(next);
  std::map<std::string, unsigned long> found;
  for (unsigned long id = 1; id < next; ++id) {
    std::shared_ptr<CEF_JSTONATIVE_V2> record = table->GetJsData(id);
    if (record && record->data.isObject() && record->data["n"].isString())
      found[record->data["n"].asString()] = id;
  }
  return found;
}

// The UTF-16 units of `text` as the page script below writes them.
std::wstring Units(const std::wstring& text) {
  std::wstring out;
  for (wchar_t unit : text) {
    if (!out.empty())
      out += L' ';
    out += std::to_wstring(static_cast<unsigned>(unit));
  }
  return out;
}

class PagebridgeChromiumTest : public kelhost::HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    if (HasFatalFailure())
      return;
    ASSERT_TRUE(pages_.IsListening());
    ASSERT_TRUE(other_.IsListening());
    ASSERT_TRUE(kelweb::UseChromiumEngine(true));
    ASSERT_TRUE(kelhost::SetLogonHeader(kLogonLine));
    // Public-account pages: this origin under "/pub".
    ASSERT_TRUE(kelhost::SetServerSetting("publicPageMatch", pages_.Url("/pub")));
    kelui::SetLayoutText(kLayoutName,
                         "<layout><Window id='root' rect='0,0,800,600'>"
                         "<CefCtrl id='page' rect='0,0,800,600'/></Window></layout>");
    OnUi([&] {
      // The bridge takes the host's framework when it is made.
      bridge_ = std::make_unique<CPagebridge>();
      owner_ = std::make_unique<PageOwner>(bridge_.get());
      ASSERT_TRUE(RegisterUIObject(GetUIApplication()));
      WNDCLASSEXW wc = {};
      wc.cbSize = sizeof(wc);
      wc.lpfnWndProc = DefWindowProcW;
      wc.lpszClassName = kWindowClass;
      RegisterClassExW(&wc);
      window_ = CreateWindowExW(0, kWindowClass, L"pages", WS_POPUP | WS_VISIBLE, 0, 0, 800, 600,
                                nullptr, nullptr, nullptr, nullptr);
      ASSERT_NE(window_, nullptr);
      UI::IObject* root = nullptr;
      ASSERT_TRUE(GetUIApplication()->GetDUIRes()->LoadWindowLayout(kLayoutName, window_, &root))
          << kelui::LastLayoutError();
      control_ = dynamic_cast<UI::ICefCtrl*>(root->FindDecendantUIObject(L"page"));
      ASSERT_NE(control_, nullptr);
      control_->SetNotify(owner_.get(), 0);
      control_->RegModifyHeaderCallback_Pub(&Cmap_CallbackData::ModifyHeaderCallBack_static);
      bridge_->SetCefCtrl(control_, window_);
      ASSERT_TRUE(bridge_->AllowOrigin(Wide(pages_.Url("/app"))));
    });
    ASSERT_NE(control_, nullptr);
  }

  void TearDown() override {
    OnUi([&] {
      if (window_)
        DestroyWindow(window_);  // the layout goes, and the control's browser with it
      window_ = nullptr;
      control_ = nullptr;
      bridge_.reset();  // removes the records it took
      owner_.reset();
    });
    UI::ICefApplication::UnloadBrowser();
    kelui::SetLayoutText(kLayoutName, "");
    HostFixture::TearDown();
    kelweb::UseChromiumEngine(false);
  }

  static void OnUi(const std::function<void()>& work) { kelhost::RunOnQueue(1, work); }

  // Loads `url` in the control and waits for the page's title.
  void Load(const std::string& url, const std::wstring& title) {
    const size_t from = owner_->Count();
    const std::wstring wide = Wide(url);
    OnUi([&] { control_->LoadUrl(wide.c_str()); });
    ASSERT_EQ(owner_->WaitFor(UI::CEFCTRL_NOTIFY_TITLE, 1, from, &title).size(), 1u)
        << "no page " << url;
    ASSERT_EQ(owner_->WaitFor(UI::CEFCTRL_NOTIFY_ADDRESS, 1, from, &wide).size(), 1u);
  }

  // Has the page send one request per value of `ns` ({action, script "kel.take", data
  // {n}}) and waits until the owner handed them all to the bridge.
  std::vector<Notice> SendRequests(const std::string& action, const std::vector<std::string>& ns) {
    std::string list;
    for (const auto& n : ns)
      list += (list.empty() ? "'" : ",'") + n + "'";
    const std::wstring script =
        Wide("[" + list + "].forEach(function (n) { TM.request(JSON.stringify({action: '" + action +
             "', script: 'kel.take', data: {n: n}})); })");
    const size_t from = owner_->Count();
    OnUi([&] { control_->ExecuteJavaScript(script.c_str()); });
    return owner_->WaitFor(UI::CEFCTRL_NOTIFY_PAGE_REQUEST, ns.size(), from);
  }

  // Waits until `server` was asked for `path` (bounded).
  static bool WaitForPath(kelstub::LoopbackHttpServer& server, const std::string& path) {
    for (;;) {
      const std::vector<kelstub::HttpRecordedRequest> now = server.Requests();
      for (const auto& request : now) {
        if (request.path == path)
          return true;
      }
      if (!server.WaitForRequests(now.size() + 1))
        return false;
    }
  }

  // The requests `server` got for `path`.
  static size_t RequestsFor(kelstub::LoopbackHttpServer& server, const std::string& path) {
    size_t count = 0;
    for (const auto& request : server.Requests())
      count += request.path == path ? 1 : 0;
    return count;
  }

  // The value of `script` in the control's page, once every answer posted so far ran.
  std::wstring Value(const std::wstring& script) {
    OnUi([] {});  // answers queued for queue 1 have run (and reached the browser)
    std::wstring value;
    UI::ICefCtrl* control = control_;
    EXPECT_TRUE(webhost_test::AskJsValue(
        script, [control](UI::CEF_GET_JS_ARGS* args) { control->GetJSValue(args); }, kWait, &value))
        << "no value";
    return value;
  }

  kelstub::LoopbackHttpServer pages_;
  kelstub::LoopbackHttpServer other_;  // another origin: same host, another port
  std::unique_ptr<CPagebridge> bridge_;
  std::unique_ptr<PageOwner> owner_;
  HWND window_ = nullptr;
  UI::ICefCtrl* control_ = nullptr;
};

TEST_F(PagebridgeChromiumTest, PageRequestsGetTheirAnswersAndHeadersOnlyWhereTheyBelong) {
  pages_.Answer("/app", Html(AppPage("app")));
  other_.Answer("/app", Html(AppPage("elsewhere")));
  kelstub::HttpScriptedAnswer plain;
  plain.body = "ok";
  for (const char* path : {"/pub/pic", "/pub/api", "/app/pic"})
    pages_.Answer(path, plain);
  other_.Answer("/pub/pic", plain);
  Load(pages_.Url("/app"), L"app");
  if (HasFatalFailure())
    return;

  // (a) Answers with hostile characters, in UTF-8 and in wide form, each to a request the
  // bridge took from the page.
  struct Case {
    const char* name;
    bool wide;
    std::string utf8;
    std::wstring utf16;
    std::wstring received;  // what the page's function gets
  };
  const std::vector<Case> cases = {
      {"quotes", false, "say \"hi\" and 'bye'", L"", L"say \"hi\" and 'bye'"},
      {"backslashes", false, "C:\\dir\\n\\\\x\\u0041", L"", L"C:\\dir\\n\\\\x\\u0041"},
      {"backslash before quote", false, "a\\\"b", L"", L"a\\\"b"},
      {"trailing backslash", false, "end\\", L"", L"end\\"},
      {"line breaks are removed", false, "a\nb\r\nc\rd\te", L"", L"abcd\te"},
      {"line and paragraph separators", false,
       "a\xE2\x80\xA8"
       "b\xE2\x80\xA9"
       "c",
       L"", L"a\u2028b\u2029c"},
      {"surrogate pair from UTF-8", false, "\xF0\x9F\x98\x80 \xE4\xB8\xAD", L"",
       std::wstring{0xD83D, 0xDE00, L' ', 0x4E2D}},
      {"surrogate pair in wide form", true, "", std::wstring{L'x', 0xD83D, 0xDE00},
       std::wstring{L'x', 0xD83D, 0xDE00}},
      {"invalid UTF-8", false,
       "a\xFF"
       "b\xC3",
       L"", L"a\uFFFDb\uFFFD"},
      {"script end and parenthesis", false, "\");alert(1);//</script>", L"",
       L"\");alert(1);//</script>"},
      {"empty", false, "", L"", L""},
  };
  std::vector<std::string> ns;
  for (size_t i = 0; i < cases.size(); ++i)
    ns.push_back("case" + std::to_string(i));
  ns.push_back("moved");  // for (c)

  WorkerGate gate;
  ASSERT_TRUE(gate.Holding());
  std::vector<Notice> sent = SendRequests("win_hiddenNavigationBar", ns);
  ASSERT_EQ(sent.size(), ns.size());
  for (const auto& notice : sent)
    EXPECT_TRUE(notice.taken) << std::string(notice.text.begin(), notice.text.end());
  std::map<std::string, unsigned long> ids = RecordsByN();
  ASSERT_EQ(ids.size(), ns.size());

  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const unsigned long id = ids["case" + std::to_string(i)];
    if (c.wide)
      Cmap_CallbackData::get()->RunCallback_Biz(id, c.utf16);
    else
      Cmap_CallbackData::get()->RunCallback_Biz(id, c.utf8);
  }
  const std::wstring got = Value(
      L"kel.got.map(function (g) { return g.count + ':' + g.type + ':' +"
      L" Array.prototype.map.call(g.text, function (u) { return u.charCodeAt(0); })"
      L".join(' '); }).join('|')");
  // One line per case, in order: a mismatch names the case.
  std::vector<std::wstring> lines;
  size_t start = 0;
  for (size_t bar; (bar = got.find(L'|', start)) != std::wstring::npos; start = bar + 1)
    lines.push_back(got.substr(start, bar - start));
  lines.push_back(got.substr(start));
  ASSERT_EQ(lines.size(), cases.size()) << std::string(got.begin(), got.end());
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(lines[i], L"1:string:" + Units(cases[i].received));
    // The answered request is gone.
    EXPECT_EQ(Cmap_CallbackData::get()->GetJsData(ids["case" + std::to_string(i)]), nullptr);
  }

  // (c) The page moves to another origin; the answer to its earlier request runs nowhere
  // and its record goes; the new origin's own requests are not taken.
  Load(other_.Url("/app"), L"elsewhere");
  if (HasFatalFailure())
    return;
  Cmap_CallbackData::get()->RunCallback_Biz(ids["moved"], std::string("stray"));
  EXPECT_EQ(Value(L"String(kel.got.length)"), L"0");
  EXPECT_EQ(Cmap_CallbackData::get()->GetJsData(ids["moved"]), nullptr);
  std::vector<Notice> foreign = SendRequests("win_hiddenNavigationBar", {"foreign"});
  ASSERT_EQ(foreign.size(), 1u);
  EXPECT_FALSE(foreign[0].taken);
  gate.Open();

  // (b) A public-account page: its own requests under the match carry the three headers;
  // the same origin outside the match, another origin with the match text in its query
  // and another host get none.
  const std::string match = pages_.Url("/pub");
  const std::string elsewhereWithMatch = other_.Url("/pub/pic?from=" + match + "/pic");
  const std::string otherHost =
      "http://localhost:" + pages_.BaseUrl().substr(pages_.BaseUrl().rfind(':') + 1) +
      "/pub/pic?host=other";
  pages_.Answer("/pub/page", Html("<html><head><title>public</title></head><body>"
                                  "<img src='/pub/pic?own=1'><img src='/app/pic'>"
                                  "<img src='" +
                                  elsewhereWithMatch + "'><img src='" + otherHost +
                                  "'><script>"
                                  "fetch('/pub/api', {method: 'POST', body: 'x'});"
                                  "</script></body></html>"));
  Load(pages_.Url("/pub/page?pauuid=PA1"), L"public");
  if (HasFatalFailure())
    return;

  struct Expect {
    const char* name;
    kelstub::LoopbackHttpServer* server;
    std::string path;
    std::string query;
    bool headers;
  };
  const std::vector<Expect> expects = {
      {"the public page", &pages_, "/pub/page", "pauuid=PA1", true},
      {"its picture", &pages_, "/pub/pic", "own=1", true},
      {"its fetch", &pages_, "/pub/api", "", true},
      {"same origin outside the match", &pages_, "/app/pic", "", false},
      {"another host", &pages_, "/pub/pic", "host=other", false},
      {"another origin, the match in its query", &other_, "/pub/pic", "from=" + match + "/pic",
       false},
      {"the page before", &pages_, "/app", "", false},
  };
  // The page's requests leave in no set order (and the browser adds its own): wait for
  // each one named.
  for (const auto& e : expects) {
    for (;;) {
      const std::vector<kelstub::HttpRecordedRequest> now = e.server->Requests();
      bool arrived = false;
      for (const auto& request : now)
        arrived = arrived || (request.path == e.path && request.query == e.query);
      if (arrived || !e.server->WaitForRequests(now.size() + 1, kWait))
        break;
    }
  }
  for (const auto& e : expects) {
    SCOPED_TRACE(e.name);
    bool seen = false;
    for (const auto& request : e.server->Requests()) {
      if (request.path != e.path || request.query != e.query)
        continue;
      seen = true;
      if (e.headers) {
        EXPECT_EQ(request.Header("X-Kel-Logon"), "e2e-session");
        EXPECT_EQ(request.Header("Appversion"), "PC;RCS-1.X");
        EXPECT_EQ(request.Header("X-3GPP-Intended-Identity"), kOwnerIdentity);
      } else {
        EXPECT_FALSE(request.HasHeader("X-Kel-Logon"));
        EXPECT_FALSE(request.HasHeader("Appversion"));
        EXPECT_FALSE(request.HasHeader("X-3GPP-Intended-Identity"));
      }
    }
    EXPECT_TRUE(seen);
  }
}

// The owner loads an allowed address that answers without content while a page of
// another origin is shown and keeps asking for the token: the control then names the
// allowed origin, but the requests are the other page's, and none is served.
TEST_F(PagebridgeChromiumTest,
       APageOfAnotherOriginNeverGetsTheTokenWhileAnAllowedLoadBringsNoPage) {
  const std::string token = "e2e-session";  // the value of the logon header
  kelstub::HttpScriptedAnswer noContent;
  noContent.status = 204;
  pages_.Answer("/empty", noContent);
  pages_.Answer("/app", Html(AppPage("app")));
  other_.Answer("/poll", Html(PollingPage()));
  kelstub::HttpScriptedAnswer plain;
  plain.body = "ok";
  other_.Answer("/leak", plain);

  // The allowed page itself is given the token.
  Load(pages_.Url("/app"), L"app");
  if (HasFatalFailure())
    return;
  std::vector<Notice> own = SendRequests("win_getSSOToken", {"own"});
  ASSERT_EQ(own.size(), 1u);
  EXPECT_TRUE(own[0].taken);
  kelhost::WaitIdle();
  EXPECT_EQ(Value(L"kel.got.length ? kel.got[0].text : 'none'"), Wide(token));

  // The other origin's page asks and is refused.
  Load(other_.Url("/poll"), L"poll");
  if (HasFatalFailure())
    return;
  ASSERT_EQ(owner_->WaitFor(UI::CEFCTRL_NOTIFY_PAGE_REQUEST, 3, owner_->Count()).size(), 3u);

  // The allowed address brings no new document: the page stays, and keeps asking.
  const size_t from = owner_->Count();
  const std::wstring empty = Wide(pages_.Url("/empty"));
  OnUi([&] { control_->LoadUrl(empty.c_str()); });
  ASSERT_TRUE(WaitForPath(pages_, "/empty"));
  OnUi([&] { EXPECT_EQ(control_->GetUrl(), empty); });
  const size_t afterLoad = owner_->Count();
  ASSERT_EQ(owner_->WaitFor(UI::CEFCTRL_NOTIFY_PAGE_REQUEST, 20, afterLoad).size(), 20u);
  kelhost::WaitIdle();

  std::vector<Notice> asked = owner_->WaitFor(UI::CEFCTRL_NOTIFY_PAGE_REQUEST, 0, from);
  size_t taken = 0;
  for (const Notice& notice : asked)
    taken += notice.taken ? 1 : 0;
  EXPECT_EQ(taken, 0u) << "of " << asked.size() << " requests after the load";
  EXPECT_EQ(Value(L"document.title + ':' + kel.got.length"), L"poll:0");
  EXPECT_EQ(RequestsFor(other_, "/leak"), 0u);
}

// An answer runs only in the document that asked: here the allowed page asked, went to
// another origin by itself, and the owner's load of an allowed address without content
// made the control name the allowed origin again while the other page is shown.
TEST_F(PagebridgeChromiumTest, AnAnswerRunsOnlyInADocumentOfTheOriginThatAsked) {
  kelstub::HttpScriptedAnswer noContent;
  noContent.status = 204;
  pages_.Answer("/empty", noContent);
  pages_.Answer("/app", Html(AppPage("app")));
  other_.Answer("/app", Html(AppPage("elsewhere")));
  Load(pages_.Url("/app"), L"app");
  if (HasFatalFailure())
    return;

  WorkerGate gate;
  ASSERT_TRUE(gate.Holding());
  std::vector<Notice> sent = SendRequests("win_getSSOToken", {"asked"});
  ASSERT_EQ(sent.size(), 1u);
  ASSERT_TRUE(sent[0].taken);
  const unsigned long id = RecordsByN()["asked"];
  ASSERT_NE(id, 0u);

  // The page leaves for the other origin; the control hears of it.
  const size_t from = owner_->Count();
  const std::wstring elsewhere = L"elsewhere";
  const std::wstring leave = Wide("location.href = '" + other_.Url("/app") + "'");
  OnUi([&] { control_->ExecuteJavaScript(leave.c_str()); });
  ASSERT_EQ(owner_->WaitFor(UI::CEFCTRL_NOTIFY_TITLE, 1, from, &elsewhere).size(), 1u);
  // The owner loads the allowed address, which brings no document.
  const std::wstring empty = Wide(pages_.Url("/empty"));
  OnUi([&] { control_->LoadUrl(empty.c_str()); });
  ASSERT_TRUE(WaitForPath(pages_, "/empty"));

  gate.Open();
  kelhost::WaitIdle();
  EXPECT_EQ(Value(L"document.title + ':' + kel.got.length"), L"elsewhere:0");
  EXPECT_EQ(Cmap_CallbackData::get()->GetJsData(id), nullptr);
}

}  // namespace
