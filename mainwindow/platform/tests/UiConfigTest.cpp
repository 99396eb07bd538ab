// The UI configuration window: its plug-ins loaded from the theme library stand-in
// (libTheme.so under Plugin/Theme beside the test program), the window the button opens,
// its pages, closing on kill-focus, and the libraries or exports that are missing.
#include <dlfcn.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hostlibs/MainUiConfigPlugin.h"
#include "mainwindow/platform/UiConfig.h"
#include "mainwindow/platform/tests/PlatformFixture.h"
#include "platform/hostlibs/theme/control/ThemeControl.h"
#include "platform/uikernel/control/UiKernelControl.h"
#include "platform/winuser/control/WinUserControl.h"
#include "publishers/IThemeUI.h"
#include "uikernel/UIApplication.h"
#include "win32/WinUser.h"

namespace {

using sidedock::UiConfigEntries;
using sidedock::UiConfigTarget;
using Calls = std::vector<std::string>;

constexpr wchar_t kMainClass[] = L"UiConfigTestMain";
// The platform's own load resolves to this same file, so both share one copy of the library and
// the test sees the calls the plug-ins record in it.
const std::string kThemeLibrary = std::string(KEL_BIN_DIR) + "/Plugin/Theme/libTheme.so";

// The theme publisher the platform finds under the name "Theme". Only the count matters to the
// tests; the other answers are fixed values.
class RecordingTheme : public IThemeUI {
 public:
  DWORD GetPanelBackColor() override { return 0; }
  BYTE GetTextureOpacity() override { return 255; }
  void OnConfigPluginsLoaded() override { ++loaded; }
  int loaded = 0;
};

// SetUp prepares the library, the publisher, the main window and the button but leaves the
// platform stopped. Each test calls Start itself, so it can change the surroundings first.
class UiConfigTest : public sidedock_test::PlatformFixture {
 protected:
  void SetUp() override {
    PlatformFixture::SetUp();
    if (HasFatalFailure())
      return;
    // The test's own reference keeps the library's control record valid.
    theme_ = dlopen(kThemeLibrary.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(theme_, nullptr) << dlerror();
    auto control = reinterpret_cast<PFN_ThemeStandInControl>(dlsym(theme_, "ThemeStandInControl"));
    ASSERT_NE(control, nullptr);
    control_ = control();
    // The library can stay loaded from one test to the next, so its record may still hold earlier
    // calls and answers. It has to be cleared before Start makes the first new ones.
    control_->Reset();
    // The publisher must be registered before Start, because it is told about the loaded plug-ins
    // while the platform starts.
    kelhost::RegisterPublisher("Theme", nullptr, &publisher_);
    OnUi([&] {
      WNDCLASSEXW wc{};
      wc.cbSize = sizeof(wc);
      wc.lpfnWndProc = &DefWindowProcW;
      wc.lpszClassName = kMainClass;
      RegisterClassExW(&wc);
      // CKelWindow registers its class once per library, the host forgets classes when
      // it stops: each test's host gets it here.
      wc.style = CS_DBLCLKS;
      wc.lpszClassName = L"KelWindow";
      RegisterClassExW(&wc);
      main_ = CreateWindowExW(0, kMainClass, L"main", WS_POPUP, 100, 50, 1000, 700, nullptr,
                              nullptr, nullptr, nullptr);
      ShowWindow(main_, SW_SHOW);
      GetUIApplication()->GetDUIRes()->LoadWindowLayout(L"MainWindow", main_, &root_);
    });
    // These checks stand outside the lambda because a failed ASSERT inside it would leave only the
    // lambda, and SetUp would go on with a null root.
    ASSERT_NE(root_, nullptr) << kelui::LastLayoutError();
    button_ = kelui::FindObject(root_, L"BtnUiConfig");
    ASSERT_NE(button_, nullptr);
  }

  void TearDown() override {
    // The plug-ins' code and the publisher are still needed while the platform lets go of them, so
    // this comes before the unregistering and dlclose below. Some tests have already called it
    // themselves.
    OnUi([] { sidedock::MainUIInstance()->UnInitialize(); });
    kelhost::UnregisterPublisher("Theme");
    // The layout text and the program path belong to the host, not to the fixture, so a test's
    // changes are taken back here.
    kelui::SetLayoutText(sidedock::kUiConfigLayout, "");
    kelhost::SetExecutablePath("");
    if (theme_)
      dlclose(theme_);
    PlatformFixture::TearDown();
  }

  // Can be called again after UnInitialize, as the test with missing libraries does for each of
  // its cases.
  void Start() {
    kel::MainPlatformUIInfo info;
    info.mainWindow = main_;
    info.uiConfigButton = button_;
    StartPlatform(info);
  }

  // Returns the recorded calls and leaves the record empty, so each expectation covers only what
  // happened since the last take.
  Calls TakeCalls() { return std::exchange(control_->calls, Calls()); }

  // The configuration window, null while none exists.
  HWND ConfigWindow() {
    // The main window has a class of its own, so the first KelWindow in the host's list is taken
    // as the configuration window.
    for (const kelhost::WindowInfo& info : kelhost::ListWindows()) {
      if (info.className == L"KelWindow")
        return info.window;
    }
    return nullptr;
  }
  // Null means either that no window is open or that the window has no object of that name; tests
  // that care check ConfigWindow first.
  UI::IObject* InWindow(const wchar_t* name) {
    HWND window = ConfigWindow();
    UI::IObject* root = window ? kelui::WindowRoot(window) : nullptr;
    return root ? kelui::FindObject(root, name) : nullptr;
  }
  IListCtrlBase* PluginList() {
    return UI::QueryUIInterface<IListCtrlBase>(InWindow(L"PluginList"));
  }
  kelui::ObjectInfo Read(UI::IObject* object) {
    kelui::ObjectInfo info;
    // A function with a result cannot use ASSERT, so a failed read is reported and the caller gets
    // a default record.
    EXPECT_TRUE(kelui::ReadObject(object, &info));
    return info;
  }
  void ClickButton() {
    OnUi([&] { kelui::Click(button_); });
    // The click may leave work queued, so the helper waits until the host is idle before the test
    // looks at the window.
    kelhost::WaitIdle();
  }
  // The focus leaves the window for the main window, and what it posted is run.
  void LoseFocus() {
    // A failure here ends only this helper; the calling test carries on to its own checks.
    ASSERT_TRUE(kelhost::PostFocusChange(main_));
    kelhost::WaitIdle();
  }
  // The page the entry of `index` shows (null when none).
  UI::IObject* Page(int index) { return InWindow(kelthemes::kPageLayouts[index]); }

  RecordingTheme publisher_;
  kelthemes::ThemeControl* control_ = nullptr;
  HWND main_ = nullptr;
  UI::IObject* root_ = nullptr;
  UI::IObject* button_ = nullptr;

 private:
  void* theme_ = nullptr;
};

TEST_F(UiConfigTest, BothPluginsComeFromOneLibraryLoadedTwiceAndAreLetGoAtUnInitialize) {
  Start();
  std::vector<sidedock::UiConfigEntry>& entries = UiConfigEntries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].key, kel::kImageThemeKey);
  EXPECT_EQ(entries[1].key, kel::kColorThemeKey);
  for (const sidedock::UiConfigEntry& entry : entries) {
    // The path keeps its Windows form even though the file loaded is libTheme.so. Item and page
    // stay null until a window is opened.
    EXPECT_EQ(entry.path, L"Plugin\\Theme\\Theme.dll");
    EXPECT_NE(entry.plugin, nullptr);
    EXPECT_EQ(entry.item, nullptr);
    EXPECT_EQ(entry.page, nullptr);
  }
  EXPECT_NE(entries[0].plugin, entries[1].plugin);
  ASSERT_NE(entries[0].module, nullptr);
  EXPECT_EQ(entries[0].module, entries[1].module) << "the same library, loaded for each";
  // Each plug-in is referenced and given the list before the next one's turn, in the order of the
  // entries.
  EXPECT_EQ(TakeCalls(),
            (Calls{"image.AddRef", "image.SetPluginList", "color.AddRef", "color.SetPluginList"}));
  // Both plug-ins hold the address of the one entry vector, so it must stay the same object for as
  // long as they are loaded.
  EXPECT_EQ(control_->pluginList[0], &entries);
  EXPECT_EQ(control_->pluginList[1], &entries);
  EXPECT_EQ(control_->references[0], 1);
  EXPECT_EQ(control_->references[1], 1);
  // The publisher is told once for the whole set, not once per plug-in.
  EXPECT_EQ(publisher_.loaded, 1);
  EXPECT_EQ(Read(button_).notify, &UiConfigTarget());

