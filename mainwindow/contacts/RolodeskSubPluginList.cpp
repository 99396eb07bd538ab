/*
 * Keeps plug-in and item pairs unique by searching the vector from the front before each append.
 */
#include "RolodeskSubPluginList.h"

namespace rolodesk {

bool RolodeskSubPluginList::Append(IRolodeskPlugin* plugin, UI::IListItemBase* item) {
  if (!plugin || !item || FindByPlugin(plugin) || FindByItem(item))
    return false;
  entries_.push_back({plugin, item});
  return true;
}

// The answer points into entries_, so a later Append or Clear can invalidate it.
RolodeskSubPluginEntry* RolodeskSubPluginList::FindByPlugin(IRolodeskPlugin* plugin) {
  for (RolodeskSubPluginEntry& entry : entries_) {
    if (plugin && entry.plugin == plugin)
      return &entry;
  }
  return nullptr;
}

RolodeskSubPluginEntry* RolodeskSubPluginList::FindByItem(UI::IListItemBase* item) {
  for (RolodeskSubPluginEntry& entry : entries_) {
    if (item && entry.item == item)
      return &entry;
  }
  return nullptr;
}

void RolodeskSubPluginList::Clear() {
  entries_.clear();
  // Reset too, or Current would still name a plug-in no longer listed.
  current_ = nullptr;
}

}  // namespace rolodesk
