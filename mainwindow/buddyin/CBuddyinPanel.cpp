/*
 * Loads the new-friend list as a virtual child window and turns its delete and open notifications
 * into calls on the biz publisher. Notifications arrive on the UI side, while the entries belong
 * to queue 2, so the work is posted there with just the user id.
 */
#include "CBuddyinPanel.h"

#include <string>

#include "CBuddyinBiz.h"
#include "CBuddyinUI.h"
#include "toolkit/KelFunctionalRunnable.h"
#include "uikernel/UIApplication.h"
#include "widgetry/RcsBuddyinList.h"

namespace buddyin {

CBuddyinPanel::~CBuddyinPanel() {
  Unload();
}

bool CBuddyinPanel::Load(UI::IObject* parent) {
  if (root_)
    return true;
  UI::IUIApplication* app = GetUIApplication();
  root_ = app && parent ? app->LoadVirtualChildWnd(parent, L"BuddyinPanel", this) : nullptr;
  if (!root_)
    return false;
  UI::IObject* list = root_->FindDecendantUIObject(L"RcsBuddyinList");
  list_ = UI::QueryUIInterface<UI::IRcsBuddyinList>(list);
  return true;
}

void CBuddyinPanel::Unload() {
  if (!root_)
    return;
  UI::IObject* root = root_;
  // Both pointers are cleared before the window is unloaded, so a notification or a second Unload
  // arriving meanwhile finds nothing to act on.
  root_ = nullptr;
  list_ = nullptr;
  if (UI::IUIApplication* app = GetUIApplication())
    app->UnloadVirtualChildWnd(root);
}

LRESULT CBuddyinPanel::ProcessUIMessage(UI::UIMSG* msg, int) {
  if (!msg || msg->message != UI::UI_MSG_NOTIFY || !list_ ||
      msg->sender != static_cast<UI::IMessage*>(list_)) {
    return 0;
  }
  if (msg->code != UI::BUDDYIN_LIST_DELETE && msg->code != UI::BUDDYIN_LIST_OPEN)
    return 0;
  auto* item = reinterpret_cast<UI::IListItemBase*>(msg->wParam);
  auto* buddyin = item ? dynamic_cast<UI::IRcsBuddyinListItem*>(item) : nullptr;
  CBuddyinBiz* biz = owner_->Biz();
  if (!buddyin || !biz)
    return 0;
  // The id is copied out now, since the list item may be gone when queue 2 runs the call.
  std::string userId = buddyin->GetBizId();
  if (msg->code == UI::BUDDYIN_LIST_DELETE)
    kel::PostMemberCall(2, biz, &CBuddyinBiz::RemoveBuddyin, std::move(userId));
  else
    kel::PostMemberCall(2, biz, &CBuddyinBiz::OpenBuddyin, std::move(userId));
  return 0;
}

}  // namespace buddyin
