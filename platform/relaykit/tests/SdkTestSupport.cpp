#include "platform/relaykit/tests/SdkTestSupport.h"

namespace relaytest {

namespace {
std::mutex g_logLock;
std::vector<std::string> g_log;

void KeepLog(int level, const char* text) {
  std::lock_guard<std::mutex> guard(g_logLock);
  g_log.push_back(std::to_string(level) + " " + (text ? text : "(null)"));
}
}  // namespace

bool PrepareSdk() {
  static const bool ready = rly_proto_register(KEL_RELAY_SCHEMA_FILE) == 0 &&
                            rly_init_sdk(1, KeepLog, "/tmp") == 0 && rly_start_sdk() == 0;
  return ready;
}

std::vector<std::string> SdkLogTexts() {
  std::lock_guard<std::mutex> guard(g_logLock);
  return g_log;
}

}  // namespace relaytest
