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
#include "platform/testkit/MessagingFixture.h"

namespace hostmain {

// Starts the push service on loopback, logs the owner on through the Pushlane
// plug-in, subscribes, keeps the session alive for three periods and logs out.
bool MessagingLogon(Session& s) {
  kelhost::MessagingFixture messaging;
  if (!StartPushService(messaging))
    return false;
  kelpush::PushService& service = messaging.service();
  const std::string messagingHost = messaging.MessagingHost();
  kelhost::SetServerSetting("messagingHost", messagingHost);
  printf("  push service on %s\n", messagingHost.c_str());
  IKelMqttClient* client = MessagingClient(s);
  if (!client)
    return false;
  IKelContactInfo* owner = OwnerInfo(s);
  const std::string userId = owner ? OrEmpty(owner->GetUserId()) : std::string();
  kelhost::RunOnQueue(2, [&] {
    client->AddStateListener([](const int* pair) {
      printf("  state listener: {%d, %d}\n", pair[0], pair[1]);
      std::lock_guard<std::mutex> guard(g_messaging.lock);
      ++g_messaging.disconnects;
      g_messaging.changed.notify_all();
    });
  });
  const int code = messaging.LogOn(client, userId, "session-token", [&](int answer) {
    printf("  Connect(%s) answered %d, state %s\n", userId.c_str(), answer, client->GetStateName());
  });
  for (const auto& [answer, text] : messaging.LogonAnswers())
    printf("  logon answer: %d \"%s\"\n", answer, text.c_str());
  bool ok = code == 200;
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
  messaging.StopService();
  return ok;
}

}  // namespace hostmain
