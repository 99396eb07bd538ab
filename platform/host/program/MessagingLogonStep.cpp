// The step in which the messaging client (the Pushlane plug-in) logs the owner on to a
// push service on loopback, subscribes, keeps the session alive and logs out.
#include <cstdio>
#include <mutex>
#include <string>

#include "Session.h"
#include "data/KelData.h"
#include "framework/IKelFramework.h"
#include "messaging/transport/public/IKelMqttClient.h"
#include "platform/host/control/HostControl.h"
#include "platform/pushservice/PushService.h"

namespace hostmain {

// Starts the push service on loopback, logs the owner on through the Pushlane
// plug-in, subscribes, keeps the session alive for three periods and logs out.
bool MessagingLogon(Session& s) {
  kelpush::PushService service;
  std::string error;
  if (!service.Start({}, &error)) {
    printf("  push service: %s\n", error.c_str());
    return false;
  }
  const std::string messagingHost = "127.0.0.1:" + std::to_string(service.Port());
  kelhost::SetServerSetting("messagingHost", messagingHost);
  printf("  push service on %s\n", messagingHost.c_str());
  IKelFramework* v1 = s.framework ? s.framework->GetFrameworkV1() : nullptr;
  IKelComponentRegistry* registry = v1 ? v1->GetComponentRegistry() : nullptr;
  IKelComponentBase* component = registry ? registry->FindComponent(3) : nullptr;
  if (!component) {
    printf("  no messaging client (component 3)\n");
    return false;
  }
  auto* client = static_cast<IKelMqttClient*>(component);
  IKelData* data = v1->GetDataRegistry() ? v1->GetDataRegistry()->GetData(102) : nullptr;
  auto* owner = dynamic_cast<IKelOwnerInfoFriendListData*>(data);
  const char* userId = owner && owner->GetOwnerInfo() ? owner->GetOwnerInfo()->GetUserId() : "";
  int connectAnswer = -1;
  kelhost::RunOnQueue(2, [&] {
    client->AddStateListener([](const int* pair) {
      printf("  state listener: {%d, %d}\n", pair[0], pair[1]);
      std::lock_guard<std::mutex> guard(g_messaging.lock);
      ++g_messaging.disconnects;
      g_messaging.changed.notify_all();
    });
    KelLogonConnectArgs args;
    snprintf(args.userId, sizeof(args.userId), "%s", userId ? userId : "");
    snprintf(args.host, sizeof(args.host), "127.0.0.1");
    args.port = service.Port();
    args.token = new kel::KelString(L"session-token");
    connectAnswer = client->Connect(&args, [](int code, const char* text) {
      printf("  logon answer: %d \"%s\"\n", code, text ? text : "");
      std::lock_guard<std::mutex> guard(g_messaging.lock);
      g_messaging.results.push_back(code);
      g_messaging.changed.notify_all();
    });
    printf("  Connect(%s) answered %d, state %s\n", args.userId, connectAnswer,
           client->GetStateName());
  });
  bool ok = connectAnswer == 0 && WaitMessaging([] { return !g_messaging.results.empty(); }) &&
            g_messaging.results[0] == 200;
  const auto subscriptions = service.Subscriptions();
  printf("  subscribed to %zu topics\n",
         subscriptions.empty() ? 0 : subscriptions[0].topics.size());
  kelhost::RunOnQueue(2, [&] {
    printf("  state %d %s, connected %d\n", client->GetState(), client->GetStateName(),
           client->IsConnected() ? 1 : 0);
  });
  // Keep-alive periods (180 s each) pass on the host's manual clock.
  for (int period = 1; ok && period <= 3; ++period) {
    kelhost::AdvanceClock(180000);
    ok = service.WaitFor([&] { return service.KeepAlives() == period; });
    printf("  after %d keep-alive periods: %d keep-alives\n", period, service.KeepAlives());
  }
  kelhost::RunOnQueue(2, [&] {
    client->Logout();
    printf("  logged out: state %d %s\n", client->GetState(), client->GetStateName());
  });
  kelhost::AdvanceClock(180000);
  kelhost::WaitIdle();
  printf("  keep-alives after logout: %d\n", service.KeepAlives());
  ok = ok && service.KeepAlives() == 3 && service.WaitFor([&] { return service.Goodbyes() == 1; });
  service.Stop();
  return ok;
}

}  // namespace hostmain