  OnUi([] { sidedock::MainUIInstance()->UnInitialize(); });
  EXPECT_EQ(TakeCalls(), (Calls{"image.Release", "color.Release"}));
  EXPECT_EQ(control_->references[0], 0);
  EXPECT_EQ(control_->references[1], 0);
  EXPECT_TRUE(UiConfigEntries().empty());
  EXPECT_EQ(UiConfigTarget().button, nullptr);
  // The button outlives the platform, so it must stop pointing at the notification target.
  EXPECT_EQ(Read(button_).notify, nullptr);
  EXPECT_NE(dlopen(kThemeLibrary.c_str(), RTLD_LAZY | RTLD_NOLOAD), nullptr)
      << "the library stays loaded";
}

TEST_F(UiConfigTest, TheButtonOpensTheWindowBelowItOnTheFirstPage) {
  Start();
  // Drops what starting up recorded, so the counts below belong to the click alone.
  kelhost::TakeMetricboxEvents();
  TakeCalls();
  ClickButton();
  HWND window = ConfigWindow();
  ASSERT_NE(window, nullptr);
  kelhost::WindowInfo info;
  ASSERT_TRUE(kelhost::ReadWindow(window, &info));
  EXPECT_EQ(info.title, L"界面设置");
  EXPECT_EQ(info.parent, main_);
  EXPECT_TRUE(info.visible);
  // The button 12,652 - 52,692 in the main window at 100,50; the window 420 x 300.
  EXPECT_EQ(info.rect.left, 100 + 12 + 20 - 210);
  // The window is centred under the button and overlaps its lower edge by 5. The button's middle
  // is at 100 + 12 + 20 = 132, less half of 420 gives a left edge of -78, and the top is 50 + 692
  // - 5 = 737. The negative left edge shows that the window is not pushed back onto the screen.
  EXPECT_EQ(info.rect.top, 50 + 692 - 5);
  EXPECT_EQ(info.rect.right - info.rect.left, 420);
  EXPECT_EQ(info.rect.bottom - info.rect.top, 300);

  IListCtrlBase* list = PluginList();
  ASSERT_NE(list, nullptr);
  std::vector<IListItemBase*> items = kelui::Items(list);
  ASSERT_EQ(items.size(), 2u);
  const wchar_t* titles[] = {L"图片主题", L"颜色主题"};
  for (int i = 0; i < 2; ++i) {
    kelui::ItemInfo item;
    ASSERT_TRUE(kelui::ReadItem(items[i], &item));
    EXPECT_EQ(item.id, kelthemes::kPluginIds[i]);
    EXPECT_EQ(item.title, titles[i]);
    EXPECT_EQ(item.selected, i == 0);
    // Each entry's images start 16 apart, so the second entry's state 2 must be 0x7E000 + 16 + 2 =
    // 0x7E012. Images swapped between entries or states would be noticed.
    for (int state = 0; state < 3; ++state)
      EXPECT_EQ(item.images[state],
                reinterpret_cast<const void*>(uintptr_t{0x7E000} + i * 16 + state));
    EXPECT_EQ(UiConfigEntries()[i].item, items[i]);
  }
  // The item rectangles are laid out once after both items are in, not once per item.
  EXPECT_EQ(kelui::UpdateItemRectCount(list), 1);

  ASSERT_NE(Page(0), nullptr);
  EXPECT_EQ(Page(0)->GetParentUIObject(), InWindow(L"PanelContent"));
  EXPECT_TRUE(Read(Page(0)).visible);
  EXPECT_EQ(Page(1), nullptr) << "made only when shown";
  EXPECT_EQ(sidedock::UiConfigCurrentPlugin(), UiConfigEntries()[0].plugin);
  // The page is made before its plug-in is activated, and the second plug-in hears nothing yet.
  EXPECT_EQ(TakeCalls(), (Calls{"image.CreatePage", "image.OnActivate"}));
  EXPECT_TRUE(Read(button_).forcePress);
  std::vector<kelhost::MetricboxEvent> events = kelhost::TakeMetricboxEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].code, sidedock::kUiConfigClickEvent);

  // A second click keeps the one window and shows the first page again.
  ClickButton();
  EXPECT_EQ(ConfigWindow(), window);
  EXPECT_EQ(kelui::Items(list).size(), 2u);
  // The page is kept, so there is no second CreatePage, but its plug-in still goes through a
  // deactivate and an activate.
  EXPECT_EQ(TakeCalls(), (Calls{"image.OnDeactivate", "image.OnActivate"}));
}

