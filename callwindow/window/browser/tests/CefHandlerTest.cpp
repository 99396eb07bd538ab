// The browser control's CEF client and application: the handler callbacks, called as CEF's
// UI thread would, post the right window messages with their records to the child window,
// keep the last loaded frame as the script target, refuse what other origins send or open,
// show the error page escaped, offer the developer-tools menu only with its pack, and pass
// only Escape on; the application sets the safe switches and hands contexts to the bridge.
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "callwindow/ipc/IpcText.h"
#include "callwindow/window/CallWindowMessages.h"
#include "callwindow/window/bridge/StartupValues.h"
#include "callwindow/window/browser/BrowserApp.h"
#include "callwindow/window/browser/CefHandler.h"
#include "platform/host/control/HostControl.h"
#include "platform/testkit/HostFixture.h"
#include "platform/winuser/control/WinUserControl.h"

namespace {

// --- a window that records what reaches it -----------------------------------------------

struct Posted {
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  std::wstring title;
  // Record takes the posted record over into these two, so a kept entry owns it and frees it when
  // posted_ is cleared. Each stays null for other messages.
  std::unique_ptr<CefExec_Args> exec;
  std::unique_ptr<CefAjax_Args> ajax;
};

// Guards g_posted and the vector it points to: Record writes on the window's queue while the test
// reads on its own thread.
std::mutex g_mutex;
std::vector<Posted>* g_posted = nullptr;

// Stands in for the call window and stores what arrives, in order of arrival. System messages
// below WM_CEF_CREATED, key-downs excepted, go to DefWindowProcW; window creation needs that,
// since a 0 returned for WM_NCCREATE would make CreateWindowExW fail.
LRESULT Record(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message < WM_CEF_CREATED && message != WM_KEYDOWN)
    return DefWindowProcW(window, message, wParam, lParam);
  // The record is taken over before the lock and before g_posted is looked at, so a message that
  // comes when no test is listening still has its record freed with p.
  Posted p;
  p.message = message;
  p.wParam = wParam;
  p.lParam = lParam;
  if (message == WM_CEF_TITLE)
    p.title = callwindow::TakeTitle(wParam, lParam);
  else if (message == WM_CEF_EXEC)
    p.exec = callwindow::TakeRecord<CefExec_Args>(wParam);
  else if (message == WM_CEF_AJAX)
    p.ajax = callwindow::TakeRecord<CefAjax_Args>(wParam);
  std::lock_guard<std::mutex> guard(g_mutex);
  if (g_posted)
    g_posted->push_back(std::move(p));
  return 0;
}

// --- fakes of the browser's objects ------------------------------------------------------

class FakeFrame : public CefFrame {
 public:
  // The document's security origin is the address's unless given ("null": opaque).
  FakeFrame(std::string url, bool main, std::string origin = "", int64_t id = 0)
      : url_(std::move(url)), main_(main), origin_(std::move(origin)), id_(id) {
    // An origin left out is worked out from the address by the same OriginOf the program uses. The
    // address is widened char by char, which holds only for ASCII. An empty origin therefore can't
    // be given here; a test that needs one calls SetSecurityOrigin afterwards.
    if (origin_.empty()) {
      std::string o;
      kel::ipc::WstringToUtf8(callwindow::OriginOf(std::wstring(url_.begin(), url_.end())), o);
      origin_ = o;
    }
  }
  bool IsValid() override { return true; }
  void ExecuteJavaScript(const CefString& code, const CefString& url, int line) override {
    // The three vectors grow together, so one index describes one call in each of them.
    scripts.push_back(code.ToWString());
    scriptUrls.push_back(url.ToString());
    lines.push_back(line);
  }
  void LoadURL(const CefString&) override {}
  void LoadString(const CefString& html, const CefString& url) override {
    loaded.push_back(html.ToWString());
    loadedUrls.push_back(url.ToWString());
  }
  bool IsMain() override { return main_; }
  bool IsFocused() override { return main_; }
  CefString GetName() override { return CefString(); }
  // Without an id of its own a main frame answers 1 and any other frame 2, so two child frames in
  // one test need explicit ids to be told apart.
  int64_t GetIdentifier() override { return id_ ? id_ : (main_ ? 1 : 2); }
  CefRefPtr<CefFrame> GetParent() override { return nullptr; }
  CefString GetURL() override { return url_; }
  CefString GetSecurityOrigin() override {
    // Of the constructor's values the origin is the one that changes later, so reading and setting
    // it share a lock.
    std::lock_guard<std::mutex> guard(originMutex_);
    return origin_;
  }
  // The frame's document moves to another origin.
  void SetSecurityOrigin(const std::string& origin) {
    std::lock_guard<std::mutex> guard(originMutex_);
    origin_ = origin;
  }
  CefRefPtr<CefBrowser> GetBrowser() override { return browser; }
  CefRefPtr<CefV8Context> GetV8Context() override { return nullptr; }

