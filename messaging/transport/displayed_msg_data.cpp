#include "displayed_msg_data.h"

// Until read reports are kept, nothing counts as read and no report is remapped.

DisplayNotData& DisplayNotData::Instance() {
  static DisplayNotData store;
  return store;
}

bool DisplayNotData::is_msg_displayed(const rcs::msg::RecvMessageInfo&) {
  return false;
}

bool DisplayNotData::prepare_displayed_status_msg(rcs::msg::RecvMessageInfo*) {
  return false;
}

void DisplayNotData::handle_new_displayed_status_msg(rcs::msg::RecvMessageInfo*) {}
