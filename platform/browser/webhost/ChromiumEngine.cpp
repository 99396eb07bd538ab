// The headless Chromium engine of the browser host (ChromiumEngine.h).
#include "platform/browser/webhost/ChromiumEngine.h"

#include <future>
#include <utility>

#include <json/json.h>

#include "basekit/Logger.h"
#include "toolkit/TextConv.h"
#include "webhost/Webhost.h"

namespace kelweb {
namespace {

std::string Utf8(const std::wstring& text) {
  return ::WideToUtf8(text.c_str());
}

std::wstring Wide(const std::string& text) {
  return ::Utf8ToWide(text.c_str());
}

EngineEvent MakeEvent(UINT id) {
  EngineEvent event;
  event.id = id;
  return event;
}

// The page-side object TM of every main-frame document, built on the page->native call
// `send`. Each call goes out as a JSON list: ["exec", module, command, txt, json],
// ["ajax", id, module, command, txt, json] or ["request", text], every item a text
// (String() of what the page passed, with lone surrogates as U+FFFD). TM.ajax numbers its
// calls 1, 2, ... per document and keeps the callback under that decimal id until
// TM._api_._run_callback_ brings a status of 200 or more. TM, its members and the
// request call's other name kelNativeCall can be neither replaced nor removed; the
// shim's own helpers are taken before any page script runs.
const char kPageObject[] = R"(function (send) {
  var toText = String, stringify = JSON.stringify, apply = Reflect.apply,
      wellFormed = String.prototype.toWellFormed, freeze = Object.freeze,
      define = Object.defineProperty;
  var text = function (value) {
    var s = toText(value);
    return wellFormed ? apply(wellFormed, s, []) : s;
  };
  var post = function (list) { send(stringify(list)); };
  var calls = Object.create(null), next = 0;
  var request = function (json) { post(['request', text(json)]); };
  var tm = freeze({
    exec: function (module, command, txt, json) {
      post(['exec', text(module), text(command), text(txt), text(json)]);
    },
    ajax: function (module, command, txt, json, callback) {
      next = next >= 2147483647 ? 1 : next + 1;
      var id = toText(next);
      if (typeof callback === 'function') calls[id] = callback;
      else delete calls[id];
      post(['ajax', id, text(module), text(command), text(txt), text(json)]);
    },
    request: request,
    _api_: freeze({
      _run_callback_: function (id, status, txt, json) {
        var key = text(id), callback = calls[key];
        if (callback === undefined) return;
        if (status >= 200) delete calls[key];
        callback(status, txt, json);
      }
    })
  });
  define(window, 'TM', {value: tm, enumerable: true, writable: false, configurable: false});
  define(window, 'kelNativeCall', {value: request, writable: false, configurable: false});
})";

// A page call (kPageObject's list) as the host's event, made by the document at
// `document`; false for anything else.
bool PageCallEvent(const std::string& payload, const std::string& document, EngineEvent* event) {
  // Fills `event` only after the whole list has passed its checks, so on false the caller's event
  // is untouched.
  Json::Value list;
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  if (!reader->parse(payload.data(), payload.data() + payload.size(), &list, &errors) ||
      !list.isArray() || list.empty())
    return false;
  // A single item that is not a text refuses the whole call, so the asString calls below convert
  // nothing.
  for (const auto& item : list) {
    if (!item.isString())
      return false;
  }
  struct Kind {
    const char* name;
    UINT id;
    Json::ArrayIndex texts;  // after the name
    size_t first;            // the argument index of the first text
    bool document;           // argument 5 is the calling document's address
  };
  // With "request" the one text goes to args[2] (argument 3) and the document's address to args[4]
  // (argument 5). "exec" fills args[0] to args[3] and has args[4] left for the address; the five
  // texts of "ajax" take every slot, so it carries no address. For a new row, first + texts must
  // stay within 5, or within 4 when it carries the address.
  static const Kind kKinds[] = {
      {"exec", UI::CEF_EVT_PAGE_EXEC, 4, 0, true},
      {"ajax", UI::CEF_EVT_PAGE_AJAX, 5, 0, false},
      {"request", UI::CEF_EVT_PAGE_REQUEST, 1, 2, true},
  };
  const std::string name = list[0].asString();
  for (const auto& kind : kKinds) {
    if (name != kind.name)
      continue;
    // The count must match exactly, the name being the extra item: "exec" needs 5 items. This
    // keeps list[i + 1] inside the list in the loop below.
    if (list.size() != kind.texts + 1)
      return false;
    *event = MakeEvent(kind.id);
    for (Json::ArrayIndex i = 0; i < kind.texts; ++i)
      event->args[kind.first + i] = EventArg::Text(Wide(list[i + 1].asString()));
    if (kind.document)
      event->args[4] = EventArg::Text(Wide(document));
    return true;
  }
  return false;
}

