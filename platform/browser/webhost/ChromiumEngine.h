// kelweb::ChromiumEngine: the browser host's engine over one headless Chromium
// (platform/browser/chromium): one tab per page, the process started with the first page
// and ended with the engine.
//
// What a page reports goes to the sink as the host's events: a title change as
// CEF_EVT_TITLE, an address change as CEF_EVT_ADDRESS, the end of a load as
// CEF_EVT_SHOW_PAGE and a failed load as CEF_EVT_LOAD_FAILED (argument 1 the net error,
// argument 3 the URL). With a header hook, every request of the page waits for
// EngineSink::ModifyHeaders and leaves with the headers it added or changed.
//
// Every main-frame document (no sub-frame) gets the object TM before its own scripts
// run; its calls reach the sink as events whose arguments are texts (String() of what
// the page passed). Exec calls and requests carry as argument 5 the address of the
// document that made them, as the browser knows it from the calling script context
// (see ChromiumPage: the document's own address, or its origin alone when the browser
// has not reported the address yet; empty for an opaque origin):
// - TM.exec(module, command, txt, json): CEF_EVT_PAGE_EXEC, arguments 1-4 those texts;
// - TM.ajax(module, command, txt, json, callback): the call gets the next decimal id of
//   the document (from 1) and its callback is kept under it; CEF_EVT_PAGE_AJAX, argument
//   1 the id, 2-5 the texts;
// - TM.request(json), also named window.kelNativeCall: CEF_EVT_PAGE_REQUEST, argument 3
//   the request's text ({"action","script","data"});
// - TM._api_._run_callback_(id, status, txt, json), run by the owner's script (the answer
//   of UI::ICefCtrl::SendAjaxResponse): calls the callback kept under id with (status,
//   txt, json); a status of 200 or more ends the call and forgets the callback, so later
//   answers to that id do nothing.
// The page can neither replace nor remove TM, its members or kelNativeCall.
//
// Headless, a page has no window and nothing is drawn: PageWindow answers null, Place
// keeps nothing, Print does nothing and the developer tools are not available (as the
// recording engine answers when they are switched off).
//
// Threads: the host calls on queue 1; every call only posts to the engine's own loop,
// which alone drives the browser, so queue 1 never waits for Chromium (the header hook
// waits for queue 1 on the browser's reader thread). The destructor waits for the loop to
// close the pages and end the browser; it must not run on queue 1 while pages load with
// a header hook (the hook would wait for it until the browser's time-out).
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "platform/browser/chromium/ChromiumPage.h"
#include "platform/browser/chromium/ChromiumProcess.h"
#include "platform/browser/webhost/Engine.h"
#include "platform/host/runtime/MessageLoop.h"

namespace kelweb {

class ChromiumEngine : public Engine {
 public:
  // `sink` outlives the engine.
  ChromiumEngine(EngineSink* sink, kelchromium::ChromiumOptions options);
  ~ChromiumEngine() override;
  ChromiumEngine(const ChromiumEngine&) = delete;
  ChromiumEngine& operator=(const ChromiumEngine&) = delete;

  // Answers true once the page is on its way: a browser that cannot start (or a tab that
  // cannot open) is reported as CEF_EVT_LOAD_FAILED (-2, net::ERR_FAILED, and the URL),
  // and the next page tries to start the browser again.
  bool CreatePage(int page, const std::wstring& url, HWND parent, bool offscreen) override;
  void DestroyPage(int page) override;
  void LoadUrl(int page, const std::wstring& url) override;
  // Loads the request's URL; its method and headers are not sent (a page load is a GET).
  void LoadRequest(int page, const OutgoingRequest& request) override;
  void Navigate(int page, Navigation what) override;
  void RunScript(int page, const std::wstring& script) override;
  // Answers the script's value as texts: a list (a NodeList, an array) gives one text per
  // item (an element's value, else its text), anything else one text.
  void AskValue(int page, int query, const std::wstring& script) override;
  void SetHeaderHook(int page, bool active) override;
  void Place(int page, const Placement& placement) override;
  HWND PageWindow(int page) override;
  bool DevToolsAvailable(int page) override;
  void ShowDevTools(int page, bool show) override;

  // The browser's pid (-1 when none runs). Any thread but the engine's loop; waits for it.
  int BrowserPid();

 private:
  // Runs `work` on the engine's loop with the page (skipped when it has none).
  void OnPage(int page, std::function<void(kelchromium::ChromiumPage&)> work);
  // The engine's loop only.
  bool EnsureBrowser();
  void OnPageEvent(int page, const kelchromium::PageEvent& event);
  void OnRequest(int page,
                 const kelchromium::PageRequest& request,
                 std::map<std::string, std::string>* add);

  EngineSink* sink_;
  kelchromium::ChromiumOptions options_;
  kelhost::MessageLoop loop_;
  // The engine's loop only.
  std::unique_ptr<kelchromium::ChromiumProcess> browser_;
  std::map<int, std::unique_ptr<kelchromium::ChromiumPage>> pages_;
  // Pages whose requests go through the sink (set on queue 1, read on the reader thread).
  std::mutex hooksMutex_;
  std::set<int> hooks_;
};

}  // namespace kelweb
