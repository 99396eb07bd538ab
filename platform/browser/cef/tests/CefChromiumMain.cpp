// The CEF shapes over a real headless Chromium: the render side runs in a sub-process of
// this test program (started with "--type=renderer", served by main below), installs a
// native function in every frame before the page's scripts, and the page's calls of it
// reach the browser process's client as process messages from the calling frame. Each
// test starts its own browser; every wait is bounded on the real clock.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "cef/CefApp.h"
#include "cef/CefClient.h"
#include "cef/CefV8.h"
#include "platform/browser/cef/CefTesting.h"
#include "platform/browser/cef/tests/PageServer.h"

namespace {

// Generous: with other work on the machine a browser takes long to start and to load a
// page; each wait ends as soon as what it waits for comes.
constexpr auto kWait = std::chrono::seconds(90);

// --- render side ------------------------------------------------------------------------

// Sends "echo" with the call's text arguments (others empty) to the browser process and
// answers [0, "", ""]; "fail" throws.
class Echo : public CefV8Handler {
 public:
  bool Execute(const CefString& name,
               CefRefPtr<CefV8Value>,
               const CefV8ValueList& arguments,
               CefRefPtr<CefV8Value>& retval,
               CefString& exception) override {
    if (!arguments.empty() && arguments[0]->IsString() &&
        arguments[0]->GetStringValue().ToString() == "die")
      _exit(3);  // the render process dies in the middle of a call
    if (name.ToString() == "fail") {
      exception = "refused";
      return true;
    }
    auto message = CefProcessMessage::Create("echo");
    auto args = message->GetArgumentList();
    args->SetSize(arguments.size());
    for (size_t i = 0; i < arguments.size(); ++i)
      if (arguments[i]->IsString())
        args->SetString(i, arguments[i]->GetStringValue());
    CefV8Context::GetCurrentContext()->GetBrowser()->SendProcessMessage(PID_BROWSER, message);
    retval = CefV8Value::CreateArray(3);
    retval->SetValue(0, CefV8Value::CreateInt(0));
    retval->SetValue(1, CefV8Value::CreateString(""));
    retval->SetValue(2, CefV8Value::CreateString(""));
    return true;
  }
  IMPLEMENT_REFCOUNTING(Echo);
};

class RenderApp : public CefApp, public CefRenderProcessHandler {
 public:
  CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() override { return this; }
  void OnRenderThreadCreated(CefRefPtr<CefListValue> extra) override {
    marker_ = extra->GetString(0).ToString();
  }
  void OnContextCreated(CefRefPtr<CefBrowser> browser,
                        CefRefPtr<CefFrame> frame,
                        CefRefPtr<CefV8Context> context) override {
    if (frame->GetURL().ToString().find("/blocked") != std::string::npos)
      return;  // this frame gets nothing
    CefRefPtr<CefV8Value> window = context->GetGlobal();
    CefRefPtr<CefV8Value> api = CefV8Value::CreateObject(nullptr, nullptr);
    CefRefPtr<Echo> handler(new Echo());
    api->SetValue("call", CefV8Value::CreateFunction("call", handler), V8_PROPERTY_ATTRIBUTE_NONE);
    api->SetValue("fail", CefV8Value::CreateFunction("fail", handler), V8_PROPERTY_ATTRIBUTE_NONE);
    window->SetValue("_native_", api, V8_PROPERTY_ATTRIBUTE_NONE);
    CefRefPtr<CefV8Value> values = CefV8Value::CreateObject(nullptr, nullptr);
    values->SetValue("marker", CefV8Value::CreateString(marker_), V8_PROPERTY_ATTRIBUTE_NONE);
    values->SetValue("main", CefV8Value::CreateBool(frame->IsMain()), V8_PROPERTY_ATTRIBUTE_NONE);
    values->SetValue("origin", CefV8Value::CreateString(frame->GetSecurityOrigin()),
                     V8_PROPERTY_ATTRIBUTE_NONE);
    window->SetValue("_values_", values, V8_PROPERTY_ATTRIBUTE_NONE);
    frame->ExecuteJavaScript("window._early_ = typeof _native_;", "End", 0);
    (void)browser;
  }

