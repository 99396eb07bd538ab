// The host's UI component manager (ComponentManager.h).
#include "platform/hostui/ComponentManager.h"

#include <cstring>

#include "platform/hostui/control/HostUiControl.h"
#include "platform/winuser/control/WinUserControl.h"

namespace kelhost {
namespace hostui {
namespace {

bool SameKey(const KelComponentKey& a, const KelComponentKey& b) {
  // All four fields must match; the name counts up to its first zero or the field's size.
  return a.kind == b.kind && a.word1 == b.word1 && a.word2 == b.word2 &&
         strncmp(a.name, b.name, sizeof(a.name)) == 0;
}

// A copy of the caller's key (null: a zero key) with a terminated name.
KelComponentKey CopyKey(const KelComponentKey* key) {
  KelComponentKey copy;
  if (key) {
    copy.kind = key->kind;
    copy.word1 = key->word1;
    copy.word2 = key->word2;
    // Leaves the last byte of the copy as constructed, so a name filling the whole field loses its
    // last character. Lookups compare against such copies on both sides and still match.
    memcpy(copy.name, key->name, sizeof(copy.name) - 1);
  }
  return copy;
}

int Answer(IBizUiRouter* router, IBizUiRouter** component) {
  if (component)
    *component = router;
  return router ? 0 : 1;
}

}  // namespace

UIComponentManager::UIComponentManager(HWND mainWindow) : mainWindow_(mainWindow) {
  // Records of an earlier run stay readable after its manager is gone and are dropped here.
  ClearBulksendViewRecords();
}

UIComponentManager::~UIComponentManager() = default;

IKelInputHook* UIComponentManager::GetInputHook() {
  return WindowsInputHook();
}

UIComponentManager::Card* UIComponentManager::FindCard(const KelComponentKey* key) {
  const KelComponentKey wanted = CopyKey(key);
  for (Card& card : cards_) {
    // The pointer leads into cards_ and is good only until a card is added or erased. The routers
    // are held by pointer, so their own addresses stay put.
    if (SameKey(card.first, wanted))
      return &card;
  }
  return nullptr;
}

IBizUiRouter* UIComponentManager::RouterFor(int type, const KelComponentKey* key, bool create) {
  if (type == kRecentContactRouterType)
    return &recent_;
  if (type == kPubChatViewType)
    return pubViews_.Chat(key, create, mainWindow_);
  if (type == kPubHistoryViewType)
    return pubViews_.History(key, create);
  if (type == kBulksendViewType) {
    if (!IsBulksendViewKey(key))
      return nullptr;
    // A lookup never makes the view; a second create answers the existing one.
    if (!bulksend_ && create) {
      bulksend_ = std::make_unique<BulksendViewRouter>(mainWindow_);
      SetCurrentBulksendView(bulksend_.get());
    }
    return bulksend_.get();
  }
  if (type != kContactCardRouterType)
    return nullptr;
  // A null key means different things here: a lookup takes the first card whatever its key, while
  // a create treats null as the zero key. With one card under kind 5, finding null answers it, but
  // creating null adds a second.
  if (!key && !create)
    return cards_.empty() ? nullptr : cards_.front().second.get();
  Card* card = FindCard(key);
  if (!card && create) {
    cards_.emplace_back(CopyKey(key), std::make_unique<CardRouter>(mainWindow_));
    card = &cards_.back();
  }
  return card ? card->second.get() : nullptr;
}

int UIComponentManager::FindComponent(int type,
                                      const KelComponentKey* key,
                                      IBizUiRouter** component) {
  return Answer(RouterFor(type, key, false), component);
}

int UIComponentManager::CreateComponent(int type,
                                        const KelComponentKey* key,
                                        IBizUiRouter** component) {
  return Answer(RouterFor(type, key, true), component);
}

int UIComponentManager::ReleaseComponent(int type,
                                         const KelComponentKey* key,
                                         IBizUiRouter* component) {
  // Both the pointer and the key must fit. Otherwise this falls through to the card check, which
  // answers 1 for this type.
  if (type == kBulksendViewType && component && component == bulksend_.get() &&
      IsBulksendViewKey(key)) {
    bulksend_.reset();
    return 0;
  }
  if (type == kPubChatViewType)
    return pubViews_.ReleaseChat(component) ? 0 : 1;
  if (type != kContactCardRouterType || !component)
    return 1;
  for (auto it = cards_.begin(); it != cards_.end(); ++it) {
    // Uses the same normalised key as creation, so a card made with a null key is released with a
    // null key. Erasing deletes the router and ends the loop, as the iterator is no longer valid.
    if (it->second.get() == component && SameKey(it->first, CopyKey(key))) {
      cards_.erase(it);
      return 0;
    }
  }
  return 1;
}

HWND UIComponentManager::CardWindow() const {
  // Cards are appended as they are made, so walking backwards meets the newest first; routers
  // without a window are skipped.
  for (auto it = cards_.rbegin(); it != cards_.rend(); ++it) {
    if (HWND window = it->second->Window())
      return window;
  }
  return nullptr;
}

}  // namespace hostui
}  // namespace kelhost
