// CKelWindow: the base of the plug-ins' top-level popup windows. It makes a plain popup
// window of the class "KelWindow", lets the UI kernel (KelUiKernel.dll) load a named
// layout into it, routes the window's messages to virtual operations, turns ESC and the
// system close command into a close request posted to the window itself, and deletes
// itself when that request comes back through the UI thread's queue.
//
// Threads: UI thread (queue 1) only.
// Ownership: the owner allocates the object on the heap and calls Create. A created
// window owns itself: the owner never deletes it, and forgets its pointer when the
// object is deleted (a subclass tells its owner from its destructor). An object whose
// Create failed has no window; its owner deletes it. The root object is the kernel's,
// borrowed while the window lives. Deleting the object does not destroy its window;
// messages still reaching that window then go to the procedure it had before.
//
// Every plug-in library that shows such windows carries its own copy of this class;
// the libraries share only the window class name (the first one to register it wins).
#pragma once

#include <cstdint>

#include "uikernel/UIObject.h"
#include "win32/WinUser.h"

class CKelWindow {
 public:
  // The wParam of the close request (message 2305) that marks it as the window's own.
  static constexpr WPARAM kCloseCode = 0x93FE246;

  CKelWindow() = default;
  virtual ~CKelWindow();
  CKelWindow(const CKelWindow&) = delete;
  CKelWindow& operator=(const CKelWindow&) = delete;

  // The first descendant of the root object with this name; null for a null name or
  // before a layout is loaded.
  virtual UI::IObject* FindControl(const wchar_t* name);
  // The message router: WM_CLOSE and ESC key presses become Close (the previous window
  // procedure never sees them); 2305 goes to OnCloseRequest, 2304 to OnUiNotify, 2312 to
  // OnLayoutLoaded; everything else to the previous window procedure.
  virtual LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
  // A kernel notification (wParam points to its UI::UIMSG); the base answers 0.
  virtual LRESULT OnUiNotify(WPARAM wParam, LPARAM lParam);
  // The close request: with the close code, after at least one Close, destroys the
  // window and deletes the object; otherwise nothing. Answers 0.
  virtual LRESULT OnCloseRequest(WPARAM wParam, LPARAM lParam);
  // After the layout is loaded, and again on message 2312; the base does nothing.
  virtual void OnLayoutLoaded();

  // Makes the window (hidden, 20 x 20 at 0, 0), loads the layout into it and reads its
  // root object. False, leaving no window, for a second creation, a window that cannot
  // be made, a missing UI kernel or application, or a layout that does not load.
  // `title` and `parent` may be null.
  bool CreateEx(const wchar_t* layout,
                const wchar_t* title,
                HWND parent,
                DWORD style,
                DWORD exStyle);
  // CreateEx with WS_POPUP and no extended style.
  bool Create(const wchar_t* layout, const wchar_t* title, HWND parent);
  // Centres the window on the work area of the host main window's monitor (of the
  // monitor under the pointer when there is no main window), keeping its size and
  // keeping it inside the work area (its left and top edges win when it is larger).
  // Nothing without a window or with an empty client area.
  void CenterOnMonitor();
  // Asks the window to close: the object is deleted when the posted request arrives.
  void Close();

  HWND GetHWND() const { return hwnd_; }
  UI::IObject* GetRootObject() const { return root_; }

 protected:
  HWND hwnd_ = nullptr;
  UI::IObject* root_ = nullptr;
  WNDPROC previousProc_ = &DefWindowProcW;
  int32_t closeRequests_ = 0;

 private:
  // The window procedure of every window of this library's CKelWindow objects: finds
  // the object of the window and answers its HandleMessage.
  static LRESULT PluginWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  // Destroys a window whose creation failed after CreateWindowExW.
  bool Abandon();
};
