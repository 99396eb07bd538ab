// The browser process: headless Chromium over its DevTools pipe, the UI thread that runs
// every client callback, and the pause worker that hands each page pause to the render
// process.
//
// Threads:
//  - the Chromium reader thread gets the protocol events; it only records frame state
//    (under the browser's mutex), queues pauses for the worker and posts callbacks, each
//    with its own copies, to the UI loop;
//  - the UI loop ("CefUI", the host's MessageLoop) runs every handler callback, creates
//    and closes browsers;
//  - the pause worker serves one page pause at a time: it tells the render process, answers
//    the render process's protocol calls, posts its process messages to the UI loop, and
//    resumes the page when the render process is done (or gone, or silent too long).
//
// Every new page waits for us before its first navigation (auto-attach): a browser's own
// page is let go at once (it has a session of its own), a popup is watched through its
// session from the UI loop, where each of its navigations is put to the opener browser's
// client (OnBeforeBrowse, with a browser object that stands for the popup) before it starts.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "basekit/Logger.h"
#include "cef/CefApp.h"
#include "cef/CefClient.h"
#include "platform/browser/cef/CefTesting.h"
#include "platform/browser/cef/Engine.h"
#include "platform/browser/cef/RenderChannel.h"
#include "platform/browser/chromium/ChromiumPage.h"
#include "platform/browser/chromium/ChromiumProcess.h"
#include "platform/host/runtime/MessageLoop.h"
#include "win32/WinUser.h"

// Passed to posix_spawn, so that the render process gets this process's environment.
extern char** environ;

namespace kelcef {

// These two are sourceURL names, not addresses. Debugger.scriptParsed reports them as the script's
// url, by which OnEvent knows our scripts from the page's and Serve tells a new context from a
// native call.
const char kContextScriptUrl[] = "kelcef-context";
const char kNativeScriptUrl[] = "kelcef-native";
// Functions that Runtime.addBinding puts on the page's window. ContextScript calls them, and
// OnEvent matches Runtime.bindingCalled by the same names, so both sides must use these constants.
const char kTitleBinding[] = "__kelcefTitle";
const char kKeyBinding[] = "__kelcefKey";
// EnsureRenderProcess builds the child's command line from these two: --type=renderer
// --kelcef-channel=3, where 3 is the descriptor the channel is duplicated onto.
const char kRenderType[] = "renderer";
const char kChannelSwitch[] = "kelcef-channel";

namespace {

// How long the pause worker waits for the render process's next word before it counts
// the render process as hung, resumes the page and serves it without the render side.
// Generous: a busy machine makes a sound render process slow, and one that died closes
// its channel, which ends the wait at once.
const int kRenderSilenceMs = 120000;

using kelchromium::CdpResult;

// One flag per thread. The marking task that Start posts turns it on in the UI loop's thread; on
// other threads it stays false.
thread_local bool t_onUi = false;

// Builds the script that runs in each new document ahead of the page's own scripts. It takes the
// bindings into locals first, so a page that later replaces them on window changes nothing here. A
// key is reported from a zero timeout, after the page's handlers had their chance to call
// preventDefault. Only the top window watches the title. The closing debugger statement pauses the
// page, and that pause is what makes the worker tell the render process about the new context.
std::string ContextScript() {
  return std::string(
             "(function () {\n"
             "  var title = window.") +
         kTitleBinding + ", key = window." + kKeyBinding +
         ";\n"
         "  if (typeof key === 'function') {\n"
         "    window.addEventListener('keydown', function (e) {\n"
         "      var code = e.keyCode;\n"
         "      setTimeout(function () { if (!e.defaultPrevented) key(String(code)); }, 0);\n"
         "    }, true);\n"
         "  }\n"
         "  if (window === window.top && typeof title === 'function') {\n"
         "    var last = null;\n"
         "    var check = function () {\n"
         "      var now = document.title;\n"
         "      if (now !== last) { last = now; title(now); }\n"
         "    };\n"
         "    new MutationObserver(check).observe(document,\n"
         "        {subtree: true, childList: true, characterData: true});\n"
         "    document.addEventListener('DOMContentLoaded', check);\n"
         "  }\n"
         "  debugger;\n"
         "})();\n"
         "//# sourceURL=" +
         kContextScriptUrl + "\n";
}

class BrowserImpl;

// What is known of one protocol frame, kept in BrowserImpl::frames_ under that browser's mutex. A
// detached frame keeps its record and only loses `valid`, so a FrameImpl that a client still holds
// goes on finding its data.
struct FrameState {
  // 0 means not numbered yet; numbers are given from 1 up.
  int64_t id = 0;
  std::string parent;
  std::string url;
  std::string name;
  int context = 0;     // the default context of its current document, 0 when none
  std::string origin;  // that context's security origin, empty when none
  bool valid = true;
  // A page shown with LoadString that the browser's own error page must not replace.
  std::string pendingHtml;
};

// A light handle: it stores the browser, the protocol id and the number, and reads the rest from
// the browser's FrameState at each call. BrowserImpl::Frame makes a new object each time, so
// compare two frames by GetIdentifier, not by pointer. The handle's reference also keeps the
// browser alive.
class FrameImpl : public CefFrame {
 public:
  FrameImpl(CefRefPtr<BrowserImpl> browser, std::string cdpId, int64_t id)
      : browser_(browser), cdpId_(std::move(cdpId)), id_(id) {}
  bool IsValid() override;
  void ExecuteJavaScript(const CefString& code,
                         const CefString& script_url,
                         int start_line) override;
  void LoadURL(const CefString& url) override;
  void LoadString(const CefString& string_val, const CefString& url) override;
  bool IsMain() override;
  bool IsFocused() override { return IsMain(); }
  CefString GetName() override;
  int64_t GetIdentifier() override { return id_; }
  CefRefPtr<CefFrame> GetParent() override;
  CefString GetURL() override;
  CefString GetSecurityOrigin() override;
  CefRefPtr<CefBrowser> GetBrowser() override;
  CefRefPtr<CefV8Context> GetV8Context() override { return nullptr; }
  const std::string& CdpId() const { return cdpId_; }

 private:
  CefRefPtr<BrowserImpl> browser_;
  std::string cdpId_;
  int64_t id_;
  IMPLEMENT_REFCOUNTING(FrameImpl);
};

// One Debugger.paused event on its way from the reader thread to the worker. The reference keeps
// the browser alive until the pause is served, even when it closes in between.
struct Pause {
  CefRefPtr<BrowserImpl> browser;
  Json::Value params;
};

class Engine;
// The running engine, or null. The pointer stays set while the engine stops, because the closing
// tasks look it up through TheEngine(), and is cleared just before the delete. The mutex guards
// the pointer, not the work done through it.
Engine* g_engine = nullptr;
std::mutex g_engineMutex;

// One page, or one popup watched for its opener. The object is browser and host at once, so
// GetHost and GetBrowser both return it. Protocol events write the state under mutex_, while the
// UI loop and the pause worker read it through locking accessors. Client handlers are called with
// mutex_ free: a handler that asks for a frame or its URL takes this same lock, which is not
// recursive.
class BrowserImpl : public CefBrowser, public CefBrowserHost {
 public:
  BrowserImpl(int id, CefRefPtr<CefClient> client, HWND window)
      : id_(id), client_(client), window_(window) {}

  // CefBrowser
  CefRefPtr<CefBrowserHost> GetHost() override { return this; }
  // No history or loading state is kept, so these answers are fixed and the two history moves do
  // nothing.
  bool CanGoBack() override { return false; }
  void GoBack() override {}
  bool CanGoForward() override { return false; }
  void GoForward() override {}
  bool IsLoading() override { return false; }
  void Reload() override;
  void StopLoad() override;
  int GetIdentifier() override { return id_; }
  bool IsSame(CefRefPtr<CefBrowser> that) override { return that.get() == this; }
  bool IsPopup() override {
    std::lock_guard<std::mutex> lock(mutex_);
    return popup_;
  }
  bool HasDocument() override { return true; }
  // The main frame's protocol id is the page's target id, which FrameImpl::IsMain relies on too.
  // Null until Open or SetPopup has set the target.
  CefRefPtr<CefFrame> GetMainFrame() override { return Frame(targetId()); }
  CefRefPtr<CefFrame> GetFocusedFrame() override { return GetMainFrame(); }
  // The protocol id is looked up under the lock and the object is made after the block ends,
  // because Frame takes the same mutex.
  CefRefPtr<CefFrame> GetFrame(int64_t identifier) override {
    std::string cdp;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      for (const auto& f : frames_)
        if (f.second.id == identifier && f.second.valid)
          cdp = f.first;
    }
    return cdp.empty() ? nullptr : Frame(cdp);
  }
  size_t GetFrameCount() override {
    std::lock_guard<std::mutex> lock(mutex_);
    size_t n = 0;
    for (const auto& f : frames_)
      n += f.second.valid ? 1 : 0;
    return n;
  }
  void GetFrameIdentifiers(std::vector<int64_t>& identifiers) override {
    std::lock_guard<std::mutex> lock(mutex_);
    identifiers.clear();
    for (const auto& f : frames_)
      if (f.second.valid)
        identifiers.push_back(f.second.id);
  }
  bool SendProcessMessage(CefProcessId target, CefRefPtr<CefProcessMessage> message) override;

