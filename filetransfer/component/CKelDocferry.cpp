// The file-transfer component: command dispatch, subscriptions and event emission.
#include "filetransfer/component/CKelDocferry.h"

#include <algorithm>
#include <atomic>
#include <cwchar>
#include <iterator>
#include <utility>

#include "basekit/Logger.h"
#include "filetransfer/component/DocferryDispatch.h"
#include "filetransfer/process/CloudFileProcess.h"
#include "win32/WinModule.h"

namespace {

// Routes the host's numbered commands to the cloud-file adapter and delivers the component's
// events to subscribers. Execute unpacks a command's data and hands it on; the static emitters
// build an argument object and pass it through Emit or EmitOwned to Deliver, which walks the
// listener list. Names and numbers share one table, because a name is hashed to an id first. The
// framework pointer below must be stored before Instance() first runs, since the constructor
// registers for logon-state events with it. Subscriptions, pending queries and the forwarding
// export each have their own lock.
std::atomic<IKelFramework*> g_framework{nullptr};

// Frees a clone posted with a message (the host calls it once the handler returned).
void ReleaseEventArgs(void* payload) {
  delete DocferryEventArgs::FromPayload(payload);
}

// All four fields must agree, so a module may subscribe twice to one event with different message
// ids. The name comparison stops at 64 characters or at the terminator, whichever comes first.
bool SameListener(const KelEventListener& a, const KelEventListener& b) {
  return a.moduleId == b.moduleId && a.messageId == b.messageId && a.registry == b.registry &&
         wcsncmp(a.name, b.name, 64) == 0;
}

// The record a command's data points at (the address of a pointer to it); null when either
// is null.
template <class Record>
Record* RecordOf(const KelLayerCommand* command) {
  auto** slot = static_cast<Record**>(command->data);
  return slot ? *slot : nullptr;
}

}  // namespace

IKelFramework* DocferryFramework() {
  // Pairs with the release store in SetDocferryFramework: a thread that sees the pointer also sees
  // what was written before it was stored.
  return g_framework.load(std::memory_order_acquire);
}

void SetDocferryFramework(IKelFramework* framework) {
  g_framework.store(framework, std::memory_order_release);
}

kel::KelString FileNameOfPath(const kel::KelString& path) {
  const std::wstring& text = path.str();
  const size_t cut = text.find_last_of(L"/\\");
  // "C:\docs\a.txt" gives "a.txt" and "C:\docs\" gives an empty name. A bare "a.txt" also gives an
  // empty name, not itself, because it has no separator.
  if (cut == std::wstring::npos)
    return kel::KelString();
  return kel::KelString(text.substr(cut + 1));
}

// XORs each byte into the hash at a bit position that moves on by 5 and wraps at 32. For "ab", 97
// goes in at shift 0 and 98 at shift 5 (3136), so the result is 97 ^ 3136 = 3105. Subscribers and
// EmitByName both depend on it, so a change here must keep giving the same ids.
uint32_t KelEventNameHash(const char* name) {
  if (!name)
    return 0;
  uint32_t h = 0;
  int s = 0;
  for (const char* p = name; *p; ++p) {
    const int32_t c = static_cast<int8_t>(*p);  // each byte as a signed 8-bit value
    h ^= static_cast<uint32_t>(c) << s;
    // From shift 25 on, the byte's upper bits fall off the top of the word; this folds them back
    // in at the bottom. At shift 30 the part put back is c >> 2.
    if (s > 24)
      h ^= static_cast<uint32_t>((c >> (32 - s)) & 0x7F);  // arithmetic shift
    // The shifts run 0, 5, 10, 15, 20, 25, 30, 3 and so on, staying below 32 so that the shift
    // above remains defined.
    s = (s + 5) & 31;
  }
  return h;
}

CKelDocferry& CKelDocferry::Instance() {
  static CKelDocferry component;
  return component;
}

CKelDocferry::CKelDocferry() {
  RegisterForLogonState();
}

