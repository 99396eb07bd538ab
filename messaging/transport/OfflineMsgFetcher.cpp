/*
 * Drains messages that waited on the offline server, one conversation at a time, as a chain of
 * asynchronous HTTP requests. A queued task becomes a fetch. Its answer is parsed into records for
 * the sink, the fetched ids go into a delete request, and the delete's answer starts either
 * another fetch of the same conversation or the next task. Each answer is copied on the completion
 * thread and posted to queue 2, where one reused request object, the task list and the state
 * number are touched without a lock. SetCurrentUserId and SetServerBase must have supplied a valid
 * user id and an address before a URL can be built.
 */
#include "OfflineMsgFetcher.h"

#include "stats/public/IMetricboxBiz.h"

#include <inttypes.h>
#include <stdio.h>

#include <climits>
#include <memory>
#include <utility>

#include "HostDataAccess.h"
#include "KelRCSClient.h"
#include "RcsMsgCache.h"
#include "TransportLog.h"
#include "basekit/Logger.h"
#include "displayed_msg_data.h"
#include "framework/KelFrameworkV2.h"
#include "toolkit/HttpRequest.h"
#include "toolkit/KelFunctionalRunnable.h"
#include "toolkit/LogonHeaderRule.h"
#include "toolkit/TextConv.h"
#include "toolkit/TransportFileUtil.h"
#include "toolkit/UrlForLog.h"
#include "toolkit/UsageCount.h"
#include "win32/WinTime.h"

