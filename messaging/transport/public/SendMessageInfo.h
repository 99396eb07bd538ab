// The records of a message sent through the messaging client and of its answer,
// shared by every plug-in that sends (IKelMqttClient::SendMessageW).
//
// Ownership: the sender builds a KelSendMessageArgs and keeps the record itself;
// the SendMessageInfo it points to, and the IKelMqttCallback given with it, belong
// to the client from the call of SendMessageW on. The client answers each accepted
// message exactly once through the callback (on queue 2) and then deletes the
// callback; the SendMessageAck is borrowed for the call only. Senders never delete
// a callback they handed over.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "basekit/KelBuffer.h"
#include "basekit/KelString.h"

namespace rcs::msg {

// The content of an outgoing message (the publish's "content").
struct SendMsgContent {
  std::string uuid;             // "uuid"
  std::string fromUri;          // not read for sending: the owner's record gives the sender
  std::string fromEpid;         // not read for sending: the client's endpoint id is sent
  kel::KelString fromNickname;  // "fromNickname"; empty: the owner's display name
  std::string contentType;      // "contentType"
  // "text/" types and "message/rcsrevoke": the bytes to send; "message/recall": the
  // uuid of the message to recall; other types: display markup, converted when sent.
  kel::KelBuffer body;
  kel::KelString summary;                            // not read for sending
  std::map<std::string, kel::KelBuffer> extensions;  // repeated "extensions" {"key", "data"}
};

// An outgoing message.
struct SendMessageInfo {
  int32_t messageType = 0;  // "messageType"; 15 and 18 are sent with special handling
  int32_t options = 0;      // "options"; for type 15 bit 0x40 flips at every send
  SendMsgContent content;
  std::vector<std::string> receivers;  // one "receivers" element each ("toUri")
  std::string peerUri;                 // "peerUri"; empty: the first receiver
  std::string topic;                   // "topic"
};

// The answer of one message.
struct SendMessageAck {
  // 200 success (the server's 202 and 451 arrive as 200); -1 the message could not
  // be sent (transport failure, deadline passed, content that cannot be converted,
  // change of user); any other value is the server's failure code.
  int32_t code = 0;
  std::string reason;   // the server's "reason"
  int64_t msgId = 0;    // the server's id of the stored message; 0 on -1
  int64_t msgTime = 0;  // the server's time of the message; 0 on -1
  std::string uuid;     // echoed from KelSendMessageArgs
  std::string peer;     // echoed
  std::string text;     // echoed
  std::string extra;    // echoed (empty when the deadline passed)
  std::string contentType;
  int32_t kind = 0;  // echoed
  std::map<std::string, kel::KelBuffer> extensions;
};

}  // namespace rcs::msg

// The argument of IKelMqttClient::SendMessageW; the caller keeps this record.
struct KelSendMessageArgs {
  std::string uuid;   // the message's id as the caller knows it; a recall names it
  std::string peer;   // the conversation, echoed in the answer
  std::string text;   // the caller's copy of the text, echoed in the answer
  std::string extra;  // a further caller value, echoed
  int32_t kind = 0;   // a caller value, echoed (1: goes out as SMS)
  // The message; owned by the client from the call on. Set to null by the call when
  // a recall took a queued message out of the queue (nothing is sent then).
  rcs::msg::SendMessageInfo* info = nullptr;
};
