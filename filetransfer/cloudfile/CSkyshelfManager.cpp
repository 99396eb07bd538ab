// The cloud-file adapter: tasks, certificates, configuration and the library's callbacks.
#include "filetransfer/cloudfile/CSkyshelfManager.h"

#include <cstdlib>
#include <utility>
#include <vector>

#include "basekit/KelRunnable.h"
#include "basekit/Logger.h"
#include "data/KelData.h"
#include "filetransfer/component/CKelDocferry.h"
#include "filetransfer/process/CloudFileProcess.h"
#include "toolkit/KelFunctionalRunnable.h"
#include "toolkit/TextConv.h"
#include "toolkit/TransportFileUtil.h"
#include "toolkit/UserPath.h"
#include "win32/WinInet.h"
#include "win32/WinModule.h"

namespace {

constexpr int kConfigDataId = 101;
constexpr int kOwnerDataId = 102;
constexpr int kRuntimeDataId = 105;
constexpr int kWorkerQueue = 2;
constexpr int kCertificateRetries = 3;  // after the first request
constexpr int kGetCertificateFailed = 90000001;

// Null comes back when the framework, the registry or the entry is missing, and also when the
// entry is of another type, since the cast is checked. Callers therefore have a single null test
// to make.
template <class Data>
Data* HostData(int id) {
  IKelFramework* framework = DocferryFramework();
  IKelDataRegistry* registry = framework ? framework->GetDataRegistry() : nullptr;
  return registry ? dynamic_cast<Data*>(registry->GetData(id)) : nullptr;
}

IKelRuntimeInfo* RuntimeInfo() {
  IKelRuntmData* data = HostData<IKelRuntmData>(kRuntimeDataId);
  return data ? data->GetRuntimeInfo() : nullptr;
}

// Building a std::wstring from a null pointer is undefined, so null becomes an empty string here.
std::wstring Copy(const wchar_t* text) {
  return text ? std::wstring(text) : std::wstring();
}

std::wstring FromUtf8(const char* text) {
  return Utf8ToWide(text);
}

// "host[:port]": the host and the decimal port after the first colon (80 without one).
// A per-protocol list ("http=host:port;https=host:port") gives its "http=" entry; false
// when such a list has none.
bool ParseProxyServer(const std::string& text, std::string* host, uint16_t* port) {
  std::string entry = text;
  if (text.find('=') != std::string::npos) {
    entry.clear();
    size_t start = 0;
    // For "ftp=a:21;http=b:8080" the first item is passed over and the second leaves "b:8080", so
    // host b and port 8080. The loop runs while start <= size because a list may end in a
    // separator, which gives one last empty item.
    while (start <= text.size()) {
      size_t end = text.find_first_of("; ", start);
      if (end == std::string::npos)
        end = text.size();
      const std::string item = text.substr(start, end - start);
      // The length must exceed 5, so an "http=" with nothing after it is passed over and the
      // search goes on.
      if (item.size() > 5 &&
          (item.compare(0, 5, "http=") == 0 || item.compare(0, 5, "HTTP=") == 0)) {
        entry = item.substr(5);
        break;
      }
      start = end + 1;
    }
    if (entry.empty())
      return false;
  }
  const size_t colon = entry.find(':');
  if (colon == std::string::npos) {
    *host = entry;
    *port = 80;
  } else {
    *host = entry.substr(0, colon);
    *port = static_cast<uint16_t>(std::atoi(entry.c_str() + colon + 1));
  }
  return true;
}

// A progress report queued to queue 2: the id and the report are copies made on the
// library's thread, owned by the runnable and moved into the member when it runs.
// (Progress comes often: one object, where a bound call needs two.)
class QueuedProgress : public kel::KelRunnable {
 public:
  QueuedProgress(const wchar_t* id, const shelfns::TTransferProgressChangedResult& report)
      : id_(Copy(id)), report_(report) {}
  // The members are moved out, so an object is good for one run.
  void OnRunning() override {
    CSkyshelfManager::GetInstance().OnTransferProgress(std::move(id_), std::move(report_));
  }

