// The host's UI side: the component manager as plug-ins reach it, its routers, the card
// window, portraits, the publishers and starting and stopping it.
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "framework/IKelFramework.h"
#include "framework/IKelUIComponentManager.h"
#include "framework/KelFrameworkV2.h"
#include "mainwindow/public/IRolodeskPlugin.h"
#include "platform/hostui/control/OrgViewControl.h"
#include "platform/testkit/HostUiFixture.h"
#include "platform/winuser/control/WinUserControl.h"
#include "publishers/IAVChatUI.h"
#include "publishers/IAddrbookUI.h"
#include "publishers/IAppStoreUI.h"
#include "publishers/IBrowserUI.h"
#include "publishers/IThemeUI.h"
#include "uikernel/UIObject.h"
#include "win32/GdiPlus.h"
#include "win32/WinUser.h"

namespace kelhost {
namespace {

// Each link may be missing, and null is then passed on. The test that stops the UI relies on this
// to see the manager gone instead of crashing.
IKelUIComponentManager* Manager() {
  kel::KelFrameworkV2* framework = kel::globalFrameworkV2();
  IKelFramework* v1 = framework ? framework->GetFrameworkV1() : nullptr;
  return v1 ? v1->GetUIComponentManager() : nullptr;
}

// The card tests tell cards apart by word1 alone: -3 names the card in use, -4 one that is never
// made.
KelComponentKey CardKey(intptr_t word1) {
  KelComponentKey key;
  key.word1 = word1;
  return key;
}

// Runs a command on a router on the UI thread and answers what it answered.
intptr_t ExecuteOnUi(IBizUiRouter* router, const RouterCommand& command) {
  intptr_t answer = 0;
  // Both the command and the answer live on the caller's stack, so the router may use them only
  // during Execute.
  RunOnQueue(1, [&] { answer = router->Execute(&command); });
  return answer;
}

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class HostUiTest : public HostUiFixture {};

TEST_F(HostUiTest, PluginsReachTheManagerAndMainWindowThroughTheFramework) {
  IKelUIComponentManager* manager = Manager();
  ASSERT_NE(manager, nullptr);
  // Kept in a local because the handle is needed after the stop, when HostMainWindow() answers
  // null.
  HWND main = HostMainWindow();
  ASSERT_NE(main, nullptr);
  // Calls on the manager and its windows are made on the UI thread; the test thread only compares
  // what was brought back.
  RunOnQueue(1, [&] {
    EXPECT_EQ(manager->GetMainWindow(), main);
    EXPECT_TRUE(IsWindow(main));
    EXPECT_TRUE(IsWindowVisible(main));
    wchar_t title[32] = {};
    // At most 31 characters and a terminating zero fit, so a longer title would be cut and fail
    // the comparison.
    GetWindowTextW(main, title, 32);
    EXPECT_EQ(std::wstring(title), std::wstring(kHostMainWindowTitle));
    EXPECT_EQ(manager->GetInputHook(), WindowsInputHook());
    EXPECT_NE(manager->GetPortraitManager(), nullptr);
    EXPECT_NE(manager->GetImageLoader(), nullptr);
  });

  // The second half checks the way down: the window is destroyed, and the manager can no longer be
  // reached through the framework.
  StopHostUi();
  EXPECT_EQ(Manager(), nullptr);
  EXPECT_EQ(HostMainWindow(), nullptr);
  EXPECT_FALSE(IsWindow(main));
  // The framework object outlives the UI, so it can still be asked; all five of these publishers
  // must have been withdrawn from it.
  for (const char* name : {"AppStore", "Theme", "Addrbook", "Browser", "AVChat"})
    EXPECT_EQ(kel::globalFrameworkV2()->GetUIPublisher(name), nullptr) << name;
}

TEST_F(HostUiTest, MainPlatformInfoHoldsTheLayoutsObjects) {
  // This is a copy taken on the test thread; the objects it points at are searched only on the UI
  // thread below.
  kel::MainPlatformUIInfo info = HostMainPlatformInfo();
  EXPECT_EQ(info.mainWindow, HostMainWindow());
  // These two are asserted, not just expected, because the searches below go through them.
  ASSERT_NE(info.mainPanel, nullptr);
  ASSERT_NE(info.contentRoot, nullptr);
  EXPECT_NE(info.sideBarList, nullptr);
  EXPECT_NE(info.leftPane, nullptr);
  EXPECT_NE(info.recentContactList, nullptr);
  EXPECT_NE(info.uiConfigButton, nullptr);
  RunOnQueue(1, [&] {
    EXPECT_NE(info.mainPanel->FindDecendantUIObject(L"app_recent_sepline"), nullptr);
    for (const wchar_t* name :
         {L"DirectUiPluginContent", L"ChildWndPluginContent", L"PanelChatContent",
          L"PanelChatHolder", L"SplitterBarRecentChat", L"panel_chat_empty"})
      EXPECT_NE(info.contentRoot->FindDecendantUIObject(name), nullptr) << name;
    // Window hosts are looked up as old controls, by a separate call from the one for the UI
    // objects above.
    EXPECT_NE(info.contentRoot->FindDecendantOldControl(L"childwndhost"), nullptr);
    EXPECT_NE(info.contentRoot->FindDecendantOldControl(L"chatwndhost"), nullptr);
  });
}

// What the routers keep of a command's text: a copy made during Execute, whatever the
// caller does with its buffer afterwards.
struct PayloadCase {
  // Becomes the last part of the test's name, so it must be unique among the cases and use only
  // letters, digits and underscores.
  const char* name;
  int type;
  int command;
  std::string payload;  // the bytes of the 64-byte field the caller fills
  // Sends a null pointer in place of the field; an empty payload without this flag would be a
  // valid field full of zeros.
  bool nullPayload;
  std::string expected;
};

class RouterPayloadTest : public HostUiFixture,
                          public ::testing::WithParamInterface<PayloadCase> {};

TEST_P(RouterPayloadTest, KeepsACopyOfTheTextAndNoPointer) {
  const PayloadCase& c = GetParam();
  IBizUiRouter* router = nullptr;
  RunOnQueue(1, [&] {
    KelComponentKey key = CardKey(-3);
    // Type 104 is there from the start and is found without a key, while 207 has to be created
    // under one first.
    int result = c.type == 104 ? Manager()->FindComponent(104, nullptr, &router)
                               : Manager()->CreateComponent(207, &key, &router);
    ASSERT_EQ(result, 0);
  });
  ASSERT_NE(router, nullptr);
  // The field on the heap, so that a read after it is freed or past its end is caught.
  auto field = std::make_unique<char[]>(64);
  memset(field.get(), 0, 64);
  // At most 64 bytes are copied: the 64-character case fills the field and leaves no terminating
  // zero, so the router has to stop at the field's end by itself.
  memcpy(field.get(), c.payload.data(), std::min<size_t>(c.payload.size(), 64));
  RouterCommand command;
  command.command = c.command;
  command.args[0] = c.nullPayload ? 0 : reinterpret_cast<intptr_t>(field.get());
  // A recognizable value in another argument shows that the remaining words are recorded as they
  // came.
  command.args[3] = c.type;
  ExecuteOnUi(router, command);
  // Overwritten and then freed before the records are read: a router that kept the pointer would
  // show the letters x or touch freed memory.
  memset(field.get(), 'x', 64);
  field.reset();

  std::vector<RouterRecord> records = TakeRouterRecords();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].type, c.type);
  EXPECT_EQ(records[0].command, c.command);
  EXPECT_EQ(records[0].text, c.expected);
  // The address is cleared in the record, so nobody can follow it later; the text took its place.
  EXPECT_EQ(records[0].args[0], 0);
  EXPECT_EQ(records[0].args[3], c.type);
}

