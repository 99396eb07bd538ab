// The step of the cloud address book's page: the page made in the contacts tab's place
// lists the server's contacts under their initials, a search finds one of them, and a
// contact typed into the page's form is added on the server.
#include <cstdio>
#include <string>
#include <vector>

// OpenSSL (under the loopback server) names a type UI, the kernel a namespace: the
// OpenSSL one is renamed for this file, which never uses it.
#define UI kel_openssl_UI
#include "platform/servers/addrbook/AddressBookServer.h"
#undef UI

#include "Session.h"
#include "cloudbook/public/INimbracardsBiz.h"
#include "cloudbook/public/INimbracardsUI.h"
#include "data/KelData.h"
#include "framework/IKelFramework.h"
#include "framework/KelCompatibleEvent.h"
#include "mainwindow/public/IRolodeskPlugin.h"
#include "platform/host/control/HostControl.h"
#include "platform/hostui/control/HostUiControl.h"
#include "platform/uikernel/control/UiKernelControl.h"
#include "toolkit/HostPublishers.h"
#include "toolkit/TextConv.h"
#include "widgetry/Edit.h"
#include "widgetry/RcsAddressBookList.h"

namespace hostmain {
namespace {

std::string ConfiguredServer(Session& s) {
  IKelFramework* v1 = s.framework ? s.framework->GetFrameworkV1() : nullptr;
  IKelData* data = v1 && v1->GetDataRegistry() ? v1->GetDataRegistry()->GetData(101) : nullptr;
  auto* config = dynamic_cast<IKelConfigData*>(data);
  IKelServerConfig* server = config ? config->GetServerConfig() : nullptr;
  return server ? OrEmpty(server->GetAddressBookServer()) : std::string();
}

// The page's list as printed lines: "[A]" for a group, "  name  mobile" for a contact.
std::vector<std::string> ListLines(UI::IObject* root) {
  std::vector<std::string> lines;
  UI::IListCtrlBase* list = nullptr;
  kelhost::RunOnQueue(1, [&] {
    list = UI::QueryUIInterface<UI::IListCtrlBase>(
        root ? root->FindDecendantUIObject(L"RcsAddressBookList") : nullptr);
  });
  if (!list)
    return lines;
  for (UI::IListItemBase* item : kelui::Items(list)) {
    kelui::ItemInfo info;
    kelui::ReadItem(item, &info);
    if (info.flag == UI::LISTITEM_FLAG_ADDRBOOK_GROUP)
      lines.push_back("[" + WideToUtf8(info.title.c_str()) + "]");
    else
      lines.push_back("  " + WideToUtf8(info.name.c_str()) + "  " + info.mobile);
  }
  return lines;
}

void Type(UI::IObject* root, const wchar_t* field, const wchar_t* text) {
  kelhost::RunOnQueue(1, [&] {
    if (auto* edit = UI::QueryUIInterface<UI::IEdit>(root->FindDecendantUIObject(field)))
      edit->SetText(text);
  });
}

// The host's sign-out event, on the stack: nothing to free.
class SignOutEvent : public IKelCompatibleEvent {
 public:
  SignOutEvent() {
    kind = 4;
    sub = 8;
  }
  void Release() override {}
};

}  // namespace

bool AddressBookPanel(Session& s) {
  auto* biz = FindBizPublisher<INimbracardsBiz>("Nimbracards");
  auto* ui = FindUIPublisher<INimbracardsUI>("Nimbracards");
  if (!biz || !ui || !kelhost::IsHostUiRunning()) {
    printf("  the address book \"Nimbracards\" or the host's UI side is not running\n");
    return false;
  }
  kelstub::AddressBookServer server("10001");
  if (!server.IsListening()) {
    printf("  the address-book server does not listen\n");
    return false;
  }
  server.PutContact("nb1", "<name>张三</name><tels><mobile>13800000005</mobile></tels>");
  server.PutContact("nb2", "<name>Alice</name><tels><homeTel>13900000006</homeTel></tels>");
  server.PutContact("nb3", "<name>李雷</name><tels><mobile>13900000007</mobile></tels>");
  const std::string configured = ConfiguredServer(s);
  kelhost::SetServerSetting("addressBookServer", server.BaseUrl());
  // The account signs out and in again: the address book forgets the server it used
  // and asks the one configured now.
  kelhost::RunOnQueue(2, [biz] {
    SignOutEvent event;
    kel::KelCommandObjectV2 command(kCompatibleEventCommandId,
                                    kel::KelString(kCompatibleEventCommandName), &event);
    biz->OnCommandObjExecute(&command);
    biz->RequestGetCloudAddrbookList();
  });
  kelhost::WaitIdle();

  // The page, made under the main window's layout as the contacts tab would, and shown.
  // When the contacts tab made the page already, that page is answered and kept.
  IRolodeskPlugin* item = nullptr;
  UI::IObject* root = nullptr;
  bool made = false;
  kelhost::RunOnQueue(1, [&] {
    UI::IObject* parent = kelui::WindowRoot(kelhost::HostMainWindow());
    item = ui->GetContactPlugin();
    root = item ? item->CreatePanel(parent) : nullptr;
    made = root && root->GetParentUIObject() == parent;
    if (root)
      item->Notify(kRolodeskNotifyItemSelected, 0, 0);
  });
  kelhost::WaitIdle();
  bool ok = root != nullptr;
  const std::vector<std::string> listed = ListLines(root);
  printf("  the page lists %zu lines:\n", listed.size());
  for (const std::string& line : listed)
    printf("    %s\n", line.c_str());
  ok = ok && listed.size() == 6;

  std::vector<NimbraMatchInfo> found;
  biz->SearchContacts(CStringW(L"ll"), &found);
  printf("  search \"ll\" finds %zu contact(s)%s%s\n", found.size(), found.empty() ? "" : ": ",
         found.empty() ? "" : found[0].info.name.c_str());
  ok = ok && found.size() == 1;

  // A new contact typed into the form and saved.
  kelhost::RunOnQueue(1, [ui] { ui->NewContact(); });
  if (root) {
    Type(root, L"Name_Edit", L"王五");
    Type(root, L"Phone_Edit", L"13800000009");
    UI::IObject* save = nullptr;
    kelhost::RunOnQueue(1, [&] { save = root->FindDecendantUIObject(L"Save_Button"); });
    kelui::Click(save);
  }
  kelhost::WaitIdle();
  const auto requests = server.Requests();
  printf("  the server saw %s %s; it holds %zu contacts\n",
         requests.empty() ? "no request" : requests.back().method.c_str(),
         requests.empty() ? "" : requests.back().path.c_str(), server.Contacts().size());
  ok = ok && server.Contacts().size() == 4;
  const std::vector<std::string> after = ListLines(root);
  // The service's answer brought the new contact into the page's list.
  printf("  the page lists %zu lines after the add:\n", after.size());
  bool added = false;
  for (const std::string& line : after) {
    printf("    %s\n", line.c_str());
    added = added || line.find("王五") != std::string::npos;
  }
  ok = ok && added;

  kelhost::RunOnQueue(1, [item, made] {
    if (item && made)
      item->DestroyPanel();
  });
  kelhost::SetServerSetting("addressBookServer", configured);
  return ok;
}

}  // namespace hostmain
