/*
 * Drives one browser tab through the DevTools protocol and turns its protocol events into page
 * events for an owner. Open creates and attaches a blank tab, registers the event routes and
 * installs a script that runs in every new document; after that, Navigate and RunScript send
 * commands while OnEvent follows the main frame's address, title, script contexts and document
 * requests. That shared state decides which events reach the owner, and with which address and
 * code. Close detaches the routes and closes the tab, and Open must have succeeded before any
 * command is accepted.
 */
#include "platform/browser/chromium/ChromiumPage.h"

#include <utility>

namespace kelchromium {

namespace {

// The bindings the page world gets; the shim below keeps them and hands the page only
// the function named by Options::callName and what Options::pageScript makes of the call.
// The browser tells a title change only with the next change of address, so the shim
// watches the document's title itself.
const char kBinding[] = "__kelChromiumCall";
const char kTitleBinding[] = "__kelChromiumTitle";

// Builds the script run at the start of each document. Its function wrapper keeps the locals out
// of the page's globals, and frames below the top one leave at once, as do worlds where the
// bindings are absent.
std::string Shim(const ChromiumPage::Options& options) {
  std::string out =
      "(function () {\n"
      "  if (window !== window.top) return;\n"
      "  var send = window." +
      std::string(kBinding) + ", title = window." + kTitleBinding +
      ", toText = String;\n"
      "  if (typeof send !== 'function' || typeof title !== 'function') return;\n"
      "  var call = function (text) { send(toText(text)); };\n";
  // The name goes through ScriptString, so quotes or backslashes in it cannot break the script.
  // The property is neither writable nor configurable, so page code cannot replace it later.
  if (!options.callName.empty()) {
    out += "  Object.defineProperty(window, " + ChromiumPage::ScriptString(options.callName) +
           ", {value: call, writable: false, configurable: false});\n";
  }
  // The whole document is observed because no title element exists yet when the script starts. As
  // `last` begins as null, the first check reports even an empty title, which OnEvent then
  // replaces with the address.
  out +=
      "  var last = null;\n"
      "  var check = function () {\n"
      "    var now = document.title;\n"
      "    if (now !== last) { last = now; title(now); }\n"
      "  };\n"
      "  new MutationObserver(check).observe(document,\n"
      "      {subtree: true, childList: true, characterData: true});\n"
      "  check();\n";
  // The page script must be an expression that yields a function: it is put in parentheses and
  // called with `call` as its argument.
  if (!options.pageScript.empty())
    out += "  (" + options.pageScript + ")(call);\n";
  out += "})();\n";
  return out;
}

struct NetError {
  const char* name;
  int code;
};

// Looked up by exact name in NetErrorCode, so the spelling must match the error text the browser
// sends.
const NetError kNetErrors[] = {
    {"net::ERR_FAILED", -2},
    {"net::ERR_ABORTED", -3},
    {"net::ERR_FILE_NOT_FOUND", -6},
    {"net::ERR_TIMED_OUT", -7},
    {"net::ERR_ACCESS_DENIED", -10},
    {"net::ERR_BLOCKED_BY_CLIENT", -20},
    {"net::ERR_BLOCKED_BY_RESPONSE", -27},
    {"net::ERR_CONNECTION_CLOSED", -100},
    {"net::ERR_CONNECTION_RESET", -101},
    {"net::ERR_CONNECTION_REFUSED", -102},
    {"net::ERR_CONNECTION_ABORTED", -103},
    {"net::ERR_CONNECTION_FAILED", -104},
    {"net::ERR_NAME_NOT_RESOLVED", -105},
    {"net::ERR_INTERNET_DISCONNECTED", -106},
    {"net::ERR_ADDRESS_UNREACHABLE", -109},
    {"net::ERR_CONNECTION_TIMED_OUT", -118},
    {"net::ERR_NAME_RESOLUTION_FAILED", -137},
    {"net::ERR_CERT_COMMON_NAME_INVALID", -200},
    {"net::ERR_CERT_DATE_INVALID", -201},
    {"net::ERR_CERT_AUTHORITY_INVALID", -202},
    {"net::ERR_INVALID_URL", -300},
    {"net::ERR_DISALLOWED_URL_SCHEME", -301},
    {"net::ERR_UNKNOWN_URL_SCHEME", -302},
    {"net::ERR_TOO_MANY_REDIRECTS", -310},
    {"net::ERR_INVALID_RESPONSE", -320},
    {"net::ERR_EMPTY_RESPONSE", -324},
};

// The address of a document of `origin` ("scheme://host[:port]") while the main frame
// shows `mainUrl`: that address when it lies in the origin, else the origin itself.
std::string DocumentAddress(const std::string& origin, const std::string& mainUrl) {
  if (origin.empty() || origin.find("://") == std::string::npos || origin.compare(0, 3, "://") == 0)
    return std::string();  // an opaque origin names no address
  if (mainUrl.compare(0, origin.size(), origin) == 0 &&
      (mainUrl.size() == origin.size() || mainUrl[origin.size()] == '/' ||
       mainUrl[origin.size()] == '?' || mainUrl[origin.size()] == '#'))
    return mainUrl;
  return origin;
}

std::string WriteJson(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  builder["emitUTF8"] = true;
  return Json::writeString(builder, value);
}

}  // namespace

ChromiumPage::ChromiumPage(ChromiumProcess& browser) : browser_(browser) {}

ChromiumPage::~ChromiumPage() {
  Close();
}

// Starts from a blank tab so that the bindings, the script and the request hook are in place
// before the owner's first page loads. On failure it returns false with the failing protocol
// method in `error`, which may be null.
bool ChromiumPage::Open(const Options& options,
                        EventHandler events,
                        HeaderHook hook,
                        std::string* error) {
  std::string ignored;
  if (!error)
    error = &ignored;
  if (open_) {
    *error = "the page is open already";
    return false;
  }
  options_ = options;
  events_ = std::move(events);
  hook_ = std::move(hook);

  Json::Value create(Json::objectValue);
  create["url"] = "about:blank";
  CdpResult r = browser_.Call("Target.createTarget", create);
  if (!r.ok) {
    *error = "Target.createTarget: " + r.error;
    return false;
  }
  targetId_ = r.result.get("targetId", "").asString();
  Json::Value attach(Json::objectValue);
  attach["targetId"] = targetId_;
  // A flat session shares the browser's one connection, with the session id telling its messages
  // apart.
  attach["flatten"] = true;
  r = browser_.Call("Target.attachToTarget", attach);
  if (!r.ok) {
    *error = "Target.attachToTarget: " + r.error;
    // open_ is still false here, so Close would do nothing; the new tab has to be closed directly.
    Json::Value close(Json::objectValue);
    close["targetId"] = targetId_;
    browser_.Call("Target.closeTarget", close);
    return false;
  }
  sessionId_ = r.result.get("sessionId", "").asString();
  // Shared with the answers still pending in Navigate. Each Open makes a new guard, so a late
  // answer from an earlier Open finds its own guard with a null page and cannot reach the reopened
  // one.
  guard_ = std::make_shared<Guard>();
  guard_->page = this;
  // The main frame of a tab carries the tab's id.
  mainFrameId_ = targetId_;
  mainUrl_ = "about:blank";
  open_ = true;
  auto route = [this](const std::string& method, const Json::Value& params) {
    OnEvent(method, params);
  };
  // The routes come before the commands below, since enabling a domain can already send events,
  // such as the contexts that exist when Runtime is enabled.
  browser_.SetRoute(sessionId_, route);
  browser_.SetRoute(targetId_, route);

  Json::Value binding(Json::objectValue);
  binding["name"] = kBinding;
  Json::Value titleBinding(Json::objectValue);
  titleBinding["name"] = kTitleBinding;
  Json::Value shim(Json::objectValue);
  shim["source"] = Shim(options_);
  Json::Value fetch(Json::objectValue);
  Json::Value pattern(Json::objectValue);
  pattern["urlPattern"] = "*";
  pattern["requestStage"] = "Request";
  fetch["patterns"].append(pattern);
  struct Step {
    const char* method;
    Json::Value params;
  };
  std::vector<Step> steps = {
      {"Page.enable", Json::Value()},       {"Runtime.enable", Json::Value()},
      {"Network.enable", Json::Value()},    {"Runtime.addBinding", binding},
      {"Runtime.addBinding", titleBinding}, {"Page.addScriptToEvaluateOnNewDocument", shim}};
  // Requests are paused only when there is a hook to ask. Once this is on, each paused request
  // waits until OnEvent continues it.
  if (hook_)
    steps.push_back({"Fetch.enable", fetch});
  for (const auto& step : steps) {
    r = browser_.Call(step.method, step.params, sessionId_);
    if (!r.ok) {
      *error = std::string(step.method) + ": " + r.error;
      // open_ is already true, so this removes the routes and closes the half-prepared tab.
      Close();
      return false;
    }
  }
  return true;
}

// May be called more than once, and the destructor calls it too: after the first call open_ is
// false and the rest is skipped.
void ChromiumPage::Close() {
  if (!open_)
    return;
  open_ = false;
  {
    // Waits for a Navigate answer that is being delivered at this moment; answers that come later
    // find a null page and drop out.
    std::lock_guard<std::mutex> lock(guard_->mutex);
    guard_->page = nullptr;
  }
  browser_.RemoveRoute(sessionId_);
  browser_.RemoveRoute(targetId_);
  // With the browser gone there is no tab left to close, but the guard and the routes above still
  // had to be cleared.
  if (browser_.IsRunning()) {
    Json::Value close(Json::objectValue);
    close["targetId"] = targetId_;
    browser_.Call("Target.closeTarget", close);
  }
}

// Returns what SendAsync reports, which says nothing about whether the page loaded; that comes
// later as a load event.
bool ChromiumPage::Navigate(const std::string& url) {
  if (!open_)
    return false;
  Json::Value params(Json::objectValue);
  params["url"] = url;
  // A refused address (no valid URL) answers with a protocol error and loads nothing;
  // a network failure comes as Network.loadingFailed of the document.
  std::shared_ptr<Guard> guard = guard_;
  // Captures the guard instead of `this`, because the answer may arrive after the page object is
  // gone.
  return browser_.SendAsync("Page.navigate", params, sessionId_, [guard, url](const CdpResult& r) {
    // Without an answer the browser died or stopped, which is reported on its own.
    if (r.ok || !r.answered)
      return;
    // Held until Emit returns, so the page cannot finish closing while its handler runs.
    std::lock_guard<std::mutex> lock(guard->mutex);
    if (!guard->page)
      return;
    PageEvent failed;
    failed.kind = PageEvent::kLoadFailed;
    failed.url = url;
    failed.text = "net::ERR_INVALID_URL";
    failed.code = NetErrorCode(failed.text);
    guard->page->Emit(std::move(failed));
  });
}

// Waits for the script's result. Failures come back in `error` with `ok` false, whether the page
// is closed, the protocol call failed or the script threw.
ScriptResult ChromiumPage::RunScript(const std::string& script) {
  ScriptResult out;
  if (!open_) {
    out.error = "the page is not open";
    return out;
  }
  Json::Value params(Json::objectValue);
  params["expression"] = script;
  params["returnByValue"] = true;
  // A script that yields a promise gives the value the promise settles to, not the promise.
  params["awaitPromise"] = true;
  CdpResult r = browser_.Call("Runtime.evaluate", params, sessionId_);
  if (!r.ok) {
    out.error = r.error;
    return out;
  }
  // A thrown exception still counts as a successful protocol call, so it has to be looked for in
  // the result. The exception's description is preferred, then the general text.
  if (r.result.isMember("exceptionDetails")) {
    const Json::Value& details = r.result["exceptionDetails"];
    out.error =
        details["exception"].get("description", details.get("text", "exception")).asString();
    return out;
  }
  const Json::Value& value = r.result["result"];
  std::string type = value.get("type", "").asString();
  out.ok = true;
  // Undefined is a success with empty text, the same outcome as an empty string.
  if (type == "undefined")
    return out;
  // Values JSON cannot express, such as NaN, come in a field of their own. Strings are returned
  // bare and other values as JSON, so the string a gives a without quotes, while null gives the
  // text null.
  if (value.isMember("unserializableValue"))
    out.text = value["unserializableValue"].asString();
  else if (value["value"].isString())
    out.text = value["value"].asString();
  else if (value.isMember("value"))
    out.text = WriteJson(value["value"]);
  else
    out.text = value.get("description", "").asString();
  return out;
}

// Updates mainUrl_ before emitting, so a handler that causes further events already meets the new
// address.
void ChromiumPage::NoteMainUrl(std::string url) {
  mainUrl_ = url;
  PageEvent changed;
  changed.kind = PageEvent::kUrlChanged;
  changed.url = std::move(url);
  Emit(std::move(changed));
}

void ChromiumPage::Emit(PageEvent event) {
  if (events_)
    events_(std::move(event));
}

// Each branch handles one protocol event; methods not named here are ignored.
void ChromiumPage::OnEvent(const std::string& method, const Json::Value& params) {
  if (method == "Fetch.requestPaused") {
    PageRequest request;
    const Json::Value& req = params["request"];
    // The protocol delivers the fragment apart from the URL, so the two are joined for the hook.
    request.url = req.get("url", "").asString() + req.get("urlFragment", "").asString();
    request.method = req.get("method", "").asString();
    request.resourceType = params.get("resourceType", "").asString();
    const Json::Value& headers = req["headers"];
    for (const auto& name : headers.getMemberNames())
      request.headers[name] = headers[name].asString();
    std::map<std::string, std::string> add;
    if (hook_)
      hook_(request, &add);
    Json::Value answer(Json::objectValue);
    answer["requestId"] = params.get("requestId", "").asString();
    // With nothing to add, the answer carries no header list and the request goes on with its own
    // headers.
    if (!add.empty()) {
      // The headers given replace the request's: send the old ones with the new.
      Json::Value list(Json::arrayValue);
      auto lower = [](std::string s) {
        for (auto& c : s)
          c = static_cast<char>((c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c);
        return s;
      };
      // Header names compare without regard to case: an added "referer" drops the request's
      // "Referer", so the two are not both sent.
      std::set<std::string> replaced;
      for (const auto& h : add)
        replaced.insert(lower(h.first));
      auto push = [&list](const std::string& name, const std::string& value) {
        Json::Value entry(Json::objectValue);
        entry["name"] = name;
        entry["value"] = value;
        list.append(entry);
      };
      for (const auto& h : request.headers) {
        if (!replaced.count(lower(h.first)))
          push(h.first, h.second);
      }
      for (const auto& h : add)
        push(h.first, h.second);
      answer["headers"] = list;
    }
    // Sent for every paused request, changed or not, as the browser would otherwise hold it back.
    browser_.SendAsync("Fetch.continueRequest", answer, sessionId_);
    return;
  }
  if (method == "Runtime.bindingCalled") {
    auto context = mainContexts_.find(params.get("executionContextId", 0).asInt());
    if (context == mainContexts_.end())
      return;  // not the main frame's page world
    std::string name = params.get("name", "").asString();
    if (name == kTitleBinding) {
      std::string title = params.get("payload", "").asString();
      // A document without a title shows its address.
      if (title.empty())
        title = mainUrl_;
      // Each new document reports its title once, so moving between pages with equal titles would
      // repeat the event.
      if (title == title_)
        return;
      title_ = title;
      PageEvent changed;
      changed.kind = PageEvent::kTitleChanged;
      changed.text = title;
      Emit(std::move(changed));
      return;
    }
    if (name != kBinding)
      return;
    PageEvent call;
    call.kind = PageEvent::kNativeCall;
    call.text = params.get("payload", "").asString();
    // The context's origin tells which document called. The main address is used only if it lies
    // in that origin, as the main frame may have moved on by then.
    call.url = DocumentAddress(context->second, mainUrl_);
    Emit(std::move(call));
    return;
  }
  if (method == "Runtime.executionContextCreated") {
    const Json::Value& context = params["context"];
    const Json::Value& aux = context["auxData"];
    // Keeps the page's own world in the main frame and leaves out isolated worlds and child
    // frames. The stored origin later identifies the source of binding calls.
    if (aux.get("isDefault", false).asBool() && aux.get("frameId", "").asString() == mainFrameId_)
      mainContexts_[context.get("id", 0).asInt()] = context.get("origin", "").asString();
    return;
  }
  if (method == "Runtime.executionContextDestroyed") {
    mainContexts_.erase(params.get("executionContextId", 0).asInt());
    return;
  }
  if (method == "Runtime.executionContextsCleared") {
    mainContexts_.clear();
    return;
  }
  if (method == "Network.requestWillBeSent") {
    // Child frames load documents too, so the frame id is checked along with the type.
    if (params.get("type", "").asString() == "Document" &&
        params.get("frameId", "").asString() == mainFrameId_) {
      // A redirect reuses the request id: the entry follows it to its new address.
      documentRequests_[params.get("requestId", "").asString()] =
          params["request"].get("url", "").asString();
    }
    return;
  }
  if (method == "Network.responseReceived") {
    auto it = documentRequests_.find(params.get("requestId", "").asString());
    // Only the main document's status is kept, for use when the load event fires; images and
    // scripts have no entry here.
    if (it != documentRequests_.end())
      documentStatus_ = params["response"].get("status", 0).asInt();
    return;
  }
  if (method == "Network.loadingFinished") {
    documentRequests_.erase(params.get("requestId", "").asString());
    return;
  }
  if (method == "Network.loadingFailed") {
    auto it = documentRequests_.find(params.get("requestId", "").asString());
    // A failed image, script or child frame is not a failed page.
    if (it == documentRequests_.end())
      return;
    PageEvent failed;
    failed.kind = PageEvent::kLoadFailed;
    failed.url = it->second;
    failed.text = params.get("errorText", "net::ERR_FAILED").asString();
    failed.code = NetErrorCode(failed.text);
    // Erased after the address was copied out, since `it` is invalid from here on.
    documentRequests_.erase(it);
    Emit(std::move(failed));
    return;
  }
  if (method == "Page.frameNavigated") {
    const Json::Value& frame = params["frame"];
    // A frame with a parent is a child frame, and its navigation leaves the main address alone.
    if (frame.isMember("parentId") || frame.get("id", "").asString() != mainFrameId_)
      return;
    std::string url = frame.get("url", "").asString() + frame.get("urlFragment", "").asString();
    // Chromium's own error page stands in for an address that failed; it is no page
    // of the owner's.
    errorPage_ = url.rfind("chrome-error:", 0) == 0;
    // mainUrl_ keeps the last real address while an error page shows, and a reload of the same
    // address emits no change.
    if (errorPage_ || url == mainUrl_)
      return;
    NoteMainUrl(std::move(url));
    return;
  }
  // Covers fragment jumps and history changes by script, which alter the address without loading a
  // document.
  if (method == "Page.navigatedWithinDocument") {
    if (params.get("frameId", "").asString() != mainFrameId_)
      return;
    std::string url = params.get("url", "").asString();
    if (url == mainUrl_)
      return;
    NoteMainUrl(std::move(url));
    return;
  }
  if (method == "Page.loadEventFired") {
    // The load event here belongs to the error page, so it must not be told as a finished load of
    // the owner's address.
    if (errorPage_)
      return;
    PageEvent end;
    end.kind = PageEvent::kLoadEnd;
    end.url = mainUrl_;
    // The HTTP status travels as the code, so a page answered with 404 still ends as kLoadEnd,
    // with code 404.
    end.code = documentStatus_;
    Emit(std::move(end));
    return;
  }
}

// Makes a quoted script literal from UTF-8 text. Bytes from 0x80 up are copied unchanged, except
// for the two line separators handled below.
std::string ChromiumPage::ScriptString(const std::string& text) {
  static const char hex[] = "0123456789abcdef";
  std::string out = "\"";
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '"':
        out += "\\\"";
        continue;
      case '\\':
        out += "\\\\";
        continue;
      case '\n':
        out += "\\n";
        continue;
      case '\r':
        out += "\\r";
        continue;
      case '\t':
        out += "\\t";
        continue;
      default:
        break;
    }
    if (c < 0x20 || c == 0x7f || c == '<' || c == '>') {
      // "<" and ">" too, so that the literal never closes a <script> element.
      out += "\\u00";
      out += hex[c >> 4];
      out += hex[c & 15];
      continue;
    }
    // U+2028 and U+2029 (E2 80 A8/A9) end a line in older script engines.
    if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(text[i + 2]) == 0xA8 ||
         static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
      out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
      // Skips the two bytes after E2, and the loop's own step skips E2 itself.
      i += 2;
      continue;
    }
    out += static_cast<char>(c);
  }
  out += "\"";
  return out;
}

int ChromiumPage::NetErrorCode(const std::string& errorText) {
  for (const auto& e : kNetErrors) {
    if (errorText == e.name)
      return e.code;
  }
  // An unlisted error gets the code of net::ERR_FAILED, so a failure always carries a negative
  // code.
  return -2;
}

}  // namespace kelchromium
