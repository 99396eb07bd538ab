// The browser host over the recording engine: browsers made and driven on the UI thread,
// events handed to queue 1, the header hook, destruction with events queued, bad input.
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/browser/webhost/control/WebhostControl.h"
#include "platform/host/control/HostControl.h"
#include "platform/testkit/HostFixture.h"
#include "webhost/Webhost.h"

namespace {

using kelweb::EventArg;
using Headers = std::vector<std::pair<std::string, std::string>>;

// What an owner received: a copy of each event, and the thread it came on.
struct Received {
  UINT id = 0;
  std::vector<std::wstring> texts;  // arguments 1..5 as text ("" when no text)
  // Entry 0 is argument 1. The word of a text argument is a pointer, so tests compare such
  // arguments through texts.
  std::vector<intptr_t> words;
  std::vector<RECT> rects;  // argument 4
  std::thread::id thread;
};

// Copies everything out of the event during the callback, so the checks afterwards do not depend
// on how long the event or its arguments live.
class Owner : public UI::ICefBrowserCallback {
 public:
  ~Owner() override = default;
  LRESULT OnBrowserEvent(UI::ICefBrowserEvent* event) override {
    Received copy;
    copy.id = event->GetEventId();
    for (int index = 1; index <= 5; ++index) {
      const wchar_t* text = event->GetArgText(index);
      // A std::wstring must not be built from a null pointer. Since null becomes "", a missing
      // text and an empty one look the same in the copy.
      copy.texts.push_back(text ? text : L"");
      copy.words.push_back(event->GetArg(index));
    }
    // Only argument 4 is asked for rectangles. An event without them leaves count at 0, and the
    // assign then copies an empty range.
    size_t count = 0;
    const RECT* rects = event->GetArgRects(4, &count);
    copy.rects.assign(rects, rects + count);
    copy.thread = std::this_thread::get_id();
    received.push_back(copy);
    // The copy is already stored here, so a hook finds this event at the back of received. The
    // test guards against an empty std::function, which would throw when called.
    if (onEvent)
      onEvent();
    return 0;
  }
  std::vector<Received> received;  // queue 1 only
  std::function<void()> onEvent;
};

class WebhostTest : public kelhost::HostFixture {
 protected:
  // Runs after the test's local owners are gone. Records outlive their browsers, so unloading
  // alone would leave them for the next test. DevTools availability is set outside any one browser
  // and is put back to true for the same reason.
  void TearDown() override {
    UI::ICefApplication::UnloadBrowser();
    kelweb::ClearRecords();
    kelweb::SetDevToolsAvailable(true);
    kelhost::HostFixture::TearDown();
  }

  // Makes a browser for `owner` on the UI thread; answers its id (0 on failure).
  int Create(Owner* owner, const wchar_t* url = L"https://pages.test/a", bool offscreen = false) {
    int id = 0;
    kelhost::RunOnQueue(1, [&] {
      UI::ICefOsr* view = nullptr;
      // client_ is handed over directly as the out parameter, so a refused creation changes it
      // too. view_ and the id are set only on success, and a browser that is not offscreen passes
      // no view pointer and leaves view_ null.
      if (GetICefApplication()->CreateBrowser(owner, url, nullptr, &client_,
                                              offscreen ? &view : nullptr)) {
        view_ = view;
        id = kelweb::BrowserOf(owner);
      }
    });
    return id;
  }
  // The tests capture locals by reference in the work and read them straight afterwards, so they
  // rely on RunOnQueue returning only once the work has run.
  void OnUi(const std::function<void()>& work) { kelhost::RunOnQueue(1, work); }
  // Takes the copy on queue 1, the only place where received is touched, so no lock is needed.
  // Call kelhost::WaitIdle first, or events still queued will be absent from the result.
  std::vector<Received> ReceivedBy(Owner& owner) {
    std::vector<Received> copy;
    OnUi([&] { copy = owner.received; });
    return copy;
  }

