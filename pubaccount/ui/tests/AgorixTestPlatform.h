// "MainPlatform" for the public-account UI's tests and benchmark: the platform's own
// content manager (started by the test on the host's content root) and the host's
// recent-contact list; the rest answers nothing.
//
// Threads: UI thread (queue 1), as the real publisher. Ownership: the test owns the
// object and registers it; the recent list is the host UI's, borrowed.
#pragma once

#include "framework/KelFrameworkV2.h"
#include "mainwindow/public/ContentPluginManager.h"
#include "mainwindow/public/IMainPlatformUI.h"

namespace agorix_test {

class AgorixTestPlatform : public kel::KelUIPublisherV2, public kel::IMainPlatformUI {
 public:
  int Initialize(const kel::MainPlatformUIInfo*) override { return 0; }
  void UnInitialize() override {}
  int Publish(int, int, int) override { return 0; }
  void AddListener(kel::IMainPlatformUIEventListener*) override {}
  void RemoveListener(kel::IMainPlatformUIEventListener*) override {}
  kel::IMainLeftSidePluginManager* GetLeftSidePluginManager() override { return nullptr; }
  kel::IMainContentPluginManager* GetContentPluginManager() override { return &manager; }
  IListCtrlBase* GetRecentContactList() override { return recentList; }
  UI::IObject* GetInitParam() override { return nullptr; }
  bool ShowUiConfigPage(const wchar_t*) override { return false; }
  void SetChatEntryVisible(bool) override {}
  void ShowChatRedDot() override {}
  void NotifyCurrentContent(int) override {}

  sidedock::ContentPluginManager manager;
  IListCtrlBase* recentList = nullptr;
};

}  // namespace agorix_test
