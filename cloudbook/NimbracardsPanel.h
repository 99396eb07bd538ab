// CNimbracardsPanel: the address-book panel in the contacts tab. This build has no
// panel layout: Load makes no root, so the publisher keeps no panel and every
// operation below is inert.
//
// Threads: UI thread (queue 1). Ownership: CNimbracardsUI owns it; the vectors handed
// in are borrowed for the call.
#pragma once

#include <string>
#include <vector>

#include "basekit/KelString.h"
#include "cloudbook/public/NimbraAddrbook.h"

namespace UI {
class IObject;
}

class CNimbracardsPanel {
 public:
  // Loads the panel under `parent`; its root object, or null when it cannot be made.
  UI::IObject* Load(UI::IObject* parent);
  void Unload();
  UI::IObject* Root() const { return root_; }

  void DeleteSelectedContacts() {}
  void OpenForm(const std::string& mobile, const std::string& name) {}
  void EditSelectedContact() {}
  void ShowListOrDownload() {}
  void ClearList() {}
  void EnableSync(bool enable) {}
  void AddContacts(const std::vector<NimbraAddrbookInfo>& contacts, int kind) {}
  void RemoveContacts(const std::vector<std::string>& ids) {}
  void ShowContact(const NimbraAddrbookInfo& contact) {}
  void ShowSyncState(bool enable, const kel::KelString& text) {}

 private:
  UI::IObject* root_ = nullptr;
};
