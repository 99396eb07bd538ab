// The public-account UI publisher and its plug-ins (AgorixUI.h).
#include "pubaccount/ui/AgorixUI.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "basekit/Logger.h"
#include "data/KelData.h"
#include "mainwindow/public/IMainPlatformUI.h"
#include "pubaccount/biz/AgorixBiz.h"
#include "pubaccount/biz/AgorixCustomerService.h"
#include "pubaccount/biz/AgorixRecords.h"
#include "pubaccount/ui/AgorixUiSupport.h"
#include "pubaccount/ui/AgorixViewRecords.h"
#include "pubaccount/ui/CAgorixListPanel.h"
#include "pubaccount/ui/CAgorixRecentChatPanel.h"
#include "pubaccount/ui/CPubChatContentPlugin.h"
#include "pubaccount/ui/CSubscribeListPanel.h"
#include "pubaccount/util/AgorixUtil.h"
#include "toolkit/TextConv.h"
#include "uikernel/UIObject.h"

namespace {

// Account ids are kept here as UTF-8 std::string, while many biz calls take KelString; Narrow and
// Wide convert between the two.
std::string Narrow(const kel::KelString& text) {
  return WideToUtf8(text.c_str());
}

kel::KelString Wide(const std::string& text) {
  return kel::KelString(Utf8ToWide(text.c_str()));
}

// A fixed text field of a caller's record, read up to its first zero and never past it.
std::string FieldText(const char* field, size_t size) {
  return std::string(field, strnlen(field, size));
}

// An account id read as a 64-bit number (its leading digits; 0 when there are none),
// the way the recent list keys its items.
int64_t IdNumber(const std::string& accountId) {
  // For example "12ab" gives 12. An id beyond the 64-bit range is clamped by strtoll to the
  // largest value and does not fail.
  return std::strtoll(accountId.c_str(), nullptr, 10);
}

// Null both for a null item and for a list item of another kind, so callers need only one test.
UI::IRecentContactItem* RecentItemOf(UI::IListItemBase* item) {
  return item ? dynamic_cast<UI::IRecentContactItem*>(item) : nullptr;
}

// The cast checks nothing at run time. The result may be used as a chat page only for items that
// CreateChatPage filled; LatestChatPage merely compares the pointer.
CPubChatContentPlugin* ChatPageOf(UI::IRecentContactItem* item) {
  return item ? static_cast<CPubChatContentPlugin*>(item->GetData()) : nullptr;
}

// Calls itself for each submenu, so nesting is copied at whatever depth it has; an item with an
// empty submenu ends the recursion.
std::vector<agorix::PubMenu> ToPubMenus(const std::vector<AgorixMenuItem>& items) {
  std::vector<agorix::PubMenu> menus;
  menus.reserve(items.size());
  for (const AgorixMenuItem& item : items) {
    agorix::PubMenu menu;
    menu.commandid = item.commandid;
    menu.title = item.title;
    menu.type = item.type;
    menu.priority = item.priority;
    menu.submenu = ToPubMenus(item.submenu);
    menus.push_back(std::move(menu));
  }
  return menus;
}

}  // namespace

// ---- the contacts-tab item

AgorixContactPlugin& AgorixContactPlugin::Instance() {
  static AgorixContactPlugin plugin;
  return plugin;
}

int AgorixContactPlugin::GetId() {
  return kRolodeskIdPublicAccounts;
}

const wchar_t* AgorixContactPlugin::GetName() {
  return L"公众号";
}

const wchar_t* AgorixContactPlugin::GetIconName() {
  return L"Rolodesk_icon_agorix";
}

// The caller gets only what Load answers. The panel object stays with AgorixUI, so it has to be
// ended through DestroyPanel and not by deleting anything here.
UI::IObject* AgorixContactPlugin::CreatePanel(UI::IObject* parent) {
  return AgorixUI::Instance().ListPanelOrMake()->Load(parent);
}

