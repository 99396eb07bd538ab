/*
 * Maps the content type of a chat message to a new, empty record of the matching class. The tests
 * run from top to bottom and the first match wins: images and videos are recognised by a part of
 * the text, the others by the whole, case-sensitive text. The stateless factory is a single shared
 * object, while each record belongs to the caller.
 */
#include "messaging/content/public/ChatMsgContentDataFactory.h"

#include <cstring>

#include "ChatMsgRecords.h"

namespace rcs::msg {

namespace {

class TheFactory final : public ChatMsgContentDataFactory {};

// Finds the part anywhere in the text, not just at its start.
bool Contains(const char* text, const char* part) {
  return std::strstr(text, part) != nullptr;
}

bool Equals(const char* text, const char* other) {
  return std::strcmp(text, other) == 0;
}

}  // namespace

// Built on the first call and kept until the program ends; callers must not delete it.
ChatMsgContentDataFactory* ChatMsgContentDataFactory::Instance() {
  static TheFactory factory;
  return &factory;
}

// Null means a null or unknown content type, so callers must test the result before filling it.
IChatMsgContentData* ChatMsgContentDataFactory::CreateContentData(const char* contentType) const {
  if (!contentType)
    return nullptr;
  if (Contains(contentType, "image/"))
    return new ChatMsgImageData;
  if (Equals(contentType, "audio/amr"))
    return new ChatMsgAudioData;
  if (Contains(contentType, "video/"))
    return new ChatMsgVideoData;
  // Two content types share one record class.
  if (Equals(contentType, "application/nbfile") || Equals(contentType, "application/file"))
    return new ChatMsgFileData;
  if (Equals(contentType, "application/vemoticon"))
    return new ChatMsgVemotionData;
  if (Equals(contentType, "notify/SetFileDownloadedNotify"))
    return new ChatMsgSetFileDownloadedData;
  if (Equals(contentType, "application/location"))
    return new ChatMsgLocationData;
  if (Equals(contentType, "application/card"))
    return new ChatMsgCardData;
  if (Equals(contentType, "application/replyable"))
    return new ChatMsgReplyableData;
  if (Equals(contentType, "application/reply"))
    return new ChatMsgReplyData;
  if (Equals(contentType, "message/recall"))
    return new ChatMsgRecallData;
  if (Equals(contentType, "message/displayed-status"))
    return new ChatMsgDisplayedStatusData;
  return nullptr;
}

}  // namespace rcs::msg
