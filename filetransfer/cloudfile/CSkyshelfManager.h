// CSkyshelfManager: the file-transfer component's adapter to the cloud-file library
// Skyshelf. It configures the library (servers, proxy, local user, callbacks), keeps one
// task per running transfer keyed by its transfer id, fetches the certificate each
// operation needs through the transfer kind's process, refuses a stale request for a
// transfer id that a later request took over, and turns the library's callbacks into the
// component's events.
//
// Threads and ownership:
//  - Commands (AsyncDoUploadFile ... OnLogonStateChanged) run on whatever host thread
//    executes the component's command; the records are borrowed for the call. Group
//    certificate requests block that thread until the host's SIP-C service answers.
//  - The library calls back on its own thread; each callback copies its id and report at
//    once and queues the matching On* member on the host's worker queue 2, where the
//    events are emitted.
//  - The task table has a lock of its own, held only to look up, enter or remove a task,
//    never across a library call, a SIP-C exchange or an event. Tasks are shared: the
//    table holds one reference and each command or callback that works on a task holds
//    another for as long as it does, so a task that a cancel or a later request removed
//    is freed when the last of them lets go. A task's own `work` lock orders the command's
//    writes to its info against the reports that arrive on queue 2 for the same id.
//  - The string library Strbank is loaded once, at creation, from the host executable's
//    folder; its texts are UTF-8 and converted to wide text.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "filetransfer/public/KelDocferryCommands.h"
#include "filetransfer/public/KelDocferryEvents.h"
#include "hostlibs/Strbank.h"
#include "skyshelf/Skyshelf.h"

class ICloudFileProcess;  // filetransfer/process: the per-kind process

// One running transfer.
struct TransferTask {
  TransferTask();
  ~TransferTask();  // deletes the process
  TransferTask(const TransferTask&) = delete;
  TransferTask& operator=(const TransferTask&) = delete;

  KelTransferInfo info;                  // what progress and failure events copy
  std::wstring fileId;                   // downloads: the server's file id; uploads: empty
  ICloudFileProcess* process = nullptr;  // owned; chosen by info.serviceType
  int32_t serviceCode = 0;
  std::wstring target;
  std::wstring messageId;  // downloads: the offline-file message's id; uploads: empty
  // Serialises the process's work on the task (progress, failure), which may come from the
  // worker queue and from the command's thread at once.
  std::mutex work;
};

class CSkyshelfManager {
 public:
  // The process-wide adapter, created on first use: loads Strbank, configures the
  // library when the server addresses are known.
  static CSkyshelfManager& GetInstance();

  // Commands (any host thread; records borrowed; null records do nothing).
  void AsyncDoUploadFile(const KelOfflineFileUploadParam* record);
  void AsyncDoDownloadFile(const KelOfflineFileDownloadParam* record);
  void RejectOfflineFile(const KelOfflineFileRejectParam* record);
  void CancelFile(const std::wstring& transferId);
  // False for an operation other than 2 (remove) or 4 (rename).
  bool OperateGroupFile(const KelGroupOperateParam* record);
  bool QueryGroupFileInfo(const KelQueryGroupFileInfoParam* record);
  void OnLogonStateChanged(int stateLeft, int stateEntered);

  // 1 when the table holds exactly this task under the id, else 0 (logged).
  int CheckIsValidRequest(const TransferTask* task, const std::wstring& transferId);
  // Registers the server configuration; false (nothing registered) without both servers.
  bool InitServerAddr();
  void ApplyLocalConfig();
  // Cancels every running transfer, in transfer-id order.
  void CancelAll();

  // The library's callbacks, on the host's worker queue 2 (arguments are copies).
  void OnTransferProgress(std::wstring id, shelfns::TTransferProgressChangedResult report);
  void OnTransferFailed(std::wstring id, int code, std::wstring message);
  void OnOperateResult(std::wstring id, shelfns::TOperateResult result);
  void OnQueryResult(std::wstring id, shelfns::TUserConfig result);

  // The Strbank text for a key, wide; empty when the library, its export or the key is
  // missing. Any thread.
  std::wstring GetStringByKey(const std::string& key);

  // The number of running transfers (any thread).
  size_t TaskCount();

 private:
  CSkyshelfManager();
  ~CSkyshelfManager();

  // Fills the new task (then `fill`, when given) before it enters the table, where the
  // worker queue may find it.
  std::shared_ptr<TransferTask> CreateTask(
      const kel::KelString& target,
      const kel::KelString& localPath,
      const kel::KelString& transferId,
      int32_t serviceCode,
      int32_t serviceType,
      int32_t contentKind,
      const std::function<void(TransferTask&)>& fill = nullptr);
  // The certificate exchange with its retries; false when the request went stale.
  bool FetchCertificate(const std::shared_ptr<TransferTask>& task, std::wstring* certificate);
  std::shared_ptr<TransferTask> FindTask(const std::wstring& id);
  std::shared_ptr<TransferTask> TakeTask(const std::wstring& id);
  // Takes the task out when it is still the one under its id; answers whether it was.
  bool RemoveIfCurrent(const std::wstring& id, const TransferTask* task);
  void RegisterCallbacks();

  std::mutex tasksLock_;
  std::map<std::wstring, std::shared_ptr<TransferTask>> tasks_;
  PFN_GetStringByKey getStringByKey_ = nullptr;
};
