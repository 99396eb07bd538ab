// The workbench page: its address and loads, the page's exec and ajax calls, the
// context menu, and what the plug-in registers and reports.
#include <cstring>
#include <string>
#include <vector>

#include "COrgdeskBiz.h"
#include "OrgdeskFixture.h"
#include "OrgdeskModule.h"
#include "framework/KelCompatibleEvent.h"
#include "platform/winuser/control/WinUserControl.h"
#include "widgetry/Menu.h"
#include "win32/GdiPlus.h"

namespace orgdesktest {

namespace {

// The "t" parameter of a loaded address.
std::string TParameter(const std::string& url) {
  // The search runs from the end because "t" is the last parameter: "?token=tok&t=5" gives "5",
  // and an earlier "t=" in the query is passed over.
  const size_t at = url.rfind("t=");
  return at == std::string::npos ? std::string() : url.substr(at + 2);
}

}  // namespace

TEST_F(OrgdeskFixture, InitializeRegistersThePageAndReportsItOnceWithoutLoadingIt) {
  Configure("http://127.0.0.1:8765/wb");
  // Drains what was recorded before, so the checks below count only what Initialize reports.
  kelhost::TakeUsageCounts();
  kelhost::TakeMetricboxEvents();
  Initialize();
  ASSERT_EQ(platform_.manager.registered.size(), 1u);
  EXPECT_EQ(platform_.manager.registered[0], Content());
  ASSERT_NE(UI()->Panel(), nullptr);
  EXPECT_NE(kelui::FindObject(container_, L"OrgdeskMainPanel"), nullptr);
  EXPECT_NE(UI()->Panel()->CefCtrl(), nullptr);
  EXPECT_EQ(PageBrowser(), 0) << "the page loads on activation, not before";
  kelui::ObjectInfo button;
  // The portrait button is looked up inside the container, so it exists only once the panel's
  // layout has been loaded there.
  ASSERT_TRUE(kelui::ReadObject(kelui::FindObject(container_, L"CirclePortraitButton"), &button));
  ASSERT_NE(button.portrait, nullptr);
  EXPECT_EQ(button.portrait->Name(), L"Orgdesk.Orgdesk.ico");

  EXPECT_EQ(kelhost::TakeUsageCounts(), std::vector<std::string>{"workbench_tab"});
  const std::vector<kelhost::MetricboxEvent> events = kelhost::TakeMetricboxEvents();
  ASSERT_EQ(events.size(), 1u);
  // The literal equals kStatisticsWorkbenchTab, so changing that constant breaks this check.
  EXPECT_EQ(events[0].code, 0x0F010013);
  EXPECT_TRUE(events[0].text.empty());

  // A second Initialize keeps the panel (nothing reported again).
  UI::IObject* root = UI()->Panel()->GetRoot();
  Initialize();
  // An unchanged root pointer shows that the panel was kept and not rebuilt.
  EXPECT_EQ(UI()->Panel()->GetRoot(), root);
  EXPECT_TRUE(kelhost::TakeUsageCounts().empty());
}

TEST_F(OrgdeskFixture, WithoutThePlatformNothingIsMade) {
  // SetUp has already registered the platform double, so it must be taken out before Initialize
  // runs.
  kelhost::UnregisterPublisher("MainPlatform");
  Initialize();
  EXPECT_EQ(UI()->Panel(), nullptr);
}

TEST_F(OrgdeskFixture, UnInitializeDestroysThePageAndCreateContentMakesANewOne) {
  Configure("http://127.0.0.1:8765/wb");
  Initialize();
  // Teardown must clear both sides: the panel that COrgdeskUI answers and the object in the
  // container.
  OnUi([] { Content()->UnInitialize(); });
  EXPECT_EQ(UI()->Panel(), nullptr);
  EXPECT_EQ(kelui::FindObject(container_, L"OrgdeskMainPanel"), nullptr);
  UI::IObject* root = nullptr;
  // CreateContent has to work without a second Initialize. The search by name must then find the
  // very object it returned, which shows that the new panel hangs under the given parent.
  OnUi([&] { root = Content()->CreateContent(container_); });
  EXPECT_NE(root, nullptr);
  EXPECT_EQ(kelui::FindObject(container_, L"OrgdeskMainPanel"), root);
}

TEST_F(OrgdeskFixture, ThePluginsAnswerTheirFixedValues) {
  // The values are written as literals, so a change to kOrgdeskContentId or to the platform's
  // constants for content type (0) and placement (1) fails here.
  EXPECT_EQ(Content()->GetId(), 0x6593E6F6);
  EXPECT_STREQ(Content()->GetKey(), L"Orgdesk");
  EXPECT_STREQ(Content()->GetTitle(), L"工作台");
  EXPECT_EQ(Content()->GetContentType(), 0);
  EXPECT_EQ(Content()->GetPlacement(), 1);
  EXPECT_EQ(Content()->GetPluginKind(), 0);
  auto* side = orgdesk::OrgdeskMainLeftSidePlugin::Instance();
  // Each plug-in must lead back to the other's singleton, not to a second object.
  EXPECT_EQ(Content()->GetLeftSidePlugin(), side);
  EXPECT_EQ(side->GetContentPlugin(), Content());
  EXPECT_EQ(side->GetPluginKind(), 4);
  EXPECT_EQ(side->GetImageType(), 1);
  // The fixed answers 1 and 0 mean that no count is kept: references taken or released do not
  // affect the static objects.
  EXPECT_EQ(Content()->AddRef(), 1);
  EXPECT_EQ(Content()->Release(), 0);
}

TEST_F(OrgdeskFixture, SideBarImagesByState) {
  struct Case {
    int state;
    const wchar_t* image;  // null: no image
  };
  // States 0 to 3 cover both sizes in both looks; 4 and -1 lie just outside that range and must
  // reach the default branch, which gives no image.
  const Case cases[] = {
      {0, L"rcs.main.app.Orgdesk.bignormal"},
      {1, L"rcs.main.app.Orgdesk.bigselect"},
      {2, L"rcs.main.app.Orgdesk.bignormal"},
      {3, L"rcs.main.app.Orgdesk.bigselect"},
      {4, nullptr},
      {-1, nullptr},
  };
  auto* side = orgdesk::OrgdeskMainLeftSidePlugin::Instance();
  for (const Case& c : cases) {
    void* image = nullptr;
    // The image lookup goes through the UI kernel, so it runs on queue 1 while the checks stay on
    // the test's thread.
    OnUi([&] { image = side->GetImage(c.state); });
    if (!c.image) {
      EXPECT_EQ(image, nullptr) << "state " << c.state;
      continue;
    }
    ASSERT_NE(image, nullptr) << "state " << c.state;
    EXPECT_STREQ(static_cast<UI::IDUIImageBase*>(image)->GetName(), c.image) << "state " << c.state;
  }
}

// The address of each load, by the configured address and the token.
TEST_F(OrgdeskFixture, TheLoadedAddressCarriesTheEncodedTokenOnlyWhereItMayGo) {
  struct Case {
    const char* name;
    const char* configured;
    // The built-in server matters only where the configured address is empty; with both set, the
    // configured one would win.
    const char* defaultServer;
    const char* token;
    const char* expectedBeforeT;  // the address up to "t="
  };
  // In the encoded case each reserved character is escaped: + gives %2B, & gives %26, = gives %3D,
  // # gives %23, the space %20 and / gives %2F, while é gives its two UTF-8 bytes, %C3%A9. Where
  // the token is left out, "t" follows the "?" or "&" directly.
  const Case cases[] = {
      {"plain", "http://127.0.0.1:8765/wb", "", "Tk4711", "http://127.0.0.1:8765/wb?token=Tk4711&"},
      {"with a query", "http://127.0.0.1:8765/wb?a=1", "", "Tk4711",
       "http://127.0.0.1:8765/wb?a=1&token=Tk4711&"},
      {"token encoded", "http://localhost:9/wb", "", "a+b&c=d#e f/é",
       "http://localhost:9/wb?token=a%2Bb%26c%3Dd%23e%20f%2F%C3%A9&"},
      {"built-in server", "", "127.0.0.1:8123", "Tk4711",
       "http://127.0.0.1:8123/rcsoa/view/pc/pcIndex.jsp?token=Tk4711&"},
      {"built-in server elsewhere: no token", "", "wb.example.com:8080", "Tk4711",
       "http://wb.example.com:8080/rcsoa/view/pc/pcIndex.jsp?"},
      {"another scheme: no token", "ftp://files.example/wb?x=secret", "", "Tk4711",
       "ftp://files.example/wb?x=secret&"},
  };
  // Each round goes from Initialize to UnInitialize, so every case starts without a page.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Configure(c.configured);
    kelhost::SetServerSetting(orgdesk::kDefaultWorkbenchServerKey, c.defaultServer);
    logon_.token = c.token;
    Initialize();
    // Drops the lines logged by Initialize; only those of the page load are examined.
    kelhost::TakeLogLines();
    Activate();
    const std::vector<std::string> urls = LoadedUrls();
    ASSERT_EQ(urls.size(), 1u);
    const std::string& url = urls[0];
    // The clock is manual and does not move between the load and this check, so the tick can be
    // computed again. The cast matches the signed 32-bit parameter: a tick of 2147483648 would
    // appear as -2147483648.
    EXPECT_EQ(url, c.expectedBeforeT +
                       ("t=" + std::to_string(static_cast<int32_t>(kelhost::TickCount()))));
    // Looks at the latest GetToken call only, as kinds keeps growing across the cases.
    EXPECT_EQ(logon_.kinds.back(), -1);
    // The log never holds the token; a refused address is named by scheme and host.
    bool warned = false;
    for (const kelhost::LogLine& line : kelhost::TakeLogLines()) {
      EXPECT_EQ(line.text.find(c.token), std::string::npos) << line.text;
      EXPECT_EQ(line.text.find("secret"), std::string::npos) << line.text;
      if (line.text.find("without the token") != std::string::npos) {
        warned = true;
        // Scheme and host only: no path, no query.
        EXPECT_EQ(line.text.find("/rcsoa"), std::string::npos) << line.text;
        EXPECT_EQ(line.text.find("example/"), std::string::npos) << line.text;
      }
    }
    // Derived from the expected address: the ftp case has no "token=" in it, so a warning must
    // have been logged, while the plain case must log none.
    const bool refused = std::string(c.expectedBeforeT).find("token=") == std::string::npos;
    EXPECT_EQ(warned, refused);
    OnUi([] { Content()->UnInitialize(); });
    // Forgets this round's browser and its loads, so the next case again expects exactly one URL.
    kelweb::ClearRecords();
  }
}

