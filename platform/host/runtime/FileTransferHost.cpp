// The SIP-C service and client stand-ins, posted events and ForwardV1Event.
#include "platform/host/runtime/FileTransferHost.h"

#include <atomic>
#include <cstring>
#include <cwchar>
#include <memory>

#include "basekit/KelRunnable.h"
#include "basekit/KelString.h"
#include "framework/KelLayerComponents.h"
#include "platform/host/runtime/Runtime.h"

// Answers SIP-C requests from a scripted queue, runs posted events on a queue's loop, and records
// what was sent, posted or forwarded. Most functions reach their state through Host() and do
// nothing, or report failure, when no host runs; forwarded events sit in a process-wide record
// that needs no host. The Take functions return a record's content and empty it. Event and forward
// handlers are copied under the lock and called after it is released, so they may call back into
// these functions.
IKelSipcNameValue::~IKelSipcNameValue() = default;
IKelSipcMessage::~IKelSipcMessage() = default;
IKelSipcService::~IKelSipcService() = default;
IKelSipcClient::~IKelSipcClient() = default;

namespace kelhost {

namespace {

// Upper bound of each record kept through Keep: the 1025th item pushes out the oldest, so a record
// nobody takes cannot grow without end.
constexpr size_t kKept = 1024;

template <class T>
void Keep(std::deque<T>& list, T item) {
  if (list.size() == kKept)
    list.pop_front();
  list.push_back(std::move(item));
}

// The size counts the terminator: "hello" into a buffer of 4 gives "hel" and a NUL, and a size of
// 1 gives an empty text. A null buffer or a size below 1 writes nothing.
void Copy(const std::string& text, char* buffer, int size) {
  if (!buffer || size < 1)
    return;
  const size_t n =
      text.size() < static_cast<size_t>(size - 1) ? text.size() : static_cast<size_t>(size - 1);
  memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
}

// A request's text form, read through its own interface.
std::string WireText(IKelSipcRequest* request) {
  // The 64 extra bytes leave room beyond the header and body lengths the request reports, and also
  // serve as the size when the sum is not positive.
  const int length = request->GetHeaderTextLength() + request->GetBodyLength() + 64;
  std::string buffer(static_cast<size_t>(length > 0 ? length : 64), '\0');
  request->ToString(&buffer[0], static_cast<int>(buffer.size()));
  // Cuts the zero-filled rest. The string's own terminator stops strlen even if the request filled
  // the whole buffer.
  buffer.resize(strlen(buffer.c_str()));
  return buffer;
}

// A scripted answer as the host's response: status and body; no headers.
class SipcResponseStandIn : public IKelSipcResponse {
 public:
  // Keeps its own copy of the answer, because SendAndWait's is a local that ends with the call.
  explicit SipcResponseStandIn(const SipcAnswer& answer) : answer_(answer) {}
  IKelSipcCallIdHeader* GetCallIdHeader() override { return nullptr; }
  IKelSipcContentLengthHeader* GetContentLengthHeader() override { return nullptr; }
  IKelSipcContentTypeHeader* GetContentTypeHeader() override { return nullptr; }
  IKelSipcCSeqHeader* GetCSeqHeader() override { return nullptr; }
  IKelSipcFromHeader* GetFromHeader() override { return nullptr; }
  IKelSipcSourceHeader* GetSourceHeader() override { return nullptr; }
  IKelSipcSNHeader* GetSNHeader() override { return nullptr; }
  IKelSipcToHeader* GetToHeader() override { return nullptr; }
  IKelSipcDateHeader* GetDateHeader() override { return nullptr; }
  IKelSipcWWWAuthenticateHeader* GetWWWAuthenticateHeader() override { return nullptr; }
  IKelSipcEventHeader* GetEventHeader() override { return nullptr; }
  IKelSipcAuthorizationHeader* GetAuthorizationHeader() override { return nullptr; }
  IKelSipcALHeader* GetALHeader() override { return nullptr; }
  IKelSipcRequireHeader* GetRequireHeader() override { return nullptr; }
  IKelSipcResourceOptionHeader* GetResourceOptionHeader() override { return nullptr; }
  IKelSipcExpiresHeader* GetExpiresHeader() override { return nullptr; }
  IKelSipcSupportedHeader* GetSupportedHeader() override { return nullptr; }
  IKelSipcMessageIDHeader* GetMessageIDHeader() override { return nullptr; }
  IKelSipcRTHeader* GetRTHeader() override { return nullptr; }
  IKelSipcSessionIDHeader* GetSessionIDHeader() override { return nullptr; }
  IKelSipcRBHeader* GetRBHeader() override { return nullptr; }
  int IsRequest() override { return 0; }
  // The response takes the header over; as it keeps none, it deletes it at once, and the caller
  // must not use it afterwards.
  void AddHeader(IKelSipcHeader* header) override { delete header; }
  void SetBody(const char* utf8) override { answer_.body = utf8 ? utf8 : ""; }
  void GetStartLine(char* buffer, int size) override {
    Copy("SIP-C/4.0 " + std::to_string(answer_.status), buffer, size);
  }
  // A script can announce a length that differs from the body. With a body of 5 bytes, kBodyLength
  // reports 5, while a declaredLength of 9 reports 9 and GetBody still copies only the 5.
  int GetBodyLength() override {
    return answer_.declaredLength != SipcAnswer::kBodyLength
               ? answer_.declaredLength
               : static_cast<int>(answer_.body.size());
  }
  void GetBody(char* buffer, int size) override { Copy(answer_.body, buffer, size); }
  int GetHeaderTextLength() override { return 0; }
  void GetHeaderText(char* buffer, int size) override { Copy(std::string(), buffer, size); }
  void ToString(char* buffer, int size) override { Copy(answer_.body, buffer, size); }
  bool HasHeaderValue(const char*, const char*) override { return false; }
  int GetStatusCode() override { return answer_.status; }

