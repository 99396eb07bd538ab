// The browser host: browsers over the engine, events handed to queue 1.
#include <map>
#include <memory>

#include "basekit/Logger.h"
#include "platform/browser/webhost/ChromiumEngine.h"
#include "platform/browser/webhost/Host.h"
#include "platform/browser/webhost/RecordingEngine.h"
#include "platform/host/control/HostControl.h"
#include "platform/host/runtime/MessageLoop.h"

namespace UI {
// These destructors need a body even where a class is abstract, because the destructor of a
// derived class calls them.
ICefBrowserEvent::~ICefBrowserEvent() = default;
CefFileDropTargetData::~CefFileDropTargetData() = default;
ICefBrowserCallback::~ICefBrowserCallback() = default;
ICefOsr::~ICefOsr() = default;
ICefClient::~ICefClient() = default;
ICefApplication::~ICefApplication() = default;

void ICefApplication::UnloadBrowser() {
  kelweb::Host::Instance().DestroyAll();
}
}  // namespace UI

namespace kelweb {
namespace {

// Building a std::wstring from a null pointer is undefined, so null becomes an empty text here.
std::wstring Text(const wchar_t* text) {
  return text ? std::wstring(text) : std::wstring();
}

// An event as the owner receives it: a copy of what the engine raised.
class BrowserEvent : public UI::ICefBrowserEvent {
 public:
  // The event is copied into this object, and the pointers the getters return point into that
  // copy. They end with the object, which in Deliver is when OnBrowserEvent has returned, so an
  // owner must copy what it wants to keep.
  explicit BrowserEvent(const EngineEvent& event) : event_(event) {}
  ~BrowserEvent() override = default;

  UINT GetEventId() const override { return event_.id; }
  // One integer type carries each kind: a number as it is, a text or rectangle list as its
  // address. An absent argument and the number 0 both give 0.
  intptr_t GetArg(int index) const override {
    const EventArg* arg = Arg(index);
    if (!arg)
      return 0;
    switch (arg->kind) {
      case EventArg::Kind::Integer:
        return arg->integer;
      case EventArg::Kind::Text:
        return reinterpret_cast<intptr_t>(arg->text.c_str());
      case EventArg::Kind::Rects:
        return reinterpret_cast<intptr_t>(arg->rects.data());
      case EventArg::Kind::None:
        break;
    }
    return 0;
  }
  const wchar_t* GetArgText(int index) const override {
    const EventArg* arg = Arg(index);
    return arg && arg->kind == EventArg::Kind::Text ? arg->text.c_str() : nullptr;
  }
  // An empty list counts as none: the result is null and *count, when asked for, is 0.
  const RECT* GetArgRects(int index, size_t* count) const override {
    const EventArg* arg = Arg(index);
    bool has = arg && arg->kind == EventArg::Kind::Rects && !arg->rects.empty();
    if (count)
      *count = has ? arg->rects.size() : 0;
    return has ? arg->rects.data() : nullptr;
  }

 private:
  // Arguments are numbered from 1: index 1 reads args[0], while 0 or an index past the array's
  // size gives null.
  const EventArg* Arg(int index) const {
    if (index < 1 || index > static_cast<int>(event_.args.size()))
      return nullptr;
    return &event_.args[static_cast<size_t>(index - 1)];
  }

  EngineEvent event_;
};

// Value questions a browser keeps waiting for their answers.
constexpr size_t kMaxQuestions = 256;

// A value question waiting for the engine's answer.
struct Question {
  // The askers set either html or js, and AnswerQuestion calls whichever is set. The context goes
  // back to the callback untouched.
  UI::HtmlValueCallback html = nullptr;
  void (*js)(const wchar_t* value, void* context) = nullptr;
  void* context = nullptr;
};

}  // namespace

// Also false when no host runs, since there is then no loop for queue 1.
bool OnUiThread() {
  kelhost::MessageLoop* loop = kelhost::HostQueueLoop(1);
  return loop && loop->IsCurrent();
}

// One browser: the client and, off screen, its view. Queue 1 only.
class Browser : public UI::ICefClient, public UI::ICefOsr {
 public:
  Browser(Engine& engine, int page, UI::ICefBrowserCallback* callback, bool offscreen)
      : engine_(engine), page_(page), callback_(callback), offscreen_(offscreen) {}
  ~Browser() override = default;

  UI::ICefBrowserCallback* callback() const { return callback_; }
  UI::ModifyHeaderCallback hook() const { return hook_; }