void CKelDocferry::RegisterForLogonState() {
  IKelFramework* framework = DocferryFramework();
  // Without a framework or its name service nothing is registered and nothing retries by itself; a
  // later call is needed once a host is present.
  if (!framework)
    return;
  IKelLayerRegistry* layers = framework->GetLayerRegistry();
  IKelServiceRegistry* services = framework->GetServiceRegistry();
  if (!services)
    return;
  auto* names = dynamic_cast<IKelNameService*>(services->GetService(kKelNameServiceId));
  if (!names)
    return;
  KelEventListener listener;
  // The logon event comes back to this component as an ordinary command: the message id set here
  // is the id that Execute switches on.
  listener.messageId = kDocferryLogonState;
  listener.moduleId = kDocferryLayerId;
  listener.registry = layers;
  names->Register(200, &listener);
}

CKelDocferry::~CKelDocferry() = default;

intptr_t CKelDocferry::Execute(const KelLayerCommand* command) {
  if (!command)
    return 0;
  switch (command->id) {
    case kDocferryUpload: {
      // Takes ownership of the record behind the command's double pointer, so it is deleted when
      // the case ends. The caller must not use or free it afterwards; the caller's pointer itself
      // is not cleared.
      std::unique_ptr<KelOfflineFileUploadParam> record(
          RecordOf<KelOfflineFileUploadParam>(command));
      if (record)
        DocferryDispatch::Upload(*record);
      break;
    }
    case kDocferryDownload: {
      std::unique_ptr<KelOfflineFileDownloadParam> record(
          RecordOf<KelOfflineFileDownloadParam>(command));
      if (record)
        DocferryDispatch::Download(*record);
      break;
    }
    case kDocferryReject: {
      std::unique_ptr<KelOfflineFileRejectParam> record(
          RecordOf<KelOfflineFileRejectParam>(command));
      if (record)
        DocferryDispatch::Reject(*record);
      break;
    }
    case kDocferryCancel:
      // Here the data is the UTF-8 transfer id itself, not the address of a pointer to a record,
      // and it is not freed.
      if (command->data)
        DocferryDispatch::Cancel(kel::KelString::FromUTF8(static_cast<const char*>(command->data)));
      break;
    case kDocferryReceiveInfo: {
      std::unique_ptr<KelOfflineFileReceiveParam> record(
          RecordOf<KelOfflineFileReceiveParam>(command));
      if (record)
        ReceiveInfo(*record);
      break;
    }
    case kDocferryGroupOperate: {
      std::unique_ptr<KelGroupOperateParam> record(RecordOf<KelGroupOperateParam>(command));
      // When the adapter reports an operation it does not handle, no library result will follow.
      // The event is therefore emitted at once with code 0 and the file id as its text, so that
      // subscribers still get an answer.
      if (record && !DocferryDispatch::OperateGroupFile(*record)) {
        KelGroupOperateResultArg arg;
        arg.code = 0;  // not set by the operation: an operation that did not run
        arg.text = record->fileId;
        EmitGroupOperateResult(arg);
      }
      break;
    }
    case kDocferryQueryGroupFiles:
      // Unlike the records above, this one is only borrowed and is not deleted here.
      OnQueryGroupFileInfo(RecordOf<KelQueryGroupFileInfoParam>(command));
      break;
    case kDocferryLogonState:
      if (command->data) {
        // A void pointer may only be cast back to the type it was made from, so the cast goes
        // through the KelEventArgs base first. Casting straight to the derived type would give a
        // wrong address if the base does not sit at its start.
        const auto* arg = static_cast<const KelLogonStateEventArg*>(
            static_cast<const KelEventArgs*>(command->data));
        DocferryDispatch::LogonStateChanged(arg->stateLeft, arg->stateEntered);
      }
      break;
    default:
      break;
  }
  return 0;
}