  // Both pointers belong to the browser made last: a second Create overwrites them, and a test
  // with two browsers reaches only the newer one through client_.
  UI::ICefClient* client_ = nullptr;
  UI::ICefOsr* view_ = nullptr;
};

TEST_F(WebhostTest, EventsReachTheOwnerOnQueueOneInOrderWithTextsOfTheirOwn) {
  Owner owner;
  int id = Create(&owner);
  ASSERT_NE(id, 0);
  // Raised from another thread out of a buffer that is overwritten and freed at once.
  std::thread raiser([id] {
    for (int n = 0; n < 3; ++n) {
      auto buffer =
          std::make_unique<std::wstring>(L"{\"action\":\"win_" + std::to_wstring(n) + L"\"}");
      // Argument k arrives at index k - 1 of the copy: the integer in words[0], the text in
      // texts[2]. Argument 2 is left empty on purpose to check what an absent argument reads as.
      std::vector<EventArg> args{EventArg::Int(n), EventArg(), EventArg::Text(*buffer),
                                 EventArg::Rects({RECT{1, 2, 3, 4}, RECT{5, 6, 7, 8}})};
      ASSERT_TRUE(kelweb::RaiseEvent(id, UI::CEF_EVT_PAGE_REQUEST, args));
      // If the event kept a pointer into the buffer instead of its own copy, the text check below
      // would see this word or freed memory.
      buffer->assign(L"overwritten");
      buffer.reset();
    }
  });
  // The join makes sure that all three events were raised, and WaitIdle that they were delivered.
  // Without both, the count below could come up short.
  raiser.join();
  kelhost::WaitIdle();

  std::vector<Received> got = ReceivedBy(owner);
  ASSERT_EQ(got.size(), 3u);
  for (int n = 0; n < 3; ++n) {
    const Received& event = got[static_cast<size_t>(n)];
    EXPECT_EQ(event.id, UI::CEF_EVT_PAGE_REQUEST);
    EXPECT_EQ(event.thread, kelhost::QueueThreadId(1));
    EXPECT_EQ(event.words[0], n);
    EXPECT_EQ(event.texts[2], L"{\"action\":\"win_" + std::to_wstring(n) + L"\"}");
    EXPECT_EQ(event.words[1], 0);    // not given
    EXPECT_EQ(event.texts[0], L"");  // an integer is no text
    ASSERT_EQ(event.rects.size(), 2u);
    EXPECT_EQ(event.rects[1].right, 7);
  }
}

// Races two raising threads against a destroy. How many events get through depends on timing, so
// the count is not checked, only the order within each raiser.
TEST_F(WebhostTest, RaisersOnTwoThreadsKeepTheirOrderAndStopAtTheDestroy) {
  auto owner = std::make_unique<Owner>();
  int id = Create(owner.get());
  ASSERT_NE(id, 0);
  std::atomic<int> started{0};
  auto raise = [&](int raiser) {
    ++started;
    for (int n = 0; n < 200; ++n) {
      // Refused once the browser is gone; never delivered after the destroy.
      kelweb::RaiseEvent(id, UI::CEF_EVT_FORWARD3, {EventArg::Int(n), EventArg::Int(raiser)});
    }
  };
  std::thread first(raise, 1);
  std::thread second(raise, 2);
  // Waits until both threads are running, so that the destroy can fall among their raises instead
  // of before the first one.
  while (started < 2)
    std::this_thread::yield();
  std::vector<Received> got;
  // Destroying, copying and freeing happen in one task on queue 1, so no delivery can slip between
  // them. The copy must come before the reset, which frees received along with the owner.
  OnUi([&] {
    ASSERT_TRUE(GetICefApplication()->DestroyBrowser(owner.get()));
    got = owner->received;
    owner.reset();
  });
  first.join();
  second.join();
  kelhost::WaitIdle();
  // Indexed by raiser number, so entry 0 stays unused. Starting at -1 lets the first event, n = 0,
  // pass the strict comparison.
  int last[3] = {-1, -1, -1};
  for (const Received& event : got) {
    size_t raiser = static_cast<size_t>(event.words[1]);
    ASSERT_TRUE(raiser == 1 || raiser == 2);
    // Strictly greater also catches an event delivered twice. Gaps are allowed, and the
    // interleaving of the two raisers is left open.
    EXPECT_GT(event.words[0], last[raiser]) << "out of order";
    last[raiser] = static_cast<int>(event.words[0]);
  }
}

TEST_F(WebhostTest, AnEventIsNeverDeliveredInsideTheCallThatRaisedIt) {
  Owner owner;
  int id = Create(&owner);
  // Raising on queue 1 itself is the tempting case for a direct call, as the thread is already the
  // right one. The owner must still see nothing until this task has returned.
  OnUi([&] {
    ASSERT_TRUE(
        kelweb::RaiseEvent(id, UI::CEF_EVT_TITLE, {EventArg(), EventArg(), EventArg::Text(L"T")}));
    EXPECT_TRUE(owner.received.empty());
  });
  kelhost::WaitIdle();
  ASSERT_EQ(ReceivedBy(owner).size(), 1u);
  EXPECT_EQ(ReceivedBy(owner)[0].texts[2], L"T");
}

TEST_F(WebhostTest, EventArgumentsOutsideOneToFiveAreEmpty) {
  struct Probe : UI::ICefBrowserCallback {
    LRESULT OnBrowserEvent(UI::ICefBrowserEvent* event) override {
      // Starts at a value other than 0, so that the 0 expected below proves GetArgRects wrote the
      // count. Argument 5 exists here but is a text, so it yields no rectangles.
      size_t count = 7;
      out = {event->GetArg(0),
             event->GetArg(6),
             event->GetArg(-1),
             reinterpret_cast<intptr_t>(event->GetArgText(6)),
             reinterpret_cast<intptr_t>(event->GetArgRects(5, &count)),
             static_cast<intptr_t>(count),
             event->GetArg(5) - reinterpret_cast<intptr_t>(event->GetArgText(5))};
      return 0;
    }
    std::vector<intptr_t> out;
  } probe;
  int id = 0;
  // Create accepts only an Owner, so the probe is registered through CreateBrowser directly.
  OnUi([&] {
    UI::ICefClient* client = nullptr;
    ASSERT_TRUE(GetICefApplication()->CreateBrowser(&probe, L"", nullptr, &client, nullptr));
    id = kelweb::BrowserOf(&probe);
  });
  // Five arguments are the most an event takes; BadInputIsAnsweredAsFailure shows six being
  // refused.
  ASSERT_TRUE(kelweb::RaiseEvent(id, UI::CEF_EVT_PAGE_AJAX,
                                 {EventArg::Text(L"1"), EventArg::Text(L"m"), EventArg::Text(L"c"),
                                  EventArg::Text(L"t"), EventArg::Text(L"{}")}));
  kelhost::WaitIdle();
  std::vector<intptr_t> words;
  OnUi([&] { words = probe.out; });
  // The word of a text argument is the text's own pointer.
  EXPECT_EQ(words, (std::vector<intptr_t>{0, 0, 0, 0, 0, 0, 0}));
}

// The hook of a test browser: adds one header and counts its calls.
std::atomic<int> hookCalls{0};
bool AddTestHeader(CefRefPtr<CefRequest> request) {
  ++hookCalls;
  CefRequest::HeaderMap headers;
  // Fills a local map, so the additions reach the request only through SetHeaderMap below.
  request->GetHeaderMap(headers);
  headers.emplace("Appversion", "PC;RCS-1.X");
  // The URL shows which request the hook was given, and the non-ASCII character checks that a wide
  // header value comes out as UTF-8.
  headers.emplace(CefString(L"X-Name"), CefString(request->GetURL().ToWString() + L"#中"));
  request->SetHeaderMap(headers);
  return false;
}

TEST_F(WebhostTest, TheHeaderHookSeesEachRequestAndItsHeadersLeaveWithIt) {
  // The counter is shared by the whole file, so it is reset before use.
  hookCalls = 0;
  Owner owner;
  Owner other;
  int id = Create(&owner);
  int otherId = Create(&other);
  OnUi([&] { client_->RegModifyHeaderCallback_Pub(&AddTestHeader); });  // `other`'s browser

  Headers headers{{"Accept", "text/html"}, {"Appversion", "old"}};
  // The hook belongs to one browser. This call must leave the headers as they are, because the
  // next call starts from the same vector.
  EXPECT_FALSE(kelweb::CallHeaderHook(id, "https://pages.test/a", &headers)) << "no hook there";
  EXPECT_EQ(hookCalls, 0);

  ASSERT_TRUE(kelweb::CallHeaderHook(otherId, "https://pages.test/b?q=1", &headers));
  EXPECT_EQ(hookCalls, 1);
  // A multimap: the header the request carried stays beside the added one.
  EXPECT_EQ(headers, (Headers{{"Accept", "text/html"},
                              {"Appversion", "old"},
                              {"Appversion", "PC;RCS-1.X"},
                              {"X-Name", "https://pages.test/b?q=1#中"}}));

  // Registering null removes the hook, after which the call answers false and the headers stay as
  // given.
  OnUi([&] { client_->RegModifyHeaderCallback_Pub(nullptr); });
  Headers untouched{{"Accept", "*/*"}};
  EXPECT_FALSE(kelweb::CallHeaderHook(otherId, "https://pages.test/b", &untouched));
  EXPECT_EQ(hookCalls, 1) << "a removed hook is not called";
  EXPECT_EQ(untouched, (Headers{{"Accept", "*/*"}}));
}

TEST_F(WebhostTest, ADestroyedBrowsersQueuedEventsAndAnswersNeverReachItsOwner) {
  auto owner = std::make_unique<Owner>();
  int id = Create(owner.get());
  ASSERT_NE(id, 0);
  bool answered = false;
  OnUi([&] {
    // The question is asked before the destroying task, so it is pending when AnswerValueQuestion
    // is called there.
    client_->GetHtmlValue(
        L"name",
        [](const std::vector<std::wstring>&, void* flag) { *static_cast<bool*>(flag) = true; },
        &answered);
  });
  // Queued behind one running UI task that destroys the browser before they come up.
  OnUi([&] {
    ASSERT_TRUE(kelweb::RaiseEvent(id, UI::CEF_EVT_SHOW_PAGE, {}));
    ASSERT_TRUE(kelweb::AnswerValueQuestion(id, {L"v"}));
    ASSERT_TRUE(
        kelweb::RaiseEvent(id, UI::CEF_EVT_TITLE, {EventArg(), EventArg(), EventArg::Text(L"t")}));
    ASSERT_TRUE(GetICefApplication()->DestroyBrowser(owner.get()));
    owner.reset();  // the owner is gone: a delivery would be a use after free
  });
  kelhost::WaitIdle();
  EXPECT_FALSE(answered);
  EXPECT_FALSE(kelweb::RaiseEvent(id, UI::CEF_EVT_TITLE, {})) << "destroyed";
  // The record outlives the browser: it can still be read by id, with alive turned false.
  kelweb::BrowserRecord record;
  ASSERT_TRUE(kelweb::ReadBrowser(id, &record));
  EXPECT_FALSE(record.alive);
}

// The owner's address is the same for both browsers, so delivery must go by browser id. Matching
// on the owner alone would hand it the first browser's SHOW_PAGE event.
TEST_F(WebhostTest, ANewBrowserForTheSameOwnerGetsOnlyItsOwnEvents) {
  Owner owner;
  int first = Create(&owner);
  OnUi([&] {
    ASSERT_TRUE(kelweb::RaiseEvent(first, UI::CEF_EVT_SHOW_PAGE, {}));
    ASSERT_TRUE(GetICefApplication()->DestroyBrowser(&owner));
    UI::ICefClient* client = nullptr;
    ASSERT_TRUE(GetICefApplication()->CreateBrowser(&owner, L"", nullptr, &client, nullptr));
  });
  int second = kelweb::BrowserOf(&owner);
  EXPECT_NE(second, first);
  ASSERT_TRUE(kelweb::RaiseEvent(second, UI::CEF_EVT_CONTEXT_MENU, {}));
  kelhost::WaitIdle();
  std::vector<Received> got = ReceivedBy(owner);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].id, UI::CEF_EVT_CONTEXT_MENU);
}

