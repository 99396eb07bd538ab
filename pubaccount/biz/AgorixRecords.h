// The records the public-account biz passes between its requests, its message features
// and the UI, with their defaults, and the small operations on the messaging client's
// send records that the outgoing messages use.
//
// Every record is a plain value (copyable, destroyed with its owner) unless its comment
// says otherwise; texts are kel::KelString (wide) or UTF-8 std::string as listed. No
// record has shared state: a record belongs to one thread at a time, and a hand-over to
// another thread carries a copy (or, for KelSendChatMessageArgs, the moved record).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "basekit/KelBuffer.h"
#include "basekit/KelString.h"
#include "messaging/transport/public/RecvMessageInfo.h"
#include "messaging/transport/public/SendMessageInfo.h"
#include "views/PubChatView.h"

namespace agorix {

// PubMenu, one item of an account's menu, is the host chat view's (views/PubChatView.h).

// An account's details from the "getpublicdetail" reply. The detail completion makes one
// on the heap and hands it to the UI, which owns it from then on.
struct IKelBizPubDetailInfo {
  kel::KelString intro;
  kel::KelString name;
  kel::KelString logo;    // URL
  kel::KelString paUuid;  // the account id (normalised)
  kel::KelString tel;
  kel::KelString company;  // "个人" for a personal account
  kel::KelString accountType;
  int32_t activeStatus = 0;
  int32_t acceptStatus = 0;
};

// One public-account message as the biz hands it to the UI publisher and to history.
struct KelPublicMsgStruct {
  kel::KelString body;       // display markup for the chat view's tag parser
  kel::KelString timeText;   // create time, finally "%04d-%02d-%02d %02d:%02d"
  kel::KelString mediaType;  // media type name of a platform message; empty for own
  kel::KelString accountId;  // account id of the conversation
  kel::KelString msgUuid;
  int32_t activeStatus = 0;       // the platform's "activeStatus" (0 when absent)
  int32_t receivedDirection = 1;  // 1 received from the account, 2 own message
  std::string contentType;        // transport content type
  kel::KelString displayName;
  kel::KelString accountKind;  // the host contact's kind text; "6": subscription type
  int32_t recentKind = 0;      // kind of the host recent-list entry, 5 or 6
  uint8_t isPicText = 0;       // set for the picture-text media types
  int64_t msgTime = 0;         // time for the recent list; 0 means "now"
};

// A complaint about an account, passed by value.
struct TReportAgorixData {
  kel::KelString accountId;    // "pa_uuid" of the request
  kel::KelString second;       // left empty and not sent
  kel::KelString reasons;      // "reason"
  kel::KelString description;  // "data"
};

// One part of an outgoing message with attachments: its kind and its display text (the
// local file path for an attachment part). Kinds whose text shows in the message: 0, 1,
// 2, 5, 6 and 7.
class MessagePart {
 public:
  virtual ~MessagePart() = default;
  virtual int32_t Kind() const = 0;
  virtual kel::KelString DisplayText() const = 0;
  // The uploaded file's address: kind 1 takes it through SetFileUrl, kind 2 through
  // SetPictureUrl, kind 5 through SetAudioUrl; a part keeps what it does not use.
  virtual void SetFileUrl(const kel::KelString&) {}
  virtual void SetPictureUrl(const kel::KelString&) {}
  virtual void SetAudioUrl(const kel::KelString&) {}
  // What the part puts into the text that is sent: for an attachment part whose upload
  // gave it an address, that address (the local path never leaves the machine); else
  // its display text.
  virtual kel::KelString SentText() const { return DisplayText(); }
};

// The ordered parts of an outgoing message and the format its text is put into. Owns its
// parts; destroying the list deletes every part.
struct MessagePartList {
  // The sent texts (MessagePart::SentText) of the parts of kinds 0, 1, 2, 5, 6 and 7, in
  // order, concatenated.
  // With a non-empty format, that text stands in the format's first "%s" (or "%ls"),
  // "%%" becomes "%", and any other "%" sequence stays as written: the format is never
  // handed to a printf-style formatter. Otherwise the concatenation itself.
  kel::KelString ToText() const;

  kel::KelString format;
  std::vector<std::unique_ptr<MessagePart>> parts;
};

// An attachment of an outgoing message.
struct SendAttachment {
  kel::KelString path;
  kel::KelString second;
  int32_t kind = 0;
  int32_t state = 0;
};

// An outgoing public-account message as the chat view hands it to the biz. Owns its part
// list, so the record moves (it is not copied); whoever holds it owns it (the pending
// attachment messages of the biz from the moment they are stored there).
struct KelSendChatMessageArgs {
  KelSendChatMessageArgs() = default;
  KelSendChatMessageArgs(const KelSendChatMessageArgs&) = delete;
  KelSendChatMessageArgs& operator=(const KelSendChatMessageArgs&) = delete;
  KelSendChatMessageArgs(KelSendChatMessageArgs&&) = default;
  KelSendChatMessageArgs& operator=(KelSendChatMessageArgs&&) = default;

  // Deletes every part and the list; nothing when there is no list.
  void ReleaseParts() { parts.reset(); }

  char account[128] = {};     // account id, NUL-terminated
  char uuid[64] = {};         // message uuid
  char contentType[48] = {};  // e.g. "text/plain" or "text/htmlfragment"
  uint8_t saveToHistory = 0;  // write the sent message into the chat history
  std::unique_ptr<MessagePartList> parts;
  std::vector<SendAttachment> attachments;
  kel::KelString body;       // markup of the message
  int32_t uploadStatus = 0;  // 0 uploads running, 1 all done, 2 an upload failed
};

// The host contact list's recent-contact record (layer 106, command 227).
struct RecentContactRecord {
  char account[68] = {};  // normalised account id, at most 67 characters
  int32_t recentKind = 1;
  int64_t time = 0;
};

// The host contact layer's contact record (layer 203, commands 102 and 103). The fields
// after `kind` are the host's; the biz changes only the ones its commands name.
struct HostContactRecord {
  char account[129] = {};  // account or user id, at most 128 characters
  char name[257] = {};
  kel::KelString text;
  int32_t kind = 1;
  int32_t value1 = 1;
  uint8_t flag1 = 1;
  int32_t value2 = 0;
  uint8_t flag2 = 1;
};

// The value of the received content's extension "customerformuri", or null. Borrowed from
// the content.
const kel::KelBuffer* FindCustomerFormUri(const rcs::msg::RecvMsgContent& content);

// The content's extension "PCTEXT" becomes a copy of the `length` bytes at `bytes`
// (inserted or replaced); null bytes or a length below 1 store an empty value.
void SetTextExtension(rcs::msg::SendMessageInfo& info, const char* bytes, int length);
void SetContentType(rcs::msg::SendMessageInfo& info, const std::string& contentType);
void SetPeerUri(rcs::msg::SendMessageInfo& info, const std::string& peerUri);
void AddReceiver(rcs::msg::SendMessageInfo& info, const std::string& receiver);

}  // namespace agorix
