// The component's hand-over of commands to the cloud-file adapter. Every call runs on
// the command's thread; records are borrowed for the call.
#pragma once

#include "filetransfer/public/KelDocferryCommands.h"

namespace DocferryDispatch {

void Upload(const KelOfflineFileUploadParam& record);
void Download(const KelOfflineFileDownloadParam& record);
void Reject(const KelOfflineFileRejectParam& record);
void Cancel(const kel::KelString& transferId);
// False when the operation was neither remove nor rename.
bool OperateGroupFile(const KelGroupOperateParam& record);
void QueryGroupFileInfo(const KelQueryGroupFileInfoParam& record);
void LogonStateChanged(int stateLeft, int stateEntered);

}  // namespace DocferryDispatch