// Lower-case ASCII, for comparing header names.
std::string Lower(std::string text) {
  // Only A to Z change, whatever the locale; the bytes of a multi-byte UTF-8 character stay as
  // they are.
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

}  // namespace

// Only the loop starts here. browser_ stays null until the first CreatePage task calls
// EnsureBrowser.
ChromiumEngine::ChromiumEngine(EngineSink* sink, kelchromium::ChromiumOptions options)
    : sink_(sink), options_(std::move(options)), loop_("kelweb-chromium") {
  loop_.Start();
}

// The teardown runs as a task because pages_ and browser_ belong to the loop. The promise is
// shared with the task, so it stays alive while set_value finishes even if this thread has already
// woken.
ChromiumEngine::~ChromiumEngine() {
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> ended = done->get_future();
  bool posted = loop_.Post({[this, done] {
                              // Pages go before the process, since each was built on *browser_.
                              pages_.clear();  // each closes its tab
                              if (browser_)
                                browser_->Stop();
                              browser_.reset();
                              done->set_value();
                            },
                            {}});
  // A refused task would never set the promise, so there is a wait only when the post was
  // accepted.
  if (posted)
    ended.wait();
  loop_.Stop();
  // Does the work when the post was refused; after a normal teardown both are already empty. The
  // loop has been stopped by now, so this thread may touch them.
  pages_.clear();
  browser_.reset();
}

int ChromiumEngine::BrowserPid() {
  auto answer = std::make_shared<std::promise<int>>();
  std::future<int> pid = answer->get_future();
  // A refused post has to return here: `answer` is still held by this function, so pid.get() would
  // block for good. On the loop's own thread the get would block too, waiting for a task behind
  // itself.
  if (!loop_.Post({[this, answer] { answer->set_value(browser_ ? browser_->Pid() : -1); }, {}}))
    return -1;
  return pid.get();
}

// Makes browser_ a running process or leaves it null. A running one is kept, a dead one is cleared
// away together with its pages, and then a new one is started.
bool ChromiumEngine::EnsureBrowser() {
  if (browser_ && browser_->IsRunning())
    return true;
  if (browser_) {
    // The browser died: its pages went with it.
    pages_.clear();
    browser_->Stop();
  }
  browser_ = std::make_unique<kelchromium::ChromiumProcess>();
  std::string error;
  if (!browser_->Start(options_, &error)) {
    KEL_LOG(kel::kLogError) << "ChromiumEngine: the browser did not start: " << error;
    // Null again, so BrowserPid answers -1 and the next page begins with a fresh process.
    browser_.reset();
    return false;
  }
  return true;
}

bool ChromiumEngine::CreatePage(int page, const std::wstring& url, HWND, bool) {
  std::string address = Utf8(url);
  // The result only tells whether the loop took the task. Failures inside it reach the owner
  // through the sink, as the one event prepared at its start.
  return loop_.Post(
      {[this, page, address] {
         EngineEvent failed = MakeEvent(UI::CEF_EVT_LOAD_FAILED);
         failed.args[0] = EventArg::Int(-2);  // net::ERR_FAILED
         failed.args[2] = EventArg::Text(Wide(address));
         if (!EnsureBrowser()) {
           sink_->RaiseEvent(page, failed);
           return;
         }
         auto made = std::make_unique<kelchromium::ChromiumPage>(*browser_);
         std::string error;
         kelchromium::ChromiumPage::Options pageOptions;
         pageOptions.callName.clear();  // the page object defines it
         pageOptions.pageScript = kPageObject;
         // Both callbacks hold the page's number and not the tab, so they can report before the
         // tab is entered in pages_.
         bool opened = made->Open(
             pageOptions,
             [this, page](const kelchromium::PageEvent& event) { OnPageEvent(page, event); },
             [this, page](const kelchromium::PageRequest& request,
                          std::map<std::string, std::string>* add) {
               OnRequest(page, request, add);
             },
             &error);
         if (!opened) {
           KEL_LOG(kel::kLogError) << "ChromiumEngine: no tab: " << error;
           sink_->RaiseEvent(page, failed);
           return;
         }
         // With an empty address the tab opens and stays without a navigation until LoadUrl or
         // LoadRequest brings one.
         if (!address.empty())
           made->Navigate(address);
         // Only an opened tab gets here; one that failed to open is destroyed with `made`, and
         // later work for its number is skipped by OnPage.
         pages_[page] = std::move(made);
       },
       {}});
}

