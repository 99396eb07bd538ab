// The browser process's client of a browser and its handlers. Every handler method has
// the browser's default as its body: a client overrides what it needs.
//
// Threads: every callback runs on the browser's UI thread (TID_UI), one at a time, in
// the order the page's events happened. Ownership: the client and its handlers are
// reference-counted (cef/CefBase.h); the browser holds its client until OnBeforeClose
// has returned. Objects given to a callback (browser, frame, request, model, params,
// message) live at least for the call; hold a CefRefPtr to keep one.
#pragma once

#include <cstdint>

#include "cef/CefBase.h"
#include "cef/CefBrowser.h"
#include "cef/CefRequest.h"
#include "cef/CefValues.h"
#include "kel_export.h"
#include "win32/WinUser.h"

// Objects of the browser that the handlers below name but this system never uses.
class KEL_IFACE CefResourceHandler : public CefBaseRefCounted {};
class KEL_IFACE CefResponseFilter : public CefBaseRefCounted {};
class KEL_IFACE CefResponse : public CefBaseRefCounted {};
class KEL_IFACE CefSSLInfo : public CefBaseRefCounted {};
class KEL_IFACE CefPopupFeatures {};
class KEL_IFACE CefDialogHandler : public CefBaseRefCounted {};
class KEL_IFACE CefDownloadHandler : public CefBaseRefCounted {};
class KEL_IFACE CefDragHandler : public CefBaseRefCounted {};
class KEL_IFACE CefFindHandler : public CefBaseRefCounted {};
class KEL_IFACE CefFocusHandler : public CefBaseRefCounted {};
class KEL_IFACE CefGeolocationHandler : public CefBaseRefCounted {};
class KEL_IFACE CefJSDialogHandler : public CefBaseRefCounted {};
class KEL_IFACE CefRenderHandler : public CefBaseRefCounted {};

// Continues or cancels a request whose handler answered RV_CONTINUE_ASYNC (and the
// like); either may be called once, from any thread.
class KEL_IFACE CefRequestCallback : public CefBaseRefCounted {
 public:
  virtual void Continue(bool allow) = 0;
  virtual void Cancel() = 0;
};
class KEL_IFACE CefAuthCallback : public CefBaseRefCounted {
 public:
  virtual void Continue(const CefString& username, const CefString& password) = 0;
  virtual void Cancel() = 0;
};
class KEL_IFACE CefRunContextMenuCallback : public CefBaseRefCounted {
 public:
  virtual void Continue(int command_id, int event_flags) = 0;
  virtual void Cancel() = 0;
};

// Network error codes of load failures (the browser's net error numbers).
enum cef_errorcode_t {
  ERR_NONE = 0,
  ERR_FAILED = -2,
  ERR_ABORTED = -3,
  ERR_INVALID_ARGUMENT = -4,
  ERR_INVALID_HANDLE = -5,
  ERR_FILE_NOT_FOUND = -6,
  ERR_TIMED_OUT = -7,
  ERR_CONNECTION_CLOSED = -100,
  ERR_CONNECTION_RESET = -101,
  ERR_CONNECTION_REFUSED = -102,
  ERR_CONNECTION_ABORTED = -103,
  ERR_CONNECTION_FAILED = -104,
  ERR_NAME_NOT_RESOLVED = -105,
  ERR_ADDRESS_UNREACHABLE = -109,
  ERR_UNSAFE_PORT = -312,
  ERR_INVALID_URL = -300,
  ERR_DISALLOWED_URL_SCHEME = -301,
  ERR_UNKNOWN_URL_SCHEME = -302,
};

enum cef_return_value_t {
  RV_CANCEL = 0,
  RV_CONTINUE,
  RV_CONTINUE_ASYNC,
};

enum cef_window_open_disposition_t {
  WOD_UNKNOWN = 0,
  WOD_CURRENT_TAB,
  WOD_SINGLETON_TAB,
  WOD_NEW_FOREGROUND_TAB,
  WOD_NEW_BACKGROUND_TAB,
  WOD_NEW_POPUP,
  WOD_NEW_WINDOW,
};

enum cef_key_event_type_t {
  KEYEVENT_RAWKEYDOWN = 0,
  KEYEVENT_KEYDOWN,
  KEYEVENT_KEYUP,
  KEYEVENT_CHAR,
};

// A key event as the browser saw it; `os_event` of the handler is the native message
// (its code, the virtual key in wParam, the key data in lParam) or null.
struct CefKeyEvent {
  cef_key_event_type_t type = KEYEVENT_RAWKEYDOWN;
  uint32_t modifiers = 0;
  int windows_key_code = 0;
  int native_key_code = 0;
  bool is_system_key = false;
  char16_t character = 0;
  char16_t unmodified_character = 0;
  bool focus_on_editable_field = false;
};
typedef MSG* CefEventHandle;

