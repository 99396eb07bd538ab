// The browser host over headless Chromium: a page served by a loopback server reports its
// title, address and load end to the owner on queue 1, runs the owner's scripts, calls the
// owner back, sends the header hook's headers, fails a load it cannot make, goes quiet once
// destroyed, and its browser ends with the host. One browser for the whole run: the waits
// are on the real clock (the browser is a real process), bounded.
#include <signal.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/browser/webhost/control/WebhostControl.h"
#include "platform/browser/webhost/tests/PageTestUtil.h"
#include "platform/host/control/HostControl.h"
#include "platform/testkit/HostFixture.h"
#include "webhost/Webhost.h"

namespace {

using webhost_test::Html;

// Generous: with other work on the machine a browser takes long to start and to load a
// page; each wait ends as soon as what it waits for comes.
constexpr auto kWait = std::chrono::seconds(90);

struct Seen {
  UINT id = 0;
  intptr_t arg1 = 0;
  std::wstring text3;
  // Arguments 1 to 5 as texts; absent for an argument that is no text.
  std::array<std::optional<std::wstring>, 5> texts;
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
    for (int index = 1; index <= 5; ++index) {
      if (const wchar_t* arg = event->GetArgText(index))
        seen.texts[static_cast<size_t>(index - 1)] = std::wstring(arg);
    }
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
  // The events `id` seen so far.
  std::vector<Seen> All(UINT id) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Seen> found;
    for (const auto& seen : seen_) {
      if (seen.id == id)
        found.push_back(seen);
    }
    return found;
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
  // The value of `script` in the page of `client` (GetJSValue); empty on time-out.
  std::wstring Value(UI::ICefClient* client, const std::wstring& script) {
    std::wstring value;
    EXPECT_TRUE(webhost_test::AskJsValue(
        script, [client](UI::CEF_GET_JS_ARGS* args) { client->GetJSValue(args); }, kWait, &value))
        << "no value";
    return value;
  }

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
  std::wstring value;
  ASSERT_TRUE(webhost_test::AskJsValue(
      L"6*7", [client](UI::CEF_GET_JS_ARGS* args) { client->GetJSValue(args); }, kWait, &value));
  EXPECT_EQ(value, L"42");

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

// The page object of a main-frame document: TM.exec, TM.ajax and the request call reach
// the owner with their texts, ajax answers reach the kept callback until a final status,
// and a sub-frame neither gets TM nor can replace it or speak through the raw binding.
TEST_F(ChromiumEngineTest, PagesTalkThroughTheirPageObjectInTheMainFrameOnly) {
  server_.Answer("/frame",
                 Html("<html><body><script>"
                      "window.frameSaw = typeof window.TM + ',' + typeof window.kelNativeCall;"
                      "try { parent.TM = null; } catch (e) {}"
                      "try { parent.TM.exec = null; } catch (e) {}"
                      "try { parent.TM._api_._run_callback_ = null; } catch (e) {}"
                      "try { delete parent.TM; } catch (e) {}"
                      "try { parent.kelNativeCall = null; } catch (e) {}"
                      "try { window.__kelChromiumCall('[\"exec\",\"frame\",\"raw\",\"\",\"\"]'); }"
                      " catch (e) {}"
                      "</script></body></html>"));
  server_.Answer("/tm", Html("<html><body><iframe id=f src=\"/frame\"></iframe><script>"
                             "window.got = [];"
                             "document.getElementById('f').onload = function () {"
                             "  var saw = document.getElementById('f').contentWindow.frameSaw;"
                             "  TM.request(JSON.stringify({action: 'win_frame', script: 'cb',"
                             "                            data: saw}));"
                             "};</script></body></html>"));
  ASSERT_TRUE(kelweb::UseChromiumEngine(true));
  Owner owner;
  UI::ICefClient* client = Create(&owner, server_.Url("/tm"));
  ASSERT_NE(client, nullptr);

  // The frame saw neither name; what it tried changed nothing in the main frame.
  const std::wstring fromFrame =
      L"{\"action\":\"win_frame\",\"script\":\"cb\",\"data\":\"undefined,undefined\"}";
  ASSERT_TRUE(owner.WaitFor(UI::CEF_EVT_PAGE_REQUEST, &fromFrame));
  ASSERT_TRUE(owner.WaitFor(UI::CEF_EVT_SHOW_PAGE, nullptr));

  // Exec calls and requests carry the address of the document that made them.
  const std::string tm = server_.Url("/tm");
  const std::wstring document(tm.begin(), tm.end());
  using Texts = std::array<std::optional<std::wstring>, 5>;
  struct Case {
    const char* name;
    const wchar_t* script;
    UINT id;
    Texts texts;
  };
  const std::vector<Case> cases = {
      {"exec",
       L"TM.exec('Orgdesk', 'OpenRCSBrowser', 'https://h/a?q=\u4e2d&x=\"y\"', '{\"k\":\"v\"}')",
       UI::CEF_EVT_PAGE_EXEC,
       {L"Orgdesk", L"OpenRCSBrowser", L"https://h/a?q=\u4e2d&x=\"y\"", L"{\"k\":\"v\"}",
        document}},
      {"exec with values that are no texts",
       L"TM.exec(7, null, undefined, {a: 1})",
       UI::CEF_EVT_PAGE_EXEC,
       {L"7", L"null", L"undefined", L"[object Object]", document}},
      {"exec with a lone surrogate and a pair",
       L"TM.exec('m', 'c', 'a\\ud800b', '\\ud83d\\ude00')",
       UI::CEF_EVT_PAGE_EXEC,
       {L"m", L"c", L"a\ufffdb", std::wstring{0xD83D, 0xDE00}, document}},
      {"first ajax",
       L"TM.ajax('Orgdesk', 'isEnableMultiAV', 'line\\nbreak', '{}',"
       L"        function (s, t, j) { window.got.push([s, t, j]); })",
       UI::CEF_EVT_PAGE_AJAX,
       {L"1", L"Orgdesk", L"isEnableMultiAV", L"line\nbreak", L"{}"}},
      {"second ajax, no callback",
       L"TM.ajax('Orgdesk', 'isEnableReplyMsg', '', '')",
       UI::CEF_EVT_PAGE_AJAX,
       {L"2", L"Orgdesk", L"isEnableReplyMsg", L"", L""}},
      {"request",
       L"TM.request('{\"action\":\"win_a\",\"script\":\"cb\",\"data\":{}}')",
       UI::CEF_EVT_PAGE_REQUEST,
       {std::nullopt, std::nullopt, L"{\"action\":\"win_a\",\"script\":\"cb\",\"data\":{}}",
        std::nullopt, document}},
      {"request under its other name",
       L"window.kelNativeCall('{\"action\":\"win_b\"}')",
       UI::CEF_EVT_PAGE_REQUEST,
       {std::nullopt, std::nullopt, L"{\"action\":\"win_b\"}", std::nullopt, document}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    size_t from = owner.Count();
    std::wstring script = c.script;
    OnUi([&] { client->ExecuteJavaScript(script.c_str()); });
    Seen seen;
    ASSERT_TRUE(owner.WaitFor(c.id, nullptr, from, &seen));
    for (size_t i = 0; i < c.texts.size(); ++i) {
      SCOPED_TRACE(i + 1);
      EXPECT_EQ(seen.texts[i], c.texts[i]);
    }
  }
  // The frame's raw call never arrived.
  for (const auto& exec : owner.All(UI::CEF_EVT_PAGE_EXEC))
    EXPECT_NE(exec.texts[0], std::optional<std::wstring>(L"frame"));

  // Answers as the browser control writes them: a progress status keeps the call open, a
  // final one ends it, and later answers or unknown ids reach no callback.
  OnUi([&] {
    client->ExecuteJavaScript(L"TM._api_._run_callback_('1', 100, 'part', {p:1});");
    client->ExecuteJavaScript(
        L"TM._api_._run_callback_('1', 200, 'done', {foundation:\"multiAV\", canUse:true});");
    client->ExecuteJavaScript(L"TM._api_._run_callback_('1', 200, 'late', {});");
    client->ExecuteJavaScript(L"TM._api_._run_callback_('2', 200, 'none kept', {});");
    client->ExecuteJavaScript(L"TM._api_._run_callback_('9', 200, 'unknown', {});");
  });
  EXPECT_EQ(Value(client, L"JSON.stringify(window.got)"),
            L"[[100,\"part\",{\"p\":1}],[200,\"done\",{\"foundation\":\"multiAV\","
            L"\"canUse\":true}]]");

  // Neither the page nor its frame could replace the object or its members.
  EXPECT_EQ(Value(client,
                  L"(function () { try { TM = null; } catch (e) {}"
                  L" try { TM.ajax = null; } catch (e) {}"
                  L" return [typeof TM.exec, typeof TM.ajax, typeof TM.request,"
                  L" typeof TM._api_._run_callback_, typeof kelNativeCall,"
                  L" Object.isFrozen(TM), Object.isFrozen(TM._api_)].join(); })()"),
            L"function,function,function,function,function,true,true");

  // A new document starts its ajax ids again and keeps no old callback.
  size_t before = owner.Count();
  OnUi([&] { client->LoadUrl(std::wstring(L"about:blank").c_str()); });
  ASSERT_TRUE(owner.WaitFor(UI::CEF_EVT_SHOW_PAGE, nullptr, before));
  before = owner.Count();
  OnUi([&] { client->ExecuteJavaScript(L"TM.ajax('m', 'c', 't', 'j', function () {})"); });
  Seen again;
  ASSERT_TRUE(owner.WaitFor(UI::CEF_EVT_PAGE_AJAX, nullptr, before, &again));
  EXPECT_EQ(again.texts[0], std::optional<std::wstring>(L"1"));
  // A document of no origin of its own names no address with its calls.
  before = owner.Count();
  OnUi([&] { client->ExecuteJavaScript(L"TM.exec('m', 'c', '', '')"); });
  ASSERT_TRUE(owner.WaitFor(UI::CEF_EVT_PAGE_EXEC, nullptr, before, &again));
  EXPECT_EQ(again.texts[4], std::optional<std::wstring>(L""));
}

}  // namespace