void AgorixContactPlugin::DestroyPanel() {
  AgorixUI::Instance().DestroyListPanel();
}

// The biz starts when the host reports the item as added, not when the plug-in is constructed.
// Other messages are ignored.
intptr_t AgorixContactPlugin::Notify(int msg, intptr_t wparam, intptr_t lparam) {
  if (msg == kRolodeskNotifyAdded)
    agorix::PostToBiz([](AgorixBiz& biz) { biz.StartUp(); });
  return 0;
}

// ---- the subscription page

SubscribeMainContentPlugin& SubscribeMainContentPlugin::Instance() {
  static SubscribeMainContentPlugin plugin;
  return plugin;
}

// The page is a static object, so it is not reference counted: both answers are constants and
// Release never deletes it.
int SubscribeMainContentPlugin::AddRef() {
  return 1;
}

int SubscribeMainContentPlugin::Release() {
  return 0;
}

int SubscribeMainContentPlugin::GetPluginKind() {
  return 0;
}

// Answers the subscription item's address packed into the integer result, or 0 when there is no
// such item or the message is another one.
intptr_t SubscribeMainContentPlugin::Notify(int msg, intptr_t wparam, intptr_t lparam) {
  if (msg != kAgorixNotifyGetItem)
    return 0;
  UI::IRecentContactList* recent = agorix::RecentList();
  // Converted to IListItemBase before it becomes a number, because the receiver must cast back to
  // the very same type; with several base classes, pointers to different bases of one object can
  // differ.
  UI::IListItemBase* item = recent ? recent->GetAgorixSubscribeItem() : nullptr;
  return reinterpret_cast<intptr_t>(item);
}

int SubscribeMainContentPlugin::GetId() {
  return id_;
}

void SubscribeMainContentPlugin::SetId(int id) {
  id_ = id;
}

const wchar_t* SubscribeMainContentPlugin::GetKey() {
  return L"agorix_subscribe";
}

const wchar_t* SubscribeMainContentPlugin::GetTitle() {
  return L"订阅号";
}

int SubscribeMainContentPlugin::GetContentType() {
  return 0;
}

int SubscribeMainContentPlugin::GetPlacement() {
  return 2;
}

kel::IMainLeftSidePlugin* SubscribeMainContentPlugin::GetLeftSidePlugin() {
  return nullptr;
}

// Deletes the panel only. The registration flag stays set, and a later CreateContent makes a fresh
// panel.
void SubscribeMainContentPlugin::UnInitialize() {
  AgorixUI::Instance().DestroySubscriptionPanel();
}

void SubscribeMainContentPlugin::OnActivate() {}

void SubscribeMainContentPlugin::OnDeactivate() {}

UI::IObject* SubscribeMainContentPlugin::CreateContent(UI::IObject* parent) {
  return AgorixUI::Instance().SubscriptionPanelOrMake()->Load(parent);
}

// `item` is not used, which lets DestroySubscriptionPage call this with null. Before registration
// the manager does not know the page, so there is nothing to close.
void SubscribeMainContentPlugin::OnListItemDestroy(UI::IListItemBase* item) {
  if (!registered_)
    return;
  if (kel::IMainContentPluginManager* manager = agorix::ContentManager())
    manager->ClosePlugin(this);
}

// ---- the UI publisher

AgorixUI& AgorixUI::Instance() {
  static AgorixUI instance;
  return instance;
}

AgorixUI::AgorixUI() = default;

AgorixUI::~AgorixUI() = default;

IRolodeskPlugin* AgorixUI::GetContactPlugin() {
  return &AgorixContactPlugin::Instance();
}

// The remembered subscription chat is emptied even when there is no manager to activate the page.
void AgorixUI::ActivateSubscriptionPage() {
  currentSubscriptionChatId_.clear();
  if (kel::IMainContentPluginManager* manager = agorix::ContentManager())
    manager->ActivatePlugin(&SubscribeMainContentPlugin::Instance());
}

