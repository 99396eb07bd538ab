// The read-report store: which conversations the user has read on another device.
//
// Threads: the dispatcher calls it on queue 2; the offline fetch hands it fetched
// reports on queue 2 as well.
#pragma once

#include "messaging/transport/public/RecvMessageInfo.h"

class DisplayNotData {
 public:
  // The process's store, built on first use.
  static DisplayNotData& Instance();

  // Whether the message counts as read already.
  bool is_msg_displayed(const rcs::msg::RecvMessageInfo& message);
  // Remaps a read report (type 18) before it is dispatched; false when the message is
  // no readable report (it is then left as it was).
  bool prepare_displayed_status_msg(rcs::msg::RecvMessageInfo* message);
  // Records a report fetched from the offline-message server.
  void handle_new_displayed_status_msg(rcs::msg::RecvMessageInfo* message);

 private:
  DisplayNotData() = default;
};