void CKelDocferry::OnQueryGroupFileInfo(const KelQueryGroupFileInfoParam* record) {
  if (!record)
    return;
  KEL_LOG(kel::kLogTrace).Format(L"[离线文件]---获取列表--uri:%ls", record->uri.c_str());
  {
    // The uri is stored before the query starts, because the result arrives on another thread and
    // may look it up before the call below returns. The braces release the lock before the adapter
    // is entered. A repeated request id replaces the earlier uri.
    std::lock_guard<std::mutex> guard(pendingLock_);
    pendingQueries_[record->requestId] = record->uri;
  }
  DocferryDispatch::QueryGroupFileInfo(*record);
}

// Writes the hash into the caller's record, so a listener subscribed by name gets messages
// numbered with that hash. SubscribeId leaves the message id as the caller set it.
int CKelDocferry::Subscribe(const char* eventName, KelEventListener* listener) {
  const uint32_t hash = KelEventNameHash(eventName);
  if (listener)
    listener->messageId = static_cast<int32_t>(hash);
  return SubscribeId(hash, listener);
}

int CKelDocferry::SubscribeId(unsigned eventId, KelEventListener* listener) {
  if (!listener)
    return 0;
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // Creates an empty list for an id seen for the first time. A duplicate listener is ignored, and
  // the return value is 0 either way.
  std::list<KelEventListener>& list = listeners_[eventId];
  for (const KelEventListener& present : list)
    if (SameListener(present, *listener))
      return 0;
  list.push_back(*listener);
  return 0;
}

int CKelDocferry::Unsubscribe(const char* eventName, int moduleId, IKelLayerRegistry* registry) {
  return UnsubscribeId(KelEventNameHash(eventName), moduleId, registry);
}

int CKelDocferry::UnsubscribeId(unsigned eventId, int moduleId, IKelLayerRegistry* registry) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  auto found = listeners_.find(eventId);
  if (found == listeners_.end())
    return 0;
  for (auto it = found->second.begin(); it != found->second.end(); ++it) {
    // Message id and name are not compared, and the loop stops at the first match. A module that
    // subscribed twice to the event with different message ids needs two calls.
    if (it->moduleId == moduleId && it->registry == registry) {
      found->second.erase(it);  // an empty list stays in the table
      break;
    }
  }
  return 0;
}

void CKelDocferry::Emit(IKelFramework* framework, unsigned eventId, const DocferryEventArgs* args) {
  Deliver(framework, eventId, args, nullptr);
}

void CKelDocferry::EmitOwned(IKelFramework* framework,
                             unsigned eventId,
                             std::unique_ptr<DocferryEventArgs> args) {
  // The raw pointer has to be read before the move empties args. It stays valid because only the
  // ownership moves, not the object.
  const DocferryEventArgs* borrowed = args.get();
  Deliver(framework, eventId, borrowed, std::move(args));
}

// `args` is what gets cloned or forwarded; `owned` is either null or owns that same object. If the
// last listener does not take it, through a failed allocation or because it is served by name, it
// is freed on return.
void CKelDocferry::Deliver(IKelFramework* framework,
                           unsigned eventId,
                           const DocferryEventArgs* args,
                           std::unique_ptr<DocferryEventArgs> owned) {
  IKelMessageCenter* center = framework ? framework->GetMessageCenter() : nullptr;
  if (!center)
    return;
  // The mutex has to be recursive: a listener served by name may subscribe, unsubscribe or emit on
  // this same thread while the lock is held.
  std::lock_guard<std::recursive_mutex> guard(lock_);
  auto found = listeners_.find(eventId);
  if (found == listeners_.end())
    return;
  // A listener served by name runs outside code under the lock, which may subscribe or
  // unsubscribe: the list is walked on a copy then. Posting calls nothing back, so a list
  // of posting listeners only is walked in place.
  const std::list<KelEventListener>& table = found->second;
  const bool forwards = std::any_of(table.begin(), table.end(),
                                    [](const KelEventListener& l) { return !l.registry; });
  std::list<KelEventListener> copy;
  if (forwards)
    copy = table;
  const std::list<KelEventListener>& listeners = forwards ? copy : table;
  // Iterators are used instead of a range loop so that the last listener can be recognised below.
  for (auto it = listeners.begin(); it != listeners.end(); ++it) {
    const KelEventListener& listener = *it;
    if (listener.registry) {
      KelMessage* message = center->AllocMessage(0, 0);
      if (!message)
        continue;
      message->layerRegistry = listener.registry;
      message->targetModule = listener.moduleId;
      message->messageId = listener.messageId;
      // Nobody reads the owned object after the last listener: it goes in place of a clone.
      DocferryEventArgs* clone = owned && std::next(it) == listeners.end() ? owned.release()
                                 : args                                    ? args->Clone()
                                                                           : nullptr;
      message->payload = clone ? static_cast<KelEventArgs*>(clone) : nullptr;
      // Each message carries an object of its own, so releasing one cannot affect another listener
      // or the caller's arguments.
      center->PostEvent(2, message, &ReleaseEventArgs);
    } else if (listener.name[0] != L'\0') {
      ForwardByName(listener, args);
    }
  }
}

