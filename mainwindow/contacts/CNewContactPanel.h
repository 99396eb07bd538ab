// The contacts tab's page: the contact list "RolodeskList" on the left, "PanelRight"
// (the sub-plug-ins' panels) and "PanelContactInfo" (the contact card, held by the
// window host "InfoDlgPlaceholder") on the right. It is the notify target of the page's
// objects and reacts to the list's notifications; it drives the host's contact routers.
//
// Threads: UI thread (queue 1) only. Ownership: CRolodeskUI owns the panel object; the
// layout's objects are the UI kernel's until Unload; the framework, the component
// manager and the routers are the host's (borrowed).
#pragma once

#include "uikernel/UIObject.h"

class IKelFramework;
class IKelUIComponentManager;
class IBizUiRouter;
namespace UI {
class IRolodeskList;
class IRolodeskContactItem;
class IListItemBase;
}  // namespace UI

namespace rolodesk {

class CNewContactPanel : public UI::IMessage {
 public:
  CNewContactPanel();
  ~CNewContactPanel() override;
  CNewContactPanel(const CNewContactPanel&) = delete;
  CNewContactPanel& operator=(const CNewContactPanel&) = delete;

  // Loads the layout "RolodeskPanel" under parent with this object as notify target and
  // finds its parts. Answers the page root; null when loading failed.
  UI::IObject* Load(UI::IObject* parent);
  // Tells the card router that the page goes (command 545) and unloads the layout.
  void Unload();

  UI::IObject* Root() const { return root_; }
  UI::IObject* PanelRight() const { return panelRight_; }
  UI::IRolodeskList* List() const { return list_; }

  // Shows a contact's card: the card router is made on the first card (command 544, its
  // window held by "InfoDlgPlaceholder"), then command 546 with the business id, then
  // "PanelContactInfo" is shown. Nothing without a component manager or for an empty id.
  void ShowCard(const char* bizId);
  // Command 546 with the business id to the card router, when it exists.
  void RefreshCard(const char* bizId);

  LRESULT ProcessUIMessage(UI::UIMSG* msg, int mapId) override;

 private:
  void OnSelectionChanged();
  void SendToContactRouter(int command, UI::IListItemBase* item);
  void SetPortrait(UI::IListItemBase* item);

  UI::IObject* root_ = nullptr;
  UI::IObject* panelRight_ = nullptr;
  UI::IObject* panelContactInfo_ = nullptr;
  IKelFramework* framework_ = nullptr;
  IKelUIComponentManager* componentManager_ = nullptr;
  IBizUiRouter* cardRouter_ = nullptr;
  UI::IRolodeskList* list_ = nullptr;
};

// The item as a contact item (flag and type); null for any other item.
UI::IRolodeskContactItem* AsContactItem(UI::IListItemBase* item);

}  // namespace rolodesk
