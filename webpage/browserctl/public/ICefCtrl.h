// The browser control of the UI kernel (library Webpanel, libWebpanel.so): the object
// class "CefCtrl" that layouts name to embed a web page. The control creates its browser
// through the browser host (webhost/Webhost.h) on the first load, places it over its area
// (as a child window, or off screen and painted into the control), shows a loading page
// and a failed page around navigation, and turns the browser's events into notifications
// to its owner (its notify target): message UI_MSG_NOTIFY, wParam the control, the code
// below in UIMSG::code, lParam as each code says.
//
// Threads: UI thread (queue 1) only, for every call, every notification and every
// browser event.
// Ownership: the kernel owns controls made from layouts (UIControl.h); a control owns
// the implementation it made itself. Loading and failed page objects and the reload
// button are borrowed (objects of the same layout). Notification payloads (texts, the
// page exec and ajax records, the file-drop data) live on the sending call's stack and
// are valid only while the owner handles the notification.
#pragma once

#include <cstdint>
#include <string>

#include "cef/CefRequest.h"
#include "kel_export.h"
#include "uikernel/UIApplication.h"
#include "uikernel/UIControl.h"
#include "webhost/Webhost.h"

namespace UI {

class CefCtrl;

// Notification codes (UIMSG::code) the control sends to its owner.
// A load began (LoadUrl, LoadRequest, Reload, the reload button); lParam 0.
constexpr UINT CEFCTRL_NOTIFY_LOAD_START = 0x99C7F23;
// The page asks for a size; lParam the integer it gave.
constexpr UINT CEFCTRL_NOTIFY_SIZE_EVENT = 0x99C7F24;
// A load failed; lParam 0.
constexpr UINT CEFCTRL_NOTIFY_LOAD_FAILED = 0x99C7F25;
// The page's title changed; lParam the title (const wchar_t*).
constexpr UINT CEFCTRL_NOTIFY_TITLE = 0x8B444CC;
// The page's address changed; lParam the new address (const wchar_t*).
constexpr UINT CEFCTRL_NOTIFY_ADDRESS = 0x8B444CD;
// The page's TM.exec; lParam a CEFCTRL_PAGE_EXEC*. During the notification
// GetCallerUrl answers the address of the document that made the call.
constexpr UINT CEFCTRL_NOTIFY_PAGE_EXEC = 0x99C7E23;
// The page's TM.ajax; lParam a CEFCTRL_PAGE_AJAX*, answered with SendAjaxResponse.
constexpr UINT CEFCTRL_NOTIFY_PAGE_AJAX = 0x99C7E24;
// A page request; lParam its JSON text (const wchar_t*, {"action","script","data"}).
// During the notification GetCallerUrl answers the address of the document that made it.
constexpr UINT CEFCTRL_NOTIFY_PAGE_REQUEST = 0x99C7E25;
// lParam a pointer to three 32-bit integers, each 0 or 1.
constexpr UINT CEFCTRL_NOTIFY_FORWARD3 = 0x9E96658;
// Files dropped on the page; lParam a UI::CefFileDropTargetData*.
constexpr UINT CEFCTRL_NOTIFY_FILE_DROP = 0x9F4D9A3;
// The page's context menu was asked for; lParam 0.
constexpr UINT CEFCTRL_NOTIFY_CONTEXT_MENU = 0x9F54EC9;
// Sent through the control by the page bridge, on queue 1: show a navigation bar; wParam
// the control, lParam the bar's key (const wchar_t*, null when none), borrowed for the
// call: the bridge frees it afterwards, receivers never do.
constexpr UINT CEFCTRL_NOTIFY_SET_NAVBAR = 0x8B444CE;
// Sent through the control by the page bridge: the page asks to be closed; wParam 0,
// lParam 0.
constexpr UINT CEFCTRL_NOTIFY_CLOSE = 0x8B444CF;

// Map id under which the reload button's notifications reach the control.
constexpr int CEFCTRL_RELOAD_BUTTON_MAP = 0x9AA8910;

// The page's TM.exec (module path, command, text, JSON text); any of them may be null
// in a record the control did not make, but the control notifies only records whose
// module and command are non-null. `url` is the address of the document that made the
// call as the browser gave it with the call (null when it gave none): the address the
// control shows may already be another one's, or not yet.
struct CEFCTRL_PAGE_EXEC {
  const wchar_t* module = nullptr;
  const wchar_t* command = nullptr;
  const wchar_t* txt = nullptr;
  const wchar_t* json = nullptr;
  const wchar_t* url = nullptr;
};

// The page's TM.ajax: the call id (the decimal text the page gave, 0 when none) and the
// module, command, text and JSON text of the call (module and command non-null).
struct CEFCTRL_PAGE_AJAX {
  int id = 0;
  const wchar_t* module = nullptr;
  const wchar_t* command = nullptr;
  const wchar_t* txt = nullptr;
  const wchar_t* json = nullptr;
};

class KEL_IFACE ICefCtrl : public IControl {
 public:
  // A control without implementation (CreateImpl makes one).
  ICefCtrl();
  // A copy shares the implementation but never owns it.
  ICefCtrl(const ICefCtrl& other);
  ICefCtrl& operator=(const ICefCtrl& other);
  // Deletes the implementation when this control made it (which destroys its browser).
  ~ICefCtrl() override;

