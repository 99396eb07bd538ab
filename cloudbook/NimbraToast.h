// The address book's toasts: CKickoffLogoutScalor answers the buttons and the link of
// every address-book toast ("btn_close", "btn_relogon", "modifypswd").
//
// Ownership: one instance per process (Instance(), a function-local static) that every
// toast borrows; it holds no data. Threads: the toast plug-in calls OnButton and
// OnLink on the worker (queue 2); they touch no shared state and hand the new log-on to
// the host's queue 2 as a message.
#pragma once

#include <string>

#include "mainwindow/scalora/public/IScaloraBiz.h"

// The toast layout of the address book.
extern const wchar_t kNimbraToastLayout[];
// The password page used when the host's configuration names none.
extern const char kNimbraDefaultPasswordUrl[];

class CKickoffLogoutScalor : public Scalora::IBizCalllback {
 public:
  static CKickoffLogoutScalor* Instance();

  void OnReserved() override {}
  // "btn_close": 1; "btn_relogon": asks the host for a new log-on, 1; others 0.
  Scalora::BizCallbackResult OnButton(Scalora::IWindowData* data,
                                      Scalora::IWindowProp* properties,
                                      const kel::KelString& id) override;
  // "modifypswd": opens the password page, 1; others 0.
  Scalora::BizCallbackResult OnLink(Scalora::IWindowData* data,
                                    Scalora::IWindowProp* properties,
                                    const kel::KelString& id) override;

  // Opens the password page of the configuration ("passwordFindUrl"), else the default.
  void ModifyPassword();
  // Posts host message (module, message) without payload to queue 2.
  void Relogon(int module, int message);
  // The address ModifyPassword opens.
  static std::string PasswordUrl();
};
