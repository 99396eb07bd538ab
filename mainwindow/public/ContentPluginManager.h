// The main window's content manager: the registered content plug-ins, the history of
// the pages shown (its back is the current page), the containers pages are put in and
// the chat panel's layout. One object, a static of the platform library (Sidedock);
// the other plug-ins reach it through kel::IMainPlatformUI::GetContentPluginManager.
//
// Why the whole class is declared here: a plug-in in another library that holds the
// manager (the public-account plug-in) takes a page out of it with RemovePlugin, a
// non-virtual member whose body is in this header, so that library performs it
// directly on the manager's registered list. It reaches the class with
//
//   auto* manager = static_cast<sidedock::ContentPluginManager*>(
//       platform->GetContentPluginManager());
//
// (static_cast, not dynamic_cast: the type information of this class stays inside
// the platform library; the manager behind that interface is always this class).
// Every other member is defined in the platform library and called only there.
// Both libraries are built from this one header by one compiler, so the layout agrees.
//
// Threads: UI thread (queue 1) only, no locks. Ownership: one reference (AddRef) on
// each registered plug-in, dropped (Release) by UnregisterPlugin and UnInitialize;
// RemovePlugin drops none. The history and the UI objects are borrowed.
#pragma once

#include <algorithm>
#include <deque>
#include <vector>

#include "mainwindow/public/IMainPlatformPlugin.h"
#include "mainwindow/public/IMainPlatformUI.h"
#include "uikernel/UIObject.h"

namespace sidedock {

// The chat panel's objects and the splitter's notify target: a move of the splitter
// stores the left pane's width in the host's UI settings.
class ContentPluginUI : public UI::IMessage {
 public:
  ~ContentPluginUI() override;
  LRESULT ProcessUIMessage(UI::UIMSG* msg, int mapId) override;

  UI::IObject* chatContent = nullptr;      // "PanelChatContent"
  UI::IWindowHost* chatWndHost = nullptr;  // "chatwndhost", under it
  UI::IObject* chatHolder = nullptr;       // "PanelChatHolder": DirectUI chat pages
  UI::IObject* splitter = nullptr;         // "SplitterBarRecentChat"
  UI::IObject* chatEmpty = nullptr;        // "panel_chat_empty"
};

class ContentPluginManager : public kel::IMainContentPluginManager,
                             public kel::IMainPlatformPluginManagerBase {
 public:
  ContentPluginManager();
  ~ContentPluginManager() override;
  ContentPluginManager(const ContentPluginManager&) = delete;
  ContentPluginManager& operator=(const ContentPluginManager&) = delete;

  // kel::IMainContentPluginManager.
  bool RegisterPlugin(kel::IMainContentPlugin* plugin) override;
  bool UnregisterPlugin(kel::IMainContentPlugin* plugin) override;
  bool ActivatePlugin(kel::IMainContentPlugin* plugin) override;
  bool ClosePlugin(kel::IMainContentPlugin* plugin) override;
  kel::IMainContentPlugin* FindPluginById(int id) override;
  UI::IObject* GetDirectUiContainer() override;
  UI::IObject* GetChatContainer() override;

  // Takes a registered plug-in out of the registered list: no callback, no Release,
  // and the page stays in the history (the caller closes it first when it is going
  // to free the plug-in). False for null or a plug-in that is not registered.
  bool RemovePlugin(kel::IMainContentPlugin* plugin) {
    if (!plugin)
      return false;
    auto it = std::find(registered_.begin(), registered_.end(), plugin);
    if (it == registered_.end())
      return false;
    registered_.erase(it);
    return true;
  }

  // The platform's own operations (platform library only).

  // Finds the containers under the content root (null: none are found).
  void Initialize(UI::IObject* contentRoot);
  // Uninitialises and releases every registered plug-in, empties the history and
  // forgets the containers.
  void UnInitialize();
  // Lays the chat panel out for the chat entry shown or hidden, shows or hides the
  // chat entry and, on hiding, leaves the empty chat page.
  void SetChatPanelVisible(bool visible);
  // The newest chat page (placement 2) of the history; null when none.
  kel::IMainContentPlugin* FindLastChatPage();
  // True when the current page is a chat page or the empty chat page.
  bool IsChatPageCurrent();
  // The current page (the history's back); null when nothing was shown.
  kel::IMainContentPlugin* CurrentPage();
  // The empty chat page (never registered; lives as long as the library).
  kel::IMainContentPlugin* EmptyChatPage();

 private:
  void ActivateInternal(kel::IMainContentPlugin* plugin);
  void Deactivate(kel::IMainContentPlugin* plugin);
  void ShowPage(kel::IMainContentPlugin* plugin);
  void ShowInHost(UI::IWindowHost* host, HWND window);
  void AfterActivation();
  void LayoutChatPanel(bool visible);
  kel::IMainContentPlugin* DefaultPage();
  bool IsRegistered(kel::IMainContentPlugin* plugin) const;

  ContentPluginUI ui_;
  std::deque<kel::IMainContentPlugin*> history_;
  std::vector<kel::IMainContentPlugin*> registered_;
  UI::IObject* contentRoot_ = nullptr;
  UI::IObject* directUiContent_ = nullptr;   // "DirectUiPluginContent"
  UI::IObject* childWndContent_ = nullptr;   // "ChildWndPluginContent"
  UI::IWindowHost* childWndHost_ = nullptr;  // "childwndhost", under it
};

}  // namespace sidedock
