// The step of the cloud address book Nimbracards: its function item in the contacts
// tab, the list it asks of an address-book server on loopback holding two contacts, the
// contacts it then knows, and its cache file in the account's folder, decoded.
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
#include "mainwindow/public/IRolodeskPlugin.h"
#include "platform/host/control/HostControl.h"
#include "toolkit/HostPublishers.h"
#include "toolkit/PackedText.h"
#include "toolkit/TextConv.h"
#include "toolkit/UserPath.h"

namespace hostmain {
namespace {

constexpr char kUserId[] = "10001";
constexpr wchar_t kCacheFileName[] = L"RCS_NimbraAddressBook.dat";

// The address-book server the host's configuration names now; empty when none.
std::string ConfiguredServer(Session& s) {
  IKelFramework* v1 = s.framework ? s.framework->GetFrameworkV1() : nullptr;
  IKelData* data = v1 && v1->GetDataRegistry() ? v1->GetDataRegistry()->GetData(101) : nullptr;
  auto* config = dynamic_cast<IKelConfigData*>(data);
  IKelServerConfig* server = config ? config->GetServerConfig() : nullptr;
  return server ? OrEmpty(server->GetAddressBookServer()) : std::string();
}

}  // namespace

bool CloudAddressBook(Session& s) {
  auto* biz = FindBizPublisher<INimbracardsBiz>("Nimbracards");
  auto* ui = FindUIPublisher<INimbracardsUI>("Nimbracards");
  if (!biz || !ui) {
    printf("  the address book \"Nimbracards\" is not loaded\n");
    return false;
  }
  IRolodeskPlugin* item = nullptr;
  std::wstring itemName;
  int itemId = 0;
  kelhost::RunOnQueue(1, [&] {
    item = ui->GetContactPlugin();
    if (item) {
      itemName = item->GetName() ? item->GetName() : L"";
      itemId = item->GetId();
    }
  });
  printf("  contacts tab function item: id %d \"%s\"\n", itemId,
         WideToUtf8(itemName.c_str()).c_str());

  kelstub::AddressBookServer server(kUserId);
  if (!server.IsListening()) {
    printf("  the address-book server does not listen\n");
    return false;
  }
  server.PutContact("nb1", "<name>张三</name><tels><mobile>13800000005</mobile></tels>");
  server.PutContact("nb2", "<name>A&amp;B 工作室</name><tels><mobile>13900000006</mobile></tels>");
  const std::string configured = ConfiguredServer(s);
  kelhost::SetServerSetting("addressBookServer", server.BaseUrl());
  printf("  address-book server on %s holds %zu contacts, version %s\n", server.BaseUrl().c_str(),
         server.Contacts().size(), server.Version().c_str());

  kelhost::RunOnQueue(2, [biz] { biz->RequestGetCloudAddrbookList(); });
  kelhost::WaitIdle();
  bool ok = !itemName.empty();
  const std::vector<kelstub::HttpRecordedRequest> requests = server.Requests();
  if (requests.empty()) {
    printf("  the address book sent the server no request\n");
  } else {
    for (const kelstub::HttpRecordedRequest& r : requests) {
      printf("  server saw %s %s, AddressBookVersion \"%s\"\n", r.method.c_str(), r.path.c_str(),
             r.Header("AddressBookVersion").c_str());
    }
    for (const char* id : {"1", "2"}) {
      NimbraAddrbookInfo contact;
      const bool found = biz->GetContact(&contact, id);
      std::string tels;
      for (const auto& tel : contact.tels)
        tels += " " + tel.first + " " + tel.second;
      printf("  contact %s: %s\n", id,
             found ? ("\"" + contact.name + "\"," + tels).c_str() : "not known");
      ok = ok && found;
    }
    const std::wstring path = GetAccountDataPath(kUserId) + kCacheFileName;
    const std::wstring text = LoadCompressedTextFile(path);
    printf("  %s, decoded:\n", WideToUtf8(kCacheFileName).c_str());
    PrintLines(WideToUtf8(text.c_str()));
    ok = ok && !text.empty();
  }
  kelhost::SetServerSetting("addressBookServer", configured);
  return ok;
}

}  // namespace hostmain
