// A double of the main-window platform for the tests of plug-ins that register with it:
// a UI publisher to register as "MainPlatform" whose content manager records the plug-ins
// registered and activated and answers the container the test gives it, and the window
// layout ("frame") whose "DirectUiPluginContent" is that container. The side-bar manager
// and the other operations are not there (null, or nothing done).
//
// Threads: the plug-ins call it on queue 1; tests read it after RunOnQueue returned.
// ContentFrame's Load and Unload run on the test's thread (they wait for queue 1).
#pragma once

#include <string>
#include <vector>

#include "mainwindow/public/IMainPlatformUI.h"
#include "platform/host/control/HostControl.h"
#include "platform/uikernel/control/UiKernelControl.h"
#include "uikernel/UIApplication.h"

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

// A window layout named `name` on the window handle `window` (a window the UI kernel takes
// for existing, without a window of the window stand-in), holding the content container
// "DirectUiPluginContent".
class ContentFrame {
 public:
  ContentFrame(const wchar_t* name, intptr_t window) : name_(name), window_(window) {}

  // Loads the frame; false (root null) when it did not load (kelui::LastLayoutError says
  // why).
  bool Load() {
    static const kelui::WindowingCalls kNoWindows = {
        [](HWND, intptr_t) -> intptr_t { return 1; },  // any window "exists"
        [](intptr_t, HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; },
        [](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; }};
    kelui::SetWindowingCalls(&kNoWindows);
    kelui::SetLayoutText(name_,
                         "<layout><Window id=\"frame\" rect=\"0,0,900,700\">"
                         "<Panel id=\"DirectUiPluginContent\" rect=\"0,0,900,700\"/>"
                         "</Window></layout>");
    RunOnQueue(1, [this] {
      GetUIApplication()->GetDUIRes()->LoadWindowLayout(name_.c_str(), Window(), &root);
    });
    container = root ? kelui::FindObject(root, L"DirectUiPluginContent") : nullptr;
    return root != nullptr;
  }
  // Unloads the frame (when it loaded) and forgets the layout and the windowing calls.
  void Unload() {
    if (root)
      kelui::UnloadWindowLayout(Window());
    root = container = nullptr;
    kelui::SetLayoutText(name_, "");
    kelui::SetWindowingCalls(nullptr);
  }
  HWND Window() const { return reinterpret_cast<HWND>(window_); }

  UI::IObject* root = nullptr;
  UI::IObject* container = nullptr;

 private:
  std::wstring name_;
  intptr_t window_;
};

}  // namespace kelhost
