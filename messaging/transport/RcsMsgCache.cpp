#include "RcsMsgCache.h"

// Until batches are kept on disk, writes keep nothing and loads find nothing.

RcsMsgCache& RcsMsgCache::Instance() {
  static RcsMsgCache cache;
  return cache;
}

bool RcsMsgCache::SetCurrentUser(const char*) {
  return true;
}

int RcsMsgCache::WriteOnlineMsgCache(int64_t, int, const kel::KelBuffer* content) {
  return content ? 0 : -1000;
}

int RcsMsgCache::WriteOfflineMsgCache(int64_t, int, const kel::KelBuffer* content) {
  return content ? 0 : -1000;
}

int RcsMsgCache::LoadAllRecvedMsgCache() {
  return 0;
}

int RcsMsgCache::ClearRecvedMsgCache(int64_t) {
  return 0;
}
