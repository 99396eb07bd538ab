// The XML bodies the file processes exchange over SIP-C, and the sends that carry them
// (defined in FileBodies.cpp beside this header).
//
// Threads: the command's thread (the certificate exchange blocks it) or queue 2 (the
// completion notices). Texts are wide inside, UTF-8 on the wire.
#pragma once

#include <cstdint>

#include "basekit/KelString.h"
#include "filetransfer/public/KelDocferryCommands.h"
#include "filetransfer/public/KelDocferryEvents.h"

class IGroupBase;

// The certificate exchange of group files ("PGGetCertificate", answer attribute
// "Certificate") and discussion-group files ("DGGetCertificate", "certificate"):
// waiting path, body <args><group uri="target"/></args>; the answer's
// results/group attribute on status 200, else an empty text.
kel::KelString ExchangeCertificate(const char* eventName,
                                   const char* answerAttribute,
                                   const kel::KelString& target);

// The offline-file notice (method "IN", To = target, event header = eventName, "XI"
// with messageId when not empty): <action type="actionText"><file id name size
// desc=""/>[<preview-image>thumbnail</preview-image>]</action>; the preview image for
// "OfflineMsgPic" only, made from localPath. Answers the SIP-C client's answer (1 when
// nothing was sent).
int SendOfflineFileNotice(const kel::KelString& target,
                          const char* eventName,
                          const char* actionText,
                          const kel::KelString& fileId,
                          const kel::KelString& fileName,
                          int64_t fileSize,
                          const kel::KelString& messageId,
                          const kel::KelString& localPath);

// The service request "SetFileDownloaded" (method "S", no To header) with the "FIN"
// body. Answers the SIP-C client's answer (1 when nothing was sent).
int SendFileDownloaded(const kel::KelString& fileId,
                       const kel::KelString& fileName,
                       int64_t fileSize,
                       const kel::KelString& messageId,
                       const kel::KelString& target);

// The share announcement (method "IN", To = info.uri, event header = eventName, body =
// process.BuildShareBody(info)). Answers the SIP-C client's answer.
int AnnounceShare(const char* eventName, const KelGroupFileInfo& info, IGroupBase& process);

// An incoming offline-file notice (command 104, kind 0) read into its record.
KelOfflineFileEventInfo ParseOfflineNotice(const KelOfflineFileReceiveParam& record);