  bool LoadUrl(const wchar_t* url) override {
    if (!url)
      return false;
    engine_.LoadUrl(page_, url);
    return true;
  }
  bool LoadRequest(UI::ICefRequest* request) override {
    if (!request)
      return false;
    // The engine gets a plain copy, so it need not hold on to the caller's CefRequest. HeaderMap
    // is a multimap, so a header name that occurs twice is copied twice.
    OutgoingRequest copy;
    copy.url = request->GetURL().ToString();
    copy.method = request->GetMethod().ToString();
    CefRequest::HeaderMap headers;
    request->GetHeaderMap(headers);
    for (const auto& header : headers) {
      copy.headers.emplace_back(header.first.ToString(), header.second.ToString());
    }
    engine_.LoadRequest(page_, copy);
    return true;
  }
  void GoBack() override { engine_.Navigate(page_, Navigation::Back); }
  void GoForward() override { engine_.Navigate(page_, Navigation::Forward); }
  void Reload() override { engine_.Navigate(page_, Navigation::Reload); }
  void StopLoad() override { engine_.Navigate(page_, Navigation::Stop); }
  void Print() override { engine_.Navigate(page_, Navigation::Print); }

  // The hook itself stays here, where Host::ModifyHeaders looks it up; the engine learns only
  // whether there is one. Null removes it.
  void RegModifyHeaderCallback_Pub(UI::ModifyHeaderCallback hook) override {
    hook_ = hook;
    engine_.SetHeaderHook(page_, hook != nullptr);
  }
  void SetWindowAeroRoundCorner(const RECT* corners) override {
    placement_.corners = corners ? *corners : RECT{};
    Place();
  }
  void EnableConsoleLog(bool enable) override {
    placement_.consoleLog = enable;
    Place();
  }
  void HookFileDropEvent() override {
    placement_.fileDrop = true;
    Place();
  }
  void SetRect(const RECT* rect) override {
    if (!rect)
      return;
    placement_.rect = *rect;
    Place();
  }
  void VisibleChanged(bool visible) override {
    placement_.visible = visible;
    Place();
  }
  void SetZoomLevel(double level) override {
    placement_.zoom = level;
    Place();
  }

  void ExecuteJavaScript(const wchar_t* script) override {
    if (!script || !*script)
      return;
    engine_.RunScript(page_, script);
  }
  void GetHtmlValue(const wchar_t* name, UI::HtmlValueCallback callback, void* context) override {
    if (!name || !callback)
      return;
    Question question;
    question.html = callback;
    question.context = context;
    Ask(question, L"document.getElementsByName(" + Quoted(name) + L")");
  }
  // Runs as a script over the elements with that name. For name "a", property "value" and value
  // "x" the loop body is e["value"]="x". A null value is written as an empty text.
  void SetHtmlValue(const wchar_t* name, const wchar_t* property, const wchar_t* value) override {
    if (!name || !property)
      return;
    engine_.RunScript(page_, L"Array.prototype.forEach.call(document.getElementsByName(" +
                                 Quoted(name) + L"),function(e){e[" + Quoted(property) + L"]=" +
                                 Quoted(Text(value).c_str()) + L";});");
  }
  void GetJSValue(const UI::CEF_GET_JS_ARGS* args) override {
    if (!args || !args->script || !args->callback)
      return;
    Question question;
    question.js = args->callback;
    question.context = args->context;
    Ask(question, args->script);
  }

  bool IsSuppetDevTools() override { return engine_.DevToolsAvailable(page_); }
  void OpenDevTools() override { engine_.ShowDevTools(page_, true); }
  void CloseDevTools() override { engine_.ShowDevTools(page_, false); }
  HWND GetCefWindowHandle() override { return offscreen_ ? nullptr : engine_.PageWindow(page_); }

  // ICefOsr (SetRect and VisibleChanged are the client's).
  void Render2DC(HDC, int, int) override {}
  LRESULT ProcessWindowMessage(UINT, WPARAM, LPARAM, bool* handled) override {
    if (handled)
      *handled = false;
    return 0;
  }

  // Runs on queue 1 through Host::AnswerValue. An unknown number is ignored, as when Ask has since
  // dropped the question.
  void AnswerQuestion(int query, const std::vector<std::wstring>& values) {
    auto found = questions_.find(query);
    if (found == questions_.end())
      return;
    // Copied out and erased before the callback runs, because the callback may ask a new question
    // and so change questions_. The text passed to js below lives only for the length of the call.
    Question question = found->second;
    questions_.erase(found);
    if (question.html) {
      question.html(values, question.context);
    } else if (question.js) {
      question.js(values.empty() ? L"" : values.front().c_str(), question.context);
    }
  }

