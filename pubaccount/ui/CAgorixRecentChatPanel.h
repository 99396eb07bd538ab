// The page of a public account's chat beside the recent-contact list: the layout
// "AgorixRecentChatDlg" loaded as a virtual child window, the host chat view of the
// account (view 244) embedded in its "ChatDlgPlaceholder", the account's details page
// under "PanelInfo" and, for subscription accounts, the way back to the subscription
// list ("Btn_Close").
//
// Threads: UI thread (queue 1) only. Work for the account platform is posted to queue
// 2 with copies of its arguments.
// Ownership: CPubChatContentPlugin owns the panel. The layout's objects are the UI
// kernel's until UnloadWindow (the destructor unloads too). The chat view and its
// window provider are the host's, borrowed. The details record and decoded portrait
// are the panel's own (through its details page).
#pragma once

#include <memory>
#include <string>

#include "uikernel/UIObject.h"

namespace agorix {
struct IKelBizPubDetailInfo;  // pubaccount/biz/AgorixRecords.h
}
namespace UI {
class IListItemBase;
}
class AgorixDetailsPage;   // pubaccount/ui/AgorixDetailsPage.h
class IPubChatViewWindow;  // views/PubChatView.h

class CAgorixRecentChatPanel : public UI::IMessage {
 public:
  CAgorixRecentChatPanel();
  ~CAgorixRecentChatPanel() override;
  CAgorixRecentChatPanel(const CAgorixRecentChatPanel&) = delete;
  CAgorixRecentChatPanel& operator=(const CAgorixRecentChatPanel&) = delete;

  // Loads the page into parent (once; later calls look the controls up again) for the
  // account id, and sets the page up for the host contact of that id: "Btn_Close"
  // hidden unless it is a subscription account, "Link_ShowPubInfo" showing its display
  // name. False for a null parent, a layout that does not load, or an id the host has
  // no contact for.
  bool Load(UI::IObject* parent, const std::string& accountId);
  // Binds the page to its recent-contact item and account: asks the account platform
  // for the account's menus (queue 2) and shows the chat view. Nothing for a null item.
  void Bind(UI::IListItemBase* item, const std::string& accountId, const std::string& accountType);
  // Finds or makes the account's chat view (a new one is first given the last 20
  // messages through the biz), takes its window and embeds it.
  void ShowChatView();
  // Embeds the window of the chat view found before, again (activating the page).
  void EmbedChatView();
  // The chat is closed: tells the UI publisher, releases the chat view's window and
  // shows "MainPanelAgorix".
  void CloseChat();
  // Unloads the layout (the controls go with it).
  void UnloadWindow();

  // Fills the details page from a record (the account details the biz fetched).
  void FillDetails(const agorix::IKelBizPubDetailInfo& record);
  // Shows the details of the page's account (host contact, cached details file, or a
  // request to the account platform).
  void ShowDetails();

  UI::IObject* Root() const { return root_; }
  const std::string& PageAccountId() const { return pageAccountId_; }
  const std::string& BoundAccountId() const { return boundAccountId_; }

  // Notifications of the page's controls (clicks): answers 1.
  LRESULT ProcessUIMessage(UI::UIMSG* msg, int mapId) override;

 private:
  void LookUpControls();
  AgorixDetailsPage* Details();

  std::string pageAccountId_;
  std::string boundAccountId_;
  UI::IObject* parent_ = nullptr;
  UI::IObject* root_ = nullptr;
  UI::IObject* mainPanel_ = nullptr;  // "MainPanelAgorix"
  UI::IObject* panelInfo_ = nullptr;  // "PanelInfo"
  UI::IObject* panelChat_ = nullptr;  // "PanelChat"
  UI::IObject* chatClose_ = nullptr;  // "Btn_Close" under "PanelChat"
  UI::IObject* showInfo_ = nullptr;   // "Link_ShowPubInfo" under "PanelChat"
  // The chat view's window provider (command 541's answer); the host's, borrowed.
  IPubChatViewWindow* windowProvider_ = nullptr;
  std::unique_ptr<AgorixDetailsPage> details_;
};