  std::vector<std::wstring> scripts;
  std::vector<std::string> scriptUrls;
  std::vector<int> lines;
  std::vector<std::wstring> loaded;
  std::vector<std::wstring> loadedUrls;
  // Holds a counted reference to the browser, so the test that sets it also clears it.
  CefRefPtr<CefBrowser> browser;  // set by a test that needs it

 private:
  std::string url_;
  bool main_;
  std::mutex originMutex_;
  std::string origin_;
  int64_t id_;
  IMPLEMENT_REFCOUNTING(FakeFrame);
};

// One object plays both the browser and its host: GetHost and GetBrowser both return this, so what
// the handler asks of the host is counted here too.
class FakeBrowser : public CefBrowser, public CefBrowserHost {
 public:
  CefRefPtr<CefBrowserHost> GetHost() override { return this; }
  bool CanGoBack() override { return false; }
  void GoBack() override {}
  bool CanGoForward() override { return false; }
  void GoForward() override {}
  bool IsLoading() override { return false; }
  void Reload() override {}
  void StopLoad() override {}
  int GetIdentifier() override { return 1; }
  bool IsSame(CefRefPtr<CefBrowser> that) override { return that.get() == this; }
  bool IsPopup() override { return false; }
  bool HasDocument() override { return true; }
  CefRefPtr<CefFrame> GetMainFrame() override { return main; }
  CefRefPtr<CefFrame> GetFocusedFrame() override { return nullptr; }
  CefRefPtr<CefFrame> GetFrame(int64_t) override { return nullptr; }
  size_t GetFrameCount() override { return 0; }
  void GetFrameIdentifiers(std::vector<int64_t>&) override {}
  bool SendProcessMessage(CefProcessId, CefRefPtr<CefProcessMessage>) override { return false; }
  CefRefPtr<CefBrowser> GetBrowser() override { return this; }
  void CloseBrowser(bool) override { closes++; }
  void SetFocus(bool) override {}
  // A made-up handle that belongs to no window. It only has to come back from the handler's
  // BrowserWindow after OnAfterCreated.
  HWND GetWindowHandle() override { return reinterpret_cast<HWND>(static_cast<uintptr_t>(77)); }
  CefRefPtr<CefClient> GetClient() override { return nullptr; }
  void ShowDevTools(const CefWindowInfo& info,
                    CefRefPtr<CefClient> client,
                    const CefBrowserSettings&,
                    const CefPoint&) override {
    // Nothing is opened. The count, the window name and the client are kept so that the menu test
    // can look at what the handler passed.
    devTools++;
    devToolsName = info.window_name.ToString();
    devToolsClient = client;
  }
  void CloseDevTools() override {}

  // What GetMainFrame answers, null until a test sets it. The handler can reach a main frame this
  // way even when no callback was given that frame.
  CefRefPtr<CefFrame> main;
  int devTools = 0;
  int closes = 0;
  std::string devToolsName;
  CefRefPtr<CefClient> devToolsClient;
  IMPLEMENT_REFCOUNTING(FakeBrowser);
};

