// Test doubles for what the contacts tab reaches through publishers and the host: the
// main-window platform with a recording content manager, contact sub-plug-ins and their
// publishers ("Buddyin", "Nimbracards", "Addrbook"), and a recording UI component
// manager with its view routers and portrait cache.
//
// Threads: the tab calls them on queue 1; tests read them after RunOnQueue returned.
#pragma once

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "cloudbook/public/INimbracardsUI.h"
#include "framework/IKelUIComponentManager.h"
#include "mainwindow/public/IBuddyinUI.h"
#include "mainwindow/public/IMainPlatformUI.h"
#include "mainwindow/public/IRolodeskPlugin.h"
#include "platform/testkit/MainPlatformDouble.h"
#include "publishers/IAddrbookUI.h"
#include "uikernel/UIApplication.h"

namespace rolodesktest {

// The main-window platform's double (platform/testkit/MainPlatformDouble.h).
using kelhost::FakeContentManager;
using kelhost::FakePlatform;

// A sub-plug-in that records what the tab asks of it. Its panel is a layout of its own
// under the parent it is given, unloaded again by DestroyPanel (as the new-friend and
// address-book plug-ins do with theirs).
class FakeSubPlugin : public IRolodeskPlugin {
 public:
  FakeSubPlugin(int id, const wchar_t* name) : id_(id), name_(name) {}
  int GetId() override { return id_; }
  const wchar_t* GetName() override { return name_; }
  const wchar_t* GetIconName() override { return L""; }
  UI::IObject* CreatePanel(UI::IObject* parent) override {
    ++createPanelCalls;
    if (!panel)
      panel = GetUIApplication()->LoadVirtualChildWnd(parent, L"RolodeskTagPanel", nullptr);
    return panel;
  }
  void DestroyPanel() override {
    ++destroyPanelCalls;
    if (panel)
      unloadAnswers.push_back(GetUIApplication()->UnloadVirtualChildWnd(panel));
    panel = nullptr;
  }
  intptr_t Notify(int msg, intptr_t wparam, intptr_t lparam) override {
    notices.push_back(msg);
    return 0;
  }

  UI::IObject* panel = nullptr;
  int createPanelCalls = 0;
  int destroyPanelCalls = 0;
  std::vector<bool> unloadAnswers;
  std::vector<int> notices;

 private:
  int id_;
  const wchar_t* name_;
};

class FakeBuddyinUI : public IBuddyinUI {
 public:
  void ShowDialog() override {}
  IRolodeskPlugin* GetContactPlugin() override { return plugin; }
  IRolodeskPlugin* plugin = nullptr;
};

class FakeNimbracardsUI : public INimbracardsUI {
 public:
  IRolodeskPlugin* GetContactPlugin() override { return plugin; }
  void ShowContact(std::string mobile, std::string name) override {
    shown.emplace_back(std::move(mobile), std::move(name));
  }
  IRolodeskPlugin* plugin = nullptr;
  std::vector<std::pair<std::string, std::string>> shown;
};

class FakeAddrbookUI : public IAddrbookUI {
 public:
  IRolodeskPlugin* GetContactPlugin() override { return plugin; }
  IRolodeskPlugin* plugin = nullptr;
};

// One command a router executed: the payload text copied from args[0] (commands 233,
// 234 and 546, at most the 64 bytes of the field) or the arguments as they came.
struct RouterCall {
  int type = 0;
  int command = 0;
  std::string text;
  intptr_t args[4] = {};
};

class RecordingRouter : public IBizUiRouter {
 public:
  RecordingRouter(int type, std::vector<RouterCall>* calls, intptr_t answer)
      : type_(type), calls_(calls), answer_(answer) {}
  intptr_t Execute(const RouterCommand* command) override {
    RouterCall call;
    call.type = type_;
    call.command = command->command;
    for (int i = 0; i < 4; ++i)
      call.args[i] = command->args[i];
    if (command->command == 233 || command->command == 234 || command->command == 546) {
      const char* text = reinterpret_cast<const char*>(command->args[0]);
      call.text.assign(text, strnlen(text, 64));
      call.args[0] = 0;
    }
    calls_->push_back(call);
    return command->command == 544 ? answer_ : 0;
  }

 private:
  int type_;
  std::vector<RouterCall>* calls_;
  intptr_t answer_;
};

class FakePortraitEntry : public IKelPortraitEntry {
 public:
  Gdiplus::Bitmap* GetBitmap() override { return bitmap; }
  Gdiplus::Bitmap* bitmap = nullptr;
};

class FakePortraitCache : public IKelPortraitCache, public IKelPortraitManager {
 public:
  IKelPortraitEntry* Lookup(const char* id, const char* crc, int type, int, int) override {
    lookups.emplace_back(id ? id : "(null)", crc ? crc : "(null)");
    return &entry;
  }
  IKelPortraitCache* GetCache() override { return this; }
  FakePortraitEntry entry;
  std::vector<std::pair<std::string, std::string>> lookups;
};

class FakeComponentManager : public IKelUIComponentManager {
 public:
  // The window the card router answers to command 544.
  static constexpr intptr_t kCardWindow = 0x4411;

  HWND GetMainWindow() override { return nullptr; }
  IKelInputHook* GetInputHook() override { return nullptr; }
  int FindComponent(int type, const KelComponentKey* key, IBizUiRouter** component) override {
    *component = type == 104 && hoverRouterPresent ? &hover : nullptr;
    return *component ? 0 : 1;
  }
  int CreateComponent(int type, const KelComponentKey* key, IBizUiRouter** component) override {
    ++createCalls;
    if (key) {
      createdKind = key->kind;
      createdWord1 = key->word1;
    }
    *component = type == 207 && cardRouterPresent ? &card : nullptr;
    return *component ? 0 : 1;
  }
  int ReleaseComponent(int type, const KelComponentKey* key, IBizUiRouter* component) override {
    return 0;
  }
  IKelPortraitManager* GetPortraitManager() override { return &portraits; }
  IKelImageLoader* GetImageLoader() override { return nullptr; }

  std::vector<RouterCall> calls;
  RecordingRouter hover{104, &calls, 0};
  RecordingRouter card{207, &calls, kCardWindow};
  bool hoverRouterPresent = true;
  bool cardRouterPresent = true;
  int createCalls = 0;
  int createdKind = -1;
  intptr_t createdWord1 = 0;
  FakePortraitCache portraits;
};

}  // namespace rolodesktest