void AgorixUI::ParsePublicMenu(const kel::KelString& text) {
  agorix::PostToBiz([text](AgorixBiz& biz) { biz.ParsePublicMenu(text); });
}

std::string AgorixUI::GetCurrentAccountId() {
  return currentAccountId_;
}

// The caller's record is moved from: the object stays the caller's, but its contents are gone
// afterwards. The runnable must run once only, since the biz call moves the request out of the
// holder.
void AgorixUI::SendChatMessage(agorix::KelSendChatMessageArgs* args) {
  if (!args)
    return;
  // The record owns its parts, so it moves; the shared holder only makes the callable
  // copyable, one runnable owns it.
  auto request = std::make_shared<std::unique_ptr<agorix::KelSendChatMessageArgs>>(
      std::make_unique<agorix::KelSendChatMessageArgs>(std::move(*args)));
  agorix::PostToBiz([request](AgorixBiz& biz) { biz.SendChatMessage(std::move(*request)); });
}

void AgorixUI::SendDisplayedReport(const AgorixDisplayedReportArgs* args) {
  if (!args)
    return;
  // The fields are read here and not inside the runnable, so the caller may drop `args` as soon as
  // this returns.
  const kel::KelString peer = Wide(FieldText(args->peer, sizeof(args->peer)));
  const int64_t lastMsgId = args->lastMsgId;
  const int total = args->totalUnreadCount;
  agorix::PostToBiz([peer, lastMsgId, total](AgorixBiz& biz) {
    biz.SendDisplayedReport(peer, lastMsgId, total);
  });
}

void AgorixUI::SendActiveMessage(const AgorixActiveMessageArgs* args) {
  if (!args)
    return;
  const std::string timeText = FieldText(args->timeText, sizeof(args->timeText));
  // The time text is required; a record without one is dropped before anything is posted.
  if (timeText.empty())
    return;
  const kel::KelString account = Wide(FieldText(args->account, sizeof(args->account)));
  const kel::KelString time = Wide(timeText);
  const int64_t value = args->value;
  agorix::PostToBiz(
      [account, time, value](AgorixBiz& biz) { biz.SendActiveMessage(account, time, value); });
}

void AgorixUI::QueryCustomerOnline(const kel::KelString& accountId) {
  if (accountId.str().empty())
    return;
  agorix::PostToBiz(
      [accountId](AgorixBiz& biz) { biz.CustomerService().CustomerIsOnline(accountId); });
}

void AgorixUI::SetCustomerOnline(const kel::KelString& accountId, int state) {
  if (accountId.str().empty())
    return;
  agorix::PostToBiz([accountId, state](AgorixBiz& biz) {
    // Any state other than 0 counts as online.
    biz.CustomerService().CustomerSetOnline(accountId, state != 0);
  });
}

// Shows an account in the chat page that CreateChatPage put on the item. Without such a page
// nothing happens, not even the reports, so CreateChatPage has to come first. After activation the
// account becomes the current one, and the displayed report, the active message and the clearing
// of unread are posted in that order.
void AgorixUI::OpenChatPage(UI::IListItemBase* item,
                            const std::string& accountId,
                            const std::string& accountType) {
  if (!item || accountId.empty())
    return;
  CPubChatContentPlugin* plugin = ChatPageOf(RecentItemOf(item));
  if (!plugin)
    return;
  // The account is set first, so the page already knows whom it shows when it is activated.
  plugin->SetAccount(accountId, accountType);
  plugin->Activate();
  currentAccountId_ = accountId;

  const kel::KelString id = Wide(accountId);
  agorix::PostToBiz([id](AgorixBiz& biz) { biz.SendDisplayedReport(id, 0, 0); });
  // The time is taken now, when the page opens, and not later when the runnable gets its turn.
  const kel::KelString time = Wide(agorix::ServerLocalTimeText());
  agorix::PostToBiz([id, time](AgorixBiz& biz) { biz.SendActiveMessage(id, time, 0); });
  agorix::PostToBiz([id](AgorixBiz& biz) { biz.ClearUnreadInHost(id); });

  // The opening is recorded only for an account the host knows as a contact; the page itself opens
  // either way.
  if (IKelContactInfo* contact = agorix::FindHostContact(accountId)) {
    // A null kind is written as an empty value, since appending a null pointer to a string is
    // undefined. A kind of "6" adds ,"公众号类型":"6" to the account's parameters.
    const char* kind = contact->GetAccountKind();
    agorix::RecordUiEvent(
        kAgorixEventOpenChat,
        agorix::AccountEventParams(accountId) + ",\"公众号类型\":\"" + (kind ? kind : "") + "\"",
        "ExpandPublicSign_SessionWindow");
  }
}

