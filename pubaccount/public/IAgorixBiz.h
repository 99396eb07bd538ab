// The public-account plug-in's biz publisher, as other libraries reach it by the name
// "com.quendo.gzpingtai" (dynamic_cast of kel::KelFrameworkV2::GetBizPublisher's answer).
//
// Threads: the operations run on the host's worker queue 2 unless said otherwise (post
// them there as bound calls); the biz answers its UI side on queue 1 (IAgorixUISide.h).
// Ownership: the
// publisher is the public-account library's singleton; callers borrow it while that
// library is loaded. Declaration order is slot order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "basekit/KelString.h"
#include "framework/KelFrameworkV2.h"
#include "kel_export.h"

namespace rcs::msg {
struct RecvMessageInfo;  // messaging/transport/public/RecvMessageInfo.h
}

// The end of one attachment upload as the host reports it: the local file, a second
// text, the uploaded file's address and the upload's status (200 or 0: done).
struct AgorixAttachmentResult {
  kel::KelString path;
  kel::KelString second;
  kel::KelString url;
  int32_t status = 0;
};

// A message the user wrote to an account, as a chat view hands it over (by value).
struct AgorixChatMessage {
  struct Part {
    int32_t kind = 0;     // 0 text; 1 file, 2 picture, 5 audio (attachments); 6, 7 others
    kel::KelString text;  // display text; the local file of an attachment part
  };
  struct Attachment {
    kel::KelString path;  // the local file
    kel::KelString second;
    int32_t kind = 0;
  };
  std::string account;      // account id (UTF-8)
  std::string uuid;         // message uuid
  std::string contentType;  // e.g. "text/plain" or "text/htmlfragment"
  bool saveToHistory = true;
  kel::KelString body;    // markup of the message
  kel::KelString format;  // the format the parts' texts go into; empty: none
  std::vector<Part> parts;
  std::vector<Attachment> attachments;
};

class KEL_IFACE IAgorixBiz : public kel::KelBizPublisherV2 {
 public:
  ~IAgorixBiz() override;
  // Asks the account platform for the user's subscribed accounts.
  virtual void RequestAgorixList() = 0;
  // Shows the cached account list, then asks the platform for the list: what the
  // contacts tab's public-account item starts once it is added. Always true.
  virtual bool StartUp() = 0;
  // An attachment upload ended (any thread; the host's command thread): `result` is the
  // address of a pointer to the host's result record, borrowed for the call and copied.
  virtual void OnAttachmentResult(AgorixAttachmentResult** result) = 0;
  // Opens the conversation with an account the user chose (UTF-8 account id; queue 2).
  virtual void OnAgorixListOpenChatDlg(const std::string& accountId) = 0;
  // An account message the messaging client received (the client's record, borrowed):
  // rendered, stored in the chat history, listed and shown. The messaging client's
  // dispatch thread.
  virtual void OnRecvPubMsg(rcs::msg::RecvMessageInfo* record) = 0;
  // Tells the user's other devices that the account's conversation (UTF-8 id) was read
  // now (the active message).
  virtual void SendActiveMessageNow(const std::string& accountId) = 0;
  // The same for every subscription-type account of the host's list.
  virtual void SendActiveMessagesForSubscriptions() = 0;
  // Sends a message the user wrote (queue 2): at once, or once its attachments uploaded.
  // Texts longer than the send record's fields are cut at a character boundary.
  virtual void SendUserChatMessage(const AgorixChatMessage& message) = 0;
};