  // CefBrowserHost
  CefRefPtr<CefBrowser> GetBrowser() override { return this; }
  void CloseBrowser(bool force_close) override;
  void SetFocus(bool) override {}
  HWND GetWindowHandle() override { return window_; }
  CefRefPtr<CefClient> GetClient() override { return client_; }
  void ShowDevTools(const CefWindowInfo&,
                    CefRefPtr<CefClient>,
                    const CefBrowserSettings&,
                    const CefPoint&) override;
  void CloseDevTools() override {}

  // CefBaseRefCounted: both bases share one count.
  void AddRef() const override { count_.fetch_add(1, std::memory_order_relaxed); }
  // The acquire-release decrement lets the thread that drops the last reference see the writes of
  // the others before it deletes.
  bool Release() const override {
    if (count_.fetch_sub(1, std::memory_order_acq_rel) != 1)
      return false;
    delete this;
    return true;
  }
  bool HasOneRef() const override { return count_.load(std::memory_order_acquire) == 1; }

  // --- the stand-in's own -------------------------------------------------------------
  std::string targetId() {
    std::lock_guard<std::mutex> lock(mutex_);
    return targetId_;
  }
  std::string session() {
    std::lock_guard<std::mutex> lock(mutex_);
    return session_;
  }
  // A popup the page opened, seen through its own session: it only stands for the popup's
  // frames when its navigations are put to the client (reader thread, before any use).
  void SetPopup(const std::string& target, const std::string& sessionId) {
    std::lock_guard<std::mutex> lock(mutex_);
    popup_ = true;
    targetId_ = target;
    session_ = sessionId;
  }
  // The security origin of a context of this page (empty when unknown).
  std::string ContextOrigin(int context) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = contexts_.find(context);
    if (it == contexts_.end())
      return std::string();
    auto frame = frames_.find(it->second);
    // A context counts only while it is its frame's current one. Once the frame has moved to a new
    // document, the old context id answers empty rather than the new document's origin.
    return frame != frames_.end() && frame->second.context == context ? frame->second.origin
                                                                      : std::string();
  }
  // The frame object of a protocol frame id (made on first sight), null for none.
  CefRefPtr<FrameImpl> Frame(const std::string& cdpId) {
    if (cdpId.empty())
      return nullptr;
    std::lock_guard<std::mutex> lock(mutex_);
    // An unknown id gets a record here, valid and numbered at once, so a frame can be named before
    // the event that describes it.
    FrameState& state = frames_[cdpId];
    if (state.id == 0)
      state.id = nextFrameId_++;
    return new FrameImpl(this, cdpId, state.id);
  }
  // Runs f on the frame's record under the lock, so that several fields change in one step, and
  // returns f's result by value. f must not call this browser's locking methods, such as session()
  // or Frame(), as that would lock mutex_ twice.
  template <class F>
  auto WithFrame(const std::string& cdpId, F f) {
    std::lock_guard<std::mutex> lock(mutex_);
    FrameState& state = frames_[cdpId];
    if (state.id == 0)
      state.id = nextFrameId_++;
    return f(state);
  }

  bool Open(const std::string& url);  // UI thread
  // Empty for a script that is not ours; Serve then resumes the page without asking the render
  // process.
  std::string ScriptUrl(const std::string& scriptId) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = kinds_.find(scriptId);
    return it == kinds_.end() ? std::string() : it->second;
  }
  // The execution context and the frame the script was parsed in; 0 and an empty string for an
  // unknown script.
  std::pair<int, std::string> ScriptInfo(const std::string& scriptId) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = scripts_.find(scriptId);
    return it == scripts_.end() ? std::pair<int, std::string>() : it->second;
  }
  void OnEvent(const std::string& method, const Json::Value& params);  // reader thread
  void PostUi(std::function<void(BrowserImpl&)> work);
  void RunContextMenu(std::function<void(std::vector<std::pair<int, std::string>>)> done);
  void ChooseContextMenuItem(int commandId);
  bool PressKey(int keyCode);
  bool closed() const { return closed_.load(); }
  // A popup this page opened: its target (from the browser's event) or its address (from
  // the page's window.open), in either order; each pair goes to OnBeforePopup.
  void NotePopup(const std::string& target, const std::string& url, bool isUrl);
  void FinishClose();  // UI thread
  int DevToolsOpened() const { return devTools_.load(); }

 private:
  // Private, so that the object can only end through Release.
  ~BrowserImpl() override = default;
  void NoteRequest(const Json::Value& params);

  // Starts at 0: the first CefRefPtr that takes the new object brings it to 1.
  mutable std::atomic<int> count_{0};
  int id_;
  CefRefPtr<CefClient> client_;
  HWND window_;
  // Set once, by FinishClose, and never cleared. Atomic, so the reader thread and the pause worker
  // can test it without mutex_.
  std::atomic<bool> closed_{false};
  std::atomic<int> devTools_{0};

  std::mutex mutex_;  // the state below
  std::string targetId_;
  std::string session_;
  bool popup_ = false;
  // Whether the main frame showed a document of its own yet: the page opens on the
  // browser's initial blank document, whose load end is no load of the page's.
  bool mainNavigated_ = false;
  std::map<std::string, FrameState> frames_;
  int64_t nextFrameId_ = 1;
  std::map<std::string, std::pair<int, std::string>> scripts_;  // our scripts: context, frame
  std::map<std::string, std::string> kinds_;                    // our scripts: address
  std::map<int, std::string> contexts_;                         // context id -> frame id
  // Network.loadingFailed names a request but neither its frame nor its address, so both are noted
  // when the request starts.
  std::map<std::string, std::pair<std::string, std::string>> documents_;  // request: frame, url
  std::map<std::string, int> status_;                                     // frame -> status
  // The last title given to the client. titleKnown_ tells "none yet" from an empty title, so a
  // first document without a title is still reported once.
  std::string title_;
  bool titleKnown_ = false;
  // Targets and addresses are paired in order of arrival. After each NotePopup at least one of the
  // two queues is empty.
  std::deque<std::string> popupTargets_;
  std::deque<std::string> popupUrls_;
};

// Holds what the process has one of: Chromium, the UI loop, the render process with its channel,
// and the pause worker. mutex_ guards the browser list, the id counter and the popups; pauseMutex_
// guards the pause queue and stopping_. A browser's own mutex is sometimes taken while mutex_ is
// held, so code that holds a browser's mutex must not call an Engine method that locks mutex_.
class Engine {
 public:
  Engine() : ui_("CefUI") {}

  bool Start(const std::vector<std::string>& argv,
             const CefSettings& settings,
             CefRefPtr<CefApp> app);
  void Stop();

  kelchromium::ChromiumProcess& chromium() { return chromium_; }
  bool PostUi(std::function<void()> task) {
    kelhost::Task t;
    t.run = std::move(task);
    return ui_.Post(std::move(t));
  }
  // The list's reference keeps the browser alive until Forget. Popup pages take their ids from the
  // same counter but are kept in popups_, not in this list.
  CefRefPtr<BrowserImpl> NewBrowser(CefRefPtr<CefClient> client, HWND window) {
    std::lock_guard<std::mutex> lock(mutex_);
    CefRefPtr<BrowserImpl> browser(new BrowserImpl(nextBrowserId_++, client, window));
    browsers_.push_back(browser);
    return browser;
  }
  // Drops the list's reference, which may be the last one. A caller that goes on using the browser
  // needs its own, as the posted tasks that lead here have.
  void Forget(BrowserImpl* browser) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = browsers_.begin(); it != browsers_.end(); ++it) {
      if (it->get() == browser) {
        browsers_.erase(it);
        break;
      }
    }
  }
  // Asks each browser for its target with mutex_ held: this sets the lock order, engine first and
  // browser second.
  CefRefPtr<BrowserImpl> BrowserOfTarget(const std::string& targetId) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& b : browsers_)
      if (b->targetId() == targetId)
        return b;
    return nullptr;
  }
  // The browser a page belongs to: the browser itself, or the browser whose page opened it
  // (through any chain of popups); null for a page of no browser of ours.
  CefRefPtr<BrowserImpl> OwnerOf(const std::string& targetId) {
    // Looked up before the lock below, since BrowserOfTarget takes mutex_ itself.
    if (CefRefPtr<BrowserImpl> browser = BrowserOfTarget(targetId))
      return browser;
    std::lock_guard<std::mutex> lock(mutex_);
    // A chain needs no loop, because OnAttached stores an owner that is already resolved. When
    // browser A opens popup P and P opens Q, OwnerOf(P) gives A at Q's attach, so the entry for Q
    // names A directly.
    auto it = popups_.find(targetId);
    return it == popups_.end() ? nullptr : it->second.owner;
  }
  std::vector<CefRefPtr<BrowserImpl>> Browsers() {
    std::lock_guard<std::mutex> lock(mutex_);
    return browsers_;
  }
  // Returns without waiting for the pause to be served, so the reader thread can go on taking
  // events while the worker is busy with an earlier one.
  void QueuePause(Pause pause) {
    {
      std::lock_guard<std::mutex> lock(pauseMutex_);
      pauses_.push_back(std::move(pause));
    }
    pauseCv_.notify_one();
  }
  bool EnsureRenderProcess();  // UI thread
  bool SendToRender(const Json::Value& message) { return render_.Send(message); }
  void WaitUiIdle() { ui_.WaitIdle(); }

 private:
  // A popup page and the browser whose page opened it.
  struct Popup {
    CefRefPtr<BrowserImpl> owner;
    CefRefPtr<BrowserImpl> page;
  };

  void PauseWorker();
  void Serve(Pause& pause);
  void OnBrowserEvent(const std::string& method, const Json::Value& params);
  void OnAttached(const Json::Value& params);  // reader thread
  void WatchPopup(const Popup& popup);         // UI thread
  void OnPopupEvent(const Popup& popup, const std::string& method, const Json::Value& params);

  kelchromium::ChromiumProcess chromium_;
  kelhost::MessageLoop ui_;
  CefRefPtr<CefApp> app_;
  std::string exe_;

  std::mutex mutex_;
  std::vector<CefRefPtr<BrowserImpl>> browsers_;
  int nextBrowserId_ = 1;
  std::map<std::string, Popup> popups_;  // by the popup's target id, until it is destroyed

  RenderChannel render_;
  pid_t renderPid_ = -1;
  bool renderTried_ = false;
  // Stays true once set. No second render process is started, so later pauses are resumed at once
  // and pages go on without the render side.
  std::atomic<bool> renderDead_{false};

  std::mutex pauseMutex_;
  std::condition_variable pauseCv_;
  std::deque<Pause> pauses_;
  bool stopping_ = false;
  std::thread worker_;
};

