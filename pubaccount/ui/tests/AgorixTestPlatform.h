// "MainPlatform" for the public-account UI's tests and benchmark: the platform's own
// content manager on the host's content root and the host's recent-contact list; the
// rest answers nothing. Attach registers it beside the plug-in's publishers; Detach
// takes everything down again.
//
// Threads: Attach and Detach on the test's thread (they run the UI work on queue 1 and
// wait); the publisher itself on queue 1, as the real one. Ownership: the test owns the
// object; the recent list is the host UI's, borrowed.
#pragma once

#include "framework/KelFrameworkV2.h"
#include "mainwindow/public/ContentPluginManager.h"
#include "mainwindow/public/IMainPlatformUI.h"
#include "platform/host/control/HostControl.h"
#include "platform/hostui/control/HostUiControl.h"
#include "pubaccount/biz/AgorixBiz.h"
#include "pubaccount/ui/AgorixUI.h"
#include "widgetry/RecentContactList.h"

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

  // Registers this platform and the plug-in's UI publisher (with `biz`, which may be
  // null) and starts the content manager on the main window's content root.
  void Attach(kel::KelBizPublisherV2* biz) {
    kelhost::RegisterPublisher("MainPlatform", nullptr, this);
    kelhost::RegisterPublisher(kAgorixModuleName, biz, &AgorixUI::Instance());
    const kel::MainPlatformUIInfo info = kelhost::HostMainPlatformInfo();
    recentList = info.recentContactList;
    kelhost::RunOnQueue(1, [&] { manager.Initialize(info.contentRoot); });
  }

  // Waits for the queues, resets the UI publisher, empties the recent list, ends the
  // content manager and unregisters both publishers.
  void Detach() {
    kelhost::WaitIdle();
    kelhost::RunOnQueue(1, [&] {
      AgorixUI::Instance().Reset();
      if (recentList)
        recentList->RemoveAllItem();
      manager.UnInitialize();
    });
    kelhost::UnregisterPublisher(kAgorixModuleName);
    kelhost::UnregisterPublisher("MainPlatform");
  }

  sidedock::ContentPluginManager manager;
  IListCtrlBase* recentList = nullptr;
};

}  // namespace agorix_test
