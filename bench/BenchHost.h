// The host the messaging client's benchmarks run on, and the client's logon.
//
// BenchHost starts the host runtime on a manual clock with a fresh data folder and
// settings for a user whose push service listens on 127.0.0.1:<port>; its end logs the
// client out, stops the host and removes the folder. Called from the bench thread.
#pragma once

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>

#include "framework/KelFrameworkV2.h"
#include "messaging/transport/HostDataAccess.h"
#include "messaging/transport/KelRCSClient.h"
#include "platform/host/control/HostControl.h"

namespace kelbench {

class BenchHost {
 public:
  BenchHost() = default;
  BenchHost(const BenchHost&) = delete;
  BenchHost& operator=(const BenchHost&) = delete;
  ~BenchHost() {
    if (started_) {
      kelhost::RunOnQueue(2, [] { KelRCSClient::Instance().Logout(); });
      kelhost::WaitIdle();
      kelhost::StopHost();
    }
    std::error_code ec;
    if (!dataRoot_.empty())
      std::filesystem::remove_all(dataRoot_, ec);
  }

  bool Start(uint16_t port, std::string* error) {
    char pattern[] = "/tmp/kelbench-XXXXXX";
    if (!mkdtemp(pattern)) {
      *error = "no data folder";
      return false;
    }
    dataRoot_ = pattern;
    kelhost::HostOptions options;
    options.manualClock = true;
    options.dataRoot = dataRoot_;
    options.settingsJson = R"({"config": {"server": {"messagingHost": "127.0.0.1:)" +
                           std::to_string(port) +
                           R"("}, "proxy": {"switch": 0}, "client": {"epid": "PC-bench"}},
        "owner": {"uri": "uid:10001;tel=+8613900000001", "userId": "10001",
                  "mobile": "13900000001", "displayName": "Bench"},
        "runtime": {"logonState": 4, "connectionType": "0"}})";
    if (!kelhost::StartHost(options, error))
      return false;
    started_ = true;
    KeepFramework(kel::globalFrameworkV2()->GetFrameworkV1());
    return true;
  }

  // Renews the client, lets `prepare` register its handlers (on queue 2) and logs the
  // user on to the push service at `port`; false unless the logon is answered 200
  // within 10 s.
  static bool LogOn(uint16_t port,
                    const std::function<void(KelRCSClient&)>& prepare,
                    std::string* error) {
    LogonCode() = 0;
    kelhost::RunOnQueue(2, [port, &prepare] {
      KelRCSClient::Renew();
      KelRCSClient& client = KelRCSClient::Instance();
      if (prepare)
        prepare(client);
      KelLogonConnectArgs args;
      snprintf(args.userId, sizeof(args.userId), "%s", "10001");
      snprintf(args.host, sizeof(args.host), "%s", "127.0.0.1");
      args.port = port;
      args.token = new kel::KelString(kel::KelString::FromUTF8("bench-token"));
      client.Connect(&args, [](int code, const char*) { LogonCode() = code; });
    });
    for (int i = 0; i < 1000 && LogonCode() == 0; ++i)
      usleep(10000);
    if (LogonCode() != 200) {
      *error = "the logon was not answered 200";
      return false;
    }
    return true;
  }

 private:
  static std::atomic<int>& LogonCode() {
    static std::atomic<int> code{0};
    return code;
  }

  std::string dataRoot_;
  bool started_ = false;
};

}  // namespace kelbench