void ChromiumEngine::DestroyPage(int page) {
  {
    // The hook goes at once, on the caller's thread, while the tab closes later on the loop.
    // Requests the page makes in between no longer reach the sink.
    std::lock_guard<std::mutex> lock(hooksMutex_);
    hooks_.erase(page);
  }
  loop_.Post({[this, page] { pages_.erase(page); }, {}});
}

void ChromiumEngine::OnPage(int page, std::function<void(kelchromium::ChromiumPage&)> work) {
  loop_.Post({[this, page, work] {
                // The page is looked up when the task runs, not when it is posted, so work for a
                // page destroyed in the meantime is dropped without touching a dead tab.
                auto found = pages_.find(page);
                if (found != pages_.end())
                  work(*found->second);
              },
              {}});
}

void ChromiumEngine::LoadUrl(int page, const std::wstring& url) {
  // The argument is borrowed for this call only, so the task carries its own converted copy.
  std::string address = Utf8(url);
  OnPage(page, [address](kelchromium::ChromiumPage& tab) { tab.Navigate(address); });
}

void ChromiumEngine::LoadRequest(int page, const OutgoingRequest& request) {
  std::string address = request.url;
  OnPage(page, [address](kelchromium::ChromiumPage& tab) { tab.Navigate(address); });
}

void ChromiumEngine::Navigate(int page, Navigation what) {
  const char* script = nullptr;
  switch (what) {
    case Navigation::Back:
      script = "history.back()";
      break;
    case Navigation::Forward:
      script = "history.forward()";
      break;
    case Navigation::Reload:
      script = "location.reload()";
      break;
    case Navigation::Stop:
      script = "window.stop()";
      break;
    case Navigation::Print:
      return;  // nothing is printed headless
  }
  // std::string must not be built from null: every case that gets this far has to set `script`,
  // and Print has already returned.
  std::string text = script;
  OnPage(page, [text](kelchromium::ChromiumPage& tab) { tab.RunScript(text); });
}

void ChromiumEngine::RunScript(int page, const std::wstring& script) {
  std::string text = Utf8(script);
  OnPage(page, [text](kelchromium::ChromiumPage& tab) {
    kelchromium::ScriptResult result = tab.RunScript(text);
    // The caller has long returned when the script runs, so a failure is only logged.
    if (!result.ok)
      KEL_LOG(kel::kLogWarning) << "ChromiumEngine: script failed: " << result.error;
  });
}

// The wrapper always builds a list: an array ['a', 7] gives ["a","7"], and null gives [""]. A
// string has a length too but is excluded from the list branch, so 'abc' gives ["abc"] and not
// three letters.
void ChromiumEngine::AskValue(int page, int query, const std::wstring& script) {
  // The value as a JSON list of texts, evaluated in a function of its own so that the
  // script cannot reach the wrapper's names.
  std::string wrapped =
      "JSON.stringify((function(v){"
      "function t(x){if(x===undefined||x===null)return '';"
      "if(typeof x==='object'&&'value' in x)return String(x.value);"
      "if(typeof x==='object'&&'textContent' in x)return String(x.textContent);"
      "return typeof x==='object'?JSON.stringify(x):String(x);}"
      "if(v&&typeof v!=='string'&&typeof v.length==='number')"
      "return Array.prototype.map.call(v,t);return [t(v)];})((0,eval)(" +
      kelchromium::ChromiumPage::ScriptString(Utf8(script)) + ")))";
  EngineSink* sink = sink_;
  OnPage(page, [sink, page, query, wrapped](kelchromium::ChromiumPage& tab) {
    kelchromium::ScriptResult result = tab.RunScript(wrapped);
    std::vector<std::wstring> values;
    Json::Value list;
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    // A script that failed has no list to parse, so `ok` is tested first.
    if (result.ok &&
        reader->parse(result.text.data(), result.text.data() + result.text.size(), &list,
                      &errors) &&
        list.isArray()) {
      for (const auto& item : list)
        values.push_back(Wide(item.isString() ? item.asString() : std::string()));
    }
    // Answers after a failure as well, then with no values at all, which differs from the single
    // empty text of a null value. If the page is gone, OnPage skips this task and no answer is
    // sent.
    sink->AnswerValue(page, query, values);
  });
}

