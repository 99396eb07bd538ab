// A contact sub-plug-in of the contacts tab: one function item at the top of the
// contact list and the panel shown right of it when that item is selected. New friends,
// tags, groups, public accounts and the phone address book are sub-plug-ins; plug-ins in
// other libraries hand theirs out through their UI publishers (GetContactPlugin), so
// declaration order is slot order and must not change.
//
// Threads: the contacts tab calls every operation on the UI thread (queue 1).
// Ownership: the sub-plug-in stays its library's (static objects live as long as the
// library); the tab borrows it from Initialize to UnInitialize. The texts it answers are
// borrowed and must stay valid while it is listed; the panel is the sub-plug-in's and
// lives until DestroyPanel.
#pragma once

#include <cstdint>

#include "kel_export.h"

namespace UI {
class IObject;
}

// Ids of the function items in use.
constexpr int kRolodeskIdBuddyin = 0;
constexpr int kRolodeskIdTags = 1;
constexpr int kRolodeskIdGroups = 2;
constexpr int kRolodeskIdPublicAccounts = 3;
constexpr int kRolodeskIdCloudAddrbook = 5;

// Messages the contacts tab sends through IRolodeskPlugin::Notify.
constexpr int kRolodeskNotifyAdded = 0x0A03A585;         // right after it was added
constexpr int kRolodeskNotifyPanelShowing = 300;         // its panel is about to be shown
constexpr int kRolodeskNotifyItemSelected = 16112112;    // its item was selected (id 5 only)
constexpr int kRolodeskNotifyTabInitialized = 16112113;  // once, to the cloud address book

class KEL_IFACE IRolodeskPlugin {
 public:
  virtual ~IRolodeskPlugin();
  // The id of its function item (see the ids above).
  virtual int GetId() = 0;
  // The text of its function item.
  virtual const wchar_t* GetName() = 0;
  // The image resource name of its function item; null or empty: no image.
  virtual const wchar_t* GetIconName() = 0;
  // Its panel under the page's "PanelRight": created on the first call, the same object
  // afterwards (null when it cannot be made).
  virtual UI::IObject* CreatePanel(UI::IObject* parent) = 0;
  // The page is going away: the panel goes with it.
  virtual void DestroyPanel() = 0;
  // A message of the tab (above); the answer carries no meaning for these.
  virtual intptr_t Notify(int msg, intptr_t wparam, intptr_t lparam) = 0;
};