 private:
  std::string marker_;
  IMPLEMENT_REFCOUNTING(RenderApp);
};

// --- browser side -----------------------------------------------------------------------

class BrowserApp : public CefApp, public CefBrowserProcessHandler {
 public:
  CefRefPtr<CefBrowserProcessHandler> GetBrowserProcessHandler() override { return this; }
  void OnRenderProcessThreadCreated(CefRefPtr<CefListValue> extra) override {
    extra->SetString(0, u"marker-\u4e2d");
  }
  IMPLEMENT_REFCOUNTING(BrowserApp);
};

struct Event {
  Event() = default;
  explicit Event(std::string k, std::string t = std::string())
      : kind(std::move(k)), text(std::move(t)) {}
  // "created", "title", "loadend", "loaderror", "msg", "key", "closed", "popup", "browse"
  std::string kind;
  std::string text;
  std::vector<std::string> args;
  std::string origin;  // "msg": the sending frame's security origin
  bool popup = false;  // "browse": asked for a popup's frame
  bool main = false;
  int code = 0;
  bool onUi = false;
};

class Client : public CefClient,
               public CefDisplayHandler,
               public CefLifeSpanHandler,
               public CefLoadHandler,
               public CefKeyboardHandler,
               public CefRequestHandler {
 public:
  CefRefPtr<CefDisplayHandler> GetDisplayHandler() override { return this; }
  CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
  CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }
  CefRefPtr<CefKeyboardHandler> GetKeyboardHandler() override { return this; }
  CefRefPtr<CefRequestHandler> GetRequestHandler() override { return this; }

  // Popups to "/refused" are refused.
  bool OnBeforePopup(CefRefPtr<CefBrowser>,
                     CefRefPtr<CefFrame>,
                     const CefString& url,
                     const CefString&,
                     cef_window_open_disposition_t,
                     bool,
                     const CefPopupFeatures&,
                     CefWindowInfo&,
                     CefRefPtr<CefClient>&,
                     CefBrowserSettings&,
                     bool*) override {
    Add(Event("popup", url.ToString()));
    return url.ToString().find("/refused") != std::string::npos;
  }

