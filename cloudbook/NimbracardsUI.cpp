// CNimbracardsUI and the contact sub-plug-in.
#include "cloudbook/NimbracardsUI.h"

#include <memory>
#include <utility>

#include "cloudbook/NimbracardsBiz.h"
#include "cloudbook/NimbracardsPanel.h"
#include "toolkit/KelFunctionalRunnable.h"

// Connects the contacts tab and the address book's worker side to one panel. The plug-in keeps no
// data and forwards to the CNimbracardsUI singleton, whose panel_ is null until CreatePanel
// succeeds and again after DestroyPanel. Tab start posts the initial load to the biz, and results
// come back as the On* calls, which update the panel if there is one.
int NimbraaddrbookPlugin::GetId() {
  return kRolodeskIdCloudAddrbook;
}

const wchar_t* NimbraaddrbookPlugin::GetName() {
  return L"通讯录";
}

const wchar_t* NimbraaddrbookPlugin::GetIconName() {
  return L"rolodesk_icon_addrbook";
}

UI::IObject* NimbraaddrbookPlugin::CreatePanel(UI::IObject* parent) {
  return CNimbracardsUI::Instance()->CreatePanel(parent);
}

void NimbraaddrbookPlugin::DestroyPanel() {
  CNimbracardsUI::Instance()->DestroyPanel();
}

intptr_t NimbraaddrbookPlugin::Notify(int msg, intptr_t wparam, intptr_t lparam) {
  if (msg == kRolodeskNotifyItemSelected) {
    CNimbracardsUI::Instance()->RefreshView();
  } else if (msg == kRolodeskNotifyTabInitialized) {
    // InitAddrbookData runs on queue 2, so the tab's call returns without waiting for it.
    kel::PostMemberCall(2, CNimbracardsBiz::Instance(), &CNimbracardsBiz::InitAddrbookData);
  }
  return 0;
}

CNimbracardsUI* CNimbracardsUI::Instance() {
  static CNimbracardsUI instance;
  return &instance;
}

CNimbracardsUI::~CNimbracardsUI() = default;

IRolodeskPlugin* CNimbracardsUI::GetContactPlugin() {
  static NimbraaddrbookPlugin plugin;
  return &plugin;
}

void CNimbracardsUI::DeleteSelectedContacts() {
  if (panel_)
    panel_->DeleteSelectedContacts();
}

void CNimbracardsUI::ShowContact(std::string mobile, std::string name) {
  if (panel_)
    panel_->OpenForm(mobile, name);
}

void CNimbracardsUI::EditSelectedContact() {
  if (panel_)
    panel_->EditSelectedContact();
}

void CNimbracardsUI::NewContact() {
  if (panel_)
    panel_->OpenForm(std::string(), std::string());
}

UI::IObject* CNimbracardsUI::CreatePanel(UI::IObject* parent) {
  // A repeated call returns the existing root and ignores the new `parent`.
  if (!panel_) {
    auto* panel = new CNimbracardsPanel();
    if (!panel->Load(parent)) {
      delete panel;
      return nullptr;
    }
    // Stored only after a successful load, so after a failure panel_ stays null and the next call
    // tries again.
    panel_ = panel;
  }
  return panel_->Root();
}

void CNimbracardsUI::DestroyPanel() {
  if (!panel_)
    return;
  panel_->Unload();
  delete panel_;
  // Posted On* calls may still arrive after this; the null makes them skip the panel and lets
  // CreatePanel build a new one.
  panel_ = nullptr;
}

void CNimbracardsUI::RefreshView() {
  if (panel_)
    panel_->ShowListOrDownload();
}

void CNimbracardsUI::SetSyncWatcher(SyncWatcher watcher) {
  syncWatcher_ = std::move(watcher);
}

void CNimbracardsUI::OnListCleared() {
  if (syncWatcher_)
    syncWatcher_(true, std::wstring(), false);
  if (!panel_)
    return;
  panel_->ClearList();
  panel_->EnableSync(true);
}

void CNimbracardsUI::OnContactsChanged(NimbraAddrData data) {
  // Takes the vector before the early return, so it is freed even without a panel.
  std::unique_ptr<std::vector<NimbraAddrbookInfo>> contacts(data.contacts);
  if (syncWatcher_)
    syncWatcher_(data.enable, std::wstring(), false);
  if (!panel_)
    return;
  panel_->EnableSync(data.enable);
  // The button state above applies even when there is nothing to list. Removals, kind 4, come
  // through OnContactsRemoved.
  if (contacts && !contacts->empty() && data.kind >= 1 && data.kind <= 3)
    panel_->AddContacts(*contacts, data.kind);
}

void CNimbracardsUI::OnContactsRemoved(std::vector<std::string> ids,
                                       bool enable,
                                       UPDATELIST_TYPE kind) {
  if (!panel_)
    return;
  panel_->EnableSync(enable);
  if (!ids.empty() && kind == kNimbraEditDelete)
    panel_->RemoveContacts(ids);
}

void CNimbracardsUI::OnShowContact(NimbraAddrbookInfo contact) {
  if (panel_)
    panel_->ShowContact(contact);
}

void CNimbracardsUI::OnSyncState(bool enable, kel::KelString text) {
  if (syncWatcher_)
    syncWatcher_(enable, text.c_str(), true);
  if (panel_)
    panel_->ShowSyncState(enable, text);
}

void CNimbracardsUI::OnKickoff() {}
