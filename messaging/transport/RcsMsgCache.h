// The received-message cache: the raw bytes of received batches, one file each,
// loaded again after a restart.
//
// Threads: writes come on the push SDK's worker (online publishes) and on queue 2
// (offline pages); loads and clearing run on queue 2.
#pragma once

#include <stdint.h>

#include "basekit/KelBuffer.h"

class RcsMsgCache {
 public:
  // The process's cache, built on first use.
  static RcsMsgCache& Instance();

  // Sets the user whose folder the cache uses; false when the folder cannot be made.
  bool SetCurrentUser(const char* userId);
  // Keeps the raw bytes of a server publish (kind 0) or of an offline page (kind 1)
  // as one file; 0 when kept, negative when not.
  int WriteOnlineMsgCache(int64_t maxMsgId, int count, const kel::KelBuffer* content);
  int WriteOfflineMsgCache(int64_t maxMsgId, int count, const kel::KelBuffer* content);
  // Loads every cache file of the user; answers 0.
  int LoadAllRecvedMsgCache();
  // Deletes every cache file whose id is not above `upToMsgId`; answers 0.
  int ClearRecvedMsgCache(int64_t upToMsgId);

 private:
  RcsMsgCache() = default;
};