// A context menu's items, in order. Command ids the client adds are its own; the browser
// gives its built-in commands ids of its own range.
class KEL_IFACE CefMenuModel : public CefBaseRefCounted {
 public:
  virtual bool Clear() = 0;
  virtual int GetCount() = 0;
  virtual bool AddSeparator() = 0;
  virtual bool AddItem(int command_id, const CefString& label) = 0;
  virtual int GetCommandIdAt(int index) = 0;
  virtual CefString GetLabelAt(int index) = 0;
  virtual bool Remove(int command_id) = 0;
};

// Where a context menu opened.
class KEL_IFACE CefContextMenuParams : public CefBaseRefCounted {
 public:
  virtual int GetXCoord() = 0;
  virtual int GetYCoord() = 0;
  virtual CefString GetLinkUrl() = 0;
  virtual CefString GetPageUrl() = 0;
  virtual CefString GetFrameUrl() = 0;
};

class KEL_IFACE CefDisplayHandler : public CefBaseRefCounted {
 public:
  virtual void OnAddressChange(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, const CefString&) {}
  virtual void OnTitleChange(CefRefPtr<CefBrowser>, const CefString&) {}
  virtual bool OnTooltip(CefRefPtr<CefBrowser>, CefString&) { return false; }
  virtual void OnStatusMessage(CefRefPtr<CefBrowser>, const CefString&) {}
  virtual bool OnConsoleMessage(CefRefPtr<CefBrowser>, const CefString&, const CefString&, int) {
    return false;
  }
};

class KEL_IFACE CefLifeSpanHandler : public CefBaseRefCounted {
 public:
  // Answer true to refuse the popup; false lets the browser open it in a window of its own.
  virtual bool OnBeforePopup(CefRefPtr<CefBrowser>,
                             CefRefPtr<CefFrame>,
                             const CefString& /*target_url*/,
                             const CefString& /*target_frame_name*/,
                             cef_window_open_disposition_t,
                             bool /*user_gesture*/,
                             const CefPopupFeatures&,
                             CefWindowInfo&,
                             CefRefPtr<CefClient>&,
                             CefBrowserSettings&,
                             bool* /*no_javascript_access*/) {
    return false;
  }
  virtual void OnAfterCreated(CefRefPtr<CefBrowser>) {}
  virtual bool DoClose(CefRefPtr<CefBrowser>) { return false; }
  virtual void OnBeforeClose(CefRefPtr<CefBrowser>) {}
};

class KEL_IFACE CefLoadHandler : public CefBaseRefCounted {
 public:
  typedef cef_errorcode_t ErrorCode;
  virtual void OnLoadingStateChange(CefRefPtr<CefBrowser>, bool, bool, bool) {}
  virtual void OnLoadStart(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>) {}
  virtual void OnLoadEnd(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int /*httpStatusCode*/) {}
  virtual void OnLoadError(CefRefPtr<CefBrowser>,
                           CefRefPtr<CefFrame>,
                           ErrorCode,
                           const CefString& /*errorText*/,
                           const CefString& /*failedUrl*/) {}
};

class KEL_IFACE CefRequestHandler : public CefBaseRefCounted {
 public:
  typedef cef_return_value_t ReturnValue;
  typedef cef_window_open_disposition_t WindowOpenDisposition;
  // Answer true to cancel the navigation. Asked for the frames of the popups the browser's
  // pages opened too (browser->IsPopup() is true there; a refused navigation of a popup's
  // main frame closes the popup).
  virtual bool OnBeforeBrowse(CefRefPtr<CefBrowser>,
                              CefRefPtr<CefFrame>,
                              CefRefPtr<CefRequest>,
                              bool /*is_redirect*/) {
    return false;
  }
  virtual bool OnOpenURLFromTab(CefRefPtr<CefBrowser>,
                                CefRefPtr<CefFrame>,
                                const CefString&,
                                WindowOpenDisposition,
                                bool) {
    return false;
  }
  virtual ReturnValue OnBeforeResourceLoad(CefRefPtr<CefBrowser>,
                                           CefRefPtr<CefFrame>,
                                           CefRefPtr<CefRequest>,
                                           CefRefPtr<CefRequestCallback>) {
    return RV_CONTINUE;
  }
  virtual CefRefPtr<CefResourceHandler> GetResourceHandler(CefRefPtr<CefBrowser>,
                                                           CefRefPtr<CefFrame>,
                                                           CefRefPtr<CefRequest>) {
    return nullptr;
  }
  virtual bool OnResourceResponse(CefRefPtr<CefBrowser>,
                                  CefRefPtr<CefFrame>,
                                  CefRefPtr<CefRequest>,
                                  CefRefPtr<CefResponse>) {
    return false;
  }
  virtual CefRefPtr<CefResponseFilter> GetResourceResponseFilter(CefRefPtr<CefBrowser>,
                                                                 CefRefPtr<CefFrame>,
                                                                 CefRefPtr<CefRequest>,
                                                                 CefRefPtr<CefResponse>) {
    return nullptr;
  }
  virtual bool GetAuthCredentials(CefRefPtr<CefBrowser>,
                                  CefRefPtr<CefFrame>,
                                  bool,
                                  const CefString&,
                                  int,
                                  const CefString&,
                                  const CefString&,
                                  CefRefPtr<CefAuthCallback>) {
    return false;
  }
  virtual bool OnQuotaRequest(CefRefPtr<CefBrowser>,
                              const CefString&,
                              int64_t,
                              CefRefPtr<CefRequestCallback>) {
    return false;
  }
  virtual bool OnCertificateError(CefRefPtr<CefBrowser>,
                                  cef_errorcode_t,
                                  const CefString&,
                                  CefRefPtr<CefSSLInfo>,
                                  CefRefPtr<CefRequestCallback>) {
    return false;
  }
};

