// The step of the public accounts' panels, driven through the headless UI: the contacts
// tab adds the "公众号" item and starts the plug-in, whose list panel shows the followed
// accounts of a platform on loopback; an account opened from the list shows its chat
// page beside the recent list; messages reach the chat view and the subscription list;
// the chat page shows the account's details; a complaint goes out and its answer shows
// in a message box. Each panel's controls are printed.
#include <dlfcn.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Session.h"
#include "mainwindow/public/IMainPlatformUI.h"
#include "mainwindow/public/IRolodeskUI.h"
#include "messaging/transport/public/IKelMqttClient.h"
#include "platform/host/control/HostControl.h"
#include "platform/hostlibs/alertwin/control/AlertwinControl.h"
#include "platform/hostui/control/HostUiControl.h"
#include "platform/hostui/control/PubChatViewControl.h"
#include "platform/pushservice/PushService.h"
#include "platform/servers/accountplatform/AccountPlatformServer.h"
#include "platform/testkit/MessagingFixture.h"
#include "platform/uikernel/control/UiKernelControl.h"
#include "pubaccount/biz/AgorixRecords.h"
#include "pubaccount/public/IAgorixUI.h"
#include "pubaccount/public/IAgorixUISide.h"
#include "toolkit/HostPublishers.h"
#include "toolkit/TextConv.h"
#include "uikernel/UIObject.h"
#include "widgetry/ListCtrl.h"
#include "widgetry/OfficeMainLeftSideAppPluginList.h"
#include "widgetry/RecentContactList.h"
#include "win32/WinUser.h"

