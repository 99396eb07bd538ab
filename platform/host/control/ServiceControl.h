// Controls of the host's name service (service 1) and command service (service 18),
// for tests and the host program. Not part of the host interface: system code never
// includes this header. Either service is made absent with SetServiceAbsent
// (HostControl.h).
//
// Threads: any thread. Each list keeps at most its last 1024 entries; the readers
// answer copies and empty the list.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kel_export.h"

namespace kelhost {

// One IKelNameService::Register call, as the service copied it.
struct NameRegistration {
  int event = 0;
  int kind = 0;
  int module = 0;
  intptr_t registry = 0;
  std::string name;  // UTF-8, up to the first zero of the 64-unit field
};
KEL_HOST_API std::vector<NameRegistration> TakeNameRegistrations();
// The IKelLayerComponentImpl::SubscribeId calls of the event layer (layer component
// 134), in the same form (`event` is the subscribed event).
KEL_HOST_API std::vector<NameRegistration> TakeEventSubscriptions();

// One IKelCommandService::Execute call, as the service copied it: the command's words
// (answer 0 for command 8 with a request, 11 with its record; 1 otherwise), and for
// command 11 (kKelCommandForwardMedia) the payload record's fields and the
// number of texts in the vector `third` points at.
struct ServiceCommandRecord {
  int command = 0;
  intptr_t payload = 0;
  intptr_t third = 0;
  std::vector<std::string> bodies;  // UTF-8
  int kind = 0;
  std::string peerUri;
  int reserved = 0;
  size_t thirdCount = 0;
  int answer = 0;  // what Execute answered
};
KEL_HOST_API std::vector<ServiceCommandRecord> TakeServiceCommands();

// The request of one command 8 (kKelCommandUploadAttachment) the service took, copied
// during the call (texts UTF-8; `reserved` holds the 16 reserved bytes). The command is
// also listed by TakeServiceCommands. The service uploads nothing: a test reports the
// upload's end to the plug-in itself (IBulksendBiz::OnAttachmentUploaded).
struct AttachmentUploadRecord {
  int source = 0;
  std::string peer;
  std::string key;
  int kind = 0;
  std::string name;
  int option = 0;
  std::string reserved;
  int reserved2 = 0;
  // Source 3 (a public-account chat attachment): the account id the 20 bytes after
  // `option` hold, up to its NUL.
  std::string account;
};
KEL_HOST_API std::vector<AttachmentUploadRecord> TakeAttachmentUploads();

}  // namespace kelhost
