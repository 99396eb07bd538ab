// KelUiBase's dialog classes: CDuiDlgBase, a popup window of the class "KelDuiDialog"
// whose skin is a UI-kernel layout (KelUiKernel.dll) and whose controls' notifications
// (message 2304) come to OnUINotify; CKelDialogV2, the host's dialog over it.
//
// Threads: UI thread (queue 1) only, every call and every hook.
// Ownership: the caller allocates a dialog on the heap. DestroyDialog destroys the
// window and deletes the object; a dialog whose InitializeDialog failed is deleted by
// its caller. Control pointers (GetUICtrl) are the kernel's, borrowed while the window
// lives. While the window lives, messages reach the object; after DestroyDialog
// nothing does.
#pragma once

#include "kel_export.h"
#include "uikernel/UIObject.h"
#include "win32/WinUser.h"

// The visual-effects base of KelUiBase dialogs; it holds nothing here.
class KEL_IFACE CEffSoulDlg {
 public:
  virtual ~CEffSoulDlg();
};

class KEL_IFACE CDuiDlgBase {
 public:
  CDuiDlgBase();
  // Destroys the window when it still lives.
  virtual ~CDuiDlgBase();
  CDuiDlgBase(const CDuiDlgBase&) = delete;
  CDuiDlgBase& operator=(const CDuiDlgBase&) = delete;

  // A control notification (message 2304); 0 when handled. The base handles nothing
  // and answers 1.
  virtual LRESULT OnUINotify(UI::UIMSG* msg);
  // Called while the window is being created: load the skin here (LoadDlgSkin). False
  // fails the creation. The base loads nothing and answers false.
  virtual bool OnInitSkin();
  // Called when the dialog is shown for the first time.
  virtual void OnFirstShow();
  // Whether the dialog stays above its owner in the system's order; the base answers 0.
  virtual int IsTopMostOfOwner();
  // The user closed the window from the system (close box, ESC). The base destroys the
  // dialog (DestroyDialog); after the call the object may be gone.
  virtual void OnSystemClose();

  // Loads a layout of the UI kernel into the window; false when the kernel or the
  // layout is missing.
  bool LoadDlgSkin(const wchar_t* skin);
  // A control by name under `parent` (null: the whole skin); null when missing.
  UI::IObject* GetUICtrl(UI::IObject* parent, const wchar_t* name);
  UI::IObject* Root() const { return root_; }
  HWND GetHWND() const { return hwnd_; }

 protected:
  // Makes the window (hidden) and runs OnInitSkin; false (no window left) on failure.
  bool CreateDlgWindow(const wchar_t* title, HWND parent);
  void ShowDlgWindow(int command);
  // Destroys the window (nothing when there is none).
  void DestroyDlgWindow();

 private:
  static LRESULT DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  HWND hwnd_ = nullptr;
  UI::IObject* root_ = nullptr;
  bool shown_ = false;
};

class KEL_IFACE CKelDialogV2 : public CDuiDlgBase, public CEffSoulDlg {
 public:
  CKelDialogV2();
  ~CKelDialogV2() override;

  // Makes the dialog's window (hidden) with its skin; false when it cannot be made.
  bool InitializeDialog(const wchar_t* title, HWND parent);
  // ShowWindow with the command (SW_SHOW ...); the first show runs OnFirstShow.
  void ShowDialog(int command);
  void SetTitle(const wchar_t* title);
  // Destroys the window and deletes the dialog.
  void DestroyDialog();
};
