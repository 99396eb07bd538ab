// The host's UI component manager: its main window, the UI thread's input hook (the
// window stand-in's), the view routers, the portrait cache and the image loader.
//
// Threads: UI thread (queue 1) only, except the portrait and image setters
// (Portraits.h). Ownership: the manager owns its routers and caches; what it answers is
// borrowed until it is deleted (StopHostUi, on the UI thread).
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "framework/IKelUIComponentManager.h"
#include "platform/hostui/BulksendView.h"
#include "platform/hostui/Portraits.h"
#include "platform/hostui/PubChatViews.h"
#include "platform/hostui/Routers.h"

namespace kelhost {
namespace hostui {

class UIComponentManager : public IKelUIComponentManager {
 public:
  explicit UIComponentManager(HWND mainWindow);
  // Deletes the card routers (destroying their windows).
  ~UIComponentManager() override;

  HWND GetMainWindow() override { return mainWindow_; }
  IKelInputHook* GetInputHook() override;
  // 104: the recent-contact router (any key). 207: the card router made for the key (a
  // null key: the first one made). 248 with the key "bulk:send": the mass-message view
  // while it lives. Else, and before a card router was made: non-zero.
  int FindComponent(int type, const KelComponentKey* key, IBizUiRouter** component) override;
  // 104: the recent-contact router. 207: the card router of the key (a null key counts
  // as a zero key), made on the first call. 248 with the key "bulk:send": the
  // mass-message view, made on the first call. 244: the public-account chat view of the
  // key's name; 246: the history view (PubChatViews.h; made by CreateComponent only).
  // Other types: non-zero.
  int CreateComponent(int type, const KelComponentKey* key, IBizUiRouter** component) override;
  // Deletes a card router or the mass-message view made by CreateComponent (its window
  // too); non-zero for anything else.
  int ReleaseComponent(int type, const KelComponentKey* key, IBizUiRouter* component) override;
  IKelPortraitManager* GetPortraitManager() override { return &portraits_; }
  // UI messages to the recording views 106, 161 and 244 (OrgViews.cpp,
  // control/OrgViewControl.h);
  // any thread, delivered on the UI thread.
  int FindComponentHandle(int type, const KelComponentKey* key, intptr_t* handle) override;
  KelUIMessage* AllocMessage(int payloadLength, int flags) override;
  int SendMessage(KelUIMessage* message, int flags) override;
  IKelImageLoader* GetImageLoader() override { return &images_; }

  PortraitCache& Portraits() { return portraits_; }
  ImageLoader& Images() { return images_; }
  size_t CardRouterCount() const { return cards_.size(); }
  // The card window of the card router that made one last (null when none lives).
  HWND CardWindow() const;

 private:
  using Card = std::pair<KelComponentKey, std::unique_ptr<CardRouter>>;
  Card* FindCard(const KelComponentKey* key);
  // The router of a type and key; a card router is made when `create` is set.
  IBizUiRouter* RouterFor(int type, const KelComponentKey* key, bool create);

  HWND mainWindow_;
  RecordingRouter recent_{104};
  std::vector<Card> cards_;
  std::unique_ptr<BulksendViewRouter> bulksend_;
  PortraitCache portraits_;
  ImageLoader images_;
  PubChatViews pubViews_;
};

}  // namespace hostui
}  // namespace kelhost
