// The call window's browser control: the DuiLib control the layout builder makes for the
// element "CefCtrl". It owns a child window of the call window, in which the browser shows,
// and the CEF client (CefHandler.h); the client posts the browser's events to the child
// window, whose relay passes them on to the call window and keeps the browser at the
// control's size.
//
// Threads: the window (UI) thread, for every member. Ownership: the layout owns the
// control; the control owns its child window object and holds the client. Its destructor
// closes the browser, waits for the close (bounded) and then ends the browser (cef_shutdown).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "callwindow/window/BrowserControl.h"
#include "callwindow/window/browser/CefHandler.h"
#include "duilib/UIlib.h"

namespace DuiLib {

class CCefCtrlUIWnd : public CWindowWnd {
 public:
  // (message, wParam, lParam, pass-on flag) -> result; clearing the flag ends the message.
  using Hook = std::function<LRESULT(UINT, WPARAM, LPARAM, bool&)>;
  explicit CCefCtrlUIWnd(Hook hook) : hook_(std::move(hook)) {}

 protected:
  const wchar_t* GetWindowClassName() const override { return L"CefCtrlWnd"; }
  const wchar_t* GetSuperClassName() const override { return nullptr; }
  UINT GetClassStyle() const override { return 0; }
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
  void OnFinalMessage(HWND) override {}

 private:
  Hook hook_;
};

class CCefCtrlUI : public CControlUI, public callwindow::IBrowserControl {
 public:
  CCefCtrlUI();
  ~CCefCtrlUI() override;
  CDuiString GetClass() const override { return L"CefCtrl"; }

  // Starts the browser on `url` with a copy of the start-up values; a second call creates
  // nothing.
  void CreateBrowser(const std::wstring& url,
                     const std::map<std::wstring, std::wstring>& values) override;
  // Runs `script` in the frame that finished loading last; dropped before the first load.
  void ExecuteJavaScript(const std::wstring& script) override;

  // The child window (null before CreateBrowser) and the client (null likewise).
  HWND ChildWindow() const;
  CefRefPtr<CCefHandler> Handler() const { return handler_; }
  // Further origins that get the bridge beside the page's own, space-separated
  // ("scheme://host[:port]"); set before CreateBrowser. Any thread.
  static void SetConfiguredOrigins(const std::wstring& origins);
  // The bound of the wait for the browser's close in the destructor (default 5000 ms).
  static void SetCloseWaitMs(int ms);

 private:
  bool OnSizeChanged(void* param);
  void Resize();
  LRESULT Relay(UINT message, WPARAM wParam, LPARAM lParam, bool& passOn);

  std::unique_ptr<CCefCtrlUIWnd> wnd_;
  HWND owner_ = nullptr;
  CefRefPtr<CCefHandler> handler_;
  RECT last_{0, 0, 0, 0};
  bool subscribed_ = false;
};

}  // namespace DuiLib
