// The browser host Webhost (libWebhost.so, one per process): embedded browsers, each
// placed over a window (as a child window) or drawn off screen into its owner, loading
// pages, running scripts and reporting what happens in them as events.
//
// Threads: every call of every interface here is made on queue 1 (the UI thread), and
// every callback (events, the header hook, value answers) reaches its owner there.
// Events are posted to queue 1 in the order the browser raised them and delivered one
// by one from the queue, never inside a call the owner makes.
// Ownership: the host owns every browser and view; CreateBrowser lends them to the
// caller until DestroyBrowser (or UnloadBrowser), after which neither pointer may be
// used. The caller's callback object stays the caller's: it must stay alive until its
// DestroyBrowser returned, and receives nothing after that, not even events already
// queued. Texts passed in are copied before the call returns. An event object, its
// texts and rectangles are owned by the event (copies of what the browser raised) and
// live only during OnBrowserEvent.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cef/CefRequest.h"
#include "kel_export.h"
#include "win32/WinTypes.h"
#include "win32/WinUser.h"

#ifndef KEL_WIN_HDC_DEFINED
#define KEL_WIN_HDC_DEFINED
typedef struct HDC__* HDC;
#endif

namespace UI {

// Event ids (ICefBrowserEvent::GetEventId) and their arguments. "text" arguments are
// wide texts (GetArgText; GetArg answers the same pointer as a word).
// Argument 1 byte "whole view"; argument 2 rectangle count, argument 4 the rectangles.
constexpr UINT CEF_EVT_INVALIDATE = 0x99AFA7E;
// The page is ready to be shown.
constexpr UINT CEF_EVT_SHOW_PAGE = 0x99AFA94;
// A load failed. Argument 1 the error code, argument 3 text: the URL that failed.
constexpr UINT CEF_EVT_LOAD_FAILED = 0x99AFA95;
// The page asks for a size: argument 1 an integer.
constexpr UINT CEF_EVT_NOTIFY_SIZE = 0x99AFA96;
// Argument 3 text: the new address.
constexpr UINT CEF_EVT_ADDRESS = 0x99AFAA2;
// Argument 3 text: the new title.
constexpr UINT CEF_EVT_TITLE = 0x99AFAA3;
// The page asks to be loaded again: argument 3 text, a URL, or empty for the current one.
constexpr UINT CEF_EVT_RELOAD_URL = 0x99AFAAA;
// The page's TM.exec: arguments 1-4 texts: module, command, text, JSON text; argument 5
// text: the address of the document that made the call, as the browser knows it (not
// given, or empty, when it knows none).
constexpr UINT CEF_EVT_PAGE_EXEC = 0x99C0CA8;
// The page's TM.ajax: arguments 1-5 texts: call id (decimal), module, command, text, JSON.
constexpr UINT CEF_EVT_PAGE_AJAX = 0x99C7E1B;
// A page request: argument 3 text, the request's JSON ({"action","script","data"});
// argument 5 text: the address of the document that made it, as for CEF_EVT_PAGE_EXEC.
constexpr UINT CEF_EVT_PAGE_REQUEST = 0x99C8015;
// Arguments 1, 2 and 3: bytes (0 or 1).
constexpr UINT CEF_EVT_FORWARD3 = 0x9E9664B;
// Files dropped on the page: argument 1 text, their paths one per line; argument 2 the count.
constexpr UINT CEF_EVT_FILE_DROP = 0x9F4D9A2;
// The page's context menu was asked for.
constexpr UINT CEF_EVT_CONTEXT_MENU = 0x9F54EC6;

// One event of a browser: its id and up to five arguments (numbered 1 to 5), each an
// integer, a wide text or a rectangle list; an argument not given is 0.
class KEL_IFACE ICefBrowserEvent {
 public:
  virtual UINT GetEventId() const = 0;
  // Argument `index` as a word: the integer, or the pointer to the text (const wchar_t*)
  // or to the rectangles (const RECT*); 0 for an index out of 1..5 or not given.
  virtual intptr_t GetArg(int index) const = 0;
  // The text of argument `index`; null when that argument is no text.
  virtual const wchar_t* GetArgText(int index) const = 0;
  // The rectangles of argument `index` and their count in *count; null (count 0) when
  // that argument holds none. `count` may be null.
  virtual const RECT* GetArgRects(int index, size_t* count) const = 0;

 protected:
  virtual ~ICefBrowserEvent();
};

// The file-drop event as the browser control hands it on: argument 1 and argument 2 of
// CEF_EVT_FILE_DROP. Lives only as long as the event.
class KEL_IFACE CefFileDropTargetData {
 public:
  virtual ~CefFileDropTargetData();
  // The dropped paths, one per line (null when none).
  virtual const wchar_t* GetDropFiles() const = 0;
  // The number of dropped paths.
  virtual int GetDropFileCount() const = 0;
};

// The owner of a browser. OnBrowserEvent is called on queue 1 with an event the host
// owns; the answer is ignored (0 by convention).
class KEL_IFACE ICefBrowserCallback {
 public:
  virtual LRESULT OnBrowserEvent(ICefBrowserEvent* event) = 0;

