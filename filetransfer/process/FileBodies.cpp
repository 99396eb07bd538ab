// The sends that carry the file-transfer bodies (FileBodies.h), the share bodies of the
// two group processes, and the reading of incoming offline notices.
#include "filetransfer/process/FileBodies.h"

#include <cinttypes>
#include <cstdio>
#include <string>

#include "filetransfer/media/FileMedia.h"
#include "filetransfer/process/CloudFileProcess.h"
#include "filetransfer/process/FileBodyXml.h"
#include "filetransfer/sipc/SipcSend.h"
#include "skyshelf/Skyshelf.h"
#include "toolkit/TextConv.h"

namespace {

// Builds the transfer bodies, sends them over SIP-C, and reads incoming offline notices into event
// records. The XML itself is made and parsed in FileBodyXml; the code here converts wide texts to
// UTF-8, sets the headers and picks the waiting or the instant send. Only the certificate exchange
// waits for an answer, while the notices return the send's result at once. The group processes'
// share body methods also live here and differ only in the body kind they pass on.
std::string Utf8(const kel::KelString& text) {
  return WideToUtf8(text.c_str());
}

std::string Utf8(const std::wstring& text) {
  return WideToUtf8(text.c_str());
}

// Both strings are walked together until one ends or a pair differs. The last comparison holds
// only when both ended, so "abc" and "ABC" match but "ab" and "abc" do not. Letters outside A to Z
// are compared as they are, and neither pointer may be null.
bool SameIgnoringAsciiCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    char x = *a >= 'A' && *a <= 'Z' ? static_cast<char>(*a - 'A' + 'a') : *a;
    char y = *b >= 'A' && *b <= 'Z' ? static_cast<char>(*b - 'A' + 'a') : *b;
    if (x != y)
      return false;
  }
  return *a == *b;
}

}  // namespace

kel::KelString ExchangeCertificate(const char* eventName,
                                   const char* answerAttribute,
                                   const kel::KelString& target) {
  const std::string body = Utf8(BuildCertificateRequestBody(target.str()));
  const std::string event = eventName ? eventName : "";
  const kel::KelString answer = SipcSendAndWait([&](CSipcRequest& request) {
    request.AddHeader(new CSipcEventHeader(event.c_str()));
    request.SetBody(body.c_str());
  });
  // No answer text and an answer without the attribute both end as an empty certificate, so the
  // caller cannot tell them apart.
  if (answer.IsEmpty())
    return kel::KelString();
  // XML attribute names are case-sensitive, so "Certificate" for groups and "certificate" for
  // discussion groups are not interchangeable.
  const std::wstring attribute = Utf8ToWide(answerAttribute);
  return kel::KelString(ReadCertificateAnswer(answer.str(), attribute.c_str()));
}

int SendOfflineFileNotice(const kel::KelString& target,
                          const char* eventName,
                          const char* actionText,
                          const kel::KelString& fileId,
                          const kel::KelString& fileName,
                          int64_t fileSize,
                          const kel::KelString& messageId,
                          const kel::KelString& localPath) {
  const std::string event = eventName ? eventName : "";
  std::wstring preview;
  const bool withPreview = SameIgnoringAsciiCase(event.c_str(), "OfflineMsgPic");
  // The thumbnail is made here, on the sending thread, and reads the whole picture file. If that
  // fails, the preview is empty but the notice still goes out.
  if (withPreview)
    preview = MakeJpegThumbnail(localPath.str());
  // A null pointer leaves the preview element out; a pointer to an empty text still writes an
  // empty element. A picture whose thumbnail failed is thus sent with an empty preview.
  const std::string body =
      Utf8(BuildOfflineNoticeBody(Utf8ToWide(actionText), fileId.str(), fileName.str(), fileSize,
                                  withPreview ? &preview : nullptr));
  const std::string to = Utf8(target);
  const std::string xi = Utf8(messageId);
  return SipcSendInstant("IN", [&](CSipcRequest& request) {
    request.AddHeader(new CSipcToHeader(to.c_str()));
    request.AddHeader(new CSipcEventHeader(event.c_str()));
    // Completion notices for downloads pass the id of the message that offered the file; upload
    // notices pass an empty id and go without this header.
    if (!xi.empty())
      request.AddHeader(new CSipcMessageIDHeader(xi.c_str()));
    request.SetBody(body.c_str());
  });
}

