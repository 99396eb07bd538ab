// The host's public-account chat views (component type 244, one per account id) and the
// history view (type 246): routers that record what they are told with copies
// (control/PubChatViewControl.h).
//
// Threads: UI thread (queue 1) only; the records are read from any thread. Ownership: the
// component manager owns the views; a chat view owns its window (made by command 541,
// destroyed with the view); the history view owns the record lists it takes.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "framework/IKelUIComponentManager.h"
#include "views/PubChatView.h"
#include "win32/WinTypes.h"

namespace kelhost {
namespace hostui {

class PubChatView : public IBizUiRouter, public IPubChatViewWindow {
 public:
  PubChatView(HWND mainWindow, std::string accountId);
  ~PubChatView() override;
  intptr_t Execute(const RouterCommand* command) override;
  HWND GetWindow() override;
  const std::string& AccountId() const { return accountId_; }

 private:
  HWND mainWindow_;
  std::string accountId_;
  HWND window_ = nullptr;
};

class PubHistoryView : public IBizUiRouter {
 public:
  intptr_t Execute(const RouterCommand* command) override { return 0; }
  // Takes the list (null: nothing) and keeps it in place of the one before.
  void Take(std::vector<PubMsgViewRecord>* list);

 private:
  std::unique_ptr<std::vector<PubMsgViewRecord>> records_;
};

// The component manager's table of chat views and its history view.
class PubChatViews {
 public:
  PubChatViews();
  ~PubChatViews();
  // The chat view of the key's name; made when `create` is set. Null key or none: null.
  PubChatView* Chat(const KelComponentKey* key, bool create, HWND mainWindow);
  bool ReleaseChat(IBizUiRouter* view);
  // The history view; made when `create` is set. It takes the key's list when it answers.
  PubHistoryView* History(const KelComponentKey* key, bool create);

 private:
  std::vector<std::unique_ptr<PubChatView>> chats_;
  std::unique_ptr<PubHistoryView> history_;
};

}  // namespace hostui
}  // namespace kelhost