TEST_F(WebhostTest, BadInputIsAnsweredAsFailure) {
  Owner owner;
  Owner taken;
  ASSERT_NE(Create(&taken), 0);
  UI::ICefApplication* app = GetICefApplication();
  // A non-null marker that is never dereferenced. It shows that a refused call writes null to its
  // out parameters instead of leaving them alone.
  UI::ICefClient* browser = reinterpret_cast<UI::ICefClient*>(1);
  UI::ICefOsr* view = reinterpret_cast<UI::ICefOsr*>(1);

  // Off the UI thread: refused.
  EXPECT_FALSE(app->CreateBrowser(&owner, L"u", nullptr, &browser, &view));
  EXPECT_EQ(browser, nullptr);
  EXPECT_EQ(view, nullptr);
  EXPECT_FALSE(app->DestroyBrowser(&taken));

  OnUi([&] {
    struct Case {
      const char* name;
      UI::ICefBrowserCallback* callback;
      UI::ICefClient** browser;
    };
    UI::ICefClient* out = nullptr;
    // Each case has exactly one thing wrong. The marker is set again every round, since the round
    // before may have nulled it, and a case without an out pointer skips that check.
    for (const Case& c :
         {Case{"null callback", nullptr, &out}, Case{"null browser out", &owner, nullptr},
          Case{"owner has a browser", &taken, &out}}) {
      out = reinterpret_cast<UI::ICefClient*>(1);
      EXPECT_FALSE(app->CreateBrowser(c.callback, L"u", nullptr, c.browser, nullptr)) << c.name;
      if (c.browser) {
        EXPECT_EQ(out, nullptr) << c.name;
      }
    }
    EXPECT_FALSE(app->DestroyBrowser(nullptr));
    EXPECT_FALSE(app->DestroyBrowser(&owner)) << "unknown owner";
    // client_ is the browser of `taken`. Its record is read below to show that none of these calls
    // left a URL or a script behind, the empty script included.
    EXPECT_FALSE(client_->LoadUrl(nullptr));
    EXPECT_FALSE(client_->LoadRequest(nullptr));
    client_->ExecuteJavaScript(nullptr);
    client_->ExecuteJavaScript(L"");
    client_->SetRect(nullptr);
    client_->GetJSValue(nullptr);
  });
  kelweb::BrowserRecord record;
  ASSERT_TRUE(kelweb::ReadBrowser(kelweb::BrowserOf(&taken), &record));
  EXPECT_TRUE(record.loadedUrls.empty());
  EXPECT_TRUE(record.scripts.empty());
  EXPECT_FALSE(CreateCefRequest(nullptr));

  // 999 is used as the id of no browser; each function that takes an id must answer false for it.
  EXPECT_FALSE(kelweb::RaiseEvent(999, UI::CEF_EVT_TITLE, {}));
  EXPECT_FALSE(
      kelweb::RaiseEvent(kelweb::BrowserOf(&taken), UI::CEF_EVT_TITLE, std::vector<EventArg>(6)));
  Headers headers;
  EXPECT_FALSE(kelweb::CallHeaderHook(999, "u", &headers));
  EXPECT_FALSE(kelweb::ReadBrowser(999, &record));
  EXPECT_FALSE(kelweb::AnswerValueQuestion(999, {}));
  EXPECT_EQ(kelweb::BrowserOf(nullptr), 0);
}

