// The workbench plug-in's biz publisher: no operations of its own. It takes the host's
// first-generation events and gives them back at once.
//
// Threads: commands arrive on the host's thread that raised them. Ownership: a
// function-local static made on first use, destroyed at library unload.
#pragma once

#include "webpage/workbench/public/IOrgdeskUI.h"

namespace orgdesk {

class COrgdeskBiz : public IOrgdeskBiz {
 public:
  static COrgdeskBiz* Instance();
  // Takes "__CompatibleEvent_2_BIZV2" (id 1) and releases its event; true when it took
  // one. Other commands answer false.
  bool OnCommandObjExecute(kel::KelCommandObjectV2* command) override;
  bool OnSubscriptionObjEmit(kel::KelCommandObjectV2* event) override { return false; }
};

}  // namespace orgdesk
