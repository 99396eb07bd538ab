// A double of the main-window platform for the tests of plug-ins that register with it:
// a UI publisher to register as "MainPlatform" whose content manager records the plug-ins
// registered and activated and answers the container the test gives it. The side-bar
// manager and the other operations are not there (null, or nothing done).
//
// Threads: the plug-ins call it on queue 1; tests read it after RunOnQueue returned.
#pragma once

#include <vector>

#include "mainwindow/public/IMainPlatformUI.h"

namespace kelhost {

class FakeContentManager : public kel::IMainContentPluginManager {
 public:
  bool RegisterPlugin(kel::IMainContentPlugin* plugin) override {
    registered.push_back(plugin);
    return plugin != nullptr;
  }
  bool UnregisterPlugin(kel::IMainContentPlugin* plugin) override { return false; }
  bool ActivatePlugin(kel::IMainContentPlugin* plugin) override {
    activated.push_back(plugin);
    return activateAnswer;
  }
  bool ClosePlugin(kel::IMainContentPlugin* plugin) override { return false; }
  kel::IMainContentPlugin* FindPluginById(int id) override { return nullptr; }
  UI::IObject* GetDirectUiContainer() override { return container; }
  UI::IObject* GetChatContainer() override { return nullptr; }

  UI::IObject* container = nullptr;
  bool activateAnswer = true;
  std::vector<kel::IMainContentPlugin*> registered;
  std::vector<kel::IMainContentPlugin*> activated;
};

class FakePlatform : public kel::KelUIPublisherV2, public kel::IMainPlatformUI {
 public:
  int Initialize(const kel::MainPlatformUIInfo* info) override { return 0; }
  void UnInitialize() override {}
  int Publish(int event, int wparam, int lparam) override { return 0; }
  void AddListener(kel::IMainPlatformUIEventListener* listener) override {}
  void RemoveListener(kel::IMainPlatformUIEventListener* listener) override {}
  kel::IMainLeftSidePluginManager* GetLeftSidePluginManager() override { return nullptr; }
  kel::IMainContentPluginManager* GetContentPluginManager() override { return &manager; }
  IListCtrlBase* GetRecentContactList() override { return nullptr; }
  UI::IObject* GetInitParam() override { return nullptr; }
  bool ShowUiConfigPage(const wchar_t* key) override { return true; }
  void SetChatEntryVisible(bool visible) override {}
  void ShowChatRedDot() override {}
  void NotifyCurrentContent(int msg) override {}

  FakeContentManager manager;
};

}  // namespace kelhost