  LRESULT virtualProcessMessage(UIMSG* msg, int mapId, bool hook) override;

  // The creator registered with the kernel: makes the control with its implementation
  // and sends it UI_MSG_CONTROL_CREATE; *out receives it unless that answer is negative
  // (the control is then deleted). Answers 0.
  static long CreateInstance(IUIApplication* app, ICefCtrl** out, long flags);
  // The base creation step; with a null `impl` a new implementation is made and owned.
  // Either way the implementation's owner becomes this control. Answers 0.
  long CreateImpl(CefCtrl* impl, long flags);
  CefCtrl* GetImpl();
  // The control's message map (see virtualProcessMessage); 0 for a null message.
  LRESULT nvProcessMessage(UIMSG* msg, int mapId, bool hook);

  // Loads `url` (creating the browser on the first load); false for null. The URL is
  // logged without its query and fragment.
  bool LoadUrl(const wchar_t* url);
  // Loads a prepared request (the stored URL becomes "about:blank"); true.
  bool LoadRequest(ICefRequest* request);
  // A new empty request in *request (one reference for the caller).
  static void CreateRequest(ICefRequest** request);
  // Destroys the browser; the next load creates a new one.
  void DestroyBrowser();
  // Reloads the page, or goes back when `back` is true.
  void Reload(bool back);
  void StopLoad();
  void GoBack();
  void GoForward();
  void Print();
  // The browser's own window; null without a browser or off screen.
  HWND GetCefWindow();

  // The object shown while a load is under way (null: none).
  void SetLoaddingPage(IObject* page);
  // The object shown when a load fails (null: none).
  void SetFailedPage(IObject* page);
  // The page loaded when a load fails and no failed page object is set (once per load:
  // when it fails too, nothing more is loaded).
  void SetFailedPage(const wchar_t* url);
  // A button whose click reloads the page.
  void SetReloadButton(IObject* button);
  // Whether the page's console lines go to the log; applies at once to a browser.
  void EnableConsoleLog(bool enable);
  // Files dropped on the page are notified (CEFCTRL_NOTIFY_FILE_DROP).
  void HookFileDropEvent();

  // Runs a script in the page; nothing without a browser or for a null script.
  void ExecuteJavaScript(const wchar_t* script);
  // Answers the page's ajax call `id` (from a CEFCTRL_PAGE_AJAX) by running
  // TM._api_._run_callback_('<id>', <status>, '<txt>', <json>); id 0 runs nothing.
  void SendAjaxResponse(long id, long status, const wchar_t* txt, const wchar_t* json);
  // The last URL loaded or reported by the browser (empty before any). It changes when a
  // load starts, before the page does, and a load that brings no new document (an
  // answer without content, a download) leaves it naming a page that is not shown: it
  // never tells which document made a call (GetCallerUrl does).
  std::wstring GetUrl();
  // While the control notifies a page request or a page exec: the address of the
  // document that made it, as the browser gave it with the call. Empty at any other time
  // and when the browser gave none.
  std::wstring GetCallerUrl();

  // Forwarded to the browser (see UI::ICefClient); nothing without a browser.
  void GetHtmlValue(const wchar_t* name, HtmlValueCallback callback, void* context);
  void SetHtmlValue(const wchar_t* name, const wchar_t* property, const wchar_t* value);
  void GetJSValue(CEF_GET_JS_ARGS* args);

  // The hook for the requests of the next browser created (not one that exists).
  void RegModifyHeaderCallback_Pub(ModifyHeaderCallback hook);
  // True when a browser exists, it offers developer tools and the host allows them.
  bool IsSuppetDevTools();
  void OpenDevTools();
  void CloseDevTools();

 private:
  CefCtrl* impl_ = nullptr;
  int32_t ownsImpl_ = 0;
};

}  // namespace UI

// Registers the object class "CefCtrl" with the UI application; true.
KEL_PLUGIN_EXPORT bool RegisterUIObject(UI::IUIApplication* app);
// The same entry under the library's own name.
KEL_PLUGIN_EXPORT bool Webpanel_RegisterUIObject(UI::IUIApplication* app);
// Destroys every browser and ends the browser engine (before the program ends).
KEL_PLUGIN_EXPORT void UnloadBrowser();
