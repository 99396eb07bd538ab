// A page in headless Chromium that uses the local service as deployed pages do: it loads
// the service's JSONP answers with <script> elements and reports what each callback got.
// The host program's local-service step and the local service's browser tests drive it.
//
// The page is served by the caller (Html() at any path) under a host name the browser
// maps to 127.0.0.1 (ResolverSwitch), so that its origin is the deployment's, not the
// loopback address.
//
// Threads: one owner thread calls everything; the page's reports come on the browser's
// reader thread and are copied under a lock. Every wait is bounded on the real clock.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/browser/chromium/ChromiumPage.h"
#include "platform/browser/chromium/ChromiumProcess.h"

namespace hostmain {

class ServicePage {
 public:
  // The browser switch that maps each of `hosts` to 127.0.0.1.
  static std::string ResolverSwitch(const std::vector<std::string>& hosts);
  // The page's document.
  static const char* Html();

  // `browser` is borrowed and outlives the page.
  explicit ServicePage(kelchromium::ChromiumProcess& browser);
  ~ServicePage();
  ServicePage(const ServicePage&) = delete;
  ServicePage& operator=(const ServicePage&) = delete;

  // Opens a tab on `url` (a page serving Html()) and waits for it to load; false with
  // `error` set when it does not.
  bool Open(const std::string& url, std::string* error);
  // The page defines `callback` and loads `url` with a <script> element. Answers
  // "<callback> <the JSON it was called with>" when the script ran the callback,
  // "error <path of url>" when the browser gave the script's error event, and "" when
  // neither came in time.
  std::string LoadScript(const std::string& url, const std::string& callback);

 private:
  void OnEvent(kelchromium::PageEvent event);  // reader thread

  kelchromium::ChromiumProcess& browser_;
  std::unique_ptr<kelchromium::ChromiumPage> page_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> calls_;  // guarded by mutex_; what the page reported, in order
  size_t taken_ = 0;                // guarded by mutex_
  std::string url_;                 // guarded by mutex_; the page's address
  int loads_ = 0;                   // guarded by mutex_; its load end (1) or failure (-1)
};

}  // namespace hostmain