namespace {

const char kLogPrefix[] = "[离线消息拉取]";
const char* const kClientPrefix = kMqttLogTag;
const char kSfTopic[] = "SF";
// Used when the server settings name no offline-message server.
const char kBuiltInServerBase[] = "https://offline.kelmsg.cn";
// Counts requests, not retries: the first request and up to four repeats. Fetches and deletes both
// use it, each with the counter of its own task.
constexpr int kMaxAttempts = 5;
// The page size of a fetch that follows a delete; the first fetch of a conversation uses the count
// of the queued task.
constexpr int32_t kPageSize = 100;

// Decides whether a fetched page goes to the message cache: one record of these types is enough to
// have the whole page written.
bool IsChatType(int32_t type) {
  return type == 1 || type == 2 || type == 15;
}

// The topic as one path segment: URL-safe bytes kept, every other byte "%XX".
// Empty for an empty topic and for "." and "..", which would climb the path.
std::string EncodeTopic(const std::string& topic) {
  // The empty result is the callers' signal to build no URL at all.
  if (topic.empty() || topic == "." || topic == "..")
    return std::string();
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  // The byte must be unsigned: a UTF-8 byte such as 0xE7 would be negative in a signed char, and
  // the shift below would index outside kHex. Here it gives kHex[14] and kHex[7], so "%E7".
  for (unsigned char c : topic) {
    if (IsUrlSafeChar(c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    }
  }
  return out;
}

// The peer as the fetch URL carries it: blanks dropped, unsafe bytes "%XX", "=" as "%3D".
std::string EncodePeer(const std::string& peer) {
  // The encoder works on wide text, so the UTF-8 peer is widened first. A peer made only of blanks
  // comes out empty, which GetFetchPeerMsgUrl has to tell apart from a peer that was empty from
  // the start.
  std::wstring encoded = UrlEncodeDropSpace(Utf8ToWide(peer.c_str()).c_str());
  std::string out;
  for (wchar_t c : encoded) {
    if (c == L'=')
      out += "%3D";
    else
      out += static_cast<char>(c);  // plain ASCII after the encoding
  }
  return out;
}

bool IsClientConnected() {
  return KelRCSClient::Instance().IsConnected();
}

// A response copied off the HTTP completion thread, read on queue 2.
class CopiedResponse : public IKelHttpResponse {
 public:
  CopiedResponse(int status, const std::string& body) : status_(status), body_(body) {}
  int GetStatusCode() override { return status_; }
  int64_t GetContentLength() override { return static_cast<int64_t>(body_.size()); }
  // Response headers are not copied to queue 2, so this answers an empty text; code that handles a
  // copied answer cannot read them.
  size_t GetHeaders(char* buffer, size_t size) override {
    if (buffer && size > 0)
      buffer[0] = '\0';
    return 0;
  }

 private:
  int status_;
  // Borrowed, not copied: the string must outlive the response. OnCopiedAnswer meets this because
  // its shared pointer keeps the CopiedAnswer alive for the whole call.
  const std::string& body_;
};

}  // namespace

// One answer copied off the HTTP completion thread for queue 2: the parts of the
// result queue 2 reads, and the request's context (owned; freed with the copy when
// the host drops the posted call unrun).
struct OfflineMsgFetcher::CopiedAnswer {
  // Selects the handler and tells which of the two contexts may be set; the other one stays null.
  bool isFetch = true;
  // Stays false when the service answered with a null result, so that queue 2 can pass a null
  // result on to the handler.
  bool hasResult = false;
  int32_t error = 0;
  int32_t state = 0;
  bool hasResponse = false;
  int status = 0;
  std::string body;
  std::unique_ptr<FetchContext> fetch;
  std::unique_ptr<DeleteContext> remove;
};

namespace {

// HTTP completion thread: copies what queue 2 will read of the result.
std::shared_ptr<OfflineMsgFetcher::CopiedAnswer> CopyAnswer(KelHttpResult* result, bool isFetch) {
  auto copy = std::make_shared<OfflineMsgFetcher::CopiedAnswer>();
  copy->isFetch = isFetch;
  // A null result carries no context either, so the copy holds only its kind and will count as
  // belonging to the current connect.
  if (!result)
    return copy;
  copy->hasResult = true;
  copy->error = result->error;
  copy->state = result->state;
  if (isFetch)
    copy->fetch.reset(static_cast<OfflineMsgFetcher::FetchContext*>(result->context));
  else
    copy->remove.reset(static_cast<OfflineMsgFetcher::DeleteContext*>(result->context));
  // The copy owns the context from here on. Clearing the pointer leaves a single owner, so the
  // context cannot be freed a second time through the result.
  result->context = nullptr;
  if (result->response) {
    copy->hasResponse = true;
    copy->status = result->response->GetStatusCode();
    const int64_t length = result->response->GetContentLength();
    // The length is passed explicitly because a protobuf body may contain zero bytes, which would
    // end a C string early. A length of zero or less leaves the body empty.
    if (result->body && length > 0)
      copy->body.assign(result->body, static_cast<size_t>(length));
  }
  return copy;
}

}  // namespace

// Rebuilds a KelHttpResult from the copy, so that the response handlers need not know that the
// answer changed threads. The result, its response and its body are valid only during this call.
void OfflineMsgFetcher::OnCopiedAnswer(std::shared_ptr<CopiedAnswer> copy) {
  // The epoch in the context is the one current when the request was sent. An answer without a
  // context cannot be placed and is let through with the current epoch.
  const uint64_t epoch = copy->fetch    ? copy->fetch->epoch
                         : copy->remove ? copy->remove->epoch
                                        : epoch_;
  // An answer sent under epoch 4 and arriving under epoch 5 stops here: acting on it would change
  // the state of the new connect or deliver messages fetched for another user. Its context is
  // freed with the copy.
  if (epoch != epoch_) {
    LOG1("%s 丢弃上一次连接的请求返回", logPrefix_.ToUTF8().c_str());
    return;
  }
  CopiedResponse response(copy->status, copy->body);
  KelHttpResult result;
  result.error = copy->error;
  result.response = copy->hasResponse ? &response : nullptr;
  result.body = copy->body.c_str();
  result.state = copy->state;
  KelHttpResult* given = copy->hasResult ? &result : nullptr;
  if (copy->isFetch) {
    // Ownership goes back into the raw pointer, and the handler takes it up again in a unique_ptr
    // at its start. With a null result there is no context, so nothing is lost by the release.
    result.context = copy->fetch.release();
    FetchPeerMessagesResp(given);
  } else {
    result.context = copy->remove.release();
    DeletePeerMessagesResp(given);
  }
}

void RecordFetchRound(const wchar_t* params) {
  kel::KelFrameworkV2* framework = kel::globalFrameworkV2();
  // The cast answers null when a publisher of that name does not implement the interface, and the
  // event is then left out, as it is for null params.
  auto* metricbox = framework && params
                        ? dynamic_cast<IMetricboxBiz*>(framework->GetBizPublisher("Metricbox"))
                        : nullptr;
  if (metricbox)
    metricbox->RecordEvent(kOfflineRoundEvent, params);
}

// Tries each source in turn and treats an empty setting like a missing one, so the result is never
// empty.
std::string OfflineMessageServerBase() {
  IKelConfigData* config = GetConfigData();
  IKelServerConfig* server = config ? config->GetServerConfig() : nullptr;
  const char* base = server ? server->GetOfflineMessageServer() : nullptr;
  if (base && *base)
    return base;
  IKelClientConfig* client = config ? config->GetClientConfig() : nullptr;
  const char* fallback = client ? client->GetValue("defaultOfflineMessageServer") : nullptr;
  if (fallback && *fallback)
    return fallback;
  return kBuiltInServerBase;
}

// Keeps characters such as "/" or "?" out of the URL path, where the id is inserted without
// encoding. Only length and digits are checked: leading zeros pass, and so does a 19-digit number
// too large for a signed 64-bit integer.
bool IsValidOfflineUserId(const std::string& userId) {
  if (userId.empty() || userId.size() > 19)
    return false;
  for (char c : userId) {
    if (c < '0' || c > '9')
      return false;
  }
  return true;
}

OfflineMsgFetcher& OfflineMsgFetcher::Instance() {
  static OfflineMsgFetcher fetcher;
  return fetcher;
}

OfflineMsgFetcher::OfflineMsgFetcher() : logPrefix_(kel::KelString::FromUTF8(kLogPrefix)) {}

OfflineMsgFetcher::~OfflineMsgFetcher() = default;

void OfflineMsgFetcher::SetSink(OfflineFetchSink sink) {
  sink_ = std::move(sink);
}

void OfflineMsgFetcher::SetCurrentUserId(const char* userId) {
  const std::string id = userId ? userId : "";
  // A null id counts as the empty id, so going from a real user to null also empties the tasks. A
  // reconnect of the same user keeps them, and they wait until a task is added.
  if (id != userId_) {
    LOG1("%s Fetcher--更换了用户，清理之前的缓存，当前userId:%s", kLogPrefix, id.c_str());
    tasks_.clear();
  }
  userId_ = id;
  state_ = 0;
  // Whatever is still on its way belongs to the connect before this one.
  ++epoch_;
  DropRequest();
}

void OfflineMsgFetcher::SetServerBase(const std::string& base) {
  serverBase_ = base;
}

// The new task goes to the back and the front one is started, so after a reconnect an older
// waiting task may run before the one just added. In any state but 0 the task only waits;
// RunNextTask will reach it.
void OfflineMsgFetcher::AddFecthPeerMsgTask(const FetchTask& task) {
  LOG1("%s %s--AddFecthPeerMsgTask--添加一个离线拉取任务", kLogPrefix, task.peer.c_str());
  tasks_.push_back(task);
  if (state_ != 0)
    return;
  LOG1("%s %s--AddFecthPeerMsgTask--当前是准备就绪的状态，开始拉取", kLogPrefix, task.peer.c_str());
  FetchTask front = tasks_.front();
  tasks_.pop_front();
  FetchPeerMessages(&front);
}

void OfflineMsgFetcher::RunNextTask() {
  LOG1("%s RunNextTask", kLogPrefix);
  state_ = 0;
  if (!tasks_.empty()) {
    // Copied before the pop, which destroys the list's element. The local copy is enough, since
    // FetchPeerMessages stores its own copy in the request's context.
    FetchTask front = tasks_.front();
    tasks_.pop_front();
    FetchPeerMessages(&front);
    SendUsageCount("New_Msg_Pull_OfflineMsg");
    return;
  }
  LOG1("%s 当前已经拉取完成", kLogPrefix);
  ReportRound();
}

void OfflineMsgFetcher::ReportRound() {
  OfflineRoundCounters counters;
  if (sink_.takeCounters)
    counters = sink_.takeCounters();
  // Unsigned subtraction stays right when the tick count wraps past 32 bits: start 0xFFFFFF00 and
  // now 0x00000F00 differ by 0x1000, which is 4096 ms and is reported as 4 seconds.
  const uint32_t seconds = (GetTickCount() - counters.fetchStartTick) / 1000;
  kel::KelString params;
  params.Format(L"\"在线消息数\":%d,\"总消息条数\":%d,\"拉取时长\":\"%u 秒\"",
                counters.onlineMessageCount, counters.totalMessageCount, seconds);
  if (sink_.recordEvent)
    sink_.recordEvent(kOfflineRoundEvent, params.c_str());
  else
    RecordFetchRound(params.c_str());
  SendUsageCount("New_Msg_Clear_OfflineMsg_Dialog");
}

// The object is kept from one request to the next and made anew only after DropRequest, so callers
// reset it before each use.
IKelHttpRequest* OfflineMsgFetcher::EnsureRequest() {
  if (!request_) {
    if (IKelHttpService* service = GetKelHttpService())
      request_ = service->CreateRequest();
  }
  return request_;
}

void OfflineMsgFetcher::DropRequest() {
  if (!request_)
    return;
  // A request still on its way is freed by the service once its answer was handled.
  if (IKelHttpService* service = GetKelHttpService())
    service->ReleaseRequest(request_);
  request_ = nullptr;
}

// Needs a request object that was just reset. On true the context belongs to the answer; on false
// it is still the caller's, who must delete it, and request_ is null.
bool OfflineMsgFetcher::SendRequest(const std::string& url,
                                    int method,
                                    bool protobuf,
                                    void (OfflineMsgFetcher::*handler)(KelHttpResult*),
                                    void* context) {
  char header[kLogonHeaderBufferSize];
  if (ReadLogonHeader(header)) {
    if (IsLogonHeaderAllowed(url.c_str()))
      request_->AddHeader(header, kHttpHeaderFlag);
    else
      LOG2("%s logon header left out: the server settings do not name the offline-message server",
           kLogPrefix);
  }
  // Runs whether or not the header was read or added, so the logon secret does not stay behind in
  // stack memory.
  WipeSecret(header, sizeof header);
  if (protobuf)
    request_->AddHeader("Accept-Encoding: protobuf", kHttpHeaderFlag);
  auto* callback = new CHttpCallback<OfflineMsgFetcher>(this, handler, false, false);
  if (request_->Send(url.c_str(), method, callback, context))
    return true;
  // Refused: the service deleted the callback; the request is not used again.
  DropRequest();
  return false;
}

int OfflineMsgFetcher::FetchPeerMessages(const FetchTask* task) {
  if (!task)
    return -1;
  if (!IsClientConnected()) {
    LOG1("%s %s--拉取离线消息，已经掉线了，返回不处理", kLogPrefix, task->peer.c_str());
    return -2;
  }
  if (!EnsureRequest()) {
    LOG1("%s%s--拉取离线消息，初始化http请求失败", kLogPrefix, task->peer.c_str());
    return -3;
  }
  request_->Reset();
  const std::string url = GetFetchPeerMsgUrl(*task).ToUTF8();
  if (url.empty()) {
    LOG1("%s%s--拉取离线消息，获取url地址失败", kLogPrefix, task->peer.c_str());
    return -4;
  }
  // Holds a copy of the task, because the caller's task is a local or part of an older context
  // that is freed before the answer arrives.
  auto* context = new FetchContext{*task, epoch_};
  if (!SendRequest(url, kHttpGet, true, &OfflineMsgFetcher::OnFetchAnswer, context)) {
    delete context;
    LOG1("%s%s--拉取离线消息，初始化http请求失败", kLogPrefix, task->peer.c_str());
    return -3;
  }
  // Set only once the request was accepted. The answer is posted to queue 2, where this code is
  // running, so it cannot be handled before the state is 1. The early returns above leave the
  // state as it was.
  state_ = 1;
  return 0;
}

void OfflineMsgFetcher::OnFetchAnswer(KelHttpResult* result) {
  // CopyAnswer runs here, as an argument, before anything is posted: the service's result is read
  // on its own thread and does not have to outlive this callback.
  kel::PostMemberCall(2, this, &OfflineMsgFetcher::OnCopiedAnswer, CopyAnswer(result, true));
}

void OfflineMsgFetcher::OnDeleteAnswer(KelHttpResult* result) {
  kel::PostMemberCall(2, this, &OfflineMsgFetcher::OnCopiedAnswer, CopyAnswer(result, false));
}

int OfflineMsgFetcher::FetchPeerMessagesResp(KelHttpResult* result) {
  const bool connected = IsClientConnected();
  const uint32_t arrived = GetTickCount();
  GetMessagesResult answer;
  std::string peer;
  // Frees the context on every way out, including the early return of a retry.
  std::unique_ptr<FetchContext> context(result ? static_cast<FetchContext*>(result->context)
                                               : nullptr);
  if (result)
    result->context = nullptr;
  bool abandoned = false;
  if (context) {
    FetchTask& task = context->task;
    peer = task.peer;
    const int status = result->response ? result->response->GetStatusCode() : 0;
    if (!connected) {
      LOG1("%s %s--FetchPeerMessages请求返回，已经离线，离线消息拉取中止", kLogPrefix,
           peer.c_str());
      abandoned = true;
    } else if (result->error != 0 || !result->response || (status != 200 && status != 204)) {
      state_ = 2;
      ++task.attempts;
      // The fourth failure makes attempts 4 and sends a fifth request; when that fails too,
      // attempts is 5 and the state stays 2, so added tasks only wait. The retry returns early so
      // that held records are not flushed while the page may still come.
      if (task.attempts < kMaxAttempts) {
        LOG1("%s %s--FetchPeerMessages请求失败，尝试次数为:%d，继续重试", kLogPrefix, peer.c_str(),
             task.attempts);
        DropRequest();
        FetchPeerMessages(&task);
        return 0;
      }
      LOG2("%s %s--FetchPeerMessages请求失败，尝试次数为:%d，等待下次连接", kLogPrefix,
           peer.c_str(), task.attempts);
    } else {
      // State 3 lasts through the delete that follows, so a task added meanwhile does not start a
      // second request on the shared object. A body that cannot be parsed leaves the state here as
      // well.
      state_ = 3;
      const int64_t length = result->response->GetContentLength();
      std::string body;
      if (result->body && length > 0)
        body.assign(result->body, static_cast<size_t>(length));
      if (ParseGetMessagesResult(peer, body, answer)) {
        // Without ids there is nothing to delete and so no delete answer to carry the chain on;
        // the next task has to be started from here.
        if (!answer.ids.empty()) {
          LOG1("%s %s--FetchPeerMessages请求成功，拉取到消息条数：%d，执行删除操作", kLogPrefix,
               peer.c_str(), answer.count);
          DeleteTask next;
          next.topic = task.topic;
          next.peer = task.peer;
          next.hasMore = answer.hasMore;
          next.ids = answer.ids;
          DeletePeerMessages(&next);
        } else {
          state_ = 0;
          RunNextTask();
        }
      }
    }
  } else if (!connected) {
    abandoned = true;
  }
  if (abandoned) {
    LOG1("%s %s--FetchPeerMessages请求返回，但有异常发生，code: %d, hasMore:%d, 拉取下一个会话消息",
         kLogPrefix, peer.c_str(), answer.code, answer.hasMore);
    DropRequest();
    RunNextTask();
  }
  // The answer keeps its defaults when no body was parsed, so this also runs for an abandoned or
  // given-up fetch, with lastMsgId 0, and dispatches what earlier pages left held. With more
  // waiting, the records stay held so that the conversation is dispatched in one go.
  if (answer.hasMore == 0) {
    LOG1("%s %s--FetchPeerMessages请求返回，消息拉取完成，准备分发消息，code: %d, hasMore:%d",
         kLogPrefix, peer.c_str(), answer.code, answer.hasMore);
    if (sink_.flushPeer)
      sink_.flushPeer(peer, answer.lastMsgId);
    LOG1("%s Parse and Dispatched %d Messages, used:%d ms", kClientPrefix, answer.count,
         static_cast<int>(GetTickCount() - arrived));
  }
  return 0;
}

bool OfflineMsgFetcher::ParseGetMessagesResult(const std::string& peer,
                                               const std::string& body,
                                               GetMessagesResult& out) {
  // An empty body (a 204) is the empty result: every member absent.
  rly_proto* message = nullptr;
  if (!body.empty()) {
    // The deserializer takes its length as an int, which a larger body would overflow in the cast.
    if (body.size() > static_cast<size_t>(INT_MAX))
      return false;
    message =
        rly_proto_deserialize("GetMessagesResult", body.data(), static_cast<int>(body.size()));
    if (!message) {
      LOG2("%s %s--ParseGetMessagesResult 返回内容不是GetMessagesResult，长度:%d", kClientPrefix,
           peer.c_str(), static_cast<int>(body.size()));
      return false;
    }
  }
  int32_t count = 0;
  if (message) {
    rly_proto_get_integer(message, "code", 0, &out.code);
    const char* reason = rly_proto_get_string(message, "reason", 0);
    out.reason = reason ? reason : "";
    rly_proto_get_integer(message, "hasMore", 0, &out.hasMore);
    rly_proto_get_long(message, "lastMsgId", 0, &out.lastMsgId);
    rly_proto_get_size(message, "messages", &count);
  }
  out.count = count;
  LOG1("%s %s--ParseGetMessagesResult Recved %d Messages,\tpeerUri:%s,\tlastMsgId:%" PRId64
       ",\tcode:%d,\treason:%s\thasMore:%d\t",
       kClientPrefix, peer.c_str(), count, peer.c_str(), out.lastMsgId, out.code,
       out.reason.c_str(), out.hasMore);

  // Nothing is deleted on the server unless its record can be delivered.
  const bool deliverable = sink_.parseMessage && sink_.holdMessage;
  if (count > 0 && !deliverable)
    LOG2("%s %s--ParseGetMessagesResult 无法分发消息，不删除服务器上的消息", kClientPrefix,
         peer.c_str());
  bool chat = false;
  for (int32_t i = 0; deliverable && i < count; ++i) {
    rly_proto* element = rly_proto_get_proto(message, "messages", i);
    if (!element) {
      LOG2("%s %s--ParseGetMessagesResult 第%d条消息无法读取，跳过", kClientPrefix, peer.c_str(),
           i);
      continue;
    }
    int64_t msgId = 0;
    rly_proto_get_long(element, "msgId", 0, &msgId);
    // The id is collected before the record is built, so a message that yields no record, such as
    // a repeat, is still deleted and does not come back with the next page. One without a positive
    // id is handed on but not deleted.
    if (msgId > 0)
      out.ids.insert(msgId);
    else
      LOG2("%s %s--ParseGetMessagesResult 消息id无效:%" PRId64 "，不删除", kClientPrefix,
           peer.c_str(), msgId);
    rcs::msg::RecvMessageInfo* record = sink_.parseMessage(kSfTopic, element);
    // Comes after parseMessage, which answers null for a repeat: an id noted beforehand could make
    // its own message look like one.
    if (sink_.markReceived)
      sink_.markReceived(kSfTopic, msgId);
    if (!record) {
      LOG1("%s %s--ParseGetMessagesResult 消息没有生成记录, msgId:%" PRId64, kClientPrefix,
           peer.c_str(), msgId);
      continue;
    }
    if (IsChatType(record->messageType))
      chat = true;
    if (sink_.handleReport)
      sink_.handleReport(record);
    else
      DisplayNotData::Instance().handle_new_displayed_status_msg(record);
    // Must stay the last use of the record, since the sink owns it from here; its type and read
    // report are therefore dealt with above.
    sink_.holdMessage(record);
  }
  // The raw body is kept whole, so one chat record among 100 messages caches all 100. A page whose
  // messages gave no chat record, for example only repeats, is not written.
  if (chat) {
    kel::KelBuffer content(body.data(), body.size());
    if (sink_.writeCache)
      sink_.writeCache(out.lastMsgId, count, &content);
    else
      RcsMsgCache::Instance().WriteOfflineMsgCache(out.lastMsgId, count, &content);
  }
  state_ = 3;
  return true;
}

int OfflineMsgFetcher::DeletePeerMessages(const DeleteTask* task) {
  if (!task)
    return -1;
  if (!IsClientConnected()) {
    LOG1("%s %s--删除离线消息，已经掉线了，不处理", kLogPrefix, task->peer.c_str());
    return -2;
  }
  if (!EnsureRequest()) {
    LOG1("%s %s--删除离线消息，初始化http请求失败", kLogPrefix, task->peer.c_str());
    return -3;
  }
  request_->Reset();
  const std::string url = GetDeletePeerMsgUrl(*task).ToUTF8();
  if (url.empty())
    return -4;
  // Carries the ids as well, so that a failed delete can be repeated from its own context without
  // fetching again.
  auto* context = new DeleteContext{*task, epoch_};
  if (!SendRequest(url, kHttpDelete, false, &OfflineMsgFetcher::OnDeleteAnswer, context)) {
    delete context;
    LOG1("%s %s--删除离线消息，初始化http请求失败", kLogPrefix, task->peer.c_str());
    return -3;
  }
  return 0;
}

int OfflineMsgFetcher::DeletePeerMessagesResp(KelHttpResult* result) {
  if (!result) {
    LOG1("%s--DeleteMsg请求回掉参数失败，返回", kLogPrefix);
    return -1;
  }
  std::unique_ptr<DeleteContext> context(static_cast<DeleteContext*>(result->context));
  result->context = nullptr;
  if (!context) {
    LOG1("%s DeleteMsg请求回掉上下文参数失败，返回", kLogPrefix);
    return -1;
  }
  DeleteTask& task = context->task;
  if (!IsClientConnected()) {
    LOG1("%s %s--删除离线消息返回，已经掉线了，不处理后续逻辑", kLogPrefix, task.peer.c_str());
    return 0;
  }
  // Only a transport failure is retried here; an HTTP status, whatever its value, is judged
  // further down. After the fifth failure no further request is sent and the state stays 3 until
  // the next connect.
  if (!result->response || result->error != 0) {
    ++task.attempts;
    if (task.attempts < kMaxAttempts) {
      LOG1("%s %s--DeleteMsg请求失败，尝试次数为:%d，继续重试", kLogPrefix, task.peer.c_str(),
           task.attempts);
      DropRequest();
      DeletePeerMessages(&task);
    } else {
      LOG2("%s %s--DeleteMsg请求失败，尝试次数为:%d，等待下次连接", kLogPrefix, task.peer.c_str(),
           task.attempts);
    }
    return 0;
  }
  const int status = result->response->GetStatusCode();
  // A 200 leads to another fetch even when hasMore was 0, and a fetch without ids then moves on to
  // the next task. A 204 fetches again only if the page said more was waiting; otherwise the
  // conversation is done.
  if (status == 200 || (status == 204 && task.hasMore)) {
    LOG1("%s %s--DeleteMsg请求返回成功，statusCode:%d, hasMore:%d, 继续拉取当前会话消息",
         kLogPrefix, task.peer.c_str(), status, task.hasMore);
    // A new task with attempts at 0, so each page has its own five tries.
    FetchTask again;
    again.count = kPageSize;
    again.forward = 1;
    again.topic = task.topic;
    again.peer = task.peer;
    FetchPeerMessages(&again);
  } else {
    LOG1("%s %s--DeleteMsg请求返回成功，statusCode:%d, hasMore:%d, 拉取下一个会话消息", kLogPrefix,
         task.peer.c_str(), status, task.hasMore);
    RunNextTask();
  }
  return 0;
}

kel::KelString OfflineMsgFetcher::GetFetchPeerMsgUrl(const FetchTask& task) {
  if (serverBase_.empty() || !IsValidOfflineUserId(userId_)) {
    LOG2("%s %s--拉取离线消息，没有服务器地址或用户id不是1到19位数字", kLogPrefix,
         task.peer.c_str());
    return kel::KelString();
  }
  const std::string topic = EncodeTopic(task.topic);
  const std::string peer = EncodePeer(task.peer);
  // A peer that was given but encodes to nothing must be refused: without the peer parameter the
  // request would cover the whole topic instead of one conversation.
  if (topic.empty() || (!task.peer.empty() && peer.empty())) {
    LOG2("%s %s--拉取离线消息，topic或会话无法放入url", kLogPrefix, task.peer.c_str());
    return kel::KelString();
  }
  char query[160];
  // The fixed text is 56 characters and two 32-bit numbers add at most 22, so the buffer is large
  // enough. User 42 with topic "SF", count 100 and forward 1 gives
  // "/messages-offline/42/PC/SF?count=100&forward=1" followed by the fixed parameters.
  snprintf(query, sizeof query, "?count=%d&forward=%d&encoding=protobuf&exts=pctxt,at,exvcard",
           task.count, task.forward);
  std::string url = serverBase_ + "/messages-offline/" + userId_ + "/PC/" + topic + query;
  if (!peer.empty())
    url += "&peer=" + peer;
  LOG1("%s %s--生成离线消息拉取url:%s", kLogPrefix, task.peer.c_str(),
       UrlForLog(url.c_str()).c_str());
  return kel::KelString::FromUTF8(url.c_str());
}

kel::KelString OfflineMsgFetcher::GetDeletePeerMsgUrl(const DeleteTask& task) {
  const std::string topic = EncodeTopic(task.topic);
  // Empty ids are refused because the loop below would add nothing and pop_back would then cut off
  // the "=" of the parameter.
  if (serverBase_.empty() || !IsValidOfflineUserId(userId_) || topic.empty() || task.ids.empty()) {
    LOG2("%s %s--删除离线消息，无法生成url", kLogPrefix, task.peer.c_str());
    return kel::KelString();
  }
  std::string url = serverBase_ + "/messages-offline/" + userId_ + "/PC/" + topic + "?id=";
  // The set yields each id once, in ascending order: 7 and 5 become "5,7," and then "5,7" once the
  // last comma is gone. The peer is not part of this URL; topic and ids alone name what is
  // deleted.
  for (int64_t id : task.ids) {
    char number[32];
    snprintf(number, sizeof number, "%" PRId64 ",", id);
    url += number;
  }
  url.pop_back();  // the final comma
  LOG1("%s %s--生成Delete离线消息url:%s", kLogPrefix, task.peer.c_str(),
       UrlForLog(url.c_str()).c_str());
  return kel::KelString::FromUTF8(url.c_str());
}
