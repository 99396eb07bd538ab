// The browser control: creation from a layout, the browser it makes (windowed or off
// screen), loading and failed pages, loads, the ajax answer, switches handed to the
// browser, the developer tools and the reload button.
#include <string>
#include <vector>

#include "webpage/browserctl/tests/CefCtrlFixture.h"

namespace cefctrl_test {
namespace {

using kelweb::EventArg;

TEST_F(CefCtrlTest, LayoutMakesTheControlWhoseFirstLoadCreatesAPlacedBrowser) {
  MakePage({"cef.osr='1' cef.aero.roundcorner='1,2,3,4'", true});
  // No browser until the first load.
  EXPECT_TRUE(kelweb::Browsers().empty());
  EXPECT_EQ(BrowserId(), 0);
  Ui([&] { EXPECT_TRUE(page_->GetUrl().empty()); });

  LoadUrl(L"https://pages.example/index.html");
  const kelweb::BrowserRecord record = Record();
  EXPECT_TRUE(record.alive);
  EXPECT_TRUE(record.offscreen);
  EXPECT_EQ(record.parent, window_);
  EXPECT_EQ(record.initialUrl, L"https://pages.example/index.html");
  EXPECT_EQ(record.loadedUrls, std::vector<std::wstring>{L"https://pages.example/index.html"});
  // Round corners from the layout, the area of the control in the window.
  EXPECT_EQ(record.placement.corners.left, 1);
  EXPECT_EQ(record.placement.corners.bottom, 4);
  EXPECT_EQ(record.placement.rect.left, 15);
  EXPECT_EQ(record.placement.rect.top, 25);
  EXPECT_EQ(record.placement.rect.right, 515);
  EXPECT_EQ(record.placement.rect.bottom, 325);
  EXPECT_FALSE(record.headerHook);
  ASSERT_EQ(owner_.Codes(), std::vector<UINT>{UI::CEFCTRL_NOTIFY_LOAD_START});
  EXPECT_EQ(owner_.notices[0].sender, page_);
  EXPECT_EQ(owner_.notices[0].wParam, reinterpret_cast<WPARAM>(page_));
  EXPECT_EQ(owner_.notices[0].lParam, 0);
  Ui([&] { EXPECT_EQ(page_->GetUrl(), L"https://pages.example/index.html"); });

  // A second load reuses the browser.
  LoadUrl(L"https://pages.example/two.html");
  EXPECT_EQ(kelweb::Browsers().size(), 1u);
  EXPECT_EQ(Record().loadedUrls.size(), 2u);

  // The size follows the control; hiding its parent hides the page.
  Ui([&] {
    const RECT moved{0, 0, 300, 200};
    page_->SetObjectPos(&moved, 0);
    Find(L"holder")->SetVisible(false, false);
  });
  EXPECT_EQ(Record().placement.rect.right, 310);
  EXPECT_FALSE(Record().placement.visible);

  // The layout's end destroys the browser.
  const int id = BrowserId();
  Ui([&] {
    DestroyWindow(window_);
    window_ = nullptr;
  });
  kelweb::BrowserRecord gone;
  ASSERT_TRUE(kelweb::ReadBrowser(id, &gone));
  EXPECT_FALSE(gone.alive);
}

TEST_F(CefCtrlTest, CopiesShareTheImplementationWithoutOwningIt) {
  MakePage({"", true});
  LoadUrl(L"https://pages.example/");
  Ui([&] {
    {
      UI::ICefCtrl copy(*page_);
      EXPECT_EQ(copy.GetImpl(), page_->GetImpl());
      UI::ICefCtrl assigned;
      assigned.CreateImpl(nullptr, 0);  // owns one of its own until the assignment
      assigned = *page_;
      EXPECT_EQ(assigned.GetImpl(), page_->GetImpl());
      EXPECT_EQ(assigned.GetUrl(), L"https://pages.example/");
    }
    // The copies are gone; the control's implementation and browser are not.
    EXPECT_EQ(page_->GetUrl(), L"https://pages.example/");
  });
  EXPECT_NE(BrowserId(), 0);
  LoadUrl(L"https://pages.example/after");
  EXPECT_EQ(Record().loadedUrls.back(), L"https://pages.example/after");
}

TEST_F(CefCtrlTest, RegistrationNeedsTheApplication) {
  EXPECT_FALSE(RegisterUIObject(nullptr));
  Ui([] { EXPECT_TRUE(Webpanel_RegisterUIObject(GetUIApplication())); });
}

TEST_F(CefCtrlTest, BrowserIsOffScreenWhenAskedOrWhenTheWindowDoesNotClipChildren) {
  struct Case {
    const char* name;
    const char* attributes;
    bool clipChildren;
    bool offscreen;
  };
  const std::vector<Case> cases = {
      {"windowed", "", true, false},
      {"osr switch off", "cef.osr='0'", true, false},
      {"window does not clip", "", false, true},
      {"osr switch", "cef.osr='1'", true, true},
      {"osr switch, no clipping", "cef.osr='1'", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakePage({c.attributes, c.clipChildren});
    LoadUrl(L"https://pages.example/");
    EXPECT_EQ(Record().offscreen, c.offscreen);
    Ui([&] {
      EXPECT_EQ(page_->GetCefWindow(), nullptr);  // the recording engine has no page windows
      DestroyWindow(window_);
      window_ = nullptr;
    });
  }
}

TEST_F(CefCtrlTest, LoadingAndFailedPagesFollowTheLoad) {
  MakePage({"", true});
  UI::IObject* holder = Find(L"holder");
  Ui([&] {
    page_->SetLoaddingPage(Find(L"loading"));
    page_->SetFailedPage(Find(L"failed"));
  });
  const int updatesBefore = UpdateCount(holder);
  LoadUrl(L"https://pages.example/");
  EXPECT_FALSE(Visible(L"page"));
  EXPECT_TRUE(Visible(L"loading"));
  EXPECT_FALSE(Visible(L"failed"));
  EXPECT_EQ(UpdateCount(holder), updatesBefore + 1);

  Raise(UI::CEF_EVT_LOAD_FAILED,
        {EventArg::Int(-105), {}, EventArg::Text(L"https://pages.example/")});
  EXPECT_FALSE(Visible(L"page"));
  EXPECT_FALSE(Visible(L"loading"));
  EXPECT_TRUE(Visible(L"failed"));
  EXPECT_EQ(UpdateCount(holder), updatesBefore + 2);

  // A reload shows the loading page again; the page shown ends both.
  Ui([&] { page_->Reload(false); });
  EXPECT_TRUE(Visible(L"loading"));
  EXPECT_FALSE(Visible(L"failed"));
  Raise(UI::CEF_EVT_SHOW_PAGE);
  EXPECT_TRUE(Visible(L"page"));
  EXPECT_FALSE(Visible(L"loading"));
  EXPECT_FALSE(Visible(L"failed"));
  EXPECT_EQ(Record().navigations, std::vector<kelweb::Navigation>{kelweb::Navigation::Reload});
  EXPECT_EQ(owner_.Codes(),
            (std::vector<UINT>{UI::CEFCTRL_NOTIFY_LOAD_START, UI::CEFCTRL_NOTIFY_LOAD_FAILED,
                               UI::CEFCTRL_NOTIFY_LOAD_START}));
}

TEST_F(CefCtrlTest, FailedPageUrlLoadsOncePerLoad) {
  const std::wstring kPage = L"https://pages.example/app";
  const std::wstring kFailed = L"file:///failed.html";
  constexpr UINT kStart = UI::CEFCTRL_NOTIFY_LOAD_START;
  constexpr UINT kFailedCode = UI::CEFCTRL_NOTIFY_LOAD_FAILED;
  struct Case {
    const char* name;
    std::wstring failedUrl;
    bool failedUrlFails;
    std::vector<std::wstring> loaded;
    std::vector<UINT> codes;
  };
  const std::vector<Case> cases = {
      {"no failed page", L"", false, {kPage}, {kStart, kFailedCode}},
      {"failed page URL", kFailed, false, {kPage, kFailed}, {kStart, kStart, kFailedCode}},
      // The failed page failing too must not load it again and again.
      {"failed page URL fails too",
       kFailed,
       true,
       {kPage, kFailed},
       {kStart, kStart, kFailedCode, kFailedCode}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakePage({"", true});
    owner_.notices.clear();
    kelweb::SetUrlFails(kPage, true);
    kelweb::SetUrlFails(kFailed, c.failedUrlFails);
    Ui([&] { page_->SetFailedPage(c.failedUrl.c_str()); });
    LoadUrl(kPage);
    EXPECT_EQ(Record().loadedUrls, c.loaded);
    EXPECT_EQ(owner_.Codes(), c.codes);
    Ui([&] { EXPECT_EQ(page_->GetUrl(), c.loaded.back()); });
    // The next load the caller asks for may show the failed page again.
    LoadUrl(kPage);
    EXPECT_EQ(Record().loadedUrls.size(), 2 * c.loaded.size());
    Ui([&] {
      DestroyWindow(window_);
      window_ = nullptr;
    });
    kelweb::SetUrlFails(kPage, false);
    kelweb::SetUrlFails(kFailed, false);
  }
}

TEST_F(CefCtrlTest, LoadRequestAndNavigationGoToTheBrowser) {
  MakePage({"", true});
  Ui([&] {
    // Without a browser nothing happens, and nothing fails.
    page_->GoBack();
    page_->ExecuteJavaScript(L"1");
    EXPECT_FALSE(page_->IsSuppetDevTools());
    UI::ICefRequest* request = nullptr;
    UI::ICefCtrl::CreateRequest(&request);
    ASSERT_NE(request, nullptr);
    request->SetURL(CefString(L"https://pages.example/post"));
    request->SetMethod(CefString("POST"));
    EXPECT_TRUE(page_->LoadRequest(request));
    request->Release();
    EXPECT_EQ(page_->GetUrl(), L"about:blank");
    page_->Reload(true);
    page_->GoForward();
    page_->StopLoad();
    page_->Print();
    page_->ExecuteJavaScript(L"window.x = 1;");
    page_->ExecuteJavaScript(nullptr);
  });
  const kelweb::BrowserRecord record = Record();
  EXPECT_EQ(record.initialUrl, L"about:blank");
  ASSERT_EQ(record.loadedRequests.size(), 1u);
  EXPECT_EQ(record.loadedRequests[0].url, "https://pages.example/post");
  EXPECT_EQ(record.loadedRequests[0].method, "POST");
  EXPECT_EQ(record.navigations,
            (std::vector<kelweb::Navigation>{kelweb::Navigation::Back, kelweb::Navigation::Forward,
                                             kelweb::Navigation::Stop, kelweb::Navigation::Print}));
  EXPECT_EQ(record.scripts, std::vector<std::wstring>{L"window.x = 1;"});
  EXPECT_EQ(owner_.Codes(),
            (std::vector<UINT>{UI::CEFCTRL_NOTIFY_LOAD_START, UI::CEFCTRL_NOTIFY_LOAD_START}));

  // Destroyed, the control is as before its first load; the next load makes a new one.
  const int first = BrowserId();
  Ui([&] { page_->DestroyBrowser(); });
  EXPECT_EQ(BrowserId(), 0);
  LoadUrl(L"https://pages.example/again");
  EXPECT_NE(BrowserId(), first);
  EXPECT_NE(BrowserId(), 0);
}

TEST_F(CefCtrlTest, LoadUrlLogsTheUrlWithoutQueryFragmentOrCredentials) {
  MakePage({"", true});
  kelhost::TakeLogLines();
  struct Case {
    const wchar_t* url;
    std::string logged;
  };
  const std::vector<Case> cases = {
      {L"https://pages.example/app?token=SECRET1&x=1", "https://pages.example/app"},
      {L"https://pages.example/app#token=SECRET2", "https://pages.example/app"},
      {L"https://user:SECRET3@pages.example/app", "https://pages.example/app"},
      {L"https://pages.example/plain", "https://pages.example/plain"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.logged);
    LoadUrl(c.url);
    const std::vector<kelhost::LogLine> lines = kelhost::TakeLogLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "[CEF]--[LoadUrl]--Url:" + c.logged);
    EXPECT_EQ(lines[0].function, "UI::ICefCtrl::LoadUrl");
    EXPECT_EQ(lines[0].source, "Src\\icefctrl");
    EXPECT_EQ(lines[0].line, 13);
    EXPECT_EQ(lines[0].level, 1);
    EXPECT_EQ(lines[0].text.find("SECRET"), std::string::npos);
  }
  // A null URL is refused and not logged.
  Ui([&] { EXPECT_FALSE(page_->LoadUrl(nullptr)); });
  EXPECT_TRUE(kelhost::TakeLogLines().empty());
}

TEST_F(CefCtrlTest, AjaxAnswerIsComposedByteForByte) {
  struct Case {
    const char* name;
    long id;
    long status;
    const wchar_t* txt;
    const wchar_t* json;
    std::vector<std::wstring> scripts;
  };
  const std::vector<Case> cases = {
      {"id 0 runs nothing", 0, 200, L"ok", L"{}", {}},
      {"plain",
       7,
       200,
       L"ok",
       L"{\"a\":1}",
       {L"TM._api_._run_callback_('7', 200, 'ok', {\"a\":1});"}},
      {"null json", 8, 500, L"bad", nullptr, {L"TM._api_._run_callback_('8', 500, 'bad', {});"}},
      {"empty json", 9, 100, L"", L"", {L"TM._api_._run_callback_('9', 100, '', {});"}},
      {"null txt", 10, 200, nullptr, L"[1,2]", {L"TM._api_._run_callback_('10', 200, '', [1,2]);"}},
      {"apostrophes dropped",
       11,
       200,
       L"it's 'quoted'",
       L"{\"k\":\"v'\"}",
       {L"TM._api_._run_callback_('11', 200, 'its quoted', {\"k\":\"v'\"});"}},
      {"negative id", -3, -1, L"x", L"null", {L"TM._api_._run_callback_('-3', -1, 'x', null);"}},
  };
  MakePage({"", true});
  // Without a browser the answer is dropped.
  Ui([&] { page_->SendAjaxResponse(1, 200, L"ok", L"{}"); });
  EXPECT_TRUE(kelweb::Browsers().empty());
  LoadUrl(L"https://pages.example/");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t before = Record().scripts.size();
    Ui([&] { page_->SendAjaxResponse(c.id, c.status, c.txt, c.json); });
    const std::vector<std::wstring> scripts = Record().scripts;
    EXPECT_EQ(std::vector<std::wstring>(scripts.begin() + static_cast<long>(before), scripts.end()),
              c.scripts);
  }
}

bool AddHeader(CefRefPtr<CefRequest> request) {
  CefRequest::HeaderMap headers;
  request->GetHeaderMap(headers);
  headers.emplace(CefString("X-Test"), CefString("1"));
  request->SetHeaderMap(headers);
  return true;
}

TEST_F(CefCtrlTest, HeaderHookTakesEffectForTheNextBrowserWhileSwitchesApplyAtOnce) {
  MakePage({"", true});
  Ui([&] {
    page_->EnableConsoleLog(true);
    page_->HookFileDropEvent();
  });
  LoadUrl(L"https://pages.example/");
  kelweb::BrowserRecord record = Record();
  EXPECT_TRUE(record.placement.consoleLog);
  EXPECT_TRUE(record.placement.fileDrop);

  // Registered after creation: not on this browser; the console switch is.
  Ui([&] {
    page_->RegModifyHeaderCallback_Pub(&AddHeader);
    page_->EnableConsoleLog(false);
  });
  record = Record();
  EXPECT_FALSE(record.headerHook);
  EXPECT_FALSE(record.placement.consoleLog);
  std::vector<std::pair<std::string, std::string>> headers;
  EXPECT_FALSE(kelweb::CallHeaderHook(BrowserId(), "https://pages.example/a", &headers));

  // The next browser gets the hook.
  Ui([&] { page_->DestroyBrowser(); });
  LoadUrl(L"https://pages.example/");
  EXPECT_TRUE(Record().headerHook);
  ASSERT_TRUE(kelweb::CallHeaderHook(BrowserId(), "https://pages.example/a", &headers));
  ASSERT_EQ(headers.size(), 1u);
  EXPECT_EQ(headers[0].first, "X-Test");
}

TEST_F(CefCtrlTest, DevToolsNeedBrowserEngineAndHost) {
  struct Case {
    const char* name;
    bool load;
    bool available;
    bool allowed;
    bool expected;
  };
  const std::vector<Case> cases = {
      {"all", true, true, true, true},
      {"no browser", false, true, true, false},
      {"engine offers none", true, false, true, false},
      {"host forbids", true, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakePage({"", true});
    kelweb::SetDevToolsAvailable(c.available);
    kelhost::SetShowDevTools(c.allowed);
    if (c.load)
      LoadUrl(L"https://pages.example/");
    Ui([&] {
      EXPECT_EQ(page_->IsSuppetDevTools(), c.expected);
      page_->OpenDevTools();
    });
    if (c.load && c.available) {
      EXPECT_TRUE(Record().devToolsOpen);
      Ui([&] { page_->CloseDevTools(); });
      EXPECT_FALSE(Record().devToolsOpen);
    }
    Ui([&] {
      DestroyWindow(window_);
      window_ = nullptr;
    });
  }
}

TEST_F(CefCtrlTest, ReloadButtonReloadsThePage) {
  MakePage({"", true});
  LoadUrl(L"https://pages.example/");
  owner_.notices.clear();
  UI::IObject* button = Find(L"reload");
  Ui([&] { page_->SetReloadButton(button); });
  kelui::Click(button);
  EXPECT_EQ(Record().navigations, std::vector<kelweb::Navigation>{kelweb::Navigation::Reload});
  EXPECT_EQ(owner_.Codes(), std::vector<UINT>{UI::CEFCTRL_NOTIFY_LOAD_START});
}

TEST_F(CefCtrlTest, OffScreenMessagesAfterTheBrowserWentTouchNothing) {
  MakePage({"cef.osr='1'", true});
  LoadUrl(L"https://pages.example/");
  Ui([&] {
    auto* dc = reinterpret_cast<HDC>(static_cast<uintptr_t>(0x4DC));
    EXPECT_EQ(UI::UISendMessage(page_, WM_PAINT, reinterpret_cast<WPARAM>(dc), 0), 1);
    page_->DestroyBrowser();
    // The view ended with its browser: painting and sizing must not reach it.
    EXPECT_EQ(UI::UISendMessage(page_, WM_PAINT, reinterpret_cast<WPARAM>(dc), 0), 1);
    EXPECT_EQ(UI::UISendMessage(page_, WM_SIZE, 0, 0), 1);
    EXPECT_EQ(UI::UISendMessage(page_, 0x8E4064E, 0, 1), 0);
  });
}

}  // namespace
}  // namespace cefctrl_test