Engine* TheEngine() {
  std::lock_guard<std::mutex> lock(g_engineMutex);
  return g_engine;
}

// A default Json::Value is written as null, while protocol parameters must be an object, even an
// empty one.
Json::Value Obj() {
  return Json::Value(Json::objectValue);
}

// A context's origin as the protocol gives it, as the frame reports it: an opaque origin
// (the protocol writes it with neither scheme nor host) is "null".
std::string SecurityOriginText(const std::string& raw) {
  // An empty origin means unknown and stays empty; it must not turn into "null", which is a real
  // answer for an opaque origin.
  if (raw.empty())
    return raw;
  if (raw == "null" || raw.compare(0, 3, "://") == 0)
    return "null";
  return raw;
}

// --- FrameImpl -----------------------------------------------------------------------

bool FrameImpl::IsValid() {
  return browser_->WithFrame(cdpId_, [](FrameState& s) { return s.valid; }) && !browser_->closed();
}

// Runs the code in the frame's current document without waiting for a result. The eval is called
// indirectly, so the code runs in the global scope and not inside the timer's function: a variable
// it declares with var becomes the page's global, as in a script element.
void FrameImpl::ExecuteJavaScript(const CefString& code, const CefString& script_url, int) {
  Engine* engine = TheEngine();
  // Read once: if the document changes before Chromium handles the call, the id names a context
  // that is gone, and the script does not run in the new document.
  int context = browser_->WithFrame(cdpId_, [](FrameState& s) { return s.context; });
  if (!engine || context == 0 || browser_->closed())
    return;  // no document: dropped, as the browser does
  Json::Value params = Obj();
  std::string text = code.ToString();
  std::string url = script_url.ToString();
  // The name goes into a one-line comment. A line break in it would end that comment and make the
  // rest part of the script, so such a name is left out.
  if (!url.empty() && url.find_first_of("\r\n") == std::string::npos)
    text += "\n//# sourceURL=" + url;
  // The script runs as a task of the page's own: run straight from the protocol it could
  // meet the page paused in a native call and run nested there, where its own native
  // calls could not pause. (A page whose policy forbids eval refuses it.)
  params["expression"] = "setTimeout(function () { (0, eval)(" +
                         kelchromium::ChromiumPage::ScriptString(text) + "); }, 0);";
  params["contextId"] = context;
  engine->chromium().SendAsync("Runtime.evaluate", params, browser_->session());
}

// Nothing waits for the outcome here: it reaches the client through the load events that OnEvent
// handles.
void FrameImpl::LoadURL(const CefString& url) {
  Engine* engine = TheEngine();
  if (!engine)
    return;
  Json::Value params = Obj();
  params["url"] = url.ToString();
  params["frameId"] = cdpId_;
  engine->chromium().SendAsync("Page.navigate", params, browser_->session());
}

// The html is stored before it is sent, because the error page's Page.frameNavigated may come at
// any moment on the reader thread and must find it. The second argument is not used, so no address
// is recorded for the page.
void FrameImpl::LoadString(const CefString& string_val, const CefString&) {
  Engine* engine = TheEngine();
  if (!engine)
    return;
  std::string html = string_val.ToString();
  // The browser commits its own error page after a failed load; the frame keeps this
  // page until it shows another address than that error page.
  browser_->WithFrame(cdpId_, [&html](FrameState& s) {
    s.pendingHtml = html;
    return 0;
  });
  Json::Value params = Obj();
  params["frameId"] = cdpId_;
  params["html"] = html;
  engine->chromium().SendAsync("Page.setDocumentContent", params, browser_->session());
}

bool FrameImpl::IsMain() {
  return cdpId_ == browser_->targetId();
}

CefString FrameImpl::GetName() {
  return browser_->WithFrame(cdpId_, [](FrameState& s) { return s.name; });
}

// An empty parent marks a top frame. The parent's id is copied out first, since Frame takes the
// lock that WithFrame held.
CefRefPtr<CefFrame> FrameImpl::GetParent() {
  std::string parent = browser_->WithFrame(cdpId_, [](FrameState& s) { return s.parent; });
  return parent.empty() ? nullptr : browser_->Frame(parent);
}

CefString FrameImpl::GetURL() {
  return browser_->WithFrame(cdpId_, [](FrameState& s) { return s.url; });
}

CefString FrameImpl::GetSecurityOrigin() {
  return browser_->WithFrame(cdpId_, [](FrameState& s) { return s.origin; });
}

CefRefPtr<CefBrowser> FrameImpl::GetBrowser() {
  return browser_.get();
}

// --- BrowserImpl ---------------------------------------------------------------------

void BrowserImpl::Reload() {
  if (Engine* engine = TheEngine())
    engine->chromium().SendAsync("Page.reload", Obj(), session());
}

void BrowserImpl::StopLoad() {
  if (Engine* engine = TheEngine())
    engine->chromium().SendAsync("Page.stopLoading", Obj(), session());
}

// Sends the message to the render process as JSON. Only strings and integers travel; another type
// goes as null, so that later arguments keep their places: ("a", true, 3) becomes ["a", null, 3].
// True tells that the channel took the message, not that the render process handled it.
bool BrowserImpl::SendProcessMessage(CefProcessId target, CefRefPtr<CefProcessMessage> message) {
  Engine* engine = TheEngine();
  if (!engine || target != PID_RENDERER || !message || closed())
    return false;
  Json::Value out = Obj();
  out["op"] = "msg";
  out["browser"] = id_;
  out["name"] = message->GetName().ToString();
  out["args"] = Json::Value(Json::arrayValue);
  auto args = message->GetArgumentList();
  for (size_t i = 0; i < args->GetSize(); ++i) {
    if (args->GetType(i) == VTYPE_STRING)
      out["args"].append(args->GetString(i).ToString());
    else if (args->GetType(i) == VTYPE_INT)
      out["args"].append(args->GetInt(i));
    else
      out["args"].append(Json::Value());
  }
  return engine->SendToRender(out);
}

// The captured reference keeps the browser alive until the task has run. closed() is tested again
// on the UI thread, where FinishClose also runs, so work queued before a close is dropped rather
// than run after OnBeforeClose.
void BrowserImpl::PostUi(std::function<void(BrowserImpl&)> work) {
  Engine* engine = TheEngine();
  if (!engine)
    return;
  CefRefPtr<BrowserImpl> self(this);
  engine->PostUi([self, work]() {
    if (!self->closed())
      work(*self);
  });
}

