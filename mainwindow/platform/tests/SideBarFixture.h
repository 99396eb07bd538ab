// The side bar under test: the host with its manual clock, a main window holding the
// host's main-window layout, its side-bar list bound to the side-bar manager, and
// side-bar plug-ins that record what the manager asks of them.
//
// Everything that touches the UI runs on queue 1 through Ui(); the fixture's readers do
// that themselves.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/IKelUIComponentManager.h"
#include "mainwindow/platform/ContentPluginManager.h"
#include "mainwindow/platform/LeftSidePluginManager.h"
#include "mainwindow/platform/PlatformModule.h"
#include "mainwindow/public/IMainPlatformPlugin.h"
#include "platform/host/control/HostControl.h"
#include "platform/testkit/HostFixture.h"
#include "platform/uikernel/control/UiKernelControl.h"
#include "platform/winuser/control/WinUserControl.h"
#include "uikernel/UIApplication.h"
#include "widgetry/OfficeMainLeftSideAppPluginList.h"
#include "win32/OleAuto.h"
#include "win32/WinUser.h"

namespace sidebar_test {

// Ids the manager treats by name.
constexpr int kContactsId = -3;
constexpr int kOrgId = 0x095E3D0E;
constexpr int kAppId = 0x09AA61D2;

class FakeSidePlugin;

class FakeContentPlugin : public kel::IMainDirectUiContentPlugin {
 public:
  FakeContentPlugin(int id, std::wstring key, FakeSidePlugin* side)
      : id_(id), key_(std::move(key)), title_(L"title " + key_), side_(side) {}
  int AddRef() override { return 1; }
  int Release() override { return 0; }
  int GetPluginKind() override { return 0; }
  intptr_t Notify(int msg, intptr_t, intptr_t) override {
    notified.push_back(msg);
    return 0;
  }
  int GetId() override { return id_; }
  void SetId(int id) override { id_ = id; }
  const wchar_t* GetKey() override { return key_.c_str(); }
  const wchar_t* GetTitle() override { return title_.c_str(); }
  int GetContentType() override { return kel::kContentTypeDirectUi; }
  int GetPlacement() override { return kel::kPlacementLeftSide; }
  kel::IMainLeftSidePlugin* GetLeftSidePlugin() override;
  void UnInitialize() override {}
  void OnActivate() override { ++activated; }
  void OnDeactivate() override {}
  UI::IObject* CreateContent(UI::IObject*) override { return nullptr; }

  std::vector<int> notified;
  int activated = 0;

 private:
  int id_;
  std::wstring key_;
  std::wstring title_;
  FakeSidePlugin* side_;
};

class FakeSidePlugin : public kel::IMainLeftSidePlugin {
 public:
  FakeSidePlugin(int id, std::wstring key) : content(id, std::move(key), this) {}
  int AddRef() override { return 1; }
  int Release() override {
    ++released;
    return 0;
  }
  int GetPluginKind() override { return 4; }
  intptr_t Notify(int msg, intptr_t, intptr_t) override {
    notified.push_back(msg);
    return msg == kel::kNotifyCreateListItem ? reinterpret_cast<intptr_t>(ownItem) : 0;
  }
  kel::IMainContentPlugin* GetContentPlugin() override { return withContent ? &content : nullptr; }
  int GetImageType() override { return imageType; }
  void* GetImage(int state) override { return images[state & 3]; }
  void SetListItem(IListItemBase** item) override { listItem = item ? *item : nullptr; }
  void OnDetached() override { ++detached; }
  void QueryVisible(bool* visible) override {
    if (!queryVisible)
      *visible = false;
  }
  void OnUnregister() override { ++unregistered; }