TEST_F(UiConfigTest, ShowUiConfigPageOpensOnTheEntryOfTheKeyOrTheFirst) {
  struct Case {
    const wchar_t* key;
    int shown;
  };
  // An unknown key, a key in other capitals and a null key all fall back to entry 0 and do not
  // fail.
  const Case cases[] = {
      {L"ombrel@colortheme", 1},
      {L"ombrel@nosuchtheme", 0},
      {L"OMBREL@COLORTHEME", 0},  // keys match exactly
      {nullptr, 0},
  };
  Start();
  for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(testing::Message() << "case " << i);
    TakeCalls();
    bool answer = false;
    OnUi([&] { answer = sidedock::MainUIInstance()->ShowUiConfigPage(c.key); });
    kelhost::WaitIdle();
    EXPECT_TRUE(answer);
    ASSERT_NE(ConfigWindow(), nullptr);
    const std::string name = c.shown == 0 ? "image" : "color";
    // Only the page asked for is made: opening on the colour entry does not pass through the image
    // page first.
    EXPECT_EQ(TakeCalls(), (Calls{name + ".CreatePage", name + ".OnActivate"}));
    EXPECT_EQ(sidedock::UiConfigCurrentPlugin(), UiConfigEntries()[c.shown].plugin);
    kelui::ItemInfo item;
    ASSERT_TRUE(kelui::ReadItem(UiConfigEntries()[c.shown].item, &item));
    EXPECT_TRUE(item.selected);
    ASSERT_NE(Page(c.shown), nullptr);
    EXPECT_TRUE(Read(Page(c.shown)).visible);
    // Close it for the next case: the pages go with the window.
    LoseFocus();
    ASSERT_EQ(ConfigWindow(), nullptr);
    EXPECT_EQ(control_->livePages[c.shown], 0);
  }
}

