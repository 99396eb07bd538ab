// The per-kind file processes: certificates, owner texts, progress and completion work,
// failure texts and incoming notices.
#include "filetransfer/process/CloudFileProcess.h"

#include <cstdlib>
#include <string>
#include <utility>

#include "data/KelData.h"
#include "filetransfer/cloudfile/CSkyshelfManager.h"
#include "filetransfer/component/CKelDocferry.h"
#include "filetransfer/media/FileMedia.h"
#include "filetransfer/process/FileBodies.h"
#include "skyshelf/Skyshelf.h"

namespace {

// Turns the cloud-file library's progress reports and failure codes into host events, and adds the
// work that differs by transfer kind. CreateFileProcess picks the process; its OnProgress maps the
// report, runs OnCompleted on state 4 and then emits, while OnError writes the failure into the
// task. Finished uploads and offline downloads also send notices through FileBodies. Host data is
// fetched anew on each call through FindData, which gives null when the framework, the registry or
// an entry of the wanted type is absent, so callers test the pointer before using it.
template <class Data>
Data* FindData(int id) {
  IKelFramework* framework = DocferryFramework();
  IKelDataRegistry* registry = framework ? framework->GetDataRegistry() : nullptr;
  return registry ? dynamic_cast<Data*>(registry->GetData(id)) : nullptr;
}

kel::KelString Utf8Text(const char* text) {
  return kel::KelString::FromUTF8(text);
}

// The Strbank text for a key (empty when missing).
std::wstring Text(const char* key) {
  return CSkyshelfManager::GetInstance().GetStringByKey(key);
}

// A Strbank text with one size put in: the first "%s" (or "%ls") becomes `value`; every
// other character stays as it is. The text is never used as a format.
std::wstring PutIn(const std::wstring& text, const std::wstring& value) {
  // Neither mark contains the other, so the search order matters only for a text holding both,
  // where "%s" wins. "Limit %s" with "2KB" gives "Limit 2KB"; a text without a mark comes back
  // whole, without the size.
  for (const wchar_t* mark : {L"%s", L"%ls"}) {
    const size_t at = text.find(mark);
    if (at != std::wstring::npos)
      return text.substr(0, at) + value + text.substr(at + wcslen(mark));
  }
  return text;
}

}  // namespace

bool IsSendingKind(int serviceType) {
  return serviceType == 1 || serviceType == 3 || serviceType == 6;
}

std::unique_ptr<ICloudFileProcess> CreateFileProcess(int serviceType) {
  switch (serviceType) {
    case 3:
    case 4:
      return std::make_unique<CGroupFileProcess>();
    case 6:
    case 7:
      return std::make_unique<CDiscussGroupFileProcess>();
    default:
      return std::make_unique<COfflineFileProcess>();
  }
}

int ICloudFileProcess::OnProgress(TransferTask* task,
                                  const shelfns::TTransferProgressChangedResult& report) {
  if (!task)
    return 1;
  // The reference is bound to the task's own record for offline transfers and to the local copy
  // for groups. The copy is filled only in the second case, and a group task's info therefore
  // keeps the values it had before the report.
  KelTransferInfo copy;
  KelTransferInfo& info = WritesIntoTask() ? task->info : (copy = task->info);
  info.progress = report.progress;
  // The library's states 2, 3 and 4 become the event's 1, 2 and 3, so a finished transfer shows
  // state 3 although the report says 4.
  switch (report.state) {
    case 2:
      info.state = 1;
      break;
    case 3:
      info.state = 2;
      break;
    case 4:
      info.state = 3;
      break;
    default:
      break;  // other states leave it as it was
  }
  // Tests the report's state, not the mapped one, in which 3 means completed. The work runs before
  // the progress event, so listeners get the completion events first and the progress with state 3
  // after them.
  if (report.state == 4)
    OnCompleted(task, info, report);
  // Only the local copy may be moved from. Moving the task's own record would take away the texts
  // that later reports and OnCompleted still read from it.
  if (WritesIntoTask())
    CKelDocferry::EmitProgress(info);  // the task keeps its own
  else
    CKelDocferry::EmitProgress(std::move(info));  // the copy made above
  return 1;
}