// Makes the page and waits for Chromium at each step but the last. The target starts blank and
// gets the real address only after the route, the bindings, the context script and the
// interception are in place, so that the first real document already has them. A failure after the
// target was made closes it again. Needs a running engine.
bool BrowserImpl::Open(const std::string& url) {
  Engine* engine = TheEngine();
  auto& chromium = engine->chromium();
  Json::Value create = Obj();
  create["url"] = "about:blank";
  CdpResult r = chromium.Call("Target.createTarget", create);
  if (!r.ok) {
    KEL_LOG(kel::kLogError) << "cef: cannot open a page: " << r.error;
    return false;
  }
  std::string target = r.result.get("targetId", "").asString();
  Json::Value attach = Obj();
  attach["targetId"] = target;
  // With a flat session, events arrive on the common pipe marked with the session id, which is
  // what the route is keyed by.
  attach["flatten"] = true;
  r = chromium.Call("Target.attachToTarget", attach);
  if (!r.ok) {
    KEL_LOG(kel::kLogError) << "cef: cannot attach to the page: " << r.error;
    Json::Value close = Obj();
    close["targetId"] = target;
    chromium.Call("Target.closeTarget", close);
    return false;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    targetId_ = target;
    session_ = r.result.get("sessionId", "").asString();
  }
  CefRefPtr<BrowserImpl> self(this);
  auto route = [self](const std::string& method, const Json::Value& params) {
    self->OnEvent(method, params);
  };
  // Set before the domains are enabled: Runtime.enable reports the contexts that already exist as
  // events, which would otherwise reach nobody. The route holds a reference to this browser, so it
  // has to be removed when the page ends.
  chromium.SetRoute(session(), route);

  Json::Value title = Obj();
  title["name"] = kTitleBinding;
  Json::Value key = Obj();
  key["name"] = kKeyBinding;
  Json::Value script = Obj();
  script["source"] = ContextScript();
  Json::Value fetch = Obj();
  Json::Value pattern = Obj();
  // Pauses document loads, in the main frame or a subframe, before they are sent. Images, scripts
  // and other resources go ahead without asking the client.
  pattern["urlPattern"] = "*";
  pattern["resourceType"] = "Document";
  pattern["requestStage"] = "Request";
  fetch["patterns"].append(pattern);
  // Each step is awaited, and one failure gives the page up. Debugger.enable matters for more than
  // events: without it the debugger statement in our script would not pause, and the render
  // process would never hear of the context.
  const std::pair<const char*, Json::Value> steps[] = {
      {"Page.enable", Obj()},
      {"Runtime.enable", Obj()},
      {"Network.enable", Obj()},
      {"Debugger.enable", Obj()},
      {"Runtime.addBinding", title},
      {"Runtime.addBinding", key},
      {"Page.addScriptToEvaluateOnNewDocument", script},
      {"Fetch.enable", fetch},
  };
  for (const auto& step : steps) {
    r = chromium.Call(step.first, step.second, session());
    if (!r.ok) {
      KEL_LOG(kel::kLogError) << "cef: " << step.first << " failed: " << r.error;
      // Also lets go of the browser reference that the route's lambda holds.
      chromium.RemoveRoute(session());
      Json::Value close = Obj();
      close["targetId"] = target;
      chromium.Call("Target.closeTarget", close);
      return false;
    }
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    frames_[target].id = nextFrameId_++;
  }
  // Comes before the navigation, so the client knows the browser by the time OnBeforeBrowse asks
  // about its first address. The failed paths above return without having told the client of a
  // browser.
  if (auto life = client_->GetLifeSpanHandler())
    life->OnAfterCreated(this);
  // A browser made without an address shows a blank page of its own: that load ends like
  // any other, unlike the blank document every new tab starts with.
  Json::Value navigate = Obj();
  navigate["url"] = url.empty() ? std::string("about:blank") : url;
  chromium.SendAsync("Page.navigate", navigate, session());
  return true;
}

void BrowserImpl::NoteRequest(const Json::Value& params) {
  if (params.get("type", "").asString() != "Document")
    return;
  std::lock_guard<std::mutex> lock(mutex_);
  // A redirect keeps its request id, so its entry is overwritten and a later failure is reported
  // with the newest address.
  documents_[params.get("requestId", "").asString()] = {
      params.get("frameId", "").asString(), params["request"].get("url", "").asString()};
}

// Turns one page's protocol events into frame state, queued pauses and client callbacks. Being on
// the reader thread, it neither waits for a reply nor calls a client handler: protocol commands go
// out with SendAsync and handlers run in posted tasks, which take their data by value because
// params belongs to the caller.
void BrowserImpl::OnEvent(const std::string& method, const Json::Value& params) {
  Engine* engine = TheEngine();
  if (!engine || closed())
    return;
  if (method == "Debugger.scriptParsed") {
    std::string url = params.get("url", "").asString();
    if (url == kContextScriptUrl || url == kNativeScriptUrl) {
      std::lock_guard<std::mutex> lock(mutex_);
      // A script is reported as parsed before it can pause, so Serve finds its context, frame and
      // kind here when the pause arrives.
      scripts_[params.get("scriptId", "").asString()] = {
          params.get("executionContextId", 0).asInt(),
          params["executionContextAuxData"].get("frameId", "").asString()};
      kinds_[params.get("scriptId", "").asString()] = url;
    }
  } else if (method == "Debugger.paused") {
    // Only queued: serving it can take many protocol calls, whose events this thread must be free
    // to read.
    engine->QueuePause(Pause{this, params});
  } else if (method == "Runtime.executionContextCreated") {
    const Json::Value& context = params["context"];
    const Json::Value& aux = context["auxData"];
    std::string frame = aux.get("frameId", "").asString();
    // Isolated worlds also belong to a frame, but the page's own scripts run in the default
    // context, so only that one is recorded.
    if (!frame.empty() && aux.get("isDefault", false).asBool()) {
      int id = context.get("id", 0).asInt();
      std::string origin = SecurityOriginText(context.get("origin", "").asString());
      std::lock_guard<std::mutex> lock(mutex_);
      // Kept in both directions: context to frame for events that name only a context, frame to
      // context for ExecuteJavaScript.
      contexts_[id] = frame;
      FrameState& state = frames_[frame];
      if (state.id == 0)
        state.id = nextFrameId_++;
      state.context = id;
      state.origin = origin;
    }
  } else if (method == "Runtime.executionContextDestroyed") {
    int id = params.get("executionContextId", 0).asInt();
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = contexts_.find(id);
    if (it != contexts_.end()) {
      auto frame = frames_.find(it->second);
      // The frame is cleared only if it still points at this context. If context 8 was announced
      // before 5 is destroyed, the frame keeps 8 and its origin, and only the entry for 5 goes.
      if (frame != frames_.end() && frame->second.context == id) {
        frame->second.context = 0;
        frame->second.origin.clear();
      }
      contexts_.erase(it);
    }
  } else if (method == "Runtime.executionContextsCleared") {
    std::lock_guard<std::mutex> lock(mutex_);
    contexts_.clear();
    for (auto& f : frames_) {
      f.second.context = 0;
      f.second.origin.clear();
    }
  } else if (method == "Runtime.bindingCalled") {
    std::string name = params.get("name", "").asString();
    std::string payload = params.get("payload", "").asString();
    int context = params.get("executionContextId", 0).asInt();
    std::string frame;
    {
      // The event names a context, not a frame. For an unknown context the frame stays empty, and
      // neither the title nor the key branch below is taken.
      std::lock_guard<std::mutex> lock(mutex_);
      auto it = contexts_.find(context);
      if (it != contexts_.end())
        frame = it->second;
    }
    if (name == kTitleBinding && frame == targetId()) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        // The script starts afresh in each document and reports its title again; the same text is
        // not passed on twice.
        if (titleKnown_ && title_ == payload)
          return;
        titleKnown_ = true;
        title_ = payload;
      }
      PostUi([payload](BrowserImpl& b) {
        if (auto display = b.client_->GetDisplayHandler())
          display->OnTitleChange(&b, payload);
      });
    } else if (name == kKeyBinding && !frame.empty()) {
      int code = std::atoi(payload.c_str());
      PostUi([code](BrowserImpl& b) {
        auto keyboard = b.client_->GetKeyboardHandler();
        if (!keyboard)
          return;
        // The client gets the key in two forms, as a CEF event and as the window message a real
        // key press would bring.
        CefKeyEvent event;
        event.type = KEYEVENT_RAWKEYDOWN;
        event.windows_key_code = code;
        MSG native{};
        native.hwnd = b.window_;
        native.message = WM_KEYDOWN;
        native.wParam = static_cast<WPARAM>(code);
        // The low word of a key message's lParam is the repeat count: one press.
        native.lParam = 1;
        keyboard->OnKeyEvent(&b, event, &native);
      });
    }
  } else if (method == "Page.frameAttached") {
    std::string frame = params.get("frameId", "").asString();
    std::string parent = params.get("parentFrameId", "").asString();
    WithFrame(frame, [&parent](FrameState& s) {
      s.parent = parent;
      s.valid = true;
      return 0;
    });
  } else if (method == "Page.frameDetached") {
    std::string frame = params.get("frameId", "").asString();
    WithFrame(frame, [](FrameState& s) {
      s.valid = false;
      return 0;
    });
  } else if (method == "Page.frameNavigated") {
    const Json::Value& f = params["frame"];
    std::string frame = f.get("id", "").asString();
    std::string url = f.get("url", "").asString();
    if (frame == targetId()) {
      std::lock_guard<std::mutex> lock(mutex_);
      // From now on a load end of the main frame belongs to a document of the page's own, and
      // Page.frameStoppedLoading lets it through.
      mainNavigated_ = true;
    }
    // Returns the html to show again, or an empty string. After LoadString stored "<p>x</p>", an
    // address that begins with "chrome-error:" (13 characters) returns that text and leaves s.url
    // alone; any other address becomes s.url and returns nothing. The stored html is cleared both
    // ways, so it is restored at most once.
    std::string html = WithFrame(frame, [&f, &url](FrameState& s) {
      s.parent = f.get("parentId", "").asString();
      s.name = f.get("name", "").asString();
      s.valid = true;
      std::string keep;
      if (url.compare(0, 13, "chrome-error:") == 0)
        keep = s.pendingHtml;  // the error page came after our page: show ours again
      else
        s.url = url;
      s.pendingHtml.clear();
      return keep;
    });
    if (!html.empty()) {
      // Runs after WithFrame has returned, since session() takes the same lock.
      Json::Value set = Obj();
      set["frameId"] = frame;
      set["html"] = html;
      engine->chromium().SendAsync("Page.setDocumentContent", set, session());
    }
  } else if (method == "Page.frameStoppedLoading") {
    std::string frame = params.get("frameId", "").asString();
    int status = 0;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (frame == targetId_ && !mainNavigated_)
        return;  // the initial blank document, not the page
      // The status stays 0 for a frame that never had a document response.
      auto it = status_.find(frame);
      if (it != status_.end())
        status = it->second;
    }
    CefRefPtr<FrameImpl> object = Frame(frame);
    PostUi([object, status](BrowserImpl& b) {
      if (auto load = b.client_->GetLoadHandler())
        load->OnLoadEnd(&b, object.get(), status);
    });
  } else if (method == "Network.requestWillBeSent") {
    NoteRequest(params);
  } else if (method == "Network.responseReceived") {
    if (params.get("type", "").asString() == "Document") {
      std::lock_guard<std::mutex> lock(mutex_);
      // Kept per frame until the load ends, because Page.frameStoppedLoading carries no status.
      status_[params.get("frameId", "").asString()] = params["response"].get("status", 0).asInt();
    }
  } else if (method == "Network.loadingFailed") {
    std::string request = params.get("requestId", "").asString();
    std::pair<std::string, std::string> document;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Only document requests are noted, so a failed image or script ends here and the client
      // gets no OnLoadError for it.
      auto it = documents_.find(request);
      if (it == documents_.end())
        return;
      document = it->second;
      documents_.erase(it);
    }
    std::string text = params.get("errorText", "").asString();
    int code = kelchromium::ChromiumPage::NetErrorCode(text);
    // A cancelled load counts as aborted whatever its error text says, so a client can tell it
    // from a real failure.
    if (params.get("canceled", false).asBool())
      code = ERR_ABORTED;
    CefRefPtr<FrameImpl> object = Frame(document.first);
    std::string url = document.second;
    PostUi([object, code, text, url](BrowserImpl& b) {
      if (auto load = b.client_->GetLoadHandler())
        load->OnLoadError(&b, object.get(), static_cast<cef_errorcode_t>(code), text, url);
    });
  } else if (method == "Fetch.requestPaused") {
    std::string request = params.get("requestId", "").asString();
    CefRefPtr<FrameImpl> object = Frame(params.get("frameId", "").asString());
    CefRefPtr<CefRequest> req = CefRequest::Create();
    req->SetURL(params["request"].get("url", "").asString());
    req->SetMethod(params["request"].get("method", "GET").asString());
    std::string sessionId = session();
    CefRefPtr<BrowserImpl> self(this);
    // Posted through the engine and not through this class's PostUi, which drops work for a closed
    // browser. Chromium holds the request until it gets an answer, so one is sent in that case
    // too: a closed browser, or a client without a request handler, lets the request continue.
    engine->PostUi([self, object, req, request, sessionId]() {
      Engine* e = TheEngine();
      if (!e)
        return;
      bool cancel = false;
      if (!self->closed()) {
        if (auto handler = self->client_->GetRequestHandler())
          cancel = handler->OnBeforeBrowse(self.get(), object.get(), req, false);
      }
      Json::Value answer = Obj();
      answer["requestId"] = request;
      if (cancel) {
        answer["errorReason"] = "BlockedByClient";
        e->chromium().SendAsync("Fetch.failRequest", answer, sessionId);
      } else {
        e->chromium().SendAsync("Fetch.continueRequest", answer, sessionId);
      }
    });
  } else if (method == "Page.windowOpen") {
    NotePopup(std::string(), params.get("url", "").asString(), true);
  } else if (method == "Inspector.detached" || method == "Inspector.targetCrashed") {
    // A page that crashed or lost its session is closed without asking DoClose; the client still
    // gets OnBeforeClose.
    PostUi([](BrowserImpl& b) { b.FinishClose(); });
  }
}

