// The step of the address book's merge: the user opens the synchronisation dialog from
// the address book's page and chooses the import, whose request goes to the address-book
// server on loopback, which takes the job and has the push service publish its finish
// notice to the owner's session; the messaging client parses it, the host's delivery
// hands it to the address book on queue 2, the list is asked again and the result
// shows in the address book's toast, whose text is printed before its close button
// is clicked.
#include <atomic>
#include <cstdio>
#include <string>

// OpenSSL (under the loopback server) names a type UI, the kernel a namespace: the
// OpenSSL one is renamed for this file, which never uses it.
#define UI kel_openssl_UI
#include "platform/servers/addrbook/AddressBookServer.h"
#undef UI

#include "Session.h"
#include "cloudbook/public/INimbracardsBiz.h"
#include "cloudbook/public/INimbracardsUI.h"
#include "data/KelData.h"
#include "framework/KelCompatibleEvent.h"
#include "mainwindow/public/IRolodeskPlugin.h"
#include "messaging/transport/public/IKelMqttClient.h"
#include "platform/host/control/HostControl.h"
#include "platform/hostlibs/addrbooknotice/AddrbookNoticeDelivery.h"
#include "platform/hostui/control/HostUiControl.h"
#include "platform/testkit/MessagingFixture.h"
#include "platform/uikernel/control/UiKernelControl.h"
#include "platform/winuser/control/WinUserControl.h"
#include "toolkit/HostPublishers.h"
#include "toolkit/TextConv.h"
#include "widgetry/Button.h"
#include "win32/WinUser.h"

