// Host services reached through IKelServiceRegistry::GetService besides the HTTP
// service: the name service (service 1) and the command service (service 18).
//
// Threads: any thread. Ownership: the host owns the services; what a caller hands in
// is copied before the call returns (the caller keeps and frees its own records).
#pragma once

#include <cstdint>
#include <vector>

#include "basekit/KelString.h"
#include "framework/IKelFramework.h"

constexpr int kKelNameServiceId = 1;
constexpr int kKelCommandServiceId = 18;

// A registration with the name service, and a subscriber of a layer component's
// events: a kind (the message id posted to the subscriber), a module id, an optional
// registry (the IKelLayerRegistry that delivers the message) and a zero-filled name of
// at most 63 UTF-16 units. `messageId` and `moduleId` are the same words under the
// names the layer components use.
struct KelEventListener {
  union {
    int32_t kind = 0;
    int32_t messageId;
  };
  union {
    int32_t module = 0;
    int32_t moduleId;
  };
  void* registry = nullptr;
  wchar_t name[64] = {};
};

class KEL_IFACE IKelNameService : public IKelService {
 public:
  ~IKelNameService() override;
  // Registers a module under its name for an event kind (200: a module's name). 0 when
  // registered; non-zero for a null record.
  virtual int Register(int event, const KelEventListener* listener) = 0;
};

// A command to the command service: its number, a payload and a third word, both
// fixed by the command.
struct KelServiceCommand {
  int32_t command = 0;
  void* payload = nullptr;
  void* third = nullptr;
};

// Command 11 (forward received media to the host): the payload points at this record,
// and `third` at an empty vector of kel::KelString.
constexpr int kKelCommandForwardMedia = 11;
struct KelForwardMediaArgs {
  std::vector<kel::KelString> bodies;  // the display bodies of the media messages
  int32_t kind = 0;                    // 7: media received in a mass conversation
  kel::KelString peerUri;
  int32_t reserved = 0;
};

// Command 8 (upload a send job's attachment): the payload points at a pointer to this
// record, and `third` is null. The service copies the record during the call; the caller
// keeps and frees it. The host reports the finished upload later through
// IBulksendBiz::OnAttachmentUploaded, keyed by `key`.
constexpr int kKelCommandUploadAttachment = 8;
struct KelAttachmentUploadRequest {
  int32_t source = 7;   // 7: an attachment of a mass message
  kel::KelString peer;  // the mass list the message goes to
  kel::KelString key;   // the local file to upload
  int32_t kind = 0;     // the attachment's kind
  kel::KelString name;
  int32_t option = 1;
  uint8_t reserved[16] = {};
  int32_t reserved2 = 0;
};

// Command 8 for an attachment of a public-account chat message: the same words as
// KelAttachmentUploadRequest (the payload points at a pointer to it; the service copies
// it during the call and the caller frees it), with source 3, `peer` the account id,
// `key` the local file, `name` the entry's second text, option 3, and the account id
// again in the 20 bytes after `option` (NUL-terminated, cut short when longer).
constexpr int kKelUploadSourcePublicAccount = 3;
struct KelAccountAttachmentUploadRequest {
  int32_t source = kKelUploadSourcePublicAccount;
  kel::KelString peer;
  kel::KelString key;
  int32_t kind = 0;
  kel::KelString name;
  int32_t option = 3;
  char account[20] = {};
};
static_assert(sizeof(KelAccountAttachmentUploadRequest) == sizeof(KelAttachmentUploadRequest),
              "both upload requests share one layout");

class KEL_IFACE IKelCommandService : public IKelService {
 public:
  ~IKelCommandService() override;
  // Runs a command; 0 when the host took it, non-zero for a null command or one the
  // host does not know.
  virtual int Execute(const KelServiceCommand* command) = 0;
};