// Collects the two halves of a popup. If address "a" comes first, it waits in popupUrls_; when
// target T arrives, both leave their queues and the client is asked about T with "a". The other
// order works the same way. Halves are matched only by their order, so each must be noted exactly
// once.
void BrowserImpl::NotePopup(const std::string& target, const std::string& url, bool isUrl) {
  std::string popup;
  std::string address;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (isUrl)
      popupUrls_.push_back(url);
    else
      popupTargets_.push_back(target);
    // The other half has not come yet; the call that brings it goes on from here.
    if (popupUrls_.empty() || popupTargets_.empty())
      return;
    popup = popupTargets_.front();
    popupTargets_.pop_front();
    address = popupUrls_.front();
    popupUrls_.pop_front();
  }
  PostUi([popup, address](BrowserImpl& b) {
    bool refuse = false;
    if (auto life = b.client_->GetLifeSpanHandler()) {
      CefWindowInfo window;
      CefRefPtr<CefClient> client = b.client_;
      CefBrowserSettings settings;
      bool noScript = false;
      // Only the refusal has an effect. What the client writes into the window, client, settings
      // and script arguments is dropped with these locals.
      refuse = life->OnBeforePopup(&b, b.GetMainFrame(), address, "", WOD_NEW_POPUP, false,
                                   CefPopupFeatures(), window, client, settings, &noScript);
    }
    Engine* engine = TheEngine();
    if (refuse && engine) {
      Json::Value close = Obj();
      close["targetId"] = popup;
      // The empty session addresses the browser itself, which is where Target commands belong.
      engine->chromium().SendAsync("Target.closeTarget", close, "");
    }
  });
}

// Returns at once; the close runs as a task of the UI loop, which holds its own reference to the
// browser.
void BrowserImpl::CloseBrowser(bool force_close) {
  CefRefPtr<BrowserImpl> self(this);
  Engine* engine = TheEngine();
  if (!engine)
    return;
  engine->PostUi([self, force_close]() {
    if (self->closed())
      return;
    // Without force the client may answer true from DoClose, and the browser then stays open until
    // another call closes it. With force DoClose is not called at all.
    if (!force_close) {
      if (auto life = self->client_->GetLifeSpanHandler())
        if (life->DoClose(self.get()))
          return;
    }
    self->FinishClose();
  });
}

void BrowserImpl::FinishClose() {
  // The exchange lets one caller through, so a crash and a CloseBrowser that meet still give a
  // single OnBeforeClose. Setting the flag first also stops new events and the work already posted
  // for this browser.
  if (closed_.exchange(true))
    return;
  Engine* engine = TheEngine();
  std::string target = targetId();
  std::string sessionId = session();
  if (engine) {
    // Removed before the target closes, so the page's own detach event does not come back here. A
    // browser process that is no longer running is not asked, as it could not answer.
    engine->chromium().RemoveRoute(sessionId);
    if (engine->chromium().IsRunning()) {
      Json::Value close = Obj();
      close["targetId"] = target;
      engine->chromium().Call("Target.closeTarget", close);
    }
  }
  // The client hears of the close once the page is gone, while the engine still lists the browser.
  // Forget comes last because it gives up that reference.
  if (auto life = client_->GetLifeSpanHandler())
    life->OnBeforeClose(this);
  if (engine)
    engine->Forget(this);
}

void BrowserImpl::ShowDevTools(const CefWindowInfo&,
                               CefRefPtr<CefClient>,
                               const CefBrowserSettings&,
                               const CefPoint&) {
  // A headless browser has no window to show them in: the request is counted, so that
  // a test sees it arrived.
  devTools_.fetch_add(1);
}

// A list of command ids and labels that the client edits. The list is open to RunContextMenu,
// which hands it on when the client is done.
class MenuModel : public CefMenuModel {
 public:
  bool Clear() override {
    items_.clear();
    return true;
  }
  int GetCount() override { return static_cast<int>(items_.size()); }
  bool AddSeparator() override {
    items_.emplace_back(-1, "");
    return true;
  }
  bool AddItem(int command_id, const CefString& label) override {
    items_.emplace_back(command_id, label.ToString());
    return true;
  }
  // Gives -1 for a separator and for an index out of range alike; GetCount tells the two apart.
  int GetCommandIdAt(int index) override {
    return index >= 0 && index < GetCount() ? items_[static_cast<size_t>(index)].first : -1;
  }
  CefString GetLabelAt(int index) override {
    return index >= 0 && index < GetCount() ? items_[static_cast<size_t>(index)].second : "";
  }
  bool Remove(int command_id) override {
    // Only the first entry with the id goes, so an id added twice needs two calls, and -1 removes
    // the first separator.
    for (auto it = items_.begin(); it != items_.end(); ++it) {
      if (it->first == command_id) {
        items_.erase(it);
        return true;
      }
    }
    return false;
  }
  std::vector<std::pair<int, std::string>> items_;
  IMPLEMENT_REFCOUNTING(MenuModel);
};

// Describes a click at 0,0 that hit no link. The page and the frame share one address because the
// menu is opened on the main frame.
class MenuParams : public CefContextMenuParams {
 public:
  explicit MenuParams(std::string url) : url_(std::move(url)) {}
  int GetXCoord() override { return 0; }
  int GetYCoord() override { return 0; }
  CefString GetLinkUrl() override { return CefString(); }
  CefString GetPageUrl() override { return url_; }
  CefString GetFrameUrl() override { return url_; }

 private:
  std::string url_;
  IMPLEMENT_REFCOUNTING(MenuParams);
};

// The browser's own items of a page's context menu (its command ids).
const std::pair<int, const char*> kDefaultMenu[] = {{100, "&Back"},
                                                    {101, "&Forward"},
                                                    {102, "Re&load"},
                                                    {130, "&Print..."},
                                                    {131, "View s&ource"}};

