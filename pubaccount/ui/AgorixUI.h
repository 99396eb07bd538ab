// The public-account plug-in's UI publisher AgorixUI ("com.quendo.gzpingtai"), its
// contacts-tab item AgorixContactPlugin ("公众号") and the subscription page plug-in
// SubscribeMainContentPlugin ("agorix_subscribe"): they take the biz's results and hand
// them to the panels, and they carry the panels' requests to the biz.
//
// Threads: UI thread (queue 1) only; the biz's callbacks arrive there as runnables it
// posted, their arguments the runnable's copies, borrowed for the call. Work for the
// platform goes to queue 2 through agorix::PostToBiz with copies of its arguments.
// Ownership: AgorixUI owns the list panel and the subscription panel (made on first
// use); chat page plug-ins belong to their recent-contact items (the latest one is
// remembered, not owned). The static plug-ins live as long as the library.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "mainwindow/public/IMainPlatformPlugin.h"
#include "mainwindow/public/IRolodeskPlugin.h"
#include "pubaccount/public/IAgorixRequestsUISide.h"
#include "pubaccount/public/IAgorixUI.h"
#include "pubaccount/public/IAgorixUISide.h"
#include "widgetry/RecentContactList.h"

class CAgorixListPanel;       // pubaccount/ui/CAgorixListPanel.h
class CSubscribeListPanel;    // pubaccount/ui/CSubscribeListPanel.h
class CPubChatContentPlugin;  // pubaccount/ui/CPubChatContentPlugin.h
struct IKelBizPubDetailInfo;  // pubaccount/biz/AgorixRecords.h

// Statistics codes of the UI side.
constexpr uint32_t kAgorixEventReceiveMessage = 0x0A020009;
constexpr uint32_t kAgorixEventOpenChat = 0x0A020006;
constexpr uint32_t kAgorixEventChatShowDetails = 0x0A020007;
constexpr uint32_t kAgorixEventDetailsEnterChat = 0x0A030020;
constexpr uint32_t kAgorixEventChooseSubscription = 0x0A010004;
// A main-platform plug-in's Notify message that asks for its recent-contact item.
constexpr int kAgorixNotifyGetItem = 0x09AA645F;

class AgorixContactPlugin : public IRolodeskPlugin {
 public:
  static AgorixContactPlugin& Instance();
  int GetId() override;
  const wchar_t* GetName() override;
  const wchar_t* GetIconName() override;
  UI::IObject* CreatePanel(UI::IObject* parent) override;
  void DestroyPanel() override;
  intptr_t Notify(int msg, intptr_t wparam, intptr_t lparam) override;
};

class SubscribeMainContentPlugin : public kel::IMainDirectUiContentPlugin,
                                   public UI::IListitemDestroyCallback {
 public:
  static SubscribeMainContentPlugin& Instance();
  int AddRef() override;
  int Release() override;
  int GetPluginKind() override;
  intptr_t Notify(int msg, intptr_t wparam, intptr_t lparam) override;
  int GetId() override;
  void SetId(int id) override;
  const wchar_t* GetKey() override;
  const wchar_t* GetTitle() override;
  int GetContentType() override;
  int GetPlacement() override;
  kel::IMainLeftSidePlugin* GetLeftSidePlugin() override;
  void UnInitialize() override;
  void OnActivate() override;
  void OnDeactivate() override;
  UI::IObject* CreateContent(UI::IObject* parent) override;
  // The recent list destroys the subscription item: the page closes (when registered).
  void OnListItemDestroy(UI::IListItemBase* item) override;

  // Set once the page is registered with the main platform; the item going away does
  // not clear it (only the UI's teardown does, AgorixUI::Reset).
  bool Registered() const { return registered_; }
  void SetRegistered(bool registered) { registered_ = registered; }

 private:
  int id_ = 0;
  bool registered_ = false;
};

