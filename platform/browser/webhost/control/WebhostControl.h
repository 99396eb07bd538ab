// Control of the browser host's recording engine (libWebhost.so), for tests and fuzz
// targets: what the browsers were asked to do, events raised as a page would raise them,
// the header hook called as a page's request would call it, loads made to fail and the
// developer tools' availability. Not part of the host interface.
//
// The recording engine records every browser made, every URL and request loaded, every
// script run and every navigation, in order; its pages do nothing by themselves: no
// event comes unless a test raises it (or a load of a URL made to fail).
//
// Threads: every call may come from any thread. Raised events are posted to queue 1
// (the host's UI thread) and reach the owner from there, as the real engine's do.
// CallHeaderHook runs the hook on queue 1 and waits for it (at once when called there).
// Ownership: everything answered is a copy; arguments are copied before a call returns.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "kel_export.h"
#include "platform/browser/webhost/Engine.h"
#include "webhost/Webhost.h"

namespace kelweb {

// Runs the browsers of the running host in headless Chromium (true; the binary of
// ChromiumOptions) or in the recording engine (false, the default). Called before the
// first browser (false while browsers live), from any thread but queue 1. The Chromium
// browser starts with the first page and ends when the host stops or on the switch back.
// The controls below drive only the recording engine.
KEL_HOST_API bool UseChromiumEngine(bool use);
// The pid of the Chromium engine's browser; -1 when none runs. Not while the engine is
// being switched.
KEL_HOST_API int ChromiumEnginePid();

// What a browser was asked to do, in order.
struct BrowserRecord {
  int id = 0;
  bool alive = false;  // false once destroyed
  HWND parent = nullptr;
  bool offscreen = false;
  std::wstring initialUrl;
  std::vector<std::wstring> loadedUrls;  // LoadUrl and the URLs of LoadRequest, in order
  std::vector<OutgoingRequest> loadedRequests;
  std::vector<std::wstring> scripts;  // ExecuteJavaScript, in order
  std::vector<Navigation> navigations;
  std::vector<std::wstring> valueQuestions;  // asked and not answered, oldest first
  bool headerHook = false;                   // a hook is registered
  bool devToolsOpen = false;
  Placement placement;
};

// Browsers made since the engine started (or since ClearRecords), oldest first; the
// newest 64 destroyed ones are kept with the live ones.
KEL_HOST_API std::vector<BrowserRecord> Browsers();
// The record of browser `id`; false when there is none.
KEL_HOST_API bool ReadBrowser(int id, BrowserRecord* record);
// The id of the live browser of `callback`; 0 when it has none.
KEL_HOST_API int BrowserOf(UI::ICefBrowserCallback* callback);
// Forgets the records of destroyed browsers and the failing URLs; live ones stay.
KEL_HOST_API void ClearRecords();

// Raises event `id` with up to five arguments (argument 1 first) for browser `browser`:
// copied, posted to queue 1 and delivered to the owner in raising order. False for an
// unknown or destroyed browser, more than five arguments, or no running host.
KEL_HOST_API bool RaiseEvent(int browser, UINT id, const std::vector<EventArg>& args);

// Sends a request of browser `browser` through its header hook as the page would:
// *headers goes in as the request's header lines and comes back as the hook left them.
// False (headers unchanged) when the browser is unknown or has no hook.
KEL_HOST_API bool CallHeaderHook(int browser,
                                 const std::string& url,
                                 std::vector<std::pair<std::string, std::string>>* headers);

// Loads of `url` (exact text) fail from now on (fail false: succeed again): the load is
// recorded and CEF_EVT_LOAD_FAILED is raised with argument 1 -105 and argument 3 the URL.
KEL_HOST_API void SetUrlFails(const std::wstring& url, bool fail);

// Whether the developer tools are available (true by default).
KEL_HOST_API void SetDevToolsAvailable(bool available);
KEL_HOST_API bool DevToolsAvailable();

// Answers the oldest value question of browser `browser` (GetHtmlValue, GetJSValue) with
// `values` (GetJSValue gets the first, or an empty text). False when none is waiting.
KEL_HOST_API bool AnswerValueQuestion(int browser, const std::vector<std::wstring>& values);

}  // namespace kelweb