void ChromiumEngine::SetHeaderHook(int page, bool active) {
  // Changes the set directly instead of posting, since OnRequest reads it away from the loop. The
  // set holds bare numbers, so a hook can be switched on before the page's tab exists.
  std::lock_guard<std::mutex> lock(hooksMutex_);
  if (active)
    hooks_.insert(page);
  else
    hooks_.erase(page);
}

void ChromiumEngine::Place(int, const Placement&) {}

HWND ChromiumEngine::PageWindow(int) {
  return nullptr;
}

bool ChromiumEngine::DevToolsAvailable(int) {
  return false;
}

void ChromiumEngine::ShowDevTools(int, bool) {}

void ChromiumEngine::OnPageEvent(int page, const kelchromium::PageEvent& event) {
  EngineEvent raised;
  switch (event.kind) {
    case kelchromium::PageEvent::kTitleChanged:
      raised = MakeEvent(UI::CEF_EVT_TITLE);
      raised.args[2] = EventArg::Text(Wide(event.text));
      break;
    case kelchromium::PageEvent::kUrlChanged:
      raised = MakeEvent(UI::CEF_EVT_ADDRESS);
      raised.args[2] = EventArg::Text(Wide(event.url));
      break;
    case kelchromium::PageEvent::kLoadEnd:
      raised = MakeEvent(UI::CEF_EVT_SHOW_PAGE);
      break;
    case kelchromium::PageEvent::kLoadFailed:
      raised = MakeEvent(UI::CEF_EVT_LOAD_FAILED);
      raised.args[0] = EventArg::Int(event.code);
      raised.args[2] = EventArg::Text(Wide(event.url));
      break;
    case kelchromium::PageEvent::kNativeCall:
      // PageCallEvent sets the id and the arguments itself; a call it refuses raises no event.
      if (!PageCallEvent(event.text, event.url, &raised)) {
        KEL_LOG(kel::kLogWarning) << "ChromiumEngine: a page call of no known form was dropped";
        return;
      }
      break;
  }
  sink_->RaiseEvent(page, raised);
}

void ChromiumEngine::OnRequest(int page,
                               const kelchromium::PageRequest& request,
                               std::map<std::string, std::string>* add) {
  {
    // The lock covers the lookup only. ModifyHeaders waits for queue 1, where SetHeaderHook and
    // DestroyPage take this same mutex, so holding it across that call could deadlock.
    std::lock_guard<std::mutex> lock(hooksMutex_);
    if (!hooks_.count(page))
      return;
  }
  OutgoingRequest outgoing;
  outgoing.url = request.url;
  outgoing.method = request.method;
  for (const auto& header : request.headers)
    outgoing.headers.emplace_back(header.first, header.second);
  if (!sink_->ModifyHeaders(page, &outgoing))
    return;
  // What the hook added or changed leaves with the request.
  std::map<std::string, std::string> before;
  // Header names are case-insensitive in HTTP, so both sides are compared in lower case.
  for (const auto& header : request.headers)
    before[Lower(header.first)] = header.second;
  // If the request had Accept: text/html and the hook leaves accept: text/html and X-Id: 7, only
  // X-Id goes into `add`. A changed value goes in under the name as the hook spelled it. A header
  // the hook took out puts nothing in `add`.
  for (const auto& header : outgoing.headers) {
    auto found = before.find(Lower(header.first));
    if (found == before.end() || found->second != header.second)
      (*add)[header.first] = header.second;
  }
}

}  // namespace kelweb
