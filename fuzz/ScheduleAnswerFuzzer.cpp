// The schedule server's answers on any bytes: the input's first byte picks the answer
// member (add, delete, query) and whether the HTTP status is 200, the rest is the body.
// Runs without a host (no history, no view, no usage counter). Nothing throws or
// aborts; the list changes only as the answers allow: an add adds at most its one
// entry, a delete only removes requested entries, a query only changes statuses of
// pending entries to sent (2) or failed (1).
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "bulkmsg/BulksendBiz.h"
#include "bulkmsg/ScheduleMsgData.h"
#include "http/IKelHttpService.h"

namespace {

void Check(bool condition) {
  if (!condition)
    __builtin_trap();
}

class Response : public IKelHttpResponse {
 public:
  Response(int status, int64_t length) : status_(status), length_(length) {}
  int GetStatusCode() override { return status_; }
  int64_t GetContentLength() override { return length_; }
  size_t GetHeaders(char* buffer, size_t size) override {
    if (buffer && size)
      buffer[0] = '\0';
    return 0;
  }

 private:
  int status_;
  int64_t length_;
};

ScheduleMsgInfo Entry(const std::string& uuid, const std::string& id, int status) {
  ScheduleMsgInfo entry;
  entry.uuid = uuid;
  entry.scheduleId = id;
  entry.status = status;
  return entry;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1)
    return 0;
  const int member = data[0] % 3;
  const bool ok = (data[0] & 0x80) == 0;
  const std::string body(reinterpret_cast<const char*>(data + 1), size - 1);

  CBulksendBiz* biz = CBulksendBiz::Instance();
  ScheduleMsgData& list = biz->ScheduleData();
  list.Clear();
  list.Set(Entry("u-1", "1001", 12));
  list.Set(Entry("u-2", "1002", 11));
  list.Set(Entry("u-3", "1003", 2));

  Response response(ok ? 200 : 500, static_cast<int64_t>(body.size()));
  KelHttpResult result;
  result.response = &response;
  result.body = body.c_str();
  result.state = kHttpStateCompleted;

  if (member == 0) {
    auto* context = new SetScheduleMsgContext();
    context->sendTime = 1766021400;
    context->record = std::make_unique<rcs::msg::SendMessageAck>();
    context->record->uuid = "u-new";
    context->record->kind = data[0] & 1;
    result.context = context;
    const int answer = biz->OnAddScheduleResponse(&result);
    Check(list.Size() == (answer == 0 ? 4u : 3u));
    ScheduleMsgInfo added;
    Check(list.Find("u-new", added) == (answer == 0));
    if (answer == 0)
      Check(added.status == 12 && added.scheduleTimestamp == 1766021400);
  } else if (member == 1) {
    result.context = new std::map<std::string, std::string>{{"1001", "u-1"}, {"1003", "u-3"}};
    biz->OnDeleteSchedulesResponse(&result);
    ScheduleMsgInfo kept;
    Check(list.Find("u-2", kept) && kept.status == 11);
    Check(list.Size() >= 1 && list.Size() <= 3);
  } else {
    biz->OnScheduleInfoResponse(&result);
    Check(list.Size() == 3);
    ScheduleMsgInfo entry;
    Check(list.Find("u-1", entry) &&
          (entry.status == 12 || entry.status == 2 || entry.status == 1));
    Check(list.Find("u-2", entry) &&
          (entry.status == 11 || entry.status == 2 || entry.status == 1));
    Check(list.Find("u-3", entry) && entry.status == 2);
  }
  // A null result and a missing context are refused.
  Check(biz->OnAddScheduleResponse(nullptr) == 1);
  result.context = nullptr;
  Check(biz->OnAddScheduleResponse(&result) == 1);
  Check(biz->OnDeleteSchedulesResponse(&result) == 1);
  return 0;
}
