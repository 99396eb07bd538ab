// The new friends' panel in the contacts tab: the layout "BuddyinPanel" loaded as a
// virtual child window, with its new-friend list "RcsBuddyinList". It is the notify
// target of the layout's objects: the list's delete and open buttons go to the biz
// publisher on queue 2 with a copy of the item's user id.
//
// Threads: UI thread (queue 1) only. Ownership: CBuddyinUI owns the panel; the layout's
// objects are the UI kernel's until Unload (the destructor unloads).
#pragma once

#include "uikernel/UIObject.h"

namespace UI {
class IRcsBuddyinList;
}

namespace buddyin {

class CBuddyinUI;

class CBuddyinPanel : public UI::IMessage {
 public:
  explicit CBuddyinPanel(CBuddyinUI* owner) : owner_(owner) {}
  ~CBuddyinPanel() override;
  CBuddyinPanel(const CBuddyinPanel&) = delete;
  CBuddyinPanel& operator=(const CBuddyinPanel&) = delete;

  // Loads the layout under parent; false when it does not load.
  bool Load(UI::IObject* parent);
  void Unload();

  LRESULT ProcessUIMessage(UI::UIMSG* msg, int mapId) override;

  UI::IObject* Root() const { return root_; }
  UI::IRcsBuddyinList* List() const { return list_; }

 private:
  CBuddyinUI* owner_;
  UI::IObject* root_ = nullptr;
  UI::IRcsBuddyinList* list_ = nullptr;
};

}  // namespace buddyin
