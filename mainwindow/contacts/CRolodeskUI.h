// The contacts tab's UI publisher ("Rolodesk"): registers the tab with the main-window
// platform, owns the page and the tab's own sub-plug-ins, gathers the other plug-ins'
// sub-plug-ins and shows their panels, and applies the host's contact changes.
//
// Threads: UI thread (queue 1) only. Ownership: a function-local static made on first
// use; it owns the page object and the tag and group plug-ins; the other sub-plug-ins
// are borrowed from their publishers between Initialize and UnInitialize.
#pragma once

#include <memory>

#include "RolodeskSubPluginList.h"
#include "mainwindow/public/IRolodeskUI.h"

namespace UI {
class IObject;
class IListItemBase;
}  // namespace UI

namespace rolodesk {

class CNewContactPanel;
class ContactTagPlugin;
class GroupPlugin;

class CRolodeskUI : public IRolodeskUI {
 public:
  static CRolodeskUI* Instance();
  ~CRolodeskUI() override;

  bool OnCommandObjExecute(kel::KelCommandObjectV2* command) override { return false; }
  bool OnSubscriptionObjEmit(kel::KelCommandObjectV2* event) override { return false; }

  void Initialize() override;
  void UnInitialize() override;
  void UpdateContacts(const std::vector<RolodeskContactRecord>* records) override;
  bool ActivateSubPlugin(IRolodeskPlugin* plugin) override;
  void ActivateBuddyin() override;
  void SetBuddyinUnreadCount(int count) override;
  void UpdatePortrait(int64_t contactId, Gdiplus::Bitmap* portrait) override;
  void SetContactVip(int64_t contactId, int flag) override;
  UI::IRolodeskContactItem* FindContactItem(int64_t contactId) override;
  void ShowNimbracardsContact(std::string mobile, std::string second) override;
  void ShowGroupPage() override;

  // The page under parent, made once; null when its layout did not load.
  UI::IObject* CreatePage(UI::IObject* parent);
  // Lets the sub-plug-ins' panels go (they live in the page), then unloads the page.
  void DestroyPage();
  // Adds a sub-plug-in's function item and lists it; false (nothing done) for null, a
  // listed plug-in or no page.
  bool AddSubPlugin(IRolodeskPlugin* plugin);
  // The user selected a function item (or another item that is not a contact).
  void OnFunctionItemSelected(UI::IListItemBase* item);
  IRolodeskPlugin* CurrentSubPlugin() const { return subPlugins_.Current(); }
  // The host raised an event the tab follows (kind 4, sub 8 or 0); nothing to do.
  void OnHostEvent() {}

 private:
  CRolodeskUI();
  void ActivateEntry(RolodeskSubPluginEntry* entry);
  // Makes the panel of one of the tab's own sub-plug-ins under "PanelRight", hidden.
  void CreateHiddenPanel(IRolodeskPlugin* plugin);
  void AddContact(const RolodeskContactRecord& record);
  void RemoveContact(const RolodeskContactRecord& record);

  RolodeskSubPluginList subPlugins_;
  std::unique_ptr<CNewContactPanel> page_;
  std::unique_ptr<ContactTagPlugin> tagPlugin_;
  std::unique_ptr<GroupPlugin> groupPlugin_;
};

}  // namespace rolodesk
