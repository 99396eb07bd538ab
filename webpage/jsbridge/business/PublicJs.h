// CPublicJs: the public-account page helper of a bridge.
//
// While a bridge shows a public-account page, every page request goes to
// HandleRequest first. The helper answers the one action "getUserInfo" (the
// public-account id from the page's own URL, the user's logon token and identity)
// and passes every other action on to the bridge's router. The token is answered
// only while the page's control shows a URL that may carry the logon header
// (toolkit/LogonHeaderRule.h).
//
// Created, owned and deleted by CPagebridge, one per bridge. HandleRequest and
// StartGetUserInfo run on queue 1, GetUserInfo on queue 2; the helper shares only the
// callback registry (guarded there) with other threads.
#pragma once

#include <string>

namespace UI {
class ICefCtrl;
}

class CPublicJs {
 public:
  // Queue 1. False when the request is not stored. True with passOn set when the
  // action is not "getUserInfo" (the router takes it); otherwise the answer of
  // StartGetUserInfo (false: the bridge removes the record).
  bool HandleRequest(unsigned long id, bool& passOn);
  // Queue 1. Takes the public-account id from the control's URL ("?pauuid=" in any
  // letter case; the id is the rest of the lower-cased URL) and queues GetUserInfo on
  // queue 2. False when the record, its control or the parameter is missing.
  bool StartGetUserInfo(unsigned long id, std::wstring unused);
  // Queue 2. Answers {"paUuid","token","userId"}; drops the request when there is no
  // logon publisher.
  void GetUserInfo(unsigned long id, std::wstring paUuid);

  // The page's browser control, borrowed; set by the bridge. Not read by the
  // operations, which use the control of the request record.
  UI::ICefCtrl* m_pCefCtrl = nullptr;
};
