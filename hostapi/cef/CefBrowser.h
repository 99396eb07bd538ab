// A browser of the embedded browser: its host (window, developer tools, closing), its
// frames, and the records a browser is made with.
//
// Two sides: in the browser process the objects stand for the real browser and its
// frames; in a render process for the frames this process renders (a frame's
// ExecuteJavaScript then runs at once in its current context; browser host operations
// are not offered there: GetHost answers null).
//
// Threads: browser-process objects may be used from any thread; what they start runs on
// the browser's UI thread (TID_UI) and the results come as handler callbacks there.
// Render-process objects are for the render thread. Ownership: reference-counted
// (cef/CefBase.h).
#pragma once

#include <cstdint>
#include <vector>

#include "cef/CefBase.h"
#include "cef/CefValues.h"
#include "kel_export.h"
#include "win32/WinUser.h"

class CefBrowser;
class CefBrowserHost;
class CefClient;
class CefV8Context;

// Where a browser shows: a child of `parent_window`, or a popup owned by it.
struct CefWindowInfo {
  CefString window_name;
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  HWND parent_window = nullptr;
  HMENU menu = nullptr;
  DWORD style = 0;
  DWORD ex_style = 0;
  // The browser's own window, set by the browser.
  HWND window = nullptr;

  void SetAsChild(HWND parent, const RECT& rect) {
    style = WS_CHILD | WS_CLIPCHILDREN | WS_CLIPSIBLINGS | WS_TABSTOP | WS_VISIBLE;
    parent_window = parent;
    x = rect.left;
    y = rect.top;
    width = rect.right - rect.left;
    height = rect.bottom - rect.top;
  }
  void SetAsPopup(HWND parent, const CefString& name) {
    style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_CLIPSIBLINGS | WS_VISIBLE;
    parent_window = parent;
    x = CW_USEDEFAULT;
    y = CW_USEDEFAULT;
    width = CW_USEDEFAULT;
    height = CW_USEDEFAULT;
    window_name = name;
  }
};

// Per-browser settings; every field keeps its default (the browser's own) here.
struct CefBrowserSettings {
  size_t size = sizeof(CefBrowserSettings);
};

struct CefPoint {
  int x = 0;
  int y = 0;
  CefPoint() = default;
  CefPoint(int x_, int y_) : x(x_), y(y_) {}
};

// The request context a browser may share; only the default one exists.
class KEL_IFACE CefRequestContext : public CefBaseRefCounted {};

class KEL_IFACE CefFrame : public CefBaseRefCounted {
 public:
  virtual bool IsValid() = 0;
  // Runs `code` in the frame's current document. In the browser process it is sent to
  // the page and runs later; a frame without a document drops it.
  virtual void ExecuteJavaScript(const CefString& code,
                                 const CefString& script_url,
                                 int start_line) = 0;
  virtual void LoadURL(const CefString& url) = 0;
  // Shows `string_val` as the frame's document, under the address `url`.
  virtual void LoadString(const CefString& string_val, const CefString& url) = 0;
  virtual bool IsMain() = 0;
  virtual bool IsFocused() = 0;
  virtual CefString GetName() = 0;
  // Unique within the browser process for the frame's life.
  virtual int64_t GetIdentifier() = 0;
  virtual CefRefPtr<CefFrame> GetParent() = 0;
  virtual CefString GetURL() = 0;
  // The origin the browser enforces for the frame's current document, "scheme://host[:port]":
  // a sandboxed frame or a data: document has an opaque origin, given as "null"; a document
  // that inherits its origin (about:blank, about:srcdoc) gives its parent's. Empty while the
  // frame has no document. Decide what a document may reach by this, not by its address.
  virtual CefString GetSecurityOrigin() = 0;
  virtual CefRefPtr<CefBrowser> GetBrowser() = 0;
  // Render process only: the frame's context (null elsewhere).
  virtual CefRefPtr<CefV8Context> GetV8Context() = 0;
};

class KEL_IFACE CefBrowser : public CefBaseRefCounted {
 public:
  // Null in a render process.
  virtual CefRefPtr<CefBrowserHost> GetHost() = 0;
  virtual bool CanGoBack() = 0;
  virtual void GoBack() = 0;
  virtual bool CanGoForward() = 0;
  virtual void GoForward() = 0;
  virtual bool IsLoading() = 0;
  virtual void Reload() = 0;
  virtual void StopLoad() = 0;
  virtual int GetIdentifier() = 0;
  virtual bool IsSame(CefRefPtr<CefBrowser> that) = 0;
  virtual bool IsPopup() = 0;
  virtual bool HasDocument() = 0;
  virtual CefRefPtr<CefFrame> GetMainFrame() = 0;
  virtual CefRefPtr<CefFrame> GetFocusedFrame() = 0;
  virtual CefRefPtr<CefFrame> GetFrame(int64_t identifier) = 0;
  virtual size_t GetFrameCount() = 0;
  virtual void GetFrameIdentifiers(std::vector<int64_t>& identifiers) = 0;
  // Sends a copy of `message` to the other side (a render process sends to PID_BROWSER,
  // the browser process to PID_RENDERER). False when it cannot be sent (wrong target,
  // the other side gone).
  virtual bool SendProcessMessage(CefProcessId target_process,
                                  CefRefPtr<CefProcessMessage> message) = 0;
};

class KEL_IFACE CefBrowserHost : public CefBaseRefCounted {
 public:
  // Starts creating a browser that shows `url`; the client's life-span handler hears
  // OnAfterCreated on the UI thread once it exists. False when the request was refused
  // (the browser is not initialised, no client).
  static KEL_HOST_API bool CreateBrowser(const CefWindowInfo& windowInfo,
                                         CefRefPtr<CefClient> client,
                                         const CefString& url,
                                         const CefBrowserSettings& settings,
                                         CefRefPtr<CefRequestContext> request_context);

  virtual CefRefPtr<CefBrowser> GetBrowser() = 0;
  // Closes the browser; OnBeforeClose follows on the UI thread.
  virtual void CloseBrowser(bool force_close) = 0;
  virtual void SetFocus(bool focus) = 0;
  virtual HWND GetWindowHandle() = 0;
  virtual CefRefPtr<CefClient> GetClient() = 0;
  virtual void ShowDevTools(const CefWindowInfo& windowInfo,
                            CefRefPtr<CefClient> client,
                            const CefBrowserSettings& settings,
                            const CefPoint& inspect_element_at) = 0;
  virtual void CloseDevTools() = 0;
};