namespace hostmain {
namespace {

constexpr char kUserId[] = "10001";
constexpr int64_t kFirstNoticeId = 9700;

// The newest live tool window (a toast) whose layout root is the address book's, other
// than `old`.
HWND AddressBookToast(HWND old = nullptr) {
  HWND found = nullptr;
  for (const kelhost::WindowInfo& info : kelhost::ListWindows()) {
    if (!(info.exStyle & WS_EX_TOOLWINDOW) || info.window == old)
      continue;
    kelui::ObjectInfo root;
    if (kelui::ReadObject(kelui::WindowRoot(info.window), &root) && root.id == L"Scalora_Addrbook")
      found = info.window;
  }
  return found;
}

// The synchronisation dialog's window, or null.
HWND SyncDialog() {
  for (const kelhost::WindowInfo& info : kelhost::ListWindows()) {
    kelui::ObjectInfo root;
    if (kelui::ReadObject(kelui::WindowRoot(info.window), &root) &&
        root.id == L"MsgBox_SyncPCAddressWithNbtxl")
      return info.window;
  }
  return nullptr;
}

bool ButtonEnabled(UI::IObject* object) {
  bool enabled = false;
  kelhost::RunOnQueue(1, [&] {
    auto* button = UI::QueryUIInterface<UI::IButton>(object);
    enabled = button && button->IsEnable();
  });
  return enabled;
}

// The page's synchronisation button opens the dialog; the user chooses the import and
// begins. Prints what the dialog shows; true when it showed as a dialog of the main
// window, offered the choice before the start, and closed once the user began.
bool ChooseImportInTheDialog(UI::IObject* page) {
  const HWND mainWindow = kelhost::HostMainWindow();
  kelui::Click(kelui::FindObject(page, L"btn_SyncAddressBook"));
  kelhost::WaitIdle();
  const HWND dialog = SyncDialog();
  if (!dialog) {
    printf("  the page's \"btn_SyncAddressBook\" opened no synchronisation dialog\n");
    return false;
  }
  wchar_t title[128] = {};
  bool ownerEnabled = true;
  kelhost::RunOnQueue(1, [&] {
    GetWindowTextW(dialog, title, 128);
    ownerEnabled = IsWindowEnabled(mainWindow);
  });
  printf("  \"btn_SyncAddressBook\" opens the dialog \"%s\" (the main window %s)\n",
         WideToUtf8(title).c_str(), ownerEnabled ? "stays enabled" : "is disabled");
  UI::IObject* main = kelui::FindObject(kelui::WindowRoot(dialog), L"Panel_Main");
  std::string shown;
  for (UI::IObject* child : kelui::Children(main)) {
    kelui::ObjectInfo info;
    if (kelui::ReadObject(child, &info) && info.visible)
      shown += " " + WideToUtf8(info.id.c_str());
  }
  printf("  its page \"Panel_Main\" shows:%s\n", shown.c_str());
  UI::IObject* begin = kelui::FindObject(main, L"Button_Begin");
  const bool beginBefore = ButtonEnabled(begin);
  kelui::Click(kelui::FindObject(main, L"Radio_Import"));
  kelhost::WaitIdle();
  const bool beginAfter = ButtonEnabled(begin);
  printf("  \"Button_Begin\" is %s before a choice, %s once \"Radio_Import\" is chosen\n",
         beginBefore ? "enabled" : "disabled", beginAfter ? "enabled" : "disabled");
  kelui::Click(begin);
  kelhost::WaitIdle();
  const bool closed = SyncDialog() == nullptr;
  bool ownerBack = false;
  kelhost::RunOnQueue(1, [&] { ownerBack = IsWindowEnabled(mainWindow); });
  printf("  \"Button_Begin\" closes the dialog: %s; the main window is enabled again: %s\n",
         closed ? "yes" : "no", ownerBack ? "yes" : "no");
  return std::wstring(title) == L"同步云端通讯录" && !ownerEnabled && !beginBefore && beginAfter &&
         closed && ownerBack;
}

// The host's sign-out event: the address book forgets the account it knew (its server
// address with it), as between two log-ons.
class SignOutEvent : public IKelCompatibleEvent {
 public:
  SignOutEvent() { kind = 4; }
  void Release() override {}
};

}  // namespace

bool AddressBookMerge(Session& s) {
  auto* biz = FindBizPublisher<INimbracardsBiz>("Nimbracards");
  auto* ui = FindUIPublisher<INimbracardsUI>("Nimbracards");
  if (!biz || !ui || !FindBizPublisher<kel::KelBizPublisherV2>("Scalora")) {
    printf("  the address book or the toast plug-in is not loaded\n");
    return false;
  }
  IKelMqttClient* client = MessagingClient(s);
  if (!client)
    return false;
  kelhost::MessagingFixture messaging;
  if (!StartPushService(messaging))
    return false;
  bool registered = false;
  kelhost::RunOnQueue(
      2, [&] { registered = kelhost::AddrbookNoticeDelivery::Instance()->Register(client); });
  bool ok = registered && LogOn(messaging, client, kUserId);

  kelstub::AddressBookServer server(kUserId);
  server.PutContact("nb1", "<name>张三</name><tels><mobile>13800000005</mobile></tels>");
  server.PutContact("nb2", "<name>李四</name><tels><mobile>13900000006</mobile></tels>");
  server.SetFinishResult(0, 1, 1);  // one contact added, one merged
  std::atomic<int64_t> lastId{kFirstNoticeId};
  server.SetFinishNoticeSink([&](const std::string& type, const std::string& bytes) {
    kelpush::PublishSpec publish;
    publish.topic = "SF";
    kelpush::PublishedMessage m;
    m.msgId = ++lastId;
    m.messageType = 4;
    m.peerUri = "svc:notify";
    m.uuid = "addrbook-" + std::to_string(m.msgId);
    m.contentType = type;
    m.contentBuffer = bytes;
    publish.messages.push_back(m);
    publish.lastMsgId = m.msgId;
    printf("  the server took the merge and publishes %s (%zu bytes)\n", type.c_str(),
           bytes.size());
    messaging.service().InjectPublish(publish);
  });
  const std::string configured =
      OrEmpty(ServerConfig(s) ? ServerConfig(s)->GetAddressBookServer() : nullptr);
  kelhost::SetServerSetting("addressBookServer", server.BaseUrl());

  kelhost::RunOnQueue(2, [biz] {
    SignOutEvent signOut;
    kel::KelCommandObjectV2 command(kCompatibleEventCommandId,
                                    kel::KelString(kCompatibleEventCommandName), &signOut);
    biz->ObjExecute(&command, nullptr);
  });
  kelhost::WaitIdle();
  // The address book's page, made under the main window's layout as the contacts tab
  // would (or the tab's own page, kept), is where the user starts a synchronisation.
  IRolodeskPlugin* item = nullptr;
  UI::IObject* page = nullptr;
  bool made = false;
  kelhost::RunOnQueue(1, [&] {
    UI::IObject* parent = kelui::WindowRoot(kelhost::HostMainWindow());
    item = ui->GetContactPlugin();
    page = item ? item->CreatePanel(parent) : nullptr;
    made = page && page->GetParentUIObject() == parent;
    if (page)
      item->Notify(kRolodeskNotifyItemSelected, 0, 0);
  });
  kelhost::WaitIdle();
  // The toasts of earlier refreshes are closed first, by their close buttons.
  for (int i = 0; i < 8; ++i) {
    const HWND left = AddressBookToast();
    if (!left)
      break;
    kelui::Click(kelui::FindObject(kelui::WindowRoot(left), L"btn_close"));
    kelhost::WaitIdle();
    kelhost::AdvanceClock(1000);
    kelhost::WaitIdle();
  }
  const HWND earlier = AddressBookToast();
  if (!page)
    printf("  the address book's page could not be made\n");
  ok = ok && page && ChooseImportInTheDialog(page);
  HWND toast = nullptr;
  // The notice travels over the push session; the toast is made on queue 1 after it.
  ok = ok && WaitMessaging([&] {
         toast = AddressBookToast(earlier);
         return toast != nullptr;
       });
  kelhost::WaitIdle();
  if (!toast) {
    printf("  no address-book toast was shown\n");
    ok = false;
  } else {
    kelhost::AdvanceClock(500);  // the show animation
    kelui::ObjectInfo content;
    kelui::ReadObject(kelui::FindObject(kelui::WindowRoot(toast), L"content"), &content);
    printf("  toast \"Scalora_Addrbook\", text:\n");
    PrintLines(WideToUtf8(content.text.c_str()));
    NimbraAddrbookInfo contact;
    const bool known = biz->GetContact(&contact, "2");
    printf("  the list asked after the notice gave contact 2: %s\n",
           known ? ("\"" + contact.name + "\"").c_str() : "not known");
    ok = ok && known && content.text.find(L"新增数:1 合并数:1") != std::wstring::npos;
    kelui::Click(kelui::FindObject(kelui::WindowRoot(toast), L"btn_close"));
    kelhost::WaitIdle();
    kelhost::AdvanceClock(1000);
    kelhost::WaitIdle();
    const bool closed = AddressBookToast(earlier) == nullptr;
    printf("  \"btn_close\" closed the toast: %s\n", closed ? "yes" : "no");
    ok = ok && closed;
  }
  kelhost::RunOnQueue(1, [item, made] {
    if (item && made)
      item->DestroyPanel();
  });
  server.SetFinishNoticeSink(nullptr);
  kelhost::SetServerSetting("addressBookServer", configured);
  ClearCacheAndLogOut(client, lastId);
  messaging.StopService();
  return ok;
}

}  // namespace hostmain