class FakeMenu : public CefMenuModel {
 public:
  bool Clear() override {
    items.clear();
    return true;
  }
  int GetCount() override { return static_cast<int>(items.size()); }
  // A separator is stored as an item with id -1, so one added by the handler would show up in the
  // exact list comparison of the menu test.
  bool AddSeparator() override { return AddItem(-1, ""); }
  bool AddItem(int id, const CefString& label) override {
    items.emplace_back(id, label.ToString());
    return true;
  }
  int GetCommandIdAt(int index) override { return items.at(static_cast<size_t>(index)).first; }
  CefString GetLabelAt(int index) override { return items.at(static_cast<size_t>(index)).second; }
  // Removes nothing, so a handler that took entries out one by one would fail the checks for an
  // empty menu; only Clear empties it.
  bool Remove(int) override { return false; }
  std::vector<std::pair<int, std::string>> items;
  IMPLEMENT_REFCOUNTING(FakeMenu);
};

// Has the address that SetUp passes to SetBridgeOrigins, so a frame at kPage is of the allowed
// origin. Change both together.
const char kPage[] = "http://127.0.0.1:8080/call?id=1";

class CefHandlerTest : public kelhost::HostFixture {
 protected:
  // The recording target is set before the window exists, so nothing the window receives is lost.
  // The window is created on queue 1, because a window's messages are handled by the thread that
  // created it, and the tests wait for that queue.
  void SetUp() override {
    HostFixture::SetUp();
    {
      std::lock_guard<std::mutex> guard(g_mutex);
      g_posted = &posted_;
    }
    kelhost::RunOnQueue(1, [this] {
      WNDCLASSEXW wc{};
      wc.cbSize = sizeof wc;
      wc.lpfnWndProc = Record;
      wc.lpszClassName = L"CefHandlerTestWindow";
      RegisterClassExW(&wc);
      window_ = CreateWindowExW(0, L"CefHandlerTestWindow", L"", 0, 0, 0, 10, 10, nullptr, nullptr,
                                nullptr, nullptr);
    });
    ASSERT_NE(nullptr, window_);
    callwindow::SetBridgeOrigins(L"http://127.0.0.1:8080/call?id=1", L"");
    handler_ = new CCefHandler(window_, {{L"user", L"a"}});
    browser_ = new FakeBrowser();
  }
  // The order matters: posted messages are first worked off while posted_ still exists, then
  // g_posted is cleared so that a late message can't write into a destroyed vector. The executable
  // path, which the menu test changes, is set back before the host is torn down.
  void TearDown() override {
    kelhost::WaitIdle();
    {
      std::lock_guard<std::mutex> guard(g_mutex);
      g_posted = nullptr;
    }
    handler_ = nullptr;
    kelhost::SetExecutablePath("");
    HostFixture::TearDown();
  }
  // What reached the window so far (waits for queue 1 first).
  std::vector<UINT> Messages() {
    // Must come before the lock. Record needs the same mutex, so waiting for the queue while
    // holding it could hang.
    kelhost::WaitIdle();
    std::lock_guard<std::mutex> guard(g_mutex);
    std::vector<UINT> out;
    for (const auto& p : posted_)
      out.push_back(p.message);
    return out;
  }
  // Builds a message as the renderer would send it. The list gets exactly args.size() entries,
  // which the "short" cases depend on. A null argument becomes an integer, so that position exists
  // but holds no text.
  CefRefPtr<CefProcessMessage> Message(const std::string& name,
                                       const std::vector<const char*>& args) {
    auto m = CefProcessMessage::Create(name);
    auto list = m->GetArgumentList();
    list->SetSize(args.size());
    for (size_t i = 0; i < args.size(); ++i)
      if (args[i])
        list->SetString(i, args[i]);
      else
        list->SetInt(i, 5);  // no text
    return m;
  }

  HWND window_ = nullptr;
  std::vector<Posted> posted_;
  CefRefPtr<CCefHandler> handler_;
  CefRefPtr<FakeBrowser> browser_;
};

