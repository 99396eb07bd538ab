// The wire form of the chat records: Serialize builds the push SDK's protobuf message
// of the record's schema, with every field of the record's row put (empty texts and
// zero numbers too), and answers its bytes. A record whose required fields are empty,
// or that has no schema, answers 0: the sender treats that as a failure of the send.
#include <climits>
#include <string>

#include "ChatMsgRecords.h"
#include "ChatMsgTrace.h"
#include "relaykit/Relaykit.h"

namespace rcs::msg {

namespace {

// Puts fields into one message handle (the SDK owns it).
class Wire {
 public:
  // The object keeps just the handle, so several short-lived ones can follow each other on one
  // message, as the picture does for its base fields and then its thumbnail.
  explicit Wire(rly_proto* message) : message_(message) {}
  // Passes a pointer without a length, so the value goes out as a zero-terminated text; binary
  // data belongs in Bytes, which takes its length. Each putter answers the object so that the
  // calls chain.
  Wire& Text(const char* field, const std::string& value) {
    rly_proto_put_string(message_, field, value.c_str());
    return *this;
  }
  // The choice between this and Long follows the field: the size of a picture or a file goes out
  // as Long, while the userId and filesize of SetFileDownloadedNotify go out as Int.
  Wire& Int(const char* field, int32_t value) {
    rly_proto_put_integer(message_, field, value);
    return *this;
  }
  Wire& Long(const char* field, int64_t value) {
    rly_proto_put_long(message_, field, value);
    return *this;
  }
  Wire& Double(const char* field, double value) {
    rly_proto_put_double(message_, field, value);
    return *this;
  }
  Wire& Bytes(const char* field, const char* data, int length) {
    rly_proto_put_bytes(message_, field, data, length);
    return *this;
  }