// Gives the recent item a new chat page, removing the one it carries first. An item that is null
// or no recent-contact item is left alone.
void AgorixUI::CreateChatPage(UI::IListItemBase* item) {
  UI::IRecentContactItem* recentItem = RecentItemOf(item);
  if (!recentItem)
    return;
  kel::IMainContentPluginManager* manager = agorix::ContentManager();
  // The order matters: the old page closes while it is still whole, then the item's callback and
  // data are cleared, and only then is it deleted. Otherwise the item, or latestChatPage_, would
  // keep pointing at freed memory.
  if (CPubChatContentPlugin* old = ChatPageOf(recentItem)) {
    old->Close();
    recentItem->SetPItemDestroyCallback(nullptr);
    recentItem->SetData(nullptr);
    if (latestChatPage_ == old)
      latestChatPage_ = nullptr;
    delete old;
  }
  auto* plugin = new CPubChatContentPlugin(item);
  // Without a manager the page is still attached to the item, just not registered.
  if (manager)
    manager->RegisterPlugin(plugin);
  // The item gets the page twice: as its data, where ChatPageOf finds it, and below as the destroy
  // callback, through which the page learns that the item goes away.
  recentItem->SetData(plugin);
  plugin->AddRef();
  recentItem->SetPItemDestroyCallback(plugin);
  latestChatPage_ = plugin;
}

void AgorixUI::OnChatClosed(const kel::KelString& accountId) {
  if (accountId.str().empty())
    return;
  const std::string id =
      agorix::NormalizePubId(Narrow(accountId), AgorixBiz::Instance()->GetNumberPrefix());
  // A record with no menus is enough to name the account. It lives on this stack, so its address
  // is good only until the command returns.
  PubMenuViewRecord record = agorix::MakePubMenuViewRecord(id, {});
  agorix::SendChatViewCommand(id, kPubChatCmdClosed, &record);
  currentAccountId_.clear();
}

// The panel goes first, then the page closes. Should closing lead to UnInitialize,
// DestroySubscriptionPanel finds no panel and returns.
void AgorixUI::DestroySubscriptionPage() {
  DestroySubscriptionPanel();
  SubscribeMainContentPlugin::Instance().OnListItemDestroy(nullptr);
}

// ---- the biz's results

void AgorixUI::OnAgorixListLoaded(const std::vector<IKelFriendInfo*>& items) {
  // The panel is made when missing, so a list that arrives before the contacts tab was opened has
  // somewhere to go. OnHistoryLoaded, OnReportAnswered and OnAccountRemoved do nothing without a
  // panel.
  ListPanelOrMake()->OnSavePubListsByVector(items);
}

void AgorixUI::OnAttachmentStatus(const AgorixAttachmentStatus& status) {
  // The view copies the record during the call.
  AgorixAttachmentStatus copy = status;
  agorix::SendChatViewCommand(Narrow(status.fourth), kPubChatCmdAttachmentStatus, &copy);
}

void AgorixUI::SetCurrentAccount(const std::string& accountId) {
  currentAccountId_ = accountId;
}