// Runs one table of messages through OnProcessMessageReceived. In each row the answer and the post
// agree: a handled message posts one record, a refused one posts nothing.
TEST_F(CefHandlerTest, BridgeMessagesBecomeRecordsOnlyWhenCompleteAndFromTheAllowedOrigin) {
  struct Case {
    const char* what;
    std::string name;
    std::vector<const char*> args;
    std::string frameUrl;
    CefProcessId source;
    bool handled;
    UINT posted;  // 0: nothing
    int id;
    // A single blank is a marker for a frame with no origin, since the empty string already means
    // "take the address's".
    std::string origin = "";  // the document's security origin: the address's when empty
  };
  // The id arrives as text and its leading digits count: "12abc" gives 12, and an argument that
  // holds no text gives 0 and is still posted. Four arguments are needed for exec and five for
  // ajax. The last rows use the page's address with a different document origin, so a check of the
  // address alone would let them through.
  const std::vector<Case> cases = {
      {"exec",
       "exec",
       {"Callpane", "close_wnd", "t", "{}"},
       kPage,
       PID_RENDERER,
       true,
       WM_CEF_EXEC,
       0},
      {"exec short", "exec", {"Callpane", "close_wnd", "t"}, kPage, PID_RENDERER, false, 0, 0},
      {"ajax", "ajax", {"12abc", "m", "c", "t", "{}"}, kPage, PID_RENDERER, true, WM_CEF_AJAX, 12},
      {"ajax id no text",
       "ajax",
       {nullptr, "m", "c", "t", "{}"},
       kPage,
       PID_RENDERER,
       true,
       WM_CEF_AJAX,
       0},
      {"ajax short", "ajax", {"1", "m", "c", "t"}, kPage, PID_RENDERER, false, 0, 0},
      {"other name", "other", {"a", "b", "c", "d", "e"}, kPage, PID_RENDERER, false, 0, 0},
      {"from the browser", "exec", {"a", "b", "c", "d"}, kPage, PID_BROWSER, false, 0, 0},
      {"other origin",
       "ajax",
       {"1", "m", "c", "t", "{}"},
       "http://evil.example/x",
       PID_RENDERER,
       false,
       0,
       0},
      {"same host other port",
       "exec",
       {"a", "b", "c", "d"},
       "http://127.0.0.1:8081/",
       PID_RENDERER,
       false,
       0,
       0},
      {"sandboxed frame of the page's address",
       "exec",
       {"a", "b", "c", "d"},
       kPage,
       PID_RENDERER,
       false,
       0,
       0,
       "null"},
      {"address of the page, document of another origin",
       "ajax",
       {"1", "m", "c", "t", "{}"},
       kPage,
       PID_RENDERER,
       false,
       0,
       0,
       "http://evil.example"},
      {"frame without a document",
       "exec",
       {"a", "b", "c", "d"},
       kPage,
       PID_RENDERER,
       false,
       0,
       0,
       " "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each earlier round ended in Messages(), which waits for the queue, so no Record call is
    // still adding entries when the vector is emptied. Clearing also frees the records of that
    // round.
    posted_.clear();
    // The frame is a child in each case, so acceptance can't depend on being the main frame. The
    // blank marker is first passed as "", which derives an origin, and the next step empties it.
    CefRefPtr<FakeFrame> frame(new FakeFrame(c.frameUrl, false, c.origin == " " ? "" : c.origin));
    if (c.origin == " ")
      frame->SetSecurityOrigin("");
    EXPECT_EQ(c.handled, handler_->OnProcessMessageReceived(browser_.get(), frame.get(), c.source,
                                                            Message(c.name, c.args)));
    std::vector<UINT> got = Messages();
    // Messages() has already waited for the queue, so an empty list means that nothing was posted,
    // not that it is still on its way.
    if (!c.posted) {
      EXPECT_TRUE(got.empty());
      continue;
    }
    ASSERT_EQ(std::vector<UINT>{c.posted}, got);
    std::lock_guard<std::mutex> guard(g_mutex);
    if (c.posted == WM_CEF_AJAX) {
      ASSERT_TRUE(posted_[0].ajax);
      EXPECT_EQ(c.id, posted_[0].ajax->id);
      EXPECT_EQ(L"m", posted_[0].ajax->module);
      EXPECT_EQ(L"{}", posted_[0].ajax->json);
    } else {
      ASSERT_TRUE(posted_[0].exec);
      EXPECT_EQ(L"Callpane", posted_[0].exec->module);
      EXPECT_EQ(L"close_wnd", posted_[0].exec->command);
      EXPECT_EQ(L"t", posted_[0].exec->txt);
    }
  }
}

// The callbacks are called in a fixed order and the expected list mirrors it. The script and the
// empty title sent before OnAfterCreated must leave no trace, so the list starts with
// WM_CEF_CREATED.
TEST_F(CefHandlerTest, TitlesCreationAndLoadEndsArePostedAndTheLastLoadedFrameRunsScripts) {
  CefRefPtr<FakeFrame> main(new FakeFrame(kPage, true));
  CefRefPtr<FakeFrame> child(new FakeFrame(kPage, false));
  browser_->main = main;
  handler_->ExecuteJavaScript(L"dropped();");  // before any load end
  handler_->OnTitleChange(browser_.get(), "");
  handler_->OnAfterCreated(browser_.get());
  EXPECT_EQ(reinterpret_cast<HWND>(static_cast<uintptr_t>(77)), handler_->BrowserWindow());
  handler_->OnTitleChange(browser_.get(), u"\u901a\u8bdd");
  handler_->OnLoadEnd(browser_.get(), main.get(), 200);
  // The child is of the page's origin and finishes after the main frame, so it becomes the script
  // target in its place.
  handler_->OnLoadEnd(browser_.get(), child.get(), 200);
  handler_->ExecuteJavaScript(L"TM.test();");
  EXPECT_EQ((std::vector<UINT>{WM_CEF_CREATED, WM_CEF_TITLE, WM_CEF_LOADEND, WM_CEF_LOADEND}),
            Messages());
  {
    std::lock_guard<std::mutex> guard(g_mutex);
    EXPECT_EQ(std::wstring(L"\u901a\u8bdd"), posted_[1].title);
    // The length counts the NUL: two characters and the terminator make 3.
    EXPECT_EQ(3, posted_[1].lParam);
  }
  // Covers both scripts: dropped() came before a target existed, and TM.test() went to the child.
  EXPECT_TRUE(main->scripts.empty());
  ASSERT_EQ(1u, child->scripts.size());
  EXPECT_EQ(L"TM.test();", child->scripts[0]);
  EXPECT_EQ("", child->scriptUrls[0]);
  EXPECT_EQ(0, child->lines[0]);
  // After this the handler must let go of the child, so again() leaves its count at 1.
  handler_->ClearLastFrame();
  handler_->ExecuteJavaScript(L"again();");
  EXPECT_EQ(1u, child->scripts.size());
}

// The host's scripts go to the last frame of the page's own origin to finish loading; a
// frame of another origin (or an opaque one) never takes them over, and a frame that moved
// to another origin since hands them back to the main frame.
TEST_F(CefHandlerTest, ScriptsStayWithTheFramesOfThePageOrigin) {
  struct Case {
    const char* what;
    std::string childUrl;
    std::string childOrigin;   // empty: the address's
    std::string childMovesTo;  // empty: it stays
    bool childRuns;            // else the main frame runs the script
  };
  // The port is part of the origin, so 8081 is foreign to a page on 8080. In the last row the
  // child is acceptable when its load ends and foreign when the script runs, so a check made only
  // at load end would send the script to the wrong document.
  const std::vector<Case> cases = {
      {"frame of the page's origin", "http://127.0.0.1:8080/inner", "", "", true},
      {"frame of another origin", "http://ads.example/ad", "", "", false},
      {"frame of another port", "http://127.0.0.1:8081/w", "", "", false},
      {"sandboxed frame of the page's address", kPage, "null", "", false},
      {"frame that moved to another origin", "http://127.0.0.1:8080/inner", "",
       "http://ads.example", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CefRefPtr<FakeFrame> main(new FakeFrame(kPage, true, "", 1));
    CefRefPtr<FakeFrame> child(new FakeFrame(c.childUrl, false, c.childOrigin, 2));
    browser_->main = main;
    // Gives the handler a way from the child frame to its browser, and from there to the main
    // frame.
    child->browser = browser_.get();
    handler_->OnLoadEnd(browser_.get(), main.get(), 200);
    handler_->OnLoadEnd(browser_.get(), child.get(), 200);  // the child reloaded after the page
    if (!c.childMovesTo.empty())
      child->SetSecurityOrigin(c.childMovesTo);
    handler_->ExecuteJavaScript(L"host();");
    // Just one of the two frames may run the script, so the counts are 1 and 0 or 0 and 1; running
    // it in both or in neither fails.
    EXPECT_EQ(c.childRuns ? 1u : 0u, child->scripts.size());
    EXPECT_EQ(c.childRuns ? 0u : 1u, main->scripts.size());
    child->browser = nullptr;
    // Drops the child of this round, so that it can't be the target in the next one.
    handler_->ClearLastFrame();
  }
  // A frame of another origin that finishes loading first leaves the main frame the target.
  CefRefPtr<FakeFrame> main(new FakeFrame(kPage, true, "", 1));
  // This main frame is never passed to OnLoadEnd, yet it must run the script. The handler can only
  // have it from the browser's GetMainFrame.
  CefRefPtr<FakeFrame> ad(new FakeFrame("http://ads.example/ad", false, "", 2));
  browser_->main = main;
  handler_->OnLoadEnd(browser_.get(), ad.get(), 200);
  handler_->ExecuteJavaScript(L"host();");
  EXPECT_TRUE(ad->scripts.empty());
  EXPECT_EQ(1u, main->scripts.size());
  browser_->main = nullptr;
}

// Calls OnLoadError directly and reads the page from what the frame was told to load. An aborted
// load, which Chromium also reports when a navigation is cancelled or replaced, must leave the
// frame's content alone.
TEST_F(CefHandlerTest, FailedLoadsShowAnEscapedErrorPageExceptAborted) {
  CefRefPtr<FakeFrame> frame(new FakeFrame(kPage, true));
  handler_->OnLoadError(browser_.get(), frame.get(), ERR_ABORTED, "net::ERR_ABORTED", kPage);
  EXPECT_TRUE(frame->loaded.empty());
  handler_->OnLoadError(browser_.get(), frame.get(), ERR_NAME_NOT_RESOLVED,
                        "net::ERR_NAME_NOT_RESOLVED", "http://nohost.example/a");
  ASSERT_EQ(1u, frame->loaded.size());
  EXPECT_EQ(
      L"<html><body bgcolor=\"white\"><h2>Failed to load URL http://nohost.example/a "
      L"with error net::ERR_NAME_NOT_RESOLVED (-105).</h2></body></html>",
      frame->loaded[0]);
  // The error page is loaded under the address that failed, not under one of its own.
  EXPECT_EQ(L"http://nohost.example/a", frame->loadedUrls[0]);
  // Holds the five characters that matter in HTML: <, >, ', & and the double quote. Each must be
  // replaced once, so & becomes &amp; while the & of a new &lt; is not escaped again. The error
  // text "<b>" is checked too, since it goes into the same page.
  const std::string markup = "http://x.example/<script>alert('x')</script>&\"";
  handler_->OnLoadError(browser_.get(), frame.get(), ERR_FAILED, "<b>", markup);
  ASSERT_EQ(2u, frame->loaded.size());
  EXPECT_EQ(std::wstring::npos, frame->loaded[1].find(L"<script>"));
  EXPECT_NE(std::wstring::npos,
            frame->loaded[1].find(L"&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;&amp;&quot;"));
  EXPECT_NE(std::wstring::npos, frame->loaded[1].find(L"with error &lt;b&gt; (-2)"));
}

// The handler looks for the pack in the executable's folder each time a menu is about to open, so
// the same handler gives different menus as the folder and the path change.
TEST_F(CefHandlerTest, ContextMenuOffersDevToolsOnlyBesideTheirPack) {
  std::filesystem::path dir = std::filesystem::path(dataRoot()) / "bin";
  std::filesystem::create_directories(dir);
  // Only the folder of this path counts; the executable itself is never created.
  kelhost::SetExecutablePath((dir / "Callpane.exe").string());
  CefRefPtr<FakeMenu> menu(new FakeMenu());
  menu->AddItem(100, "&Back");
  handler_->OnBeforeContextMenu(browser_.get(), nullptr, nullptr, menu.get());
  EXPECT_TRUE(menu->items.empty());  // no pack: no menu at all

  // The content is arbitrary, as only the presence of the file is tested. The temporary stream
  // closes at the end of this statement, so the file is there before the handler looks.
  std::ofstream(dir / "devtools_resources.pak") << "pak";
  menu->AddItem(100, "&Back");
  handler_->OnBeforeContextMenu(browser_.get(), nullptr, nullptr, menu.get());
  // The entry that was already there stays first, and the two commands with ids 1 and 2 follow
  // without a separator.
  EXPECT_EQ((std::vector<std::pair<int, std::string>>{
                {100, "&Back"}, {1, "&Show DevTools"}, {2, "Close DevTools"}}),
            menu->items);
  // Answering false leaves the display of the menu to CEF.
  EXPECT_FALSE(handler_->RunContextMenu(browser_.get(), nullptr, nullptr, menu.get(), nullptr));

  EXPECT_TRUE(handler_->OnContextMenuCommand(browser_.get(), nullptr, nullptr, 1, 0));
  EXPECT_EQ(1, browser_->devTools);
  EXPECT_EQ("CefDevTools", browser_->devToolsName);
  ASSERT_TRUE(browser_->devToolsClient);
  // The developer tools get a client without a load handler, so a load that ends in their window
  // can't post WM_CEF_LOADEND or become the script target.
  EXPECT_FALSE(browser_->devToolsClient->GetLoadHandler());
  EXPECT_TRUE(handler_->OnContextMenuCommand(browser_.get(), nullptr, nullptr, 2, 0));
  // An id that is not the handler's own is answered with false, which lets CEF carry out its
  // default command, here going back.
  EXPECT_FALSE(handler_->OnContextMenuCommand(browser_.get(), nullptr, nullptr, 100, 0));
  EXPECT_EQ(1, browser_->devTools);

  // With no folder in the path there is no place to look for the pack, and the menu is emptied as
  // if it were absent.
  kelhost::SetExecutablePath("Callpane.exe");  // no folder at all
  menu->AddItem(100, "&Back");
  handler_->OnBeforeContextMenu(browser_.get(), nullptr, nullptr, menu.get());
  EXPECT_TRUE(menu->items.empty());
}

// The handler judges by the native MSG, since the CefKeyEvent is the same default value in each
// call. A null MSG must be tolerated.
TEST_F(CefHandlerTest, OnlyEscapeIsPassedToTheWindow) {
  CefKeyEvent event;
  MSG escape{};
  escape.message = WM_KEYDOWN;
  escape.wParam = VK_ESCAPE;
  // Not zero, so that the check at the end shows the value is passed on unchanged.
  escape.lParam = 0x10001;
  MSG other = escape;
  other.wParam = 'A';
  EXPECT_FALSE(handler_->OnKeyEvent(browser_.get(), event, &other));
  EXPECT_FALSE(handler_->OnKeyEvent(browser_.get(), event, nullptr));
  // The key is posted and still answered with false, so the browser goes on handling it. CEF calls
  // OnPreKeyEvent and OnKeyEvent for the same press; only OnKeyEvent posts, which is why one
  // WM_KEYDOWN is expected for both calls.
  EXPECT_FALSE(handler_->OnKeyEvent(browser_.get(), event, &escape));
  EXPECT_FALSE(handler_->OnPreKeyEvent(browser_.get(), event, &escape, nullptr));
  ASSERT_EQ(std::vector<UINT>{WM_KEYDOWN}, Messages());
  std::lock_guard<std::mutex> guard(g_mutex);
  EXPECT_EQ(static_cast<WPARAM>(VK_ESCAPE), posted_[0].wParam);
  EXPECT_EQ(0x10001, posted_[0].lParam);
}

// Answering true cancels in both callbacks. The navigation rule depends on whether the frame is
// the main one, while the popup rule looks at the target alone: the foreign address is refused
// from either frame.
TEST_F(CefHandlerTest, PopupsAndMainFrameNavigationsStayWithinTheAllowedOrigins) {
  struct Case {
    std::string url;
    bool main;
    bool refusedNavigation;
    bool refusedPopup;
  };
  // about:blank separates the two rules: the main frame may not go there, but a popup may open
  // with it.
  const std::vector<Case> cases = {
      {"http://127.0.0.1:8080/other", true, false, false},
      {"http://evil.example/", true, true, true},
      {"http://evil.example/", false, false, true},  // a frame may load; it gets no bridge
      {"about:blank", true, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    CefRefPtr<FakeFrame> frame(new FakeFrame(kPage, c.main));
    CefRefPtr<CefRequest> request = CefRequest::Create();
    request->SetURL(c.url);
    EXPECT_EQ(c.refusedNavigation,
              handler_->OnBeforeBrowse(browser_.get(), frame.get(), request, false));
    CefWindowInfo info;
    CefRefPtr<CefClient> client;
    CefBrowserSettings settings;
    bool noScript = false;
    EXPECT_EQ(c.refusedPopup,
              handler_->OnBeforePopup(browser_.get(), frame.get(), c.url, "", WOD_NEW_POPUP, true,
                                      CefPopupFeatures(), info, client, settings, &noScript));
  }
}

TEST(CefBrowserAppTest, SetsTheMediaSwitchesWithoutOpeningTheSameOriginPolicy) {
  // Declared before the app, whose callback holds a reference to it, so that it outlives the app.
  std::atomic<int> calls{0};
  CefRefPtr<CCefBrowserApp> app(new CCefBrowserApp(
      [&calls](CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefRefPtr<CefV8Context>) {
        ++calls;
        return true;
      }));
  auto line = CefCommandLine::CreateCommandLine();
  const char* argv[] = {"Callpane.exe"};
  line->InitFromArgv(1, argv);
  app->OnBeforeCommandLineProcessing("", line);
  std::vector<CefString> out;
  line->GetArgv(out);
  std::vector<std::string> switches;
  // The first entry of GetArgv is the program name, so the switches start at 1.
  for (size_t i = 1; i < out.size(); ++i)
    switches.push_back(out[i].ToString());
  // The whole list is compared, so an added switch, such as Chromium's --disable-web-security,
  // fails the test, as does a change of order.
  EXPECT_EQ(
      (std::vector<std::string>{"--enable-media-stream", "--enable-usermedia-screen-capturing",
                                "--allow-http-screen-capture"}),
      switches);
  EXPECT_EQ(app.get(),
            static_cast<CefBrowserProcessHandler*>(app->GetBrowserProcessHandler().get()));
  // The null arguments show that the app passes a new context straight to its callback without
  // looking into it.
  app->OnContextCreated(nullptr, nullptr, nullptr);
  EXPECT_EQ(1, calls.load());
  EXPECT_FALSE(app->OnBeforeNavigation(nullptr, nullptr, nullptr, NAVIGATION_OTHER, false));

  // A debugging port of 0 keeps remote debugging off, and no_sandbox 0 leaves the sandbox on. With
  // the multi-threaded loop CEF runs its UI thread apart from the program's main thread, which is
  // why the handler talks to the window by posted messages.
  CefSettings settings = CallpaneCefSettings();
  EXPECT_EQ(0, settings.remote_debugging_port);
  EXPECT_EQ(0, settings.no_sandbox);
  EXPECT_EQ(1, settings.multi_threaded_message_loop);
  EXPECT_EQ(99, settings.log_severity);
}

}  // namespace
