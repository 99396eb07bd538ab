// The platform's UI publisher: the host starts and stops the platform through it, and
// other plug-ins reach the side-bar and content managers through it.
//
// Threads: UI thread (queue 1) only. Ownership: one static object for the library's
// lifetime (MainUIInstance); what Initialize is given is borrowed until UnInitialize.
#pragma once

#include "framework/KelFrameworkV2.h"
#include "mainwindow/platform/PlatformUIEvent.h"
#include "mainwindow/public/IMainPlatformUI.h"
#include "win32/WinTypes.h"

namespace sidedock {

class MainUI : public kel::IMainPlatformUI, public kel::KelUIPublisherV2 {
 public:
  MainUI();
  ~MainUI() override;
  MainUI(const MainUI&) = delete;
  MainUI& operator=(const MainUI&) = delete;

  // kel::KelUIPublisherV2: commands and subscriptions are not used.
  bool OnCommandObjExecute(kel::KelCommandObjectV2* command) override;
  bool OnSubscriptionObjEmit(kel::KelCommandObjectV2* event) override;

  // kel::IMainPlatformUI.
  int Initialize(const kel::MainPlatformUIInfo* info) override;
  void UnInitialize() override;
  int Publish(int event, int wparam, int lparam) override;
  void AddListener(kel::IMainPlatformUIEventListener* listener) override;
  void RemoveListener(kel::IMainPlatformUIEventListener* listener) override;
  kel::IMainLeftSidePluginManager* GetLeftSidePluginManager() override;
  kel::IMainContentPluginManager* GetContentPluginManager() override;
  IListCtrlBase* GetRecentContactList() override;
  UI::IObject* GetInitParam() override;
  bool ShowUiConfigPage(const wchar_t* key) override;
  void SetChatEntryVisible(bool visible) override;
  void ShowChatRedDot() override;
  void NotifyCurrentContent(int msg) override;

  const PlatformUIEvent& Listeners() const { return events_; }

 private:
  // The UI-configuration window's part of Initialize and UnInitialize.
  void InitializeUiConfig(UI::IObject* button);
  void UnInitializeUiConfig();

  HWND mainWindow_ = nullptr;
  UI::IObject* mainPanel_ = nullptr;
  PlatformUIEvent events_;
};

// The library's one UI publisher.
MainUI* MainUIInstance();

}  // namespace sidedock
