// The JavaScript bridge of the embedded web pages (library Pagebridge).
//
// Road of one page request: the owner of a browser control (UI::ICefCtrl) hands the
// text of each page-request notification to CPagebridge::JsReq on the UI thread
// (queue 1). The process-wide table Cmap_CallbackData parses it into a request record
// (CEF_JSTONATIVE_V2) and keeps it under a new id; the bridge routes it by its action
// name, most actions to its business layer on the worker (queue 2). An answer comes
// back through Cmap_CallbackData::RunCallback_Biz (any thread), which posts it to queue
// 1, where RunCallback runs the page function named by the request's "script" with the
// answer as one JavaScript string, then removes the record.
//
// Origins: a bridge serves a request only when the document that made it (the address
// the browser gave with the request, never the address the control last loaded) has an
// origin ("scheme://host[:port]", http or https) that the bridge's owner allowed
// (CPagebridge::AllowOrigin) or, in public-account page mode, lies under the public-page
// match. RunCallback runs an answer only while the control still shows that origin, and
// only in a document of that origin: the answer script checks the origin of the
// document it runs in before it calls the page's function, so a page that took the
// control's place meanwhile gets nothing. Every other request is removed unanswered.
//
// Exported: CPagebridge, Cmap_CallbackData and the business layer (CBusiness_Layer);
// nothing else.
#pragma once

#include <json/value.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "cef/CefRequest.h"
#include "webpage/jsbridge/business/BusinessLayer.h"
#include "win32/WinTypes.h"

#ifndef KEL_PAGEBRIDGE_API
#define KEL_PAGEBRIDGE_API __attribute__((visibility("default")))
#endif

namespace UI {
class ICefCtrl;
}
class CPublicJs;

// One page request as it was taken. Its fields are written before the record is stored
// and only read afterwards, so a holder of the pointer reads them without a lock.
struct CEF_JSTONATIVE_V2 {
  // Member "action" of the request; empty when missing or not a string.
  std::wstring action;
  // Member "data" when it is a JSON object; null otherwise.
  Json::Value data;
  // Member "script": the page function that receives the answer; empty when missing.
  std::wstring script;
  // The control that sent the request (borrowed; the table never releases it).
  UI::ICefCtrl* control = nullptr;
  // The address of the document that made the request, as the browser gave it with the
  // request (NewJsArgs, which is given none, takes the control's address); empty when
  // not known or without control.
  std::wstring url;
  // The origin of `url`, "scheme://host[:port]" with scheme and host in lower case and
  // no default port; empty when it is no http or https address (such a request is
  // served by no bridge, and its answer runs nowhere).
  std::string origin;
  // The bridge that took the request (only compared, never called through); null for
  // a record stored without a bridge. A bridge that goes away removes its records.
  const void* owner = nullptr;
};

// The process-wide table of the page requests taken and not yet finished. Its table and
// last id are guarded by one lock, held only while they are read or changed (never while
// a page script runs, a log line is written or a host call is made).
class KEL_PAGEBRIDGE_API Cmap_CallbackData {
 public:
  // The one instance, made on first use (thread-safe).
  static Cmap_CallbackData* get();

  Cmap_CallbackData(const Cmap_CallbackData& other);
  Cmap_CallbackData& operator=(const Cmap_CallbackData& other);

  // UI thread. Parses a request text (a JSON object {"action","script","data"}) and
  // stores it with the control and the control's current address. Answers the new id,
  // or 0xFFFFFFFF (and stores nothing) for a null or empty text. A text that does not
  // parse to an object is stored as a request without members.
  unsigned long NewJsArgs(const wchar_t* text, UI::ICefCtrl* control);
  // Any thread. Stores a record under a new id (1, 2, 3 ... never reused); 0 for an
  // empty pointer.
  unsigned long AddJsCallback(std::shared_ptr<CEF_JSTONATIVE_V2> record);
  // Any thread. The record of an id (shared; it stays valid while held), or empty.
  std::shared_ptr<CEF_JSTONATIVE_V2> GetJsData(unsigned long id);
  // Any thread. Removes the record of an id; nothing when there is none.
  void DelJsCallback(unsigned long id);
  // Any thread. Removes every record that the given bridge took.
  void DelJsCallbacksOf(const void* owner);
  // UI thread. Runs the page's answer function with `answer` as one JavaScript string
  // while the record's control still shows the record's origin, then removes the
  // record. The script runs the function only in a document of the record's origin:
  //   if(location.origin==="<origin>")<script>("<escaped answer>")
  // A record without control or origin, or whose control moved to another origin, is
  // removed without running anything.
  void RunCallback(unsigned long id, std::wstring answer);
  // Any thread. Posts RunCallback (id, answer) to queue 1; the UTF-8 form converts the
  // answer to UTF-16 first (bytes that are not UTF-8 become U+FFFD).
  void RunCallback_Biz(unsigned long id, std::string answer);
  void RunCallback_Biz(unsigned long id, std::wstring answer);

