// The account platform's requests about single accounts and the platform's account
// notification: an account's details ("getpublicdetail"), its recent messages
// ("getpremessage"), its menu ("getpublicmenu"), a subscription ("addsubscribe"), a
// complaint ("complainpublic"), the accept-status switch ("setacceptstatus"), and
// "notify/PubAccNotify" from the messaging client (type "71": the account was removed).
//
// Requests go through the request frame (AgorixRequest.h), so the logon header only goes
// where IsLogonHeaderAllowed lets it. Menu files are deleted only for ids that may name
// a cache folder (IsCacheableAccountId).
//
// Threads: the requests and OnRecvPubAccNotify run on the host's worker queue 2. An HTTP
// completion runs on the HTTP service's thread, copies the reply (CopyPlatformReply) and
// posts it to queue 2, where the Handle* functions read it; so the menu, the removed ids
// and the account id of the menu request are only touched on queue 2. What the UI side
// gets is posted to queue 1 as a bound call carrying its own copy, and given to the
// host's IAgorixRequestsUISide there.
//
// Ownership: the object borrows its host, which outlives it; the biz owns the object (a
// process singleton), so it outlives every request it sent.
#pragma once

#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "basekit/KelString.h"
#include "pubaccount/biz/AgorixRecords.h"
#include "pubaccount/biz/AgorixRequest.h"
#include "pubaccount/public/IAgorixRequestsUISide.h"

class IKelMqttClient;
struct KelHttpResult;
namespace rcs::msg {
struct RecvMessageInfo;
}

namespace agorix {

// The company text of a personal account's details.
constexpr const char* kPersonalCompany = "个人";
// The notification's content type and schema, and the type that removes an account.
constexpr const char* kPubAccNotifyContentType = "notify/PubAccNotify";
constexpr const char* kPubAccNotifySchema = "PubAccNotify";
constexpr const char* kAccountRemovedType = "71";

// What the requests need of the biz. Called on queue 2 unless said otherwise.
class IAccountRequestsHost {
 public:
  virtual ~IAccountRequestsHost() = default;
  // The platform's account-number prefix (a server setting); any thread.
  virtual std::string NumberPrefix() = 0;
  // The account platform's service address (a server setting, "@" and its host, put after
  // an account's number); any thread.
  virtual std::string ServiceUri() = 0;
  // The account-detail and menu files and the detail refresh of the account's cache.
  virtual void SaveDetailFile(const std::string& text, const std::string& accountId) = 0;
  virtual void SaveMenuFile(const std::string& text, const std::string& accountId) = 0;
  virtual void ApplyDetail(const kel::KelString& logo, const kel::KelString& accountId) = 0;
  virtual void RefreshPublicDetail(const std::string& accountId) = 0;
  // Asks the platform for the whole account list again.
  virtual void RequestAgorixList() = 0;
  // Notes that the user has just subscribed (the detail refresh then opens the chat).
  virtual void SetSubscribedJustNow() = 0;
  // The messaging client (component 3); null when the host has none.
  virtual IKelMqttClient* MessagingClient() = 0;
  // The ids (user ids, as stored) of the host's public-account list; any thread.
  virtual std::vector<std::string> ListedAccountIds() = 0;
  // The UI side; called on queue 1 only. Null when there is none.
  virtual IAgorixRequestsUISide* UISide() = 0;
};

// Whether `sender` (an address "scheme:user@host...") is at the host of the account
// platform's service address `serviceUri` ("@host" as the settings hold it), host names
// compared without regard to case. False for an empty service address or a sender
// without "@".
bool IsPlatformServiceSender(const std::string& sender, const std::string& serviceUri);

// Reads a "getpublicdetail" reply (UTF-8) into `out` (reset first): from the
// "publicaccount" child of "body": the company by "idtype" ("0": the "company" text,
// "1": kPersonalCompany, else empty; only when "company" exists), "pa_uuid" through
// NormalizePubId, "intro", "name", "logo", "tel", "accounttype", and "acceptstatus" and
// "activestatus" as integers (0 when not a number). False without "body" or
// "publicaccount".
bool ReadDetailReply(const std::string& text,
                     const std::string& numberPrefix,
                     IKelBizPubDetailInfo& out);

// Reads a "getpublicmenu" reply (UTF-8): `menus` emptied, then one item per element child
// of "menulist" in "body", in order: "commandid" XML-unescaped once more, "title" as it
// reads, "type" and "priority" as integers (0 when not a number), and the children of
// "submenu" as its items with the same four fields (no deeper level is read).
// `accountId` is the text of "pa_uuid" in "body" (empty when absent). False when the
// text has no "body" (nothing read).
bool ParseMenuReply(const std::string& text, std::vector<PubMenu>& menus, std::string& accountId);

// The time text of a recent message rewritten as "%04d-%02d-%02d %02d:%02d" (through
// ParseTimeText); a text that does not read stays as it is.
kel::KelString FormatMessageTime(const kel::KelString& timeText);

// Reads the bytes of a "notify/PubAccNotify" content through the messaging client's
// protobuf view: `type` and `paUuid` (index 0 of each; empty when missing). False when
// the client, the bytes or the view is missing.
bool ReadPubAccNotify(IKelMqttClient* client,
                      const char* bytes,
                      int length,
                      std::string& type,
                      std::string& paUuid);

class AgorixAccountRequests {
 public:
  explicit AgorixAccountRequests(IAccountRequestsHost* host) : host_(host) {}
  AgorixAccountRequests(const AgorixAccountRequests&) = delete;
  AgorixAccountRequests& operator=(const AgorixAccountRequests&) = delete;

