// AgorixBiz: the public-account plug-in's biz publisher, registered by the host under
// the module name "com.quendo.gzpingtai". It owns the public-account model (the account
// list with its logos and portraits), registers the module with the host's name service
// and event layer, takes the host's commands (first-generation events, the logon state,
// attachment states), counts usage, and hands its results to the plug-in's UI side on
// queue 1 (IAgorixUISide, found as the UI publisher of the same name).
//
// Ownership: a process singleton (Instance(), a function-local static) living until the
// library unloads; it owns the list and portrait objects. The host's framework,
// registries, data objects and list entries are borrowed and taken anew on each use (a
// host stopped and started in this process has new ones).
//
// Threads: StartUp, RequestAgorixList and the list's own work run on the host's worker
// queue 2; HTTP completions arrive on the HTTP service's thread and are copied to queue 2
// by the list (AgorixList.h), so the list's containers are only touched there. Commands
// arrive on the host's command thread: the logon state is an atomic, and an attachment
// state is copied and posted to queue 1. Everything for the UI side is posted to queue 1
// as a bound call carrying its own copies. The usage helpers and the markup calls may
// run on any thread.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "basekit/KelString.h"
#include "pubaccount/biz/AgorixDetail.h"
#include "pubaccount/biz/AgorixHistory.h"
#include "pubaccount/biz/AgorixIncoming.h"
#include "pubaccount/biz/AgorixList.h"
#include "pubaccount/biz/AgorixOutgoing.h"
#include "pubaccount/biz/AgorixPeerOps.h"
#include "pubaccount/biz/AgorixPortrait.h"
#include "pubaccount/biz/AgorixRecords.h"
#include "pubaccount/public/IAgorixBiz.h"
#include "pubaccount/public/IAgorixUISide.h"

namespace agorix {
class AgorixAccountRequests;
class AgorixCustomerService;
}  // namespace agorix
namespace rcs::msg {
struct RecvMessageInfo;
}

class IKelFramework;
class IKelServerConfig;
class IKelContactInfo;
class IKelFriendInfo;
class IKelContactDataItem;
class IKelLayerComponent;
struct ExplodedTime;

// The module name under which the plug-in's publishers and registrations go.
constexpr const char* kAgorixModuleName = "com.quendo.gzpingtai";
// The event code of the plug-in's statistics events.
constexpr int kAgorixUsageEventCode = 0x0A010002;
// The name-service event for a module's name, and the event-layer event the plug-in
// subscribes to.
constexpr int kAgorixNameEvent = 200;
constexpr int kAgorixLayerEvent = 100;

// Copies up to 128 bytes of `source` into `destination` (129 bytes) and always
// terminates it; a null argument leaves the destination unchanged.
void CopyBounded128(char* destination, const char* source);

class AgorixBiz : public IAgorixBiz, public agorix::IAgorixListHost {
 public:
  static AgorixBiz* Instance();
  ~AgorixBiz() override;
  AgorixBiz(const AgorixBiz&) = delete;
  AgorixBiz& operator=(const AgorixBiz&) = delete;

  // The command sink: id 1 "__CompatibleEvent_2_BIZV2" gives the event back; id 2 of
  // that name sets the logon state (3: on; 0 or 4: off; others leave it) and gives the
  // state back; id 208 (any name) forwards a copy of the attachment state. Answers
  // whether the command was one of these.
  bool OnCommandObjExecute(kel::KelCommandObjectV2* command) override;
  // Does nothing.
  bool OnSubscriptionObjEmit(kel::KelCommandObjectV2* event) override;

  // IAgorixBiz (queue 2).
  void RequestAgorixList() override;
  bool StartUp() override;

  // Registers the module with the name service (event 200, kind 1) and subscribes it
  // to the event layer's event 100 (kind 2); a missing registry, service or component
  // skips its step. Done once at construction.
  void RegisterWithHost();

  // Forgets the user's state: the list's timestamp ("0"), its received flag and folder,
  // and the subscription flag (the host's objects are taken anew on every use anyway).
  // Queue 2, or before the biz is handed out (construction).
  void ResetState();

  // The customer-service address of the server settings, read once while non-empty.
  std::string GetServiceUri();
  // The account-number prefix of the server settings (empty when none).
  std::string GetNumberPrefix();

  // 1 while the user is logged on, else 0 (starts at 1).
  int online() const { return online_.load(); }
  bool subscribedJustNow() const { return subscribedJustNow_.load(); }

  // A statistics event (code 0x0A010002) with the parameter text, recorded by the
  // "Metricbox" biz publisher; dropped when there is none.
  void ReportUsageEvent(const kel::KelString& params);
  // One use of the named feature, counted by the host (its usage message).
  void CountUsage(const char* name);

