// CNimbracardsUI: the cloud address book's UI publisher ("Nimbracards"), and
// NimbraaddrbookPlugin, the contact sub-plug-in it hands to the contacts tab.
//
// Threads: UI thread (queue 1) only: the contacts tab calls the sub-plug-in there, and
// the biz posts the On* members there. Ownership: both are statics of the library; the
// panel is the publisher's between CreatePanel and DestroyPanel. What the posted
// members carry is theirs: copies, and the contact vector of NimbraAddrData, which the
// member deletes in every case.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "basekit/KelString.h"
#include "cloudbook/public/INimbracardsUI.h"
#include "cloudbook/public/NimbraAddrbook.h"
#include "mainwindow/public/IRolodeskPlugin.h"

class CNimbracardsPanel;
namespace UI {
class IObject;
}

// The address book's function item in the contacts tab. Holds no data.
class NimbraaddrbookPlugin : public IRolodeskPlugin {
 public:
  int GetId() override;
  const wchar_t* GetName() override;
  const wchar_t* GetIconName() override;
  UI::IObject* CreatePanel(UI::IObject* parent) override;
  void DestroyPanel() override;
  // 16112112: refreshes the panel at once; 16112113: posts the start rule to the
  // worker; other codes nothing. Answers 0.
  intptr_t Notify(int msg, intptr_t wparam, intptr_t lparam) override;
};

class CNimbracardsUI : public INimbracardsUI {
 public:
  static CNimbracardsUI* Instance();
  ~CNimbracardsUI() override;
  CNimbracardsUI(const CNimbracardsUI&) = delete;
  CNimbracardsUI& operator=(const CNimbracardsUI&) = delete;

  bool OnCommandObjExecute(kel::KelCommandObjectV2* command) override { return false; }
  bool OnSubscriptionObjEmit(kel::KelCommandObjectV2* event) override { return false; }

  // ---- INimbracardsUI ----
  IRolodeskPlugin* GetContactPlugin() override;
  void DeleteSelectedContacts() override;
  void ShowContact(std::string mobile, std::string name) override;
  void EditSelectedContact() override;
  void NewContact() override;

  // The panel under `parent`, made on the first call (null when it cannot be made).
  UI::IObject* CreatePanel(UI::IObject* parent);
  void DestroyPanel();
  void RefreshView();
  CNimbracardsPanel* Panel() const { return panel_; }

  // ---- Posted by the biz (each does nothing without a panel) ----
  // The list was emptied: the panel's list too, and the sync button enabled.
  void OnListCleared();
  // Changed contacts (kinds 1, 2, 3) and the button state; deletes the vector.
  void OnContactsChanged(NimbraAddrData data);
  // Removed contacts (kind 4) and the button state.
  void OnContactsRemoved(std::vector<std::string> ids, bool enable, UPDATELIST_TYPE kind);
  // Shows one contact.
  void OnShowContact(NimbraAddrbookInfo contact);
  // The synchronisation state and its tip.
  void OnSyncState(bool enable, kel::KelString text);
  // A synchronisation result as a toast ("Scalora_Addrbook", NimbraToast.cpp); an empty
  // text or a host without the toast plug-in shows nothing.
  void ShowSyncToast(kel::KelString text);

  // Sees every change of the sync button and its label on the UI thread, with or
  // without a panel: (enabled, label text, whether the label changed). For the host
  // program's report and for tests; an empty function stops it.
  using SyncWatcher = std::function<void(bool, const std::wstring&, bool)>;
  void SetSyncWatcher(SyncWatcher watcher);
  // The account was signed out elsewhere; nothing to show.
  void OnKickoff();

 private:
  CNimbracardsUI() = default;

  CNimbracardsPanel* panel_ = nullptr;
  SyncWatcher syncWatcher_;
};