  FakeContentPlugin content;
  bool withContent = true;
  bool queryVisible = true;
  int imageType = 0;
  void* images[4] = {reinterpret_cast<void*>(0x1100), reinterpret_cast<void*>(0x1101),
                     reinterpret_cast<void*>(0x1102), reinterpret_cast<void*>(0x1103)};
  IListItemBase* ownItem = nullptr;  // answered to the create-item message
  IListItemBase* listItem = nullptr;
  std::vector<int> notified;
  int released = 0;
  int detached = 0;
  int unregistered = 0;
};

inline kel::IMainLeftSidePlugin* FakeContentPlugin::GetLeftSidePlugin() {
  return side_;
}

// The host's UI component manager as far as the side bar uses it: the main window and
// the input hook of the window stand-in.
class SideBarComponentManager : public IKelUIComponentManager {
 public:
  HWND GetMainWindow() override { return mainWindow; }
  IKelInputHook* GetInputHook() override { return kelhost::WindowsInputHook(); }
  int FindComponent(int, const KelComponentKey*, IBizUiRouter** component) override {
    if (component)
      *component = nullptr;
    return 1;
  }
  int CreateComponent(int, const KelComponentKey*, IBizUiRouter** component) override {
    if (component)
      *component = nullptr;
    return 1;
  }
  int ReleaseComponent(int, const KelComponentKey*, IBizUiRouter*) override { return 1; }
  IKelPortraitManager* GetPortraitManager() override { return nullptr; }
  IKelImageLoader* GetImageLoader() override { return nullptr; }

  HWND mainWindow = nullptr;
};

// A message the main window received.
struct MainWindowMessage {
  UINT message;
  WPARAM wParam;
  intptr_t lParamWord;  // for 2305 with 0x0919963D: the word lParam points to
};

class SideBarTest : public kelhost::HostFixture {
 public:
  void SetUp() override {
    HostFixture::SetUp();
    if (HasFatalFailure())
      return;
    Ui([this] {
      WNDCLASSEXW windowClass{};
      windowClass.cbSize = sizeof(windowClass);
      windowClass.lpfnWndProc = &SideBarTest::MainWindowProc;
      windowClass.lpszClassName = L"SideBarTestMain";
      RegisterClassExW(&windowClass);
      // The host forgets window classes when it stops, while CKelWindow registers its
      // class once per library: each test's host gets it here (the first one wins).
      windowClass.lpfnWndProc = &DefWindowProcW;
      windowClass.style = CS_DBLCLKS;
      windowClass.lpszClassName = L"KelWindow";
      RegisterClassExW(&windowClass);
      main_ = CreateWindowExW(0, L"SideBarTestMain", L"", WS_POPUP, 0, 0, 1000, 700, nullptr,
                              nullptr, nullptr, nullptr);
      ASSERT_NE(main_, nullptr);
      ShowWindow(main_, SW_SHOW);
      UI::IObject* root = nullptr;
      ASSERT_TRUE(GetUIApplication()->GetDUIRes()->LoadWindowLayout(L"MainWindow", main_, &root));
      bar_ = dynamic_cast<UI::IOfficeMainLeftSideAppPluginList*>(
          root->FindDecendantUIObject(L"LeftSideAppPluginList"));
      ASSERT_NE(bar_, nullptr);
      bar_->SetVisible(true, false);
      sidedock::State().mainWindow = main_;
      sidedock::SideBarManager().Initialize(bar_);
    });
    componentManager_.mainWindow = main_;
    ASSERT_TRUE(kelhost::SetUIComponentManager(&componentManager_));
    Messages().clear();
  }

  void TearDown() override {
    if (kelhost::IsHostRunning()) {
      Ui([this] {
        // Pages the test activated leave the content manager's history with it.
        sidedock::ContentManager().UnInitialize();
        sidedock::SideBarManager().UnInitialize();
        sidedock::State() = sidedock::PlatformState();
        if (main_)
          DestroyWindow(main_);
      });
      kelhost::SetUIComponentManager(nullptr);
    }
    Messages().clear();
    HostFixture::TearDown();
  }

  static void Ui(const std::function<void()>& fn) { kelhost::RunOnQueue(1, fn); }

  sidedock::LeftSidePluginManager& Manager() { return sidedock::SideBarManager(); }