  void OnTitleChange(CefRefPtr<CefBrowser>, const CefString& title) override {
    Add(Event("title", title.ToString()));
  }
  void OnAfterCreated(CefRefPtr<CefBrowser> browser) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      browser_ = browser;
    }
    Add(Event("created"));
  }
  // The browser holds its client: the client lets go of the browser as it closes.
  void OnBeforeClose(CefRefPtr<CefBrowser>) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      browser_ = nullptr;
    }
    Add(Event("closed"));
  }
  void OnLoadEnd(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame, int status) override {
    Event e{"loadend", frame->GetURL().ToString()};
    e.main = frame->IsMain();
    e.code = status;
    Add(e);
    std::string script;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (e.main)
        script.swap(firstLoadEndScript_);
    }
    if (!script.empty())
      frame->ExecuteJavaScript(script, "", 0);
  }
  // Runs `script` in the main frame at its first load end, as a host does once the page is
  // there.
  void RunAtFirstLoadEnd(const std::string& script) {
    std::lock_guard<std::mutex> lock(mutex_);
    firstLoadEndScript_ = script;
  }
  void OnLoadError(CefRefPtr<CefBrowser>,
                   CefRefPtr<CefFrame> frame,
                   ErrorCode code,
                   const CefString& text,
                   const CefString& url) override {
    Event e{"loaderror", url.ToString()};
    e.args = {text.ToString()};
    e.code = code;
    e.main = frame->IsMain();
    Add(e);
    if (code != ERR_ABORTED)
      frame->LoadString("<html><head><title>failed page</title></head><body>x</body></html>", url);
  }
  bool OnKeyEvent(CefRefPtr<CefBrowser>, const CefKeyEvent&, CefEventHandle os) override {
    Event e{"key"};
    e.code = os ? static_cast<int>(os->wParam) : -1;
    Add(e);
    return false;
  }
  bool OnBeforeBrowse(CefRefPtr<CefBrowser> browser,
                      CefRefPtr<CefFrame> frame,
                      CefRefPtr<CefRequest> request,
                      bool) override {
    Event e{"browse", request->GetURL().ToString()};
    e.main = frame && frame->IsMain();
    e.popup = browser && browser->IsPopup();
    Add(e);
    return request->GetURL().ToString().find("/refused") != std::string::npos;
  }
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser>,
                                CefRefPtr<CefFrame> frame,
                                CefProcessId source,
                                CefRefPtr<CefProcessMessage> message) override {
    Event e{"msg", message->GetName().ToString()};
    auto args = message->GetArgumentList();
    for (size_t i = 0; i < args->GetSize(); ++i)
      e.args.push_back(args->GetString(i).ToString());
    e.main = frame && frame->IsMain();
    e.origin = frame ? frame->GetSecurityOrigin().ToString() : std::string();
    e.code = source;
    Add(e);
    return true;
  }

  // Waits until `match` holds for some event; answers it.
  bool WaitFor(std::function<bool(const Event&)> match, Event* found = nullptr) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, kWait, [&] {
      for (const auto& e : events_) {
        if (match(e)) {
          if (found)
            *found = e;
          return true;
        }
      }
      return false;
    });
  }
  std::vector<Event> Events() {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
  }
  CefRefPtr<CefBrowser> Browser() {
    std::lock_guard<std::mutex> lock(mutex_);
    return browser_;
  }

 private:
  void Add(Event e) {
    e.onUi = CefCurrentlyOn(TID_UI);
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(std::move(e));
    changed_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Event> events_;
  CefRefPtr<CefBrowser> browser_;
  std::string firstLoadEndScript_;
  IMPLEMENT_REFCOUNTING(Client);
};

class CefChromiumTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CefSettings settings;
    settings.no_sandbox = 1;
    settings.multi_threaded_message_loop = 1;
    ASSERT_TRUE(cef_initialize(CefMainArgs(), settings, new BrowserApp(), nullptr));
    client_ = new Client();
  }
  void TearDown() override {
    client_ = nullptr;
    cef_shutdown();
  }
  void Open(const std::string& path) {
    ASSERT_TRUE(CefBrowserHost::CreateBrowser(CefWindowInfo(), client_.get(), server_.Url(path),
                                              CefBrowserSettings(), nullptr));
    ASSERT_TRUE(client_->WaitFor([](const Event& e) { return e.kind == "created"; }));
  }
  bool Message(const std::string& first, Event* found) {
    return client_->WaitFor(
        [&](const Event& e) { return e.kind == "msg" && !e.args.empty() && e.args[0] == first; },
        found);
  }

  cef_test::PageServer server_;
  CefRefPtr<Client> client_;
};

