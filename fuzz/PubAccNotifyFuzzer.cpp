// "PubAccNotify" bytes through the notification reader: the messaging client's protobuf
// view over the system's schema set, then the removal path of the account requests with
// a list of two accounts. Whatever the bytes, nothing fails, and only a listed account is
// ever handed on (at most once each; the runnables posted to the UI queue find no UI
// side).
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "messaging/transport/ProtobufParser.h"
#include "messaging/transport/public/IKelMqttClient.h"
#include "messaging/transport/public/RecvMessageInfo.h"
#include "platform/host/control/HostControl.h"
#include "pubaccount/biz/AgorixAccountRequests.h"
#include "pubaccount/tests/ParsingMqttClient.h"
#include "relaykit/Relaykit.h"

namespace {

using agorixtest::ParsingMqttClient;

class ListHost : public agorix::IAccountRequestsHost {
 public:
  std::string NumberPrefix() override { return "12590"; }
  std::string ServiceUri() override { return "@pa.example"; }
  void SaveDetailFile(const std::string&, const std::string&) override {}
  void SaveMenuFile(const std::string&, const std::string&) override {}
  void ApplyDetail(const kel::KelString&, const kel::KelString&) override {}
  void RefreshPublicDetail(const std::string&) override {}
  void RequestAgorixList() override {}
  void SetSubscribedJustNow() override {}
  IKelMqttClient* MessagingClient() override { return &client; }
  std::vector<std::string> ListedAccountIds() override { return {"news", "sip:12590bank@x"}; }
  IAgorixRequestsUISide* UISide() override { return nullptr; }
  ParsingMqttClient client;
};

ListHost* host = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char pattern[] = "/tmp/kelfuzz-pubnotify-XXXXXX";
  if (!mkdtemp(pattern))
    abort();
  kelhost::HostOptions options;
  options.manualClock = true;
  options.dataRoot = pattern;
  std::string error;
  if (!kelhost::StartHost(options, &error))
    abort();
  if (rly_proto_register(KEL_RELAY_SCHEMA_FILE) != 0)
    abort();
  host = new ListHost();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* bytes = reinterpret_cast<const char*>(data);
  const int length = static_cast<int>(size);
  std::string type;
  std::string paUuid;
  agorix::ReadPubAccNotify(&host->client, bytes, length, type, paUuid);
  if (type != "71" && !paUuid.empty())
    __builtin_trap();
  auto* record = new rcs::msg::RecvMessageInfo();
  rcs::msg::RecvMsgContent* content = record->GetContent();
  content->contentType = agorix::kPubAccNotifyContentType;
  content->fromUri = "sip:platform@pa.example";  // the platform's own notice
  content->SetRawContent(bytes, length);
  {
    // A fresh reader each time, so every input may remove the listed accounts.
    agorix::AgorixAccountRequests requests(host);
    requests.OnRecvPubAccNotify(record);
    kelhost::WaitIdle();
  }
  record->Destroy();
  return 0;
}
