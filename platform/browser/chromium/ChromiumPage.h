// kelchromium::ChromiumPage: one tab of a ChromiumProcess, attached as a flat session.
//
// - Navigate loads a URL; the page reports title changes, URL changes, load ends and
//   load failures (network errors), all of the main frame only.
// - RunScript runs a script in the main frame's page world and answers its result as
//   text (a string as it is, anything else as JSON).
// - Every new document of the main frame (never of a sub-frame: the script checks
//   window === window.top) gets the page->native call before the page's own scripts
//   run: the function named by Options::callName, which the page calls with a text
//   (non-texts through String()), and whatever Options::pageScript builds on the same
//   call. The owner receives each text as kNativeCall with the address of the document
//   that called, decided by the browser from the calling script context (never by the
//   page): the main frame's address when it lies in that context's origin, else the
//   origin itself ("scheme://host[:port]"; empty for an opaque one). So a call is never
//   counted as a document's that the page shows before or after it. Calls from any
//   other frame are dropped here as well, by their context. The same script reports
//   the document's title as it changes (an empty title shows as the address).
// - With a header hook, every request of the page (the document, sub-resources, fetch
//   and XHR) is held until the hook has seen its URL, method and headers and named the
//   headers to add; then it continues with them.
//
// Threads: Open, Navigate, RunScript and Close are called by the owner on one thread
// (never from its own callbacks). The event callback and the header hook run on the
// browser's reader thread: the event callback with its own copy of the event, the hook
// with the request for the call's time. The hook holds the request while it runs, so it
// must answer quickly and must not block on the owner's thread. Neither is called once
// Close (or the destructor) returned.
//
// Every wait is bounded on the real clock (see ChromiumProcess); a browser that died
// makes each call fail at once. The ChromiumProcess outlives its pages.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "platform/browser/chromium/ChromiumProcess.h"

namespace kelchromium {

struct PageEvent {
  enum Kind {
    kTitleChanged,  // text: the title
    kUrlChanged,    // url: the main frame's address (also a same-document change)
    kLoadEnd,       // url; code: the document's HTTP status (0 when not known)
    kLoadFailed,    // url: the address that failed; text: "net::ERR_..."; code: net error
    kNativeCall,    // text: what the page passed; url: the calling document's address
  };
  Kind kind = kTitleChanged;
  std::string url;
  std::string text;
  int code = 0;
};

struct PageRequest {
  std::string url;
  std::string method;
  std::string resourceType;  // "Document", "Script", "XHR" (also a fetch()), "Other" ...
  std::map<std::string, std::string> headers;
};

struct ScriptResult {
  bool ok = false;
  std::string text;   // the result when ok
  std::string error;  // the exception text or why the call failed
};

class ChromiumPage {
 public:
  struct Options {
    // The page-side name of the page->native call (a property of window that the page
    // cannot replace); empty: none.
    std::string callName = "kelNativeCall";
    // A JavaScript function expression, empty for none: called once per main-frame
    // document, before the page's own scripts, with the page->native call as its one
    // argument; it defines what the page calls instead of (or besides) callName.
    std::string pageScript;
  };
  // Gets its own copy of the event (to move into a post to another thread).
  using EventHandler = std::function<void(PageEvent event)>;
  // Fills `add` with the headers to set on the request (a name present already is
  // replaced). Runs on the reader thread; quick.
  using HeaderHook =
      std::function<void(const PageRequest& request, std::map<std::string, std::string>* add)>;

  explicit ChromiumPage(ChromiumProcess& browser);
  ~ChromiumPage();  // Close()
  ChromiumPage(const ChromiumPage&) = delete;
  ChromiumPage& operator=(const ChromiumPage&) = delete;

  // Opens the tab on about:blank. `hook` may be empty (requests then pass untouched).
  bool Open(const Options& options, EventHandler events, HeaderHook hook, std::string* error);
  // Starts loading `url`; the outcome comes as events. False when the command could not
  // be sent (browser gone, page not open).
  bool Navigate(const std::string& url);
  ScriptResult RunScript(const std::string& script);
  // Closes the tab; no callback runs after it returns.
  void Close();

  // `text` (UTF-8) as a JavaScript string literal that survives any content: quotes,
  // backslashes, control characters, U+2028/U+2029 and characters outside the BMP.
  static std::string ScriptString(const std::string& text);
  // The net error number of a "net::ERR_..." text (-2, ERR_FAILED, for one not known).
  static int NetErrorCode(const std::string& errorText);

 private:
  // What a completion still in flight reaches the page through: Close clears `page`
  // (waiting for a completion that uses it).
  struct Guard {
    std::mutex mutex;
    ChromiumPage* page = nullptr;
  };
  void OnEvent(const std::string& method, const Json::Value& params);
  void Emit(PageEvent event);
  // The main frame now shows `url`: remembers it and reports the change.
  void NoteMainUrl(std::string url);

  std::shared_ptr<Guard> guard_;

  ChromiumProcess& browser_;
  Options options_;
  EventHandler events_;
  HeaderHook hook_;
  std::string targetId_;
  std::string sessionId_;
  bool open_ = false;
  // Below: the reader thread's alone once Open has set the routes.
  std::string mainFrameId_;
  std::string mainUrl_;
  std::string title_;
  bool errorPage_ = false;
  // The page-world contexts of the main frame, each with its document's origin.
  std::map<int, std::string> mainContexts_;
  std::map<std::string, std::string> documentRequests_;  // request id -> URL
  int documentStatus_ = 0;
};

}  // namespace kelchromium
