// The XML bodies of file transfer as text: built and read with the host's XML document
// class (CMarkup), without any sending. Bodies are wide here and UTF-8 on the wire;
// element and attribute names are case-sensitive. Bad input (text that is no XML, missing
// elements or attributes) gives empty fields, never an error.
//
// Threads: any thread; nothing is shared.
#pragma once

#include <cstdint>
#include <string>

#include "filetransfer/public/KelDocferryCommands.h"
#include "filetransfer/public/KelDocferryEvents.h"

// Offline action codes: "SendOfflinefile" 1, "reject" 2, "finish" 3, any other text 0.
int OfflineActionCode(const std::wstring& text);
// The text of an offline action code; empty for 0 and unknown codes.
std::wstring OfflineActionText(int code);
// Share action codes: "StartUpload" 1, "CompleteUpload" 2, "CancelUpdload" 3,
// "DeleteGroupFile" 4, "RenameGroupFile" 5, any other text 0.
int ShareActionCode(const std::wstring& text);
// The text of a share action code; empty outside 1 to 5.
std::wstring ShareActionText(int code);

// <args><group uri="target"/></args>
std::wstring BuildCertificateRequestBody(const std::wstring& target);
// The attribute (`Certificate` or `certificate`) of results/group; empty otherwise.
std::wstring ReadCertificateAnswer(const std::wstring& body, const wchar_t* attribute);

// <action type="actionText"><file id name size desc=""/>[<preview-image>..</preview-image>]
// </action>; the preview element only when `preview` is given (it may be empty).
std::wstring BuildOfflineNoticeBody(const std::wstring& actionText,
                                    const std::wstring& fileId,
                                    const std::wstring& fileName,
                                    int64_t fileSize,
                                    const std::wstring* preview);

// The "SetFileDownloaded" body: <action type="FIN"><file id filename filesize xi sender
// desc="" servicetype="0"/></action>, each text escaped for an attribute.
std::wstring BuildFileDownloadedBody(const std::wstring& fileId,
                                     const std::wstring& fileName,
                                     int64_t fileSize,
                                     const std::wstring& messageId,
                                     const std::wstring& target);

// Which share body: a group's <events><event type><group/></event></events> or a
// discussion group's <args><ShareFile action><group/></ShareFile></args>.
enum class ShareBodyKind { kGroup, kDiscussGroup };

// The share announcement of the record; "filename" is the record's file name after its
// last "/" or "\" (a local path's folders stay home).
std::wstring BuildShareBodyText(ShareBodyKind kind, const KelGroupFileInfo& info);
// A share notice read into a new record; missing elements leave the rest empty. The file
// name is the peer's display name, not a path.
KelGroupFileInfo ParseShareBodyText(ShareBodyKind kind, const std::wstring& body);

// Steps 1 to 3 of reading an offline notice: the record's fields, then the body (a file
// announcement when the record says so, else an action). Answers whether reading went on
// past the action code (false: the caller leaves the text references null).
bool ReadOfflineNoticeBody(const KelOfflineFileReceiveParam& record, KelOfflineFileEventInfo* info);
