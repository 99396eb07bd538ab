// What the pieces of the main-window platform share inside the library: the two
// managers (module-level statics), the state the platform keeps between Initialize and
// UnInitialize, and the two senders that report usage.
//
// Threads: UI thread (queue 1) only, like everything in this library.
#pragma once

#include "win32/WinTypes.h"

namespace UI {
class IObject;
class IListCtrlBase;  // widgetry/ListCtrl.h
}  // namespace UI
using UI::IListCtrlBase;

namespace sidedock {

class LeftSidePluginManager;  // LeftSidePluginManager.h
class ContentPluginManager;   // ContentPluginManager.h

// The library's one side-bar manager and one content manager.
LeftSidePluginManager& SideBarManager();
ContentPluginManager& ContentManager();

// Set by the platform's Initialize, cleared by its UnInitialize; borrowed host objects.
struct PlatformState {
  HWND mainWindow = nullptr;
  UI::IObject* mainPanel = nullptr;
  UI::IObject* leftPane = nullptr;
  IListCtrlBase* recentContactList = nullptr;
  // True while the side bar shows its chat entry.
  bool chatEntryShown = false;
};
PlatformState& State();

// One use of a named feature, reported to the host (nothing for a null or empty name).
void SendUsageCount(const char* name);
// One event to the statistics publisher "Metricbox" (nothing when it is missing).
void SendStatisticsEvent(int code);

}  // namespace sidedock