 private:
  std::wstring id_;
  shelfns::TTransferProgressChangedResult report_;
};

// The library's callbacks: each copies what it is given and queues the member on queue 2.
void ProgressCallback(const wchar_t* id, const shelfns::TTransferProgressChangedResult* report) {
  if (!report)
    return;
  kel::queueNonWorkflowRunnable(kWorkerQueue, new QueuedProgress(id, *report), false);
}

// The code and the message are taken out of the report as values, because the queued call runs
// later, when the library's pointers may no longer hold. A null id arrives as an empty string.
void FailureCallback(const wchar_t* id, const shelfns::TTransferFailedResult* report) {
  if (!report)
    return;
  kel::PostMemberCall(kWorkerQueue, &CSkyshelfManager::GetInstance(),
                      &CSkyshelfManager::OnTransferFailed, Copy(id), static_cast<int>(report->code),
                      Copy(report->message));
}

void ReservedCallback(const wchar_t*, const void*) {}

void QueryCallback(const wchar_t* id, const shelfns::TUserConfig* result) {
  if (!result)
    return;
  kel::PostMemberCall(kWorkerQueue, &CSkyshelfManager::GetInstance(),
                      &CSkyshelfManager::OnQueryResult, Copy(id), *result);
}

void OperateCallback(const wchar_t* id, const shelfns::TOperateResult* result) {
  if (!result)
    return;
  kel::PostMemberCall(kWorkerQueue, &CSkyshelfManager::GetInstance(),
                      &CSkyshelfManager::OnOperateResult, Copy(id), *result);
}

}  // namespace

TransferTask::TransferTask() = default;

// The task owns its process, which CreateTask released from a unique_ptr. This runs when the last
// shared_ptr goes, be it the map's or that of a request still under way after a cancel.
TransferTask::~TransferTask() {
  delete process;
}

CSkyshelfManager& CSkyshelfManager::GetInstance() {
  // Built on the first call, which thereby also loads Strbank and registers with the cloud-file
  // library. The language makes this first construction safe between threads.
  static CSkyshelfManager instance;
  return instance;
}

CSkyshelfManager::CSkyshelfManager() {
  // Strbank lives beside the host's executable.
  std::vector<wchar_t> module(4096);
  const DWORD length =
      GetModuleFileNameW(nullptr, module.data(), static_cast<DWORD>(module.size()));
  // GetModuleFileNameW returns 0 on failure and the full buffer size when the path was cut off, so
  // both are refused.
  if (length > 0 && length < module.size()) {
    std::wstring path(module.data(), length);
    const size_t cut = path.find_last_of(L"/\\");
    // The separator is kept, so "C:\App\host.exe" becomes "C:\App\" before the library name is
    // added. A path without one leaves the bare name.
    path = cut == std::wstring::npos ? std::wstring() : path.substr(0, cut + 1);
    path += FromUtf8(kStrbankLibraryName);
    // The module is not freed here, because getStringByKey_ points into its code.
    if (HMODULE strbank = LoadLibraryW(path.c_str())) {
      getStringByKey_ =
          reinterpret_cast<PFN_GetStringByKey>(GetProcAddress(strbank, kStrbankExportName));
    }
  }
  // Without both server addresses nothing more is registered now; OnLogonStateChanged makes the
  // same three calls when state 4 is entered.
  if (InitServerAddr()) {
    RegisterCallbacks();
    ApplyLocalConfig();
  }
}

// The library unloads: the cloud-file library must not call into its code any more.
CSkyshelfManager::~CSkyshelfManager() {
  // The handlers are replaced before CancelAll, so the cancelling itself does not call back into
  // this code.
  shelfns::RegisterOfflineFileCallBackSet(shelfns::TCallBackSet());
  CancelAll();
}

void CSkyshelfManager::RegisterCallbacks() {
  shelfns::TCallBackSet callbacks;
  callbacks.progress = &ProgressCallback;
  callbacks.failure = &FailureCallback;
  callbacks.reserved = &ReservedCallback;
  callbacks.query = &QueryCallback;
  callbacks.operate = &OperateCallback;
  shelfns::RegisterOfflineFileCallBackSet(callbacks);
}