// Opens a subscription account's conversation. These conversations share the one subscription item
// of the recent list, so each opening replaces the chat page of the one before. The item and the
// account's row are seen to first, then the page is made and opened.
void AgorixUI::OpenSubscribeChatDlg(const kel::KelString& accountId,
                                    const kel::KelString& displayName) {
  KEL_LOG(kel::kLogTrace) << L"【公众】UI::OpenSubscribeChatDlg";
  if (!agorix::MainPlatform())
    return;
  UI::IRecentContactList* recent = agorix::RecentList();
  UI::IRecentContactItem* item = recent ? recent->GetAgorixSubscribeItem() : nullptr;
  if (!item) {
    KEL_LOG(kel::kLogTrace) << L"【公众】UI::OpenSubscribeChatDlg GetAgorixSubscribeItem is NULL";
    // May still be null, for instance without a recent list; CreateChatPage and OpenChatPage both
    // return on a null item.
    item = recent ? recent->AddAgorixSubscribeItem() : nullptr;
  }
  const std::string id = Narrow(accountId);
  // An account without a row gets one through a message that holds only its id and name, which
  // also makes the panel when there is none.
  if (!subscriptionPanel_ || !subscriptionPanel_->HasRow(id)) {
    agorix::KelPublicMsgStruct message;
    message.accountId = accountId;
    message.displayName = displayName;
    NotifyMainPubPanelRecvNewMsg(message);
  }
  if (!id.empty())
    currentSubscriptionChatId_ = id;
  CreateChatPage(item);
  OpenChatPage(item, id, std::string());
}

// Opens the page already attached to the account's own recent item. Unlike OpenSubscribeChatDlg it
// makes neither item nor page, so nothing happens when either is missing.
void AgorixUI::OpenChatFromList(const kel::KelString& accountId) {
  const std::string id = Narrow(accountId);
  if (id.empty())
    return;
  UI::IRecentContactList* recent = agorix::RecentList();
  UI::IRecentContactItem* item = recent ? recent->FindRecentContactItem(IdNumber(id)) : nullptr;
  OpenChatPage(item, id, std::string());
}

void AgorixUI::OnMenusLoaded(const std::string& address, const std::vector<AgorixMenuItem>& menus) {
  // The biz reports by address, while the chat view is addressed by account id.
  const std::string id = agorix::AccountIdOfAddress(address, "@");
  PubMenuViewRecord record = agorix::MakePubMenuViewRecord(id, ToPubMenus(menus));
  agorix::SendChatViewCommand(id, kPubChatCmdMenus, &record);
}

void AgorixUI::OnAccountDetails(const AgorixAccountDetails& details) {
  // LatestChatPage confirms that the page still exists before Panel is called on it. Details that
  // arrive after the page is gone, or while it has no panel, are dropped.
  CPubChatContentPlugin* page = LatestChatPage();
  CAgorixRecentChatPanel* panel = page ? page->Panel() : nullptr;
  if (!panel)
    return;
  agorix::IKelBizPubDetailInfo record;
  record.intro = details.intro;
  record.name = details.name;
  record.logo = details.logo;
  record.paUuid = details.paUuid;
  record.tel = details.tel;
  record.company = details.company;
  record.accountType = details.accountType;
  record.activeStatus = details.activeStatus;
  record.acceptStatus = details.acceptStatus;
  panel->FillDetails(record);
}

// Copies the messages into view records and offers the list to the history view, whose answer
// decides who frees it.
void AgorixUI::OnHistoryLoaded(const std::vector<AgorixRecentMessage>& messages) {
  if (!listPanel_)
    return;
  auto records = std::make_unique<std::vector<PubMsgViewRecord>>();
  records->reserve(messages.size());
  for (const AgorixRecentMessage& message : messages) {
    PubMsgViewRecord record;
    record.body = message.body;
    record.timeText = message.timeText;
    record.mediaType = message.mediaType;
    records->push_back(std::move(record));
  }
  IKelUIComponentManager* manager = agorix::UiComponentManager();
  if (!manager)
    return;
  KelComponentKey key;
  // The key carries the list's bare address as a number; `records` goes on owning the list. An
  // existing view is tried first, and one is created only when that answers non-zero. If both
  // fail, the list is freed on return.
  key.word2 = reinterpret_cast<intptr_t>(records.get());
  IBizUiRouter* view = nullptr;
  // The view takes the list when it answers 0, else the list stays ours.
  if (manager->FindComponent(kPubHistoryViewType, &key, &view) == 0 ||
      manager->CreateComponent(kPubHistoryViewType, &key, &view) == 0)
    records.release();
}