TEST_F(WebhostTest, TheEngineRecordsWhatItsBrowsersWereAskedInOrder) {
  Owner owner;
  int id = Create(&owner, L"https://pages.test/start", /*offscreen=*/true);
  ASSERT_NE(id, 0);
  // Must be set before the load of that URL further down, which is to fail.
  kelweb::SetUrlFails(L"https://pages.test/down", true);
  std::wstring jsValue;
  OnUi([&] {
    // The client and the view are two interfaces of one object, so a cross-cast from client_ must
    // give the address that CreateBrowser handed out.
    EXPECT_EQ(static_cast<void*>(view_),
              static_cast<void*>(static_cast<UI::ICefOsr*>(dynamic_cast<UI::ICefOsr*>(client_))));
    EXPECT_EQ(client_->GetCefWindowHandle(), nullptr);
    EXPECT_TRUE(client_->LoadUrl(L"https://pages.test/one"));
    client_->ExecuteJavaScript(L"TM._api_._run_callback_('1', 200, 'ok', {});");
    client_->GoBack();
    client_->Reload();
    CefRefPtr<CefRequest> request = CefRequest::Create();
    request->SetURL("https://pages.test/post");
    request->SetMethod("POST");
    // Two headers of one name: the map is a multimap, and both must reach the record.
    CefRequest::HeaderMap headers{{"A", "1"}, {"A", "2"}};
    request->SetHeaderMap(headers);
    EXPECT_TRUE(client_->LoadRequest(request.get()));
    // Still answers true: the failure is reported later as a LOAD_FAILED event, not through the
    // result.
    EXPECT_TRUE(client_->LoadUrl(L"https://pages.test/down"));
    RECT area{0, 0, 300, 200};
    view_->SetRect(&area);
    view_->VisibleChanged(false);
    client_->SetZoomLevel(2.5);
    client_->EnableConsoleLog(true);
    // Characters that would end or alter a string literal if they went in raw. The name q" must
    // appear in the script as "q\"" and the value a\b as "a\\b".
    client_->SetHtmlValue(L"q\"", L"value", L"a\\b");
    UI::CEF_GET_JS_ARGS args;
    args.script = L"document.title";
    args.callback = [](const wchar_t* value, void* out) {
      *static_cast<std::wstring*>(out) = value;
    };
    // The answer is written through this pointer after the task has ended, so jsValue has to
    // outlive the wait for idle below.
    args.context = &jsValue;
    client_->GetJSValue(&args);
  });
  // The callback takes a single value, so it gets the first of the list and the second is dropped.
  ASSERT_TRUE(kelweb::AnswerValueQuestion(id, {L"Title", L"ignored"}));
  kelhost::WaitIdle();
  OnUi([&] { EXPECT_EQ(jsValue, L"Title"); });

  kelweb::BrowserRecord record;
  ASSERT_TRUE(kelweb::ReadBrowser(id, &record));
  EXPECT_TRUE(record.alive);
  EXPECT_TRUE(record.offscreen);
  EXPECT_EQ(record.initialUrl, L"https://pages.test/start");
  // LoadUrl and LoadRequest share one list in call order. The initial URL is kept apart from it,
  // and the failed load is listed too.
  EXPECT_EQ(record.loadedUrls,
            (std::vector<std::wstring>{L"https://pages.test/one", L"https://pages.test/post",
                                       L"https://pages.test/down"}));
  ASSERT_EQ(record.loadedRequests.size(), 1u);
  EXPECT_EQ(record.loadedRequests[0].method, "POST");
  EXPECT_EQ(record.loadedRequests[0].headers, (Headers{{"A", "1"}, {"A", "2"}}));
  EXPECT_EQ(record.navigations, (std::vector<kelweb::Navigation>{kelweb::Navigation::Back,
                                                                 kelweb::Navigation::Reload}));
  // One script from ExecuteJavaScript and one built by SetHtmlValue. The GetJSValue question is
  // not among them.
  ASSERT_EQ(record.scripts.size(), 2u);
  EXPECT_EQ(record.scripts[0], L"TM._api_._run_callback_('1', 200, 'ok', {});");
  // Names and values go into the script as string literals, never as script text.
  EXPECT_NE(record.scripts[1].find(L"\"q\\\"\""), std::wstring::npos)
      << std::string(record.scripts[1].begin(), record.scripts[1].end());
  EXPECT_NE(record.scripts[1].find(L"\"a\\\\b\""), std::wstring::npos);
  EXPECT_TRUE(record.valueQuestions.empty());
  EXPECT_EQ(record.placement.rect.right, 300);
  EXPECT_FALSE(record.placement.visible);
  EXPECT_DOUBLE_EQ(record.placement.zoom, 2.5);
  EXPECT_TRUE(record.placement.consoleLog);

  // The failing URL's load raised the failure with the URL.
  std::vector<Received> got = ReceivedBy(owner);
  // One event in all, so the loads that succeeded raised nothing. Argument 1 holds the number,
  // argument 3 the URL.
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].id, UI::CEF_EVT_LOAD_FAILED);
  EXPECT_EQ(got[0].words[0], -105);
  EXPECT_EQ(got[0].texts[2], L"https://pages.test/down");
}