  // The request-header hook the host registers with its browser controls: the requests
  // of public-account pages get the logon header (when the URL may carry it), the client
  // version and the owner's identity. Called on the browser host's thread; never
  // refuses a request (answers false).
  static bool ModifyHeaderCallBack_static(CefRefPtr<CefRequest> request);

 private:
  Cmap_CallbackData();
  ~Cmap_CallbackData();

  bool ModifyHeaderCallBack(CefRefPtr<CefRequest> request);
  void AddPubHeader(CefRefPtr<CefRequest> request);
  void ReplaceString(std::wstring& text, std::wstring from, std::wstring to);

  std::map<unsigned long, std::shared_ptr<CEF_JSTONATIVE_V2>> table_;
  unsigned long lastId_ = 0;
  std::recursive_mutex lock_;
};

// The page request entry of one browser control. Its owner calls every member on the UI
// thread (queue 1).
class KEL_PAGEBRIDGE_API CPagebridge {
 public:
  CPagebridge();
  ~CPagebridge();
  CPagebridge(const CPagebridge&) = delete;
  // Copies the control, the owner window and the allowed origins. The target keeps a
  // public-account helper of its own only when the source has one (a new helper for the
  // target's control), so no helper is ever owned twice.
  CPagebridge& operator=(const CPagebridge& other);

  // The page's control (borrowed; the owner keeps it alive while the bridge lives) and
  // the window the contact picker is shown for (may be null).
  void SetCefCtrl(UI::ICefCtrl* control, HWND owner);
  // Allows the requests of pages whose origin is that of `url` ("scheme://host[:port]",
  // http or https). Answers false (nothing allowed) for any other URL.
  bool AllowOrigin(const std::wstring& url);
  // Switches the public-account page mode by the page URL; answers whether the URL is a
  // public-account page. "about:blank" and the empty URL change nothing.
  bool PublicUrl(std::wstring url);
  // Whether a call made by the document at `documentUrl` (the address the browser gave
  // with the call) is served: its origin is allowed or, in public-account page mode, it
  // lies under the public-page match. The owner asks this before it acts on the page's
  // other calls (its exec calls).
  bool AllowsDocument(const std::wstring& documentUrl) const;
  // One page request, handed over while the control notifies it
  // (CEFCTRL_NOTIFY_PAGE_REQUEST): judged by the document that made it
  // (UI::ICefCtrl::GetCallerUrl). Outside that notification no document is known and
  // the request is refused. False when the request was not taken (its record is gone).
  bool JsReq(const wchar_t* text);
  // One page request made by the document at `documentUrl`.
  bool JsReq(const wchar_t* text, const std::wstring& documentUrl);
  // Answers a "win_selectContact" request with the picker's result; `context` carries
  // the request id. Any thread; the answer reaches the page on queue 1.
  void Ref_SelectContectDlg(int refType,
                            std::vector<std::pair<unsigned long long, std::wstring>>& members,
                            void* context);

 private:
  bool RoutingReqest(unsigned long id);
  bool PubInterface(unsigned long id, bool& passOn);
  bool OtherInterface(unsigned long id, bool& passOn);
  // The handlers of the routing table. Each starts its action for the stored request:
  // most queue their business operation on queue 2 (on a copy of the business layer, so
  // that a bridge that goes away leaves no queued call behind); the URL and home-page
  // actions act at once. False when the request was not taken.
  bool OnGetSSoToken(unsigned long id);
  bool OnGetASToken(unsigned long id);
  bool OnSetNavigationBar(unsigned long id);
  bool OnHiddenNavigationBar(unsigned long id);
  bool OnBrowserClose(unsigned long id);
  bool OnGetCurrentUserInfo(unsigned long id);
  bool OnGetBuddyInfo(unsigned long id);
  bool OnGetEnterpriseGroupList(unsigned long id);
  bool OnGetGroupMembers(unsigned long id);
  bool OnGetServerTime(unsigned long id);
  bool on_epid(unsigned long id);
  bool OnSelectContact(unsigned long id);
  bool OnOpenGroupChat(unsigned long id);
  bool OnGetGroupInfo(unsigned long id);
  bool OnGetGroupMemberInfo(unsigned long id);
  bool OnLoadUrl(unsigned long id);
  bool OnGetOwnerGroups(unsigned long id);
  bool OnGoHomePage(unsigned long id);
  // Whether a request from `origin`, made by the document at `url`, is served.
  bool IsAllowedOrigin(const std::string& origin, const std::wstring& url) const;

  UI::ICefCtrl* control_ = nullptr;
  CPublicJs* publicJs_ = nullptr;  // owned; non-null only in public-account page mode
  CBusiness_Layer business_;       // its framework pointers set by its own constructor
  HWND ownerWindow_ = nullptr;
  std::vector<std::string> allowedOrigins_;  // "scheme://host[:port]"
};
