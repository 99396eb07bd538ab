// The window program's CEF application: the command-line switches every process gets, and
// the render-process hook that hands each new page context to the page bridge. And InitCef,
// the program's start of CEF.
//
// Threads: the browser-process parts run on CEF's threads, the render-process parts on the
// render thread. Ownership: reference-counted; CEF holds the application from InitCef on.
#pragma once

#include <functional>

#include "cef/CefApp.h"
#include "win32/WinUser.h"

using ContextCreatedCallback =
    std::function<bool(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefRefPtr<CefV8Context>)>;

class CCefBrowserApp : public CefApp,
                       public CefBrowserProcessHandler,
                       public CefRenderProcessHandler {
 public:
  explicit CCefBrowserApp(ContextCreatedCallback callback = ContextCreatedCallback())
      : callback_(std::move(callback)) {}

  // The switches every process gets, in order. The media and screen-capture switches are
  // kept; the page's same-origin policy and file access stay on.
  static const char* const kSwitches[];

  void OnBeforeCommandLineProcessing(const CefString& process_type,
                                     CefRefPtr<CefCommandLine> command_line) override;
  CefRefPtr<CefBrowserProcessHandler> GetBrowserProcessHandler() override { return this; }
  CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() override { return this; }

  bool OnBeforeNavigation(CefRefPtr<CefBrowser>,
                          CefRefPtr<CefFrame>,
                          CefRefPtr<CefRequest>,
                          NavigationType,
                          bool) override {
    return false;
  }
  void OnContextCreated(CefRefPtr<CefBrowser> browser,
                        CefRefPtr<CefFrame> frame,
                        CefRefPtr<CefV8Context> context) override;
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser>,
                                CefProcessId,
                                CefRefPtr<CefProcessMessage>) override {
    return false;
  }

 private:
  ContextCreatedCallback callback_;
  IMPLEMENT_REFCOUNTING(CCefBrowserApp);
};

// The settings InitCef starts CEF with: no_sandbox 0, multi-threaded message loop, logging
// off, packs loaded, and no remote debugging unless the debug setting
// (KEL_CALLPANE_REMOTE_DEBUGGING=1 in the environment) opens it on a free loopback port.
CefSettings CallpaneCefSettings();

// Starts CEF for this process with a new CCefBrowserApp holding `callback`. In the browser
// process it answers whether CEF started; a render process serves the render side here
// and answers false when the browser process has gone.
bool InitCef(HINSTANCE instance, ContextCreatedCallback callback);