TEST_F(WebhostTest, UnansweredValueQuestionsStayBoundedAndTheNewestAreAnswered) {
  Owner owner;
  int id = Create(&owner);
  std::vector<std::wstring> answers;
  OnUi([&] {
    for (int n = 0; n < 300; ++n) {
      std::wstring script = L"q" + std::to_wstring(n);
      UI::CEF_GET_JS_ARGS args;
      // The string dies at the end of each round, so the engine must keep its own copy of the text
      // for the record to show it later.
      args.script = script.c_str();
      args.callback = [](const wchar_t* value, void* out) {
        static_cast<std::vector<std::wstring>*>(out)->push_back(value);
      };
      args.context = &answers;
      client_->GetJSValue(&args);
    }
  });
  kelweb::BrowserRecord record;
  ASSERT_TRUE(kelweb::ReadBrowser(id, &record));
  // With 300 asked and 256 kept, the oldest 44, q0 to q43, are dropped, which leaves q44 at the
  // front.
  ASSERT_EQ(record.valueQuestions.size(), 256u);
  EXPECT_EQ(record.valueQuestions.front(), L"q44");
  // One answer goes to the oldest question still kept. The vector holding nothing else shows that
  // dropped questions never have their callback run.
  ASSERT_TRUE(kelweb::AnswerValueQuestion(id, {L"a44"}));
  kelhost::WaitIdle();
  OnUi([&] { EXPECT_EQ(answers, std::vector<std::wstring>{L"a44"}); });
}

