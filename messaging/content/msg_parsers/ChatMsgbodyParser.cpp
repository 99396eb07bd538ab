// The receive side of the chat bodies: parsers that turn a chat message's content
// buffer into its record. The pictures, voice clips and videos are in
// ChatMsgbodyParserMedia.cpp.
//
// Every parser is a stateless singleton whose Parse runs on the parsing thread and
// answers a new record the caller owns, or null for a null or empty buffer and for
// bytes that are no message of the parser's schema. Trace lines show message texts as
// their length and addresses without their query string and fragment.
#include <string.h>

#include <string>
#include <vector>

#include "ChatMsgRecords.h"
#include "ChatMsgTrace.h"
#include "ChatMsgbodyParserKit.h"
#include "ParserInstances.h"
#include "ProtoFields.h"
#include "toolkit/TextConv.h"
#include "toolkit/XmlStreamWrite.h"
#include "xmlscan/Xmlscan.h"

namespace rcs::msg {

namespace {

using body::Link;
using body::Read;
using body::Shown;

// ---- plain-text bodies ----

// The text with every line separator (U+2028) turned into a blank, through the wide
// form (so bytes that are no UTF-8 come back as replacement characters).
std::string WithoutLineSeparators(const std::string& text) {
  // The replacement is done in the wide form because U+2028 is a single unit there, in UTF-16 as
  // in UTF-32. In UTF-8 it takes three bytes (E2 80 A8): "a", separator, "b" comes in as 5 bytes
  // and leaves as the 3 bytes "a b".
  std::wstring wide = Utf8StringToWide(text);
  for (wchar_t& unit : wide) {
    // The halves of UTF-16 surrogate pairs lie between D800 and DFFF, so this test cannot hit a
    // part of another character.
    if (unit == 0x2028)
      unit = L' ';
  }
  return WideToUtf8(wide.c_str());
}

// A text body whose line separators (U+2028) become blanks, logged by its length.
template <class Record>
INotifyContentData* ParseTextBody(const char* buffer,
                                  int length,
                                  const char* function,
                                  const char* contentType) {
  // Tested before anything is allocated, so the null answer leaves no record behind, and BodyText
  // gets a length of at least 1.
  if (!buffer || length <= 0)
    return nullptr;
  // `text` keeps the body as received. The record gets the cleaned copy while the log line
  // describes this one, so the logged length can be larger than that of the record's text.
  const std::string text = body::BodyText(buffer, length);
  // Record needs a default constructor, a SetText that accepts a C string, and INotifyContentData
  // as a base, since the pointer is returned as one.
  auto* record = new Record;
  record->SetText(WithoutLineSeparators(text).c_str());
  // Shown answers a temporary whose characters must last until LogParse returns, which they do as
  // part of the same full expression. Keeping its c_str() in a variable first would leave a
  // dangling pointer.
  pb::LogParse(function, kChatBodyUnit,
               "%s Recv %s:\r\n"
               "text: %s\r\n",
               pb::kTag, contentType, Shown(text.c_str()).c_str());
  return record;
}

// "text/plain".
class ChatMsgTextPlainParser final : public IContentBufferParser {
 public:
  // Supplies just the record type and the two names for the log; the null answer and the separator
  // rule are in ParseTextBody.
  INotifyContentData* Parse(const char* buffer, int length) override {
    return ParseTextBody<ChatMsgTextPlainData>(
        buffer, length, "rcs::msg::ChatMsgTextPlainParser::Parse", "text/plain");
  }
};

// "text/htmlfragment" and "text/mixpictext".
class ChatMsgTextHtmlFragmentParser final : public IContentBufferParser {
 public:
  // Bodies of both content types are logged as "text/htmlfragment", so a "text/mixpictext" message
  // has to be looked up under that name.
  INotifyContentData* Parse(const char* buffer, int length) override {
    return ParseTextBody<ChatMsgTextHtmlFragmentData>(
        buffer, length, "rcs::msg::ChatMsgTextHtmlFragmentParser::Parse", "text/htmlfragment");
  }
};

// "text/vcard": the card's text as it came.
class ChatMsgTextVcardParser final : public IContentBufferParser {
 public:
  // Does not pass through WithoutLineSeparators: a U+2028 stays in the card, and no detour through
  // wide text replaces bytes that are no UTF-8.
  INotifyContentData* Parse(const char* buffer, int length) override {
    if (!buffer || length <= 0)
      return nullptr;
    auto* record = new ChatMsgTextVcardData;
    record->SetText(body::BodyText(buffer, length).c_str());
    pb::LogParse("rcs::msg::ChatMsgTextVcardParser::Parse", kChatBodyUnit,
                 "%s Recv text/vcard:\r\n"
                 "text: %s\r\n",
                 pb::kTag, Shown(record->GetText()).c_str());
    return record;
  }
};

// ---- places, emoticons and files ----

// "application/location".
class ChatMsgLocationParser final : public IContentBufferParser {
 public:
  // The buffer goes to the SDK untested, and a null message covers every refusal before a record
  // is allocated. The other protobuf parsers have the same shape: deserialize, return on null,
  // fill a new record by field name, log, return.
  INotifyContentData* Parse(const char* buffer, int length) override {
    rly_proto* message = rly_proto_deserialize("Location", buffer, length);
    if (!message)
      return nullptr;
    auto* r = new ChatMsgLocationData;
    // Read takes the wire name and the setter, so texts, the time and the zoom all use the same
    // call. The names must match those that Serialize puts. Its result is not tested, so a message
    // without a label still gives a record, although the sending side would refuse one.
    Read(message, "label", r, &ChatMsgLocationData::SetLabel);
    Read(message, "longitude", r, &ChatMsgLocationData::SetLongitude);
    Read(message, "latitude", r, &ChatMsgLocationData::SetLatitude);
    // The time reaches the record but is not part of the log line.
    Read(message, "time", r, &ChatMsgLocationData::SetTime);
    Read(message, "text", r, &ChatMsgLocationData::SetText);
    Read(message, "zoom", r, &ChatMsgLocationData::SetZoom);
    // Arguments are tied to the format by position, so a new field needs its label and its
    // argument at the same place, with a conversion of the right type, as %f for the zoom.
    pb::LogParse("rcs::msg::ChatMsgLocationParser::Parse", kChatBodyUnit,
                 "%s Recv application/location:\r\n"
                 "             label: %s\r\n"
                 "             longitude: %s\r\n"
                 "             latitude: %s\r\n"
                 "             text: %s\r\n"
                 "             zoom: %f\r\n",
                 pb::kTag, r->GetLabel(), r->GetLongitude(), r->GetLatitude(),
                 Shown(r->GetText()).c_str(), r->GetZoom());
    return r;
  }
};

// "application/vemoticon". The emoticon set is not on the wire; its id stays empty.
class ChatMsgVemotionParser final : public IContentBufferParser {
 public:
  // The size is a text in the record and is logged with %s, unlike the file parser's size, which
  // is a 64-bit number.
  INotifyContentData* Parse(const char* buffer, int length) override {
    rly_proto* message = rly_proto_deserialize("Vemoticon", buffer, length);
    if (!message)
      return nullptr;
    auto* r = new ChatMsgVemotionData;
    Read(message, "text", r, &ChatMsgVemotionData::SetText);
    Read(message, "size", r, &ChatMsgVemotionData::SetSize);
    Read(message, "md5", r, &ChatMsgVemotionData::SetMd5);
    Read(message, "eid", r, &ChatMsgVemotionData::SetEid);
    pb::LogParse("rcs::msg::ChatMsgVemotionParser::Parse", kChatBodyUnit,
                 "%s Recv application/vemoticon: \r\n"
                 "             text: %s\r\n"
                 "             size: %s\r\n"
                 "             md5: %s\r\n"
                 "             eid: %s\r\n",
                 pb::kTag, Shown(r->GetText()).c_str(), r->GetSize(), r->GetMd5(), r->GetEid());
    return r;
  }
};

// "application/nbfile" and "application/file".
class ChatMsgFileParser final : public IContentBufferParser {
 public:
  // The log names both content types "application/file" and labels the fileName field "file", so
  // neither label is the same as in the send trace.
  INotifyContentData* Parse(const char* buffer, int length) override {
    rly_proto* message = rly_proto_deserialize("File", buffer, length);
    if (!message)
      return nullptr;
    auto* r = new ChatMsgFileData;
    Read(message, "id", r, &ChatMsgFileData::SetId);
    Read(message, "size", r, &ChatMsgFileData::SetSize);
    Read(message, "text", r, &ChatMsgFileData::SetText);
    Read(message, "type", r, &ChatMsgFileData::SetType);
    Read(message, "fileName", r, &ChatMsgFileData::SetFileName);
    Read(message, "url", r, &ChatMsgFileData::SetUrl);
    // The cast makes the size exactly what %lld expects, as int64_t may be a plain long; a
    // mismatch in a variable argument list is undefined behavior.
    pb::LogParse("rcs::msg::ChatMsgFileParser::Parse", kChatBodyUnit,
                 "%s Recv application/file: \r\n"
                 "             id: %s\r\n"
                 "             size: %lld\r\n"
                 "             text: %s\r\n"
                 "             type: %s\r\n"
                 "             file: %s\r\n"
                 "             url: %s\r\n",
                 pb::kTag, r->GetId(), static_cast<long long>(r->GetSize()),
                 Shown(r->GetText()).c_str(), r->GetType(), r->GetFileName(),
                 Link(r->GetUrl()).c_str());
    return r;
  }
};

// "notify/SetFileDownloadedNotify": the user id and the file size are 0 when absent.
class ChatMsgSetFileDownloadedParser final : public IContentBufferParser {
 public:
  INotifyContentData* Parse(const char* buffer, int length) override {
    rly_proto* message = rly_proto_deserialize("SetFileDownloadedNotify", buffer, length);
    if (!message)
      return nullptr;
    using Data = ChatMsgSetFileDownloadedData;
    auto* r = new Data;
    // Int32Always gives a number even when the field is absent, so this setter and SetFilesize run
    // for each message. A filesize of 0 can therefore mean an empty file or no such field.
    r->SetUserId(pb::Int32Always(message, "userId"));
    Read(message, "event", r, &Data::SetEvent);
    Read(message, "actionType", r, &Data::SetActionType);
    Read(message, "id", r, &Data::SetId);
    Read(message, "filename", r, &Data::SetFilename);
    r->SetFilesize(pb::Int32Always(message, "filesize"));
    Read(message, "desc", r, &Data::SetDesc);
    Read(message, "xi", r, &Data::SetXi);
    Read(message, "sender", r, &Data::SetSender);
    pb::LogParse("rcs::msg::ChatMsgSetFileDownloadedParser::Parse", kChatBodyUnit,
                 "%s Recv notify/SetFileDownloadedNotify:\r\n"
                 "             userId: %d\r\n"
                 "             event: %s\r\n"
                 "             actionType: %s\r\n"
                 "             id: %s\r\n"
                 "             filename: %s\r\n"
                 "             filesize: %d\r\n"
                 "             desc: %s\r\n"
                 "             xi: %s\r\n"
                 "             sender: %s\r\n",
                 pb::kTag, r->GetUserId(), r->GetEvent(), r->GetActionType(), r->GetId(),
                 r->GetFilename(), r->GetFilesize(), r->GetDesc(), r->GetXi(), r->GetSender());
    return r;
  }
};

// ---- cards ----

// "application/card".
class ChatMsgCardParser final : public IContentBufferParser {
 public:
  // Takes what is there: a card without a bodyLink, which Serialize would refuse to send, still
  // gives a record, so its users must be ready for one.
  INotifyContentData* Parse(const char* buffer, int length) override {
    rly_proto* message = rly_proto_deserialize("Card", buffer, length);
    if (!message)
      return nullptr;
    auto* r = new ChatMsgCardData;
    Read(message, "title", r, &ChatMsgCardData::SetTitle);
    Read(message, "author", r, &ChatMsgCardData::SetAuthor);
    Read(message, "thumbLink", r, &ChatMsgCardData::SetThumbLink);
    Read(message, "originalLink", r, &ChatMsgCardData::SetOriginalLink);
    Read(message, "bodyLink", r, &ChatMsgCardData::SetBodyLink);
    Read(message, "sourceLink", r, &ChatMsgCardData::SetSourceLink);
    Read(message, "mainText", r, &ChatMsgCardData::SetMainText);
    Read(message, "mediaUuid", r, &ChatMsgCardData::SetMediaUuid);
    // Link shortens the addresses for this line alone; the record is not changed by it and keeps
    // what the Read calls stored.
    pb::LogParse("rcs::msg::ChatMsgCardParser::Parse", kChatBodyUnit,
                 "%s Recv application/card:\r\n"
                 "             title: %s\r\n"
                 "             author: %s\r\n"
                 "             thumbLink: %s\r\n"
                 "             originalLink: %s\r\n"
                 "             bodyLink: %s\r\n"
                 "             sourceLink: %s\r\n"
                 "             mainText: %s\r\n"
                 "             mediaUuid: %s\r\n",
                 pb::kTag, r->GetTitle(), r->GetAuthor(), Link(r->GetThumbLink()).c_str(),
                 Link(r->GetOriginalLink()).c_str(), Link(r->GetBodyLink()).c_str(),
                 Link(r->GetSourceLink()).c_str(), Shown(r->GetMainText()).c_str(),
                 r->GetMediaUuid());
    return r;
  }
};

// "application/redbag".
class ChatMsgRedbagParser final : public IContentBufferParser {
 public:
  // Reads a serviceType, which the card does not have, and no bodyLink. Received red packets are
  // logged while sent ones are not, so the log shows one direction only.
  INotifyContentData* Parse(const char* buffer, int length) override {
    rly_proto* message = rly_proto_deserialize("Redbag", buffer, length);
    if (!message)
      return nullptr;
    auto* r = new ChatMsgRedbagData;
    Read(message, "serviceType", r, &ChatMsgRedbagData::SetServiceType);
    Read(message, "title", r, &ChatMsgRedbagData::SetTitle);
    Read(message, "author", r, &ChatMsgRedbagData::SetAuthor);
    Read(message, "thumbLink", r, &ChatMsgRedbagData::SetThumbLink);
    Read(message, "originalLink", r, &ChatMsgRedbagData::SetOriginalLink);
    Read(message, "sourceLink", r, &ChatMsgRedbagData::SetSourceLink);
    Read(message, "mainText", r, &ChatMsgRedbagData::SetMainText);
    Read(message, "mediaUuid", r, &ChatMsgRedbagData::SetMediaUuid);
    pb::LogParse("rcs::msg::ChatMsgRedbagParser::Parse", kChatBodyUnit,
                 "%s Recv application/redbag:\r\n"
                 "             serviceType: %s\r\n"
                 "             title: %s\r\n"
                 "             author: %s\r\n"
                 "             thumbLink: %s\r\n"
                 "             originalLink: %s\r\n"
                 "             sourceLink: %s\r\n"
                 "             mainText: %s\r\n"
                 "             mediaUuid: %s\r\n",
                 pb::kTag, r->GetServiceType(), r->GetTitle(), r->GetAuthor(),
                 Link(r->GetThumbLink()).c_str(), Link(r->GetOriginalLink()).c_str(),
                 Link(r->GetSourceLink()).c_str(), Shown(r->GetMainText()).c_str(),
                 r->GetMediaUuid());
    return r;
  }
};

// "application/replyable".
class ChatMsgReplyableParser final : public IContentBufferParser {
 public:
  // Looks up the same eight fields that ChatMsgReplyableData::Serialize puts. The order of the
  // calls has no meaning, since each field is found by its name.
  INotifyContentData* Parse(const char* buffer, int length) override {
    rly_proto* message = rly_proto_deserialize("Replyable", buffer, length);
    if (!message)
      return nullptr;
    auto* r = new ChatMsgReplyableData;
    Read(message, "type", r, &ChatMsgReplyableData::SetType);
    Read(message, "title", r, &ChatMsgReplyableData::SetTitle);
    Read(message, "authorName", r, &ChatMsgReplyableData::SetAuthorName);
    Read(message, "authorUri", r, &ChatMsgReplyableData::SetAuthorUri);
    Read(message, "thumbLink", r, &ChatMsgReplyableData::SetThumbLink);
    Read(message, "mainText", r, &ChatMsgReplyableData::SetMainText);
    Read(message, "mediaUuid", r, &ChatMsgReplyableData::SetMediaUuid);
    Read(message, "link", r, &ChatMsgReplyableData::SetLink);
    // Addresses pass through Link and the message text through Shown. A new field of either kind
    // needs the matching call, or its full value would reach the log.
    pb::LogParse("rcs::msg::ChatMsgReplyableParser::Parse", kChatBodyUnit,
                 "%s Recv application/replyable:\r\n"
                 "type: %s\r\n"
                 "title: %s\r\n"
                 "authorName: %s\r\n"
                 "authorUri: %s\r\n"
                 "thumbLink: %s\r\n"
                 "mainText: %s\r\n"
                 "mediaUuid: %s\r\n"
                 "link: %s",
                 pb::kTag, r->GetType(), r->GetTitle(), r->GetAuthorName(), r->GetAuthorUri(),
                 Link(r->GetThumbLink()).c_str(), Shown(r->GetMainText()).c_str(),
                 r->GetMediaUuid(), Link(r->GetLink()).c_str());
    return r;
  }
};

// "application/reply". Its link is kept but not logged.
class ChatMsgReplyParser final : public IContentBufferParser {
 public:
  // Author and replier are two pairs of a name and an address whose setters have the same shape,
  // so a mixed-up pair would compile without complaint; the wire name and the setter on each line
  // have to agree.
  INotifyContentData* Parse(const char* buffer, int length) override {
    rly_proto* message = rly_proto_deserialize("Reply", buffer, length);
    if (!message)
      return nullptr;
    auto* r = new ChatMsgReplyData;
    Read(message, "type", r, &ChatMsgReplyData::SetType);
    Read(message, "title", r, &ChatMsgReplyData::SetTitle);
    Read(message, "authorName", r, &ChatMsgReplyData::SetAuthorName);
    Read(message, "authorUri", r, &ChatMsgReplyData::SetAuthorUri);
    Read(message, "replierName", r, &ChatMsgReplyData::SetReplierName);
    Read(message, "replierUri", r, &ChatMsgReplyData::SetReplierUri);
    Read(message, "replyText", r, &ChatMsgReplyData::SetReplyText);
    Read(message, "mediaUuid", r, &ChatMsgReplyData::SetMediaUuid);
    Read(message, "link", r, &ChatMsgReplyData::SetLink);
    pb::LogParse("rcs::msg::ChatMsgReplyParser::Parse", kChatBodyUnit,
                 "%s Recv application/reply:\r\n"
                 "type: %s\r\n"
                 "title: %s\r\n"
                 "authorName: %s\r\n"
                 "authorUri: %s\r\n"
                 "replierName: %s\r\n"
                 "replierUri: %s\r\n"
                 "replyText: %s\r\n"
                 "mediaUuid: %s\r\n",
                 pb::kTag, r->GetType(), r->GetTitle(), r->GetAuthorName(), r->GetAuthorUri(),
                 r->GetReplierName(), r->GetReplierUri(), Shown(r->GetReplyText()).c_str(),
                 r->GetMediaUuid());
    return r;
  }
};

// ---- recalls and read reports ----

// "message/recall".
class ChatMsgRecallParser final : public IContentBufferParser {
 public:
  // Answers the same record type as the revoke parser below, so later code can treat both alike. A
  // message without a uuid still gives a record.
  INotifyContentData* Parse(const char* buffer, int length) override {
    rly_proto* message = rly_proto_deserialize("Recall", buffer, length);
    if (!message)
      return nullptr;
    auto* r = new ChatMsgRecallData;
    Read(message, "uuid", r, &ChatMsgRecallData::SetUuid);
    pb::LogParse("rcs::msg::ChatMsgRecallParser::Parse", kChatBodyUnit,
                 "%s Recv message/recall:\r\n"
                 "uuid: %s\r\n",
                 pb::kTag, r->GetUuid());
    return r;
  }
};

// The element of that exact name (Xmlscan also finds other letter cases), or null.
JabberXmlNode* Exactly(JabberXmlNode* node, const char* name) {
  // A null node and a node without a name both give null, so the result of a lookup can be passed
  // in directly. For example, an element "imrevoke" found for "imRevoke" is turned down because
  // strcmp tells r from R.
  return node && node->name && strcmp(node->name, name) == 0 ? node : nullptr;
}

// "message/rcsrevoke": <imRevoke><Message-ID>uuid</Message-ID></imRevoke>, anything
// else in it ignored. The receive path reports it as "message/recall".
class ChatMsgRevokeParser final : public IContentBufferParser {
 public:
  // Reads XML instead of protobuf, so it tests the buffer itself. The answer is null as well when
  // either of the two elements is not found.
  INotifyContentData* Parse(const char* buffer, int length) override {
    if (!buffer || length <= 0)
      return nullptr;
    const std::string text = body::BodyText(buffer, length);
    // Logged ahead of the parsing, so a body that is then turned down leaves a line too; an
    // accepted one adds the second line with its message-id.
    pb::LogParse(kFunction, kChatBodyUnit,
                 "%s Recv revoke msg:\r\n"
                 "text: %s\r\n",
                 pb::kTag, text.c_str());
    // The state lives on the stack for this one call, which keeps the singleton free of data. It
    // is zeroed before the guard gets its address and before the library sets it up, so neither
    // meets indeterminate values.
    JabberXmlState state;
    memset(&state, 0, sizeof state);
    XmlStateGuard guard(&state);
    JabberXmlInitState(&state);
    // No result is tested here: text that yields no usable tree shows up as a missing element in
    // the lookups that follow.
    JabberXmlParse(&state, text.c_str(), static_cast<int>(text.size()));
    JabberXmlNode* top = Exactly(JabberXmlGetChild(&state, "imRevoke"), "imRevoke");
    // The second lookup runs only when the first element was found. Otherwise `id` is null as
    // well, so the one test below covers both misses.
    JabberXmlNode* id = top ? Exactly(JabberXmlGetChild(top, "Message-ID"), "Message-ID") : nullptr;
    if (!id)
      return nullptr;
    // Allocated after the last null return, so no path drops it.
    auto* r = new ChatMsgRecallData;
    // A Message-ID element without content gives a record with an empty uuid, not a null answer.
    // The text is reached through the parse tree, so it is handed over while the state is still in
    // scope.
    r->SetUuid(id->text ? id->text : "");
    pb::LogParse(kFunction, kChatBodyUnit,
                 "%s Recv revoke msg:\r\n"
                 "message-id: %s\r\n",
                 pb::kTag, r->GetUuid());
    return r;
  }

