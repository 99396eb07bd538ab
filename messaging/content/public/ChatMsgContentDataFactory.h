// The sending side's chat records: a new empty record for the content type of a
// message that is about to be converted from display markup to the wire form.
//
// Threads: the one instance is created on first use from any thread (thread-safe) and
// lives until the library unloads; CreateContentData keeps no state and may run on
// several threads at once.
#pragma once

#include "messaging/content/public/IChatMsgContentData.h"

namespace rcs::msg {

class ChatMsgContentDataFactory {
 public:
  virtual ~ChatMsgContentDataFactory() = default;

  // The process's factory.
  static ChatMsgContentDataFactory* Instance();

  // A new record in its initial state for a content type the sending side converts,
  // or null (null type, text types, red packets, audio other than "audio/amr", ...).
  // Tests are case-sensitive: any type containing "image/" or "video/", and exactly
  // "audio/amr", "application/nbfile", "application/file", "application/vemoticon",
  // "notify/SetFileDownloadedNotify", "application/location", "application/card",
  // "application/replyable", "application/reply", "message/recall",
  // "message/displayed-status". The caller owns the record and ends it with Release.
  IChatMsgContentData* CreateContentData(const char* contentType) const;

 protected:
  ChatMsgContentDataFactory() = default;
};

}  // namespace rcs::msg