  // The platform message markup with this plug-in's settings: the account-number
  // prefix, the host's text for a message without text, and the local year now.
  void RenderPlatformBody(const char* text, agorix::KelPublicMsgStruct& record);
  void ParseMessageList(const char* text, std::vector<agorix::KelPublicMsgStruct>& out);

  // Hands a copy of an attachment state to the UI side (queue 1).
  void ForwardAttachmentStatus(const AgorixAttachmentStatus& status);

  // agorix::IAgorixListHost (queue 2).
  void OnAgorixListLoaded(std::vector<IKelFriendInfo*> items) override;
  void RegisterMsgHandlers() override;
  void DownloadPortraits(std::map<std::string, std::string> urlById) override;

  // The list and the portraits (queue 2).
  agorix::AgorixList& List() { return list_; }
  agorix::AgorixPortraits& Portraits() { return portraits_; }

  // The host's objects, taken anew on each call; null when the host has none.
  IKelFramework* Framework();
  IKelServerConfig* ServerConfig();
  IKelContactInfo* OwnerInfo();

  // Account requests, the account notification and the customer-service state
  // (AgorixAccountRequests.h, AgorixCustomerService.h): queue 2.
  agorix::AgorixAccountRequests& AccountRequests();
  agorix::AgorixCustomerService& CustomerService();
  void OnRecvPubAccNotify(rcs::msg::RecvMessageInfo* message);

  // ---- Outgoing messages (AgorixOutgoing.cpp; queue 2 unless said otherwise) ----
  // Takes the request: one with attachments waits among the pending messages while its
  // files upload (one upload request each through the host's command service);
  // otherwise it is sent at once.
  void SendChatMessage(std::unique_ptr<agorix::KelSendChatMessageArgs> request);
  // Sends through the messaging client to "pub:" + account (type 3, topic "SF"; a text
  // with a "Font" element goes as its plain text with the "PCTEXT" template); then,
  // for an account the host knows, its recent-list entry and (when asked) the chat
  // history. Releases the request's parts.
  void SendChatMessageNow(agorix::KelSendChatMessageArgs& request);
  // The messaging client's answer (queue 2): only logged. Answers 1 for a null answer.
  int OnSendAck(rcs::msg::SendMessageAck* ack);
  // One upload request per attachment; 1, or 0 without the command service.
  int UploadMessageAttachments(const std::vector<agorix::SendAttachment>& list,
                               const std::string& account);
  // Any thread: copies the result and hands it to queue 2.
  void OnAttachmentResult(AgorixAttachmentResult** result) override;
  // Advances every pending message that attaches `path`: a message whose uploads all
  // ended well is sent, one with a failed upload is dropped with a log line; either
  // way it leaves the pending messages.
  void UploadMsgAttachmentsResult(const kel::KelString& path,
                                  int32_t status,
                                  const kel::KelString& url);
  size_t PendingAttachmentCount() const;
  // The chat view's message as a send request (fixed fields filled by bounded copies),
  // then SendChatMessage.
  void SendUserChatMessage(const AgorixChatMessage& message) override;

  // ---- Details, menus, opening a conversation (AgorixDetail.cpp) ----
  // The account's "PubMenu" (id normalised first) and "Info" (id as passed) files.
  void SaveMenuFile(const std::string& text, const std::string& accountId);
  void SaveDetailFile(const std::string& text, const std::string& accountId);
  // Reads a menu text for the chat view and hands a copy to the UI side (queue 1).
  void ParsePublicMenu(const kel::KelString& text);
  // Fetches the account's logo (http or https only, no logon header); a 200 answer
  // with bytes replaces the logo file whole. The list's logo queue is left alone.
  void ApplyDetail(const kel::KelString& logoUrl, const kel::KelString& accountId);
  // "getpublicdetail" for one account; its answer adds the account to the host's list,
  // stores "Info", fetches the logo and, right after a subscription, opens the
  // conversation once.
  void RefreshPublicDetail(const std::string& accountId);
  // HTTP thread: 0 when the reply held an account (the rest runs on queue 2), else 1.
  int OnRefreshPublicDetailResponse(KelHttpResult* result);
  // Opens the conversation with an account of the host's list (queue 2).
  void OnAgorixListOpenChatDlg(const std::string& accountId) override;
  // The subscription flag: set by a successful subscription, taken by the refresh.
  void SetSubscribedJustNow() { subscribedJustNow_ = true; }
  bool TakeSubscribedJustNow() { return subscribedJustNow_.exchange(false); }

  // What the message features answer for the outgoing messages and the opener; null
  // restores HostPeerOps. Set before use (queue 2); the object must outlive its use.
  void SetPeerOps(agorix::IAgorixPeerOps* ops) { peerOps_ = ops ? ops : &hostPeerOps_; }
  agorix::IAgorixPeerOps* PeerOps() { return peerOps_.load(); }

