// COrgrosterUI: the enterprise address book's UI publisher.
//
// Ownership: a process singleton (Instance(), a function-local static). Threads: UI
// thread (queue 1).
#pragma once

#include "framework/KelFrameworkV2.h"

class COrgrosterUI : public kel::KelUIPublisherV2 {
 public:
  static COrgrosterUI* Instance();
  ~COrgrosterUI() override;
  // The hook the biz posts for the host's first-generation event (kind 4, sub-kind 8 or
  // 0); it has no effect.
  void OnCompatibleEvent() {}

 private:
  COrgrosterUI() = default;
};