// Tells the service, not the peer, that the file has arrived: there is no To header, and the
// target travels inside the body as the sender.
int SendFileDownloaded(const kel::KelString& fileId,
                       const kel::KelString& fileName,
                       int64_t fileSize,
                       const kel::KelString& messageId,
                       const kel::KelString& target) {
  const std::string body = Utf8(BuildFileDownloadedBody(fileId.str(), fileName.str(), fileSize,
                                                        messageId.str(), target.str()));
  return SipcSendInstant("S", [&](CSipcRequest& request) {
    request.AddHeader(new CSipcEventHeader("SetFileDownloaded"));
    request.SetBody(body.c_str());
  });
}

int AnnounceShare(const char* eventName, const KelGroupFileInfo& info, IGroupBase& process) {
  kel::KelString text;
  // The process writes its own body form, so one routine serves both group kinds. The event name
  // must belong to the same kind as the process, which holds when OnCompleted passes its own
  // ShareEvent.
  process.BuildShareBody(text, info);
  const std::string body = Utf8(text);
  const std::string to = Utf8(info.uri);
  const std::string event = eventName ? eventName : "";
  return SipcSendInstant("IN", [&](CSipcRequest& request) {
    request.AddHeader(new CSipcToHeader(to.c_str()));
    request.AddHeader(new CSipcEventHeader(event.c_str()));
    request.SetBody(body.c_str());
  });
}

KelOfflineFileEventInfo ParseOfflineNotice(const KelOfflineFileReceiveParam& record) {
  KelOfflineFileEventInfo info;
  if (!ReadOfflineNoticeBody(record, &info))
    return info;  // an action other than reject or finish: the text references stay null
  // Only a file notice gets here with kind 1; an action that maps to 1 has already returned above.
  if (info.kind == 1) {
    kel::KelString userId;
    // The lookup needs the contact's user id, not the peer's address. For an unknown contact the
    // id stays empty and the query is still made with it.
    COfflineFileProcess().GetOwnerText(userId, info.peer);
    shelfns::TOfflineFileInfo found;
    // Here a non-zero answer means the record was found, the reverse of the sends, where 0 is
    // success. On 0 the offline fields keep their initial values.
    if (shelfns::QueryOfflineFileInfo(userId.c_str(), info.fileId.c_str(), info.fileName.c_str(),
                                      found) != 0) {
      info.offlineInfoValue = found.value;
      info.offlineInfoText = found.text;
      info.offlineInfoValid = 1;
    }
  }
  info.zero1 = 0;
  info.zero2 = 0;
  info.MakeTexts();
  return info;
}

// The kind chosen in these four methods fixes the element names, so building and parsing must pass
// the same one to understand each other's bodies.
void CGroupFileProcess::BuildShareBody(kel::KelString& out, const KelGroupFileInfo& info) {
  out = BuildShareBodyText(ShareBodyKind::kGroup, info);
}

void CGroupFileProcess::ParseShareBody(KelGroupFileInfo& out, const kel::KelString& body) {
  out = ParseShareBodyText(ShareBodyKind::kGroup, body.str());
}

void CDiscussGroupFileProcess::BuildShareBody(kel::KelString& out, const KelGroupFileInfo& info) {
  out = BuildShareBodyText(ShareBodyKind::kDiscussGroup, info);
}

void CDiscussGroupFileProcess::ParseShareBody(KelGroupFileInfo& out, const kel::KelString& body) {
  out = ParseShareBodyText(ShareBodyKind::kDiscussGroup, body.str());
}