INSTANTIATE_TEST_SUITE_P(
    Commands,
    RouterPayloadTest,
    ::testing::Values(PayloadCase{"hover", 104, 234, "1000000001", false, "1000000001"},
                      PayloadCase{"open", 104, 233, "1000000002", false, "1000000002"},
                      PayloadCase{"card", 207, 546, "1000000003", false, "1000000003"},
                      PayloadCase{"fullField", 104, 234, std::string(64, '7'), false,
                                  std::string(64, '7')},
                      PayloadCase{"noPayload", 207, 546, "", true, ""}),
    [](const ::testing::TestParamInfo<PayloadCase>& info) { return info.param.name; });

TEST_F(HostUiTest, CardRouterIsFoundOnlyAfterItWasCreatedAndUntilReleased) {
  RunOnQueue(1, [&] {
    IKelUIComponentManager* manager = Manager();
    KelComponentKey key = CardKey(-3);
    KelComponentKey other = CardKey(-4);
    // Starts as a non-null value so that the null expected below must have been written by the
    // failed lookup.
    IBizUiRouter* found = reinterpret_cast<IBizUiRouter*>(1);
    EXPECT_NE(manager->FindComponent(207, &key, &found), 0);
    EXPECT_EQ(found, nullptr);
    // A null key stands for whichever card there is; with no card it finds nothing, and after the
    // creation below the same call succeeds.
    EXPECT_NE(manager->FindComponent(207, nullptr, &found), 0);

    IBizUiRouter* card = nullptr;
    ASSERT_EQ(manager->CreateComponent(207, &key, &card), 0);
    ASSERT_NE(card, nullptr);
    IBizUiRouter* again = nullptr;
    EXPECT_EQ(manager->CreateComponent(207, &key, &again), 0);
    // Creating twice under one key answers the same router, so one release is enough.
    EXPECT_EQ(again, card);
    EXPECT_EQ(manager->FindComponent(207, &key, &found), 0);
    EXPECT_EQ(found, card);
    EXPECT_EQ(manager->FindComponent(207, nullptr, &found), 0);
    EXPECT_EQ(found, card);
    // Once a card exists, a key that names another one must still miss; it does not fall back to
    // the card there is.
    EXPECT_NE(manager->FindComponent(207, &other, &found), 0);

    // The recent-contact router is there from the start, whatever the key.
    IBizUiRouter* recent = nullptr;
    EXPECT_EQ(manager->FindComponent(104, nullptr, &recent), 0);
    EXPECT_NE(recent, nullptr);
    EXPECT_NE(recent, card);
    // Another type is not answered by the routers that exist: no view of type 248 was made in this
    // test.
    EXPECT_NE(manager->FindComponent(248, nullptr, &found), 0);

    // The right router under the wrong key is refused, and the card stays for the proper release
    // below.
    EXPECT_NE(manager->ReleaseComponent(207, &other, card), 0);
    // The recent-contact router belongs to the host and cannot be released by a plug-in.
    EXPECT_NE(manager->ReleaseComponent(104, nullptr, recent), 0);
    EXPECT_EQ(manager->ReleaseComponent(207, &key, card), 0);
    EXPECT_NE(manager->FindComponent(207, &key, &found), 0);
  });
  EXPECT_EQ(CardRouterCount(), 0u);
}

