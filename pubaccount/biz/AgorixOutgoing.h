// The stateless pieces of the outgoing public-account messages: the plain text of a
// chat markup, the split of a formatted text into its plain text and the "PCTEXT"
// template, the uploaded address put into a message's parts, and the host's
// attachment-upload record. The sending itself is AgorixBiz's (AgorixOutgoing.cpp).
//
// Threads: any thread; nothing here keeps state.
#pragma once

#include <memory>
#include <string>

#include "basekit/KelString.h"
#include "framework/KelServices.h"
#include "pubaccount/biz/AgorixRecords.h"
#include "pubaccount/public/IAgorixBiz.h"

namespace agorix {

// The plain text of a chat markup: the text of every top-level node of the tag parser's
// tree (with the host's parser cache when it keeps one), joined in order.
kel::KelString MarkupToPlainText(const kel::KelString& markup);

// Splits a formatted body (UTF-8, outside input) for sending. Without a "Font"
// element (any letter case, at any depth) it answers an empty template and leaves the
// body. Otherwise the body becomes the XML-escaped plain text of its markup, and the
// answer is the old body with the first occurrence of that text replaced by "%s", or
// empty when the old body does not hold it.
std::string SplitRichTextForSend(std::string& body);

// Puts `url` into every part of `parts` whose display text is `path`: kind 1 through
// SetFileUrl, 2 through SetPictureUrl, 5 through SetAudioUrl; other kinds are left. A
// chat view's part (MakeSendRequest) then sends the url in its path's place.
void ApplyUploadedUrl(MessagePartList* parts,
                      const kel::KelString& path,
                      const kel::KelString& url);

// The host's upload request for one attachment of a message to `account` (UTF-8):
// source 3, the account id, the file, its kind and second text, option 3, and the
// account id again in 20 bytes, cut at a UTF-8 character boundary and NUL-terminated.
std::unique_ptr<KelAccountAttachmentUploadRequest> MakeUploadRequest(const SendAttachment& entry,
                                                                     const std::string& account);

// The send request of a chat view's message: its texts in the fixed fields (bounded,
// never cutting a character), its parts in order under its format (when it has parts),
// its attachments with state 0.
std::unique_ptr<KelSendChatMessageArgs> MakeSendRequest(const AgorixChatMessage& message);

}  // namespace agorix