void AgorixUI::OnReportAnswered(bool accepted) {
  if (!listPanel_)
    return;
  listPanel_->ShowMessageBox(kAgorixReportOkTitle,
                             accepted ? kAgorixReportOkText : kAgorixReportFailedText);
}

void AgorixUI::OnAccountRemoved(const std::string& accountId) {
  if (listPanel_)
    listPanel_->RemoveAccount(accountId);
}

void AgorixUI::OnCustomerOnline(const std::string& address, const std::string& state) {
  const std::string id = agorix::AccountIdOfAddress(address, "@");
  // The command takes a pointer to writable text, hence the copy. For an empty state, &text[0] is
  // the address of the closing zero, so the view still gets a valid empty string.
  std::string text = state;
  agorix::SendChatViewCommand(id, kPubChatCmdOnlineState, &text[0]);
}

// Spreads one incoming message: to the subscription list for accounts of kind 6, to the chat view,
// and to the statistics.
void AgorixUI::RecvNewPubMsg(const agorix::KelPublicMsgStruct& message) {
  KEL_LOG(kel::kLogTrace) << L"【公众】UI::RecvNewPubMsg";
  const kel::KelString accountId = agorix::AccountIdOfAddress(message.accountId, "sip:");
  if (message.accountKind.str() == L"6")
    AddSubscriptionRow(message, accountId);
  const std::string id = Narrow(accountId);
  if (agorix::MainPlatform()) {
    UI::IRecentContactList* recent = agorix::RecentList();
    UI::IRecentContactItem* item = recent ? recent->FindRecentContactItem(IdNumber(id)) : nullptr;
    // A selected item means the user has this conversation open, so its unread count in the host
    // is cleared at once.
    if (item && item->IsSelected())
      agorix::PostToBiz([accountId](AgorixBiz& biz) { biz.ClearUnreadInHost(accountId); });
  }
  PubMsgViewRecord record = agorix::MakePubMsgViewRecord(message, accountId);
  agorix::SendChatViewCommand(id, kPubChatCmdNewMessage, &record);
  agorix::RecordUiEvent(kAgorixEventReceiveMessage, agorix::AccountEventParams(id),
                        "ReceivePublicSign_PushMessage");
}

// Neither this nor RecvDialogSummary makes the panel: without it there are no rows to update.
void AgorixUI::ClearSubscriptionUnread(const kel::KelString& accountId) {
  const std::string id = Narrow(accountId);
  if (subscriptionPanel_ && subscriptionPanel_->HasRow(id))
    subscriptionPanel_->ClearUnread(id);
}

void AgorixUI::RecvDialogSummary(const agorix::KelRecvDialogSummary& summary) {
  if (subscriptionPanel_)
    subscriptionPanel_->RecvDialogSummary(summary);
}

void AgorixUI::NotifyMainPubPanelRecvNewMsg(const agorix::KelPublicMsgStruct& message) {
  AddSubscriptionRow(message, agorix::AccountIdOfAddress(message.accountId, "sip:"));
}

