// The browser control's CEF client: its handlers turn the browser's events into window
// messages posted to the control's child window (which relays them to the call window),
// answer the page bridge's process messages, and keep the frame of the page's own origin
// that finished loading last as the target of the window's scripts (the main frame when no
// other frame of that origin did).
//
// Messages posted (CallWindowMessages.h): WM_CEF_CREATED once the browser exists,
// WM_CEF_TITLE for every non-empty title, WM_CEF_EXEC / WM_CEF_AJAX for the page's bridge
// calls (from frames whose document gets the bridge only, by its security origin),
// WM_CEF_LOADEND for every frame's load end. Records and title arrays belong to the receiver once
// posted.
//
// Threads: every callback runs on CEF's UI thread; ExecuteJavaScript, ClearLastFrame and
// BrowserWindow are called from the window thread. The last loaded frame is guarded by the
// handler's lock; the browser window handle is written before WM_CEF_CREATED is posted, so
// every reader after that message sees it (it is atomic besides). The start-up values are
// a copy taken at construction and only read afterwards.
// Ownership: reference-counted (atomic); the control holds it, and so does CEF while the
// browser lives.
#pragma once

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>

#include "cef/CefBase.h"
#include "cef/CefClient.h"
#include "win32/WinUser.h"

class CCefHandler : public CefClient,
                    public CefDisplayHandler,
                    public CefLifeSpanHandler,
                    public CefLoadHandler,
                    public CefRequestHandler,
                    public CefContextMenuHandler,
                    public CefKeyboardHandler,
                    public base::Lock {
 public:
  // Context-menu items this handler adds.
  static const int kShowDevTools = 1;
  static const int kCloseDevTools = 2;

  CCefHandler(HWND postTarget, const std::map<std::wstring, std::wstring>& values);

  // CefClient
  CefRefPtr<CefContextMenuHandler> GetContextMenuHandler() override { return this; }
  CefRefPtr<CefDisplayHandler> GetDisplayHandler() override { return this; }
  CefRefPtr<CefKeyboardHandler> GetKeyboardHandler() override { return this; }
  CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
  CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }
  CefRefPtr<CefRequestHandler> GetRequestHandler() override { return this; }
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser,
                                CefRefPtr<CefFrame> frame,
                                CefProcessId source_process,
                                CefRefPtr<CefProcessMessage> message) override;

  // CefDisplayHandler
  void OnTitleChange(CefRefPtr<CefBrowser> browser, const CefString& title) override;
  bool OnTooltip(CefRefPtr<CefBrowser>, CefString&) override { return false; }
  bool OnConsoleMessage(CefRefPtr<CefBrowser>, const CefString&, const CefString&, int) override {
    return false;
  }

  // CefLifeSpanHandler
  bool OnBeforePopup(CefRefPtr<CefBrowser> browser,
                     CefRefPtr<CefFrame> frame,
                     const CefString& target_url,
                     const CefString& target_frame_name,
                     cef_window_open_disposition_t disposition,
                     bool user_gesture,
                     const CefPopupFeatures& features,
                     CefWindowInfo& windowInfo,
                     CefRefPtr<CefClient>& client,
                     CefBrowserSettings& settings,
                     bool* no_javascript_access) override;
  void OnAfterCreated(CefRefPtr<CefBrowser> browser) override;
  bool DoClose(CefRefPtr<CefBrowser>) override { return false; }
  void OnBeforeClose(CefRefPtr<CefBrowser> browser) override;

  // CefLoadHandler
  void OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int status) override;
  void OnLoadError(CefRefPtr<CefBrowser> browser,
                   CefRefPtr<CefFrame> frame,
                   ErrorCode errorCode,
                   const CefString& errorText,
                   const CefString& failedUrl) override;

  // CefRequestHandler
  bool OnBeforeBrowse(CefRefPtr<CefBrowser> browser,
                      CefRefPtr<CefFrame> frame,
                      CefRefPtr<CefRequest> request,
                      bool is_redirect) override;
  ReturnValue OnBeforeResourceLoad(CefRefPtr<CefBrowser>,
                                   CefRefPtr<CefFrame>,
                                   CefRefPtr<CefRequest>,
                                   CefRefPtr<CefRequestCallback>) override {
    return RV_CONTINUE;
  }

  // CefContextMenuHandler
  void OnBeforeContextMenu(CefRefPtr<CefBrowser> browser,
                           CefRefPtr<CefFrame> frame,
                           CefRefPtr<CefContextMenuParams> params,
                           CefRefPtr<CefMenuModel> model) override;
  bool OnContextMenuCommand(CefRefPtr<CefBrowser> browser,
                            CefRefPtr<CefFrame> frame,
                            CefRefPtr<CefContextMenuParams> params,
                            int command_id,
                            int event_flags) override;
  bool RunContextMenu(CefRefPtr<CefBrowser>,
                      CefRefPtr<CefFrame>,
                      CefRefPtr<CefContextMenuParams>,
                      CefRefPtr<CefMenuModel>,
                      CefRefPtr<CefRunContextMenuCallback>) override {
    return false;
  }

  // CefKeyboardHandler
  bool OnPreKeyEvent(CefRefPtr<CefBrowser>, const CefKeyEvent&, CefEventHandle, bool*) override {
    return false;
  }
  bool OnKeyEvent(CefRefPtr<CefBrowser> browser,
                  const CefKeyEvent& event,
                  CefEventHandle os_event) override;

  // --- the control's side (window thread) ---------------------------------------------
  // The browser host's window; null until the browser exists.
  HWND BrowserWindow() const { return browserWindow_.load(); }
  // The browser; null until it exists and after it closed.
  CefRefPtr<CefBrowser> Browser();
  // Runs `script` in the frame of the page's origin that finished loading last (empty
  // script address, line 0), in the main frame when that frame has gone or shows another
  // origin now; dropped before the first load end.
  void ExecuteJavaScript(const std::wstring& script);
  void ClearLastFrame();
  // Closes the browser and waits (at most `waitMs`) until it closed; true when it did (or
  // there was none).
  bool CloseAndWait(int waitMs);
  const std::map<std::wstring, std::wstring>& StartupValues() const { return values_; }

  // Whether "devtools_resources.pak" can be read beside the program's executable; asked
  // each time a context menu opens.
  static bool DevToolsAvailable();
  // The page shown for a failed load: address and error text HTML-escaped.
  static std::wstring ErrorPage(const std::wstring& failedUrl,
                                const std::wstring& errorText,
                                int errorCode);

 private:
  HWND postTarget_;
  std::atomic<HWND> browserWindow_{nullptr};
  CefRefPtr<CefFrame> lastFrame_;  // guarded by the handler's lock
  std::map<std::wstring, std::wstring> values_;
  base::Lock lock2_;  // the browser and the close state below
  CefRefPtr<CefBrowser> browser_;
  bool closed_ = false;
  std::mutex closeMutex_;
  std::condition_variable closeCv_;
  IMPLEMENT_REFCOUNTING(CCefHandler);
};

// The developer-tools window's client: no handlers of its own.
class CCeKelvToolsClient : public CefClient {
 private:
  IMPLEMENT_REFCOUNTING(CCeKelvToolsClient);
};