// Fills a model with the default items, lets the client change it and passes the outcome to done
// on the UI thread. Without a context menu handler done gets the five defaults; after a handler
// that clears the model it gets an empty list. If the browser closes before the task runs, the
// task is dropped and done is not called.
void BrowserImpl::RunContextMenu(
    std::function<void(std::vector<std::pair<int, std::string>>)> done) {
  PostUi([done](BrowserImpl& b) {
    CefRefPtr<MenuModel> model(new MenuModel());
    for (const auto& item : kDefaultMenu)
      model->AddItem(item.first, item.second);
    CefRefPtr<FrameImpl> frame = b.Frame(b.targetId());
    CefRefPtr<MenuParams> params(new MenuParams(frame->GetURL().ToString()));
    if (auto handler = b.client_->GetContextMenuHandler()) {
      handler->OnBeforeContextMenu(&b, frame.get(), params.get(), model.get());
      // A menu the client emptied is not shown. The null callback means a choice cannot come back
      // this way; ChooseContextMenuItem delivers it instead.
      if (model->GetCount() > 0)
        handler->RunContextMenu(&b, frame.get(), params.get(), model.get(), nullptr);
    }
    done(model->items_);
  });
}

// Passes the choice to the client and ignores its answer: nothing here carries out the browser's
// own items, such as 102 for reload.
void BrowserImpl::ChooseContextMenuItem(int commandId) {
  PostUi([commandId](BrowserImpl& b) {
    CefRefPtr<FrameImpl> frame = b.Frame(b.targetId());
    CefRefPtr<MenuParams> params(new MenuParams(frame->GetURL().ToString()));
    if (auto handler = b.client_->GetContextMenuHandler())
      handler->OnContextMenuCommand(&b, frame.get(), params.get(), commandId, 0);
  });
}

// Sends one press and one release as protocol input and waits for both. False when the browser is
// closed or a step is refused; a refused press is not followed by a release.
bool BrowserImpl::PressKey(int keyCode) {
  Engine* engine = TheEngine();
  if (!engine || closed())
    return false;
  // Suits codes that equal their character, as letters and digits do: 0x41 gives "A". Escape has
  // no such character and is named.
  std::string key = keyCode == VK_ESCAPE ? "Escape" : std::string(1, static_cast<char>(keyCode));
  // Brought to the front first, so that this page is the one that takes the input.
  engine->chromium().Call("Page.bringToFront", Obj(), session());
  for (const char* type : {"keyDown", "keyUp"}) {
    Json::Value params = Obj();
    params["type"] = type;
    params["windowsVirtualKeyCode"] = keyCode;
    params["nativeVirtualKeyCode"] = keyCode;
    params["key"] = key;
    params["code"] = key;
    if (!engine->chromium().Call("Input.dispatchKeyEvent", params, session()).ok)
      return false;
  }
  return true;
}

// --- Engine ----------------------------------------------------------------------------

bool Engine::Start(const std::vector<std::string>& argv,
                   const CefSettings& settings,
                   CefRefPtr<CefApp> app) {
  // Starts the parts in the order they need each other: the application's switches, Chromium, its
  // target events, the UI loop, the pause worker, and last the client's OnContextInitialized as a
  // UI task. False only when Chromium does not start, and then neither the loop nor the worker is
  // running.
  app_ = app;
  // The render process is this same program run again with another --type.
  exe_ = "/proc/self/exe";
  CefRefPtr<CefCommandLine> line = CefCommandLine::CreateCommandLine();
  std::vector<const char*> raw;
  for (const auto& a : argv)
    raw.push_back(a.c_str());
  line->InitFromArgv(static_cast<int>(raw.size()), raw.data());
  std::vector<CefString> before;
  line->GetArgv(before);
  if (app_)
    app_->OnBeforeCommandLineProcessing(CefString(), line);
  std::vector<CefString> after;
  // The two lists are compared by length: what the application appended starts at index
  // before.size(). With 3 arguments before and 5 after, those at 3 and 4 are looked at, and only
  // the ones that begin with "--" go to Chromium.
  line->GetArgv(after);

  kelchromium::ChromiumOptions options;
  options.sandbox = settings.no_sandbox == 0;
  // The switches the application added go to the browser.
  for (size_t i = before.size(); i < after.size(); ++i) {
    std::string a = after[i].ToString();
    if (a.compare(0, 2, "--") == 0)
      options.extraArgs.push_back(a);
  }
  // One process for all frames, so that every frame's context is one page session's.
  options.extraArgs.push_back("--disable-site-isolation-trials");
  // Pages open popups as CEF lets them (no popup blocker); the client decides.
  options.extraArgs.push_back("--disable-popup-blocking");
  // Only a usable port turns remote debugging on, and it listens on the loopback address alone.
  if (settings.remote_debugging_port > 0 && settings.remote_debugging_port < 65536) {
    options.extraArgs.push_back("--remote-debugging-address=127.0.0.1");
    options.extraArgs.push_back("--remote-debugging-port=" +
                                std::to_string(settings.remote_debugging_port));
  }
  std::string error;
  if (!chromium_.Start(options, &error)) {
    KEL_LOG(kel::kLogError) << "cef: the browser does not start: " << error;
    return false;
  }
  // The empty name stands for the browser's own events, which belong to no page session. Set
  // before discovery is turned on, so that no target event is missed.
  chromium_.SetRoute("", [this](const std::string& method, const Json::Value& params) {
    OnBrowserEvent(method, params);
  });
  Json::Value discover = Obj();
  discover["discover"] = true;
  chromium_.Call("Target.setDiscoverTargets", discover);
  // Every new page waits for us before its first navigation: a popup's navigations are the
  // client's to allow (OnBeforeBrowse), from the first one on, as the browser's own pages'.
  Json::Value attach = Obj();
  attach["autoAttach"] = true;
  attach["waitForDebuggerOnStart"] = true;
  attach["flatten"] = true;
  // Restricts the waiting to pages. Another kind of target, such as a worker, would be held at its
  // start with nobody here to let it go.
  Json::Value pages = Obj();
  pages["type"] = "page";
  attach["filter"].append(pages);
  CdpResult attached = chromium_.Call("Target.setAutoAttach", attach);
  if (!attached.ok)
    KEL_LOG(kel::kLogWarning) << "cef: popups cannot be watched: " << attached.error;
  ui_.Start();
  // Posted ahead of OnContextInitialized, so OnUiThread already answers true inside that callback.
  kelhost::Task mark;
  mark.run = [] { t_onUi = true; };
  ui_.Post(std::move(mark));
  worker_ = std::thread([this] { PauseWorker(); });
  if (app_) {
    if (auto handler = app_->GetBrowserProcessHandler()) {
      PostUi([handler] { handler->OnContextInitialized(); });
    }
  }
  return true;
}

// Follows targets for the whole browser. An attached page becomes a watched popup or is let go, a
// created one supplies the target half for NotePopup, and a destroyed one ends its popup entry.
void Engine::OnBrowserEvent(const std::string& method, const Json::Value& params) {
  if (method == "Target.attachedToTarget") {
    OnAttached(params);
    return;
  }
  if (method == "Target.targetDestroyed") {
    std::string target = params.get("targetId", "").asString();
    Popup gone;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      auto it = popups_.find(target);
      if (it == popups_.end())
        return;
      // Copied out, so that if these are the last references the objects are deleted after mutex_
      // is free.
      gone = it->second;
      popups_.erase(it);
    }
    // Routes change off the reader thread (it runs this under the routes' lock).
    std::string sessionId = gone.page->session();
    PostUi([this, sessionId] { chromium_.RemoveRoute(sessionId); });
    return;
  }
  if (method != "Target.targetCreated")
    return;
  const Json::Value& info = params["targetInfo"];
  if (info.get("type", "").asString() != "page")
    return;
  // A page that Open made has no opener and stops here. For a popup of a popup, OwnerOf leads back
  // to the browser at the start of the chain.
  std::string opener = info.get("openerId", "").asString();
  CefRefPtr<BrowserImpl> browser = opener.empty() ? nullptr : OwnerOf(opener);
  if (!browser)
    return;
  browser->NotePopup(info.get("targetId", "").asString(), std::string(), false);
}

// Decides what happens to a page that Chromium just attached. A page with an owner is recorded and
// stays halted until WatchPopup runs; one without is released and detached.
void Engine::OnAttached(const Json::Value& params) {
  std::string sessionId = params.get("sessionId", "").asString();
  const Json::Value& info = params["targetInfo"];
  std::string target = info.get("targetId", "").asString();
  std::string opener = info.get("openerId", "").asString();
  CefRefPtr<BrowserImpl> owner = opener.empty() ? nullptr : OwnerOf(opener);
  if (sessionId.empty())
    return;
  if (!owner) {
    // A browser's own page (it has a session of its own, whose attach is reported here too,
    // not waiting) or a page of nobody's: it runs on without this session.
    if (!params.get("waitingForDebugger", false).asBool())
      return;
    chromium_.SendAsync("Runtime.runIfWaitingForDebugger", Obj(), sessionId);
    Json::Value detach = Obj();
    detach["sessionId"] = sessionId;
    chromium_.SendAsync("Target.detachFromTarget", detach, "");
    return;
  }
  Popup popup;
  popup.owner = owner;
  {
    // The popup gets a BrowserImpl of its own, with its own id and frames, the owner's client and
    // no window. It is kept only in popups_, so Browsers() and the closing loop in Stop do not see
    // it.
    std::lock_guard<std::mutex> lock(mutex_);
    popup.page = new BrowserImpl(nextBrowserId_++, owner->GetClient(), nullptr);
    popup.page->SetPopup(target, sessionId);
    popups_[target] = popup;
  }
  // The popup waits until its session is routed and watching.
  PostUi([this, popup] { WatchPopup(popup); });
}

