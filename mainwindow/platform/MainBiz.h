// The platform's biz publisher; nothing in the system calls its one operation.
//
// Threads: any. Ownership: one static object for the library's lifetime.
#pragma once

#include <cstdint>

#include "framework/KelFrameworkV2.h"
#include "mainwindow/public/IMainPlatformUI.h"

namespace sidedock {

class MainBiz : public kel::IMainPlatformBiz, public kel::KelBizPublisherV2 {
 public:
  ~MainBiz() override;
  // Answers true.
  bool Ping(intptr_t value) override;
};

MainBiz* MainBizInstance();

}  // namespace sidedock
