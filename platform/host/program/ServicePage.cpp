/*
 * Drives one browser tab from the owner thread and turns the browser's asynchronous reports into
 * blocking answers. Open notes the expected address, opens the tab, navigates and sleeps until
 * OnEvent has seen that address load or fail. LoadScript then starts the page's own loadScript
 * function, whose callback or error handler makes a native call; OnEvent queues the text and
 * LoadScript takes the next one in order. Open has to succeed first, since the script function
 * exists only in the loaded page.
 */
#include "ServicePage.h"

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace hostmain {

namespace {

constexpr std::chrono::seconds kWait{30};

constexpr char kHtml[] = R"(<!doctype html>
<html><head><title>portal</title></head><body><script>
function loadScript(src, callback) {
  window[callback] = function (answer) {
    kelNativeCall(callback + ' ' + JSON.stringify(answer));
  };
  var script = document.createElement('script');
  script.src = src;
  script.onerror = function () { kelNativeCall('error ' + new URL(src).pathname); };
  document.head.appendChild(script);
}
</script></body></html>)";

}  // namespace

// Hosts "a" and "b" give two MAP rules joined by ", "; the separator is left out while `rules` is
// still empty.
std::string ServicePage::ResolverSwitch(const std::vector<std::string>& hosts) {
  std::string rules;
  for (const std::string& host : hosts)
    rules += (rules.empty() ? "" : ", ") + std::string("MAP ") + host + " 127.0.0.1";
  return "--host-resolver-rules=" + rules;
}

const char* ServicePage::Html() {
  return kHtml;
}

ServicePage::ServicePage(kelchromium::ChromiumProcess& browser) : browser_(browser) {}

// page_ is declared before the mutex and the lists, so by default it would be destroyed after
// them, while a report could still reach OnEvent. Closing it here first prevents that.
ServicePage::~ServicePage() {
  page_.reset();  // no report comes once it is closed
}

bool ServicePage::Open(const std::string& url, std::string* error) {
  {
    // Stored before navigation starts, because OnEvent compares each load report with it on the
    // reader thread.
    std::lock_guard<std::mutex> hold(mutex_);
    url_ = url;
  }
  page_ = std::make_unique<kelchromium::ChromiumPage>(browser_);
  if (!page_->Open(
          kelchromium::ChromiumPage::Options(),
          [this](kelchromium::PageEvent event) { OnEvent(std::move(event)); }, nullptr, error))
    return false;
  if (!page_->Navigate(url)) {
    *error = "the page cannot be loaded";
    return false;
  }
  std::unique_lock<std::mutex> hold(mutex_);
  // A failed load ends the wait too, so a negative loads_ is told apart from a timeout, where it
  // is still 0.
  if (!changed_.wait_for(hold, kWait, [this] { return loads_ != 0; }) || loads_ < 0) {
    *error = loads_ < 0 ? "the page failed to load" : "the page did not load in time";
    return false;
  }
  return true;
}

std::string ServicePage::LoadScript(const std::string& url, const std::string& callback) {
  if (!page_)
    return std::string();
  // ScriptString turns both arguments into script literals. The closing "1" gives the script a
  // plain result; the real answer comes later as a native call.
  const kelchromium::ScriptResult started =
      page_->RunScript("loadScript(" + kelchromium::ChromiumPage::ScriptString(url) + ", " +
                       kelchromium::ChromiumPage::ScriptString(callback) + "); 1");
  if (!started.ok)
    return std::string();
  std::unique_lock<std::mutex> hold(mutex_);
  if (!changed_.wait_for(hold, kWait, [this] { return taken_ < calls_.size(); }))
    return std::string();
  return calls_[taken_++];
}

// Only the first load end or failure of url_ counts; other events return without waking the
// waiting thread.
void ServicePage::OnEvent(kelchromium::PageEvent event) {
  std::lock_guard<std::mutex> hold(mutex_);
  if (event.kind == kelchromium::PageEvent::kNativeCall)
    calls_.push_back(std::move(event.text));
  else if (event.kind == kelchromium::PageEvent::kLoadEnd && loads_ == 0 && event.url == url_)
    loads_ = 1;
  else if (event.kind == kelchromium::PageEvent::kLoadFailed && loads_ == 0 && event.url == url_)
    loads_ = -1;
  else
    return;
  changed_.notify_all();
}

}  // namespace hostmain