TEST_F(HostUiTest, CardCommand544AnswersALiveChildOfTheMainWindow) {
  IBizUiRouter* card = nullptr;
  RunOnQueue(1, [&] {
    KelComponentKey key = CardKey(-3);
    ASSERT_EQ(Manager()->CreateComponent(207, &key, &card), 0);
  });
  ASSERT_NE(card, nullptr);
  RouterCommand create;
  create.command = kCardCommandCreateWindow;
  // The command answers the window handle in an intptr_t.
  HWND first = reinterpret_cast<HWND>(ExecuteOnUi(card, create));
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(IsWindow(first));
  EXPECT_EQ(GetParent(first), HostMainWindow());
  EXPECT_EQ(CardWindow(), first);
  // Asking again while the window lives answers the same one; no second window is made.
  EXPECT_EQ(reinterpret_cast<HWND>(ExecuteOnUi(card, create)), first);

  // The page that held the card went away: so does the card; the next page gets a new one.
  RouterCommand destroyed;
  destroyed.command = kCardCommandPageDestroyed;
  // Only the window goes. The router stays registered, which is why the same pointer can take the
  // create command again below.
  ExecuteOnUi(card, destroyed);
  EXPECT_FALSE(IsWindow(first));
  EXPECT_EQ(CardWindow(), nullptr);
  HWND second = reinterpret_cast<HWND>(ExecuteOnUi(card, create));
  EXPECT_TRUE(IsWindow(second));
  EXPECT_NE(second, first);

  std::vector<RouterRecord> records = TakeRouterRecords();
  // Every Execute is recorded and creating the router is not: two creates, the page going away,
  // and the third create at index 3.
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[0].answer, reinterpret_cast<intptr_t>(first));
  EXPECT_EQ(records[2].command, kCardCommandPageDestroyed);
  EXPECT_EQ(records[3].answer, reinterpret_cast<intptr_t>(second));

  // Releasing the router destroys its window.
  RunOnQueue(1, [&] {
    KelComponentKey key = CardKey(-3);
    EXPECT_EQ(Manager()->ReleaseComponent(207, &key, card), 0);
  });
  // The router owns its window, so the release must not leave it behind as a child of the main
  // window.
  EXPECT_FALSE(IsWindow(second));
}