  // ---- Incoming messages (AgorixIncoming.cpp): the messaging client's dispatch
  // thread (queue 2). The record stays the client's.
  void OnRecvPubMsg(rcs::msg::RecvMessageInfo* record) override;
  // Layer 203 command 103 for the account; nothing for an empty id.
  void ClearUnreadInHost(const kel::KelString& accountId);
  // Service 18 command 11 with the media's display text for the account.
  void RequestMediaDownload(const kel::KelString& xml, const kel::KelString& accountId);
  // Layer 106 command 227; 1 for a null record, else the command's answer.
  intptr_t UpdateRecentContact(const agorix::KelPublicMsgStruct* record);
  // Layer 203 command 102; nothing for a null contact or an empty user id.
  void PublishAccountContact(IKelContactInfo* contact, const agorix::KelPublicMsgStruct& record);
  // The body of the user's own message from another device; 1 when nothing was made.
  int RenderOwnMessageBody(const rcs::msg::RecvMsgContent& content,
                           agorix::KelPublicMsgStruct& record);
  // The host's emoticon markup for the codes of a UTF-8 text, in place.
  void ConvertEmoticons(std::string& text);

  // ---- History and read state (AgorixHistory.cpp).
  // 1, or 0 when the host's save call failed.
  int SaveChatMsgToHistory(const ExplodedTime& localTime,
                           const kel::KelString& uuid,
                           const kel::KelString& body,
                           const kel::KelString& peer,
                           bool own,
                           const kel::KelString& peerName);
  void SaveBulkChatMsgRecord(int64_t lastMsgId);
  bool OnRecvRcsDialogSummary(rcs::msg::DialogSummary* summary);
  // Queue 2.
  void ShowLastMsgRecord(agorix::KelShowLastMsgRecordArgs args);
  void SendDisplayedReport(kel::KelString accountId, int64_t lastMsgId, int totalUnreadCount);
  void SendActiveMessage(kel::KelString accountId, kel::KelString localTime, int64_t unused);
  void SendActiveMessageNow(const std::string& accountId) override;
  void SendActiveMessagesForSubscriptions() override;

 private:
  AgorixBiz();

  struct DetailLogo {
    std::string id;
    int status = 0;
    std::string bytes;
  };
  void HandleAttachmentResult(AgorixAttachmentResult result);
  int OnDetailLogoResponse(KelHttpResult* result);
  void HandleDetailLogo(DetailLogo logo);
  void HandleRefreshedDetail(agorix::DetailAccount account, std::string text);
  void DeliverMenus(std::string address, std::vector<AgorixMenuItem> menus);
  void DeliverOpenSubscribeChat(std::string current,
                                kel::KelString accountId,
                                kel::KelString displayName);
  void DeliverOpenChatFromList(kel::KelString accountId);

  // Queue 1: the incoming messages' hand-overs to the UI side.
  void DeliverNewPubMsg(agorix::KelPublicMsgStruct message);
  void DeliverClearSubscriptionUnread(kel::KelString accountId);
  void DeliverDialogSummary(agorix::KelRecvDialogSummary summary);
  // The customer-service path of OnRecvPubMsg.
  void HandleCustomerServiceMsg(const std::string& address,
                                const rcs::msg::RecvMessageInfo& message,
                                const agorix::KelPublicMsgStruct& record,
                                const std::string& accountName);
  IKelLayerComponent* LayerComponent(int id);

  // History items waiting for one bulk save (SaveBulkChatMsgRecord); owned here until
  // handed back to the history.
  std::mutex bulkSaveLock_;
  std::vector<IKelContactDataItem*> bulkSaveQueue_;  // under bulkSaveLock_

  // Queue 1: the UI side's halves of the hand-overs.
  void DeliverAgorixList(std::vector<IKelFriendInfo*> items);
  void DeliverAttachmentStatus(AgorixAttachmentStatus status);

  agorix::AgorixList list_{this};
  agorix::AgorixPortraits portraits_;
  std::atomic<int> online_{1};
  std::atomic<bool> subscribedJustNow_{false};
  std::mutex serviceUriLock_;
  std::string serviceUri_;  // under serviceUriLock_
  // Queue 2 only: outgoing messages waiting for their uploads, by uuid (owned).
  std::map<std::wstring, std::unique_ptr<agorix::KelSendChatMessageArgs>> pendingAttachmentMsgs_;
  // Queue 2 only: the menu last read for the chat view.
  std::vector<agorix::PubMenu> uiMenuList_;
  agorix::HostPeerOps hostPeerOps_;
  std::atomic<agorix::IAgorixPeerOps*> peerOps_{&hostPeerOps_};
};
