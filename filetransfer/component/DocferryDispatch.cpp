// The component's hand-over of commands to the cloud-file adapter.
#include "filetransfer/component/DocferryDispatch.h"

namespace DocferryDispatch {

void Upload(const KelOfflineFileUploadParam&) {}
void Download(const KelOfflineFileDownloadParam&) {}
void Reject(const KelOfflineFileRejectParam&) {}
void Cancel(const kel::KelString&) {}
bool OperateGroupFile(const KelGroupOperateParam& record) {
  return record.operation == 2 || record.operation == 4;
}
void QueryGroupFileInfo(const KelQueryGroupFileInfoParam&) {}
void LogonStateChanged(int, int) {}

}  // namespace DocferryDispatch
