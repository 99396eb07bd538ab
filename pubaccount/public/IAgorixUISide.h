// What the public-account biz hands to its UI side: the plug-in's UI publisher, found
// by the name "com.quendo.gzpingtai" (dynamic_cast of kel::KelFrameworkV2::GetUIPublisher's
// answer). Without a UI publisher of this kind the results are dropped.
//
// Threads: every operation is called on queue 1 (the UI thread), from a runnable the biz
// posted. Ownership: the arguments are the runnable's copies, borrowed for the call;
// the list entries themselves are the host's (host data 102), valid while it runs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "basekit/KelString.h"
#include "kel_export.h"

class IKelFriendInfo;  // data/KelData.h

// The state of a chat attachment as the host reported it (command 208): four texts and
// two numbers; the fourth text names the conversation (the account's id).
// One item of an account's menu, as the chat view shows it: the command id, the
// caption, the platform's type and ordering value, and the child items.
struct AgorixMenuItem {
  kel::KelString commandid;
  kel::KelString title;
  int32_t type = 0;
  int32_t priority = 0;
  std::vector<AgorixMenuItem> submenu;
};

struct AgorixAttachmentStatus {
  kel::KelString first;
  kel::KelString second;
  kel::KelString third;
  kel::KelString fourth;
  int32_t firstValue = 0;
  int32_t secondValue = 0;
};

class KEL_IFACE IAgorixUISide {
 public:
  virtual ~IAgorixUISide();
  // The account list is complete (every logo downloaded or given up): the host's list
  // entries, in the platform's order.
  virtual void OnAgorixListLoaded(const std::vector<IKelFriendInfo*>& items) = 0;
  // An attachment of a conversation changed its state; the account's chat view shows it.
  virtual void OnAttachmentStatus(const AgorixAttachmentStatus& status) = 0;

  // Opening a conversation (the defaults do nothing). The UI's current account becomes
  // `accountId` (UTF-8); a subscription-type account opens its subscription chat;
  // another account opens its chat from the account list.
  virtual void SetCurrentAccount(const std::string& accountId);
  virtual void OpenSubscribeChatDlg(const kel::KelString& accountId,
                                    const kel::KelString& displayName);
  virtual void OpenChatFromList(const kel::KelString& accountId);
  // The menu of the account `address` (as the menu text named it) was read for the
  // chat view: the items in order, each with its children.
  virtual void OnMenusLoaded(const std::string& address, const std::vector<AgorixMenuItem>& menus);
};

namespace agorix {

struct KelPublicMsgStruct;  // pubaccount/biz/AgorixRecords.h

// A dialog summary of a subscription-type account for the subscription list.
struct KelRecvDialogSummary {
  kel::KelString userId;
  kel::KelString displayName;
  int32_t readableCount = 0;
};

// The UI side of the incoming messages: the same UI publisher, when it is also of this
// kind; without it these calls are dropped. Queue 1; the arguments are the runnable's
// copies, borrowed for the call.
class KEL_IFACE IAgorixMsgUISide {
 public:
  virtual ~IAgorixMsgUISide();
  virtual void RecvNewPubMsg(const KelPublicMsgStruct& message) = 0;
  // The account's subscription-list item (when there is one) has no unread messages.
  virtual void ClearSubscriptionUnread(const kel::KelString& accountId) = 0;
  virtual void RecvDialogSummary(const KelRecvDialogSummary& summary) = 0;
};

}  // namespace agorix
