// The host with a manual clock, the UI kernel with the browser control class, a frame
// whose "DirectUiPluginContent" holds the workbench page, the recording browser engine,
// and doubles of the publishers the page reaches: the main-window platform
// ("MainPlatform"), the logon publisher ("logonV2"), the host's browser window
// ("Browser"), the call module ("AVChat") and the contacts tab ("Rolodesk").
//
// The plug-in runs on queue 1: tests call it through OnUi (kelhost::RunOnQueue); page
// events are raised through the recording engine and reach the panel on queue 1.
#pragma once

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "COrgdeskUI.h"
#include "COrgdesk_MainPanel.h"
#include "OrgdeskPlugins.h"
#include "framework/IKelUIComponentManager.h"
#include "mainwindow/public/IMainPlatformUI.h"
#include "mainwindow/public/IRolodeskUI.h"
#include "platform/browser/webhost/control/WebhostControl.h"
#include "platform/host/runtime/MessageLoop.h"
#include "platform/testkit/HostFixture.h"
#include "platform/testkit/HostMessages.h"
#include "platform/testkit/MainPlatformDouble.h"
#include "platform/testkit/UsageCounts.h"
#include "platform/uikernel/control/UiKernelControl.h"
#include "publishers/IAVChatUI.h"
#include "publishers/IBrowserUI.h"
#include "publishers/IKelLogonBiz.h"
#include "uikernel/UIApplication.h"
#include "webpage/browserctl/public/ICefCtrl.h"

namespace orgdesktest {

using kelhost::FakePlatform;

// "logonV2" with a token the test sets.
class FakeLogon : public IKelLogonBiz {
 public:
  bool GetLogonHeader(char* buffer) override { return false; }
  bool GetToken(int kind, char* buffer) override {
    kinds.push_back(kind);
    if (!buffer || token.empty())
      return false;
    std::strncpy(buffer, token.c_str(), 511);
    return true;
  }
  std::string token = "tok";
  std::vector<int> kinds;
};

class FakeOpenArgs : public IBrowserOpenArgs {
 public:
  void SetUrl(const char* value) override { url = value ? value : ""; }
  std::string url;
};

// "Browser": records the addresses opened with args.
class FakeBrowser : public IBrowserUI {
 public:
  void OpenUrl(const wchar_t* url) override {}
  void ShowBrowser(int mode) override {}
  IBrowserOpenArgs* CreateOpenArgs() override { return new FakeOpenArgs; }
  void OpenWithArgs(IBrowserOpenArgs* args) override {
    if (auto* own = dynamic_cast<FakeOpenArgs*>(args))
      opened.push_back(own->url);
    delete args;
  }
  std::vector<std::string> opened;
};

// "AVChat": answers CommandCheckAVHasOpen with the status the test sets.
class FakeAVChat : public kel::KelUIPublisherV2 {
 public:
  bool ObjExecute(kel::KelCommandObjectV2* command, void* result) override {
    CommandCheckAVHasOpen* check = CommandCheckAVHasOpen::As(command);
    if (!check || !result)
      return false;
    flags.push_back(check->flag);
    static_cast<CommandCheckAVHasOpenResult*>(result)->status = open ? 1 : 0;
    return true;
  }
  bool open = false;
  std::vector<int> flags;
};

// "Rolodesk": counts the groups pages shown.
class FakeRolodesk : public IRolodeskUI {
 public:
  void Initialize() override {}
  void UnInitialize() override {}
  void UpdateContacts(const std::vector<RolodeskContactRecord>* records) override {}
  bool ActivateSubPlugin(IRolodeskPlugin* plugin) override { return false; }
  void ActivateBuddyin() override {}
  void SetBuddyinUnreadCount(int count) override {}
  void UpdatePortrait(int64_t contactId, Gdiplus::Bitmap* portrait) override {}
  void SetContactVip(int64_t contactId, int flag) override {}
  UI::IRolodeskContactItem* FindContactItem(int64_t contactId) override { return nullptr; }
  void ShowNimbracardsContact(std::string mobile, std::string second) override {}
  void ShowGroupPage() override { ++groupPages; }
  int groupPages = 0;
};

class FakeComponentManager : public IKelUIComponentManager {
 public:
  static constexpr intptr_t kMainWindow = 0x6611;
  HWND GetMainWindow() override { return reinterpret_cast<HWND>(kMainWindow); }
  IKelInputHook* GetInputHook() override { return nullptr; }
  int FindComponent(int, const KelComponentKey*, IBizUiRouter** component) override {
    *component = nullptr;
    return 1;
  }
  int CreateComponent(int, const KelComponentKey*, IBizUiRouter** component) override {
    *component = nullptr;
    return 1;
  }
  int ReleaseComponent(int, const KelComponentKey*, IBizUiRouter*) override { return 0; }
  IKelPortraitManager* GetPortraitManager() override { return nullptr; }
  IKelImageLoader* GetImageLoader() override { return nullptr; }
};

class OrgdeskFixture : public kelhost::HostFixture {
 protected:
  static constexpr intptr_t kFrameWindow = 0x5170;
  kelhost::ContentFrame frame{L"OrgdeskTestFrame", kFrameWindow};