TEST_F(UiConfigTest, SelectingAndClickingEntriesShowsPagesAndTellsThePlugin) {
  Start();
  ClickButton();
  IListCtrlBase* list = PluginList();
  ASSERT_NE(list, nullptr);
  std::vector<IListItemBase*> items = kelui::Items(list);
  ASSERT_EQ(items.size(), 2u);
  TakeCalls();

  OnUi([&] { EXPECT_TRUE(kelui::SelectByUser(list, items[1])); });
  // The new page is made before the old plug-in is deactivated, so a page that cannot be made
  // leaves the old one in place.
  EXPECT_EQ(TakeCalls(), (Calls{"color.CreatePage", "image.OnDeactivate", "color.OnActivate"}));
  ASSERT_NE(Page(1), nullptr);
  EXPECT_TRUE(Read(Page(1)).visible);
  EXPECT_FALSE(Read(Page(0)).visible) << "hidden by its plug-in";
  // The panel is arranged again for the second page, beyond the arranging done for the first.
  EXPECT_GE(Read(InWindow(L"PanelContent")).arrangeCount, 2);

  // The shown entry selected again: the same plug-in is deactivated and activated.
  OnUi([&] { kelui::RaiseNotify(list, UI::UI_LCN_SELCHANGED, 0, 0); });
  // The page already exists, so selecting its entry again makes no new one.
  EXPECT_EQ(TakeCalls(), (Calls{"color.OnDeactivate", "color.OnActivate"}));
  EXPECT_TRUE(Read(Page(1)).visible) << "shown again after its plug-in hid it";

  OnUi([&] { EXPECT_TRUE(kelui::ClickItem(list, items[1])); });
  // A click on the entry already shown reaches its plug-in as a message only, with no deactivate,
  // activate or new page.
  EXPECT_EQ(TakeCalls(), (Calls{"color.Notify 9994d8b"}));

  // Notifications of other objects are not the list's.
  OnUi([&] { kelui::RaiseNotify(InWindow(L"PanelContent"), UI::UI_LCN_CLICK, 0, 0); });
  EXPECT_TRUE(TakeCalls().empty());
}

