// The host views that receive the enterprise address book's UI messages: the contact
// view (type 106, no key), the node views (type 161, any key) and the chat views of
// conversations (type 244, any key), as recorders. Not part
// of the host interface: system code never includes this header.
//
// Threads: any thread. The views record on the UI thread, so call kelhost::WaitIdle
// before reading what a plug-in sent.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kel_export.h"

namespace kelhost {

// One UI message a view received.
struct OrgViewMessage {
  int viewType = 0;
  std::string keyName;  // the view key's name (types 161 and 244)
  int messageId = 0;
  int componentType = 0;
  std::string payload;  // the payload's bytes
  // Message 236: the department copy the view took over, described as by OrgTreeText
  // (the view deleted it). Message 241: the sub-department ids the view took over.
  std::string nodeText;
  std::vector<std::string> ids;
};

// The messages since the last call, in the order they were delivered.
KEL_HOST_API std::vector<OrgViewMessage> TakeOrgViewMessages();
// Whether the views of type 106 and 161 exist (both by default while the UI side runs).
KEL_HOST_API void SetOrgViewsPresent(bool present);

}  // namespace kelhost