TEST_F(HostUiTest, PortraitLookupsAnswerKnownPortraitsElseTheDefaultAndAreRecorded) {
  // Known before the first lookup, so that lookup must find the 64-pixel portrait and not the
  // default.
  SetKnownPortrait("13800000001", 64, 64);
  Gdiplus::Bitmap* known = nullptr;
  Gdiplus::Bitmap* unknown = nullptr;
  Gdiplus::Bitmap* noId = nullptr;
  RunOnQueue(1, [&] {
    IKelPortraitCache* cache = Manager()->GetPortraitManager()->GetCache();
    ASSERT_NE(cache, nullptr);
    known = cache->Lookup("13800000001", "crc1", 0, 0, 0)->GetBitmap();
    unknown = cache->Lookup("13800000002", "0", 2, 0, 0)->GetBitmap();
    // A null id and checksum are allowed: the default is answered, and the record shows an empty
    // id.
    noId = cache->Lookup(nullptr, nullptr, 0, 0, 0)->GetBitmap();
  });
  ASSERT_NE(known, nullptr);
  ASSERT_NE(unknown, nullptr);
  EXPECT_EQ(known->Name(), L"13800000001");
  EXPECT_EQ(known->GetWidth(), 64u);
  EXPECT_EQ(unknown->Name(), std::wstring(kDefaultPortraitName));
  // Every lookup that misses shares one default bitmap, so the pointers are equal, not just the
  // names.
  EXPECT_EQ(noId, unknown);

  // A portrait that becomes known later replaces the default for later lookups; what
  // was answered before stays valid.
  SetKnownPortrait("13800000001", 32, 32);
  RunOnQueue(1, [&] {
    Gdiplus::Bitmap* now = Manager()
                               ->GetPortraitManager()
                               ->GetCache()
                               ->Lookup("13800000001", "", 0, 0, 0)
                               ->GetBitmap();
    EXPECT_EQ(now->GetWidth(), 32u);
  });
  // The caller may still hold the first bitmap. Replacing a portrait must not free it, so its
  // width is read after the change.
  EXPECT_EQ(known->GetWidth(), 64u);

  std::vector<PortraitLookup> lookups = TakePortraitLookups();
  // Three lookups in the first run and one in the second, recorded in call order whether they hit
  // or missed.
  ASSERT_EQ(lookups.size(), 4u);
  EXPECT_EQ(lookups[0].id, "13800000001");
  EXPECT_EQ(lookups[0].crc, "crc1");
  EXPECT_TRUE(lookups[0].known);
  EXPECT_EQ(lookups[1].type, 2);
  EXPECT_FALSE(lookups[1].known);
  EXPECT_EQ(lookups[2].id, "");
  EXPECT_FALSE(lookups[2].known);
}