// Builds the server and proxy settings from the host's data and registers them in one go at the
// end. It can be called again, and the logon does so, to pick up changed settings.
bool CSkyshelfManager::InitServerAddr() {
  IKelConfigData* config = HostData<IKelConfigData>(kConfigDataId);
  IKelServerConfig* servers = config ? config->GetServerConfig() : nullptr;
  shelfns::TServerConfig server;
  if (servers) {
    server.fileServer = FromUtf8(servers->GetFileServer());
    server.fileServer2 = FromUtf8(servers->GetFileServer2());
  }
  // Both addresses are required. On false nothing is registered, so whatever the library was given
  // before stays in force.
  if (server.fileServer.empty() || server.fileServer2.empty())
    return false;

  if (IKelRuntimeInfo* runtime = RuntimeInfo()) {
    const char* typeText = runtime->GetConnectionType();
    const std::string type = typeText ? typeText : "";
    KEL_LOG(kel::kLogTrace).Format(L"init addr connecttype = %d", std::atoi(type.c_str()));
    // Type "1" takes the system's proxy and type "2" the one from the host's configuration. With
    // another type, or no runtime data, the proxy fields keep their defaults.
    if (type == "1") {
      char proxyServer[1024] = {};
      KelInternetProxyOptions options = {};
      options.proxyServer = proxyServer;
      options.proxyServerSize = sizeof(proxyServer);
      std::string host;
      uint16_t port = 0;
      // The proxy text counts when the query worked, the flags say a proxy is in use and the text
      // is not empty. Otherwise the servers are registered without a proxy.
      if (KelQueryInternetProxyOptions(&options) && (options.connectionFlags & PROXY_TYPE_PROXY) &&
          proxyServer[0] != 0) {
        if (ParseProxyServer(proxyServer, &host, &port)) {
          server.proxyHost = FromUtf8(host.c_str());
          server.proxyPort = port;
          KEL_LOG(kel::kLogTrace)
              .Format(L"init addr ie proxy ip = %ls port = %d", server.proxyHost.c_str(), port);
        } else {
          KEL_LOG(kel::kLogTrace) << L"init addr ie proxy has no http entry";
        }
      }
    } else if (type == "2") {
      // config cannot be null at this point: without it there would be no server addresses and the
      // method would have returned above.
      IKelProxyConfig* proxy = config->GetProxyConfig();
      if (proxy) {
        const char* host = proxy->GetHost();
        const char* portText = proxy->GetPort();
        const char* user = proxy->GetUserName();
        const char* password = proxy->GetPassword();
        // A missing port text gives 0, unlike the system proxy's text, where a missing port means
        // 80.
        server.proxyPort = static_cast<uint16_t>(portText ? std::atoi(portText) : 0);
        if (host && *host)
          server.proxyHost = AnsiToWide(host);
        if (user && *user)
          server.proxyUserName = AnsiToWide(user);
        if (password && *password)
          server.proxyPassword = AnsiToWide(password);  // a secret: never logged
        KEL_LOG(kel::kLogTrace)
            .Format(L"init addr user proxy ip = %ls port = %d", server.proxyHost.c_str(),
                    static_cast<int>(server.proxyPort));
      }
    }
  }
  shelfns::RegisterServerConfig(server);
  return true;
}

void CSkyshelfManager::ApplyLocalConfig() {
  IKelOwnerInfoFriendListData* owner = HostData<IKelOwnerInfoFriendListData>(kOwnerDataId);
  IKelContactInfo* me = owner ? owner->GetOwnerInfo() : nullptr;
  // Without owner information nothing is registered, which is why the logon calls this method
  // again.
  if (!me)
    return;
  shelfns::TLocalConfig local;
  local.userId = FromUtf8(me->GetUserId());
  // The account folder is derived from the user id, so the id has to be filled in first.
  local.accountDataPath = GetAccountDataPath(WideToAnsi(local.userId.c_str()).c_str());
  shelfns::RegisterLocalConfig(local);
}

// Builds a task completely and then enters it in tasks_ under its transfer id. The caller gets a
// shared reference of its own, so the task outlives a cancel that empties the entry.
std::shared_ptr<TransferTask> CSkyshelfManager::CreateTask(
    const kel::KelString& target,
    const kel::KelString& localPath,
    const kel::KelString& transferId,
    int32_t serviceCode,
    int32_t serviceType,
    int32_t contentKind,
    const std::function<void(TransferTask&)>& fill) {
  auto task = std::make_shared<TransferTask>();
  task->info.serviceType = serviceType;
  task->info.state = 1;
  task->info.contentKind = contentKind;
  task->info.transferId = transferId;
  task->info.fileName = FileNameOfPath(localPath);
  task->info.localPath = localPath;
  task->info.target = target;
  task->serviceCode = serviceCode;
  task->target = target.str();
  // Ownership passes from the unique_ptr to the raw member, and the task's destructor deletes it.
  task->process = CreateFileProcess(serviceType).release();
  // Runs before the task is in the map, so the callback can set fields without a lock and no
  // report sees them half set.
  if (fill)
    fill(*task);
  std::lock_guard<std::mutex> guard(tasksLock_);
  // A later request for the same id takes the entry over; the earlier task stays with its
  // request, which stops at its next check and lets go of it.
  tasks_[transferId.str()] = task;
  return task;
}

