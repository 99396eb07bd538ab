// Widgetry's popup menu.
//
// Threads: UI thread (queue 1) only.
// Ownership: LoadDefaultMenu hands the caller a new menu, which the caller deletes
// (`delete menu`, through the virtual destructor) when done with it; texts are copied.
#pragma once

#include "kel_export.h"
#include "win32/WinTypes.h"
#include "win32/WinUser.h"

namespace UI {

// Flag of TrackPopupMenu: answer the chosen item's id (the only way this menu works).
constexpr UINT UI_TPM_RETURNCMD = 0x100;
// What TrackPopupMenu answers when the user dismissed the menu (chose no item). Item
// ids are never negative, so it differs from every item, id 0 included.
constexpr int UI_MENU_DISMISSED = -1;

class KEL_IFACE IMenu {
 public:
  virtual ~IMenu();
  // Appends an item with a text (wide, copied) and an id (0 or more); false for a null
  // text or a negative id.
  virtual bool AppendString(const wchar_t* text, int id) = 0;
  // Shows the menu at (x, y) in screen coordinates, owned by `owner`, and waits for
  // the user: answers the chosen item's id, or UI_MENU_DISMISSED.
  virtual int TrackPopupMenu(UINT flags, int x, int y, HWND owner) = 0;
};

}  // namespace UI

// A new, empty popup menu of the default look for a window (kind 0, the only kind).
// Never null; the caller deletes it.
KEL_HOST_API UI::IMenu* LoadDefaultMenu(HWND owner, int kind);