  // A plug-in kept by the fixture for the test's length.
  FakeSidePlugin* MakePlugin(int id, const std::wstring& key = std::wstring()) {
    plugins_.push_back(std::make_unique<FakeSidePlugin>(
        id, key.empty() ? L"key" + std::to_wstring(id) + L"@test" : key));
    return plugins_.back().get();
  }
  // Registers plug-ins with the given ids, letting the manager choose bar or More list.
  std::vector<FakeSidePlugin*> Register(const std::vector<int>& ids) {
    std::vector<FakeSidePlugin*> made;
    for (int id : ids)
      made.push_back(MakePlugin(id));
    Ui([&] {
      for (FakeSidePlugin* plugin : made)
        EXPECT_TRUE(Manager().RegisterPlugin(plugin, nullptr));
    });
    return made;
  }

  // The More list window and its list (null while it does not exist).
  HWND MoreWindow() {
    for (const kelhost::WindowInfo& info : kelhost::ListWindows()) {
      if (info.className == L"KelWindow")
        return info.window;
    }
    return nullptr;
  }
  IListCtrlBase* MoreList() {
    HWND window = MoreWindow();
    UI::IObject* root = window ? kelui::WindowRoot(window) : nullptr;
    return root ? dynamic_cast<IListCtrlBase*>(kelui::FindObject(root, L"ListCtrl")) : nullptr;
  }
  bool MoreWindowShown() {
    kelhost::WindowInfo info;
    HWND window = MoreWindow();
    return window && kelhost::ReadWindow(window, &info) && info.visible;
  }
  bool MoreEntryShown() {
    bool shown = false;
    Ui([&] {
      IListItemBase* entry = bar_->GetMoreItem();
      shown = entry && entry->IsVisible();
    });
    return shown;
  }

  // Ids of a list's items in list order; the bar's chat and More entries are left out.
  std::vector<int64_t> ListIds(IListCtrlBase* list) {
    std::vector<int64_t> ids;
    if (!list)
      return ids;
    for (IListItemBase* item : kelui::Items(list)) {
      kelui::ItemInfo info;
      kelui::ReadItem(item, &info);
      if (info.id != UI::LEFTSIDE_CHAT_ITEM_ID && info.id != UI::LEFTSIDE_MORE_ITEM_ID)
        ids.push_back(info.id);
    }
    return ids;
  }
  std::vector<int64_t> BarIds() { return ListIds(bar_); }
  std::vector<int64_t> MoreIds() { return ListIds(MoreList()); }
  std::vector<int> SortValues(IListCtrlBase* list) {
    std::vector<int> values;
    for (IListItemBase* item : list ? kelui::Items(list) : std::vector<IListItemBase*>()) {
      kelui::ItemInfo info;
      kelui::ReadItem(item, &info);
      if (info.id != UI::LEFTSIDE_CHAT_ITEM_ID && info.id != UI::LEFTSIDE_MORE_ITEM_ID)
        values.push_back(info.sortValue);
    }
    return values;
  }
  IListItemBase* Item(IListCtrlBase* list, int64_t id) {
    IListItemBase* item = nullptr;
    Ui([&] { item = list ? list->Find(id) : nullptr; });
    return item;
  }

  std::wstring OrderText() {
    std::wstring text;
    Ui([&] {
      wchar_t* order = nullptr;
      Manager().GetPluginOrder(&order);
      if (order)
        text.assign(order, SysStringLen(order));
      SysFreeString(order);
    });
    return text;
  }
  void ApplyOrder(const std::wstring& text) {
    Ui([&] { Manager().SetPluginOrder(text.c_str()); });
  }

  // Messages 2305 (and key and button messages) the main window received.
  static std::vector<MainWindowMessage>& Messages() {
    static std::vector<MainWindowMessage> messages;
    return messages;
  }

  HWND main_ = nullptr;
  UI::IOfficeMainLeftSideAppPluginList* bar_ = nullptr;

 private:
  static LRESULT MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == 2305 || message == WM_KEYDOWN || message == WM_MOUSEWHEEL ||
        message == WM_LBUTTONDOWN) {
      intptr_t word = 0;
      if (message == 2305 && wParam == 0x0919963D && lParam)
        word = *reinterpret_cast<const intptr_t*>(lParam);
      Messages().push_back(MainWindowMessage{message, wParam, word});
      return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
  }

  std::vector<std::unique_ptr<FakeSidePlugin>> plugins_;
  SideBarComponentManager componentManager_;
};

}  // namespace sidebar_test
