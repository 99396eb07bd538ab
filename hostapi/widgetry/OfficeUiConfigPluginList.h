// Widgetry's list of the UI configuration window: one item per UI-configuration plug-in.
// A list control (IListCtrlBase) whose Add and Insert take the item record below (the
// layout's ListCtrl with iteminfo="uiconfig").
//
// Threads: UI thread (queue 1) only. Ownership: as IListCtrlBase; the list copies the
// title, the images stay the caller's.
#pragma once

#include <cstdint>

#include "widgetry/ListCtrl.h"

namespace UI {

// Item record (seven words, in this order): the title and the HBITMAP images of states
// 0 (normal), 1 (hovered) and 2 (selected).
struct OfficeUiConfigPluginItemInfo {
  intptr_t reserved0 = 0;
  intptr_t reserved1 = 0;
  const wchar_t* title = nullptr;
  HBITMAP images[3] = {};
  intptr_t reserved6 = 0;
};
static_assert(sizeof(OfficeUiConfigPluginItemInfo) == 7 * sizeof(void*), "seven words");

}  // namespace UI