TEST_F(LoadedOrgdeskFixture, EveryActivationLoadsANewAddress) {
  // The clock did not move: the second load still gets its own "t".
  Activate();
  // The move comes after the second load, so the first two loads share one tick and the third has
  // a later one.
  kelhost::AdvanceClock(1500);
  Activate();
  const std::vector<std::string> urls = LoadedUrls();
  // One load comes from the fixture's SetUp and two from the activations above.
  ASSERT_EQ(urls.size(), 3u);
  EXPECT_NE(TParameter(urls[0]), TParameter(urls[1]));
  EXPECT_NE(TParameter(urls[1]), TParameter(urls[2]));
  // The third load carries the plain clock value again; whatever kept the second apart from the
  // first does not add up over later loads.
  EXPECT_EQ(TParameter(urls[2]), std::to_string(static_cast<int32_t>(kelhost::TickCount())));
  // rfind with position 0 can match only at the start, so this is a prefix test.
  for (const std::string& url : urls)
    EXPECT_EQ(url.rfind(std::string(kWorkbench) + "?token=tok&t=", 0), 0u) << url;
}

TEST_F(LoadedOrgdeskFixture, NoTokenOrNoLogonPublisherLeavesThePageAsItWas) {
  // FakeLogon answers false for an empty token, which stands for a user whose token cannot be had.
  logon_.token.clear();
  Activate();
  // The one URL is the load made in SetUp; a failed activation must neither add a load nor replace
  // the page.
  EXPECT_EQ(LoadedUrls().size(), 1u);
  kelhost::UnregisterPublisher("logonV2");
  Activate();
  EXPECT_EQ(LoadedUrls().size(), 1u);
}

