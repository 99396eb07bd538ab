// UI::CefCtrl: the implementation behind a UI::ICefCtrl (see public/ICefCtrl.h): the
// browser it creates through the browser host, the loading and failed pages around a
// load, its message map, and the browser's events turned into notifications.
//
// Threads: UI thread (queue 1) only; the browser host delivers events there too.
// Ownership: made and deleted by its ICefCtrl (or by whoever handed it to CreateImpl).
// The browser and its off-screen view are the browser host's, lent until this object
// destroys the browser (DestroyBrowser, or its own destruction). Page objects and the
// owner are borrowed.
#pragma once

#include <string>

#include "webpage/browserctl/public/ICefCtrl.h"

namespace UI {

class CefCtrl : public ICefBrowserCallback {
 public:
  CefCtrl();
  // Destroys the browser when one exists.
  ~CefCtrl() override;
  CefCtrl(const CefCtrl&) = delete;
  CefCtrl& operator=(const CefCtrl&) = delete;

  // The message map (the owner keeps the current-message bookkeeping around it).
  LRESULT ProcessMessage(UIMSG* msg, int mapId, bool hook);
  // The browser host's events (queue 1); answers 0.
  LRESULT OnBrowserEvent(ICefBrowserEvent* event) override;

  // Loads a URL; the URL of a load the caller asked for (not the failed page's).
  void LoadUrl(const wchar_t* url);
  void LoadRequest(ICefRequest* request);
  void Reload(bool back);
  void DestroyBrowser();
  void SendAjaxResponse(long id, long status, const wchar_t* txt, const wchar_t* json);

  // The owning control, seen as message object (bookkeeping, notifications) and as UI
  // object (window, geometry, visibility); both are the same ICefCtrl.
  ICefCtrl* owner = nullptr;

  bool offscreenSwitch = false;  // property "cef.osr"
  bool consoleLog = false;
  bool fileDropHook = false;
  RECT roundCorners{};  // property "cef.aero.roundcorner"
  ICefClient* browser = nullptr;
  ICefOsr* view = nullptr;  // only for a browser created off screen
  std::wstring url;
  IObject* loadingPage = nullptr;
  IObject* failedPage = nullptr;
  std::wstring failedPageUrl;
  ModifyHeaderCallback headerHook = nullptr;
  // The address of the document whose page request or exec is being notified (the
  // event's text); null outside those notifications.
  const wchar_t* callerUrl = nullptr;

 private:
  // Loads url (creating the browser first when none exists).
  void Load(const std::wstring& target);
  void CreateBrowser();
  // Places the browser (or its view) over the owner's client rectangle.
  void Place();
  void Paint(HDC dc);
  // Hands a message to the off-screen view; true when the page took it.
  bool GiveToView(UIMSG* msg);
  // Shows the loading page when one is set; true when it did.
  bool ShowLoadingPage();
  void UpdateParent();
  LRESULT Notify(UINT code, LPARAM lParam);
  // Notify, with callerUrl set to `caller` for the notification's time.
  LRESULT NotifyCall(UINT code, LPARAM lParam, const wchar_t* caller);
  void OnNotifySize(ICefBrowserEvent* event);
  void OnLoadFailed();
  void OnShowPage();

  // The failed-page URL was loaded since the last load the caller asked for: a failure
  // of that page itself loads nothing more.
  bool failedPageUrlLoaded_ = false;
};

}  // namespace UI