int ICloudFileProcess::OnError(TransferTask* task, int code, const kel::KelString& message) {
  if (!task)
    return 1;
  // The direction changes the text for codes 5 and 32 only; the other codes read the same both
  // ways.
  const bool sending = IsSendingKind(task->info.serviceType);
  std::wstring text;
  int stored = code;
  switch (code) {
    case 5:
      text = Text(sending ? "IDS_FILESHARE_SENDFILE_FILEERROR"
                          : "IDS_FILESHARE_RECVFILE_FILEACCESSERROR");
      break;
    case 32:
      text = Text(sending ? "IDS_FILESHARE_FILE_USING" : "IDS_FILESHARE_RECVFILE_USING");
      break;
    case 112:
      text = Text("IDS_FILESHARE_RECVFILE_NOSPACE");
      break;
    case 57021404:
      text = Text("IDS_OFFICE_FILE_OFFLINE_NOEXIST");
      break;
    case 57041413: {
      // For this code the message is read as a decimal byte count, not as text: "1048576" puts
      // "1.0MB" into the sentence. A message without leading digits counts as 0, and a negative
      // number is raised to 0 before the cast, which would otherwise make it a huge size.
      const long long size = std::wcstoll(message.c_str(), nullptr, 10);
      text = PutIn(Text("IDS_FILESHARE_FILE_NOSPACE"),
                   FormatSizeText(static_cast<uint64_t>(size < 0 ? 0 : size)));
      break;
    }
    case 57101504:
      text = Text("IDS_FILESHARE_FILE_TIMEOUT");
      break;
    // An unlisted code shows the library's own message, and its number is replaced by 999999999,
    // so the event no longer tells which code came in.
    default:
      text = message.str();
      stored = 999999999;
      break;
  }
  // Unlike progress, a failure is written into the task for groups too, and the event carries the
  // task's record rather than a copy.
  task->info.errorText = text;
  task->info.errorCode = stored;
  CKelDocferry::EmitFailure(task->info);
  return 1;
}

void CGroupProcessBase::GetOwnerText(kel::KelString& out, const kel::KelString& text) {
  // Cleared first so that each early miss leaves an empty text. The caller must not pass the same
  // object as both arguments, since the key is read after this.
  out = kel::KelString();
  auto* groups = FindData<IKelGroupData>(103);
  IKelGroupInfo* group = groups ? groups->GetGroup(text.ToUTF8().c_str()) : nullptr;
  if (group)
    out = Utf8Text(group->GetOwnerText());
}

void CGroupProcessBase::OnCompleted(TransferTask* task,
                                    KelTransferInfo& info,
                                    const shelfns::TTransferProgressChangedResult& report) {
  const bool upload = IsSendingKind(info.serviceType);
  KelGroupFileInfo file;
  // 2 is sent as "CompleteUpload" in the share body. 6 has no action text, which does no harm
  // because a finished download is not announced and reaches only the local event.
  file.action = upload ? 2 : 6;
  file.uri = task->target;
  // The event carries the full local path; the share body cuts it to the part after the last
  // separator.
  file.fileName = info.localPath;
  // An upload's id comes with the completion report, while a download has had its id in the task
  // from the start.
  file.fileId = upload ? kel::KelString(report.fileId) : kel::KelString(task->fileId);
  auto* owners = FindData<IKelOwnerInfoFriendListData>(102);
  IKelContactInfo* owner = owners ? owners->GetOwnerInfo() : nullptr;
  if (owner)
    file.uploader = Utf8Text(owner->GetUri());
  file.fileSize = info.fileSize;
  if (upload)
    AnnounceShare(ShareEvent(), file, *this);  // its result is not used
  // Set after the announcement without loss, because the share body has no file type attribute;
  // only the local event shows it.
  if (SetsFileType())
    file.fileType = L"1";
  CKelDocferry::EmitGroupFileInfo(file);
}