 private:
  SipcAnswer answer_;
};

std::atomic<bool> g_frameworkModuleAbsent{false};

struct ForwardRecords {
  std::mutex lock;
  std::deque<ForwardedEvent> calls;
  ForwardHandler handler;
};

// The record is created on first use and never deleted, so an event forwarded while the process
// shuts down still finds a live lock.
ForwardRecords& Forwards() {
  static ForwardRecords* records = new ForwardRecords;
  return *records;
}

FileTransferHost* Host() {
  Runtime* rt = Rt();
  return rt ? rt->fileTransfer.get() : nullptr;
}

}  // namespace

// A missing setting becomes an empty text, so the caller never gets null; GetFromUri does the
// same.
const char* SipcServiceStandIn::GetDomain() {
  const char* domain = rt_.config.client.table.Get("sipcDomain");
  return domain ? domain : "";
}

const char* SipcServiceStandIn::GetFromUri() {
  const char* address = rt_.owner.owner.table.Get("sipcAddress");
  return address ? address : "";
}

// Draws from the same counter as the client's NextCallId, so the two never hand out the same id
// within one host. The first id is 1.
int SipcServiceStandIn::NextCallId() {
  FileTransferHost& host = *rt_.fileTransfer;
  std::lock_guard<std::mutex> guard(host.lock);
  return ++host.nextCallId;
}

// Returns 0 on success and 1 on failure. The response pointer is cleared first, so it is null
// after each failure; on success the new response is left to the caller to free. With the answers
// {status 200, fails} queued, the first call returns 0, the second 1, and a third 1 because the
// queue is empty.
int SipcServiceStandIn::SendAndWait(IKelSipcRequest* request, IKelSipcResponse** response) {
  if (response)
    *response = nullptr;
  if (!request)
    return 1;
  SipcRequestRecord record;
  record.waited = true;
  // Done before the lock is taken, because WireText calls into the request's own code.
  record.text = WireText(request);
  FileTransferHost& host = *rt_.fileTransfer;
  std::unique_lock<std::mutex> guard(host.lock);
  // Recorded before the wait, so TakeSipcRequests can show a request whose send is still blocked.
  Keep(host.requests, std::move(record));
  ++host.waiting;
  // The wait gives up the mutex while it sleeps, so other calls can queue answers or unblock. It
  // passes straight through when nothing is blocked, and the predicate sends a thread back to
  // sleep after a wake-up that changed nothing.
  host.unblocked.wait(guard, [&] { return !host.blocked || host.stopping; });
  --host.waiting;
  // An empty queue fails at once and does not wait for an answer. The stopping test also fails a
  // send that wakes after Stop when an answer was queued in between.
  if (host.answers.empty() || host.stopping)
    return 1;
  const SipcAnswer answer = host.answers.front();
  host.answers.pop_front();
  // A failing answer has already left the queue, so the next send gets the one after it.
  if (answer.fails)
    return 1;
  if (response)
    *response = new SipcResponseStandIn(answer);
  return 0;
}

// The return value is a status, not the id, which goes out through callId. The counter moves on
// even when callId is null.
int SipcClientStandIn::NextCallId(int, int* callId) {
  FileTransferHost* host = Host();
  if (!host)
    return 1;
  std::lock_guard<std::mutex> guard(host->lock);
  ++host->nextCallId;
  if (callId)
    *callId = host->nextCallId;
  return 0;
}

// Unlike the service's SendAndWait, this neither blocks nor uses up a scripted answer: it records
// the request and returns the code set by SetSipcClientAnswer.
int SipcClientStandIn::SendRequest(int handle, IKelSipcRequest* request, int) {
  FileTransferHost* host = Host();
  if (!host || !request)
    return 1;
  SipcRequestRecord record;
  record.handle = handle;
  record.text = WireText(request);
  std::lock_guard<std::mutex> guard(host->lock);
  Keep(host->requests, std::move(record));
  return host->clientAnswer;
}

void FileTransferHost::Stop() {
  std::lock_guard<std::mutex> guard(lock);
  // Set under the lock, so a sender cannot miss it between testing the predicate and going to
  // sleep. Nothing here resets it, so later sends on this host fail too.
  stopping = true;
  answers.clear();
  unblocked.notify_all();
}

namespace {

// A posted event as one work item of the queue's loop: it owns the message and its
// arguments, records and hands them to the event handler when it runs, and frees them
// when the loop deletes it (after the run, or unrun when the loop drops it).
class PostedEventRunnable : public kel::KelRunnable {
 public:
  PostedEventRunnable(int queue, KelMessage* message, void (*release)(void*))
      : queue_(queue), message_(message), release_(release) {}
  ~PostedEventRunnable() override {
    if (release_ && message_->payload)
      release_(message_->payload);
    // Cleared after the release so that FreeMessage does not meet a pointer to arguments already
    // freed.
    message_->payload = nullptr;
    message_->payloadSize = 0;
    FreeMessage(message_);
  }
  PostedEventRunnable(const PostedEventRunnable&) = delete;
  PostedEventRunnable& operator=(const PostedEventRunnable&) = delete;