namespace hostmain {
namespace {

// Plays a user's path through the panels against a local account platform and push service. The
// path is a chain: the contacts tab's item brings up the list panel, a row of it opens the chat
// page, and the controls of those pages lead to the details and the complaint. The step's own
// thread drives it, sends most UI work to queue 1 and polls there for answers that come over
// loopback. Failures gather in one flag, which skips later user actions but lets the printing and
// the teardown go on.
constexpr char kModule[] = "com.quendo.gzpingtai";
constexpr char kService[] = "1259010086";
constexpr char kSubscription[] = "1259010010";

std::string Utf8(const std::wstring& text) {
  return WideToUtf8(text.c_str());
}

// The parts are joined as they are, without escaping, so a caller passes text that is already
// valid XML. The logo element stays empty, so the account names no picture to fetch.
std::string Account(const std::string& id,
                    const std::string& name,
                    const std::string& intro,
                    const std::string& kind) {
  return "<publicaccounts><logo></logo><name>" + name + "</name><pa_uuid>sip:" + id +
         "@pa.ombrel.example</pa_uuid><intro>" + intro + "</intro><accounttype>" + kind +
         "</accounttype></publicaccounts>";
}

// The second name is escaped as "&lt;每日&gt;" and reads "<每日>" once parsed, the form the delivered
// messages use further down. The kinds differ too: "1" for the service account, "6" for the
// subscription.
std::string ListReply() {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><body><generalinfo><msgname>queryusersub"
         "</msgname><timestamp>2026-12-18T02:00:00</timestamp></generalinfo>" +
         Account(kService, "银行服务", "账户与转账", "1") +
         Account(kSubscription, "新闻早知道 &lt;每日&gt;", "每日新闻", "6") + "</body>";
}

std::string DetailReply() {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><body><generalinfo><msgname>getpublicdetail"
         "</msgname></generalinfo><publicaccount><pa_uuid>sip:" +
         std::string(kService) +
         "@pa.ombrel.example</pa_uuid><name>银行服务</name><company>示例银行"
         "</company><idtype>0</idtype><intro>账户与转账</intro><logo></logo><activestatus>0"
         "</activestatus><tel>95500</tel><accounttype>1</accounttype></publicaccount></body>";
}

// Prints an object and its children, one line each: name, kind, visibility and text.
void PrintTree(UI::IObject* object, int depth) {
  kelui::ObjectInfo info;
  // A null or unreadable object ends its branch, children included, so callers may pass the root
  // of a panel that never appeared. The callers run this on queue 1.
  if (!object || !kelui::ReadObject(object, &info))
    return;
  // The root is indented by 4 spaces and each level adds 2, so a grandchild starts after 8. A
  // parent is printed before its children.
  std::string line(static_cast<size_t>(depth) * 2 + 4, ' ');
  line += Utf8(info.id) + " (" + info.kind + (info.visible ? "" : ", hidden") + ")";
  if (!info.text.empty())
    line += " \"" + Utf8(info.text) + "\"";
  if (info.kind == "CheckButton")
    line += info.checked ? " ticked" : " not ticked";
  printf("%s\n", line.c_str());
  for (UI::IObject* child : kelui::Children(object))
    PrintTree(child, depth + 1);
}

// Gives an empty string for a null root, a missing control and a control without text alike, so a
// caller that must tell them apart has to look the control up itself.
std::wstring TextOf(UI::IObject* under, const wchar_t* name) {
  kelui::ObjectInfo info;
  UI::IObject* object = under ? kelui::FindObject(under, name) : nullptr;
  return object && kelui::ReadObject(object, &info) ? info.text : std::wstring();
}

// A missing control counts as not visible.
bool Visible(UI::IObject* under, const wchar_t* name) {
  kelui::ObjectInfo info;
  UI::IObject* object = under ? kelui::FindObject(under, name) : nullptr;
  return object && kelui::ReadObject(object, &info) && info.visible;
}

// Clicks a control on the UI thread; false when it is missing.
bool ClickOn(UI::IObject* under, const wchar_t* name) {
  UI::IObject* object = under ? kelui::FindObject(under, name) : nullptr;
  if (!object)
    return false;
  // Only the click itself goes to queue 1; the lookup above runs on the caller's thread.
  kelhost::RunOnQueue(1, [object] { kelui::Click(object); });
  kelhost::WaitIdle();
  // True means the control was found and clicked, not that the click had an effect. Callers check
  // the effect separately, after the queues have gone idle.
  return true;
}

// Waits in real time (the platform answers over loopback) until done() holds on queue 1.
bool WaitOnUi(const std::function<bool()>& done) {
  // A steady clock keeps the ten seconds unaffected by changes of the system time. The limit is
  // tested between rounds, so a slow done() can overrun it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    bool ok = false;
    // ok is captured by reference and read on the next line, which relies on RunOnQueue returning
    // only after the task has run. The other lambdas here that fill local variables need the same.
    kelhost::RunOnQueue(1, [&] { ok = done(); });
    if (ok)
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

void PrintViewCommands() {
  for (const kelhost::PubChatViewCommandRecord& r : kelhost::TakePubChatViewCommands()) {
    // Stays empty for commands without a branch below, which are then printed by number alone. The
    // menu and closing commands share one form.
    std::string what;
    if (r.command == kPubChatCmdNewMessage)
      what = " message \"" + r.message.body.ToUTF8() + "\" at " + r.message.timeText.ToUTF8();
    else if (r.command == kPubChatCmdMenus || r.command == kPubChatCmdClosed)
      what = " menu of " + r.menuAccountId + ", " + std::to_string(r.menus.size()) + " item(s)";
    else if (r.command == kPubChatCmdWindow)
      what = r.answer ? " answered its window" : " answered none";
    printf("  chat view %s: command %d%s\n", r.accountId.c_str(), r.command, what.c_str());
  }
}

void PrintItems(const char* what, UI::IListCtrlBase* list) {
  std::vector<UI::IListItemBase*> items;
  // The pointers are collected in one task and each item is read in a later one, so the list must
  // not lose items in between. Callers let the queues go idle first.
  kelhost::RunOnQueue(1, [&] { items = kelui::Items(list); });
  printf("  %s: %zu item(s)\n", what, items.size());
  for (UI::IListItemBase* item : items) {
    kelui::ItemInfo info;
    kelhost::RunOnQueue(1, [&] { kelui::ReadItem(item, &info); });
    std::string line = "    id " + std::to_string(info.id);
    if (!info.bizId.empty())
      line += " " + info.bizId;
    // Items without a title are shown by their name.
    const std::wstring& title = info.title.empty() ? info.name : info.title;
    line += " \"" + Utf8(title) + "\"";
    if (!info.intro.empty())
      line += " intro \"" + Utf8(info.intro) + "\"";
    if (!info.time.empty() || !info.lastMsg.empty())
      line += " time \"" + Utf8(info.time) + "\" last \"" + Utf8(info.lastMsg) + "\"";
    if (info.unreadCount)
      line += " unread " + std::to_string(info.unreadCount);
    line += info.selected ? " (selected)" : "";
    printf("%s\n", line.c_str());
  }
}

// Finds a visible top-level window by its exact title, or returns null. A title longer than the
// 64-character buffer is cut, so such a window cannot be found by its full name.
HWND FindTopWindow(const std::wstring& title) {
  struct Search {
    std::wstring title;
    HWND found = nullptr;
  } search{title, nullptr};
  // The callback has to be a plain function pointer, so the lambda captures nothing and gets the
  // search through LPARAM. That may point to a local, because EnumWindows returns only when the
  // walk is over. Returning FALSE ends the walk at the first match.
  EnumWindows(
      [](HWND window, LPARAM param) -> BOOL {
        auto* s = reinterpret_cast<Search*>(param);
        wchar_t text[64] = {};
        GetWindowTextW(window, text, 63);
        if (s->title == text && IsWindowVisible(window)) {
          s->found = window;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// Opening a library that is already loaded from this path yields the same instance, so the control
// sees the boxes the UI raises. The handle stays open, which keeps the returned pointer valid.
// Null means that the library or its entry point is missing.
kelalertwin::AlertwinControl* Alertwin(Session& s) {
  void* library = dlopen((s.folder + "/UI/Default/libAlertwin.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  auto entry =
      library
          ? reinterpret_cast<PFN_AlertwinStandInControl>(dlsym(library, "AlertwinStandInControl"))
          : nullptr;
  return entry ? entry() : nullptr;
}

// Reads a fixed-size text field. The title call (4, 256) covers bytes 4 to 259 and the text call
// (260, 1024) bytes 260 to 1283, so a request under 1284 bytes gives an empty text. strnlen stops
// at the first zero byte or at the field's end, so a full field needs no terminator.
std::string BoxText(const std::vector<uint8_t>& request, size_t offset, size_t size) {
  if (request.size() < offset + size)
    return std::string();
  const char* text = reinterpret_cast<const char*>(request.data() + offset);
  return std::string(text, strnlen(text, size));
}

}  // namespace

// The early returns come before the panels are initialised. From Initialize on there is none, so
// the teardown at the end is reached even when a check fails; a new return in between would skip
// it.
bool PublicAccountPanels(Session& s) {
  auto* platform = dynamic_cast<kel::IMainPlatformUI*>(s.framework->GetUIPublisher("MainPlatform"));
  auto* rolodesk = dynamic_cast<IRolodeskUI*>(s.framework->GetUIPublisher("Rolodesk"));
  auto* agorix = FindUIPublisher<IAgorixUI>(kModule);
  auto* messages = FindUIPublisher<agorix::IAgorixMsgUISide>(kModule);
  if (!platform || !rolodesk || !agorix || !messages || !kelhost::IsHostUiRunning()) {
    printf(
        "  the platform, the contacts tab, the plug-in's UI publisher or the main window is "
        "missing\n");
    return false;
  }
  kelstub::AccountPlatformServer server;
  if (!server.IsListening()) {
    printf("  the account platform does not listen\n");
    return false;
  }
  server.SetListReply(ListReply());
  for (const std::string& key :
       {std::string(kService) + "@pa.ombrel.example", std::string("10086"), std::string(kService)})
    server.SetDetail(key, DetailReply());
  kelhost::SetServerSetting("platformAddress", server.BaseUrl());
  printf("  account platform on %s\n", server.BaseUrl().c_str());
  // Drops the commands recorded before this step, so the first printout holds only its own.
  kelhost::TakePubChatViewCommands();
  // The owner is logged on to a push service, which receives the reports a chat page
  // sends when it opens.
  kelhost::MessagingFixture messaging;
  // Without a push service the client stays null and the step is bound to fail, yet the panels are
  // still driven and printed as far as they come.
  IKelMqttClient* client = StartPushService(messaging) ? MessagingClient(s) : nullptr;
  const bool loggedOn = client && LogOn(messaging, client, "10001");

  const kel::MainPlatformUIInfo info = kelhost::HostMainPlatformInfo();
  auto* recent = UI::QueryUIInterface<UI::IRecentContactList>(info.recentContactList);
  kelhost::RunOnQueue(1, [&] {
    // The platform comes up before the contacts tab, and the teardown takes them down in the
    // opposite order.
    platform->Initialize(&info);
    rolodesk->Initialize();
  });
  kelhost::WaitIdle();
  bool ok = loggedOn && recent != nullptr;

  // The contacts tab's page and its "公众号" item.
  auto* bar = static_cast<UI::IListCtrlBase*>(info.sideBarList);
  UI::IListItemBase* contactsEntry = nullptr;
  // The bar may hold the entry selected from an earlier visit: the user comes from
  // elsewhere.
  kelhost::RunOnQueue(1, [&] {
    // The id -3 finds the contacts tab's entry in the bar, and the same id finds its plug-in in
    // the manager below.
    contactsEntry = bar->Find(-3);
    bar->ClearSelectItem(false);
  });
  ok = ok && contactsEntry && kelui::SelectByUser(bar, contactsEntry);
  // The contacts tab's page comes up (the platform keeps the page of an earlier visit as
  // the current one, so it is activated again).
  kelhost::RunOnQueue(1, [&] {
    kel::IMainLeftSidePluginManager* sideBar = platform->GetLeftSidePluginManager();
    kel::IMainLeftSidePlugin* entry = sideBar ? sideBar->FindPluginById(-3) : nullptr;
    // With no manager, entry or page the current page stays, and the lookups that follow decide
    // the result.
    if (kel::IMainContentPlugin* page = entry ? entry->GetContentPlugin() : nullptr)
      platform->GetContentPluginManager()->ActivatePlugin(page);
  });
  UI::IObject* pages = nullptr;
  // Both the contacts tab's list and the account list panel are looked up under this container.
  // Chat pages are found under another one, fetched later.
  kelhost::RunOnQueue(1,
                      [&] { pages = platform->GetContentPluginManager()->GetDirectUiContainer(); });
  UI::IObject* rolodeskList = pages ? kelui::FindObject(pages, L"RolodeskList") : nullptr;
  auto* functions = UI::QueryUIInterface<UI::IListCtrlBase>(rolodeskList);
  UI::IListItemBase* agorixItem = nullptr;
  if (functions)
    kelhost::RunOnQueue(1, [&] { agorixItem = functions->Find(3); });
  // Keeps its defaults when item 3 is missing, so the line below prints an empty title instead of
  // stopping the step.
  kelui::ItemInfo itemInfo;
  if (agorixItem)
    kelhost::RunOnQueue(1, [&] { kelui::ReadItem(agorixItem, &itemInfo); });
  printf("  contacts tab item 3: \"%s\"\n",
         Utf8(itemInfo.title.empty() ? itemInfo.name : itemInfo.title).c_str());
  ok = ok && agorixItem && kelui::SelectByUser(functions, agorixItem);
  kelhost::WaitIdle();

  // The list panel: the followed accounts arrive over loopback.
  UI::IObject* listRoot = pages ? kelui::FindObject(pages, L"AgorixDlg") : nullptr;
  // The title must begin with the text up to the bracket, since only a match at position 0 counts.
  // The number after the bracket is printed but not checked. With no panel the wait is skipped.
  const bool listed = listRoot && WaitOnUi([&] {
                        return TextOf(listRoot, L"btn_title").find(L"已关注的公众号(") == 0;
                      });
  kelhost::WaitIdle();
  printf("  list panel title: \"%s\"\n", Utf8(TextOf(listRoot, L"btn_title")).c_str());
  ok = ok && listed;
  auto* accounts = UI::QueryUIInterface<UI::IListCtrlBase>(
      listRoot ? kelui::FindObject(listRoot, L"RcsAgorixList") : nullptr);
  if (accounts)
    PrintItems("followed accounts", accounts);
  printf("  list panel controls:\n");
  kelhost::RunOnQueue(1, [&] { PrintTree(listRoot, 0); });

  // The host's recent list holds the service account's conversation; opening the
  // account from the list shows its chat page.
  UI::IRecentContactItem* serviceItem = nullptr;
  kelhost::RunOnQueue(1, [&] {
    UI::RecentContactItemInfo record;
    record.title = L"银行服务";
    // The id 10086 is the tail of the service account's number 1259010086, and the row search
    // below looks for the same digits.
    serviceItem =
        recent ? dynamic_cast<UI::IRecentContactItem*>(recent->Add(10086, &record, 0)) : nullptr;
    agorix->CreateChatPage(serviceItem);
  });
  UI::IListItemBase* serviceRow = nullptr;
  if (accounts) {
    kelhost::RunOnQueue(1, [&] {
      for (UI::IListItemBase* item : kelui::Items(accounts)) {
        kelui::ItemInfo row;
        // A substring test finds 1259010086 with or without a prefix around it, while the
        // subscription's 1259010010 does not contain 10086. If several rows matched, the last
        // would be taken.
        if (kelui::ReadItem(item, &row) && row.bizId.find("10086") != std::string::npos)
          serviceRow = item;
      }
    });
  }
  // Cleared before the click, so the publishes counted below come after the account is opened and
  // logon traffic is left out.
  messaging.service().ClearRecords();
  ok = ok && serviceRow && kelui::ClickItem(accounts, serviceRow);
  kelhost::WaitIdle();
  std::string current;
  kelhost::RunOnQueue(1, [&] { current = agorix->GetCurrentAccountId(); });
  printf("  the user opens 银行服务 from the list: current account \"%s\"\n", current.c_str());
  UI::IObject* holder = nullptr;
  kelhost::RunOnQueue(1, [&] { holder = platform->GetContentPluginManager()->GetChatContainer(); });
  UI::IObject* chatRoot = holder ? kelui::FindObject(holder, L"AgorixRecentChatDlg") : nullptr;
  // Finding the page is not enough, as it may exist but be hidden; its chat panel has to be
  // visible.
  const bool chatShown = chatRoot && Visible(chatRoot, L"PanelChat");
  printf("  chat page %s, \"Link_ShowPubInfo\" shows \"%s\"\n", chatShown ? "shown" : "missing",
         Utf8(TextOf(chatRoot, L"Link_ShowPubInfo")).c_str());
  ok = ok && chatShown;
  PrintViewCommands();
  // Opening the chat page tells the account the conversation was read (the read report)
  // and the user's other devices (the active message).
  const bool reported = messaging.service().WaitFor(
      [&] { return messaging.service().Requests("ClientPublishMessage").size() >= 2; });
  // Two publishes are needed: with a single one, either the read report or the active message is
  // missing.
  if (!reported) {
    printf("  the push service got no read report and active message\n");
    ok = false;
  }
  for (const kelpush::Request& request : messaging.service().Requests("ClientPublishMessage")) {
    printf("  the push service got %s:\n", request.schema.c_str());
    PrintLines(request.text);
  }

  // Messages: one of the service account reaches its chat view; two of a subscription
  // account register the subscription page and update its row.
  auto deliver = [&](const std::string& account, const char* kind, const char* body,
                     const char* time) {
    agorix::KelPublicMsgStruct message;
    // The bare number is wrapped into a full "sip:" address, the form the platform's list uses.
    message.accountId = kel::KelString::FromUTF8(("sip:" + account + "@pa.ombrel.example").c_str());
    message.accountKind = kel::KelString::FromUTF8(kind);
    // Only the first character of kind is looked at: '6' picks the subscription's name, anything
    // else the service account's.
    message.displayName = kel::KelString::FromUTF8(*kind == '6' ? "新闻早知道 <每日>" : "银行服务");
    message.body = kel::KelString::FromUTF8(body);
    message.mediaType = L"text/plain";
    message.timeText = kel::KelString::FromUTF8(time);
    // The three deliveries share this uuid, so they differ in account, text and time only. If the
    // UI side began to drop repeated uuids, the later ones would vanish.
    message.msgUuid = L"hostmain-msg";
    // Goes straight to the plug-in's UI publisher, so neither the push service nor the biz takes
    // part in these deliveries. The wait after it lets one message settle before the next arrives.
    kelhost::RunOnQueue(1, [&] { messages->RecvNewPubMsg(message); });
    kelhost::WaitIdle();
  };
  deliver(kService, "1", "您的账户有一笔转账", "2026-12-18 09:30");
  // The two subscription messages go out oldest first, so the newer is last both by arrival and by
  // date, and the row's result does not depend on which of these the list follows.
  deliver(kSubscription, "6", "今日要闻", "2026-12-17 20:00");
  deliver(kSubscription, "6", "午间快讯", "2026-12-18 12:05");
  PrintViewCommands();
  PrintItems("recent list", info.recentContactList);
  UI::IObject* chatPages = holder;
  // Looked up only after the deliveries, because they are what brings this page into the
  // container.
  UI::IObject* subscriptionRoot =
      chatPages ? kelui::FindObject(chatPages, L"AgorixSubscribeListPanel") : nullptr;
  auto* subscriptionList = UI::QueryUIInterface<UI::IListCtrlBase>(
      subscriptionRoot ? kelui::FindObject(subscriptionRoot, L"RcsSubscriptionsMsgList") : nullptr);
  if (subscriptionList)
    PrintItems("subscription list", subscriptionList);
  // One row is enough for the check; its content is printed but not compared.
  ok = ok && subscriptionList && !kelui::Items(subscriptionList).empty();
  printf("  subscription list controls:\n");
  kelhost::RunOnQueue(1, [&] { PrintTree(subscriptionRoot, 0); });

  // The details of the open account, from its chat page.
  ok = ok && ClickOn(chatRoot, L"Link_ShowPubInfo");
  // This wait does not depend on the click before it: if the click failed, it runs its full ten
  // seconds and the fields print as empty.
  const bool details =
      WaitOnUi([&] { return TextOf(chatRoot, L"edit_agorix_id").find(L"公众号：") == 0; });
  kelhost::WaitIdle();
  printf("  details page: name \"%s\", id \"%s\", company \"%s\", introduction \"%s\"\n",
         Utf8(TextOf(chatRoot, L"edit_agorix_name")).c_str(),
         Utf8(TextOf(chatRoot, L"edit_agorix_id")).c_str(),
         Utf8(TextOf(chatRoot, L"edit_company")).c_str(),
         Utf8(TextOf(chatRoot, L"edit_agorix_service")).c_str());
  ok = ok && details;
  printf("  chat page controls:\n");
  kelhost::RunOnQueue(1, [&] { PrintTree(chatRoot, 0); });

  // A complaint from the list panel's details page.
  kelalertwin::AlertwinControl* boxes = Alertwin(s);
  // Boxes raised earlier are dropped, so that the box awaited below is the answer to the
  // complaint.
  if (boxes)
    boxes->TakeRequests();
  // The chat page and the list panel both have a control named Link_ShowPubInfo, so the root
  // passed in decides whose details open. The report button is clicked only once the link was
  // found.
  ok = ok && ClickOn(listRoot, L"Link_ShowPubInfo") && ClickOn(listRoot, L"btn_Report");
  // The dialog is a window of its own, outside both containers, so it is found by its title.
  const HWND dialog = FindTopWindow(L"举报");
  UI::IObject* dialogRoot = dialog ? kelui::WindowRoot(dialog) : nullptr;
  printf("  report dialog %s; its controls:\n", dialogRoot ? "open" : "missing");
  ok = ok && dialogRoot && ClickOn(dialogRoot, L"CheckButton_Harass_AD") &&
       ClickOn(dialogRoot, L"CheckButton_Fraud");
  // Printed between the ticks and btn_ok, so the output shows both reasons ticked.
  kelhost::RunOnQueue(1, [&] { PrintTree(dialogRoot, 0); });
  ok = ok && ClickOn(dialogRoot, L"btn_ok");
  const auto complained = [&] { return !server.Requests("complainpublic").empty(); };
  ok = ok && WaitOnUi(complained);
  for (const kelstub::PlatformRecordedRequest& request : server.Requests("complainpublic"))
    printf("  platform received complainpublic: pa_uuid \"%s\", reason \"%s\"\n",
           request.Field("pa_uuid").c_str(), request.Field("reason").c_str());
  const bool answered = boxes && WaitOnUi([&] {
                          // The lock covers the look at the shared list. Nothing is removed here,
                          // so TakeRequests below still finds the box.
                          std::lock_guard<std::mutex> hold(boxes->lock);
                          return !boxes->requests.empty();
                        });
  if (answered) {
    for (const std::vector<uint8_t>& box : boxes->TakeRequests())
      printf("  message box \"%s\": \"%s\"\n", BoxText(box, 4, 256).c_str(),
             BoxText(box, 260, 1024).c_str());
  }
  ok = ok && answered;

  // The user leaves: the pages and items go, the platform stops.
  kelhost::RunOnQueue(1, [&] {
    // The contacts tab and the subscription page go before the platform that hosts them. Panel
    // pointers fetched earlier must not be used after this task.
    rolodesk->UnInitialize();
    agorix->DestroySubscriptionPage();
    if (recent)
      recent->RemoveAllItem();
    platform->UnInitialize();
  });
  kelhost::WaitIdle();
  // Printed after the queues are idle, so chat view commands caused by the teardown are included.
  PrintViewCommands();
  // Logout is tried whenever there is a client, even if logon failed. It comes after the panels
  // are gone, while the push service and the account platform still exist; both end with this
  // function.
  if (client)
    ClearCacheAndLogOut(client, 0);
  return ok;
}

}  // namespace hostmain