 private:
  // A JavaScript string literal of `text`.
  static std::wstring Quoted(const wchar_t* text) {
    std::wstring quoted = L"\"";
    for (const wchar_t* at = text; *at; ++at) {
      wchar_t unit = *at;
      if (unit == L'"' || unit == L'\\') {
        quoted += L'\\';
        quoted += unit;
      } else if (unit < 0x20 || unit == 0x2028 || unit == 0x2029) {
        // An escape is six characters and the closing null, seven in all, so it fits.
        wchar_t escape[8];
        swprintf(escape, 8, L"\\u%04x", static_cast<unsigned>(unit));
        quoted += escape;
      } else {
        quoted += unit;
      }
    }
    return quoted + L"\"";
  }
  void Ask(const Question& question, const std::wstring& script) {
    // An engine that never answers must not make the browser grow: the oldest goes.
    if (questions_.size() >= kMaxQuestions)
      questions_.erase(questions_.begin());
    // Numbers rise from 1, so the first key of the map is the oldest question, the one dropped
    // above. The question is stored before the engine is asked, so that an answer finds it however
    // soon it comes.
    int query = nextQuery_++;
    questions_[query] = question;
    engine_.AskValue(page_, query, script);
  }
  // Sends the whole placement each time, so a setter that changes one field passes the others on
  // as they were last set.
  void Place() { engine_.Place(page_, placement_); }

