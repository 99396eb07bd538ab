// CNimbracardsUI and the contact sub-plug-in.
#include "cloudbook/NimbracardsUI.h"

#include "cloudbook/NimbracardsPanel.h"

UI::IObject* CNimbracardsPanel::Load(UI::IObject* parent) {
  return nullptr;
}

void CNimbracardsPanel::Unload() {}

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

void CNimbracardsUI::DeleteSelectedContacts() {}
void CNimbracardsUI::ShowContact(std::string mobile, std::string name) {}
void CNimbracardsUI::EditSelectedContact() {}
void CNimbracardsUI::NewContact() {}

UI::IObject* CNimbracardsUI::CreatePanel(UI::IObject* parent) {
  return nullptr;
}

void CNimbracardsUI::DestroyPanel() {}
void CNimbracardsUI::RefreshView() {}
void CNimbracardsUI::OnListCleared() {}

void CNimbracardsUI::OnContactsChanged(NimbraAddrData data) {
  delete data.contacts;
}

void CNimbracardsUI::OnContactsRemoved(std::vector<std::string> ids,
                                       bool enable,
                                       UPDATELIST_TYPE kind) {}
void CNimbracardsUI::OnShowContact(NimbraAddrbookInfo contact) {}
void CNimbracardsUI::OnSyncState(bool enable, kel::KelString text) {}
void CNimbracardsUI::ShowSyncToast(kel::KelString text) {}
void CNimbracardsUI::OnKickoff() {}
