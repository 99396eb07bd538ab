// The host with a manual clock, the UI kernel with the browser control class, a frame
// whose "DirectUiPluginContent" holds the panels, the recording browser engine, the
// account platform on loopback (its requests tell what the panels posted to the biz),
// and a UI component manager whose portrait cache records its lookups.
//
// The panels run on queue 1: tests call them through OnUi (kelhost::RunOnQueue) and
// wait for the biz's work with kelhost::WaitIdle.
#pragma once

#include <dlfcn.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data/KelData.h"
#include "framework/IKelFramework.h"
#include "framework/IKelUIComponentManager.h"
#include "framework/KelFrameworkV2.h"
#include "hostlibs/Alertwin.h"
#include "platform/browser/webhost/control/WebhostControl.h"
#include "platform/hostlibs/alertwin/control/AlertwinControl.h"
#include "platform/servers/accountplatform/AccountPlatformServer.h"
#include "platform/testkit/HostFixture.h"
#include "platform/testkit/MainPlatformDouble.h"
#include "platform/uikernel/control/UiKernelControl.h"
#include "platform/winuser/control/WinUserControl.h"
#include "pubaccount/biz/AgorixBiz.h"
#include "pubaccount/ui/AgorixUI.h"
#include "pubaccount/util/AgorixUtil.h"
#include "toolkit/TextConv.h"
#include "uikernel/UIApplication.h"
#include "webpage/browserctl/public/ICefCtrl.h"
#include "win32/GdiPlus.h"
#include "win32/WinUser.h"

namespace agorixpaneltest {

// A portrait cache that answers one bitmap for every lookup and records the lookups.
class RecordingPortraits : public IKelPortraitManager,
                           public IKelPortraitCache,
                           public IKelPortraitEntry {
 public:
  IKelPortraitCache* GetCache() override { return this; }
  IKelPortraitEntry* Lookup(const char* id, const char* crc, int type, int, int) override {
    std::lock_guard<std::mutex> hold(lock);
    lookups.push_back(std::string(id ? id : "(null)") + "|" + (crc ? crc : "(null)") + "|" +
                      std::to_string(type));
    return this;
  }
  Gdiplus::Bitmap* GetBitmap() override { return &bitmap; }

  std::mutex lock;
  std::vector<std::string> lookups;
  Gdiplus::Bitmap bitmap{4, 4, L"portrait"};
};

class FakeComponents : public IKelUIComponentManager {
 public:
  HWND GetMainWindow() override { return nullptr; }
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
  IKelPortraitManager* GetPortraitManager() override { return &portraits; }
  IKelImageLoader* GetImageLoader() override { return nullptr; }

  RecordingPortraits portraits;
};

// The message-box library beside the program, as the panel loads it.
inline kelalertwin::AlertwinControl* Alertwin() {
  static kelalertwin::AlertwinControl* control = [] {
    void* library = dlopen(KEL_BIN_DIR "/UI/Default/libAlertwin.so", RTLD_NOW | RTLD_LOCAL);
    auto entry =
        library
            ? reinterpret_cast<PFN_AlertwinStandInControl>(dlsym(library, "AlertwinStandInControl"))
            : nullptr;
    return entry ? entry() : nullptr;
  }();
  return control;
}

// The popup windows' class procedure: records the system commands that reach it (UI
// thread; read after WaitIdle), then does what the default procedure does.
inline std::vector<WPARAM>& SystemCommands() {
  static std::vector<WPARAM> commands;
  return commands;
}
inline LRESULT ClassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_SYSCOMMAND)
    SystemCommands().push_back(wParam);
  return DefWindowProcW(window, message, wParam, lParam);
}

class PanelsFixture : public kelhost::HostFixture {
 protected:
  static constexpr intptr_t kFrameWindow = 0x5A70;
  kelhost::ContentFrame frame{L"AgorixPanelsTestFrame", kFrameWindow};

