// The side-bar manager: one entry per registered side-bar plug-in, shown as an item of the
// main window's side bar or of its More list (the popup opened from the bar's More entry).
// The bar shows at most six positions; a seventh entry moves the last plug-in item of the
// bar to the front of the More list and shows the More entry. Users reorder items by
// dragging; the order is written and applied as the text {"v":1,"d":[{"id":n, "s":1},...]}
// (s 1: the bar, 0: the More list).
//
// Threads: UI thread (queue 1) only, like everything in this library.
// Ownership: the manager is the library's one static (SideBarManager(), PlatformModule.h).
// It takes no reference on a plug-in at registration and releases each plug-in still
// registered once, at UnInitialize. The side-bar list is the host's, borrowed between
// Initialize and UnInitialize; the list owns the items (the More list's items belong to
// the More list window, which the manager creates on first need and destroys at
// UnInitialize). Entries only borrow their items.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "mainwindow/public/IMainPlatformPlugin.h"
#include "mainwindow/public/IMainPlatformUI.h"

namespace UI {
class IOfficeMainLeftSideAppPluginList;
}

namespace sidedock {

class LeftSidePluginMainUI;

// One registered side-bar plug-in.
struct SideBarEntry {
  // Its item (borrowed from the list that holds it); null when it has none.
  IListItemBase* item = nullptr;
  kel::IMainLeftSidePlugin* plugin = nullptr;
  // Copied from the content plug-in's GetKey at registration.
  std::wstring key;
  // The list chosen at registration.
  int listKind = kListKindBar;

  static constexpr int kListKindBar = 1;
  static constexpr int kListKindMore = 2;
};

class LeftSidePluginManager : public kel::IMainLeftSidePluginManager,
                              public kel::IMainPlatformPluginManagerBase {
 public:
  LeftSidePluginManager();
  ~LeftSidePluginManager() override;
  LeftSidePluginManager(const LeftSidePluginManager&) = delete;
  LeftSidePluginManager& operator=(const LeftSidePluginManager&) = delete;

  // kel::IMainLeftSidePluginManager
  kel::IMainLeftSidePlugin* FindPluginByKey(const wchar_t* key) override;
  kel::IMainLeftSidePlugin* FindPluginById(int id) override;
  kel::IMainLeftSidePlugin* GetSelectedPlugin() override;
  bool EnumPlugins(int filter,
                   kel::LeftSidePluginEnumCallback callback,
                   void* ctx1,
                   void* ctx2) override;
  void SortPlugins() override;
  // Replaces the item's images; answers false on every path (callers rely on nothing).
  bool UpdatePluginImage(kel::IMainLeftSidePlugin* plugin) override;
  void GetPluginOrder(wchar_t** out) override;
  void SetPluginOrder(const wchar_t* text) override;
  IListItemBase* GetListItem(kel::IMainLeftSidePlugin* plugin) override;
  bool RegisterPlugin(kel::IMainLeftSidePlugin* plugin, const int* inBar) override;
  bool UnregisterPlugin(kel::IMainLeftSidePlugin* plugin) override;

  // Platform-only operations.

  // Binds the side bar (null: nothing is bound). Adds the bar's More entry, hidden, and
  // makes the manager's UI-message object the bar's notify target.
  void Initialize(UI::IOfficeMainLeftSideAppPluginList* list);
  // Detaches and releases every plug-in still registered, forgets the bar and destroys
  // the More list window.
  void UnInitialize();
  // The bound side bar; null before Initialize and after UnInitialize.
  UI::IOfficeMainLeftSideAppPluginList* SideBarList() const;
  // Selects the item of the content plug-in's side-bar entry in the list that holds it
  // (nothing when it has none).
  void SelectItemOf(kel::IMainContentPlugin* content);
  // The bar and the More list clear their selection.
  void ClearSelection();
  // Redraws the More list window (its root object) when the window exists.
  void UpdateMoreListWindow();

  // Reached from the UI-message object: a click of a plug-in item (activates its page and
  // reports the use) and a click of the chat entry.
  void OnPluginItemClicked(IListItemBase* item);
  void OnChatEntryClicked();
  // The entry whose item this is; null when none.
  SideBarEntry* EntryOfItem(IListItemBase* item);
  // Renumbers the sort values: the bar's plug-in items, then the More list's items.
  void RenumberSortValues();

 private:
  SideBarEntry* EntryOf(kel::IMainLeftSidePlugin* plugin);
  // The list a new entry goes to (SideBarEntry::kListKind*).
  int ChooseList();
  bool CreateItem(SideBarEntry& entry);

  std::vector<SideBarEntry> entries_;
  std::unique_ptr<LeftSidePluginMainUI> mainUI_;
};

}  // namespace sidedock