// Returns 1 while the map still holds this very task for the id. If a second request for "x"
// replaces the first, the first finds the id but another pointer and gets 0, and the second gets
// 1. The caller must hold a reference, or a freed address could be used again and compare equal.
int CSkyshelfManager::CheckIsValidRequest(const TransferTask* task, const std::wstring& id) {
  if (!task)
    return 0;
  bool found = false;
  bool same = false;
  {
    std::lock_guard<std::mutex> guard(tasksLock_);
    auto it = tasks_.find(id);
    found = it != tasks_.end();
    same = found && it->second.get() == task;
  }
  if (!found) {
    KEL_LOG(kel::kLogTrace)
        .Format(L"[离线文件]---检查操作是否---有效找不到文件id了:%ls，可能此前已经撤销了操作。",
                id.c_str());
    return 0;
  }
  if (!same) {
    KEL_LOG(kel::kLogTrace)
        .Format(
            L"[离线文件]---检查操作是否---两者ID相同，但内存不同，本次操作返回，让后一个操作，id:%"
            L"ls，"
            L"可能此前已经撤销，又做重复操作。",
            id.c_str());
    return 0;
  }
  return 1;
}

// False means the request was cancelled or replaced and must stop silently. True with an empty
// certificate means that it still stands but no certificate came, which the callers report as a
// failure.
bool CSkyshelfManager::FetchCertificate(const std::shared_ptr<TransferTask>& task,
                                        std::wstring* certificate) {
  const std::wstring id = task->info.transferId.str();
  const kel::KelString target(task->target);
  kel::KelString answer;
  task->process->GetCertificate(answer, target);
  // The task may be cancelled or replaced during the request, so validity is checked after each
  // answer, before that answer is used.
  int valid = CheckIsValidRequest(task.get(), id);
  // With three retries there are at most four requests. The loop ends early on the first non-empty
  // answer or as soon as the task is no longer valid.
  for (int retry = 0; valid && answer.IsEmpty() && retry < kCertificateRetries; ++retry) {
    answer = kel::KelString();
    task->process->GetCertificate(answer, target);
    valid = CheckIsValidRequest(task.get(), id);
  }
  if (!valid) {
    KEL_LOG(kel::kLogTrace)
        .Format(L"[离线文件]获取C串过程中，重复操作了，本次c串无效，返回:%ls", id.c_str());
    return false;
  }
  *certificate = answer.str();
  return true;
}

// Enters the task first and fetches the certificate afterwards, so that a cancel during the fetch
// finds something to take out. Once the transfer is handed over, its reports come in through the
// callbacks on queue 2.
void CSkyshelfManager::AsyncDoUploadFile(const KelOfflineFileUploadParam* record) {
  if (!record)
    return;
  std::shared_ptr<TransferTask> task =
      CreateTask(record->target, record->localPath, record->transferId, record->serviceCode,
                 record->serviceType, record->contentKind, nullptr);
  std::wstring certificate;
  if (!FetchCertificate(task, &certificate))
    return;  // the task goes with the last reference
  const std::wstring id = record->transferId.str();
  if (certificate.empty()) {
    // Called directly instead of through the queue. It reports the error to the task's process and
    // then removes the task from the map.
    OnTransferFailed(id, kGetCertificateFailed, L"Get C Failed");
    return;
  }
  uint64_t size = 0;
  GetPathSize(record->localPath.c_str(), &size);
  {
    // The size is the task's from here on; a report for the id may read it now.
    std::lock_guard<std::mutex> guard(task->work);
    task->info.fileSize = static_cast<int64_t>(size);
  }
  kel::KelString owner;
  task->process->GetOwnerText(owner, record->target);
  const wchar_t* owners[1] = {owner.c_str()};
  // The arguments hold bare pointers into id, owner, certificate and the record, so all of these
  // must stay alive and unchanged until AsyncDoUpload has returned.
  shelfns::TUploadArgs args;
  args.transferId = id.c_str();
  args.localPath = record->localPath.c_str();
  args.owners = owners;
  args.ownerCount = 1;
  args.serviceCode = record->serviceCode;
  args.certificate = certificate.c_str();
  args.reserved = 0;
  shelfns::AsyncDoUpload(args);
}

