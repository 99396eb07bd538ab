// The contacts tab's biz publisher ("Rolodesk"). It follows one first-generation event
// of the host (kind 4, sub 8 or 0) by a call queued to the UI thread.
//
// Threads: commands arrive on the host's thread that raised them; the follow-up runs on
// queue 1. Ownership: a function-local static; the event of a command is released here.
#pragma once

#include "mainwindow/public/IRolodeskUI.h"

namespace rolodesk {

class CRolodeskBiz : public IRolodeskBiz {
 public:
  static CRolodeskBiz* Instance();
  // Reacts only to "__CompatibleEvent_2_BIZV2" with id 1 and an event: queues the
  // follow-up for kind 4 with sub 8 or 0, then releases the event. True when it took one.
  bool OnCommandObjExecute(kel::KelCommandObjectV2* command) override;
};

}  // namespace rolodesk
