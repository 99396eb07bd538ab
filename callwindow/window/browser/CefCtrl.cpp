#include "callwindow/window/browser/CefCtrl.h"

#include <atomic>
#include <mutex>

#include "callwindow/window/CallWindowMessages.h"
#include "callwindow/window/bridge/StartupValues.h"
#include "cef/CefApp.h"

namespace DuiLib {

namespace {

std::mutex g_originsMutex;
std::wstring g_configuredOrigins;
std::atomic<int> g_closeWaitMs{5000};

}  // namespace

LRESULT CCefCtrlUIWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  if (hook_) {
    bool passOn = true;
    LRESULT result = hook_(uMsg, wParam, lParam, passOn);
    if (!passOn)
      return result;
  }
  return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}

CCefCtrlUI::CCefCtrlUI() = default;

CCefCtrlUI::~CCefCtrlUI() {
  // The browser closes first (its close awaited), and only then does the browser end.
  if (handler_) {
    handler_->ClearLastFrame();
    handler_->CloseAndWait(g_closeWaitMs.load());
    handler_ = nullptr;
    cef_shutdown();
  }
  if (wnd_ && IsWindow(wnd_->GetHWND()))
    DestroyWindow(wnd_->GetHWND());
}

void CCefCtrlUI::SetConfiguredOrigins(const std::wstring& origins) {
  std::lock_guard<std::mutex> guard(g_originsMutex);
  g_configuredOrigins = origins;
}

void CCefCtrlUI::SetCloseWaitMs(int ms) {
  g_closeWaitMs.store(ms < 0 ? 0 : ms);
}

HWND CCefCtrlUI::ChildWindow() const {
  return wnd_ ? wnd_->GetHWND() : nullptr;
}

void CCefCtrlUI::CreateBrowser(const std::wstring& url,
                               const std::map<std::wstring, std::wstring>& values) {
  if (!subscribed_) {
    subscribed_ = true;
    OnSize += [this](void* param) { return OnSizeChanged(param); };
  }
  if (wnd_)
    return;  // one browser per control
  owner_ = GetManager() ? GetManager()->GetPaintWindow() : nullptr;
  wnd_.reset(new CCefCtrlUIWnd(
      [this](UINT m, WPARAM w, LPARAM l, bool& passOn) { return Relay(m, w, l, passOn); }));
  wnd_->Create(owner_, GetClass().c_str(), 0x56000000, 0, 0, 0, 0, 0);
  wnd_->ShowWindow(true, true);
  HWND child = wnd_->GetHWND();

  {
    std::lock_guard<std::mutex> guard(g_originsMutex);
    callwindow::SetBridgeOrigins(url, g_configuredOrigins);
  }
  handler_ = new CCefHandler(child, values);

  RECT rect{0, 0, 0, 0};
  GetWindowRect(child, &rect);
  CefWindowInfo info;
  info.parent_window = child;
  info.style = 0x56010000;
  info.x = rect.left;
  info.y = rect.top;
  info.width = rect.right - rect.left - 15;
  info.height = rect.bottom - rect.top - 38;
  CefBrowserHost::CreateBrowser(info, handler_.get(), url, CefBrowserSettings(), nullptr);
}

void CCefCtrlUI::ExecuteJavaScript(const std::wstring& script) {
  if (handler_)
    handler_->ExecuteJavaScript(script);
}

bool CCefCtrlUI::OnSizeChanged(void*) {
  last_ = GetPos();
  Resize();
  return true;
}

void CCefCtrlUI::Resize() {
  int width = last_.right - last_.left;
  int height = last_.bottom - last_.top;
  if (width == 0 || height == 0)
    return;
  if (wnd_ && wnd_->GetHWND())
    MoveWindow(wnd_->GetHWND(), last_.left, last_.top, width, height, TRUE);
  HWND browser = handler_ ? handler_->BrowserWindow() : nullptr;
  if (browser)
    SetWindowPos(browser, nullptr, 0, 0, width, height, SWP_NOZORDER);
}

LRESULT CCefCtrlUI::Relay(UINT message, WPARAM wParam, LPARAM lParam, bool& passOn) {
  switch (message) {
    case WM_CEF_CREATED:
      Resize();
      PostMessageW(owner_, WM_CEF_CREATED, wParam, lParam);
      break;
    case WM_CEF_TITLE:
    case WM_CEF_EXEC:
    case WM_CEF_AJAX:
      if (!PostMessageW(owner_, message, wParam, lParam)) {
        // Nobody takes the record over: it is freed here.
        if (message == WM_CEF_TITLE)
          callwindow::TakeTitle(wParam, lParam);
        else if (message == WM_CEF_EXEC)
          callwindow::TakeRecord<CefExec_Args>(wParam);
        else
          callwindow::TakeRecord<CefAjax_Args>(wParam);
      }
      break;
    case WM_CEF_LOADEND:
      PostMessageW(owner_, WM_CEF_LOADEND, wParam, lParam);
      Resize();
      break;
    default:
      return 0;  // every other message passes on
  }
  passOn = false;
  return 0;
}

}  // namespace DuiLib