void AgorixUI::AddSubscriptionRow(const agorix::KelPublicMsgStruct& message,
                                  const kel::KelString& accountId) {
  // Tried for every message and a no-op once done. If the host was not ready for an earlier
  // message, the next one tries again.
  RegisterSubscriptionPage();
  if (!subscriptionPanel_) {
    kel::IMainContentPluginManager* manager = agorix::ContentManager();
    UI::IObject* container = manager ? manager->GetChatContainer() : nullptr;
    // CreateContent goes through SubscriptionPanelOrMake, which is what fills subscriptionPanel_.
    // The content is hidden because an arriving message must not bring the page to the front.
    if (UI::IObject* root = SubscribeMainContentPlugin::Instance().CreateContent(container))
      root->SetVisible(false, true);
    // Tests the member and not `root`: it is the panel that takes the row, even when loading
    // answered no root object.
    if (!subscriptionPanel_)
      return;
  }
  subscriptionPanel_->AddMessageRow(agorix::MakePubMsgViewRecord(message, accountId));
  KEL_LOG(kel::kLogTrace) << L"【公众】UI::NotifyMainPubPanelRecvNewMsg end";
}

// Registers the page with the main platform once, adds its item to the recent list and re-sorts
// the list. The flag is set last, so returning early because a host part is missing leaves the
// page free to register later.
void AgorixUI::RegisterSubscriptionPage() {
  SubscribeMainContentPlugin& page = SubscribeMainContentPlugin::Instance();
  if (page.Registered())
    return;
  kel::IMainContentPluginManager* manager = agorix::ContentManager();
  UI::IRecentContactList* recent = agorix::RecentList();
  if (!agorix::MainPlatform() || !manager || !recent)
    return;
  manager->RegisterPlugin(&page);
  // With the page as callback, the item's destruction closes the page through OnListItemDestroy.
  if (UI::IRecentContactItem* item = recent->AddAgorixSubscribeItem())
    item->SetPItemDestroyCallback(&page);
  recent->Sort();
  page.SetRegistered(true);
}

// ---- panels

CAgorixListPanel* AgorixUI::ListPanelOrMake() {
  if (!listPanel_)
    listPanel_ = std::make_unique<CAgorixListPanel>();
  return listPanel_.get();
}

CSubscribeListPanel* AgorixUI::SubscriptionPanelOrMake() {
  if (!subscriptionPanel_)
    subscriptionPanel_ = std::make_unique<CSubscribeListPanel>();
  return subscriptionPanel_.get();
}

void AgorixUI::DestroyListPanel() {
  if (!listPanel_)
    return;
  // The window is unloaded while the panel object still exists; deleting the panel comes second.
  listPanel_->UnloadWindow();
  listPanel_.reset();
}

void AgorixUI::DestroySubscriptionPanel() {
  if (!subscriptionPanel_)
    return;
  subscriptionPanel_->UnloadWindow();
  subscriptionPanel_.reset();
}

// The remembered pointer may outlive its page, so it is not dereferenced here, only compared with
// what each item of the recent list carries.
CPubChatContentPlugin* AgorixUI::LatestChatPage() {
  if (!latestChatPage_)
    return nullptr;
  // The page lives only while an item of the recent list carries it.
  UI::IRecentContactList* recent = agorix::RecentList();
  for (UI::IListItemBase* item = recent ? recent->GetFirstItem() : nullptr; item;
       item = item->GetNextItem()) {
    if (ChatPageOf(RecentItemOf(item)) == latestChatPage_)
      return latestChatPage_;
  }
  // No item carries the page any more. Forgetting it spares the next call the walk and keeps a
  // later page at the same address from being taken for it.
  latestChatPage_ = nullptr;
  return nullptr;
}

// Only the latest page is forgotten. When an older page goes away after a newer one was made, the
// newer one stays remembered.
void AgorixUI::ForgetChatPage(CPubChatContentPlugin* plugin) {
  if (plugin && plugin == latestChatPage_)
    latestChatPage_ = nullptr;
}

// Chat pages are only forgotten here, not deleted, because they belong to their recent items.
// Clearing the registered flag lets the next subscription message register the page again with a
// new main platform.
void AgorixUI::Reset() {
  DestroyListPanel();
  DestroySubscriptionPanel();
  currentAccountId_.clear();
  currentSubscriptionChatId_.clear();
  latestChatPage_ = nullptr;
  SubscribeMainContentPlugin::Instance().SetRegistered(false);
}
