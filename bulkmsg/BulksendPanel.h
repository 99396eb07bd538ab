// CBulksendPanel: the mass-message plug-in's panel in the app store's content area. It
// loads the plug-in's child window "BulksendPluginDlg", places the host's mass-message
// view (component 248, "bulk:send") in its "ChatDlgPlaceholder", and carries every
// result of the biz to the view as a numbered router command.
//
// Threads: UI thread (queue 1) only. Ownership: made and deleted by CBulksendUI (which
// unloads it before deleting it; the destructor calls nothing of the host); the
// child window is the UI kernel's (unloaded here), the view component and its view
// object are the host's (the component is released on unload). Every sender passes its
// payload to the view as the command's first argument; the view frees what it takes
// over (views/BulksendView.h).
#pragma once

#include <cstdint>

#include "framework/IKelUIComponentManager.h"
#include "uikernel/UIObject.h"
#include "views/BulksendView.h"

class IKelFramework;
class IKelMessageCenter;

class CBulksendPanel : public UI::IMessage {
 public:
  CBulksendPanel();
  ~CBulksendPanel() override;
  CBulksendPanel(const CBulksendPanel&) = delete;
  CBulksendPanel& operator=(const CBulksendPanel&) = delete;

  LRESULT ProcessUIMessage(UI::UIMSG* msg, int mapId) override { return 0; }

  // Loads the child window into parent and attaches the view; false when no window was
  // loaded.
  bool Load(UI::IObject* parent);
  // Unloads the window and releases the view component; nothing when none is loaded.
  void Unload();
  UI::IObject* Window() const { return window_; }
  // The view object's window; null without a view object.
  HWND ViewWindow();

  // Sends one command to the view; answers whether a view took it (false: no component
  // manager, no view component or no router, and nothing was executed).
  bool Send(int command, void* payload);

 private:
  void AttachView();
  // The view component, found anew (never made); null when the host has none.
  IBizUiRouter* FindView();

  [[maybe_unused]] int reserved_ = 0;
  UI::IObject* window_ = nullptr;
  IKelBulksendView* view_ = nullptr;
  IKelFramework* framework_ = nullptr;
  IKelMessageCenter* messageCenter_ = nullptr;
  IKelUIComponentManager* componentManager_ = nullptr;
};

// The key of the host's mass-message view.
KelComponentKey BulksendViewKey();