  void SetUp() override {
    HostFixture::SetUp();
    if (HasFatalFailure())
      return;
    OnUi([] {
      RegisterUIObject(GetUIApplication());
      // The popup windows' class, as the host has it (the plug-in registers it once per
      // process, and every test starts a new host).
      WNDCLASSEXW wc{};
      wc.cbSize = sizeof(wc);
      wc.lpfnWndProc = &ClassProc;
      wc.lpszClassName = L"KelWindow";
      RegisterClassExW(&wc);
    });
    if (UsesFrame()) {
      ASSERT_TRUE(frame.Load()) << kelui::LastLayoutError();
      container_ = frame.container;
    }
    ASSERT_TRUE(kelhost::SetOwnerRecord({{"userId", "10001"}, {"mobile", "8613800000001"}}));
    ASSERT_TRUE(kelhost::SetServerSetting("platformNumber", "12590"));
    ASSERT_TRUE(kelhost::SetServerSetting("platformAddress", platform_.BaseUrl()));
    ASSERT_TRUE(kelhost::SetUIComponentManager(&components_));
    kelweb::ClearRecords();
    ASSERT_NE(Alertwin(), nullptr);
    Alertwin()->TakeRequests();
    Alertwin()->ScriptAnswers({});
    kelhost::TakeLogLines();
    kelhost::TakeMetricboxEvents();
    OnUi([] { SystemCommands().clear(); });
  }

  void TearDown() override {
    kelhost::WaitIdle();
    OnUi([] { AgorixUI::Instance().Reset(); });
    frame.Unload();
    kelhost::SetUIComponentManager(nullptr);
    HostFixture::TearDown();
  }

  // A fixture whose windows must get the kernel's notifications (popup dialogs) goes
  // without the frame, whose window is no real one.
  virtual bool UsesFrame() const { return true; }

  static void OnUi(const std::function<void()>& fn) { kelhost::RunOnQueue(1, fn); }

  // A new entry of the host's public-account list (the host keeps it).
  static IKelFriendInfo* Entry(const std::string& id,
                               const std::string& name,
                               const std::string& intro = "",
                               const std::string& kind = "1") {
    IKelFramework* framework = kel::globalFrameworkV2()->GetFrameworkV1();
    auto* data =
        dynamic_cast<IKelOwnerInfoFriendListData*>(framework->GetDataRegistry()->GetData(102));
    IKelFriendInfo* item = data ? data->CreateItem(1) : nullptr;
    if (!item)
      return nullptr;
    item->SetUserId(id.c_str());
    item->SetName(name.c_str());
    item->SetIntroduction(intro.c_str());
    item->SetAccountKind(kind.c_str());
    return item;
  }
  // Adds the entry to the host's list too (GetContactByUri finds it then).
  static IKelFriendInfo* ListedEntry(const std::string& id,
                                     const std::string& name,
                                     const std::string& intro = "",
                                     const std::string& kind = "1") {
    IKelFriendInfo* item = Entry(id, name, intro, kind);
    IKelFramework* framework = kel::globalFrameworkV2()->GetFrameworkV1();
    auto* data =
        dynamic_cast<IKelOwnerInfoFriendListData*>(framework->GetDataRegistry()->GetData(102));
    if (item && data && data->GetPublicAccountList())
      data->GetPublicAccountList()->AddItem(item);
    return item;
  }

  // Text of an object (label, button or edit), UTF-8.
  static std::string TextOf(UI::IObject* under, const wchar_t* name) {
    kelui::ObjectInfo info;
    if (!kelui::ReadObject(kelui::FindObject(under, name), &info))
      return "(missing)";
    return WideToUtf8(info.text.c_str());
  }
  static kelui::ObjectInfo InfoOf(UI::IObject* under, const wchar_t* name) {
    kelui::ObjectInfo info;
    kelui::ReadObject(kelui::FindObject(under, name), &info);
    return info;
  }
  static bool SelfVisible(UI::IObject* under, const wchar_t* name) {
    return InfoOf(under, name).selfVisible;
  }
  static LRESULT Click(UI::IObject* under, const wchar_t* name) {
    UI::IObject* object = kelui::FindObject(under, name);
    EXPECT_NE(object, nullptr) << WideToUtf8(name);
    return object ? kelui::Click(object) : 0;
  }

  // The platform's requests of one name after the queues went idle.
  std::vector<kelstub::PlatformRecordedRequest> Requests(const std::string& name) {
    kelhost::WaitIdle();
    return platform_.Requests(name);
  }
  static bool Logged(const std::string& part) {
    for (const kelhost::LogLine& line : kelhost::TakeLogLines()) {
      if (line.text.find(part) != std::string::npos)
        return true;
    }
    return false;
  }

  // The user's cache folder of an account (created).
  static std::wstring AccountFolder(const std::string& id) {
    return agorix::GetAgorixAccountFolder("10001", id);
  }

  UI::IObject* container_ = nullptr;
  kelstub::AccountPlatformServer platform_;
  FakeComponents components_;
};

}  // namespace agorixpaneltest
