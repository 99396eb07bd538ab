// A borderless popup window that shows one list control (the layout's "ListCtrl"). It is
// shown without activation next to a point and kept inside the work area of the monitor
// there; while it is shown it watches the UI thread's messages through the host's input
// hook: a press or a focus change elsewhere hides it, and the navigation keys and the
// mouse wheel go to its list.
//
// Threads: UI thread (queue 1) only; the input hook calls PreTranslateMessage there.
// Ownership: as CKelWindow: the owner allocates it and destroys it (DestroyWindow on its
// window, then delete); the list is the layout's, borrowed. The filter sits in the
// host's input hook only between ShowAt and Hide; the destructor hides the popup, so no
// filter outlives the object.
#pragma once

#include "framework/IKelUIComponentManager.h"
#include "mainwindow/kelwindow/CKelWindow.h"
#include "uikernel/UIObject.h"
#include "widgetry/ListCtrl.h"
#include "win32/WinUser.h"

class CKelPopupListWindow : public CKelWindow, public CPreTranslateMessageImpl {
 public:
  CKelPopupListWindow();
  ~CKelPopupListWindow() override;
  CKelPopupListWindow(const CKelPopupListWindow&) = delete;
  CKelPopupListWindow& operator=(const CKelPopupListWindow&) = delete;

  // Finds the list ("ListCtrl") and keeps its margins to the window's client area. False
  // when the layout has no such list.
  bool BindList();
  // Makes the window as high as the list wants plus the margins (the width stays).
  void Fit();
  // Shows the popup near (x, y): its left edge at x and its bottom edge at y, moved into
  // the work area of the monitor nearest the point. Nothing when already shown.
  void ShowAt(int x, int y);
  // Hides the popup and takes its filter out of the input hook. Nothing without a
  // window or while hiding is suspended.
  void Hide();
  bool IsShown();
  IListCtrlBase* List() const { return list_; }

  // CPreTranslateMessageImpl: non-zero when the message was consumed.
  int PreTranslateMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

 protected:
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnLayoutLoaded() override {}
  // Called after the popup was hidden.
  virtual void OnHide() {}

  // While non-zero, Hide does nothing.
  int suspendHide_ = 0;

 private:
  // Hands a key or wheel message to the list.
  void SendToList(UINT message, WPARAM wParam, LPARAM lParam);
  void AddFilter();
  void RemoveFilter();

  IListCtrlBase* list_ = nullptr;
  RECT margins_{};  // list to client area: left, top, right, bottom
  int hideNesting_ = 0;
  IKelInputHook* hook_ = nullptr;  // set while the filter is in the hook
};