class AgorixUI : public IAgorixUI,
                 public IAgorixUISide,
                 public IAgorixRequestsUISide,
                 public agorix::IAgorixMsgUISide {
 public:
  static AgorixUI& Instance();
  ~AgorixUI() override;

  // IAgorixUI, in slot order.
  IRolodeskPlugin* GetContactPlugin() override;
  void ActivateSubscriptionPage() override;
  void ParsePublicMenu(const kel::KelString& text) override;
  std::string GetCurrentAccountId() override;
  void SendChatMessage(agorix::KelSendChatMessageArgs* args) override;
  void SendDisplayedReport(const AgorixDisplayedReportArgs* args) override;
  void SendActiveMessage(const AgorixActiveMessageArgs* args) override;
  void QueryCustomerOnline(const kel::KelString& accountId) override;
  void SetCustomerOnline(const kel::KelString& accountId, int state) override;
  void OpenChatPage(UI::IListItemBase* item,
                    const std::string& accountId,
                    const std::string& accountType) override;
  void CreateChatPage(UI::IListItemBase* item) override;
  void OnChatClosed(const kel::KelString& accountId) override;
  void DestroySubscriptionPage() override;

  // IAgorixUISide: the account list, attachment states, opening conversations, menus.
  void OnAgorixListLoaded(const std::vector<IKelFriendInfo*>& items) override;
  void OnAttachmentStatus(const AgorixAttachmentStatus& status) override;
  void SetCurrentAccount(const std::string& accountId) override;
  void OpenSubscribeChatDlg(const kel::KelString& accountId,
                            const kel::KelString& displayName) override;
  void OpenChatFromList(const kel::KelString& accountId) override;
  void OnMenusLoaded(const std::string& address, const std::vector<AgorixMenuItem>& menus) override;

  // IAgorixRequestsUISide: details, history, complaint answers, removal, online state.
  void OnAccountDetails(const AgorixAccountDetails& details) override;
  void OnHistoryLoaded(const std::vector<AgorixRecentMessage>& messages) override;
  void OnReportAnswered(bool accepted) override;
  void OnAccountRemoved(const std::string& accountId) override;
  void OnCustomerOnline(const std::string& address, const std::string& state) override;

  // agorix::IAgorixMsgUISide: incoming messages and the subscription list's state.
  void RecvNewPubMsg(const agorix::KelPublicMsgStruct& message) override;
  void ClearSubscriptionUnread(const kel::KelString& accountId) override;
  void RecvDialogSummary(const agorix::KelRecvDialogSummary& summary) override;

  // A subscription account's message for the subscription list: registers the page,
  // makes the panel (hidden in the chat container) when missing, adds or updates the row.
  void NotifyMainPubPanelRecvNewMsg(const agorix::KelPublicMsgStruct& message);

  // The subscription chat open now (UTF-8); empty when none.
  const std::string& CurrentSubscriptionChatId() const { return currentSubscriptionChatId_; }
  // The panels; null until made (ListPanelOrMake / SubscriptionPanelOrMake make them).
  CAgorixListPanel* ListPanel() { return listPanel_.get(); }
  CAgorixListPanel* ListPanelOrMake();
  CSubscribeListPanel* SubscriptionPanel() { return subscriptionPanel_.get(); }
  CSubscribeListPanel* SubscriptionPanelOrMake();
  // Unloads the panel's window and deletes it; nothing when there is none.
  void DestroyListPanel();
  void DestroySubscriptionPanel();
  // The plug-in made by the latest CreateChatPage (borrowed; null once it is deleted).
  // A page is taken for alive only while an item of the recent list carries it.
  CPubChatContentPlugin* LatestChatPage();
  // A chat page plug-in tells the publisher it goes away.
  void ForgetChatPage(CPubChatContentPlugin* plugin);

  // Back to the start state for the host's teardown (and tests): panels deleted, ids
  // emptied, the subscription page taken for unregistered (the main platform it was
  // registered with is going away).
  void Reset();

 private:
  AgorixUI();
  void RegisterSubscriptionPage();
  // NotifyMainPubPanelRecvNewMsg with the account id worked out already.
  void AddSubscriptionRow(const agorix::KelPublicMsgStruct& message,
                          const kel::KelString& accountId);

  std::string currentAccountId_;
  std::string currentSubscriptionChatId_;
  std::unique_ptr<CAgorixListPanel> listPanel_;
  std::unique_ptr<CSubscribeListPanel> subscriptionPanel_;
  CPubChatContentPlugin* latestChatPage_ = nullptr;
};