void CSkyshelfManager::AsyncDoDownloadFile(const KelOfflineFileDownloadParam* record) {
  if (!record)
    return;
  // The callback runs inside CreateTask, so capturing the bare record pointer is enough. The size
  // arrives as decimal text: "1048576" becomes 1048576, and text without leading digits becomes 0.
  std::shared_ptr<TransferTask> task = CreateTask(
      record->target, record->savePath, record->transferId, record->serviceCode,
      record->serviceType, record->contentKind, [record](TransferTask& t) {
        t.fileId = record->fileId.str();
        t.info.fileSize = static_cast<int64_t>(std::wcstoll(record->fileSize.c_str(), nullptr, 10));
        t.messageId = record->messageId.str();
      });
  std::wstring certificate;
  if (!FetchCertificate(task, &certificate))
    return;
  const std::wstring id = record->transferId.str();
  if (certificate.empty()) {
    OnTransferFailed(id, kGetCertificateFailed, L"Get C Failed");
    return;
  }
  kel::KelString owner;
  task->process->GetOwnerText(owner, record->target);
  // A named copy, because args.fileName points into it until the call below returns.
  const std::wstring fileName = task->info.fileName.str();
  shelfns::TDownloadArgs args;
  args.transferId = id.c_str();
  args.savePath = record->savePath.c_str();
  args.owner = owner.c_str();
  args.fileId = task->fileId.c_str();
  args.fileName = fileName.c_str();
  args.serviceCode = record->serviceCode;
  args.downloadOption = record->downloadOption;
  args.certificate = certificate.c_str();
  shelfns::AsyncDoDownload(args);
}

// Asks for the file's removal whether or not a transfer is running. The file id also serves as the
// operation id and as the key in tasks_, so a running download is cancelled when it was entered
// under that id.
void CSkyshelfManager::RejectOfflineFile(const KelOfflineFileRejectParam* record) {
  if (!record)
    return;
  COfflineFileProcess offline;
  kel::KelString certificate;
  offline.GetCertificate(certificate, kel::KelString());
  kel::KelString senderUserId;
  offline.GetOwnerText(senderUserId, record->sender);
  shelfns::AsyncRemoveFile(record->fileId.c_str(), certificate.c_str(), 1, senderUserId.c_str(),
                           record->fileId.c_str());
  if (TakeTask(record->fileId.str()))
    shelfns::CancelSession(record->fileId.c_str());
}

void CSkyshelfManager::CancelFile(const std::wstring& transferId) {
  // The entry goes before the session is cancelled, so late reports find no task and are dropped,
  // and a request still fetching its certificate stops at its next check. A second cancel for the
  // id does nothing.
  if (TakeTask(transferId))
    shelfns::CancelSession(transferId.c_str());
}

// True says that the request was handed to the library, not that it succeeded. An operation other
// than 2 or 4 gives false, after the certificate has been fetched but without a library call.
bool CSkyshelfManager::OperateGroupFile(const KelGroupOperateParam* record) {
  if (!record)
    return false;
  std::unique_ptr<ICloudFileProcess> process = CreateFileProcess(record->serviceType);
  kel::KelString certificate;
  process->GetCertificate(certificate, record->target);
  kel::KelString owner;
  process->GetOwnerText(owner, record->target);
  switch (record->operation) {
    case 2:
      shelfns::AsyncRemoveFile(record->fileId.c_str(), certificate.c_str(), record->serviceCode,
                               owner.c_str(), record->operationId.c_str());
      return true;
    case 4:
      shelfns::AsyncModifyFileName(record->fileId.c_str(), certificate.c_str(), record->serviceCode,
                                   owner.c_str(), record->operationId.c_str(),
                                   record->newName.c_str());
      return true;
    default:
      return false;
  }
}

// The answer does not come back from this call: QueryCallback queues it to OnQueryResult, where
// the id tells the requests apart.
bool CSkyshelfManager::QueryGroupFileInfo(const KelQueryGroupFileInfoParam* record) {
  if (!record)
    return false;
  std::unique_ptr<ICloudFileProcess> process = CreateFileProcess(record->serviceType);
  kel::KelString certificate;
  process->GetCertificate(certificate, record->uri);
  shelfns::AsyncQueryCloudCentreInfo(record->requestId.c_str(), certificate.c_str(),
                                     record->serviceCode, L"");
  return true;
}

