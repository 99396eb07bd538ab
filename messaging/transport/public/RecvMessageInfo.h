// The records of a received message and of a conversation summary, shared by
// every library that handles received messages.
//
// Ownership: a RecvMessageInfo owns its content; the content owns its parsed
// record, its raw bytes and everything else it holds. The messaging client builds
// the records (on the push SDK's thread, an HTTP completion thread or queue 2),
// hands each complete record over once, and from then on only its dispatcher on
// queue 2 touches it. Handlers borrow a record for their call and release nothing;
// one that keeps a record raises refCount during the call and then owns one
// reference (it lowers the count and calls Destroy when it reaches zero).
//
// The operations are the messaging client's own (defined in its library); other
// libraries read the fields only.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "basekit/KelBuffer.h"
#include "basekit/KelString.h"

namespace rcs::msg {

class INotifyContentData;

class RecvMsgContent {
 public:
  RecvMsgContent() = default;
  // Releases `parsed`, frees the raw copy, then the other fields.
  virtual ~RecvMsgContent();
  RecvMsgContent(const RecvMsgContent&) = delete;
  RecvMsgContent& operator=(const RecvMsgContent&) = delete;

  // Frees the previous copy; with len > 0 (and data) keeps a copy of len bytes.
  void SetRawContent(const void* data, int len);
  // Stores len bytes under key, inserting or replacing; a null key is ignored and
  // a null data or len <= 0 stores an empty buffer.
  void SetExtension(const char* key, const char* data, int len);
  // The buffer stored under key (byte-wise key comparison), or null.
  kel::KelBuffer* GetExtension(const char* key);

  std::string uuid;
  std::string fromUri;
  std::string fromEpid;
  kel::KelString fromNickname;
  std::string contentType;
  INotifyContentData* parsed = nullptr;  // owned; null when no parser made a record
  kel::KelString summary;
  std::map<std::string, kel::KelBuffer> extensions;
  char* rawContent = nullptr;  // owned copy of the wire content bytes
  int32_t rawLength = 0;
};

struct RecvMessageInfo {
  // The content, created empty first when the record has none.
  RecvMsgContent* GetContent();
  // Deletes the content and the record.
  void Destroy();

  int64_t msgId = 0;
  int64_t ownerId = 0;
  int64_t time = 0;       // 100 ns units since 1970, like the host's server clock
  int32_t direction = 0;  // 1: sent by the logged-in user
  std::string peerUri;
  int32_t messageType = 0;
  int32_t options = 0;
  RecvMsgContent* content = nullptr;  // owned
  int32_t refCount = 0;               // changed by the dispatcher only (queue 2)
};

// A conversation summary; owns nothing but its strings.
struct DialogSummary {
  std::string topic;  // "SF" when the publish names none; empty for computed ones
  std::string peerUri;
  int32_t undeliveredCount = 0;
  int64_t lastMsgId = 0;
  int32_t readableCount = 0;  // may go negative for computed summaries
  int64_t lastReadableMsgId = 0;
  int64_t lastReadableMsgTime = 0;
  std::string lastReadableMsgSummary;
  int32_t displayedMsgCount = 0;
  int64_t lastDisplayedMsgId = 0;
  uint8_t isFromSims = 0;  // 1 for summaries a server publish carried
  int32_t dialogKind = 0;
};

}  // namespace rcs::msg
