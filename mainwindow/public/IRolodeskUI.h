// The contacts tab's publishers, found by the name the host binds to them ("Rolodesk"):
//
//   auto* rolodesk = dynamic_cast<IRolodeskUI*>(
//       kel::globalFrameworkV2()->GetUIPublisher("Rolodesk"));
//
// The host starts and stops the tab (Initialize, UnInitialize) and hands it the contact
// list's changes, portraits and VIP marks; the new-friend plug-in reports its unread
// count; the workbench page opens the groups page.
//
// Threads: UI thread (queue 1) only. Ownership: the publishers are the tab library's
// singletons; what the caller passes is borrowed for the call (records, texts,
// bitmaps stay the caller's; the list keeps its own copies of texts). Operations that
// reach the page do nothing while no page exists. Declaration order is slot order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/KelFrameworkV2.h"
#include "kel_export.h"

class IRolodeskPlugin;  // mainwindow/public/IRolodeskPlugin.h
namespace UI {
class IRolodeskContactItem;  // widgetry/RolodeskList.h
}
namespace Gdiplus {
class Bitmap;  // win32/GdiPlus.h
}

// One change of the contact list, ten pointer-sized words in this order. The host's two
// reference-counted wide texts travel as borrowed pointers to their units; the words the
// tab does not read are passed on to the list as they are. Everything is borrowed for the
// UpdateContacts call.
struct RolodeskContactRecord {
  intptr_t action = 0;                    // kRolodeskContactAdd or kRolodeskContactRemove
  const char* id = nullptr;               // decimal id text; its 64-bit value is the item's id
  intptr_t word1 = 0;                     // passed on
  intptr_t word2 = 0;                     // passed on
  intptr_t unused = 0;                    // not read
  const wchar_t* name = nullptr;          // passed on (may be null)
  const wchar_t* mobile = nullptr;        // passed on (may be null)
  intptr_t word3 = 0;                     // passed on
  const void* groupDescriptor = nullptr;  // first 16-bit word: the group's id
  uint8_t flag = 0;                       // passed on
};
constexpr intptr_t kRolodeskContactAdd = 0;
constexpr intptr_t kRolodeskContactRemove = 1;

class KEL_IFACE IRolodeskUI : public kel::KelUIPublisherV2 {
 public:
  ~IRolodeskUI() override;
  // Registers the tab with the main-window platform, builds its (hidden) page and
  // gathers the sub-plug-ins; the tags panel is the one shown afterwards.
  virtual void Initialize() = 0;
  // Lets the sub-plug-ins go and destroys the page.
  virtual void UnInitialize() = 0;
  // Applies the records in order, then sorts the list; null does nothing.
  virtual void UpdateContacts(const std::vector<RolodeskContactRecord>* records) = 0;
  // Shows a listed sub-plug-in's panel (the answer carries no meaning).
  virtual bool ActivateSubPlugin(IRolodeskPlugin* plugin) = 0;
  // Shows the new friends' panel (the "Buddyin" publisher's sub-plug-in).
  virtual void ActivateBuddyin() = 0;
  // The unread count on the new friends' function item.
  virtual void SetBuddyinUnreadCount(int count) = 0;
  virtual void UpdatePortrait(int64_t contactId, Gdiplus::Bitmap* portrait) = 0;
  // Sets the contact's VIP mark; the card of the selected contact is refreshed.
  virtual void SetContactVip(int64_t contactId, int flag) = 0;
  // The contact's item (borrowed from the list), or null.
  virtual UI::IRolodeskContactItem* FindContactItem(int64_t contactId) = 0;
  // Shows the cloud address book's panel and its form for this mobile number.
  virtual void ShowNimbracardsContact(std::string mobile, std::string second) = 0;
  // Shows the tab's page on the groups panel.
  virtual void ShowGroupPage() = 0;
};

// The biz publisher; it has no operations of its own.
class KEL_IFACE IRolodeskBiz : public kel::KelBizPublisherV2 {
 public:
  ~IRolodeskBiz() override;
};
