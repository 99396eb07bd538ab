#include "pubaccount/ui/CSubscribeListPanel.h"

#include <sys/stat.h>

#include "basekit/KelString.h"
#include "basekit/Logger.h"
#include "data/KelData.h"
#include "framework/IKelUIComponentManager.h"
#include "pubaccount/biz/AgorixRequest.h"
#include "pubaccount/public/IAgorixUISide.h"
#include "pubaccount/ui/AgorixUI.h"
#include "pubaccount/ui/AgorixUiSupport.h"
#include "pubaccount/util/AgorixUtil.h"
#include "toolkit/TextConv.h"
#include "uikernel/UIApplication.h"
#include "views/PubChatView.h"
#include "widgetry/RcsSubscriptionsMsgList.h"
#include "widgetry/RecentContactList.h"

namespace {

constexpr wchar_t kReceivedOneMessage[] = L"收到一条消息";
// Statistics of a subscription account chosen in the list.
constexpr uint32_t kChooseAccountEvent = 0x0A010004;
// The portrait cache's kind of public accounts.
constexpr int kPortraitKind = 2;

// The time a row shows for a message's time text "date clock": the date when it is not
// today's date, else the clock. A text without a blank has no date (and is all clock).
std::wstring ShownTime(const std::wstring& timeText, const std::wstring& today) {
  const size_t blank = timeText.find(L' ');
  std::wstring date;
  std::wstring clock = timeText;
  if (blank != std::wstring::npos) {
    date = timeText.substr(0, blank);
    clock = timeText.substr(blank + 1);
  }
  return date != today ? date : clock;
}

// The cached portrait of an account (never null from the host; null without a cache).
Gdiplus::Bitmap* CachedPortrait(IKelPortraitManager* portraits, const std::string& accountId) {
  IKelPortraitCache* cache = portraits ? portraits->GetCache() : nullptr;
  IKelPortraitEntry* entry =
      cache ? cache->Lookup(accountId.c_str(), "0", kPortraitKind, 0, 0) : nullptr;
  return entry ? entry->GetBitmap() : nullptr;
}

// The account's logo file in the user's cache ("<folder><id>.jpg", the id cut before
// its "@"); empty when the id cannot name a cache file or no user is logged on.
std::string LogoFilePath(const std::string& accountId) {
  const std::string id = accountId.substr(0, accountId.find('@'));
  IKelOwnerInfoFriendListData* friends = agorix::FriendListData();
  IKelContactInfo* owner = friends ? friends->GetOwnerInfo() : nullptr;
  const char* ownerId = owner ? owner->GetUserId() : nullptr;
  if (!ownerId || !*ownerId)
    return std::string();
  const std::wstring folder = agorix::GetAgorixAccountFolder(ownerId, id);
  if (folder.empty())
    return std::string();
  return WideToUtf8((folder + Utf8ToWide(id.c_str()) + L".jpg").c_str());
}

bool IsPlainFile(const std::string& path) {
  struct stat info {};
  return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

CSubscribeListPanel::CSubscribeListPanel() = default;

CSubscribeListPanel::~CSubscribeListPanel() {
  UnloadWindow();
}

UI::IObject* CSubscribeListPanel::Load(UI::IObject* parent) {
  if (!parent)
    return nullptr;
  parent_ = parent;
  if (!root_) {
    UI::IUIApplication* app = GetUIApplication();
    root_ = app ? app->LoadVirtualChildWnd(parent, L"AgorixSubscribeListPanel", this) : nullptr;
  }
  if (root_) {
    list_ = UI::QueryUIInterface<UI::IRcsSubscriptionsMsgList>(
        root_->FindDecendantUIObject(L"RcsSubscriptionsMsgList"));
    BindUnreadCallback();
  }
  if (!portraitsTaken_) {
    if (IKelUIComponentManager* manager = agorix::UiComponentManager()) {
      portraits_ = manager->GetPortraitManager();
      portraitsTaken_ = true;
    }
  }
  return root_;
}

void CSubscribeListPanel::BindUnreadCallback() {
  if (!list_)
    return;
  UI::IRecentContactList* recent = agorix::RecentList();
  UI::IRecentContactItem* item = recent ? recent->GetAgorixSubscribeItem() : nullptr;
  list_->SetUnreadMessageCountCallback(item ? item->GetUnreadCallback() : nullptr);
}

void CSubscribeListPanel::AddMessageRow(const PubMsgViewRecord& record) {
  if (!list_)
    return;
  const std::wstring today = Utf8ToWide(agorix::ServerLocalDateText().c_str());
  const std::wstring shown = ShownTime(record.timeText.str(), today);
  std::wstring lastMsg;
  if (!record.body.IsEmpty())
    lastMsg = record.mediaType.str() == L"text/plain" ? record.body.str() : kReceivedOneMessage;
  const std::string key = record.accountId.ToUTF8();
  if (UI::IRcsSubscriptionsMsgListItem* row = list_->Find(key.c_str())) {
    row->SetLastMsg(shown.c_str(), lastMsg.c_str());
    return;
  }
  --sortCounter_;
  UI::RcsSubscriptionsMsgListItemInfo info;
  info.portrait = CachedPortrait(portraits_, key);
  info.title = record.displayName.c_str();
  info.sortKey = sortCounter_;
  info.time = shown.c_str();
  info.lastMsg = lastMsg.c_str();
  list_->Add(key.c_str(), &info);
  list_->Sort();
}

bool CSubscribeListPanel::HasRow(const std::string& accountId) {
  return list_ && list_->Find(accountId.c_str());
}

void CSubscribeListPanel::ClearUnread(const std::string& accountId) {
  UI::IRcsSubscriptionsMsgListItem* row = list_ ? list_->Find(accountId.c_str()) : nullptr;
  if (!row)
    return;
  BindUnreadCallback();
  row->SetUnreadCount(0);
}

void CSubscribeListPanel::RecvDialogSummary(const agorix::KelRecvDialogSummary& summary) {
  if (summary.readableCount <= 0)
    return;
  KEL_LOG(kel::kLogTrace) << L"【公众】UI:: CSubscribeListPanel::RecvDialogSummary";
  const std::string accountId = summary.userId.ToUTF8();
  const std::string& open = AgorixUI::Instance().CurrentSubscriptionChatId();
  if (!open.empty() && open == accountId)
    return;
  if (!list_)
    return;
  --sortCounter_;
  if (UI::IRcsSubscriptionsMsgListItem* row = list_->Find(accountId.c_str())) {
    row->SetSort(sortCounter_);
    BindUnreadCallback();
    row->AddUnreadCount(summary.readableCount);
  } else {
    Gdiplus::Bitmap* portrait = nullptr;
    const std::string logo = LogoFilePath(accountId);
    if (portraits_ && IsPlainFile(logo))
      portrait = portraits_->LoadPortraitFile(logo.c_str());
    if (!portrait)
      portrait = CachedPortrait(portraits_, accountId);
    UI::RcsSubscriptionsMsgListItemInfo info;
    info.portrait = portrait;
    info.title = summary.displayName.c_str();
    info.sortKey = sortCounter_;
    list_->Add(accountId.c_str(), &info);
  }
  list_->Sort();
}

void CSubscribeListPanel::UnloadWindow() {
  if (!root_)
    return;
  UI::IObject* root = root_;
  root_ = nullptr;
  list_ = nullptr;
  if (UI::IUIApplication* app = GetUIApplication())
    app->UnloadVirtualChildWnd(root);
}

LRESULT CSubscribeListPanel::ProcessUIMessage(UI::UIMSG* msg, int) {
  if (!msg || msg->message != UI::UI_MSG_NOTIFY || msg->code != UI::UI_LCN_CLICK || !list_ ||
      msg->sender != static_cast<UI::IMessage*>(list_)) {
    return 0;
  }
  auto* row = dynamic_cast<UI::IRcsSubscriptionsMsgListItem*>(list_->GetFirstSelectItem());
  if (!row)
    return 0;
  BindUnreadCallback();
  row->SetUnreadCount(0);
  // Copied first: opening the chat may change the list.
  const std::string accountId = row->GetBizId();
  AgorixUI::Instance().OpenSubscribeChatDlg(kel::KelString::FromUTF8(accountId.c_str()),
                                            kel::KelString());
  agorix::RecordUiEventThroughUI(kChooseAccountEvent, agorix::AccountEventParams(accountId),
                                 "ConversationTab_SubscriptionNumber_ChoosePublicSign");
  return 0;
}