 private:
  rly_proto* message_;
};

// A buffer length the SDK can take; false for one out of range.
bool BufferLength(int64_t length, int* out) {
  // Without the upper bound the cast below could change the value: 3000000000 is above 2147483647
  // and is refused, while 0 and 2147483647 pass. On refusal `*out` keeps its old value, so callers
  // start it at 0.
  if (length < 0 || length > INT_MAX)
    return false;
  *out = static_cast<int>(length);
  return true;
}

// Passes the SDK's result on as it is; the callers that trace hold it while they write their line
// and then return it.
int Finish(rly_proto* message, char** out) {
  return rly_proto_serialize(message, out);
}

}  // namespace

// Puts the base fields, then the optional thumbnail, then the optional nested hdFile, and
// serializes last. Every return before that leaves `*out` as the caller had it.
int ChatMsgImageData::Serialize(char** out) {
  int thumbBytes = 0;
  // The thumbnail length is tested only when there is a thumbnail; without one it is ignored. With
  // one, a length such as -1 fails the whole send instead of just dropping the thumbnail.
  if (id_.empty() || file_.empty() || url_.empty() ||
      (thumb_ && !BufferLength(thumbLength_, &thumbBytes)))
    return 0;  // checked first: the SDK keeps every message it makes
  // The schema name and the field names below are the contract with the receiver, which looks
  // fields up by name; renaming one here alone would break the reading.
  rly_proto* message = rly_proto_new("Image");
  if (!message)
    return 0;
  Wire(message)
      .Text("id", id_)
      .Long("size", size_)
      .Text("text", text_)
      .Int("width", width_)
      .Int("height", height_)
      .Text("type", type_)
      .Text("file", file_)
      .Text("url", url_)
      .Int("quality", quality_);
  // Level and bytes travel together: without a thumbnail the level is not put, though the trace
  // line at the end still shows it.
  if (thumb_)
    Wire(message).Int("thumbLevel", thumbLevel_).Bytes("thumb", thumb_, thumbBytes);
  if (hdFile_) {
    IRCSLargeMessageData* large = hdFile_;
    int metaBytes = 0;
    // A missing or oversized meta block is merely left out, unlike the thumbnail, whose bad length
    // stops the send. GetMeta is tested first, so the length is not asked for when there is no
    // data.
    const bool withMeta = large->GetMeta() && BufferLength(large->GetMetaLength(), &metaBytes);
    // The nested message is filled through its own handle and goes out with the outer one, with no
    // Finish of its own. If the SDK makes none, the picture is sent without hdFile and no hdFile
    // line is traced.
    if (rly_proto* nested = rly_proto_put_proto(message, "hdFile")) {
      Wire(nested)
          .Text("contentType", large->GetContentType())
          .Text("fileUrl", large->GetFileUrl())
          .Long("fileSize", large->GetFileSize())
          .Text("fileName", large->GetFileName())
          .Text("fileHash", large->GetFileHash());
      if (withMeta)
        Wire(nested).Bytes("meta", large->GetMeta(), metaBytes);
      ChatTrace("rcs::msg::ChatMsgImageData::Serialize", "Send image/* hdFile:", 13)
          .Text("contentType", large->GetContentType())
          .Url("fileUrl", large->GetFileUrl())
          .Number("fileSize", large->GetFileSize())
          .Text("fileName", large->GetFileName())
          .Text("fileHash", large->GetFileHash());
    }
  }
  // Has to follow the last put, the nested ones included, since the bytes are made from what the
  // message holds at this moment.
  const int length = Finish(message, out);
  // Written whatever the length is, so the line tells what was put into the message and does not
  // prove that the send succeeded.
  ChatTrace("rcs::msg::ChatMsgImageData::Serialize", "Send image/*:", 13)
      .Text("id", id_)
      .Number("size", size_)
      .Length("text", text_)
      .Number("width", width_)
      .Number("height", height_)
      .Text("type", type_)
      .Text("file", file_)
      .Url("url", url_)
      .Number("quality", quality_)
      .Number("thumbLevel", thumbLevel_);
  return length;
}

// The plain pattern without optional parts: refuse when a required field is empty, put the row,
// serialize, trace, return the length. The duration is a number, the bit rate a text.
int ChatMsgAudioData::Serialize(char** out) {
  if (id_.empty() || file_.empty() || url_.empty())
    return 0;  // checked first: the SDK keeps every message it makes
  rly_proto* message = rly_proto_new("Audio");
  if (!message)
    return 0;
  Wire(message)
      .Text("id", id_)
      .Long("size", size_)
      .Text("text", text_)
      .Int("timelen", timelen_)
      .Text("bitrate", bitrate_)
      .Text("mediaType", mediaType_)
      .Text("file", file_)
      .Text("url", url_);
  const int length = Finish(message, out);
  ChatTrace("rcs::msg::ChatMsgAudioData::Serialize", "Send audio/amr:", 13)
      .Text("id", id_)
      .Number("size", size_)
      .Length("text", text_)
      .Number("timelen", timelen_)
      .Text("bitrate", bitrate_)
      .Text("mediaType", mediaType_)
      .Text("file", file_)
      .Url("url", url_);
  return length;
}

// Mirrors the audio record field by field, except that the field is called "type" where audio has
// "mediaType".
int ChatMsgVideoData::Serialize(char** out) {
  if (id_.empty() || file_.empty() || url_.empty())
    return 0;  // checked first: the SDK keeps every message it makes
  rly_proto* message = rly_proto_new("Video");
  if (!message)
    return 0;
  Wire(message)
      .Text("id", id_)
      .Long("size", size_)
      .Text("text", text_)
      .Int("timelen", timelen_)
      .Text("bitrate", bitrate_)
      .Text("type", type_)
      .Text("file", file_)
      .Text("url", url_);
  const int length = Finish(message, out);
  ChatTrace("rcs::msg::ChatMsgVideoData::Serialize", "Send video/*:", 13)
      .Text("id", id_)
      .Number("size", size_)
      .Length("text", text_)
      .Number("timelen", timelen_)
      .Text("bitrate", bitrate_)
      .Text("type", type_)
      .Text("file", file_)
      .Url("url", url_);
  return length;
}

int ChatMsgLocationData::Serialize(char** out) {
  // The coordinates are texts, so empty means missing, while "0" passes: a place on the equator or
  // the prime meridian can be sent. A test for a numeric zero could not tell the two apart.
  if (label_.empty() || longitude_.empty() || latitude_.empty())
    return 0;  // checked first: the SDK keeps every message it makes
  rly_proto* message = rly_proto_new("Location");
  if (!message)
    return 0;
  Wire(message)
      .Text("label", label_)
      .Text("longitude", longitude_)
      .Text("latitude", latitude_)
      .Long("time", time_)
      .Text("text", text_)
      .Double("zoom", zoom_);
  const int length = Finish(message, out);
  ChatTrace("rcs::msg::ChatMsgLocationData::Serialize", "Send application/location:", 13)
      .Text("label", label_)
      .Text("longitude", longitude_)
      .Text("latitude", latitude_)
      .Number("time", time_)
      .Length("text", text_)
      .Decimal("zoom", zoom_);
  return length;
}

// Has no required fields, so a record of empty texts is serialized too. The size is a text here,
// not a Long as in the file record, and the receiving parser treats it as a text as well.
int ChatMsgVemotionData::Serialize(char** out) {
  rly_proto* message = rly_proto_new("Vemoticon");
  if (!message)
    return 0;
  Wire(message)
      .Text("text", text_)
      .Text("size", size_)
      .Text("md5", md5_)
      .Text("eid", eid_)
      .Text("suitID", suitID_);
  const int length = Finish(message, out);
  // The log label is "suitid" while the wire field is "suitID"; a search has to use the right
  // spelling.
  ChatTrace("rcs::msg::ChatMsgVemotionData::Serialize", "Send application/vemoticon:", 13)
      .Length("text", text_)
      .Text("size", size_)
      .Text("md5", md5_)
      .Text("eid", eid_)
      .Text("suitid", suitID_);
  return length;
}

int ChatMsgFileData::Serialize(char** out) {
  // The name checked here is fileName_; the picture, audio and video records check file_ instead.
  if (id_.empty() || fileName_.empty() || url_.empty())
    return 0;  // checked first: the SDK keeps every message it makes
  rly_proto* message = rly_proto_new("File");
  if (!message)
    return 0;
  Wire(message)
      .Text("id", id_)
      .Long("size", size_)
      .Text("text", text_)
      .Text("type", type_)
      .Text("fileName", fileName_)
      .Text("url", url_);
  const int length = Finish(message, out);
  ChatTrace("rcs::msg::ChatMsgFileData::Serialize", "Send application/nbfile:", 13)
      .Text("id", id_)
      .Number("size", size_)
      .Length("text", text_)
      .Text("type", type_)
      .Text("filename", fileName_)
      .Url("url", url_);
  return length;
}

// The two numbers are not required: a 0 is sent like another value, and the receiving parser also
// reports 0 for an absent one, so its users cannot tell the cases apart.
int ChatMsgSetFileDownloadedData::Serialize(char** out) {
  if (id_.empty() || filename_.empty() || xi_.empty())
    return 0;  // checked first: the SDK keeps every message it makes
  rly_proto* message = rly_proto_new("SetFileDownloadedNotify");
  if (!message)
    return 0;
  Wire(message)
      .Int("userId", userId_)
      .Text("event", event_)
      .Text("actionType", actionType_)
      .Text("id", id_)
      .Text("filename", filename_)
      .Int("filesize", filesize_)
      .Text("desc", desc_)
      .Text("xi", xi_)
      .Text("sender", sender_);
  const int length = Finish(message, out);
  // The trace calls the event "actionEvent"; on the wire the field is "event".
  ChatTrace("rcs::msg::ChatMsgSetFileDownloadedData::Serialize",
            "Send notify/SetFileDownloadedNotify:", 13)
      .Number("userId", userId_)
      .Text("actionEvent", event_)
      .Text("actionType", actionType_)
      .Text("id", id_)
      .Text("filename", filename_)
      .Number("filesize", filesize_)
      .Text("desc", desc_)
      .Text("xi", xi_)
      .Text("sender", sender_);
  return length;
}

// Only the body link is required; the title, the author and the other links may go out empty.
int ChatMsgCardData::Serialize(char** out) {
  if (bodyLink_.empty())
    return 0;  // checked first: the SDK keeps every message it makes
  rly_proto* message = rly_proto_new("Card");
  if (!message)
    return 0;
  Wire(message)
      .Text("title", title_)
      .Text("author", author_)
      .Text("thumbLink", thumbLink_)
      .Text("originalLink", originalLink_)
      .Text("bodyLink", bodyLink_)
      .Text("sourceLink", sourceLink_)
      .Text("mainText", mainText_)
      .Text("mediaUuid", mediaUuid_);
  const int length = Finish(message, out);
  // Url shortens the four links for the log alone; the message built above carries them in full.
  ChatTrace("rcs::msg::ChatMsgCardData::Serialize", "Send application/card:", 13)
      .Text("title", title_)
      .Text("author", author_)
      .Url("thumbLink", thumbLink_)
      .Url("originalLink", originalLink_)
      .Url("bodyLink", bodyLink_)
      .Url("sourceLink", sourceLink_)
      .Length("mainText", mainText_)
      .Text("mediaUuid", mediaUuid_);
  return length;
}

// Has a serviceType that the card lacks and no bodyLink, the one field the card requires, so
// nothing is checked before the message is made.
int ChatMsgRedbagData::Serialize(char** out) {
  rly_proto* message = rly_proto_new("Redbag");
  if (!message)
    return 0;
  Wire(message)
      .Text("serviceType", serviceType_)
      .Text("title", title_)
      .Text("author", author_)
      .Text("thumbLink", thumbLink_)
      .Text("originalLink", originalLink_)
      .Text("sourceLink", sourceLink_)
      .Text("mainText", mainText_)
      .Text("mediaUuid", mediaUuid_);
  return Finish(message, out);  // red packets write no trace line
}

// No field is required, so even an empty link is sent. The trace cuts both addresses and gives
// mainText by its length.
int ChatMsgReplyableData::Serialize(char** out) {
  rly_proto* message = rly_proto_new("Replyable");
  if (!message)
    return 0;
  Wire(message)
      .Text("type", type_)
      .Text("title", title_)
      .Text("authorName", authorName_)
      .Text("authorUri", authorUri_)
      .Text("thumbLink", thumbLink_)
      .Text("mainText", mainText_)
      .Text("mediaUuid", mediaUuid_)
      .Text("link", link_);
  const int length = Finish(message, out);
  ChatTrace("rcs::msg::ChatMsgReplyableData::Serialize", "Send application/replyable:", 13)
      .Text("type", type_)
      .Text("title", title_)
      .Text("authorName", authorName_)
      .Text("authorUri", authorUri_)
      .Url("thumbLink", thumbLink_)
      .Length("mainText", mainText_)
      .Text("mediaUuid", mediaUuid_)
      .Url("link", link_);
  return length;
}

// An empty record still gives a message, as no field is checked. In the trace replyText is the one
// field treated as message text; the names and titles are written out.
int ChatMsgReplyData::Serialize(char** out) {
  rly_proto* message = rly_proto_new("Reply");
  if (!message)
    return 0;
  Wire(message)
      .Text("type", type_)
      .Text("title", title_)
      .Text("authorName", authorName_)
      .Text("authorUri", authorUri_)
      .Text("replierName", replierName_)
      .Text("replierUri", replierUri_)
      .Text("replyText", replyText_)
      .Text("mediaUuid", mediaUuid_);
  const int length = Finish(message, out);
  ChatTrace("rcs::msg::ChatMsgReplyData::Serialize", "Send application/reply:", 13)
      .Text("type", type_)
      .Text("title", title_)
      .Text("authorName", authorName_)
      .Text("authorUri", authorUri_)
      .Text("replierName", replierName_)
      .Text("replierUri", replierUri_)
      .Length("replyText", replyText_)
      .Text("mediaUuid", mediaUuid_);
  return length;
}

// The uuid is the whole message, so an empty one would make a recall that names nothing.
int ChatMsgRecallData::Serialize(char** out) {
  if (uuid_.empty())
    return 0;  // checked first: the SDK keeps every message it makes
  rly_proto* message = rly_proto_new("Recall");
  if (!message)
    return 0;
  Wire(message).Text("uuid", uuid_);
  const int length = Finish(message, out);
  ChatTrace("rcs::msg::ChatMsgRecallData::Serialize", "Send message/recall:", 13)
      .Text("uuid", uuid_);
  return length;
}

// Only the peer address is required. An id or an unread count of 0 is a proper value and is sent:
// a count of 0 says that nothing is left unread.
int ChatMsgDisplayedStatusData::Serialize(char** out) {
  if (peerUri_.empty())
    return 0;  // checked first: the SDK keeps every message it makes
  rly_proto* message = rly_proto_new("DisplayedStatus");
  if (!message)
    return 0;
  Wire(message)
      .Text("peerUri", peerUri_)
      .Long("displayedMsgId", displayedMsgId_)
      .Int("totalUnreadCount", totalUnreadCount_);
  const int length = Finish(message, out);
  ChatTrace("rcs::msg::ChatMsgDisplayedStatusData::Serialize", "Send message/displayed-status:", 13)
      .Text("peerUri", peerUri_)
      .Number("displayedMsgId", displayedMsgId_)
      .Number("totalUnreadCount", totalUnreadCount_);
  return length;
}

}  // namespace rcs::msg
