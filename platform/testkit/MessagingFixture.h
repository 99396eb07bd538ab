// The messaging session the transport's tests, the benchmarks and the host program
// start from: the push service embedded on loopback, the owner logged on through a
// messaging client (any IKelMqttClient: the Pushlane plug-in's component, or the client
// a test links), and a second user on a push SDK session of its own.
//
// Threads: every member is called on one thread that is neither queue 1 nor queue 2 (a
// test's or the program's main thread); Connect and LogOn run the client's Connect on
// queue 2 and wait for its answer there. The logon listener runs on queue 2 and the
// second user's callbacks on the push SDK's worker: what they record is copied under a
// lock. Those callbacks carry no context of their own, so one fixture is alive at a
// time; an answer that comes after its fixture ended is dropped.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/pushservice/PushService.h"

class IKelMqttClient;

namespace kelhost {

// A message of a publish the second user's session received, copied off the SDK's worker.
struct SecondUserMessage {
  int64_t msgId = 0;
  std::string peerUri;
  std::string fromUri;
  std::string uuid;
  std::string contentType;
  std::string contentBuffer;  // empty when the message carried none
};

class MessagingFixture {
 public:
  // How long the waits of the fixture last.
  static constexpr int kWaitSeconds = 10;

  MessagingFixture();
  // Closes the second user's session and stops the service.
  ~MessagingFixture();
  MessagingFixture(const MessagingFixture&) = delete;
  MessagingFixture& operator=(const MessagingFixture&) = delete;

  // Starts the push service on loopback (the settings may then name MessagingHost()).
  // False with *error when it could not; Start again after StopService starts afresh.
  bool StartService(const kelpush::PushService::Options& options, std::string* error);
  // Closes the second user's session and stops the service.
  void StopService();
  kelpush::PushService& service() { return service_; }
  uint16_t Port() const { return service_.Port(); }
  // "127.0.0.1:<port>": the server settings' "messagingHost".
  std::string MessagingHost() const;

  // What one Connect call answered: Connect's own result, and whether it released the
  // token it was given (it must in every case).
  struct ConnectCall {
    int answer = -100;  // -100: Connect was not reached
    bool tokenReleased = false;
  };
  // Calls client->Connect on queue 2 for `userId` with `token`, to the fixture's service.
  // A null `listener` is the fixture's own, which keeps the answers (LogonAnswers).
  // `afterConnect`, when given, runs on queue 2 right after Connect, with its result.
  ConnectCall Connect(IKelMqttClient* client,
                      const std::string& userId,
                      const std::string& token,
                      void (*listener)(int code, const char* text) = nullptr,
                      const std::function<void(int answer)>& afterConnect = {});
  // Logs `userId` on through `client` (Connect with the fixture's listener) and waits for
  // the logon's answer. Answers its code: 200 once subscribed, else the failure's code;
  // Connect's own result when it refused (not 0), and -1 when no answer came in time.
  int LogOn(IKelMqttClient* client,
            const std::string& userId = "10001",
            const std::string& token = "token",
            const std::function<void(int answer)>& afterConnect = {});
  // The (code, text) answers the fixture's listener was given, oldest first.
  std::vector<std::pair<int, std::string>> LogonAnswers() const;

  // Connects user `userId` on a push SDK session of its own to the service and waits for
  // the answer: its code (200 when connected), -1 when the session could not be made or
  // no answer came. The messages of its publishes are kept (SecondUserMessages); a
  // session that did not connect is closed again.
  int ConnectSecondUser(int64_t userId = 20002);
  // Waits until the second user has received `count` messages in all.
  bool WaitSecondUserMessages(size_t count) const;
  std::vector<SecondUserMessage> SecondUserMessages() const;
  // Closes the second user's session (nothing when there is none).
  void CloseSecondUser();

  struct Record;  // what the callbacks write; shared with them

 private:
  kelpush::PushService service_;
  std::shared_ptr<Record> record_;
};

}  // namespace kelhost
