/*
 * Hosts the chat view of one public account inside its own layout, next to a details page. Load
 * brings in the layout and looks up its controls; Bind then requests the account's menu, finds or
 * creates the chat view and puts that view's window on a placeholder in the chat panel. Two ids
 * are kept: the one from Load serves the details page and statistics, the one from Bind serves the
 * chat view and its closing. Load has to come first, because without the chat panel there is
 * nowhere to embed the window. Control and window pointers are borrowed, and UnloadWindow clears
 * them.
 */
#include "pubaccount/ui/CAgorixRecentChatPanel.h"

#include <cstring>

#include "basekit/KelString.h"
#include "data/KelData.h"
#include "pubaccount/biz/AgorixAccountRequests.h"
#include "pubaccount/biz/AgorixBiz.h"
#include "pubaccount/biz/AgorixHistory.h"
#include "pubaccount/ui/AgorixDetailsPage.h"
#include "pubaccount/ui/AgorixUI.h"
#include "pubaccount/ui/AgorixUiSupport.h"
#include "uikernel/UIApplication.h"
#include "views/PubChatView.h"
#include "widgetry/Button.h"
#include "widgetry/Edit.h"
#include "widgetry/Label.h"

namespace {

// The update time the menu request always carries.
constexpr wchar_t kMenuUpdateTime[] = L"2014-09-26T11:21:00+08:00";
// The last messages a new chat view is given.
constexpr int kLastMessageCount = 20;
// Statistics of the details page's chat and close buttons.
constexpr uint32_t kEnterChatEvent = 0x0A030020;

// Shows a text on a button, label or edit field (whichever the object is).
void SetObjectText(UI::IObject* object, const wchar_t* text) {
  // The interfaces are tried in turn and the first that fits gets the text; an object with none of
  // them is left alone.
  if (auto* button = UI::QueryUIInterface<UI::IButton>(object))
    button->SetText(text);
  else if (auto* label = UI::QueryUIInterface<UI::ILabel>(object))
    label->SetText(text, true);
  else if (auto* edit = UI::QueryUIInterface<UI::IEdit>(object))
    edit->SetText(text);
}

void Show(UI::IObject* object, bool visible) {
  if (object)
    object->SetVisible(visible, true);
}

// Copies text into a fixed field, cut to leave the terminating zero.
template <size_t N>
void CopyField(char (&field)[N], const std::string& text) {
  // One byte is kept for the zero: with N = 8, a text of 10 bytes is copied as 7 bytes and
  // field[7] becomes 0. The cut counts bytes, not characters.
  const size_t length = text.size() < N - 1 ? text.size() : N - 1;
  std::memcpy(field, text.data(), length);
  field[length] = '\0';
}

bool IsSender(const UI::UIMSG* msg, UI::IObject* object) {
  // The sender is an IMessage pointer, so the object is converted to that base before comparing. A
  // control that was not found is null and never matches.
  return object && msg->sender == static_cast<UI::IMessage*>(object);
}

}  // namespace

CAgorixRecentChatPanel::CAgorixRecentChatPanel() = default;

CAgorixRecentChatPanel::~CAgorixRecentChatPanel() {
  // Does nothing when the layout was already unloaded, so an earlier explicit call is fine.
  UnloadWindow();
}

bool CAgorixRecentChatPanel::Load(UI::IObject* parent, const std::string& accountId) {
  if (!parent)
    return false;
  // Stored before the contact is looked up, so the page keeps this id even when the call answers
  // false.
  pageAccountId_ = accountId;
  parent_ = parent;
  if (!root_) {
    UI::IUIApplication* app = GetUIApplication();
    root_ = app ? app->LoadVirtualChildWnd(parent, L"AgorixRecentChatDlg", this) : nullptr;
  }
  if (root_)
    LookUpControls();
  IKelContactInfo* contact = agorix::FindHostContact(accountId);
  // False can also mean that the account has no host contact; the layout may be loaded all the
  // same.
  if (!contact)
    return false;
  const char* kind = contact->GetAccountKind();
  // The chat's close button is left visible only for contacts of kind "6". A missing kind counts
  // as a different one.
  if (!kind || std::strcmp(kind, "6") != 0)
    Show(chatClose_, false);
  const char* name = contact->GetDisplayName();
  // An empty or missing name leaves the text already on the link.
  if (name && *name)
    SetObjectText(showInfo_, kel::KelString::FromUTF8(name).c_str());
  return root_ != nullptr;
}

// Needs a loaded root_. Every pointer is set afresh, so it can run again on each Load.
void CAgorixRecentChatPanel::LookUpControls() {
  mainPanel_ = root_->FindDecendantUIObject(L"MainPanelAgorix");
  panelInfo_ = root_->FindDecendantUIObject(L"PanelInfo");
  panelChat_ = root_->FindDecendantUIObject(L"PanelChat");
  chatClose_ = panelChat_ ? panelChat_->FindDecendantUIObject(L"Btn_Close") : nullptr;
  showInfo_ = panelChat_ ? panelChat_->FindDecendantUIObject(L"Link_ShowPubInfo") : nullptr;
}