void CKelDocferry::ForwardByName(const KelEventListener& listener, const DocferryEventArgs* args) {
  PFN_ForwardV1Event forward = nullptr;
  {
    // The lock covers only the lookup. It is not recursive, so holding it during the call would
    // deadlock if the listener caused another forwarded event.
    std::lock_guard<std::mutex> guard(forwardLock_);
    if (!forward_) {
      // Finds the module only if it is already loaded. A failed lookup is not remembered, so the
      // next event tries again and picks up a library that was loaded in the meantime.
      HMODULE module = GetModuleHandleW(kKelFrameworkV2ModuleName);
      if (module)
        forward_ =
            reinterpret_cast<PFN_ForwardV1Event>(GetProcAddress(module, kKelForwardV1EventExport));
    }
    forward = forward_;
  }
  if (!forward)
    return;  // no framework library or no export: such listeners are skipped
  forward(&listener, const_cast<KelEventArgs*>(static_cast<const KelEventArgs*>(args)));
}

void CKelDocferry::EmitByName(IKelFramework* framework,
                              const char* eventName,
                              const DocferryEventArgs* args) {
  Emit(framework, KelEventNameHash(eventName), args);
}

void CKelDocferry::EmitProgress(KelTransferInfo info) {
  auto arg = std::make_unique<KelOfflineFileProgressArg>();
  arg->info = std::move(info);
  Instance().EmitOwned(DocferryFramework(), kDocferryProgress, std::move(arg));
}

void CKelDocferry::EmitFailure(const KelTransferInfo& info) {
  KelOfflineFileExcpetionArg arg;
  arg.info = info;
  // A local object is enough here: posted listeners get clones and forwarded ones are called
  // before Emit returns.
  Instance().Emit(DocferryFramework(), kDocferryFailure, &arg);
}

void CKelDocferry::EmitGroupOperateResult(const KelGroupOperateResultArg& arg) {
  Instance().Emit(DocferryFramework(), kDocferryGroupOperateResult, &arg);
}

void CKelDocferry::EmitEventInfo(const KelOfflineFileEventInfo& info) {
  KelOfflineFileEventInfoArg arg;
  arg.info = info;
  Instance().Emit(DocferryFramework(), kDocferryEventInfo, &arg);
}

void CKelDocferry::EmitGroupFileInfo(const KelGroupFileInfo& info) {
  KelOffGroupFileInfoEventArg arg;
  arg.info = info;
  Instance().Emit(DocferryFramework(), kDocferryGroupFileInfo, &arg);
}

size_t CKelDocferry::ListenerCount(unsigned eventId) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // Uses find instead of the index operator, so asking about an unknown id does not add an empty
  // list.
  auto found = listeners_.find(eventId);
  return found == listeners_.end() ? 0 : found->second.size();
}

size_t CKelDocferry::PendingQueryCount() {
  std::lock_guard<std::mutex> guard(pendingLock_);
  return pendingQueries_.size();
}

void CKelDocferry::ResetForTest() {
  {
    std::lock_guard<std::mutex> guard(forwardLock_);
    forward_ = nullptr;
  }
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    listeners_.clear();
  }
  std::lock_guard<std::mutex> guard(pendingLock_);
  pendingQueries_.clear();
}
