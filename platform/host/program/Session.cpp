// What the host program's session steps share.
#include "Session.h"

#include <cstdio>
#include <utility>

#include "data/KelData.h"
#include "framework/IKelFramework.h"
#include "messaging/transport/public/IKelMqttClient.h"
#include "platform/testkit/MessagingFixture.h"

namespace hostmain {

// New lines are moved into `log` and the whole of `log` is searched, so a line taken by an earlier
// call or step still matches.
bool Session::Logged(const std::string& text) {
  for (kelhost::LogLine& line : kelhost::TakeLogLines())
    log.push_back(std::move(line));
  for (const kelhost::LogLine& line : log) {
    if (line.text.find(text) != std::string::npos)
      return true;
  }
  return false;
}

// Null comes back for a missing framework, an unbound name and a publisher of another type alike,
// as dynamic_cast passes null through.
ITestPluginBiz* Session::TestPlugin(const char* publisher) {
  return dynamic_cast<ITestPluginBiz*>(framework ? framework->GetBizPublisher(publisher) : nullptr);
}

MessagingEvents g_messaging;

// `done` runs with the lock held, so it must not lock g_messaging.lock itself. Whoever changes the
// state it reads should do so under that lock and notify `changed`. On timeout the answer is what
// `done` says last.
bool WaitMessaging(const std::function<bool()>& done) {
  std::unique_lock<std::mutex> guard(g_messaging.lock);
  return g_messaging.changed.wait_for(guard, std::chrono::seconds(10), done);
}

namespace {

// Protobuf wire bytes of a varint.
std::string WireVarintBytes(uint64_t v) {
  std::string out;
  // Seven bits go out at a time, lowest first, with the high bit set while more follow: 300 gives
  // AC 02. The loop tests at its end so that 0 still yields one byte.
  do {
    out += static_cast<char>((v & 0x7f) | (v > 0x7f ? 0x80 : 0));
    v >>= 7;
  } while (v);
  return out;
}

}  // namespace

// The tag is a single byte, which is why the field number may not exceed 15. Field 1 with "hi"
// gives 0A 02 68 69: tag, length in bytes, text.
std::string WireText(int field, const std::string& text) {
  return std::string(1, static_cast<char>(field << 3 | 2)) + WireVarintBytes(text.size()) + text;
}
// Wire type 0 leaves the low tag bits clear, so field 2 with 300 gives 10 AC 02. A negative value
// is cast to unsigned and takes ten bytes.
std::string WireVarint(int field, int64_t value) {
  return std::string(1, static_cast<char>(field << 3)) +
         WireVarintBytes(static_cast<uint64_t>(value));
}

bool StartPushService(kelhost::MessagingFixture& messaging) {
  std::string error;
  if (messaging.StartService({}, &error))
    return true;
  printf("  push service: %s\n", error.c_str());
  return false;
}

// The messaging client (component 3), or null with a printed reason.
IKelMqttClient* MessagingClient(Session& s) {
  // Each lookup runs only if the one before it gave a pointer, so any gap in the chain ends in
  // null.
  IKelFramework* v1 = s.framework ? s.framework->GetFrameworkV1() : nullptr;
  IKelComponentRegistry* registry = v1 ? v1->GetComponentRegistry() : nullptr;
  IKelComponentBase* component = registry ? registry->FindComponent(3) : nullptr;
  if (!component)
    printf("  no messaging client (component 3)\n");
  // The static_cast makes no check at run time: it rests on id 3 being registered for a messaging
  // client.
  return static_cast<IKelMqttClient*>(component);
}

// The owner's record (configuration data 102), or null.
IKelServerConfig* ServerConfig(Session& s) {
  IKelFramework* v1 = s.framework ? s.framework->GetFrameworkV1() : nullptr;
  IKelData* data = v1 && v1->GetDataRegistry() ? v1->GetDataRegistry()->GetData(101) : nullptr;
  auto* config = dynamic_cast<IKelConfigData*>(data);
  return config ? config->GetServerConfig() : nullptr;
}

IKelContactInfo* OwnerInfo(Session& s) {
  IKelFramework* v1 = s.framework ? s.framework->GetFrameworkV1() : nullptr;
  IKelData* data = v1 && v1->GetDataRegistry() ? v1->GetDataRegistry()->GetData(102) : nullptr;
  auto* owner = dynamic_cast<IKelOwnerInfoFriendListData*>(data);
  return owner ? owner->GetOwnerInfo() : nullptr;
}

bool LogOn(kelhost::MessagingFixture& messaging,
           IKelMqttClient* client,
           const std::string& userId) {
  const bool ok = messaging.LogOn(client, userId, "session-token") == 200;
  printf("  logged on as %s: %s\n", userId.c_str(), ok ? "yes" : "no");
  return ok;
}

// Confirms the cached batches up to `lastMsgId`, logs out and waits until queue 2 is idle.
void ClearCacheAndLogOut(IKelMqttClient* client, int64_t lastMsgId) {
  // Both calls share one task, so the confirmation is made before the logout.
  kelhost::RunOnQueue(2, [&] {
    client->ClearRecvedMsgCache(lastMsgId);
    client->Logout();
  });
  kelhost::WaitIdle();
}

std::string OrEmpty(const char* text) {
  return text ? text : "";
}

// A newline at the end adds no blank line, while an empty line in the middle is printed as its
// indent: "a\n\nb" gives three lines. Empty text prints nothing.
void PrintLines(const std::string& text) {
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos)
      end = text.size();
    printf("    %s\n", text.substr(at, end - at).c_str());
    at = end + 1;
  }
}

}  // namespace hostmain