  void SetUp() override {
    HostFixture::SetUp();
    if (HasFatalFailure())
      return;
    // The host registers the browser control class before layouts name it.
    OnUi([] { RegisterUIObject(GetUIApplication()); });
    ASSERT_TRUE(frame.Load()) << kelui::LastLayoutError();
    frame_ = frame.root;
    container_ = frame.container;
    platform_.manager.container = container_;
    kelhost::RegisterPublisher("MainPlatform", nullptr, &platform_);
    kelhost::RegisterPublisher("logonV2", &logon_, nullptr);
    kelhost::RegisterPublisher("Browser", nullptr, &browser_);
    kelhost::RegisterPublisher("AVChat", nullptr, &avchat_);
    kelhost::RegisterPublisher("Rolodesk", nullptr, &rolodesk_);
    kelhost::SetUIComponentManager(&components_);
    kelweb::ClearRecords();
    kelweb::SetDevToolsAvailable(true);
  }

  void TearDown() override {
    if (frame_)
      OnUi([] { orgdesk::OrgdeskMainContentPlugin::Instance()->UnInitialize(); });
    frame.Unload();
    kelhost::SetUIComponentManager(nullptr);
    HostFixture::TearDown();
  }

  static void OnUi(const std::function<void()>& fn) { kelhost::RunOnQueue(1, fn); }
  static orgdesk::COrgdeskUI* UI() { return orgdesk::COrgdeskUI::Instance(); }
  static orgdesk::OrgdeskMainContentPlugin* Content() {
    return orgdesk::OrgdeskMainContentPlugin::Instance();
  }

  // The workbench address the host's settings name.
  static void Configure(const std::string& workbenchUrl) {
    kelhost::SetServerSetting("workbenchUrl", workbenchUrl);
  }
  void Initialize() {
    OnUi([] { UI()->Initialize(); });
  }
  void Activate() {
    OnUi([] { Content()->OnActivate(); });
  }

  // The browser the page's control made (0 while none).
  static int PageBrowser() {
    int id = 0;
    for (const kelweb::BrowserRecord& record : kelweb::Browsers()) {
      if (record.alive)
        id = record.id;
    }
    return id;
  }
  static kelweb::BrowserRecord PageRecord() {
    kelweb::BrowserRecord record;
    kelweb::ReadBrowser(PageBrowser(), &record);
    return record;
  }
  // The URLs loaded into the page, UTF-8, in order.
  static std::vector<std::string> LoadedUrls() {
    std::vector<std::string> urls;
    for (const std::wstring& url : PageRecord().loadedUrls) {
      std::string narrow;
      for (wchar_t unit : url)
        narrow += static_cast<char>(unit);  // the URLs here are ASCII
      urls.push_back(narrow);
    }
    return urls;
  }
  // Raises a page event on the page's browser and waits until the panel handled it.
  static void RaisePageEvent(UINT id, const std::vector<std::wstring>& texts) {
    std::vector<kelweb::EventArg> args;
    for (const std::wstring& text : texts)
      args.push_back(kelweb::EventArg::Text(text));
    ASSERT_TRUE(kelweb::RaiseEvent(PageBrowser(), id, args));
    OnUi([] {});
  }

  // Host messages posted to queue 2 since the last call, usage counts left out.
  static std::vector<kelhost::RecordedMessage> TakeHostMessages() {
    std::vector<kelhost::RecordedMessage> out;
    for (kelhost::RecordedMessage& m : kelhost::TakeHostMessages()) {
      if (m.targetModule != 149)
        out.push_back(std::move(m));
    }
    return out;
  }

  UI::IObject* frame_ = nullptr;
  UI::IObject* container_ = nullptr;
  FakePlatform platform_;
  FakeLogon logon_;
  FakeBrowser browser_;
  FakeAVChat avchat_;
  FakeRolodesk rolodesk_;
  FakeComponentManager components_;
};

// The fixture with a loopback workbench address configured, the plug-in initialised and
// the page loaded once.
class LoadedOrgdeskFixture : public OrgdeskFixture {
 protected:
  static constexpr const char* kWorkbench = "http://127.0.0.1:8765/wb/index.html";
  // Exec arguments (module, command, text, JSON) as the workbench page's document makes
  // them: the browser gives the document's address as argument 5.
  static std::vector<std::wstring> FromWorkbench(std::vector<std::wstring> args) {
    args.resize(4);
    args.emplace_back(kWorkbench, kWorkbench + std::strlen(kWorkbench));
    return args;
  }
  void SetUp() override {
    OrgdeskFixture::SetUp();
    if (HasFatalFailure())
      return;
    Configure(kWorkbench);
    Initialize();
    Activate();
    ASSERT_NE(PageBrowser(), 0);
    TakeHostMessages();
    kelhost::TakeUsageCounts();
    kelhost::TakeMetricboxEvents();
  }
};

}  // namespace orgdesktest