TEST_F(UiConfigTest, LosingTheFocusClosesTheWindowUnlessAPluginObjects) {
  struct Case {
    int imageAnswer;
    int colorAnswer;
    Calls asked;
    bool closes;
  };
  // The plug-ins are asked in the order of the entries, and an answer of 1 ends the round. With 1
  // from the image plug-in the colour plug-in is not asked at all; with 2 the round goes on and
  // the window closes.
  const Case cases[] = {
      {0, 0, {"image.Notify 91acbc3", "color.Notify 91acbc3"}, true},
      {0, 1, {"image.Notify 91acbc3", "color.Notify 91acbc3"}, false},
      {1, 0, {"image.Notify 91acbc3"}, false},
      {2, 0, {"image.Notify 91acbc3", "color.Notify 91acbc3"}, true},  // only 1 objects
  };
  Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.imageAnswer << "," << c.colorAnswer);
    control_->queryCloseAnswer[0] = 0;
    control_->queryCloseAnswer[1] = 0;
    ClickButton();
    HWND window = ConfigWindow();
    ASSERT_NE(window, nullptr);
    OnUi([&] {
      // Both pages made, and the button the pressed object of the main window.
      sidedock::MainUIInstance()->ShowUiConfigPage(kel::kColorThemeKey);
      // Makes the later check of the main window's pressed object meaningful, since closing has to
      // clear it.
      UI::QueryUIInterface<UI::IWindowBase>(root_)->SetPressObj(button_);
    });
    TakeCalls();
    control_->queryCloseAnswer[0] = c.imageAnswer;
    control_->queryCloseAnswer[1] = c.colorAnswer;
    LoseFocus();
    Calls expected = c.asked;
    // Pages are destroyed only when the window really closes, and only after both plug-ins have
    // been asked.
    if (c.closes) {
      expected.push_back("image.DestroyPage");
      expected.push_back("color.DestroyPage");
    }
    EXPECT_EQ(TakeCalls(), expected);
    if (!c.closes) {
      EXPECT_EQ(ConfigWindow(), window);
      EXPECT_TRUE(Read(button_).forcePress);
      // A refusal must leave both pages alive, not just the window.
      EXPECT_EQ(control_->livePages[0] + control_->livePages[1], 2);
      // Let it go for the next case.
      control_->queryCloseAnswer[0] = 0;
      control_->queryCloseAnswer[1] = 0;
      // The focus has already gone to the main window, so it must return here before it can be
      // lost a second time.
      OnUi([&] { SetFocus(window); });
      LoseFocus();
      TakeCalls();
    }
    ASSERT_EQ(ConfigWindow(), nullptr);
    EXPECT_EQ(UiConfigTarget().window, nullptr);
    EXPECT_FALSE(Read(button_).forcePress);
    EXPECT_EQ(Read(root_).pressObject, nullptr);
    EXPECT_EQ(control_->livePages[0], 0);
    EXPECT_EQ(control_->livePages[1], 0);
    // The items and pages went with the window, so the pointers to them must be cleared. The
    // entries and their plug-ins stay for the next opening.
    EXPECT_EQ(sidedock::UiConfigCurrentPlugin(), nullptr);
    for (const sidedock::UiConfigEntry& entry : UiConfigEntries()) {
      EXPECT_EQ(entry.item, nullptr);
      EXPECT_EQ(entry.page, nullptr);
    }
  }
}

TEST_F(UiConfigTest, AWindowWhoseCreationFailedIsDroppedAndTheNextClickTriesAgain) {
  Start();
  // The text breaks off inside a tag, so the layout cannot be read and creating the window fails.
  kelui::SetLayoutText(sidedock::kUiConfigLayout, "<layout><Window id=\"broken\"");
  TakeCalls();
  ClickButton();
  EXPECT_EQ(ConfigWindow(), nullptr);
  EXPECT_EQ(UiConfigTarget().window, nullptr);
  EXPECT_FALSE(Read(button_).forcePress) << "the button stays free";
  // The failure comes before any page is asked for, so no plug-in hears of the attempt.
  EXPECT_TRUE(TakeCalls().empty());

  kelui::SetLayoutText(sidedock::kUiConfigLayout, "");
  ClickButton();
  ASSERT_NE(ConfigWindow(), nullptr);
  // A pointer left over from the failed attempt would make this click treat the window as already
  // open.
  EXPECT_NE(UiConfigTarget().window, nullptr);
  EXPECT_TRUE(Read(button_).forcePress);
  EXPECT_EQ(TakeCalls(), (Calls{"image.CreatePage", "image.OnActivate"}));
}

