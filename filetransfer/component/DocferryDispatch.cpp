// The component's hand-over of commands to the cloud-file adapter.
#include "filetransfer/component/DocferryDispatch.h"

#include "filetransfer/cloudfile/CSkyshelfManager.h"

namespace DocferryDispatch {

// Forwards each command to the process-wide cloud-file adapter, which the first call creates,
// passing a record's address that the adapter may use only until the call returns.
void Upload(const KelOfflineFileUploadParam& record) {
  CSkyshelfManager::GetInstance().AsyncDoUploadFile(&record);
}

void Download(const KelOfflineFileDownloadParam& record) {
  CSkyshelfManager::GetInstance().AsyncDoDownloadFile(&record);
}

void Reject(const KelOfflineFileRejectParam& record) {
  CSkyshelfManager::GetInstance().RejectOfflineFile(&record);
}

void Cancel(const kel::KelString& transferId) {
  CSkyshelfManager::GetInstance().CancelFile(transferId.str());
}

bool OperateGroupFile(const KelGroupOperateParam& record) {
  // The answer matters to Execute, which emits a result event itself when this is false.
  return CSkyshelfManager::GetInstance().OperateGroupFile(&record);
}

void QueryGroupFileInfo(const KelQueryGroupFileInfoParam& record) {
  // The adapter's bool is dropped here, so the component does not learn whether the query started.
  CSkyshelfManager::GetInstance().QueryGroupFileInfo(&record);
}

void LogonStateChanged(int stateLeft, int stateEntered) {
  CSkyshelfManager::GetInstance().OnLogonStateChanged(stateLeft, stateEntered);
}

}  // namespace DocferryDispatch
