/*
 * Builds the contacts page and links its list to the contact card and the host's routers. Load
 * finds the parts of the layout, and from then on ProcessUIMessage directs everything: a selection
 * leads to ShowCard or, for an item that is not a contact, to CRolodeskUI, while hover,
 * double-click and portrait requests go to the host. The card router is made once and kept in
 * cardRouter_; the hover router is looked up for each command. Every path relies on list_, which
 * is set between Load and Unload.
 */
#include "CNewContactPanel.h"

#include "CRolodeskUI.h"
#include "RolodeskModule.h"
#include "framework/IKelFramework.h"
#include "framework/IKelUIComponentManager.h"
#include "uikernel/UIApplication.h"
#include "widgetry/RolodeskList.h"

namespace rolodesk {

UI::IRolodeskContactItem* AsContactItem(UI::IListItemBase* item) {
  if (!item || item->GetItemFlag() != UI::LISTITEM_FLAG_ROLODESK_CONTACT)
    return nullptr;
  return dynamic_cast<UI::IRolodeskContactItem*>(item);
}

CNewContactPanel::CNewContactPanel() : framework_(FrameworkV1()) {
  componentManager_ = framework_ ? framework_->GetUIComponentManager() : nullptr;
}

CNewContactPanel::~CNewContactPanel() {
  Unload();
}

UI::IObject* CNewContactPanel::Load(UI::IObject* parent) {
  // A second call answers the existing root and ignores the parent it is given.
  if (root_)
    return root_;
  UI::IUIApplication* app = UiApplication();
  root_ = app ? app->LoadVirtualChildWnd(parent, L"RolodeskPanel", this) : nullptr;
  if (!root_)
    return nullptr;
  UI::IObject* list = root_->FindDecendantUIObject(L"RolodeskList");
  list_ = UI::QueryUIInterface<UI::IRolodeskList>(list);
  // When neither way yields the list, Load still answers the root, but ProcessUIMessage then
  // ignores every notification.
  if (!list_)
    list_ = dynamic_cast<UI::IRolodeskList*>(list);
  panelRight_ = root_->FindDecendantUIObject(L"PanelRight");
  panelContactInfo_ = root_->FindDecendantUIObject(L"PanelContactInfo");
  return root_;
}

void CNewContactPanel::Unload() {
  if (!root_)
    return;
  if (cardRouter_) {
    RouterCommand command;
    command.command = kCommandCardDestroy;
    cardRouter_->Execute(&command);
  }
  // The members are cleared before the layout is unloaded, so a notification raised during the
  // unload meets a null list_ and is dropped.
  UI::IObject* root = root_;
  root_ = nullptr;
  panelRight_ = nullptr;
  panelContactInfo_ = nullptr;
  list_ = nullptr;
  if (UI::IUIApplication* app = UiApplication())
    app->UnloadVirtualChildWnd(root);
}

void CNewContactPanel::ShowCard(const char* bizId) {
  if (!componentManager_ || !bizId || !*bizId)
    return;
  if (!cardRouter_) {
    KelComponentKey key;
    key.kind = 0;
    key.word1 = kRolodeskContentId;
    IBizUiRouter* component = nullptr;
    componentManager_->CreateComponent(kRouterContactCard, &key, &component);
    if (!component)
      return;  // asked again on the next selection
    cardRouter_ = component;
    RouterCommand create;
    create.command = kCommandCardCreate;
    HWND window = reinterpret_cast<HWND>(cardRouter_->Execute(&create));
    UI::IWindowHost* host = root_ ? root_->FindDecendantOldControl(L"InfoDlgPlaceholder") : nullptr;
    // With no placeholder or no window nothing is attached, yet the router is kept and still gets
    // the show commands below.
    if (host && window) {
      host->Attach(window, 0);
      host->Show();
    }
  }
  RefreshCard(bizId);
  if (panelContactInfo_)
    panelContactInfo_->SetVisibleAndRedraw(true);
}

void CNewContactPanel::RefreshCard(const char* bizId) {
  if (!cardRouter_)
    return;
  // The router gets a pointer into this local, so the text is good only until Execute returns.
  BizIdField field = MakeBizIdField(bizId);
  RouterCommand command;
  command.command = kCommandCardShow;
  command.args[0] = reinterpret_cast<intptr_t>(field.text);
  cardRouter_->Execute(&command);
}

LRESULT CNewContactPanel::ProcessUIMessage(UI::UIMSG* msg, int mapId) {
  // This object is the target for the whole layout, so other senders are filtered out here. The
  // cast to IMessage makes both sides the same base-class pointer.
  if (!msg || msg->message != UI::UI_MSG_NOTIFY || !list_ ||
      msg->sender != static_cast<UI::IMessage*>(list_)) {
    return 0;
  }
  // May be null or not a contact; the handlers that take it check it through AsContactItem and
  // then do nothing.
  auto* item = reinterpret_cast<UI::IListItemBase*>(msg->wParam);
  switch (msg->code) {
    case UI::UI_LCN_SELCHANGED:
      OnSelectionChanged();
      break;
    case UI::UI_LCN_HOVERITEMCHANGED:
      SendToContactRouter(kCommandContactHover, item);
      break;
    case UI::UI_LCN_ITEM_DBLCLICK:
      SendToContactRouter(kCommandContactOpen, item);
      break;
    case UI::UI_LCN_ITEM_NEEDPORTRAIT:
      SetPortrait(item);
      break;
    default:
      break;
  }
  return 0;
}

void CNewContactPanel::OnSelectionChanged() {
  UI::IListItemBase* selected = list_->GetFirstSelectItem();
  if (UI::IRolodeskContactItem* contact = AsContactItem(selected)) {
    ShowCard(contact->GetBizId());
    return;
  }
  // Reached for a function item and also for an empty selection, which only hides the card.
  if (panelContactInfo_)
    panelContactInfo_->SetVisibleAndRedraw(false);
  if (selected)
    CRolodeskUI::Instance()->OnFunctionItemSelected(selected);
}

void CNewContactPanel::SendToContactRouter(int command, UI::IListItemBase* item) {
  UI::IRolodeskContactItem* contact = AsContactItem(item);
  if (!contact || !componentManager_)
    return;
  IBizUiRouter* router = nullptr;
  // A failed lookup drops the command; the next hover or double-click looks again.
  if (componentManager_->FindComponent(kRouterContactHover, nullptr, &router) != 0 || !router)
    return;
  BizIdField field = MakeBizIdField(contact->GetBizId());
  RouterCommand record;
  record.command = command;
  record.args[0] = reinterpret_cast<intptr_t>(field.text);
  record.args[3] = kRouterContactHover;
  router->Execute(&record);
}

void CNewContactPanel::SetPortrait(UI::IListItemBase* item) {
  UI::IRolodeskContactItem* contact = AsContactItem(item);
  if (!contact || !componentManager_)
    return;
  IKelPortraitManager* portraits = componentManager_->GetPortraitManager();
  IKelPortraitCache* cache = portraits ? portraits->GetCache() : nullptr;
  // Only the cache is asked; on a miss the item keeps what it shows.
  IKelPortraitEntry* entry =
      cache ? cache->Lookup(contact->GetMobile(), contact->GetCrc(), 0, 0, 0) : nullptr;
  if (entry)
    contact->SetPortrait(entry->GetBitmap());
}

}  // namespace rolodesk