class KEL_IFACE CefContextMenuHandler : public CefBaseRefCounted {
 public:
  virtual void OnBeforeContextMenu(CefRefPtr<CefBrowser>,
                                   CefRefPtr<CefFrame>,
                                   CefRefPtr<CefContextMenuParams>,
                                   CefRefPtr<CefMenuModel>) {}
  // Answer true when the client shows the menu itself (through the callback).
  virtual bool RunContextMenu(CefRefPtr<CefBrowser>,
                              CefRefPtr<CefFrame>,
                              CefRefPtr<CefContextMenuParams>,
                              CefRefPtr<CefMenuModel>,
                              CefRefPtr<CefRunContextMenuCallback>) {
    return false;
  }
  // Answer true when the command was handled (the browser's default then does nothing).
  virtual bool OnContextMenuCommand(CefRefPtr<CefBrowser>,
                                    CefRefPtr<CefFrame>,
                                    CefRefPtr<CefContextMenuParams>,
                                    int /*command_id*/,
                                    int /*event_flags*/) {
    return false;
  }
  virtual void OnContextMenuDismissed(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>) {}
};

class KEL_IFACE CefKeyboardHandler : public CefBaseRefCounted {
 public:
  // Before the page sees the key; true consumes it.
  virtual bool OnPreKeyEvent(CefRefPtr<CefBrowser>,
                             const CefKeyEvent&,
                             CefEventHandle,
                             bool* /*is_keyboard_shortcut*/) {
    return false;
  }
  // After the page, only for keys the page did not cancel; true marks it handled.
  virtual bool OnKeyEvent(CefRefPtr<CefBrowser>, const CefKeyEvent&, CefEventHandle) {
    return false;
  }
};

class KEL_IFACE CefClient : public CefBaseRefCounted {
 public:
  virtual CefRefPtr<CefContextMenuHandler> GetContextMenuHandler() { return nullptr; }
  virtual CefRefPtr<CefDialogHandler> GetDialogHandler() { return nullptr; }
  virtual CefRefPtr<CefDisplayHandler> GetDisplayHandler() { return nullptr; }
  virtual CefRefPtr<CefDownloadHandler> GetDownloadHandler() { return nullptr; }
  virtual CefRefPtr<CefDragHandler> GetDragHandler() { return nullptr; }
  virtual CefRefPtr<CefFindHandler> GetFindHandler() { return nullptr; }
  virtual CefRefPtr<CefFocusHandler> GetFocusHandler() { return nullptr; }
  virtual CefRefPtr<CefGeolocationHandler> GetGeolocationHandler() { return nullptr; }
  virtual CefRefPtr<CefJSDialogHandler> GetJSDialogHandler() { return nullptr; }
  virtual CefRefPtr<CefKeyboardHandler> GetKeyboardHandler() { return nullptr; }
  virtual CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() { return nullptr; }
  virtual CefRefPtr<CefLoadHandler> GetLoadHandler() { return nullptr; }
  virtual CefRefPtr<CefRenderHandler> GetRenderHandler() { return nullptr; }
  virtual CefRefPtr<CefRequestHandler> GetRequestHandler() { return nullptr; }
  // A message from a render process, sent by a script running in `frame` (the frame
  // whose context was current at the send); true when handled.
  virtual bool OnProcessMessageReceived(CefRefPtr<CefBrowser>,
                                        CefRefPtr<CefFrame> /*frame*/,
                                        CefProcessId /*source_process*/,
                                        CefRefPtr<CefProcessMessage>) {
    return false;
  }
};
