// Widgetry's side-bar list of the main window: plug-in items plus its own chat entry
// and "More" entry.
//
// Threads: UI thread (queue 1) only. Ownership: as IListCtrlBase (the list owns its
// items, the chat and More entries included; the kernel owns the list).
#pragma once

#include <cstdint>

#include "widgetry/ListCtrl.h"

namespace UI {

// Item record of the side bar and its More list (nine words, in this order). Images
// are HBITMAP when isBitmap is 1, else IDUIImageBase*; the list copies the texts.
struct OfficeMainLeftSideAppPluginItemInfo {
  intptr_t reserved0 = 0;
  const wchar_t* key = nullptr;
  const wchar_t* title = nullptr;
  intptr_t isBitmap = 0;
  void* images[4] = {};  // states 0 to 3
  intptr_t reserved8 = 0;
};

// Ids of the list's own entries.
constexpr int64_t LEFTSIDE_CHAT_ITEM_ID = -1;
constexpr int64_t LEFTSIDE_MORE_ITEM_ID = -2;

class KEL_IFACE IOfficeMainLeftSideAppPluginList : public IListCtrlBase {
 public:
  static constexpr GUID IID = {0x5B0B4C11,
                               0x3F6A,
                               0x4C0E,
                               {0x9A, 0x21, 0x6E, 0x1D, 0x30, 0x7C, 0x42, 0x01}};
  ~IOfficeMainLeftSideAppPluginList() override;
  // The chat entry (id -1), made on the first call (hidden, first in sort order);
  // later calls answer the same item.
  virtual IListItemBase* AddChatItem(int flags) = 0;
  virtual IListItemBase* GetChatItem() = 0;
  // The More entry (id -2), made on the first call (hidden, last in sort order).
  virtual IListItemBase* AddMoreItem(int flags) = 0;
  virtual IListItemBase* GetMoreItem() = 0;
};

}  // namespace UI
