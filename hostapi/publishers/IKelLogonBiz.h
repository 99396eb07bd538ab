// The host's "logonV2" publisher (biz side).
#pragma once

#include "framework/KelFrameworkV2.h"

class KEL_IFACE IKelLogonBiz : public kel::KelBizPublisherV2 {
 public:
  ~IKelLogonBiz() override;
  // Fills `buffer` (512 bytes, zeroed by the caller) with the current logon
  // header: one complete line "Name: value", zero-terminated. Leaves it empty
  // and answers false when no user is logged on. The text is a secret: never
  // log, show or store it. Senders use it only when it is one clean header
  // line and only towards a URL the shared logon-header check allows
  // (toolkit/LogonHeaderRule.h: ReadLogonHeader, IsLogonHeaderAllowed).
  virtual bool GetLogonHeader(char* buffer) = 0;
  // Fills `buffer` (512 bytes, zeroed by the caller) with the logged-on user's token
  // of a kind, a zero-terminated UTF-8 text. Kind -1 is the access token; the host
  // issues no other kind. Leaves it empty and answers false for another kind, a null
  // buffer, or when no user is logged on. A secret like the logon header: never log,
  // show or store it, and send it only where toolkit/LogonHeaderRule.h allows.
  virtual bool GetToken(int kind, char* buffer) = 0;
};