// The test thread sets portraits and reads the records while the UI thread looks
// portraits up (run under ThreadSanitizer too).
TEST_F(HostUiTest, PortraitsAreSetAndReadWhileTheUiThreadLooksThemUp) {
  constexpr int kRounds = 200;
  std::thread ui([&] {
    for (int i = 0; i < kRounds; ++i) {
      RunOnQueue(1, [&] {
        IKelPortraitCache* cache = Manager()->GetPortraitManager()->GetCache();
        // Only ten ids for 200 rounds, so both threads keep meeting on the same entries: each id
        // is looked up and replaced 20 times.
        const std::string id = std::to_string(i % 10);
        EXPECT_NE(cache->Lookup(id.c_str(), "0", 0, 0, 0)->GetBitmap(), nullptr);
      });
    }
  });
  size_t seen = 0;
  for (int i = 0; i < kRounds; ++i) {
    SetKnownPortrait(std::to_string(i % 10), 8 + i, 8);
    // Taking removes what it returns, so the batches can be added up without counting a lookup
    // twice.
    seen += TakePortraitLookups().size();
  }
  ui.join();
  // Lookups made after the loop's last take are still waiting; they are complete only once the
  // thread has been joined.
  seen += TakePortraitLookups().size();
  // Exactly 200 means that no record was lost or doubled between a lookup and a take running at
  // the same time.
  EXPECT_EQ(seen, static_cast<size_t>(kRounds));
}

TEST_F(HostUiTest, ImageLoaderAnswersKnownKeysOnly) {
  SetLoaderImage("13800000001", 48, 48);
  Gdiplus::Bitmap* found = nullptr;
  // Preset to a non-null value, so the null below must be the loader's answer. Unlike the portrait
  // cache, the loader has no default for a key it does not know.
  Gdiplus::Bitmap* missing = reinterpret_cast<Gdiplus::Bitmap*>(1);
  RunOnQueue(1, [&] {
    found = Manager()->GetImageLoader()->Lookup("13800000001", 0, 0, 0, 0);
    missing = Manager()->GetImageLoader()->Lookup("13800000009", 0, 0, 0, 0);
  });
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->GetWidth(), 48u);
  EXPECT_EQ(missing, nullptr);
  std::vector<ImageLookup> lookups = TakeImageLookups();
  ASSERT_EQ(lookups.size(), 2u);
  EXPECT_TRUE(lookups[0].found);
  EXPECT_FALSE(lookups[1].found);
}

TEST_F(HostUiTest, PublishersAnswerAndRecordTheirCalls) {
  kel::KelFrameworkV2* framework = kel::globalFrameworkV2();
  // The framework hands out a common base, and the cast to the concrete interface gives null if
  // another kind of publisher is registered under the name.
  auto* theme = dynamic_cast<IThemeUI*>(framework->GetUIPublisher("Theme"));
  auto* store = dynamic_cast<IAppStoreUI*>(framework->GetUIPublisher("AppStore"));
  auto* addrbook = dynamic_cast<IAddrbookUI*>(framework->GetUIPublisher("Addrbook"));
  ASSERT_NE(theme, nullptr);
  ASSERT_NE(store, nullptr);
  ASSERT_NE(addrbook, nullptr);
  IRolodeskPlugin* plugin = nullptr;
  RunOnQueue(1, [&] {
    EXPECT_EQ(theme->GetPanelBackColor(), kThemePanelBackColor);
    EXPECT_EQ(theme->GetTextureOpacity(), kThemeTextureOpacity);
    theme->OnConfigPluginsLoaded();
    store->OnLeftSideAppNotify();
    store->ShowHomePage();
    // Checked with a plain if: the assertion follows outside the lambda, where it can end the
    // test.
    plugin = addrbook->GetContactPlugin();
    if (plugin)
      plugin->Notify(0x0A03A585, 0, 0);
  });
  ASSERT_EQ(plugin, HostAddrbookPlugin());
  // These three getters run before the calls are taken and are still absent from the list below:
  // of the plug-in's calls here, only Notify is recorded.
  EXPECT_EQ(plugin->GetId(), 5);
  EXPECT_EQ(std::wstring(plugin->GetName()), L"通讯录");
  EXPECT_EQ(std::wstring(plugin->GetIconName()), L"");

  std::vector<PublisherCall> calls = TakePublisherCalls();
  std::vector<std::string> seen;
  for (const PublisherCall& call : calls)
    seen.push_back(call.publisher + "." + call.operation);
  // One list serves all publishers and keeps the order of the calls across them; plain getters
  // such as the color are recorded too.
  EXPECT_EQ(seen,
            (std::vector<std::string>{"Theme.GetPanelBackColor", "Theme.GetTextureOpacity",
                                      "Theme.OnConfigPluginsLoaded", "AppStore.OnLeftSideAppNotify",
                                      "AppStore.ShowHomePage", "Addrbook.GetContactPlugin",
                                      "Addrbook.plugin.Notify"}));
  // The plug-in's notification comes last, with its code as the first argument.
  EXPECT_EQ(calls.back().args[0], 0x0A03A585);
}

