// The component's events that carry the cloud-file library's records: operation results
// (2000) and file-list query results (2001).
#include "basekit/Logger.h"
#include "filetransfer/component/CKelDocferry.h"
#include "filetransfer/public/KelDocferryQueryResult.h"
#include "skyshelf/Skyshelf.h"

// Copies the library's operation and query results into event arguments, giving a query result
// back the uri that OnQueryGroupFileInfo stored under its request id.
void CKelDocferry::EmitGroupOperateResult(const shelfns::TOperateResult& result) {
  KelGroupOperateResultArg arg;
  arg.code = result.code;
  arg.text = result.text;
  arg.value1 = result.value1;
  arg.value2 = result.value2;
  EmitGroupOperateResult(arg);
}

void CKelDocferry::OnHandleQuerySharedInfoResult(const kel::KelString& requestId,
                                                 const shelfns::TUserConfig& result) {
  KelQueryGroupFileInfoResultArg arg;
  arg.result = result;
  arg.valid = 1;
  {
    // The lock ends before Emit, because a listener called by name may start a new query on this
    // thread, which takes the same non-recursive mutex. An unknown request id leaves the uri
    // empty, and the event still goes out.
    std::lock_guard<std::mutex> guard(pendingLock_);
    auto found = pendingQueries_.find(requestId);
    if (found != pendingQueries_.end())
      arg.uri = found->second;
  }
  KEL_LOG(kel::kLogTrace).Format(L"[离线文件]---获取列表结果--uri:%ls", arg.uri.c_str());
  Emit(DocferryFramework(), kDocferryQueryResult, &arg);
  std::lock_guard<std::mutex> guard(pendingLock_);
  pendingQueries_.erase(requestId);
}