TEST_F(UiConfigTest, APageThatCannotBeMadeShowsNothingAndChangesNoCurrentPlugin) {
  Start();
  // Only the second page fails, so the window still opens normally on the first.
  control_->failCreatePage[1] = true;
  ClickButton();
  IListCtrlBase* list = PluginList();
  ASSERT_NE(list, nullptr);
  TakeCalls();
  OnUi([&] { kelui::SelectByUser(list, kelui::Items(list)[1]); });
  // The image plug-in gets no OnDeactivate, because switching stops as soon as the new page is
  // missing.
  EXPECT_EQ(TakeCalls(), (Calls{"color.CreatePage"}));
  EXPECT_EQ(sidedock::UiConfigCurrentPlugin(), UiConfigEntries()[0].plugin);
  EXPECT_EQ(UiConfigEntries()[1].page, nullptr);
}

TEST_F(UiConfigTest, UnInitializeClosesAnOpenWindowBeforeLettingThePluginsGo) {
  Start();
  ClickButton();
  ASSERT_NE(ConfigWindow(), nullptr);
  TakeCalls();
  OnUi([] { sidedock::MainUIInstance()->UnInitialize(); });
  kelhost::WaitIdle();
  EXPECT_EQ(ConfigWindow(), nullptr);
  // The page must go while its plug-in is still held, hence DestroyPage ahead of the releases. The
  // colour plug-in never made a page, so it is only released.
  EXPECT_EQ(TakeCalls(), (Calls{"image.DestroyPage", "image.Release", "color.Release"}));
  EXPECT_EQ(control_->livePages[0], 0);
  EXPECT_FALSE(Read(button_).forcePress);
}

// The program's folder decides where the theme library is looked for.
TEST_F(UiConfigTest, AMissingLibraryExportOrOverLongPathDropsTheEntries) {
  namespace fs = std::filesystem;
  // The process id keeps test programs running at the same time out of each other's folders.
  const fs::path base =
      fs::temp_directory_path() / ("uiconfig-test-" + std::to_string(static_cast<long>(getpid())));
  fs::remove_all(base);
  // A library without the export in the theme library's place.
  const fs::path noExport = base / "noexport";
  fs::create_directories(noExport / "Plugin" / "Theme");
  // Another library under the expected name loads, but looking up the plug-in export in it fails.
  // That is a different path from a file that is not there.
  fs::copy_file(std::string(KEL_BIN_DIR) + "/libStrbank.so",
                noExport / "Plugin" / "Theme" / "libTheme.so");
  fs::create_directories(base / "empty");
  struct Case {
    const char* what;
    std::string program;
  };
  // The third program path has 1 + 240 + 9 = 250 characters, which is still under the limit. Only
  // the folder's 241 with a separator and the 22 of Plugin\Theme\Theme.dll go over it, at 264.
  const Case cases[] = {
      {"no library", (base / "empty" / "hostmain").string()},
      {"no export", (noExport / "hostmain").string()},
      {"path over 258 characters", "/" + std::string(240, 'p') + "/hostmain"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The path must be set before Start, which is when the libraries are looked for.
    kelhost::SetExecutablePath(c.program);
    publisher_.loaded = 0;
    Start();
    EXPECT_TRUE(UiConfigEntries().empty());
    EXPECT_EQ(publisher_.loaded, 1) << "told even when nothing loaded";
    ClickButton();
    bool answer = false;
    OnUi([&] { answer = sidedock::MainUIInstance()->ShowUiConfigPage(kel::kImageThemeKey); });
    // The answer is true even though no window appears, so callers cannot take it as proof that a
    // page is shown.
    EXPECT_TRUE(answer);
    kelhost::WaitIdle();
    EXPECT_EQ(ConfigWindow(), nullptr);
    EXPECT_FALSE(Read(button_).forcePress);
    // Ends this round so that the next Start loads its entries afresh from the next folder.
    OnUi([] { sidedock::MainUIInstance()->UnInitialize(); });
  }
  // The real theme library is loaded by the fixture all along. An empty record shows that none of
  // the cases reached its plug-ins by another way.
  EXPECT_TRUE(control_->calls.empty());
  fs::remove_all(base);
}

}  // namespace
