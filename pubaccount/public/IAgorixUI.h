// The public-account plug-in's UI publisher, as the contacts tab and the host's chat
// views reach it by the name "com.quendo.gzpingtai" (dynamic_cast of
// kel::KelFrameworkV2::GetUIPublisher's answer).
//
// Threads: UI thread (queue 1) only. Ownership: the sub-plug-in is the public-account
// library's static object; callers borrow it while that library is loaded. Arguments
// are borrowed for the call: what the publisher hands to its worker thread is a copy
// (SendChatMessage moves the caller's record instead, see there).
// Declaration order is slot order. The operations after GetContactPlugin do nothing
// (answer an empty text) unless a UI publisher overrides them.
#pragma once

#include <cstdint>
#include <string>

#include "basekit/KelString.h"
#include "framework/KelFrameworkV2.h"
#include "kel_export.h"

class IRolodeskPlugin;  // mainwindow/public/IRolodeskPlugin.h
namespace UI {
class IListItemBase;  // widgetry/ListCtrl.h
}
namespace agorix {
struct KelSendChatMessageArgs;  // pubaccount/biz/AgorixRecords.h
}

// The read report of a conversation, as the chat view hands it over.
struct AgorixDisplayedReportArgs {
  char peer[128] = {};  // account id, NUL-terminated
  int64_t lastMsgId = 0;
  int32_t totalUnreadCount = 0;
};

// The "active" message of a conversation, as the chat view hands it over.
struct AgorixActiveMessageArgs {
  char account[128] = {};  // account id, NUL-terminated
  char timeText[64] = {};  // local time text, NUL-terminated
  int64_t value = 0;
};

class KEL_IFACE IAgorixUI : public kel::KelUIPublisherV2 {
 public:
  ~IAgorixUI() override;
  // The public accounts' contact sub-plug-in (id 3); never null.
  virtual IRolodeskPlugin* GetContactPlugin() = 0;
  // Back to the subscription list page.
  virtual void ActivateSubscriptionPage();
  // A menu reply text of the platform; the menus reach the account's chat view.
  virtual void ParsePublicMenu(const kel::KelString& text);
  // The account whose chat page was opened last (UTF-8); empty when none.
  virtual std::string GetCurrentAccountId();
  // An outgoing message; the record is moved out of *args (left empty). Null: nothing.
  virtual void SendChatMessage(agorix::KelSendChatMessageArgs* args);
  virtual void SendDisplayedReport(const AgorixDisplayedReportArgs* args);
  virtual void SendActiveMessage(const AgorixActiveMessageArgs* args);
  // The customer-service state of an account: asked for, or set.
  virtual void QueryCustomerOnline(const kel::KelString& accountId);
  virtual void SetCustomerOnline(const kel::KelString& accountId, int state);
  // The chat page of a recent-contact item: opened for an account (UTF-8 id and type),
  // made (bound to the item, replacing an earlier one), closed (by account id).
  virtual void OpenChatPage(UI::IListItemBase* item,
                            const std::string& accountId,
                            const std::string& accountType);
  virtual void CreateChatPage(UI::IListItemBase* item);
  virtual void OnChatClosed(const kel::KelString& accountId);
  // The subscription list page goes away.
  virtual void DestroySubscriptionPage();
};
