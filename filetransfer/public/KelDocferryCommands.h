// The commands the host executes on the file-transfer component (layer component 214,
// IKelLayerComponent::Execute) and their records.
//
// Commands 100, 101, 102, 104, 105 and 106 carry in KelLayerCommand::data the address
// of a pointer to their record, made by the caller with new. The component deletes the
// records of 100 to 105 after the command ran (it leaves the caller's pointer as it
// is); the record of 106 stays the caller's. Command 103 carries the transfer id as
// zero-terminated UTF-8 text, the caller's. Command 2006 carries the host's logon-state
// event argument (KelLogonStateEventArg). Threads: any thread; the command runs
// synchronously on it.
#pragma once

#include <cstdint>

#include "basekit/KelString.h"
#include "framework/KelEvents.h"

constexpr int kDocferryLayerId = 214;

enum DocferryCommand : int32_t {
  kDocferryUpload = 100,
  kDocferryDownload = 101,
  kDocferryReject = 102,
  kDocferryCancel = 103,
  kDocferryReceiveInfo = 104,
  kDocferryGroupOperate = 105,
  kDocferryQueryGroupFiles = 106,
  kDocferryLogonState = 2006,
};

// Transfer kinds (serviceType): 1 offline upload, 2 offline download, 3 group upload,
// 4 group download, 6 discussion-group upload, 7 discussion-group download.
struct KelOfflineFileUploadParam {  // command 100
  int32_t serviceType = 1;
  int32_t serviceCode = 0;
  int32_t contentKind = 0;  // 1: a picture message of an offline transfer
  kel::KelString target;    // the peer or group the file goes to
  kel::KelString localPath;
  kel::KelString transferId;
};

struct KelOfflineFileDownloadParam {  // command 101
  int32_t serviceType = 2;
  int32_t serviceCode = 0;
  int32_t contentKind = 0;
  kel::KelString target;  // the sender or group
  kel::KelString savePath;
  kel::KelString transferId;
  kel::KelString fileSize;  // decimal
  kel::KelString fileId;
  kel::KelString messageId;
  int32_t downloadOption = 0;
};

struct KelOfflineFileRejectParam {  // command 102
  kel::KelString fileId;
  kel::KelString sender;  // the sender's contact key
  kel::KelString text3;
  kel::KelString text4;
  kel::KelString text5;
};

struct KelOfflineFileReceiveParam {  // command 104
  int32_t kind = 0;  // 0 offline-file notice, 1 group file notice, 2 discussion-group
  kel::KelString peer;
  kel::KelString body;  // the notice's XML body
  kel::KelString extra;
  int32_t value1 = 0;
  int32_t value2 = 0;
  int32_t isFileNotice = 0;  // non-zero: the body is a file announcement
};

struct KelGroupOperateParam {  // command 105
  int32_t serviceType = 3;
  int32_t serviceCode = 0;
  int32_t operation = 0;  // 2 remove, 4 rename
  kel::KelString target;
  kel::KelString fileId;
  kel::KelString operationId;  // key of the result event
  kel::KelString newName;
};

struct KelQueryGroupFileInfoParam {  // command 106
  int32_t serviceType = 3;
  int32_t serviceCode = 0;
  kel::KelString requestId;  // key of the result event
  kel::KelString uri;        // the group whose file list is asked for
};
