// The tab's sub-plug-ins in the order they were added, each with its function item, and
// the current one (whose panel is shown).
//
// Threads: UI thread (queue 1). Ownership: plug-ins and items are borrowed (plug-ins
// from their libraries, items from the page's list); neither is listed twice.
#pragma once

#include <vector>

class IRolodeskPlugin;
namespace UI {
class IListItemBase;
}

namespace rolodesk {

struct RolodeskSubPluginEntry {
  IRolodeskPlugin* plugin = nullptr;
  UI::IListItemBase* item = nullptr;
};

class RolodeskSubPluginList {
 public:
  // False (nothing listed) when the plug-in or the item is null or already listed.
  bool Append(IRolodeskPlugin* plugin, UI::IListItemBase* item);
  // The entry of a plug-in or of a function item; null when none.
  RolodeskSubPluginEntry* FindByPlugin(IRolodeskPlugin* plugin);
  RolodeskSubPluginEntry* FindByItem(UI::IListItemBase* item);
  bool Contains(IRolodeskPlugin* plugin) { return FindByPlugin(plugin) != nullptr; }

  // The current plug-in; null when none.
  IRolodeskPlugin* Current() const { return current_; }
  void SetCurrent(IRolodeskPlugin* plugin) { current_ = plugin; }

  const std::vector<RolodeskSubPluginEntry>& Entries() const { return entries_; }
  // Forgets every entry and the current one.
  void Clear();

 private:
  std::vector<RolodeskSubPluginEntry> entries_;
  IRolodeskPlugin* current_ = nullptr;
};

}  // namespace rolodesk
