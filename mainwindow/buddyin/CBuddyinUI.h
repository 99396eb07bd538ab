// The new-friend plug-in's UI publisher ("Buddyin"): the standalone window "新的朋友"
// (CBuddyinDlg), the panel in the contacts tab (CBuddyinPanel) with its new-friend list,
// the contacts tab's sub-plug-in (id 0, "新的好友") and the unread count on its item.
//
// Threads: UI thread (queue 1) only. The biz publisher posts its changes here with
// copies of the entries; what the panel and the sub-plug-in ask of the biz publisher is
// posted to queue 2 (user ids copied into the runnables).
// Ownership: Instance() is the library's function-local singleton; tests make their
// own. It owns the panel; the window owns itself (CKelWindow) and tells this publisher
// when it goes. The image loader is the host's (borrowed). The biz publisher is
// borrowed and must outlive this one.
#pragma once

#include <string>
#include <vector>

#include "mainwindow/public/IBuddyinBiz.h"
#include "mainwindow/public/IBuddyinUI.h"
#include "mainwindow/public/IRolodeskPlugin.h"

class IKelImageLoader;
class IKelUIComponentManager;
namespace UI {
class IObject;
}

namespace buddyin {

class CBuddyinBiz;
class CBuddyinDlg;
class CBuddyinPanel;
class CBuddyinUI;

// The contacts tab's sub-plug-in of new friends: id 0, "新的好友"; its panel is the UI
// publisher's.
class RolodeskBuddyinPlugin : public IRolodeskPlugin {
 public:
  explicit RolodeskBuddyinPlugin(CBuddyinUI* ui) : ui_(ui) {}
  int GetId() override;
  const wchar_t* GetName() override;
  const wchar_t* GetIconName() override;
  UI::IObject* CreatePanel(UI::IObject* parent) override;
  void DestroyPanel() override;
  // Any message while the panel exists marks every entry read (on queue 2); answers 0.
  intptr_t Notify(int msg, intptr_t wparam, intptr_t lparam) override;

 private:
  CBuddyinUI* ui_;  // the publisher that holds this object
};

class CBuddyinUI : public IBuddyinUI {
 public:
  static CBuddyinUI* Instance();

  // Takes the host's image loader (null without a component manager).
  explicit CBuddyinUI(IKelUIComponentManager* components);
  ~CBuddyinUI() override;
  CBuddyinUI(const CBuddyinUI&) = delete;
  CBuddyinUI& operator=(const CBuddyinUI&) = delete;

  // The biz publisher this one posts to; the library's singleton finds its own.
  void SetBiz(CBuddyinBiz* biz) { biz_ = biz; }
  CBuddyinBiz* Biz();

  void ShowDialog() override;
  IRolodeskPlugin* GetContactPlugin() override { return &plugin_; }

  // From the biz publisher.
  // Lists the entries that have a portrait image, then sorts the list. Nothing
  // without the panel.
  void AddItems(std::vector<BuddyinData> entries);
  void MarkItemAdded(std::string userID);
  void RemoveItem(std::string userID);
  // A positive count while the panel's list is visible marks every entry read instead;
  // otherwise the count goes to the contacts tab ("Rolodesk").
  void SetUnreadCount(int count);
  void CloseDialog();

  // For the sub-plug-in: the panel's root, made on the first call (null when the
  // layout does not load); then the panel goes.
  UI::IObject* CreatePanel(UI::IObject* parent);
  void DestroyPanel();

  // Posts IBuddyinBiz::MarkAllBuddyinRead to queue 2.
  void PostMarkAllRead();
  CBuddyinPanel* Panel() const { return panel_; }
  CBuddyinDlg* Dialog() const { return dialog_; }
  // Called by the window when it is deleted.
  void DialogGone(CBuddyinDlg* dialog);

 private:
  IKelImageLoader* images_ = nullptr;
  CBuddyinBiz* biz_ = nullptr;
  bool singleton_ = false;
  CBuddyinDlg* dialog_ = nullptr;   // owns itself
  CBuddyinPanel* panel_ = nullptr;  // owned
  RolodeskBuddyinPlugin plugin_{this};
};

}  // namespace buddyin