 protected:
  virtual ~ICefBrowserCallback();
};

// Called with each request a browser sends, before it leaves (on queue 1); the hook may
// change its header lines. Its answer is ignored.
typedef bool (*ModifyHeaderCallback)(CefRefPtr<CefRequest> request);
// Answer of GetHtmlValue: the values found, borrowed for the call.
typedef void (*HtmlValueCallback)(const std::vector<std::wstring>& values, void* context);
// GetJSValue's question: the script whose value is asked for, and where the answer goes
// (the value as wide text, borrowed for the call).
struct CEF_GET_JS_ARGS {
  const wchar_t* script = nullptr;
  void (*callback)(const wchar_t* value, void* context) = nullptr;
  void* context = nullptr;
};

// An off-screen browser's view: the browser draws into its owner's device context and
// takes the owner's window messages.
class KEL_IFACE ICefOsr {
 public:
  // The area of the view in the host window.
  virtual void SetRect(const RECT* rect) = 0;
  virtual void VisibleChanged(bool visible) = 0;
  // Draws the page into `dc` at (x, y).
  virtual void Render2DC(HDC dc, int x, int y) = 0;
  // Hands a window message of the owner to the page; *handled says whether it took it.
  virtual LRESULT ProcessWindowMessage(UINT message,
                                       WPARAM wParam,
                                       LPARAM lParam,
                                       bool* handled) = 0;

 protected:
  virtual ~ICefOsr();
};

// One browser. Calls on a browser whose page failed or does not exist yet do nothing.
class KEL_IFACE ICefClient {
 public:
  // Loads a URL; null answers false.
  virtual bool LoadUrl(const wchar_t* url) = 0;
  // Loads a prepared request (its URL, method and headers); null answers false.
  virtual bool LoadRequest(ICefRequest* request) = 0;
  virtual void GoBack() = 0;
  virtual void GoForward() = 0;
  virtual void Reload() = 0;
  virtual void StopLoad() = 0;
  virtual void Print() = 0;

  // The hook for this browser's requests (null: none); replaces the earlier one.
  virtual void RegModifyHeaderCallback_Pub(ModifyHeaderCallback hook) = 0;
  // Round corners of a windowed browser (null: square).
  virtual void SetWindowAeroRoundCorner(const RECT* corners) = 0;
  // Whether the page's console lines go to the host's log.
  virtual void EnableConsoleLog(bool enable) = 0;
  // From now on, files dropped on the page raise CEF_EVT_FILE_DROP.
  virtual void HookFileDropEvent() = 0;

  // The browser's area in the host window.
  virtual void SetRect(const RECT* rect) = 0;
  virtual void VisibleChanged(bool visible) = 0;
  // 0 is 100 %; each step is a factor of 1.2.
  virtual void SetZoomLevel(double level) = 0;

  // Runs a script in the page (null or empty: nothing).
  virtual void ExecuteJavaScript(const wchar_t* script) = 0;
  // Asks for the values of the page's elements named `name`; the answer comes later on
  // queue 1 through `callback` (never when the browser is destroyed first).
  virtual void GetHtmlValue(const wchar_t* name, HtmlValueCallback callback, void* context) = 0;
  // Sets the property `property` of the page's elements named `name` to `value`.
  virtual void SetHtmlValue(const wchar_t* name, const wchar_t* property, const wchar_t* value) = 0;
  // Asks for a script's value; the answer comes as GetHtmlValue's does. The record is
  // copied; it may go away when the call returns.
  virtual void GetJSValue(const CEF_GET_JS_ARGS* args) = 0;

  virtual bool IsSuppetDevTools() = 0;
  virtual void OpenDevTools() = 0;
  virtual void CloseDevTools() = 0;
  // The browser's own window (null off screen).
  virtual HWND GetCefWindowHandle() = 0;

 protected:
  virtual ~ICefClient();
};

// The browser host of the process.
class KEL_IFACE ICefApplication {
 public:
  // Creates a browser for `callback` (which must have none yet) showing `url` (null or
  // empty: a blank page) over the window `parent`. With `view` non-null the browser is
  // drawn off screen and *view receives its view; otherwise it is a child window of
  // `parent`. Answers false, leaving the out-pointers null, for a null callback or
  // `browser`, a callback that has a browser already, or a browser that could not be made.
  virtual bool CreateBrowser(ICefBrowserCallback* callback,
                             const wchar_t* url,
                             HWND parent,
                             ICefClient** browser,
                             ICefOsr** view) = 0;
  // Destroys the browser of `callback` and its view; its queued events are dropped.
  // False when the callback has no browser.
  virtual bool DestroyBrowser(ICefBrowserCallback* callback) = 0;
  // Destroys every browser and ends the browser engine (before the program ends).
  static void UnloadBrowser();

 protected:
  virtual ~ICefApplication();
};

}  // namespace UI

// The process's browser host (never null).
KEL_HOST_API UI::ICefApplication* GetICefApplication();