TEST_F(CefChromiumTest,
       EveryFrameGetsItsNativeObjectBeforeItsScriptsAndCallsComeBackSynchronously) {
  server_.Page("/page",
               ("<html><head><title>first</title><script>\n"
                "var r = _native_.call('main', 5, '\\u4e2d\\u6587', null);\n"
                "document.title = 'got:' + r.length + ':' + r[0] + ':' + window._early_ +\n"
                "    ':' + _values_.marker + ':' + _values_.main;\n"
                "var thrown = '';\n"
                "try { _native_.fail(); } catch (e) { thrown = e.message; }\n"
                "_native_.call('thrown', thrown);\n"
                "</script></head><body><iframe src='/child'></iframe></body></html>"));
  server_.Page("/child", ("<script>_native_.call('child', String(_values_.main));</script>"));
  Open("/page");

  Event main;
  bool got = Message("main", &main);
  if (!got)
    for (const auto& e : client_->Events())
      fprintf(stderr, "event %s %s %d\n", e.kind.c_str(), e.text.c_str(), e.code);
  ASSERT_TRUE(got);
  EXPECT_EQ((std::vector<std::string>{"main", "", "\xe4\xb8\xad\xe6\x96\x87", ""}), main.args);
  EXPECT_TRUE(main.main);
  EXPECT_EQ(PID_RENDERER, main.code);
  EXPECT_TRUE(main.onUi);
  Event thrown;
  ASSERT_TRUE(Message("thrown", &thrown));
  EXPECT_EQ("refused", thrown.args.at(1));
  Event child;
  ASSERT_TRUE(Message("child", &child));
  EXPECT_FALSE(child.main);
  EXPECT_EQ("false", child.args.at(1));
  EXPECT_TRUE(client_->WaitFor([](const Event& e) {
    return e.kind == "title" && e.text == "got:3:0:object:marker-\xe4\xb8\xad:true";
  }));
  // Each frame's load end comes, the child's too.
  EXPECT_TRUE(client_->WaitFor([](const Event& e) {
    return e.kind == "loadend" && !e.main && e.text.find("/child") != std::string::npos;
  }));
  EXPECT_TRUE(client_->WaitFor([](const Event& e) {
    return e.kind == "loadend" && e.main && e.text.find("/page") != std::string::npos;
  }));
}

TEST_F(CefChromiumTest, OnlyKeysThePageLeavesReachTheKeyboardHandler) {
  server_.Page("/keys", ("<html><body><script>\n"
                         "var n = 0;\n"
                         "document.addEventListener('keydown', function (e) {\n"
                         "  if (++n === 1) e.preventDefault();\n"
                         "  _native_.call('keydown', String(n));\n"
                         "});\n"
                         "</script></body></html>"));
  Open("/keys");
  ASSERT_TRUE(client_->WaitFor([](const Event& e) {
    return e.kind == "loadend" && e.main && e.text.find("/keys") != std::string::npos;
  }));
  CefRefPtr<CefBrowser> browser = client_->Browser();
  ASSERT_TRUE(kelcef::PressKey(browser, VK_ESCAPE));  // the page cancels the first
  Event seen;
  bool first = client_->WaitFor(
      [](const Event& e) { return e.kind == "msg" && e.args.size() > 1 && e.args[1] == "1"; });
  if (!first)
    for (const auto& e : client_->Events())
      fprintf(stderr, "event %s %s %d\n", e.kind.c_str(), e.text.c_str(), e.code);
  ASSERT_TRUE(first);
  ASSERT_TRUE(kelcef::PressKey(browser, VK_ESCAPE));
  ASSERT_TRUE(client_->WaitFor([](const Event& e) { return e.kind == "key"; }, &seen));
  EXPECT_EQ(VK_ESCAPE, seen.code);
  int keys = 0;
  for (const auto& e : client_->Events())
    keys += e.kind == "key" ? 1 : 0;
  EXPECT_EQ(1, keys);
}

TEST_F(CefChromiumTest, LoadFailuresAndRefusedNavigationsComeToTheClient) {
  server_.Page("/start", ("<html><body><iframe src='/refused'></iframe></body></html>"));
  Open("/start");
  Event refused;
  ASSERT_TRUE(client_->WaitFor(
      [](const Event& e) {
        return e.kind == "loaderror" && e.text.find("/refused") != std::string::npos;
      },
      &refused));
  EXPECT_FALSE(refused.main);
  // An address no server answers: the error comes with the browser's code and text.
  CefRefPtr<CefBrowser> browser = client_->Browser();
  std::string dead;
  {
    cef_test::PageServer gone;  // a port that no longer listens
    dead = gone.Url("/none");
  }
  browser->GetMainFrame()->LoadURL(dead);
  Event failed;
  ASSERT_TRUE(
      client_->WaitFor([](const Event& e) { return e.kind == "loaderror" && e.main; }, &failed));
  EXPECT_EQ(ERR_CONNECTION_REFUSED, failed.code);
  EXPECT_EQ("net::ERR_CONNECTION_REFUSED", failed.args.at(0));
  // The client's page replaces the browser's own error page in the failing frame.
  EXPECT_TRUE(client_->WaitFor(
      [](const Event& e) { return e.kind == "title" && e.text == "failed page"; }));
}