TEST_F(WebhostTest, DevToolsFollowTheirAvailability) {
  Owner owner;
  int id = Create(&owner);
  bool supported = false;
  kelweb::BrowserRecord record;
  // The order matters: the second round begins with the tools opened by the first, so the false
  // expected there shows that they do not stay open.
  for (bool available : {true, false}) {
    kelweb::SetDevToolsAvailable(available);
    EXPECT_EQ(kelweb::DevToolsAvailable(), available);
    OnUi([&] {
      supported = client_->IsSuppetDevTools();
      client_->OpenDevTools();
    });
    EXPECT_EQ(supported, available);
    ASSERT_TRUE(kelweb::ReadBrowser(id, &record));
    EXPECT_EQ(record.devToolsOpen, available);
  }
}

TEST_F(WebhostTest, UnloadBrowserDestroysEveryBrowser) {
  Owner a;
  Owner b;
  int first = Create(&a);
  int second = Create(&b);
  ASSERT_TRUE(kelweb::RaiseEvent(first, UI::CEF_EVT_SHOW_PAGE, {}));
  // Called from the test's own thread, where DestroyBrowser would refuse. The event raised just
  // before is already queued and still reaches its owner.
  UI::ICefApplication::UnloadBrowser();
  kelhost::WaitIdle();
  EXPECT_EQ(ReceivedBy(a).size(), 1u) << "raised before the unload, delivered before it";
  EXPECT_EQ(kelweb::BrowserOf(&a), 0);
  EXPECT_EQ(kelweb::BrowserOf(&b), 0);
  EXPECT_FALSE(kelweb::RaiseEvent(second, UI::CEF_EVT_SHOW_PAGE, {}));
}