// The order matters. The route comes first, or events would find no receiver; interception comes
// before the release, or the popup's first navigation would start without the client being asked.
void Engine::WatchPopup(const Popup& popup) {
  std::string sessionId = popup.page->session();
  chromium_.SetRoute(sessionId,
                     [this, popup](const std::string& method, const Json::Value& params) {
                       OnPopupEvent(popup, method, params);
                     });
  Json::Value fetch = Obj();
  Json::Value pattern = Obj();
  pattern["urlPattern"] = "*";
  pattern["resourceType"] = "Document";
  pattern["requestStage"] = "Request";
  fetch["patterns"].append(pattern);
  chromium_.SendAsync("Fetch.enable", fetch, sessionId);
  chromium_.SendAsync("Page.enable", Obj(), sessionId);
  // Sent last: from here the popup runs, and its first document request is paused for
  // OnPopupEvent.
  chromium_.SendAsync("Runtime.runIfWaitingForDebugger", Obj(), sessionId);
}

// Runs on the reader thread, like BrowserImpl::OnEvent. It handles a popup's window.open calls and
// its paused document requests; other events of the session are ignored, so a popup gives the
// client no load or title callbacks.
void Engine::OnPopupEvent(const Popup& popup,
                          const std::string& method,
                          const Json::Value& params) {
  if (method == "Page.windowOpen") {
    // A popup's own popups are its opener browser's to allow, like the first one.
    popup.owner->NotePopup(std::string(), params.get("url", "").asString(), true);
    return;
  }
  if (method != "Fetch.requestPaused")
    return;
  std::string request = params.get("requestId", "").asString();
  std::string frameId = params.get("frameId", "").asString();
  CefRefPtr<FrameImpl> frame = popup.page->Frame(frameId);
  CefRefPtr<CefRequest> req = CefRequest::Create();
  req->SetURL(params["request"].get("url", "").asString());
  req->SetMethod(params["request"].get("method", "GET").asString());
  // The copied popup keeps both the owner and the page alive until the request is answered, even
  // if the target is destroyed in the meantime.
  PostUi([this, popup, frame, req, request] {
    std::string sessionId = popup.page->session();
    // A popup of a browser that closed has nobody to allow its navigations.
    bool cancel = popup.owner->closed();
    if (!cancel) {
      if (auto handler = popup.page->GetClient()->GetRequestHandler())
        cancel = handler->OnBeforeBrowse(popup.page.get(), frame.get(), req, false);
    }
    // One of the two answers below has to be sent, as Chromium keeps the request paused until
    // then.
    Json::Value answer = Obj();
    answer["requestId"] = request;
    if (!cancel) {
      chromium_.SendAsync("Fetch.continueRequest", answer, sessionId);
      return;
    }
    answer["errorReason"] = "BlockedByClient";
    chromium_.SendAsync("Fetch.failRequest", answer, sessionId);
    // Only a refused main frame closes the popup; a refused subframe just fails to load inside it.
    if (frame->IsMain()) {
      // A refused popup closes, as one refused when it opened.
      Json::Value close = Obj();
      close["targetId"] = popup.page->targetId();
      chromium_.SendAsync("Target.closeTarget", close, "");
    }
  });
}

// Starts the render process once per engine. The attempt is remembered, so after a failure later
// calls answer false without trying again. Both fields it tests rely on the UI thread being the
// only caller.
bool Engine::EnsureRenderProcess() {
  if (renderTried_)
    return renderPid_ > 0;
  renderTried_ = true;
  int pair[2];
  // Close-on-exec keeps both ends out of any other process started meanwhile. A stray copy of an
  // end would hide the channel's closing from the other side.
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
    return false;
  // Moves both ends to 10 or above, so neither can be 3, the number the child uses. A plain dup2
  // from 3 onto 3 would leave close-on-exec set, and the child would lose its channel at exec.
  int ours = fcntl(pair[0], F_DUPFD_CLOEXEC, 10);
  int theirs = fcntl(pair[1], F_DUPFD_CLOEXEC, 10);
  close(pair[0]);
  close(pair[1]);
  std::vector<std::string> args = {exe_, std::string("--type=") + kRenderType,
                                   std::string("--") + kChannelSwitch + "=3"};
  // These pointers lead into the strings of args, which must stay unchanged until the spawn is
  // done.
  std::vector<char*> argv;
  for (auto& a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The duplicate does not inherit close-on-exec, so descriptor 3 survives into the new program
  // while the original closes there.
  posix_spawn_file_actions_adddup2(&actions, theirs, 3);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, all;
  // A signal mask and ignored signals pass through exec. The child therefore gets an empty mask
  // and default handling, whatever this thread had set.
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, exe_.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must not keep the child's end: with it open, the channel would not read as closed
  // when the render process dies, and the worker would wait out the full kRenderSilenceMs.
  close(theirs);
  if (rc != 0) {
    close(ours);
    KEL_LOG(kel::kLogError) << "cef: cannot start the render process: " << std::strerror(rc);
    return false;
  }
  renderPid_ = pid;
  render_.Reset(ours);
  // The first message on the channel. CreateBrowserNow opens its page only after this method
  // returns, so the render process gets this ahead of any pause.
  Json::Value init = Obj();
  init["op"] = "init";
  init["extra"] = Json::Value(Json::arrayValue);
  if (app_) {
    if (auto handler = app_->GetBrowserProcessHandler()) {
      CefRefPtr<CefListValue> extra = CefListValue::Create();
      handler->OnRenderProcessThreadCreated(extra);
      // Follows the rule of SendProcessMessage: strings and integers pass, and another type goes
      // as null to keep the positions.
      for (size_t i = 0; i < extra->GetSize(); ++i) {
        if (extra->GetType(i) == VTYPE_STRING)
          init["extra"].append(extra->GetString(i).ToString());
        else if (extra->GetType(i) == VTYPE_INT)
          init["extra"].append(extra->GetInt(i));
        else
          init["extra"].append(Json::Value());
      }
    }
  }
  render_.Send(init);
  return true;
}

// Serves pauses in the order they came, one after the other, until stopping_ is set. That flag is
// tested before the queue is, so nothing more is served once Stop has begun.
void Engine::PauseWorker() {
  for (;;) {
    Pause pause;
    {
      std::unique_lock<std::mutex> lock(pauseMutex_);
      pauseCv_.wait(lock, [this] { return stopping_ || !pauses_.empty(); });
      if (stopping_)
        return;
      // Taken out under the lock but served without it, so the reader thread can queue further
      // pauses during a long one.
      pause = std::move(pauses_.front());
      pauses_.pop_front();
    }
    Serve(pause);
  }
}

// Carries one pause through the render process. It sends the work, then answers protocol calls and
// passes on messages until "done" comes or the channel fails. Each way out sends Debugger.resume,
// without which the page would stay frozen. For example, a pause in a script named "kelcef-native"
// gives the kind "call", goes out with the frame's data, and is resumed after "done".
void Engine::Serve(Pause& pause) {
  BrowserImpl& browser = *pause.browser;
  std::string sessionId = browser.session();
  auto resume = [&]() { chromium_.SendAsync("Debugger.resume", Obj(), sessionId); };
  // The innermost call frame is where the debugger statement stands, so its script tells whose
  // pause this is.
  const Json::Value& top = pause.params["callFrames"][0];
  std::string url = browser.ScriptUrl(top["location"].get("scriptId", "").asString());
  std::string kind;
  if (url == kContextScriptUrl)
    kind = "context";
  else if (url == kNativeScriptUrl)
    kind = "call";
  // A debugger statement of the page's own leaves the kind empty and is resumed here, as are all
  // pauses once the render side is lost.
  if (kind.empty() || renderDead_.load() || !render_.IsOpen() || browser.closed()) {
    resume();
    return;
  }
  std::string scriptId = top["location"].get("scriptId", "").asString();
  std::pair<int, std::string> where = browser.ScriptInfo(scriptId);
  // Without a frame there is no document to describe to the render process.
  if (where.second.empty()) {
    resume();
    return;
  }
  CefRefPtr<FrameImpl> frame = browser.Frame(where.second);
  // Describes the frame in full, so the render process need not ask back for it. The callFrameId
  // is good only while this pause lasts.
  Json::Value work = Obj();
  work["op"] = kind;
  work["browser"] = browser.GetIdentifier();
  work["callFrameId"] = top.get("callFrameId", "").asString();
  work["contextId"] = where.first;
  work["frame"]["cdp"] = where.second;
  work["frame"]["id"] = static_cast<Json::Int64>(frame->GetIdentifier());
  work["frame"]["url"] = frame->GetURL().ToString();
  work["frame"]["origin"] = browser.ContextOrigin(where.first);
  work["frame"]["main"] = frame->IsMain();
  work["mainFrame"]["cdp"] = browser.targetId();
  work["mainFrame"]["id"] = static_cast<Json::Int64>(browser.GetMainFrame()->GetIdentifier());
  if (!render_.Send(work)) {
    renderDead_ = true;
    resume();
    return;
  }
  for (;;) {
    Json::Value message;
    // The limit applies to each wait, not to the whole pause: a render process that keeps sending
    // may hold the page for longer than kRenderSilenceMs in total.
    if (!render_.Receive(&message, kRenderSilenceMs)) {
      KEL_LOG(kel::kLogWarning) << "cef: the render process is gone or silent";
      renderDead_ = true;
      render_.Close();
      break;
    }
    std::string op = message.get("op", "").asString();
    if (op == "cdp") {
      Json::Value reply = Obj();
      reply["op"] = "cdp-reply";
      // Handed back as it came, so the render process can match the reply to its call.
      reply["id"] = message["id"];
      std::string method = message.get("method", "").asString();
      {
        CdpResult r = chromium_.Call(method, message["params"], sessionId);
        reply["ok"] = r.ok;
        reply["result"] = r.result;
        reply["error"] = r.error;
      }
      if (!render_.Send(reply)) {
        renderDead_ = true;
        break;
      }
    } else if (op == "msg") {
      CefRefPtr<CefProcessMessage> msg =
          CefProcessMessage::Create(message.get("name", "").asString());
      auto args = msg->GetArgumentList();
      const Json::Value& list = message["args"];
      if (list.isArray()) {
        args->SetSize(list.size());
        // A value that is neither a string nor an integer leaves its slot as SetSize made it. From
        // ["a", null, 3] slot 0 gets the string and slot 2 the integer.
        for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
          if (list[i].isString())
            args->SetString(i, list[i].asString());
          else if (list[i].isInt())
            args->SetInt(i, list[i].asInt());
        }
      }
      CefRefPtr<FrameImpl> frame = browser.Frame(message.get("frame", "").asString());
      // Posted rather than called, so a slow client handler does not keep the page paused. An
      // empty frame id gives the handler a null frame.
      pause.browser->PostUi([msg, frame](BrowserImpl& b) {
        b.GetClient()->OnProcessMessageReceived(&b, frame.get(), PID_RENDERER, msg);
      });
    } else if (op == "done") {
      // An op that is none of the three is skipped, and the loop waits for the next message.
      break;
    }
  }
  // Reached after "done" and after a broken channel alike.
  resume();
}

