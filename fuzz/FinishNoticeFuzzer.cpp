// Feeds raw bytes as the content of an address-book finish notice through the path a
// published notice takes: the content parser of its type (the first byte picks one of
// the three), then the host's delivery on queue 2 into the address book, whose
// synchronisation of that kind waits for it. The list request an accepted notice
// starts finds no HTTP service, so nothing leaves the process; the waits are set again
// for every input.
#include <stdint.h>
#include <stdlib.h>

#include <string>

#include "cloudbook/NimbracardsBiz.h"
#include "framework/KelFrameworkV2.h"
#include "messaging/content/public/ContentBufferParserFactory.h"
#include "messaging/transport/public/RecvMessageInfo.h"
#include "platform/host/control/HostControl.h"
#include "platform/hostlibs/addrbooknotice/AddrbookNoticeDelivery.h"
#include "relaykit/Relaykit.h"

namespace {

// The host's HTTP service in its service registry.
constexpr int kHttpService = 2;

const char* const kTypes[] = {"notify/toCloudFinishNotify", "notify/MergeFinishedNotify",
                              "notify/OverrideFinishedNotify"};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char pattern[] = "/tmp/kelfuzz-finish-XXXXXX";
  if (!mkdtemp(pattern))
    abort();
  kelhost::HostOptions options;
  options.manualClock = true;
  options.dataRoot = pattern;
  options.settingsJson =
      R"({"owner": {"userId": "10001"},
          "resources": {"IDS_POP_INFO_ADDRBOOK_SUCCESS": "ok"}})";
  std::string error;
  if (!kelhost::StartHost(options, &error))
    abort();
  if (rly_proto_register(KEL_RELAY_SCHEMA_FILE) != 0)
    abort();
  kelhost::SetServiceAbsent(kHttpService, true);
  kelhost::RegisterPublisher("Nimbracards", CNimbracardsBiz::Instance(), nullptr);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1)
    return 0;
  const char* type = kTypes[data[0] % 3];
  auto* record = new rcs::msg::RecvMessageInfo();
  rcs::msg::RecvMsgContent* content = record->GetContent();
  content->contentType = type;
  const char* bytes = reinterpret_cast<const char*>(data + 1);
  const int length = static_cast<int>(size - 1);
  content->SetRawContent(bytes, length);
  content->parsed = rcs::msg::ContentBufferParserFactory::Shared().Parse(type, bytes, length);
  kelhost::RunOnQueue(2, [record] {
    CNimbracardsBiz* biz = CNimbracardsBiz::Instance();
    for (auto kind : {CNimbracardsBiz::kSyncDownload, CNimbracardsBiz::kSyncMerge,
                      CNimbracardsBiz::kSyncOverride})
      biz->BeginSyncWait(kind);
    kelhost::AddrbookNoticeDelivery::Instance()->OnRecvMsg(record);
    record->Destroy();
  });
  kelhost::WaitIdle();
  kelhost::TakeLogLines();  // the host keeps its log lines until taken
  return 0;
}
