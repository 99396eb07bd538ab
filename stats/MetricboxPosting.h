// The posting side of the statistics publishers (CMetricboxBiz, CMetricboxUI): each
// operation formats what it carries on the caller's thread and posts it as a thread
// message to the statistics worker (StatsThread), which owns the cache files, the
// identification and the upload.
//
// Threads: any thread; nothing blocks beyond formatting one short text and posting it.
// Ownership: the caller's texts are borrowed for the call only. Each payload is made
// here with `new`; once PostThreadMessageW took it the worker owns it (and deletes it
// after handling, or when it is still queued as the worker ends); a refused post deletes
// it here. While the worker does not run (its published id is 0) every call is dropped:
// nothing is formatted, queued or kept for later.
#pragma once

#include "StatsThread.h"

namespace metricbox {

// An event code split as the unsigned 32-bit value it is: module = the top 8 bits, page
// = the next 8, action = the low 16.
struct EventCode {
  int module = 0;
  int page = 0;
  int action = 0;
};
EventCode SplitEventCode(int code);

// An event with custom parameter text (JSON members without braces; null: none), posted
// as `message`: kStatsAppendRecord to be cached, kStatsUploadNow to be uploaded at once.
void PostEvent(StatsThread& worker,
               StatsThreadMessage message,
               const EventCode& code,
               const wchar_t* params);
// An event with one custom key-value pair, posted to be cached. A null or empty key or
// value makes an empty record, which the worker writes nothing for.
void PostPairEvent(StatsThread& worker, int code, const wchar_t* key, const wchar_t* value);
// The client's network address (UTF-8; null counts as empty).
void PostNetworkAddress(StatsThread& worker, const char* address);
// A login; nothing is posted when either text is null or empty.
void PostLogin(StatsThread& worker, const char* account, const char* userId);
// An upload pass of every cache file.
void PostFlush(StatsThread& worker);

}  // namespace metricbox