// Takes things down while what they depend on still runs: browsers first, then the pause worker,
// the render process, Chromium, and the UI loop at the end. It waits for UI work, so it must not
// be called on the UI thread.
void Engine::Stop() {
  // Close what is open, waiting for each close on the UI thread.
  for (auto& browser : Browsers())
    browser->CloseBrowser(true);
  // The closes above were only posted. Waiting here lets each one finish, OnBeforeClose included,
  // while Chromium can still answer.
  ui_.WaitIdle();
  {
    std::lock_guard<std::mutex> lock(pauseMutex_);
    // Set under the mutex the worker waits with, so the worker cannot test the flag, miss the
    // change and then sleep through the notification.
    stopping_ = true;
    pauses_.clear();
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    popups_.clear();
  }
  pauseCv_.notify_all();
  // Closed before the waits below, so that the render process sees its channel end and can leave
  // by itself.
  render_.Close();
  if (worker_.joinable())
    worker_.join();
  if (renderPid_ > 0) {
    // Up to 200 tries 10 ms apart give the process about two seconds to exit.
    for (int i = 0; i < 200; ++i) {
      if (waitpid(renderPid_, nullptr, WNOHANG) == renderPid_) {
        renderPid_ = -1;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (renderPid_ > 0) {
      // After the kill the blocking waitpid collects the process, so no zombie is left behind.
      kill(renderPid_, SIGKILL);
      waitpid(renderPid_, nullptr, 0);
      renderPid_ = -1;
    }
  }
  // Chromium's events post work to the UI loop, so their source stops before the loop does.
  chromium_.Stop();
  ui_.Stop();
}

}  // namespace

bool StartBrowserProcess(const std::vector<std::string>& argv,
                         const CefSettings& settings,
                         CefRefPtr<CefApp> app) {
  std::unique_ptr<Engine> engine(new Engine());
  {
    std::lock_guard<std::mutex> lock(g_engineMutex);
    // Only one engine at a time: a second start is refused, and the engine just made is deleted
    // again unstarted.
    if (g_engine)
      return false;
    // Published before Start, because the tasks that Start posts may run before it returns and
    // look the engine up through TheEngine().
    g_engine = engine.get();
  }
  if (!engine->Start(argv, settings, app)) {
    std::lock_guard<std::mutex> lock(g_engineMutex);
    g_engine = nullptr;
    return false;
  }
  // From here g_engine alone refers to the engine, and StopBrowserProcess deletes it.
  engine.release();
  return true;
}

// Stops first and clears the pointer afterwards: FinishClose needs the engine to close its target
// and to be forgotten. Does nothing when no engine runs, so a second call is harmless.
void StopBrowserProcess() {
  Engine* engine = TheEngine();
  if (!engine)
    return;
  engine->Stop();
  {
    std::lock_guard<std::mutex> lock(g_engineMutex);
    g_engine = nullptr;
  }
  delete engine;
}

bool OnUiThread() {
  return t_onUi;
}

bool PostUiTask(std::function<void()> task) {
  Engine* engine = TheEngine();
  return engine && engine->PostUi(std::move(task));
}

// Makes the window on the calling thread and leaves the page to the UI loop. True means only that
// the work was queued: a page that then fails to open is logged and forgotten, and the client gets
// no callback for it.
bool CreateBrowserNow(const CefWindowInfo& windowInfo,
                      CefRefPtr<CefClient> client,
                      const std::string& url) {
  Engine* engine = TheEngine();
  if (!engine || !client)
    return false;
  HWND window = nullptr;
  // Without a live parent window there is none for the browser either, and GetWindowHandle answers
  // null.
  if (windowInfo.parent_window && IsWindow(windowInfo.parent_window)) {
    static bool registered = false;
    // One registration serves all later windows; a failed one is tried again at the next call.
    if (!registered) {
      WNDCLASSEXW wc{};
      wc.cbSize = sizeof wc;
      wc.lpfnWndProc = DefWindowProcW;
      wc.lpszClassName = L"CefBrowserWindow";
      registered = RegisterClassExW(&wc) != 0;
    }
    // A size below zero (a parent not laid out yet) counts as zero; the owner sizes the
    // window once it knows its own size.
    window = CreateWindowExW(0, L"CefBrowserWindow", L"", windowInfo.style, windowInfo.x,
                             windowInfo.y, windowInfo.width < 0 ? 0 : windowInfo.width,
                             windowInfo.height < 0 ? 0 : windowInfo.height,
                             windowInfo.parent_window, nullptr, nullptr, nullptr);
  }
  CefRefPtr<BrowserImpl> browser = engine->NewBrowser(client, window);
  return engine->PostUi([engine, browser, url]() {
    // Comes before Open, because a pause that finds no open channel is resumed at once and that
    // document would run without its render side. A failed start is only logged, and the page
    // still opens.
    if (!engine->EnsureRenderProcess())
      KEL_LOG(kel::kLogWarning) << "cef: pages run without their render side";
    if (!browser->Open(url)) {
      engine->Forget(browser.get());
    }
  });
}

// Test hooks (CefTesting.h).
bool PressKey(CefRefPtr<CefBrowser> browser, int keyCode) {
  auto* impl = browser ? dynamic_cast<BrowserImpl*>(browser.get()) : nullptr;
  return impl && impl->PressKey(keyCode);
}

// Waits for the menu task that runs on the UI loop, so call it from another thread. The result is
// empty for a browser of another class, for a menu the client cleared, and when nothing came
// within 10 seconds.
std::vector<std::pair<int, std::string>> OpenContextMenu(CefRefPtr<CefBrowser> browser) {
  auto* impl = browser ? dynamic_cast<BrowserImpl*>(browser.get()) : nullptr;
  if (!impl)
    return {};
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  std::vector<std::pair<int, std::string>> items;
  impl->RunContextMenu([&](std::vector<std::pair<int, std::string>> shown) {
    std::lock_guard<std::mutex> lock(m);
    items = std::move(shown);
    done = true;
    cv.notify_all();
  });
  std::unique_lock<std::mutex> lock(m);
  cv.wait_for(lock, std::chrono::seconds(10), [&] { return done; });
  return items;
}

void ChooseContextMenuItem(CefRefPtr<CefBrowser> browser, int commandId) {
  if (auto* impl = browser ? dynamic_cast<BrowserImpl*>(browser.get()) : nullptr)
    impl->ChooseContextMenuItem(commandId);
}

int DevToolsShown(CefRefPtr<CefBrowser> browser) {
  auto* impl = browser ? dynamic_cast<BrowserImpl*>(browser.get()) : nullptr;
  return impl ? impl->DevToolsOpened() : 0;
}

int PageCount() {
  Engine* engine = TheEngine();
  if (!engine)
    return 0;
  // Asks Chromium itself rather than counting browsers_, so popups and pages that have not closed
  // yet are included.
  CdpResult r = engine->chromium().Call("Target.getTargets", Obj());
  int n = 0;
  for (const auto& t : r.result["targetInfos"])
    n += t.get("type", "").asString() == "page" ? 1 : 0;
  return n;
}

pid_t BrowserPid() {
  Engine* engine = TheEngine();
  return engine ? engine->chromium().Pid() : -1;
}

}  // namespace kelcef