TEST_F(CefChromiumTest, PopupsAreAskedForWithTheirAddressAndARefusedOneCloses) {
  server_.Page("/opener",
               "<html><body><script>window.open('/refused', 'w1');</script></body></html>");
  server_.Page("/refused", "<html><body>popup</body></html>");
  const int before = kelcef::PageCount();  // the browser's own first tab
  Open("/opener");
  Event popup;
  ASSERT_TRUE(client_->WaitFor([](const Event& e) { return e.kind == "popup"; }, &popup));
  EXPECT_EQ(server_.Url("/refused"), popup.text);
  int pages = before + 2;
  const auto until = std::chrono::steady_clock::now() + kWait;
  while (pages > before + 1 && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    pages = kelcef::PageCount();
  }
  EXPECT_EQ(before + 1, pages);  // ours stays, the popup is gone
}

// A popup opened without an address and sent elsewhere by its opener: each navigation of it
// is the client's to allow, as a navigation of a popup's main frame; a refused one never
// reaches its server and the popup closes.
TEST_F(CefChromiumTest, APopupsNavigationsComeToTheRequestHandler) {
  server_.Page("/opener",
               "<html><body><script>\n"
               "var a = window.open(''); a.location = '/allowed';\n"
               "var r = window.open(''); r.location = '/refused';\n"
               "</script></body></html>");
  server_.Page("/allowed", "<html><body>allowed</body></html>");
  server_.Page("/refused", "<html><body>refused</body></html>");
  const int before = kelcef::PageCount();
  Open("/opener");
  for (const char* path : {"/allowed", "/refused"}) {
    SCOPED_TRACE(path);
    Event asked;
    ASSERT_TRUE(client_->WaitFor(
        [&](const Event& e) {
          return e.kind == "browse" && e.text.find(path) != std::string::npos;
        },
        &asked));
    EXPECT_TRUE(asked.popup);
    EXPECT_TRUE(asked.main);
  }
  int pages = kelcef::PageCount();
  for (int i = 0; i < 200 && (pages != before + 2 || server_.Requests("/allowed") == 0); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    pages = kelcef::PageCount();
  }
  EXPECT_EQ(before + 2, pages);  // ours and the allowed popup
  EXPECT_EQ(1u, server_.Requests("/allowed"));
  EXPECT_EQ(0u, server_.Requests("/refused"));
}

// The page opens on the browser's initial blank document: only the page's own load ends
// are reported, and a script the client runs at the first one reaches the page.
TEST_F(CefChromiumTest, APageLoadedOnceEndsLoadingOnceAndItsFirstLoadEndRunsScripts) {
  server_.Page("/one", "<html><head><title>one</title></head><body>x</body></html>");
  client_->RunAtFirstLoadEnd("_native_.call('first', location.pathname);");
  Open("/one");
  Event first;
  ASSERT_TRUE(Message("first", &first));
  EXPECT_EQ("/one", first.args.at(1));
  // One more round trip: any later load end of the page would have come before its answer.
  client_->Browser()->GetMainFrame()->ExecuteJavaScript("_native_.call('later');", "", 0);
  ASSERT_TRUE(Message("later", nullptr));
  std::vector<std::string> ends;
  for (const auto& e : client_->Events())
    if (e.kind == "loadend" && e.main)
      ends.push_back(e.text);
  EXPECT_EQ(std::vector<std::string>{server_.Url("/one")}, ends);
}

