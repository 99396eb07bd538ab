// The embedded browser's start and end in a process, the application object a process
// gives it, and its threads.
//
// One program serves both sides: the browser process (the program as started) and its
// render process (the same executable, started by the browser with "--type=renderer").
// cef_initialize tells them apart by the command line: in the browser process it starts
// the browser and answers true; in the render process it serves the render side (the
// application's render-process handler runs on this thread, the render thread) until the
// browser process ends, then answers false, so the program ends without a window.
//
// Threads: cef_initialize and cef_shutdown on the program's main thread; the browser's
// UI thread (TID_UI) is a thread of its own (multi-threaded message loop), which runs
// every browser-process handler. Ownership: the application object is held by the
// browser from cef_initialize until cef_shutdown.
#pragma once

#include <functional>

#include "cef/CefBase.h"
#include "cef/CefBrowser.h"
#include "cef/CefRequest.h"
#include "cef/CefV8.h"
#include "cef/CefValues.h"
#include "kel_export.h"
#include "win32/WinUser.h"

class CefClient;

enum cef_log_severity_t {
  LOGSEVERITY_DEFAULT = 0,
  LOGSEVERITY_VERBOSE = 1,
  LOGSEVERITY_INFO = 2,
  LOGSEVERITY_WARNING = 3,
  LOGSEVERITY_ERROR = 4,
  LOGSEVERITY_DISABLE = 99,
};

enum cef_navigation_type_t {
  NAVIGATION_LINK_CLICKED = 0,
  NAVIGATION_FORM_SUBMITTED,
  NAVIGATION_BACK_FORWARD,
  NAVIGATION_RELOAD,
  NAVIGATION_FORM_RESUBMITTED,
  NAVIGATION_OTHER,
};

enum CefThreadId {
  TID_UI = 0,
  TID_RENDERER = 1,
};

// The process's start arguments: its instance, and the command line it was started with
// (read from the process itself when made from an instance).
struct CefMainArgs {
  CefMainArgs() = default;
  explicit CefMainArgs(HINSTANCE instance_) : instance(instance_) {}
  CefMainArgs(int argc_, char** argv_) : argc(argc_), argv(argv_) {}
  HINSTANCE instance = nullptr;
  int argc = 0;
  char** argv = nullptr;
};

// Process-wide settings; every field not set keeps the browser's default (zero or empty).
struct CefSettings {
  size_t size = sizeof(CefSettings);
  // 0 keeps the browser's sandbox where the system allows it (not when running as root).
  int no_sandbox = 0;
  // The render process's executable; empty: this program's own.
  CefString browser_subprocess_path;
  // 1: the browser's UI thread is a thread of its own (the only mode offered).
  int multi_threaded_message_loop = 0;
  int windowless_rendering_enabled = 0;
  int command_line_args_disabled = 0;
  CefString cache_path;
  CefString user_agent;
  CefString locale;
  CefString log_file;
  int log_severity = LOGSEVERITY_DEFAULT;
  int pack_loading_disabled = 0;
  // 0: no remote debugging; otherwise the loopback port the browser listens on.
  int remote_debugging_port = 0;
};

class KEL_IFACE CefBrowserProcessHandler : public CefBaseRefCounted {
 public:
  virtual void OnContextInitialized() {}
  virtual void OnBeforeChildProcessLaunch(CefRefPtr<CefCommandLine>) {}
  // Fill `extra_info`; the render process receives a copy in OnRenderThreadCreated.
  virtual void OnRenderProcessThreadCreated(CefRefPtr<CefListValue> /*extra_info*/) {}
};

// Runs in the render process, on its render thread.
class KEL_IFACE CefRenderProcessHandler : public CefBaseRefCounted {
 public:
  typedef cef_navigation_type_t NavigationType;
  virtual void OnRenderThreadCreated(CefRefPtr<CefListValue> /*extra_info*/) {}
  virtual void OnWebKitInitialized() {}
  virtual void OnBrowserCreated(CefRefPtr<CefBrowser>) {}
  virtual void OnBrowserDestroyed(CefRefPtr<CefBrowser>) {}
  // Answer true to cancel the navigation.
  virtual bool OnBeforeNavigation(CefRefPtr<CefBrowser>,
                                  CefRefPtr<CefFrame>,
                                  CefRefPtr<CefRequest>,
                                  NavigationType,
                                  bool /*is_redirect*/) {
    return false;
  }
  // A frame's new document has its context, before any of the page's own scripts ran;
  // the page waits until this returns. The context is current during the call.
  virtual void OnContextCreated(CefRefPtr<CefBrowser>,
                                CefRefPtr<CefFrame>,
                                CefRefPtr<CefV8Context>) {}
  virtual void OnContextReleased(CefRefPtr<CefBrowser>,
                                 CefRefPtr<CefFrame>,
                                 CefRefPtr<CefV8Context>) {}
  virtual bool OnProcessMessageReceived(CefRefPtr<CefBrowser>,
                                        CefProcessId /*source_process*/,
                                        CefRefPtr<CefProcessMessage>) {
    return false;
  }
};

class CefResourceBundleHandler;
class CefSchemeRegistrar;

class KEL_IFACE CefApp : public CefBaseRefCounted {
 public:
  // In every process, before the browser reads its command line. `process_type` is empty
  // in the browser process.
  virtual void OnBeforeCommandLineProcessing(const CefString& /*process_type*/,
                                             CefRefPtr<CefCommandLine>) {}
  virtual void OnRegisterCustomSchemes(CefSchemeRegistrar*) {}
  virtual CefResourceBundleHandler* GetResourceBundleHandler() { return nullptr; }
  virtual CefRefPtr<CefBrowserProcessHandler> GetBrowserProcessHandler() { return nullptr; }
  virtual CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() { return nullptr; }
};

// Starts the browser in this process (see the top of this file). `windows_sandbox_info`
// must be null. A second call while initialised answers false.
KEL_HOST_API bool cef_initialize(const CefMainArgs& args,
                                 const CefSettings& settings,
                                 CefRefPtr<CefApp> application,
                                 void* windows_sandbox_info);
// Ends the browser: closes what browsers are still open (waiting for their close),
// ends the render process and the browser, stops the UI thread. Call on the thread that
// called cef_initialize, after it answered true.
KEL_HOST_API void cef_shutdown();
inline bool CefInitialize(const CefMainArgs& args,
                          const CefSettings& settings,
                          CefRefPtr<CefApp> application,
                          void* windows_sandbox_info) {
  return cef_initialize(args, settings, application, windows_sandbox_info);
}
inline void CefShutdown() {
  cef_shutdown();
}

// True on the named thread (TID_UI: the browser's UI thread; TID_RENDERER: the render
// thread of a render process).
KEL_HOST_API bool CefCurrentlyOn(CefThreadId thread);
// Runs `task` on the named thread (TID_UI only); false when the browser does not run.
// The task is dropped (and its captures freed) when it cannot run.
KEL_HOST_API bool CefPostTask(CefThreadId thread, std::function<void()> task);