void CSkyshelfManager::OnLogonStateChanged(int stateLeft, int stateEntered) {
  // Entering state 4 is tested first, so a change from 4 to 4 registers again and cancels nothing.
  // Changes that do not touch state 4 have no effect.
  if (stateEntered == 4) {
    RegisterCallbacks();
    ApplyLocalConfig();
    InitServerAddr();
  } else if (stateLeft == 4) {
    CancelAll();
  }
}

void CSkyshelfManager::CancelAll() {
  std::map<std::wstring, std::shared_ptr<TransferTask>> running;
  {
    std::lock_guard<std::mutex> guard(tasksLock_);
    // The swap empties the map under the lock and leaves the library calls for after it, so
    // tasksLock_ is not held while sessions are cancelled. Requests under way find their id gone
    // and stop.
    running.swap(tasks_);
  }
  for (const auto& entry : running)
    shelfns::CancelSession(entry.first.c_str());
}

// Returns a reference of the caller's own, so the task stays alive even if another thread removes
// its entry meanwhile.
std::shared_ptr<TransferTask> CSkyshelfManager::FindTask(const std::wstring& id) {
  std::lock_guard<std::mutex> guard(tasksLock_);
  auto it = tasks_.find(id);
  return it == tasks_.end() ? nullptr : it->second;
}

// Lookup and removal share one lock, so of two callers with the same id just one gets the task,
// and the session is cancelled once.
std::shared_ptr<TransferTask> CSkyshelfManager::TakeTask(const std::wstring& id) {
  std::lock_guard<std::mutex> guard(tasksLock_);
  auto it = tasks_.find(id);
  if (it == tasks_.end())
    return nullptr;
  // Moved out before the erase, so the task is not destroyed while the lock is held.
  std::shared_ptr<TransferTask> task = std::move(it->second);
  tasks_.erase(it);
  return task;
}

// Unlike TakeTask, this leaves the entry alone when it now belongs to a later request for the same
// id, so the end of an old transfer cannot remove the new one.
bool CSkyshelfManager::RemoveIfCurrent(const std::wstring& id, const TransferTask* task) {
  std::lock_guard<std::mutex> guard(tasksLock_);
  auto it = tasks_.find(id);
  if (it == tasks_.end() || it->second.get() != task)
    return false;
  tasks_.erase(it);
  return true;
}

void CSkyshelfManager::OnTransferProgress(std::wstring id,
                                          shelfns::TTransferProgressChangedResult report) {
  std::shared_ptr<TransferTask> task = FindTask(id);
  if (!task)
    return;
  {
    // The task's own lock guards its fields during the report. tasksLock_ is free at this point,
    // so the process may call methods here that take it.
    std::lock_guard<std::mutex> guard(task->work);
    task->process->OnProgress(task.get(), report);
  }
  // State 4 ends the task. The removal goes by task and not by id alone, because the entry may
  // have been replaced while the report was handled.
  if (report.state == 4)
    RemoveIfCurrent(id, task.get());
}

// Any failure is final for the task: the process hears of it first, then the entry goes. A report
// for an id that was already cancelled is dropped.
void CSkyshelfManager::OnTransferFailed(std::wstring id, int code, std::wstring message) {
  std::shared_ptr<TransferTask> task = FindTask(id);
  if (!task)
    return;
  {
    std::lock_guard<std::mutex> guard(task->work);
    task->process->OnError(task.get(), code, kel::KelString(message));
  }
  RemoveIfCurrent(id, task.get());
}

void CSkyshelfManager::OnOperateResult(std::wstring id, shelfns::TOperateResult result) {
  CKelDocferry::EmitGroupOperateResult(result);
}

void CSkyshelfManager::OnQueryResult(std::wstring id, shelfns::TUserConfig result) {
  CKelDocferry::Instance().OnHandleQuerySharedInfoResult(kel::KelString(id), result);
}

// The pointer is set in the constructor alone, so if the library or its export was not found then,
// each key gives an empty string.
std::wstring CSkyshelfManager::GetStringByKey(const std::string& key) {
  if (!getStringByKey_)
    return std::wstring();
  return FromUtf8(getStringByKey_(key));
}

size_t CSkyshelfManager::TaskCount() {
  std::lock_guard<std::mutex> guard(tasksLock_);
  return tasks_.size();
}