TEST_F(HostUiTest, BrowserRecordsWhatItOpensAndFreesTheArgsItIsHanded) {
  auto* browser = dynamic_cast<IBrowserUI*>(kel::globalFrameworkV2()->GetUIPublisher("Browser"));
  ASSERT_NE(browser, nullptr);
  RunOnQueue(1, [&] {
    // UTF-16 units in wchar_t: a character outside the BMP comes as a surrogate pair.
    const wchar_t wide[] = {L'h', L't', L't', L'p',   L's',   L':',   L'/',
                            L'/', L'x', L'/', 0x4F60, 0xD83D, 0xDE00, 0};
    // The pair 0xD83D 0xDE00 stands for the single character U+1F600 and must become the four
    // bytes F0 9F 98 80; encoding each half by itself would give six bytes that are not valid
    // UTF-8.
    browser->OpenUrl(wide);
    // An empty or null address opens nothing and leaves no record, so these two calls are absent
    // from the list below.
    browser->OpenUrl(L"");
    browser->OpenUrl(nullptr);
    browser->ShowBrowser(0);
    // The browser makes the arguments object, and passing it to OpenWithArgs gives it back; it
    // must not be used after that.
    IBrowserOpenArgs* args = browser->CreateOpenArgs();
    ASSERT_NE(args, nullptr);
    args->SetUrl("https://apps.example/a?b=1");
    browser->OpenWithArgs(args);
    browser->OpenWithArgs(browser->CreateOpenArgs());  // no address: opens nothing, freed
    IBrowserOpenArgs* cleared = browser->CreateOpenArgs();
    cleared->SetUrl("https://apps.example/");
    // Setting null takes the address away again, so this object counts as having none: it is freed
    // and nothing is opened.
    cleared->SetUrl(nullptr);
    browser->OpenWithArgs(cleared);
    // No arguments object at all is accepted as well and leaves no record.
    browser->OpenWithArgs(nullptr);
  });
  std::vector<std::string> seen;
  for (const BrowserRecord& r : TakeBrowserRecords())
    seen.push_back(r.operation + " " + r.url + " " + std::to_string(r.mode));
  // Seven calls that could open something leave three records. ShowBrowser has no address, hence
  // the two spaces before its mode.
  EXPECT_EQ(seen, (std::vector<std::string>{"OpenUrl https://x/\xE4\xBD\xA0\xF0\x9F\x98\x80 0",
                                            "ShowBrowser  0",
                                            "OpenWithArgs https://apps.example/a?b=1 0"}));
}