 private:
  // Both log calls of Parse use it, so their lines carry the same function name. Parse can name it
  // ahead of this declaration because member function bodies are compiled against the complete
  // class.
  static constexpr char kFunction[] = "rcs::msg::ChatMsgRevokeParser::Parse";
};

// "message/displayed-status": the read report of one conversation.
class ChatMsgDisplayedStatusParser final : public IContentBufferParser {
 public:
  // The message id is 64 bits wide and the unread count 32, matching the Long and Int that
  // Serialize uses; the %lld with its cast and the %d in the format follow from that.
  INotifyContentData* Parse(const char* buffer, int length) override {
    rly_proto* message = rly_proto_deserialize("DisplayedStatus", buffer, length);
    if (!message)
      return nullptr;
    using Data = ChatMsgDisplayedStatusData;
    auto* r = new Data;
    Read(message, "peerUri", r, &Data::SetPeerUri);
    Read(message, "displayedMsgId", r, &Data::SetDisplayedMsgId);
    Read(message, "totalUnreadCount", r, &Data::SetTotalUnreadCount);
    pb::LogParse("rcs::msg::ChatMsgDisplayedStatusParser::Parse", kChatBodyUnit,
                 "%s Recv message/displayed-status:\r\n"
                 "         peerUri: %s\r\n"
                 "         displayedMsgId: %lld\r\n"
                 "         totalUnreadCount: %d\r\n",
                 pb::kTag, r->GetPeerUri(), static_cast<long long>(r->GetDisplayedMsgId()),
                 r->GetTotalUnreadCount());
    return r;
  }
};

// "message/sendsms-mdn": the delivery report of a message sent as SMS. Results without
// a receiver address, or without a status or with a negative one, are left out.
class SendSmsMdnDataParser final : public IContentBufferParser {
 public:
  INotifyContentData* Parse(const char* buffer, int length) override;
};

// Handles a repeated field: the elements of "results" are checked one by one, the accepted ones
// gather in a local vector, and the record gets them in a single call at the end.
INotifyContentData* SendSmsMdnDataParser::Parse(const char* buffer, int length) {
  rly_proto* message = rly_proto_deserialize("SendSmsDispositionNotification", buffer, length);
  if (!message)
    return nullptr;
  auto* record = new SendSmsMdnData;
  // When pb::Text gives null the setter is skipped, and the record keeps the msgUuid it was
  // constructed with.
  if (const char* text = pb::Text(message, "msgUuid"))
    record->SetMsgUuid(text);
  std::vector<SendSmsMdnResult> results;
  // The lambda holds `results` by reference and has to be done with every element before
  // SetResults below. A `return` in it leaves the current element alone and does not end Parse.
  pb::ForEachElement(message, "results", [&results](rly_proto* element) {
    const char* uri = pb::Text(element, "uri");
    // The null test comes first because the second one reads the first character to find an
    // address that is present but empty.
    if (!uri || !*uri)
      return;
    int32_t status = 0;
    // A status of 0 is valid and must be told from a missing one, which a plain read with a
    // default of 0 could not do. A result with status 0 is kept; one with -1 or with no status is
    // dropped.
    if (!pb::Int32IfPresent(element, "status", &status) || status < 0)
      return;
    // A missing code does not drop the result, in contrast to the status, and neither does a
    // missing reason.
    const int32_t code = pb::Int32Always(element, "code");
    const char* reason = pb::Text(element, "reason");
    // The braces fill the members in their order of declaration, so address, status, code and
    // reason must keep to it; status and code have the same type here and could be swapped
    // unnoticed. A null reason becomes an empty text.
    results.push_back({uri, status, code, reason ? reason : ""});
  });
  // Also called when every element was dropped: the record then carries an empty list, and the
  // caller still gets a record with the msgUuid.
  record->SetResults(results);
  // Names only the msgUuid; neither the accepted nor the dropped results appear in the log.
  pb::LogParse("rcs::msg::SendSmsMdnDataParser::Parse", kChatBodyUnit,
               "%s Recv message/sendsms-mdn:\r\n         msgUuid: %s\r\n", pb::kTag,
               record->GetMsgUuid());
  return record;
}

}  // namespace

// The static object is built on the first call, which C++ makes safe between threads, and later
// calls answer the same address. The caller must not delete it. The parser classes have no data
// members that change, so one object can serve every message of its type.
IContentBufferParser* ChatMsgTextPlainParserInstance() {
  static ChatMsgTextPlainParser parser;
  return &parser;
}
IContentBufferParser* ChatMsgTextHtmlFragmentParserInstance() {
  static ChatMsgTextHtmlFragmentParser parser;
  return &parser;
}
IContentBufferParser* ChatMsgTextVcardParserInstance() {
  static ChatMsgTextVcardParser parser;
  return &parser;
}
IContentBufferParser* ChatMsgLocationParserInstance() {
  static ChatMsgLocationParser parser;
  return &parser;
}
IContentBufferParser* ChatMsgVemotionParserInstance() {
  static ChatMsgVemotionParser parser;
  return &parser;
}
// One object stands for both file content types; Parse is not told which of them a message had.
IContentBufferParser* ChatMsgFileParserInstance() {
  static ChatMsgFileParser parser;
  return &parser;
}
IContentBufferParser* ChatMsgSetFileDownloadedParserInstance() {
  static ChatMsgSetFileDownloadedParser parser;
  return &parser;
}
IContentBufferParser* ChatMsgCardParserInstance() {
  static ChatMsgCardParser parser;
  return &parser;
}
IContentBufferParser* ChatMsgRedbagParserInstance() {
  static ChatMsgRedbagParser parser;
  return &parser;
}
IContentBufferParser* ChatMsgReplyableParserInstance() {
  static ChatMsgReplyableParser parser;
  return &parser;
}
IContentBufferParser* ChatMsgReplyParserInstance() {
  static ChatMsgReplyParser parser;
  return &parser;
}
IContentBufferParser* ChatMsgRecallParserInstance() {
  static ChatMsgRecallParser parser;
  return &parser;
}
// Not interchangeable with the recall parser, although both answer the same record type: that one
// expects protobuf bytes and this one XML, so the choice has to be made before Parse is called.
IContentBufferParser* ChatMsgRevokeParserInstance() {
  static ChatMsgRevokeParser parser;
  return &parser;
}
IContentBufferParser* ChatMsgDisplayedStatusParserInstance() {
  static ChatMsgDisplayedStatusParser parser;
  return &parser;
}
// The parser classes sit in an unnamed namespace and cannot be named from other source files, so a
// new parser needs a function of this kind to be reachable.
IContentBufferParser* SendSmsMdnDataParserInstance() {
  static SendSmsMdnDataParser parser;
  return &parser;
}

}  // namespace rcs::msg
