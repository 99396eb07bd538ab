// The browser host over headless Chromium: a page served by a loopback server reports its
// title, address and load end to the owner on queue 1, runs the owner's scripts, calls the
// owner back, sends the header hook's headers, fails a load it cannot make, goes quiet once
// destroyed, and its browser ends with the host. One browser for the whole run: the waits
// are on the real clock (the browser is a real process), bounded.
#include <signal.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

// OpenSSL (under the loopback server) names a type UI, the browser interface a namespace:
// the OpenSSL one is renamed for this file, which never uses it.
#define UI kel_openssl_UI
#include "platform/loopback/LoopbackHttpServer.h"
#undef UI

#include "platform/browser/webhost/control/WebhostControl.h"
#include "platform/host/control/HostControl.h"
#include "platform/testkit/HostFixture.h"
#include "webhost/Webhost.h"

namespace {

constexpr auto kWait = std::chrono::seconds(10);

struct Seen {
  UINT id = 0;
  intptr_t arg1 = 0;
  std::wstring text3;
  std::thread::id thread;
};

// Keeps every event it receives; tests wait for one that matches.
class Owner : public UI::ICefBrowserCallback {
 public:
  ~Owner() override = default;
  LRESULT OnBrowserEvent(UI::ICefBrowserEvent* event) override {
    Seen seen;
    seen.id = event->GetEventId();
    seen.arg1 = event->GetArg(1);
    const wchar_t* text = event->GetArgText(3);
    seen.text3 = text ? text : L"";
    seen.thread = std::this_thread::get_id();
    std::lock_guard<std::mutex> lock(mutex_);
    seen_.push_back(seen);
    changed_.notify_all();
    return 0;
  }
  // Waits for an event `id` (with argument 3 `text` when given) after the first `from`.
  bool WaitFor(UINT id, const std::wstring* text, size_t from = 0, Seen* found = nullptr) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, kWait, [&] {
      for (size_t at = from; at < seen_.size(); ++at) {
        if (seen_[at].id == id && (!text || seen_[at].text3 == *text)) {
          if (found)
            *found = seen_[at];
          return true;
        }
      }
      return false;
    });
  }
  size_t Count() {
    std::lock_guard<std::mutex> lock(mutex_);
    return seen_.size();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Seen> seen_;
};

bool AddHeader(CefRefPtr<CefRequest> request) {
  CefRequest::HeaderMap headers;
  request->GetHeaderMap(headers);
  headers.emplace("X-Kel-Hooked", "yes");
  request->SetHeaderMap(headers);
  return true;
}

// The answer of a GetJSValue.
struct JsAnswer {
  std::mutex mutex;
  std::condition_variable done;
  bool answered = false;
  std::wstring value;
};

void OnJsValue(const wchar_t* value, void* context) {
  auto* answer = static_cast<JsAnswer*>(context);
  std::lock_guard<std::mutex> lock(answer->mutex);
  answer->answered = true;
  answer->value = value ? value : L"";
  answer->done.notify_all();
}

class ChromiumEngineTest : public kelhost::HostFixture {
 protected:
  void TearDown() override {
    UI::ICefApplication::UnloadBrowser();
    kelhost::HostFixture::TearDown();
    kelweb::UseChromiumEngine(false);
  }
  UI::ICefClient* Create(Owner* owner, const std::string& url) {
    UI::ICefClient* client = nullptr;
    std::wstring wide(url.begin(), url.end());
    kelhost::RunOnQueue(1, [&] {
      if (GetICefApplication()->CreateBrowser(owner, wide.c_str(), nullptr, &client, nullptr))
        client->RegModifyHeaderCallback_Pub(&AddHeader);
    });
    return client;
  }
  void OnUi(const std::function<void()>& work) { kelhost::RunOnQueue(1, work); }

  kelstub::LoopbackHttpServer server_;
};

