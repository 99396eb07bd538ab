#include "OfflineMsgFetcher.h"

// Until offline messages are fetched, tasks are dropped.

OfflineMsgFetcher& OfflineMsgFetcher::Instance() {
  static OfflineMsgFetcher fetcher;
  return fetcher;
}

void OfflineMsgFetcher::AddFecthPeerMsgTask(const OfflineFetchTask&) {}
