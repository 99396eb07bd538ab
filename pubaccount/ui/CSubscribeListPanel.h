// The page of the subscription accounts ("订阅号") beside the recent-contact list: the
// layout "AgorixSubscribeListPanel" with its list "RcsSubscriptionsMsgList", one row per
// subscription account with its last message, time and unread count. Rows are keyed by
// account id (UTF-8) and ordered by a sort counter that falls with every new row and
// every dialog summary, so the latest activity comes first. Rows are not kept on disk.
//
// Threads: UI thread (queue 1) only.
// Ownership: AgorixUI owns the panel. The layout's objects are the UI kernel's until
// UnloadWindow (the destructor unloads too); portraits are the host's caches'. Records
// given to the operations are read during the call only.
#pragma once

#include <string>

#include "uikernel/UIObject.h"

namespace agorix {
struct KelRecvDialogSummary;  // pubaccount/public/IAgorixUISide.h
}
namespace UI {
class IRcsSubscriptionsMsgList;
class IRcsSubscriptionsMsgListItem;
}  // namespace UI
class IKelPortraitManager;
struct PubMsgViewRecord;  // pubaccount/ui/AgorixViewRecords.h

class CSubscribeListPanel : public UI::IMessage {
 public:
  CSubscribeListPanel();
  ~CSubscribeListPanel() override;
  CSubscribeListPanel(const CSubscribeListPanel&) = delete;
  CSubscribeListPanel& operator=(const CSubscribeListPanel&) = delete;

  // Loads the layout into parent (once), finds the list, ties the list's unread total
  // to the recent-contact list's subscription item when there is one, and takes the
  // host portrait manager. Answers the root (null for a null parent or a layout that
  // does not load).
  UI::IObject* Load(UI::IObject* parent);
  // A message of a subscription account: its row shows the time (the date when it is
  // not today, else the clock part) and "收到一条消息" or, for "text/plain", the text;
  // a new row comes first. Nothing without the list.
  void AddMessageRow(const PubMsgViewRecord& record);
  // Whether the list has a row for the account id (UTF-8).
  bool HasRow(const std::string& accountId);
  // The account's row (when there is one) has no unread messages.
  void ClearUnread(const std::string& accountId);
  // Unread messages of an account that arrived elsewhere (the biz's dialog summary):
  // the row comes first and counts them, unless that account's chat is the one open.
  void RecvDialogSummary(const agorix::KelRecvDialogSummary& summary);
  // Unloads the layout (the rows go with it).
  void UnloadWindow();

  UI::IObject* Root() const { return root_; }

  // The list's item activation opens the chosen account's chat; answers 0.
  LRESULT ProcessUIMessage(UI::UIMSG* msg, int mapId) override;

 private:
  // Ties the list's unread total to the recent list's subscription item as it is now
  // (none when the item is gone), so the list never calls the callback of an item the
  // recent list destroyed.
  void BindUnreadCallback();

  UI::IObject* parent_ = nullptr;
  UI::IObject* root_ = nullptr;
  UI::IRcsSubscriptionsMsgList* list_ = nullptr;
  IKelPortraitManager* portraits_ = nullptr;  // the host's; taken once
  bool portraitsTaken_ = false;
  int sortCounter_ = 0x7FFFFFFF;
};