TEST_F(OrgdeskFixture, WithoutAnAddressNothingLoadsUntilTheSettingsNameOne) {
  Configure("");
  // Both sources of an address must be empty, or WorkbenchUrl would fall back to the built-in
  // server.
  kelhost::SetServerSetting(orgdesk::kDefaultWorkbenchServerKey, "");
  Initialize();
  Activate();
  EXPECT_EQ(PageBrowser(), 0);
  Configure("http://127.0.0.1:8765/wb");
  // WorkbenchUrl treats an empty stored address as not found, so this activation reads the
  // settings again and finds the new one.
  Activate();
  EXPECT_EQ(LoadedUrls().size(), 1u);
}

// Exec calls of the page, by module, command, text and JSON.
TEST_F(LoadedOrgdeskFixture, ExecCommands) {
  struct Case {
    const char* name;
    std::vector<std::wstring> args;  // module, command, txt, json
    bool avOpen;
    std::vector<std::string> opened;
    int groupPages;
    // The number of host messages the call must post: 1 where the picker opens, else 0.
    int pickers;
  };
  // Names are compared with case: "orgdesk" and "OpenRcsBrowser" differ from the accepted names
  // only in that and must do nothing. For opening an address, the JSON has to parse even when it
  // is only "{}", and the address needs a host and a web scheme.
  const Case cases[] = {
      {"open a web app",
       {L"Orgdesk", L"OpenRCSBrowser", L"https://app.example/x?y=1", L"{}"},
       false,
       {"https://app.example/x?y=1"},
       0,
       0},
      {"open: JSON that does not parse",
       {L"Orgdesk", L"OpenRCSBrowser", L"http://a.example/", L"{"},
       false,
       {},
       0,
       0},
      {"open: no JSON",
       {L"Orgdesk", L"OpenRCSBrowser", L"http://a.example/", L""},
       false,
       {},
       0,
       0},
      {"open: a script address",
       {L"Orgdesk", L"OpenRCSBrowser", L"javascript:alert(1)", L"{}"},
       false,
       {},
       0,
       0},
      {"open: a file",
       {L"Orgdesk", L"OpenRCSBrowser", L"file:///etc/passwd", L"{}"},
       false,
       {},
       0,
       0},
      {"open: no host", {L"Orgdesk", L"OpenRCSBrowser", L"http:///x", L"{}"}, false, {}, 0, 0},
      {"groups page", {L"Orgdesk", L"activeGroupList", L"", L""}, false, {}, 1, 0},
      {"call, no call window open", {L"Orgdesk", L"startMultiAV", L"", L""}, false, {}, 0, 1},
      {"call, a call window open", {L"Orgdesk", L"startMultiAV", L"", L""}, true, {}, 0, 0},
      {"another module", {L"orgdesk", L"activeGroupList", L"", L""}, false, {}, 0, 0},
      {"another command",
       {L"Orgdesk", L"OpenRcsBrowser", L"http://a.example/", L"{}"},
       false,
       {},
       0,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The doubles record across calls, so each case starts from empty records.
    browser_.opened.clear();
    rolodesk_.groupPages = 0;
    avchat_.open = c.avOpen;
    avchat_.flags.clear();
    RaisePageEvent(UI::CEF_EVT_PAGE_EXEC, FromWorkbench(c.args));
    EXPECT_EQ(browser_.opened, c.opened);
    EXPECT_EQ(rolodesk_.groupPages, c.groupPages);
    const std::vector<kelhost::RecordedMessage> messages = TakeHostMessages();
    // Taking the messages also removes them, so a picker from one case cannot be counted in the
    // next.
    ASSERT_EQ(static_cast<int>(messages.size()), c.pickers);
    // The call module is asked exactly once, with flag 1, whether or not its answer then holds the
    // picker back.
    if (c.args[1] == L"startMultiAV") {
      EXPECT_EQ(avchat_.flags, std::vector<int>{1});
    }
    for (const kelhost::RecordedMessage& m : messages) {
      EXPECT_EQ(m.targetModule, 114);
      EXPECT_EQ(m.messageId, 180);
      EXPECT_TRUE(m.extra.empty());
      ASSERT_EQ(m.payload.size(), 304u);
      // The payload is compared as a whole, so every byte not set below must be zero. The main
      // window's handle takes 4 bytes at offset 8, the value 8 takes 4 bytes at offset 12, and the
      // byte at offset 296 is 1.
      std::string expected(304, '\0');
      // The handle travels as 32 bits; the double's 0x6611 fits without loss.
      const uint32_t owner = static_cast<uint32_t>(FakeComponentManager::kMainWindow);
      const int32_t kind = 8;
      std::memcpy(&expected[8], &owner, 4);
      std::memcpy(&expected[12], &kind, 4);
      expected[296] = 1;
      EXPECT_EQ(m.payload, expected);
    }
    EXPECT_TRUE(PageRecord().scripts.empty()) << "exec calls get no answer";
  }
}

TEST_F(LoadedOrgdeskFixture, StartMultiAVWithoutTheCallModuleOpensThePicker) {
  // Without the publisher nobody can report an open call window, and that counts as none being
  // open.
  kelhost::UnregisterPublisher("AVChat");
  RaisePageEvent(UI::CEF_EVT_PAGE_EXEC, FromWorkbench({L"Orgdesk", L"startMultiAV", L"", L""}));
  EXPECT_EQ(TakeHostMessages().size(), 1u);
}

// Exec calls act only for a document of the workbench's origin, whatever address the
// control names: the browser's address for the call decides.
TEST_F(LoadedOrgdeskFixture, ExecCallsOfAnotherDocumentDoNothing) {
  struct Case {
    const char* name;
    const wchar_t* document;  // argument 5; null: none given
    bool acts;
  };
  // An origin is scheme, host and port together: 8766 fails on the port and https on the scheme,
  // while another path still acts. The query case holds the workbench's address as text, so a
  // plain substring search would wrongly accept it.
  const Case cases[] = {
      {"the workbench, another path", L"http://127.0.0.1:8765/other?x=1", true},
      {"the workbench's origin alone", L"http://127.0.0.1:8765", true},
      {"another port", L"http://127.0.0.1:8766/wb/index.html", false},
      {"another host", L"https://elsewhere.example/x", false},
      {"another scheme", L"https://127.0.0.1:8765/wb/index.html", false},
      {"the workbench's address in the query", L"https://elsewhere.example/?http://127.0.0.1:8765/",
       false},
      {"an opaque document", L"", false},
      {"no document given", nullptr, false},
  };
  const std::vector<std::vector<std::wstring>> calls = {
      {L"Orgdesk", L"OpenRCSBrowser", L"https://elsewhere.example/x", L"{}"},
      {L"Orgdesk", L"activeGroupList", L"", L""},
      {L"Orgdesk", L"startMultiAV", L"", L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    browser_.opened.clear();
    rolodesk_.groupPages = 0;
    avchat_.open = false;
    // All three calls are raised before anything is checked; each has its own kind of effect, so
    // an accepted document gives exactly one of each.
    for (const auto& call : calls) {
      std::vector<std::wstring> args = call;
      // An empty document is still passed as argument 5, while null leaves the list at four
      // arguments. Both must be refused.
      if (c.document)
        args.push_back(c.document);
      RaisePageEvent(UI::CEF_EVT_PAGE_EXEC, args);
    }
    EXPECT_EQ(browser_.opened.size(), c.acts ? 1u : 0u);
    EXPECT_EQ(rolodesk_.groupPages, c.acts ? 1 : 0);
    EXPECT_EQ(TakeHostMessages().size(), c.acts ? 1u : 0u);
  }
  // The control still names the workbench, and the page went elsewhere: nothing acts.
  RaisePageEvent(UI::CEF_EVT_PAGE_EXEC,
                 {L"Orgdesk", L"startMultiAV", L"", L"", L"https://elsewhere.example/x"});
  EXPECT_TRUE(TakeHostMessages().empty());
}

// Ajax calls get the feature answers byte for byte, or nothing.
TEST_F(LoadedOrgdeskFixture, AjaxFeatureQuestions) {
  struct Case {
    // Unlike exec calls, ajax calls start with an id, which comes back as the first argument of
    // the callback script.
    std::vector<std::wstring> args;  // id, module, command, txt, json
    std::vector<std::wstring> scripts;
  };
  // The text and JSON have no influence on the answer, as the call with id 12 shows. An unknown
  // command or module gets no script at all, not a negative answer.
  const Case cases[] = {
      {{L"7", L"Orgdesk", L"isEnableReplyMsg", L"", L""},
       {L"TM._api_._run_callback_('7', 200, '', {foundation:\"replyMsg\", canUse:true});"}},
      {{L"12", L"Orgdesk", L"isEnableMultiAV", L"x", L"{}"},
       {L"TM._api_._run_callback_('12', 200, '', {foundation:\"multiAV\", canUse:true});"}},
      {{L"13", L"Orgdesk", L"isEnableSomething", L"", L""}, {}},
      {{L"14", L"Workbench", L"isEnableMultiAV", L"", L""}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.args[0].begin(), c.args[0].end()));
    // The record keeps the scripts of earlier cases too, so only those added after this point are
    // compared.
    const size_t before = PageRecord().scripts.size();
    RaisePageEvent(UI::CEF_EVT_PAGE_AJAX, c.args);
    const std::vector<std::wstring> scripts = PageRecord().scripts;
    EXPECT_EQ(std::vector<std::wstring>(scripts.begin() + before, scripts.end()), c.scripts);
  }
}

// Page requests go to the bridge, which serves the workbench's origin only: the origin of
// the document that made the request, not the address the control names.
TEST_F(LoadedOrgdeskFixture, PageRequestsOfTheWorkbenchOriginAreAnsweredOthersAreNot) {
  // The request's JSON goes in argument 3 and the document's address in argument 5.
  const std::wstring request = L"{\"action\":\"win_getServerTime\",\"script\":\"wb.onTime\"}";
  const std::wstring workbench(kWorkbench, kWorkbench + std::strlen(kWorkbench));
  RaisePageEvent(UI::CEF_EVT_PAGE_REQUEST, {L"", L"", request, L"", workbench});
  // RaisePageEvent waits for queue 1 only; going idle lets work on other queues finish before the
  // scripts are counted.
  kelhost::WaitIdle();
  std::vector<std::wstring> scripts = PageRecord().scripts;
  ASSERT_EQ(scripts.size(), 1u);
  // The script tests location.origin in the page itself, so the callback does not run if the page
  // has changed origin by the time the script arrives. Only the start is compared, because the
  // time that follows varies.
  EXPECT_EQ(scripts[0].rfind(L"if(location.origin===\"http://127.0.0.1:8765\")wb.onTime(\"", 0),
            0u);

  // Another document while the control names the workbench, and one that gave none.
  RaisePageEvent(UI::CEF_EVT_PAGE_REQUEST,
                 {L"", L"", request, L"", L"https://elsewhere.example/x"});
  RaisePageEvent(UI::CEF_EVT_PAGE_REQUEST, {L"", L"", request});
  // The wait matters just as much where no answer is expected: a late script would otherwise slip
  // past the count.
  kelhost::WaitIdle();
  EXPECT_EQ(PageRecord().scripts.size(), 1u);

  // The page went elsewhere: its requests are no longer served.
  RaisePageEvent(UI::CEF_EVT_ADDRESS, {L"", L"", L"https://elsewhere.example/x"});
  RaisePageEvent(UI::CEF_EVT_PAGE_REQUEST,
                 {L"", L"", request, L"", L"https://elsewhere.example/x"});
  kelhost::WaitIdle();
  // The count is still that of the first request, so this document got nothing even though the
  // control now names the same address as the request.
  EXPECT_EQ(PageRecord().scripts.size(), 1u);
}

// The context menu offers the developer tools only where they are supported; only the
// choice of that item (id 0) opens them, a dismissed menu (-1) opens nothing.
TEST_F(LoadedOrgdeskFixture, ContextMenu) {
  struct Case {
    const char* name;
    bool allowed;  // the host allows developer tools
    int choice;
    bool itemShown;
    bool opened;
  };
  // In the last case the menu still answers 0, the id of the tools item, but the item was not
  // offered and so nothing may open.
  const Case cases[] = {
      {"item chosen", true, 0, true, true},
      {"menu dismissed", true, UI::UI_MENU_DISMISSED, true, false},
      {"not supported", false, 0, false, false},
  };
  // The menu must open at the cursor, so the position is fixed here and compared below.
  kelhost::SetCursorPosition(POINT{321, 123});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kelhost::SetShowDevTools(c.allowed);
    kelui::SetNextMenuChoice(c.choice);
    // Discards menus left from before, so exactly one is expected per event.
    kelui::TakeShownMenus();
    RaisePageEvent(UI::CEF_EVT_CONTEXT_MENU, {});
    const std::vector<kelui::ShownMenu> menus = kelui::TakeShownMenus();
    // A menu is shown even when it has no items.
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_EQ(menus[0].owner, reinterpret_cast<HWND>(FakeComponentManager::kMainWindow));
    EXPECT_EQ(menus[0].flags, 0x100u);
    EXPECT_EQ(menus[0].x, 321);
    EXPECT_EQ(menus[0].y, 123);
    if (c.itemShown) {
      ASSERT_EQ(menus[0].items.size(), 1u);
      EXPECT_EQ(menus[0].items[0].text, L"ShowDevTools");
      EXPECT_EQ(menus[0].items[0].id, 0);
    } else {
      EXPECT_TRUE(menus[0].items.empty());
    }
    EXPECT_EQ(PageRecord().devToolsOpen, c.opened);
    // The tools stay open until closed; without this the next case would start with devToolsOpen
    // already true.
    OnUi([] { UI()->Panel()->CefCtrl()->CloseDevTools(); });
  }
}

TEST_F(OrgdeskFixture, TheBizPublisherGivesCompatibleEventsBack) {
  // Release only counts here and frees nothing, so the event can live on the stack and be
  // inspected after the call.
  struct Event : IKelCompatibleEvent {
    void Release() override { ++released; }
    int released = 0;
  } event;
  kel::KelCommandObjectV2 compatible(kCompatibleEventCommandId, kCompatibleEventCommandName,
                                     &event);
  EXPECT_TRUE(orgdesk::COrgdeskBiz::Instance()->ObjExecute(&compatible, nullptr));
  EXPECT_EQ(event.released, 1);
  // This command carries the same event pointer under another id and name. It must be refused and
  // the event left alone, so the count stays at 1.
  kel::KelCommandObjectV2 other(2, L"other", &event);
  EXPECT_FALSE(orgdesk::COrgdeskBiz::Instance()->ObjExecute(&other, nullptr));
  EXPECT_EQ(event.released, 1);
}

}  // namespace orgdesktest
