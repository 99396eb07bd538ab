// The host's "logonV2" publisher (UI side), found through
// kel::KelFrameworkV2::GetUIPublisher("logonV2"). Owned by the host; valid while it
// runs. Any thread.
#pragma once

#include "framework/KelFrameworkV2.h"

class KEL_IFACE ILogonV2UI : public kel::KelUIPublisherV2 {
 public:
  ~ILogonV2UI() override;
  // The carrier of an account (UTF-8 text, read during the call and not kept):
  // 1, 2 or 3 for a known carrier, 0 for an account the host knows no carrier of, a
  // null or an empty account.
  virtual int GetCarrierType(const char* account) = 0;
};