void CAgorixRecentChatPanel::Bind(UI::IListItemBase* item,
                                  const std::string& accountId,
                                  const std::string&) {
  // The item only serves as a check that there is a row to bind; nothing is read from it.
  if (!item)
    return;
  boundAccountId_ = accountId;
  // An empty id is still stored but sends no request, and ShowChatView then stops at its own
  // check.
  if (!accountId.empty()) {
    agorix::PostToBiz([accountId](AgorixBiz& biz) {
      biz.AccountRequests().GetPublicMenu(kel::KelString(kMenuUpdateTime), accountId);
    });
  }
  ShowChatView();
}

void CAgorixRecentChatPanel::ShowChatView() {
  IKelUIComponentManager* manager = agorix::UiComponentManager();
  if (boundAccountId_.empty() || !manager)
    return;
  const KelComponentKey key = agorix::ChatViewKey(boundAccountId_);
  IBizUiRouter* view = nullptr;
  if (manager->FindComponent(kPubChatViewType, &key, &view) != 0 || !view) {
    // Cleared because a failed lookup may have left something in it, and CreateComponent writes to
    // the same variable.
    view = nullptr;
    agorix::KelShowLastMsgRecordArgs args;
    CopyField(args.peer, boundAccountId_);
    CopyField(args.id, boundAccountId_);
    args.count = kLastMessageCount;
    args.flag1 = 1;
    // The last messages are requested only for a view about to be created; one that already exists
    // is not sent them again. The arguments are captured by value because this method returns
    // before the worker is done.
    agorix::PostToBiz([args](AgorixBiz& biz) { biz.ShowLastMsgRecord(args); });
    if (manager->CreateComponent(kPubChatViewType, &key, &view) != 0)
      return;
    if (!view) {
      // Creation reported success without a view, so the old window is forgotten and cannot be
      // embedded for the new account.
      windowProvider_ = nullptr;
      return;
    }
  }
  windowProvider_ = agorix::RequestChatViewWindow(view);
  EmbedChatView();
}

void CAgorixRecentChatPanel::EmbedChatView() {
  // Both are needed: the window from the view and the panel from the layout. Either is missing if
  // the view has no window or Load found no chat panel.
  if (!windowProvider_ || !panelChat_)
    return;
  UI::IWindowHost* placeholder = panelChat_->FindDecendantOldControl(L"ChatDlgPlaceholder");
  if (!placeholder)
    return;
  placeholder->Attach(windowProvider_->GetWindow(), 0);
  // Refreshed: the held window shown on the placeholder and redrawn.
  placeholder->Show();
  placeholder->GetObject()->UpdateObject(true);
  // The panel is shown last, when the window is already in place.
  Show(panelChat_, true);
}

void CAgorixRecentChatPanel::CloseChat() {
  // Closes the account given to Bind, which is the one the chat view is keyed by, not the page's
  // id.
  AgorixUI::Instance().OnChatClosed(kel::KelString::FromUTF8(boundAccountId_.c_str()));
  if (UI::IWindowHost* placeholder =
          panelChat_ ? panelChat_->FindDecendantOldControl(L"ChatDlgPlaceholder") : nullptr) {
    placeholder->Detach();
  }
  // With this cleared, EmbedChatView does nothing until ShowChatView has asked the view for its
  // window again.
  windowProvider_ = nullptr;
  Show(mainPanel_, true);
}

void CAgorixRecentChatPanel::UnloadWindow() {
  if (!root_)
    return;
  // The root is kept in a local so the members can be cleared before the kernel is called. A
  // notification arriving during the unload then finds root_ null and is ignored.
  UI::IObject* root = root_;
  root_ = mainPanel_ = panelInfo_ = panelChat_ = chatClose_ = showInfo_ = nullptr;
  windowProvider_ = nullptr;
  // The details page lets go of its controls while they still exist.
  if (details_)
    details_->Detach();
  if (UI::IUIApplication* app = GetUIApplication())
    app->UnloadVirtualChildWnd(root);
}

AgorixDetailsPage* CAgorixRecentChatPanel::Details() {
  // The page is made on first use and outlives a reload of the layout. The root comparison below
  // points it at the new layout after one.
  if (!details_)
    details_ = std::make_unique<AgorixDetailsPage>(AgorixDetailsPage::Flavour::kChatPanel);
  if (details_->Root() != root_)
    details_->SetRoot(root_);
  return details_.get();
}

void CAgorixRecentChatPanel::FillDetails(const agorix::IKelBizPubDetailInfo& record) {
  // Without a layout there are no controls to fill, and the record is dropped.
  if (root_)
    Details()->Fill(record);
}

void CAgorixRecentChatPanel::ShowDetails() {
  if (root_ && !pageAccountId_.empty())
    Details()->Show(pageAccountId_);
}

LRESULT CAgorixRecentChatPanel::ProcessUIMessage(UI::UIMSG* msg, int) {
  if (!msg || msg->message != UI::UI_MSG_NOTIFY || msg->code != 0 || !root_)
    return 1;
  if (IsSender(msg, showInfo_)) {
    ShowDetails();
  } else if (panelInfo_ && (IsSender(msg, panelInfo_->FindDecendantUIObject(L"btn_gotochat")) ||
                            IsSender(msg, panelInfo_->FindDecendantUIObject(L"btn_close")))) {
    Show(panelChat_, true);
    agorix::RecordUiEvent(kEnterChatEvent, agorix::AccountEventParams(pageAccountId_),
                          "PublicSign_DataPage_EnterPublicSign");
  } else if (IsSender(msg, chatClose_)) {
    AgorixUI::Instance().ActivateSubscriptionPage();
  }
  return 1;
}
