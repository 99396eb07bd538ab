// The offline-message fetcher: asks the offline-message service for what the
// conversation summaries of server publishes announce.
//
// Threads: tasks are handed over on queue 2.
#pragma once

#include <stdint.h>

#include <string>

// One conversation (or, with an empty peer, the whole topic) to fetch.
struct OfflineFetchTask {
  int32_t count = 0;    // messages per page
  int32_t forward = 0;  // 1: from the oldest unread on
  std::string topic;
  std::string peer;
  int32_t attempts = 0;
};

class OfflineMsgFetcher {
 public:
  // The process's fetcher, built on first use.
  static OfflineMsgFetcher& Instance();
  // Queues a fetch; the fetcher keeps its own copy.
  void AddFecthPeerMsgTask(const OfflineFetchTask& task);

 private:
  OfflineMsgFetcher() = default;
};
