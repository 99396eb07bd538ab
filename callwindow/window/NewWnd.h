// CNewWnd: the call window, the window program's only top-level window. It builds its
// layout from the skin archive compiled into the program ("Skin.zip", resource ZIPRES 105:
// "black.xml" for wnd_type 1, "def.xml" otherwise), hosts the browser control ("cef"),
// and brings together the browser's notifications (created, title, page exec and ajax,
// load end), the parent's scripts and message-box answers (through its endpoint CNewCtrl),
// and the user's window actions.
//
// Page requests whose module is exactly "Callpane" and that name a window command run
// here (exec: max_wnd, reset_wnd, min_wnd, close_wnd, change_wnd_size, active_wnd,
// visible_max; ajax: show_messagebox); every other request goes to the parent over the
// channel (type 2 or 3). A close asks the parent's exit box first while the parent is
// there and the arguments carry one. When the window is gone it asks the toolkit's
// message loop to end (PostQuitMessage from its final message).
//
// Callback texts to the page are written with the control library's callback script
// (escaped text, checked JSON value).
//
// Threads: every handler runs on the UI thread. Records posted with the custom messages
// (CallWindowMessages.h) are this window's once they arrive and are freed after handling.
// Ownership: the window owns its endpoint; the layout owns the controls.
#pragma once

#include <memory>
#include <string>

#include "callwindow/window/BrowserControl.h"
#include "callwindow/window/CallWindowMessages.h"
#include "callwindow/window/NewCtrl.h"
#include "duilib/UIlib.h"

class CNewWnd : public DuiLib::WindowImplBase {
 public:
  CNewWnd();
  // With an endpoint of the caller's making (a test's).
  explicit CNewWnd(std::unique_ptr<CNewCtrl> ctrl);
  ~CNewWnd() override;

  CNewCtrl& Ctrl() { return *ctrl_; }

  void Notify(DuiLib::TNotifyUI& msg) override;
  LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;
  DuiLib::CControlUI* CreateControl(const wchar_t* pstrClass) override;

 protected:
  const wchar_t* GetWindowClassName() const override;  // "MultiAV_Wnd"
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
  void OnFinalMessage(HWND window) override;
  DuiLib::CDuiString GetSkinFolder() override;  // "Skin"
  DuiLib::CDuiString GetSkinFile() override;    // "black.xml" / "def.xml"
  DuiLib::UILIB_RESOURCETYPE GetResourceType() const override;
  DuiLib::CDuiString GetZIPFileName() const override;  // "Skin.zip"
  const wchar_t* GetResourceID() const override;       // 105
  LRESULT OnClose(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  LRESULT OnGetMinMaxInfo(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  LRESULT OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  LRESULT OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

 private:
  void SetTitle(const std::wstring& title);
  void OnPageExec(const CefExec_Args& exec);
  void OnPageAjax(const CefAjax_Args& ajax);
  void OnParentScript(const std::string& script);
  void ChangeSize(const std::wstring& json);
  void VisibleMax(const std::wstring& txt);
  void ShowPageMessageBox(int id, const std::wstring& json);
  void AnswerPage(int cbId, const std::wstring& txt, const std::wstring& json);
  void FullScreen();
  callwindow::IBrowserControl* Browser() const;

  std::unique_ptr<CNewCtrl> ctrl_;
  DuiLib::CControlUI* layoutRoot_ = nullptr;
  DuiLib::CControlUI* layoutTitle_ = nullptr;
  DuiLib::CControlUI* layoutSys_ = nullptr;
  DuiLib::CControlUI* min_ = nullptr;
  DuiLib::CControlUI* max_ = nullptr;
  DuiLib::CControlUI* restore_ = nullptr;
  DuiLib::CControlUI* close_ = nullptr;
  DuiLib::CControlUI* title_ = nullptr;
  DuiLib::CControlUI* line_ = nullptr;
  DuiLib::CControlUI* cef_ = nullptr;
  bool maxMode_ = false;
};