void CGroupFileProcess::GetCertificate(kel::KelString& out, const kel::KelString& target) {
  out = ExchangeCertificate("PGGetCertificate", "Certificate", target);
}

void CDiscussGroupFileProcess::GetCertificate(kel::KelString& out, const kel::KelString& target) {
  out = ExchangeCertificate("DGGetCertificate", "certificate", target);
}

void COfflineFileProcess::GetOwnerText(kel::KelString& out, const kel::KelString& text) {
  out = kel::KelString();
  auto* owners = FindData<IKelOwnerInfoFriendListData>(102);
  IKelContactInfo* contact = owners ? owners->GetContactByKey(text.ToUTF8().c_str()) : nullptr;
  if (contact)
    out = Utf8Text(contact->GetUserId());
}

// Two steps: the client configuration names a key, and the runtime data holds the certificate
// under that key. The target plays no part, so offline operations with different peers get the
// same text.
void COfflineFileProcess::GetCertificate(kel::KelString& out, const kel::KelString&) {
  out = kel::KelString();
  auto* config = FindData<IKelConfigData>(101);
  auto* runtime = FindData<IKelRuntmData>(105);
  IKelClientConfig* client = config ? config->GetClientConfig() : nullptr;
  IKelRuntimeInfo* info = runtime ? runtime->GetRuntimeInfo() : nullptr;
  const char* key = client ? client->GetOfflineCertificateKey() : nullptr;
  if (info && key)
    out = Utf8Text(info->LookupText(key));
}

void COfflineFileProcess::OnCompleted(TransferTask* task,
                                      KelTransferInfo& info,
                                      const shelfns::TTransferProgressChangedResult& report) {
  if (info.serviceType == 1) {
    // The event name also decides whether SendOfflineFileNotice makes a thumbnail from the local
    // path: content kind 1 gets one, other kinds do not.
    const char* event = info.contentKind == 1 ? "OfflineMsgPic" : "SendOfflinefile";
    const int sent = SendOfflineFileNotice(kel::KelString(task->target), event, "SendOfflinefile",
                                           kel::KelString(report.fileId), info.fileName,
                                           info.fileSize, kel::KelString(), info.localPath);
    // The peer learns of the upload through this notice, so a non-zero answer is reported as a
    // failure. The progress event with state 3 still follows from OnProgress.
    if (sent != 0)
      CKelDocferry::EmitFailure(task->info);  // the upload itself succeeded
    return;
  }
  if (info.contentKind == 1)
    return;  // a downloaded picture: no notice to the sender
  const kel::KelString target(task->target);
  const kel::KelString messageId(task->messageId);
  const kel::KelString fileId(task->fileId);
  SendOfflineFileNotice(target, "Offlinefile", "finish", fileId, info.fileName, info.fileSize,
                        messageId, info.localPath);
  SendFileDownloaded(fileId, info.fileName, info.fileSize, messageId, target);
}

void ReceiveInfo(const KelOfflineFileReceiveParam& record) {
  switch (record.kind) {
    case 0:
      CKelDocferry::EmitEventInfo(ParseOfflineNotice(record));
      break;
    case 1:
    case 2: {
      // Processes hold no state, so a temporary one is enough to parse. A body that cannot be read
      // still gives an event, with the record's peer as its uri.
      KelGroupFileInfo info;
      if (record.kind == 1)
        CGroupFileProcess().ParseShareBody(info, record.body);
      else
        CDiscussGroupFileProcess().ParseShareBody(info, record.body);
      if (info.uri.IsEmpty())
        info.uri = record.peer;
      CKelDocferry::EmitGroupFileInfo(info);
      break;
    }
    default:
      break;
  }
}
