// The public-account plug-in's biz publisher, as other libraries reach it by the name
// "com.quendo.gzpingtai" (dynamic_cast of kel::KelFrameworkV2::GetBizPublisher's answer).
//
// Threads: both operations run on the host's worker queue 2 (post them there as bound
// calls); the biz answers its UI side on queue 1 (IAgorixUISide.h). Ownership: the
// publisher is the public-account library's singleton; callers borrow it while that
// library is loaded. Declaration order is slot order.
#pragma once

#include "framework/KelFrameworkV2.h"
#include "kel_export.h"

class KEL_IFACE IAgorixBiz : public kel::KelBizPublisherV2 {
 public:
  ~IAgorixBiz() override;
  // Asks the account platform for the user's subscribed accounts.
  virtual void RequestAgorixList() = 0;
  // Shows the cached account list, then asks the platform for the list: what the
  // contacts tab's public-account item starts once it is added. Always true.
  virtual bool StartUp() = 0;
};