  // A reference to the host's current engine. UseChromium refuses to swap engines while a browser
  // lives, which keeps it valid.
  Engine& engine_;
  int page_;
  UI::ICefBrowserCallback* callback_;
  bool offscreen_;
  UI::ModifyHeaderCallback hook_ = nullptr;
  Placement placement_;
  std::map<int, Question> questions_;
  int nextQuery_ = 1;
};

Host& Host::Instance() {
  // Never destroyed: queued events may still name it while the process ends.
  static Host* host = new Host();
  return *host;
}

// recording_ points at the object engine_ owns and is null while Chromium runs. UseChromium reads
// that null as the sign of which engine is in place.
Host::Host() {
  auto recording = std::make_unique<RecordingEngine>(this);
  recording_ = recording.get();
  engine_ = std::move(recording);
}

Host::~Host() = default;

// Swaps the engine on queue 1, where the browsers are used, but destroys the old one on the
// calling thread; hence the refusal on queue 1. Chromium also needs a running host, while the
// switch back works without one.
bool Host::UseChromium(bool use) {
  if (OnUiThread() || (use && !kelhost::HostQueueLoop(1)))
    return false;
  bool swapped = false;
  std::unique_ptr<Engine> gone;
  auto swap = [&] {
    // The second test means the wanted engine is already in place: with use true and recording_
    // null both sides are true.
    if (!browsers_.empty() || use == (recording_ == nullptr))
      return;
    std::unique_ptr<Engine> next;
    RecordingEngine* recording = nullptr;
    if (use) {
      next = std::make_unique<ChromiumEngine>(this, kelchromium::ChromiumOptions());
    } else {
      auto made = std::make_unique<RecordingEngine>(this);
      recording = made.get();
      next = std::move(made);
    }
    // The old engine is moved out rather than destroyed, so that its end does not hold up queue 1.
    gone = std::move(engine_);
    engine_ = std::move(next);
    recording_ = recording;
    swapped = true;
  };
  if (kelhost::HostQueueLoop(1)) {
    kelhost::RunOnQueue(1, swap);
  } else {
    swap();
  }
  // At the host's stop the browsers must go first, because UseChromium(false) changes nothing
  // while one lives.
  if (swapped && use) {
    kelhost::AtHostStop([] {
      Host& host = Host::Instance();
      host.DestroyAll();
      host.UseChromium(false);
    });
  }
  gone.reset();  // ends the Chromium engine here, off queue 1
  // True as well when the wanted engine was already there; false when live browsers prevented the
  // change.
  return swapped || use == (recording_ == nullptr);
}

Browser* Host::Find(int page) const {
  auto found = browsers_.find(page);
  return found == browsers_.end() ? nullptr : found->second.get();
}

int Host::PageOf(UI::ICefBrowserCallback* callback) const {
  auto found = pages_.find(callback);
  return found == pages_.end() ? 0 : found->second;
}

bool Host::CreateBrowser(UI::ICefBrowserCallback* callback,
                         const wchar_t* url,
                         HWND parent,
                         UI::ICefClient** browser,
                         UI::ICefOsr** view) {
  // The results are cleared before any check, so a caller finds null in them after a failure.
  if (browser)
    *browser = nullptr;
  if (view)
    *view = nullptr;
  if (!callback || !browser)
    return false;
  if (!OnUiThread()) {
    KEL_LOG(kel::kLogError) << "CreateBrowser: not on the UI thread, or no host runs";
    return false;
  }
  // The callback is the key DestroyBrowser finds the browser by, so it can have one browser at a
  // time.
  if (pages_.count(callback))
    return false;
  int page = nextPage_++;
  bool offscreen = view != nullptr;
  // The page is made before anything is stored, so a refusal leaves both maps as they were. The
  // number is used up all the same.
  if (!engine_->CreatePage(page, Text(url), parent, offscreen)) {
    KEL_LOG(kel::kLogError) << "CreateBrowser: the engine made no page";
    return false;
  }
  // The client and the view are the same object, owned by browsers_. The caller's pointers are
  // taken before the move below and hold until the browser is destroyed.
  auto made = std::make_unique<Browser>(*engine_, page, callback, offscreen);
  *browser = made.get();
  if (view)
    *view = made.get();
  pages_[callback] = page;
  browsers_[page] = std::move(made);
  return true;
}

bool Host::DestroyBrowser(UI::ICefBrowserCallback* callback) {
  if (!callback || !OnUiThread())
    return false;
  auto found = pages_.find(callback);
  if (found == pages_.end())
    return false;
  int page = found->second;
  pages_.erase(found);
  // The engine ends the page first; erasing the Browser then invalidates the client and view
  // pointers given out for it.
  engine_->DestroyPage(page);
  browsers_.erase(page);
  return true;
}

void Host::DestroyAll() {
  auto destroy = [this] {
    std::map<int, std::unique_ptr<Browser>> gone;
    // With the maps emptied first, Find gives null for these pages while the engine ends them. The
    // Browser objects live on in the local map until the work is done.
    gone.swap(browsers_);
    pages_.clear();
    for (const auto& browser : gone)
      engine_->DestroyPage(browser.first);
  };
  if (kelhost::HostQueueLoop(1)) {
    kelhost::RunOnQueue(1, destroy);
  } else {
    destroy();
  }
}

void Host::Deliver(int page, const EngineEvent& event) {
  Browser* browser = Find(page);
  if (!browser)
    return;  // destroyed while the event was queued
  BrowserEvent copy(event);
  browser->callback()->OnBrowserEvent(&copy);
}

// May be called from any thread. The event is copied because it is delivered after this returns,
// and the page goes along as a number, so that Deliver can notice a browser destroyed in between.
// The result tells whether the event was queued, not whether it was delivered.
bool Host::RaiseEvent(int page, const EngineEvent& event) {
  kelhost::MessageLoop* loop = kelhost::HostQueueLoop(1);
  if (!loop)
    return false;
  auto copy = std::make_shared<const EngineEvent>(event);
  return loop->Post({[this, page, copy] { Deliver(page, *copy); }, {}});
}

bool Host::ModifyHeaders(int page, OutgoingRequest* request) {
  if (!request || !kelhost::HostQueueLoop(1))
    return false;
  bool ran = false;
  // The captures by reference hold because RunOnQueue waits for the work to end. Without a browser
  // or hook the request stays unchanged and the result is false.
  kelhost::RunOnQueue(1, [&] {
    Browser* browser = Find(page);
    if (!browser || !browser->hook())
      return;
    CefRefPtr<CefRequest> cef = CefRequest::Create();
    cef->SetURL(request->url);
    cef->SetMethod(request->method);
    CefRequest::HeaderMap headers;
    for (const auto& header : request->headers)
      headers.emplace(header.first, header.second);
    cef->SetHeaderMap(headers);
    browser->hook()(cef);
    // Reads back the headers alone; the request's URL and method keep their values. The list is
    // rebuilt from the map, so it comes back ordered by name.
    headers.clear();
    cef->GetHeaderMap(headers);
    request->headers.clear();
    for (const auto& header : headers) {
      request->headers.emplace_back(header.first.ToString(), header.second.ToString());
    }
    ran = true;
  });
  return ran;
}

// Posted like an event, with its own copy of the values. The browser is looked up when the work
// runs, so an answer for a destroyed one is dropped.
void Host::AnswerValue(int page, int query, const std::vector<std::wstring>& values) {
  kelhost::MessageLoop* loop = kelhost::HostQueueLoop(1);
  if (!loop)
    return;
  auto copy = std::make_shared<const std::vector<std::wstring>>(values);
  loop->Post({[this, page, query, copy] {
                if (Browser* browser = Find(page))
                  browser->AnswerQuestion(query, *copy);
              },
              {}});
}

}  // namespace kelweb

// Callers get the single Host, which lives until the process ends, so there is nothing to release.
UI::ICefApplication* GetICefApplication() {
  return &kelweb::Host::Instance();
}