TEST_F(HostUiTest, AVChatAnswersWhetherACallWindowIsOpenToItsCommandOnly) {
  auto* avchat = kel::globalFrameworkV2()->GetUIPublisher("AVChat");
  ASSERT_NE(avchat, nullptr);
  // Closed, open, closed again: the last case shows that the answer follows the current state and
  // does not stick at open.
  struct Case {
    bool open;
    int status;
  } cases[] = {{false, 0}, {true, 1}, {false, 0}};
  for (const Case& c : cases) {
    SetAVCallOpen(c.open);
    CommandCheckAVHasOpen command;
    CommandCheckAVHasOpenResult result;
    // 7 is neither of the two possible answers, so a 0 afterwards must have been written by the
    // publisher.
    result.status = 7;
    bool answered = false;
    RunOnQueue(1, [&] { answered = avchat->ObjExecute(&command, &result); });
    EXPECT_TRUE(answered);
    EXPECT_EQ(result.status, c.status) << c.open;
  }
  std::vector<PublisherCall> calls = TakePublisherCalls();
  ASSERT_EQ(calls.size(), std::size(cases));
  EXPECT_EQ(calls[0].publisher + "." + calls[0].operation, "AVChat.CommandCheckAVHasOpen");
  EXPECT_EQ(calls[0].args[0], 1) << "the flag byte the command carries";

  // Another command, or a plain command object with the same id and name (it carries no
  // flag byte), is not answered: the result stays as it was.
  SetAVCallOpen(true);
  // The id and name match, but the object is of the base type; reading the flag byte from it would
  // go past its end.
  kel::KelCommandObjectV2 plain(CommandCheckAVHasOpen::kId, CommandCheckAVHasOpen::kName);
  kel::KelCommandObjectV2 other(2014, L"CommandSomethingElse");
  CommandCheckAVHasOpen command;
  for (kel::KelCommandObjectV2* cmd : {&plain, &other}) {
    // A fresh result for each command, so a value written for the first cannot hide one missing
    // for the second.
    CommandCheckAVHasOpenResult result;
    result.status = 7;
    RunOnQueue(1, [&] { EXPECT_FALSE(avchat->ObjExecute(cmd, &result)); });
    EXPECT_EQ(result.status, 7);
  }
  // The right command without a place for the answer is refused too, before anything is written.
  RunOnQueue(1, [&] { EXPECT_FALSE(avchat->ObjExecute(&command, nullptr)); });
}

TEST_F(HostUiTest, AddrbookPanelIsMadeOncePerParent) {
  kel::MainPlatformUIInfo info = HostMainPlatformInfo();
  IRolodeskPlugin* plugin = HostAddrbookPlugin();
  RunOnQueue(1, [&] {
    UI::IObject* parent = info.contentRoot->FindDecendantUIObject(L"DirectUiPluginContent");
    ASSERT_NE(parent, nullptr);
    // Counted first, since the panel's parent may already have children of its own.
    int children = parent->GetChildCount();
    UI::IObject* panel = plugin->CreatePanel(parent);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->GetParentUIObject(), parent);
    // A second request for the same parent answers the existing panel, and the child count rises
    // by one, not by two.
    EXPECT_EQ(plugin->CreatePanel(parent), panel);
    EXPECT_EQ(parent->GetChildCount(), children + 1);
    // Without a parent there is nowhere to put a panel, so none is made.
    EXPECT_EQ(plugin->CreatePanel(nullptr), nullptr);
  });
}

TEST_F(HostUiTest, MainWindowKeepsCopiesOfTheCommandsItIsSent) {
  HWND main = HostMainWindow();
  RunOnQueue(1, [&] {
    // On the heap and freed right after the call: SendMessageW returns only when the window has
    // handled the message, so the window has to copy the word before then.
    auto word = std::make_unique<intptr_t>(0x1234);
    SendMessageW(main, kMainWindowCommandMessage, kMainWindowItemCommand,
                 reinterpret_cast<LPARAM>(word.get()));
    word.reset();
    // A command with a zero lParam carries no word to read; it is recorded by its wParam.
    SendMessageW(main, kMainWindowCommandMessage, 0x0919963C, 0);
  });
  std::vector<MainWindowMessageRecord> messages = TakeMainWindowMessages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].wParam, kMainWindowItemCommand);
  EXPECT_EQ(messages[0].word, 0x1234);
  // The record holds the value the pointer led to; the pointer itself is cleared, since the word
  // behind it is gone.
  EXPECT_EQ(messages[0].lParam, 0);
  EXPECT_EQ(messages[1].wParam, 0x0919963Cu);
}

