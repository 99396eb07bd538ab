// The posting side of the statistics publishers (MetricboxPosting.h).
#include "MetricboxPosting.h"

#include <cstdint>
#include <memory>
#include <string>

#include "basekit/KelString.h"
#include "win32/WinUser.h"

namespace metricbox {
namespace {

// Hands the payload to the worker `threadId`; keeps (and so frees) it when refused.
template <class Payload>
void Post(DWORD threadId, StatsThreadMessage message, std::unique_ptr<Payload> payload) {
  // The pointer travels in wParam while `payload` still owns it. release() only lets go of
  // ownership and never reads the payload, so it does not matter if the worker has already deleted
  // it.
  if (PostThreadMessageW(threadId, message, reinterpret_cast<WPARAM>(payload.get()), 0))
    payload.release();  // the worker's from here on
}

}  // namespace

// Going through unsigned makes the shift bring in zeros when the top bit is set: 0x01020003 gives
// 1, 2, 3, and -1 gives 255, 255, 65535 instead of a negative module.
EventCode SplitEventCode(int code) {
  const uint32_t bits = static_cast<uint32_t>(code);
  EventCode split;
  split.module = static_cast<int>(bits >> 24);
  split.page = static_cast<int>((bits >> 16) & 0xFF);
  split.action = static_cast<int>(bits & 0xFFFF);
  return split;
}

void PostEvent(StatsThread& worker,
               StatsThreadMessage message,
               const EventCode& code,
               const wchar_t* params) {
  // The id is read once for both the check and the post. If the worker ends in between, the post
  // fails and Post frees the formatted text.
  const DWORD threadId = worker.GetThreadId();
  if (threadId == 0)
    return;
  Post(threadId, message,
       std::make_unique<kel::KelString>(
           worker.format_user_action(code.module, code.page, code.action, params)));
}

void PostPairEvent(StatsThread& worker, int code, const wchar_t* key, const wchar_t* value) {
  const DWORD threadId = worker.GetThreadId();
  if (threadId == 0)
    return;
  const EventCode split = SplitEventCode(code);
  Post(threadId, kStatsAppendRecord,
       std::make_unique<kel::KelString>(
           worker.format_user_action(split.module, split.page, split.action, key, value)));
}

void PostNetworkAddress(StatsThread& worker, const char* address) {
  const DWORD threadId = worker.GetThreadId();
  if (threadId == 0)
    return;
  Post(threadId, kStatsSetNetworkAddress,
       std::make_unique<kel::KelString>(kel::KelString::FromUTF8(address ? address : "")));
}

void PostLogin(StatsThread& worker, const char* account, const char* userId) {
  // Each pointer is tested before its first character is read.
  if (!account || !*account || !userId || !*userId)
    return;
  const DWORD threadId = worker.GetThreadId();
  if (threadId == 0)
    return;
  Post(threadId, kStatsLogin, std::make_unique<StatsLogin>(account, userId));
}

// No payload goes along, so a refused post leaves nothing to free. CollectPendingFiles handles the
// message.
void PostFlush(StatsThread& worker) {
  const DWORD threadId = worker.GetThreadId();
  if (threadId != 0)
    PostThreadMessageW(threadId, kStatsUploadPass, 0, 0);
}

}  // namespace metricbox