  // The message and arguments stay owned by this item, so the handler may use them only during the
  // call.
  void OnRunning() override {
    FileTransferHost* h = Host();
    if (!h)
      return;
    PostedEvent record;
    record.queue = queue_;
    // The record holds the registry's address as a plain number and only whether arguments were
    // there, since the message is freed after the run.
    record.registry = reinterpret_cast<intptr_t>(message_->layerRegistry);
    record.targetModule = message_->targetModule;
    record.messageId = message_->messageId;
    record.hasArguments = message_->payload != nullptr;
    EventHandler handler;
    {
      std::lock_guard<std::mutex> guard(h->lock);
      Keep(h->events, record);
      handler = h->eventHandler;
    }
    if (handler)
      handler(*message_, static_cast<KelEventArgs*>(message_->payload));
  }

 private:
  const int queue_;
  KelMessage* const message_;
  void (*const release_)(void*);
};

}  // namespace

// True means the loop accepted the item, not that the event ran. For a null message nothing is
// taken over and release is not called.
bool PostEventToQueue(int queue, KelMessage* message, void (*release)(void*)) {
  if (!message)
    return false;
  // The host owns the message and its arguments from here on, whatever happens.
  auto* runnable = new PostedEventRunnable(queue, message, release);
  MessageLoop* loop = QueueLoop(queue);
  if (!loop || !Host()) {
    // The item's destructor frees the message and its arguments, so a refused post needs no
    // clean-up of its own.
    delete runnable;
    return false;
  }
  return loop->PostRunnable(runnable);  // deletes it when it refuses
}

std::vector<PostedEvent> TakePostedEvents() {
  FileTransferHost* host = Host();
  if (!host)
    return {};
  std::lock_guard<std::mutex> guard(host->lock);
  std::vector<PostedEvent> out(host->events.begin(), host->events.end());
  host->events.clear();
  return out;
}

void SetEventHandler(EventHandler handler) {
  FileTransferHost* host = Host();
  if (!host)
    return;
  std::lock_guard<std::mutex> guard(host->lock);
  host->eventHandler = std::move(handler);
}

std::vector<ForwardedEvent> TakeForwardedEvents() {
  ForwardRecords& f = Forwards();
  std::lock_guard<std::mutex> guard(f.lock);
  std::vector<ForwardedEvent> out(f.calls.begin(), f.calls.end());
  f.calls.clear();
  return out;
}

void SetForwardHandler(ForwardHandler handler) {
  ForwardRecords& f = Forwards();
  std::lock_guard<std::mutex> guard(f.lock);
  f.handler = std::move(handler);
}

void SetFrameworkV2ModuleAbsent(bool absent) {
  g_frameworkModuleAbsent.store(absent);
}

bool FrameworkV2ModulePresent() {
  return !g_frameworkModuleAbsent.load();
}

// Runs the handler on the calling thread, before returning, with the caller's own pointers. The
// result is 0 whether or not a handler is set; only a null listener gives 1.
int ForwardV1EventStandIn(const KelEventListener* listener, KelEventArgs* arguments) {
  if (!listener)
    return 1;
  ForwardedEvent record;
  record.messageId = listener->messageId;
  record.moduleId = listener->moduleId;
  // Reads at most 64 units, so a name that fills its field without a terminator is still read
  // within bounds.
  record.name = kel::KelString(std::wstring(listener->name, wcsnlen(listener->name, 64))).ToUTF8();
  record.hasArguments = arguments != nullptr;
  ForwardHandler handler;
  {
    ForwardRecords& f = Forwards();
    std::lock_guard<std::mutex> guard(f.lock);
    Keep(f.calls, record);
    handler = f.handler;
  }
  if (handler)
    handler(*listener, arguments);
  return 0;
}

// Does not wake a blocked send. Queue the answer before the send, or while it is blocked, since an
// unblocked send with an empty queue fails at once.
void QueueSipcAnswer(const SipcAnswer& answer) {
  FileTransferHost* host = Host();
  if (!host)
    return;
  std::lock_guard<std::mutex> guard(host->lock);
  host->answers.push_back(answer);
}

std::vector<SipcRequestRecord> TakeSipcRequests() {
  FileTransferHost* host = Host();
  if (!host)
    return {};
  std::lock_guard<std::mutex> guard(host->lock);
  std::vector<SipcRequestRecord> out(host->requests.begin(), host->requests.end());
  host->requests.clear();
  return out;
}

void SetSipcBlocked(bool blocked) {
  FileTransferHost* host = Host();
  if (!host)
    return;
  std::lock_guard<std::mutex> guard(host->lock);
  host->blocked = blocked;
  // Also wakes the senders when blocking is switched on; they test the predicate and sleep again.
  host->unblocked.notify_all();
}

int BlockedSipcSends() {
  FileTransferHost* host = Host();
  if (!host)
    return 0;
  std::lock_guard<std::mutex> guard(host->lock);
  // After unblocking, waiting drops only as each thread gets the lock back. With two senders just
  // released it may still be 2, but the answer here is already 0.
  return host->blocked ? host->waiting : 0;
}

void SetSipcClientAnswer(int answer) {
  FileTransferHost* host = Host();
  if (!host)
    return;
  std::lock_guard<std::mutex> guard(host->lock);
  host->clientAnswer = answer;
}

void SetSipcClientAbsent(bool absent) {
  Runtime* rt = Rt();
  // Only the table entry changes; the client object stays in fileTransfer, so a later call with
  // false can put it back.
  if (rt)
    rt->components.Set(kKelSipcClientComponentId, absent ? nullptr : &rt->fileTransfer->client);
}

bool SetRuntimeSetting(const std::string& key, const std::string& value) {
  Runtime* rt = Rt();
  if (!rt)
    return false;
  rt->runtimeData.info.table.Set(key, value);
  return true;
}

bool SetRuntimeLookupText(const std::string& key, const std::string& value) {
  FileTransferHost* host = Host();
  if (!host)
    return false;
  std::lock_guard<std::mutex> guard(host->lock);
  // An empty value removes the key, so LookupRuntimeText then gives null and not an empty text.
  if (value.empty())
    host->lookupTexts.erase(key);
  else
    host->lookupTexts[key] = value;
  return true;
}

const char* LookupRuntimeText(const char* key) {
  FileTransferHost* host = Host();
  if (!host || !key)
    return nullptr;
  std::lock_guard<std::mutex> guard(host->lock);
  auto found = host->lookupTexts.find(key);
  // The text belongs to the map, so the pointer holds only until SetRuntimeLookupText changes or
  // removes this key.
  return found == host->lookupTexts.end() ? nullptr : found->second.c_str();
}

// Returns how many components were executed. With three listeners, one of them without a registry,
// the result is 2.
int RaiseLogonStateChange(int left, int entered) {
  Runtime* rt = Rt();
  if (!rt)
    return 0;
  // Stored before the listeners run, so one that reads the setting back finds the new state.
  rt->runtimeData.info.table.Set("logonState", std::to_string(entered));
  // A copy of the list, so a listener that registers or leaves during Execute does not disturb the
  // loop.
  const std::vector<KelEventListener> listeners = rt->nameService.Listeners(200);
  int delivered = 0;
  for (const KelEventListener& listener : listeners) {
    if (!listener.registry)
      continue;
    auto* registry = static_cast<IKelLayerRegistry*>(listener.registry);
    auto* component =
        dynamic_cast<IKelLayerComponent*>(registry->GetLayerComponent(listener.module));
    if (!component)
      continue;
    // The argument and command live on the stack for one pass, so a component must not keep
    // pointers to them after Execute returns.
    KelLogonStateEventArg arg;
    arg.stateLeft = left;
    arg.stateEntered = entered;
    KelLayerCommand command;
    command.id = listener.kind;
    command.data = static_cast<KelEventArgs*>(&arg);
    component->Execute(&command);
    ++delivered;
  }
  return delivered;
}

}  // namespace kelhost
