// The receive side of pictures, voice clips and videos. Besides its record, a picture
// leaves its thumbnail in the user's temporary folder ("<id>.thumb", and
// "<fileHash>.thumb" when the full-size file is described), so that the chat windows
// can show it and a forward can send it on; such a file is written once, whole, and
// never replaced.
#include <climits>
#include <cstring>
#include <string>

#include "ChatMediaFiles.h"
#include "ChatMsgRecords.h"
#include "ChatMsgTrace.h"
#include "ChatMsgbodyParserKit.h"
#include "ParserInstances.h"
#include "ProtoFields.h"
#include "basekit/Logger.h"
#include "toolkit/FileUtil.h"
#include "toolkit/TextConv.h"
#include "toolkit/UserPath.h"

namespace rcs::msg {

namespace {

using body::Link;
using body::Read;
using body::Shown;

constexpr char kImageFunction[] = "rcs::msg::ChatMsgImageParser::Parse";

// A file name without any "." gets the kind's extension; so does a missing one.
template <class Record>
void CompleteFileName(Record* record, const char* extension) {
  const std::string file = record->GetFile();
  if (file.find('.') == std::string::npos)
    record->SetFile((file + extension).c_str());
}

// Inline bytes (a voice clip's data, a video's thumbnail): a new zero-filled block one
// byte longer than the field, owned by whoever takes it, with that length in *length;
// null when the field is absent, empty or starts with a zero byte.
char* ZeroEndedCopy(rly_proto* message, const char* field, int32_t* length) {
  int count = 0;
  const char* bytes = rly_proto_get_bytes(message, field, 0, &count);
  if (!bytes || count <= 0 || count == INT_MAX || bytes[0] == '\0')
    return nullptr;
  char* block = new char[static_cast<size_t>(count) + 1]();
  std::memcpy(block, bytes, static_cast<size_t>(count));
  *length = count + 1;
  return block;
}

// The whole wire value of a text field, zero bytes included (the record keeps what
// precedes the first one); empty when absent.
std::string WireName(rly_proto* message, const char* field) {
  std::string name;
  pb::BytesIfPresent(message, field, &name);
  return name;
}

// Stores a picture's thumbnail under `name` (the wire value of `field`) unless that
// file exists. A name that could leave the temporary folder (empty, ".", "..", a
// separator, ":", a zero byte or another control character) writes nothing.
void KeepThumbnail(const char* field, const std::string& name, const std::string& bytes) {
  if (name.find('\0') != std::string::npos || !IsSafePathComponent(Utf8StringToWide(name))) {
    kel::Logger(kel::kLogWarning, kImageFunction, kChatBodyUnit, 0)
        << pb::kTag << " Recv image/* thumb: the " << field
        << " is no file name, no thumbnail written";
    return;
  }
  if (StoreThumbnailOnce(name, bytes.data(), bytes.size()))
    return;
  const std::wstring path = ChatThumbnailPath(name);
  if (!path.empty() && FileExists(path.c_str()))
    return;  // the first copy stays
  kel::Logger(kel::kLogWarning, kImageFunction, kChatBodyUnit, 0)
      << pb::kTag << " Recv image/* thumb: the thumbnail file of the " << field
      << " could not be written";
}

// Pictures: "image/" anywhere in the content type.
class ChatMsgImageParser final : public IContentBufferParser {
 public:
  INotifyContentData* Parse(const char* buffer, int length) override {
    rly_proto* message = rly_proto_deserialize("Image", buffer, length);
    if (!message)
      return nullptr;
    auto* r = new ChatMsgImageData;
    Read(message, "id", r, &ChatMsgImageData::SetId);
    Read(message, "size", r, &ChatMsgImageData::SetSize);
    Read(message, "text", r, &ChatMsgImageData::SetText);
    Read(message, "width", r, &ChatMsgImageData::SetWidth);
    Read(message, "height", r, &ChatMsgImageData::SetHeight);
    Read(message, "type", r, &ChatMsgImageData::SetType);
    Read(message, "file", r, &ChatMsgImageData::SetFile);
    CompleteFileName(r, ".jpg");
    Read(message, "url", r, &ChatMsgImageData::SetUrl);
    Read(message, "quality", r, &ChatMsgImageData::SetQuality);
    Read(message, "thumbLevel", r, &ChatMsgImageData::SetThumbLevel);
    // The thumbnail goes to the temporary folder, not into the record.
    std::string thumb;
    if (pb::BytesIfPresent(message, "thumb", &thumb) && !thumb.empty())
      KeepThumbnail("id", WireName(message, "id"), thumb);

    if (rly_proto* nested = rly_proto_get_proto(message, "hdFile", 0)) {
      auto* large = new LargeMessage;
      Read(nested, "contentType", large, &LargeMessage::SetContentType);
      Read(nested, "fileUrl", large, &LargeMessage::SetFileUrl);
      Read(nested, "fileSize", large, &LargeMessage::SetFileSize);
      Read(nested, "fileName", large, &LargeMessage::SetFileName);
      Read(nested, "fileHash", large, &LargeMessage::SetFileHash);
      // The same thumbnail under the full-size file's hash, where a forward looks.
      const std::string hash = WireName(nested, "fileHash");
      std::string again;
      if (!hash.empty() && pb::BytesIfPresent(message, "thumb", &again) && !again.empty())
        KeepThumbnail("fileHash", hash, again);
      r->SetHdFile(large);
      pb::LogParse(kImageFunction, kChatBodyUnit,
                   "%s Recv image/* hdFile:\r\n"
                   "                     contentType: %s\r\n"
                   "                     fileUrl: %s\r\n"
                   "                     fileSize: %lld\r\n"
                   "                     fileName: %s\r\n"
                   "                     fileHash: %s\r\n",
                   pb::kTag, large->GetContentType(), Link(large->GetFileUrl()).c_str(),
                   static_cast<long long>(large->GetFileSize()), large->GetFileName(),
                   large->GetFileHash());
    }
    pb::LogParse(kImageFunction, kChatBodyUnit,
                 "%s Recv image/*:\r\n"
                 "             id: %s\r\n"
                 "             size: %lld\r\n"
                 "             text: %s\r\n"
                 "             width: %d\r\n"
                 "             height: %d\r\n"
                 "             type: %s\r\n"
                 "             file: %s\r\n"
                 "             url: %s\r\n"
                 "             quality: %d\r\n"
                 "             thumbLevel: %d\r\n",
                 pb::kTag, r->GetId(), static_cast<long long>(r->GetSize()),
                 Shown(r->GetText()).c_str(), r->GetWidth(), r->GetHeight(), r->GetType(),
                 r->GetFile(), Link(r->GetUrl()).c_str(), r->GetQuality(), r->GetThumbLevel());
    return r;
  }
};

// Voice clips: "audio/" anywhere in the content type. The duration is kept as it came.
class ChatMsgAudioParser final : public IContentBufferParser {
 public:
  INotifyContentData* Parse(const char* buffer, int length) override {
    rly_proto* message = rly_proto_deserialize("Audio", buffer, length);
    if (!message)
      return nullptr;
    auto* r = new ChatMsgAudioData;
    Read(message, "id", r, &ChatMsgAudioData::SetId);
    Read(message, "size", r, &ChatMsgAudioData::SetSize);
    Read(message, "text", r, &ChatMsgAudioData::SetText);
    Read(message, "timelen", r, &ChatMsgAudioData::SetTimelen);
    Read(message, "bitrate", r, &ChatMsgAudioData::SetBitrate);
    Read(message, "mediaType", r, &ChatMsgAudioData::SetMediaType);
    Read(message, "file", r, &ChatMsgAudioData::SetFile);
    CompleteFileName(r, ".amr");
    Read(message, "url", r, &ChatMsgAudioData::SetUrl);
    int32_t dataLength = 0;
    if (char* data = ZeroEndedCopy(message, "data", &dataLength)) {
      r->SetData(data);
      r->SetDataLength(dataLength);
    }
    pb::LogParse("rcs::msg::ChatMsgAudioParser::Parse", kChatBodyUnit,
                 "%s Recv audio/amr:\r\n"
                 "             id: %s\r\n"
                 "             size: %lld\r\n"
                 "             text: %s\r\n"
                 "             timelen: %d\r\n"
                 "             bitrate: %s\r\n"
                 "             mediaType: %s\r\n"
                 "             file: %s\r\n"
                 "             url: %s\r\n",
                 pb::kTag, r->GetId(), static_cast<long long>(r->GetSize()),
                 Shown(r->GetText()).c_str(), r->GetTimelen(), r->GetBitrate(), r->GetMediaType(),
                 r->GetFile(), Link(r->GetUrl()).c_str());
    return r;
  }
};

// Videos: "video/" anywhere in the content type. The wire gives the duration in
// milliseconds; the record keeps whole seconds, as the display markup shows them.
class ChatMsgVideoParser final : public IContentBufferParser {
 public:
  INotifyContentData* Parse(const char* buffer, int length) override {
    rly_proto* message = rly_proto_deserialize("Video", buffer, length);
    if (!message)
      return nullptr;
    auto* r = new ChatMsgVideoData;
    Read(message, "id", r, &ChatMsgVideoData::SetId);
    Read(message, "size", r, &ChatMsgVideoData::SetSize);
    Read(message, "text", r, &ChatMsgVideoData::SetText);
    Read(message, "width", r, &ChatMsgVideoData::SetWidth);
    Read(message, "height", r, &ChatMsgVideoData::SetHeight);
    int32_t milliseconds = 0;
    if (pb::Int32IfPresent(message, "timelen", &milliseconds))
      r->SetTimelen(milliseconds / 1000);  // truncated toward zero
    Read(message, "bitrate", r, &ChatMsgVideoData::SetBitrate);
    Read(message, "type", r, &ChatMsgVideoData::SetType);
    Read(message, "file", r, &ChatMsgVideoData::SetFile);
    CompleteFileName(r, ".mp4");
    Read(message, "url", r, &ChatMsgVideoData::SetUrl);
    Read(message, "thumbLevel", r, &ChatMsgVideoData::SetThumbLevel);
    int32_t thumbLength = 0;
    if (char* thumb = ZeroEndedCopy(message, "thumb", &thumbLength)) {
      r->SetThumb(thumb);
      r->SetThumbLength(thumbLength);
    }
    pb::LogParse("rcs::msg::ChatMsgVideoParser::Parse", kChatBodyUnit,
                 "%s Recv video/*:\r\n"
                 "             id: %s\r\n"
                 "             size: %lld\r\n"
                 "             text: %s\r\n"
                 "             width: %d\r\n"
                 "             height: %d\r\n"
                 "             timelen: %d\r\n"
                 "             bitrate: %s\r\n"
                 "             type: %s\r\n"
                 "             file: %s\r\n"
                 "             url: %s\r\n"
                 "             thumbLevel: %d\r\n",
                 pb::kTag, r->GetId(), static_cast<long long>(r->GetSize()),
                 Shown(r->GetText()).c_str(), r->GetWidth(), r->GetHeight(), r->GetTimelen(),
                 r->GetBitrate(), r->GetType(), r->GetFile(), Link(r->GetUrl()).c_str(),
                 r->GetThumbLevel());
    return r;
  }
};

}  // namespace

IContentBufferParser* ChatMsgImageParserInstance() {
  static ChatMsgImageParser parser;
  return &parser;
}
IContentBufferParser* ChatMsgAudioParserInstance() {
  static ChatMsgAudioParser parser;
  return &parser;
}
IContentBufferParser* ChatMsgVideoParserInstance() {
  static ChatMsgVideoParser parser;
  return &parser;
}

}  // namespace rcs::msg
