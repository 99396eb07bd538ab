// The main-window platform: the host starts and stops it through its UI publisher, and
// other plug-ins reach its side-bar and content managers through the same publisher,
// found by the name the host binds to it ("MainPlatform"):
//
//   auto* platform = dynamic_cast<kel::IMainPlatformUI*>(
//       kel::globalFrameworkV2()->GetUIPublisher("MainPlatform"));
//
// Threads: UI thread (queue 1) only. Ownership: the platform owns its managers (they
// live as long as the library); callers borrow what the getters answer. Plug-ins stay
// owned as IMainPlatformPlugin.h says. Declaration order is slot order.
#pragma once

#include <cstdint>

#include "framework/KelFrameworkV2.h"
#include "kel_export.h"
#include "mainwindow/public/IMainPlatformPlugin.h"
#include "win32/WinTypes.h"

namespace UI {
class IObject;
class IOfficeMainLeftSideAppPluginList;
class IListCtrlBase;  // widgetry/ListCtrl.h
}  // namespace UI
using UI::IListCtrlBase;

namespace kel {

// What the host hands to Initialize: seven pointer-sized words, borrowed until UnInitialize.
struct MainPlatformUIInfo {
  HWND mainWindow = nullptr;
  UI::IObject* mainPanel = nullptr;
  UI::IObject* contentRoot = nullptr;
  UI::IOfficeMainLeftSideAppPluginList* sideBarList = nullptr;
  UI::IObject* leftPane = nullptr;
  IListCtrlBase* recentContactList = nullptr;
  UI::IObject* uiConfigButton = nullptr;
};

// Platform events (the first argument of Publish).
constexpr int kPlatformEventInitialized = 0x091ACDB4;
constexpr int kPlatformEventUninitializing = 0x091ACDB5;
constexpr int kPlatformEventSideBarShown = 0x091AA514;
constexpr int kPlatformEventChatEntryVisible = 0x09CA6D86;  // wparam 1 shown, 0 hidden

class KEL_IFACE IMainPlatformUIEventListener {
 public:
  virtual ~IMainPlatformUIEventListener();
  virtual void OnPlatformUIEvent(int event, int wparam, int lparam) = 0;
};

// The common (empty) base of both managers.
class KEL_IFACE IMainPlatformPluginManagerBase {
 public:
  virtual ~IMainPlatformPluginManagerBase();
};

class KEL_IFACE IMainContentPluginManager {
 public:
  virtual ~IMainContentPluginManager();
  // True when registered or already registered; false for null.
  virtual bool RegisterPlugin(IMainContentPlugin* plugin) = 0;
  // Uninitialises, closes and releases the plug-in; answers false on every path.
  virtual bool UnregisterPlugin(IMainContentPlugin* plugin) = 0;
  virtual bool ActivatePlugin(IMainContentPlugin* plugin) = 0;
  virtual bool ClosePlugin(IMainContentPlugin* plugin) = 0;
  virtual IMainContentPlugin* FindPluginById(int id) = 0;
  // "DirectUiPluginContent" and "PanelChatHolder", or null before Initialize.
  virtual UI::IObject* GetDirectUiContainer() = 0;
  virtual UI::IObject* GetChatContainer() = 0;
};

// One entry as EnumPlugins hands it to its callback (borrowed for the call).
struct LeftSidePluginRecord {
  void* ctx1 = nullptr;
  void* ctx2 = nullptr;
  const wchar_t* key = nullptr;
  IMainLeftSidePlugin* plugin = nullptr;
  bool selected = false;
};
typedef void (*LeftSidePluginEnumCallback)(LeftSidePluginRecord* record);

class KEL_IFACE IMainLeftSidePluginManager {
 public:
  virtual ~IMainLeftSidePluginManager();
  virtual IMainLeftSidePlugin* FindPluginByKey(const wchar_t* key) = 0;
  virtual IMainLeftSidePlugin* FindPluginById(int id) = 0;
  virtual IMainLeftSidePlugin* GetSelectedPlugin() = 0;
  // Filter 1: only entries whose item exists and is visible.
  virtual bool EnumPlugins(int filter,
                           LeftSidePluginEnumCallback callback,
                           void* ctx1,
                           void* ctx2) = 0;
  virtual void SortPlugins() = 0;
  virtual bool UpdatePluginImage(IMainLeftSidePlugin* plugin) = 0;
  // A new BSTR of the order text {"v":1,"d":[...]}; the caller frees it.
  virtual void GetPluginOrder(wchar_t** out) = 0;
  virtual void SetPluginOrder(const wchar_t* text) = 0;
  virtual IListItemBase* GetListItem(IMainLeftSidePlugin* plugin) = 0;
  // inBar null: the six-position rule chooses; else non-zero means the bar.
  virtual bool RegisterPlugin(IMainLeftSidePlugin* plugin, const int* inBar) = 0;
  virtual bool UnregisterPlugin(IMainLeftSidePlugin* plugin) = 0;
};

class KEL_IFACE IMainPlatformUI {
 public:
  virtual ~IMainPlatformUI();
  virtual int Initialize(const MainPlatformUIInfo* info) = 0;
  virtual void UnInitialize() = 0;
  virtual int Publish(int event, int wparam, int lparam) = 0;
  virtual void AddListener(IMainPlatformUIEventListener* listener) = 0;
  virtual void RemoveListener(IMainPlatformUIEventListener* listener) = 0;
  virtual IMainLeftSidePluginManager* GetLeftSidePluginManager() = 0;
  virtual IMainContentPluginManager* GetContentPluginManager() = 0;
  virtual IListCtrlBase* GetRecentContactList() = 0;
  virtual UI::IObject* GetInitParam() = 0;
  virtual bool ShowUiConfigPage(const wchar_t* key) = 0;
  virtual void SetChatEntryVisible(bool visible) = 0;
  virtual void ShowChatRedDot() = 0;
  virtual void NotifyCurrentContent(int msg) = 0;
};

class KEL_IFACE IMainPlatformBiz {
 public:
  virtual ~IMainPlatformBiz();
  virtual bool Ping(intptr_t value) = 0;
};

}  // namespace kel