TEST_F(ChromiumEngineTest, APageRunsInChromiumFromLoadToTheHostsStop) {
  kelstub::HttpScriptedAnswer page;
  page.contentType = "text/html";
  page.body = "<html><head><title>First</title></head><body>page</body></html>";
  server_.Answer("/page", page);
  server_.Answer("/second", page);
  ASSERT_TRUE(kelweb::UseChromiumEngine(true));

  Owner owner;
  UI::ICefClient* client = Create(&owner, server_.Url("/page"));
  ASSERT_NE(client, nullptr);
  // A second switch while a browser lives changes nothing.
  EXPECT_FALSE(kelweb::UseChromiumEngine(false));

  const std::wstring title = L"First";
  const std::string url = server_.Url("/page");
  const std::wstring address(url.begin(), url.end());
  Seen seen;
  ASSERT_TRUE(owner.WaitFor(UI::CEF_EVT_TITLE, &title, 0, &seen));
  EXPECT_EQ(seen.thread, kelhost::QueueThreadId(1));
  ASSERT_TRUE(owner.WaitFor(UI::CEF_EVT_ADDRESS, &address));
  ASSERT_TRUE(owner.WaitFor(UI::CEF_EVT_SHOW_PAGE, nullptr));
  // The hook's header left with the document request.
  bool hooked = false;
  for (const auto& request : server_.Requests())
    hooked = hooked || (request.path == "/page" && request.Header("X-Kel-Hooked") == "yes");
  EXPECT_TRUE(hooked);

  // A script of the owner runs in the page (wide text survives the trip).
  const std::wstring retitled = L"Ran \u4e2d\u6587";
  OnUi([&] { client->ExecuteJavaScript(L"document.title='Ran \u4e2d\u6587'"); });
  EXPECT_TRUE(owner.WaitFor(UI::CEF_EVT_TITLE, &retitled));

  // The page's call reaches the owner as a page request with its text.
  const std::wstring request = L"{\"action\":\"win_test\",\"script\":\"cb\",\"data\":\"\u00e9\"}";
  OnUi([&] {
    client->ExecuteJavaScript(
        L"window.kelNativeCall(JSON.stringify({action:'win_test',script:'cb',data:'\u00e9'}))");
  });
  EXPECT_TRUE(owner.WaitFor(UI::CEF_EVT_PAGE_REQUEST, &request));

  // A value question is answered with the script's value.
  JsAnswer answer;
  UI::CEF_GET_JS_ARGS args;
  args.script = L"6*7";
  args.callback = &OnJsValue;
  args.context = &answer;
  OnUi([&] { client->GetJSValue(&args); });
  {
    std::unique_lock<std::mutex> lock(answer.mutex);
    ASSERT_TRUE(answer.done.wait_for(lock, kWait, [&] { return answer.answered; }));
    EXPECT_EQ(answer.value, L"42");
  }

  // A load that cannot be made fails with its net error and URL.
  std::string refused;
  {
    kelstub::LoopbackHttpServer closed;  // its port refuses once it is gone
    refused = closed.Url("/refused");
  }
  const std::wstring refusedWide(refused.begin(), refused.end());
  size_t before = owner.Count();
  OnUi([&] { client->LoadUrl(refusedWide.c_str()); });
  ASSERT_TRUE(owner.WaitFor(UI::CEF_EVT_LOAD_FAILED, &refusedWide, before, &seen));
  EXPECT_LT(seen.arg1, 0);

  // Once destroyed, nothing more reaches the owner, while another browser loads.
  OnUi([&] {
    client->ExecuteJavaScript(L"setTimeout(function(){document.title='Late'},0)");
    EXPECT_TRUE(GetICefApplication()->DestroyBrowser(&owner));
  });
  size_t atDestroy = owner.Count();
  Owner other;
  ASSERT_NE(Create(&other, server_.Url("/second")), nullptr);
  ASSERT_TRUE(other.WaitFor(UI::CEF_EVT_SHOW_PAGE, nullptr));
  EXPECT_EQ(owner.Count(), atDestroy);

  // The browser ends with the host.
  int pid = kelweb::ChromiumEnginePid();
  ASSERT_GT(pid, 0);
  EXPECT_EQ(kill(pid, 0), 0);
  ASSERT_TRUE(kelhost::StopHost());
  EXPECT_NE(kill(pid, 0), 0);
  EXPECT_EQ(kelweb::ChromiumEnginePid(), -1);
}

}  // namespace