  // Queue 2. Each answers whether the request went out (an unsent one was returned to
  // the HTTP service; the complaint then still answers the UI side, as failed).
  bool GetPublicDetail(const kel::KelString& accountId);
  bool GetPreMessage(const kel::KelString& accountId);
  // The id is UTF-8 text; it becomes the account whose menu file a reply without
  // "pa_uuid" deletes.
  bool GetPublicMenu(const kel::KelString& updateTime, const std::string& accountId);
  bool AddSubscribe(const kel::KelString& accountId);
  bool ComplainPublic(TReportAgorixData record);
  bool SetAcceptStatus(const kel::KelString& accountId, bool doNotReceive);

  // Queue 2: a notification from the messaging client (borrowed for the call). Type
  // "71" sent from the account platform's service address (IsPlatformServiceSender of its
  // "fromUri", or of its peer when that is empty) with a "paUuid" that names an account
  // of the host's list (compared as NormalizePubId forms) hands the id to the UI side,
  // once per removal. Anything else is skipped; a removal from another sender is logged.
  void OnRecvPubAccNotify(rcs::msg::RecvMessageInfo* message);

  // HTTP completions (the HTTP service's thread): copy the reply and post it to queue 2.
  // Answer 1 for a missing result, a transport error or no response, else 0.
  int OnGetPublicDetailResponse(KelHttpResult* result);
  int OnGetPreMessageResponse(KelHttpResult* result);
  int OnGetPublicMenuResponse(KelHttpResult* result);
  int OnAddSubscribeResponse(KelHttpResult* result);
  int OnComplainPublicResponse(KelHttpResult* result);
  int OnSetAcceptStatusResponse(KelHttpResult* result);

  // Queue 2: what each reply does. Answer 0 when handled, 1 when the reply was refused.
  // Copies the HTTP result and hands it to `handle` on queue 2; answers the transport's
  // verdict to the HTTP service (its completion thread).
  int ForwardReply(KelHttpResult* result, int (AgorixAccountRequests::*handle)(PlatformReply));
  int HandleDetailReply(PlatformReply reply);
  int HandlePreMessageReply(PlatformReply reply);
  int HandleMenuReply(PlatformReply reply);
  int HandleSubscribeReply(PlatformReply reply);
  int HandleComplaintReply(PlatformReply reply);

  // Queue 2: the menu the last menu reply held.
  const std::vector<PubMenu>& menuList() const { return menuList_; }

 private:
  // Queue 1: the UI side's halves of the hand-overs.
  void DeliverDetails(AgorixAccountDetails details);
  void DeliverHistory(std::vector<AgorixRecentMessage> messages);
  void DeliverReportAnswered(bool accepted);
  void DeliverAccountRemoved(std::string accountId);

  IAccountRequestsHost* host_;
  std::vector<PubMenu> menuList_;     // queue 2
  std::string menuAccountId_;         // queue 2
  std::set<std::string> removedIds_;  // queue 2; normalised ids already handed over
};

}  // namespace agorix