TEST(CefTypes, StringsConvertBetweenUtf8WideAndUtf16) {
  struct Case {
    const char* name;
    CefString made;
    std::u16string units;
    std::string utf8;
  };
  // U+1F600 covers characters beyond 16 bits: four bytes in UTF-8, the pair D83D DE00 in UTF-16.
  // The byte FF is never valid UTF-8 and becomes U+FFFD, or EF BF BD. The zero case passes a
  // length of 3, as a plain literal would end after the a.
  const Case cases[] = {
      {"utf-8", CefString("a中\xF0\x9F\x98\x80"), u"a中\U0001F600", "a中\xF0\x9F\x98\x80"},
      {"wide", CefString(std::wstring{L'a', 0x4E2D, 0xD83D, 0xDE00}), u"a中\U0001F600",
       "a中\xF0\x9F\x98\x80"},
      {"null utf-8", CefString(static_cast<const char*>(nullptr)), u"", ""},
      {"null wide", CefString(static_cast<const wchar_t*>(nullptr)), u"", ""},
      {"ill-formed utf-8", CefString("a\xFF"), u"a\uFFFD", "a\xEF\xBF\xBD"},
      {"zero inside", CefString(std::string("a\0b", 3)), std::u16string(u"a\0b", 3),
       std::string("a\0b", 3)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.made.ToString16(), c.units) << c.name;
    EXPECT_EQ(c.made.ToString(), c.utf8) << c.name;
    // A round trip through wide text must give an equal string, for the null and replaced inputs
    // as well.
    EXPECT_EQ(CefString(c.made.ToWString()), c.made) << c.name;
  }
}

TEST(CefTypes, RequestsAreReferenceCounted) {
  UI::ICefRequest* request = nullptr;
  // The caller receives the request with one reference of its own and must give it back with
  // Release.
  ASSERT_TRUE(CreateCefRequest(&request));
  EXPECT_TRUE(request->HasOneRef());
  EXPECT_EQ(request->GetMethod().ToString(), "GET");
  {
    CefRefPtr<CefRequest> held(request);
    EXPECT_FALSE(request->HasOneRef());
    // Moving hands the reference over without adding one and empties the source. When the scope
    // ends only `moved` releases, and the caller's reference is left.
    CefRefPtr<CefRequest> moved(std::move(held));
    EXPECT_FALSE(held);
  }
  // Release answers true when it drops the last reference; the request must not be touched after
  // this.
  EXPECT_TRUE(request->Release()) << "the caller's reference was the last";
}

}  // namespace