// Starting and stopping twice in one process leaves nothing behind (the leak checker
// of the sanitizer build sees every object of both runs).
TEST_F(HostUiTest, StartsAndStopsTwiceInOneHost) {
  std::string error;
  // The fixture has already started the UI, so a second start must fail with a message and leave
  // the running one as it is for the rounds below.
  EXPECT_FALSE(StartHostUi(&error));
  EXPECT_FALSE(error.empty());
  // Each round stops what is running and starts it again, so both begin and end with a running UI,
  // as the fixture expects.
  for (int round = 0; round < 2; ++round) {
    // Leave something behind each round: a card router with its window.
    RunOnQueue(1, [&] {
      KelComponentKey key = CardKey(-3);
      IBizUiRouter* card = nullptr;
      ASSERT_EQ(Manager()->CreateComponent(207, &key, &card), 0);
      RouterCommand create;
      create.command = kCardCommandCreateWindow;
      card->Execute(&create);
    });
    SetKnownPortrait("1", 8, 8);
    // The handles are taken before the stop, because afterwards the host no longer answers them.
    HWND main = HostMainWindow();
    HWND card = CardWindow();
    ASSERT_NE(card, nullptr);
    StopHostUi();
    EXPECT_FALSE(IsHostUiRunning());
    EXPECT_FALSE(IsWindow(main));
    EXPECT_FALSE(IsWindow(card));
    // The create command above left a record; stopping drops it, so it cannot leak into the next
    // run.
    EXPECT_TRUE(TakeRouterRecords().empty());
    StopHostUi();  // nothing to stop
    ASSERT_TRUE(StartHostUi(&error)) << error;
    // A new window, and no card carried over from the run before.
    EXPECT_NE(HostMainWindow(), main);
    EXPECT_EQ(CardRouterCount(), 0u);
  }
}

// Uses no fixture, so no host is running when the UI is asked to start; the start must fail and
// leave no window.
TEST(HostUiWithoutHost, RefusesToStart) {
  std::string error;
  EXPECT_FALSE(StartHostUi(&error));
  EXPECT_EQ(error, "the host does not run");
  EXPECT_EQ(HostMainWindow(), nullptr);
}

TEST_F(HostUiTest, ChatViewsOfConversationsRecordTheirMessagesApartFromNodeViews) {
  KelComponentKey key;
  // Only the name is set, as these views are looked up by account name.
  std::strcpy(key.name, "acc1");
  intptr_t chat = 0;
  intptr_t node = 0;
  // Both handles are had without creating anything first, unlike the card router, which has to be
  // created before it can be found.
  ASSERT_EQ(Manager()->FindComponentHandle(244, &key, &chat), 0);
  ASSERT_EQ(Manager()->FindComponentHandle(161, &key, &node), 0);
  EXPECT_NE(chat, node);  // the same key names two views of two types
  intptr_t again = 0;
  // Asking again under the same type and key gives the same handle, so a caller may keep it or
  // look it up each time.
  ASSERT_EQ(Manager()->FindComponentHandle(244, &key, &again), 0);
  EXPECT_EQ(again, chat);
  EXPECT_NE(Manager()->FindComponentHandle(244, nullptr, &again), 0);

  // Empties the list first, so that the count of one below concerns only the message sent here.
  TakeOrgViewMessages();
  // Room for 4 payload bytes is asked for, and exactly 4 are copied in, without a terminating
  // zero; the record must take its length from the message.
  KelUIMessage* message = Manager()->AllocMessage(4, 1);
  ASSERT_NE(message, nullptr);
  std::memcpy(message->payload, "abcd", 4);
  // The handle selects the view: the record's type 244 and name "acc1" show that it was led back
  // to the chat view and not to the node view with the same key.
  message->viewHandle = chat;
  message->messageId = 126;
  message->componentType = 244;
  ASSERT_EQ(Manager()->SendMessage(message, 0), 0);
  // The records are read only after the queues have run dry, so the message has been handled by
  // then.
  WaitIdle();
  const std::vector<OrgViewMessage> got = TakeOrgViewMessages();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].viewType, 244);
  EXPECT_EQ(got[0].keyName, "acc1");
  EXPECT_EQ(got[0].messageId, 126);
  EXPECT_EQ(got[0].payload, "abcd");
}

}  // namespace
}  // namespace kelhost