// A frame's security origin is its document's, on both sides: a sandboxed frame's is
// opaque though its address is the page's, an about:srcdoc frame has its parent's.
TEST_F(CefChromiumTest, FramesReportTheSecurityOriginOfTheirDocument) {
  auto originOf = [](const cef_test::PageServer& server) {
    std::string url = server.Url("/");
    return url.substr(0, url.size() - 1);
  };
  auto report = [](const std::string& name) {
    return "<script>_native_.call('origin', '" + name + "', _values_.origin);</script>";
  };
  cef_test::PageServer other;
  other.Page("/foreign", report("foreign"));
  server_.Page("/plain", report("plain"));
  server_.Page("/sandboxed", report("sandboxed"));
  struct Case {
    std::string name;
    std::string frame;  // the page's one frame
    std::string origin;
  };
  const std::string page = originOf(server_);
  const std::vector<Case> cases = {
      {"plain", "<iframe src='/plain'></iframe>", page},
      {"sandboxed", "<iframe sandbox='allow-scripts' src='/sandboxed'></iframe>", "null"},
      {"srcdoc", "<iframe srcdoc=\"" + report("srcdoc") + "\"></iframe>", page},
      {"foreign", "<iframe src='" + other.Url("/foreign") + "'></iframe>", originOf(other)},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    std::string path = "/page" + std::to_string(i);
    server_.Page(path,
                 "<html><body>" + report("main" + std::to_string(i)) + c.frame + "</body></html>");
    Open(path);  // a browser of its own
    for (const auto& want :
         {std::make_pair("main" + std::to_string(i), page), std::make_pair(c.name, c.origin)}) {
      Event seen;
      bool got = client_->WaitFor(
          [&](const Event& e) {
            return e.kind == "msg" && e.args.size() > 2 && e.args[0] == "origin" &&
                   e.args[1] == want.first;
          },
          &seen);
      if (!got)
        for (const auto& e : client_->Events())
          fprintf(stderr, "event %s %s %s\n", e.kind.c_str(), e.text.c_str(),
                  e.args.size() > 2 ? (e.args[1] + " " + e.args[2]).c_str() : "");
      ASSERT_TRUE(got) << want.first;
      EXPECT_EQ(want.second, seen.args[2]);  // the render side's frame
      EXPECT_EQ(want.second, seen.origin);   // the browser side's frame
    }
  }
}

TEST_F(CefChromiumTest, ClosingTheBrowserEndsItsCallbacks) {
  server_.Page("/page", ("<html><body>x</body></html>"));
  Open("/page");
  ASSERT_TRUE(client_->WaitFor([](const Event& e) {
    return e.kind == "loadend" && e.main && e.text.find("/page") != std::string::npos;
  }));
  CefRefPtr<CefFrame> frame = client_->Browser()->GetMainFrame();
  EXPECT_TRUE(frame->IsValid());
  client_->Browser()->GetHost()->CloseBrowser(true);
  ASSERT_TRUE(client_->WaitFor([](const Event& e) { return e.kind == "closed"; }));
  EXPECT_FALSE(frame->IsValid());
  size_t seen = client_->Events().size();
  frame->ExecuteJavaScript("document.title = 'after';", "", 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(seen, client_->Events().size());
}

TEST_F(CefChromiumTest, APageOutlivesItsRenderSideDyingInACall) {
  server_.Page("/die",
               "<html><head><script>\n"
               "var r = _native_.call('die');\n"
               "document.title = 'after:' + typeof r;\n"
               "</script></head><body></body></html>");
  server_.Page("/next",
               "<html><head><title>next:' + typeof _native_ + '</title><script>\n"
               "document.title = 'next:' + typeof window._native_;</script></head></html>");
  Open("/die");
  ASSERT_TRUE(client_->WaitFor(
      [](const Event& e) { return e.kind == "title" && e.text == "after:undefined"; }));
  // Later documents load without a render side: no native objects, no waiting.
  client_->Browser()->GetMainFrame()->LoadURL(server_.Url("/next"));
  EXPECT_TRUE(client_->WaitFor(
      [](const Event& e) { return e.kind == "title" && e.text == "next:undefined"; }));
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--type=renderer") {
      // The render side: serves until the browser process goes, then answers false.
      CefMainArgs args(argc, argv);
      return cef_initialize(args, CefSettings(), new RenderApp(), nullptr) ? 1 : 0;
    }
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
