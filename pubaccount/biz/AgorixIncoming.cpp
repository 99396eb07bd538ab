// Incoming public-account messages (AgorixIncoming.h) and AgorixBiz's receive pipeline.
#include "pubaccount/biz/AgorixIncoming.h"

#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <utility>

#include "basekit/Logger.h"
#include "data/KelData.h"
#include "data/KelEmoticonData.h"
#include "framework/IKelFramework.h"
#include "framework/KelLayerComponents.h"
#include "framework/KelServices.h"
#include "messaging/content/public/IChatMsgContentData.h"
#include "messaging/transport/public/IKelMqttClient.h"
#include "pubaccount/biz/AgorixBiz.h"
#include "pubaccount/biz/PlatformMarkup.h"
#include "pubaccount/util/AgorixUtil.h"
#include "toolkit/HostPublishers.h"
#include "toolkit/KelFunctionalRunnable.h"
#include "toolkit/MicroTime.h"
#include "toolkit/TextConv.h"
#include "win32/WinTime.h"

namespace agorix {

namespace {

constexpr const wchar_t* kLogTag = L"【公众】";
// RenderOwnMessageBody puts this head and the tail around a body that has no font tag of its own.
// The tag name is in capitals here because the check there looks for exactly that spelling, so a
// body that already carries this head is not wrapped twice.
constexpr const char* kFontTemplateHead = "<FONT Face='微软雅黑' Color='-16777216' Size='10'>";
constexpr const char* kFontTemplateTail = "</Font>";

// The lengths are compared first, so the loop can index both texts up to length. Each byte goes
// through unsigned char because tolower is undefined for negative values, which bytes above 127
// become where char is signed.
bool EqualsNoCase(const std::string& a, const char* b) {
  const size_t length = std::strlen(b);
  if (a.size() != length)
    return false;
  for (size_t i = 0; i < length; ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

// The match is exact and case-sensitive, unlike the EqualsNoCase comparisons: "IMAGE/JPG" does not
// count as media, and OnRecvPubMsg then requests no download for it.
bool IsMediaContentType(const std::string& type) {
  return type == "image/jpg" || type == "image/jpeg" || type == "audio/amr" || type == "video/mp4";
}

// Null when there is no framework, or when the publisher under the module name is not an
// AgorixBiz. Both OnRecvMsg handlers then drop the message and still answer true.
AgorixBiz* BizPublisher() {
  kel::KelFrameworkV2* framework = kel::globalFrameworkV2();
  return framework ? dynamic_cast<AgorixBiz*>(framework->GetBizPublisher(kAgorixModuleName))
                   : nullptr;
}

// Looked up afresh on each call and null when a step of the lookup fails, so callers test the
// result. The biz itself must not be null.
IKelOwnerInfoFriendListData* FriendList(AgorixBiz* biz) {
  IKelFramework* framework = biz->Framework();
  IKelDataRegistry* registry = framework ? framework->GetDataRegistry() : nullptr;
  return registry ? dynamic_cast<IKelOwnerInfoFriendListData*>(registry->GetData(102)) : nullptr;
}

// Constructing a std::string from a null pointer is undefined, so contact fields pass through here
// and a null one reads as empty.
std::string Text(const char* text) {
  return text ? text : "";
}

// Whether a message uuid is 1 to 64 letters, digits and "-".
bool IsPlainUuidText(const std::string& uuid) {
  if (uuid.empty() || uuid.size() > 64)
    return false;
  for (char c : uuid) {
    const bool plain =
        (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
    if (!plain)
      return false;
  }
  return true;
}

// The local calendar time of a message time (100 ns units since 1970).
ExplodedTime LocalTimeOf(int64_t unix100ns) {
  return CMicroTime::FromUnix100ns(unix100ns).ExplodeLocal();
}

}  // namespace

AgorixMsgHandler* AgorixMsgHandler::Instance() {
  // Constructed on first use, which the language guards against concurrent calls. The object lives
  // until the process ends, so the address registered in RegisterMsgHandlers stays valid.
  static AgorixMsgHandler handler;
  return &handler;
}

bool AgorixMsgHandler::OnRecvMsg(rcs::msg::RecvMessageInfo* record) {
  if (AgorixBiz* biz = BizPublisher())
    biz->OnRecvPubMsg(record);
  return true;
}

bool AgorixMsgHandler::OnPreRecvMsg(rcs::msg::RecvMessageInfo*) {
  return false;
}

bool AgorixMsgHandler::OnRecvRcsDialogSummary(rcs::msg::DialogSummary* summary) {
  AgorixBiz::Instance()->OnRecvRcsDialogSummary(summary);
  return true;
}

bool AgorixMsgHandler::OnRecvMsgBatchEnd(int64_t lastMsgId) {
  AgorixBiz::Instance()->SaveBulkChatMsgRecord(lastMsgId);
  return true;
}

PubAccNotifyMsgHandler* PubAccNotifyMsgHandler::Instance() {
  static PubAccNotifyMsgHandler handler;
  return &handler;
}

bool PubAccNotifyMsgHandler::OnRecvMsg(rcs::msg::RecvMessageInfo* record) {
  if (AgorixBiz* biz = BizPublisher())
    biz->OnRecvPubAccNotify(record);
  return true;
}

bool PubAccNotifyMsgHandler::OnPreRecvMsg(rcs::msg::RecvMessageInfo*) {
  return false;
}

bool PubAccNotifyMsgHandler::OnRecvRcsDialogSummary(rcs::msg::DialogSummary*) {
  return false;
}

bool PubAccNotifyMsgHandler::OnRecvMsgBatchEnd(int64_t) {
  return false;
}

std::string MaskCustomerNumber(const std::string& number) {
  std::string masked = number;
  // With 11 digits the mask starts at (11 - 4) / 2 = 3, so "12345678901" becomes "123****8901";
  // with 9 it starts at 2 and "123456789" becomes "12****789". Four characters replace four, so
  // the length does not change.
  if (masked.size() >= 9)
    masked.replace((masked.size() - 4) / 2, 4, "****");
  return masked;
}

// An address such as "x:+12345678@host;a=b" gives "12345678". An empty result stands for every
// kind of failure, and HandleCustomerServiceMsg then skips the message.
std::string CustomerNumberOf(const std::string& address) {
  const size_t plus = address.find('+');
  if (plus == std::string::npos)
    return std::string();
  std::string number = address.substr(plus + 1);
  // Whichever of "@" and ";" comes first ends the number; without either, the rest of the text is
  // taken whole and has to pass the checks below.
  const size_t end = number.find_first_of("@;");
  if (end != std::string::npos)
    number.resize(end);
  if (number.size() < 8 || number.size() > 15)
    return std::string();
  // A second "+", a space or a separator inside the number fails here, so the result can go into
  // the contact key without further escaping.
  for (char c : number) {
    if (c < '0' || c > '9')
      return std::string();
  }
  return number;
}

}  // namespace agorix

using agorix::KelPublicMsgStruct;

// One AgorixMsgHandler serves two message types, the dialog summaries and the batch ends, while
// the notify content type has a handler of its own. Without a messaging client nothing is
// registered and the caller is not told.
void AgorixBiz::RegisterMsgHandlers() {
  IKelFramework* framework = Framework();
  IKelComponentRegistry* components = framework ? framework->GetComponentRegistry() : nullptr;
  // A static_cast makes no runtime check, so component id 3 has to be the messaging client; a null
  // component passes through the cast as null and is caught below.
  auto* client = components ? static_cast<IKelMqttClient*>(components->FindComponent(3)) : nullptr;
  if (!client)
    return;
  client->AddMsgTypeHandler(3, agorix::AgorixMsgHandler::Instance());
  client->AddContentTypeHandler("notify/PubAccNotify", agorix::PubAccNotifyMsgHandler::Instance());
  client->AddDialogSummaryHandler(3, agorix::AgorixMsgHandler::Instance());
  client->AddMsgTypeHandler(12003, agorix::AgorixMsgHandler::Instance());
  client->AddMsgBatchListener(agorix::AgorixMsgHandler::Instance());
}

// Null also when the component exists but has another type. Each caller here tests for that and
// gives up its update without an error.
IKelLayerComponent* AgorixBiz::LayerComponent(int id) {
  IKelFramework* framework = Framework();
  IKelLayerRegistry* layers = framework ? framework->GetLayerRegistry() : nullptr;
  return layers ? dynamic_cast<IKelLayerComponent*>(layers->GetLayerComponent(id)) : nullptr;
}

// The contact and the command are locals handed over by pointer, so they are valid only until
// Execute returns. The other layer commands in this file are built the same way.
void AgorixBiz::ClearUnreadInHost(const kel::KelString& accountId) {
  if (accountId.IsEmpty())
    return;
  IKelLayerComponent* layer = LayerComponent(kKelContactPublisherLayerId);
  if (!layer)
    return;
  KelLayerContactRecord contact;
  CopyUtf8Field(contact.account, sizeof(contact.account), accountId.ToUTF8());
  contact.kind = 4;
  KelLayerCommand command;
  command.id = kKelContactClearUnread;
  command.data = &contact;
  layer->Execute(&command);
}

// Asks the command service to fetch the media that the message XML describes. The arguments and
// the empty third parameter live on this stack frame, so the service can use them only during
// Execute.
void AgorixBiz::RequestMediaDownload(const kel::KelString& xml, const kel::KelString& accountId) {
  IKelFramework* framework = Framework();
  IKelServiceRegistry* services = framework ? framework->GetServiceRegistry() : nullptr;
  auto* commands = services ? dynamic_cast<IKelCommandService*>(services->GetService(18)) : nullptr;
  if (!commands)
    return;
  KelForwardMediaArgs args;
  args.bodies.push_back(xml);
  args.kind = 3;
  args.peerUri = accountId;
  args.reserved = 1;
  std::vector<kel::KelString> empty;
  KelServiceCommand command;
  command.command = kKelCommandForwardMedia;
  command.payload = &args;
  command.third = &empty;
  commands->Execute(&command);
}

// Returns 1 when there is no record or no contact list layer, otherwise the layer's own result.
// The account is normalised here again, so the record may carry the id in either form.
intptr_t AgorixBiz::UpdateRecentContact(const KelPublicMsgStruct* record) {
  if (!record)
    return 1;
  IKelLayerComponent* layer = LayerComponent(kKelContactListLayerId);
  if (!layer)
    return 1;
  KelRecentContactRecord recent;
  const std::string account = agorix::NormalizePubId(record->accountId.ToUTF8(), GetNumberPrefix());
  CopyUtf8Field(recent.account, sizeof(recent.account), account);
  recent.recentKind = record->recentKind;
  recent.time = record->msgTime;
  // A record without a time of its own takes the server's time, worked out from the current tick
  // count; without a framework the time stays 0.
  if (recent.time == 0) {
    IKelFramework* framework = Framework();
    recent.time = framework ? framework->GetServerTime(GetTickCount()) : 0;
  }
  KelLayerCommand command;
  command.id = kKelRecentContactUpdate;
  command.data = &recent;
  return layer->Execute(&command);
}

// Accepts a null contact, because OnRecvPubMsg passes on whatever its lookup gave, including
// nothing for an account that is not in the friend data.
void AgorixBiz::PublishAccountContact(IKelContactInfo* contact, const KelPublicMsgStruct& record) {
  if (!contact)
    return;
  const std::string userId = agorix::Text(contact->GetUserId());
  if (userId.empty())
    return;
  IKelLayerComponent* layer = LayerComponent(kKelContactPublisherLayerId);
  if (!layer)
    return;
  KelLayerContactRecord entry;
  CopyUtf8Field(entry.account, sizeof(entry.account), userId);
  CopyUtf8Field(entry.name, sizeof(entry.name), agorix::Text(contact->GetNickname()));
  entry.kind = 4;
  // True for every account kind except "6", and so also for a contact whose kind is missing, since
  // a null kind reads as an empty text.
  entry.flag = agorix::Text(contact->GetAccountKind()) != "6";
  KelLayerCommand command;
  command.id = kKelContactPublish;
  command.data = &entry;
  layer->Execute(&command);
}

// Rewrites the text in place in two passes, the second working on the result of the first. Without
// emoticon data, or with an empty text, it is left unchanged.
void AgorixBiz::ConvertEmoticons(std::string& text) {
  IKelFramework* framework = Framework();
  if (text.empty() || !framework)
    return;
  IKelDataRegistry* registry = framework->GetDataRegistry();
  auto* emoticons = registry
                        ? dynamic_cast<IKelEmoticonDataMgr*>(registry->GetData(kKelEmoticonDataId))
                        : nullptr;
  if (!emoticons)
    return;
  kel::KelString first = kel::KelString::FromUTF8(text.c_str());
  emoticons->ReplaceEmoticons(first);  // false leaves the text as it was
  const wchar_t* second = emoticons->ReplaceEmoticonsEx(first.c_str());
  // A null answer from the second pass falls back to the first pass's text, so a failure there
  // does not lose the message.
  text = second ? WideToUtf8(second) : first.ToUTF8();
}

// Turns a message the user sent into display markup. On 1 the record's body is left as it was; the
// caller ignores the result and tests the body before it delivers the message.
int AgorixBiz::RenderOwnMessageBody(const rcs::msg::RecvMsgContent& content,
                                    KelPublicMsgStruct& record) {
  auto* parsed = dynamic_cast<rcs::msg::IChatMsgContentData*>(content.parsed);
  if (!content.rawContent || content.rawLength <= 0 || !parsed)
    return 1;
  const kel::KelString xml = parsed->ToXml();
  if (xml.IsEmpty())
    return 1;
  const std::string x = xml.ToUTF8();
  const std::string& type = content.contentType;
  const bool image = type == "image/jpg" || type == "image/jpeg";
  const bool media = type == "audio/amr" || type == "video/mp4";
  if (image || media) {
    // A text that already has a font tag is kept as it is, and so is an image message whose XML
    // describes an audio object, in either quote style. Other media text gets the template around
    // it.
    const bool wrapped = x.find("<FONT") != std::string::npos ||
                         (image && (x.find("TYPE=\"AUDIO\"") != std::string::npos ||
                                    x.find("TYPE='AUDIO'") != std::string::npos));
    // The display text stands in the template as it is: no format string is built
    // from it.
    record.body =
        wrapped
            ? xml
            : kel::KelString::FromUTF8(
                  (std::string(agorix::kFontTemplateHead) + x + agorix::kFontTemplateTail).c_str());
  } else if (type == "application/location") {
    // The uuid stands inside the object's start tag as a word of its own: one that
    // could close the word or the tag (any character outside letters, digits and "-")
    // is left out, so the message's own uuid never adds markup.
    std::string located = x;
    const std::string uuid = record.msgUuid.ToUTF8();
    // If the text starts with "<OBJECT ", those are 8 characters, so the uuid "ab-12" lands
    // straight after the space and before the first attribute. The position is clamped to the
    // text's length because std::string::insert throws beyond the end.
    if (agorix::IsPlainUuidText(uuid))
      located.insert(located.size() < 8 ? located.size() : 8, uuid + " ");
    else
      KEL_LOG(kel::kLogWarning)
          .Format(L"%lsBIZ::OnRecvPubMsg location uuid left out: not letters, digits and '-'",
                  agorix::kLogTag);
    record.body = kel::KelString::FromUTF8(located.c_str());
  } else {
    // Escaping comes before the emoticons: the other way round, anything the replacement puts into
    // the text would be escaped as well and shown as characters.
    std::string escaped = XmlEscapeUtf8(x.c_str());
    ConvertEmoticons(escaped);
    record.body = kel::KelString::FromUTF8(escaped.c_str());
  }
  return 0;
}

// Takes one message through all its steps: clear unread counts, fetch media, render the body, fill
// in time and direction, update the contact, save to history, then tell the host and the UI. The
// order matters, as later steps read the record fields that earlier ones set.
void AgorixBiz::OnRecvPubMsg(rcs::msg::RecvMessageInfo* message) {
  if (!message || message->peerUri.empty() || message->messageType == 0 || message->direction == 0)
    return;
  KEL_LOG(kel::kLogTrace).Format(L"%lsBIZ::OnRecvPubMsg", agorix::kLogTag);
  const std::string account = agorix::NormalizePubId(message->peerUri, GetNumberPrefix());
  const kel::KelString accountId = kel::KelString::FromUTF8(account.c_str());
  rcs::msg::RecvMsgContent* content = message->content;
  if (!content)
    return;
  // Direction 1 is the user's own message, and it clears the account's unread count twice over: in
  // the host directly, and in the UI side through a call posted to queue 1.
  if (message->direction == 1) {
    ClearUnreadInHost(accountId);
    kel::PostMemberCall(1, this, &AgorixBiz::DeliverClearSubscriptionUnread, accountId);
  }
  // These messages only report reading. They clear the unread counts and stop here, so they leave
  // no history entry, no recent contact and no chat message.
  if (agorix::EqualsNoCase(content->contentType, "message/displayed-status") ||
      message->messageType == 12003 || message->messageType == 12) {
    ClearUnreadInHost(accountId);
    kel::PostMemberCall(1, this, &AgorixBiz::DeliverClearSubscriptionUnread, accountId);
    return;
  }

  KelPublicMsgStruct record;
  record.contentType = content->contentType;
  record.accountId = accountId;
  record.msgUuid = kel::KelString::FromUTF8(content->uuid.c_str());

  // A null or differently typed parsed content skips the download, but the message still goes on
  // to rendering.
  auto* parsed = dynamic_cast<rcs::msg::IChatMsgContentData*>(content->parsed);
  if (agorix::IsMediaContentType(content->contentType) && parsed)
    RequestMediaDownload(parsed->ToXml(), record.accountId);

  if (message->direction == 1) {
    RenderOwnMessageBody(*content, record);
  } else {
    // The copy takes its size from rawLength, so the raw content need not end in a zero byte.
    // Missing content becomes an empty text, not a null pointer.
    const std::string raw =
        content->rawContent && content->rawLength > 0
            ? std::string(content->rawContent, static_cast<size_t>(content->rawLength))
            : std::string();
    RenderPlatformBody(raw.c_str(), record);
    // The conversation is the sender's: the document's own "pa_uuid" is the account's
    // word about itself, and one naming another account must not move the message into
    // that account's conversation, recent entry or chat view.
    if (record.accountId != accountId) {
      if (!record.accountId.IsEmpty())
        KEL_LOG(kel::kLogWarning)
            .Format(
                L"%lsBIZ::OnRecvPubMsg the message of %ls names the account %ls: shown "
                L"under its sender",
                agorix::kLogTag, accountId.c_str(), record.accountId.c_str());
      record.accountId = accountId;
    }
  }
  // RenderOwnMessageBody does not set the media type and converts the emoticons of plain text
  // itself; this step serves records that were marked as plain text while rendering.
  if (record.mediaType == kel::KelString(L"text/plain")) {
    std::string body = record.body.ToUTF8();
    ConvertEmoticons(body);
    record.body = kel::KelString::FromUTF8(body.c_str());
  }

  const ExplodedTime local = agorix::LocalTimeOf(message->time);
  const std::string fullTime = agorix::FormatExplodedTime(local);
  agorix::PlatformTime parsedTime;
  // Formatting and parsing the time again drops the seconds: 09:07:30 is shown as "09:07" after
  // its date. If the text cannot be parsed, timeText keeps what rendering left there.
  if (agorix::ParseTimeText(fullTime, parsedTime)) {
    char text[32];
    std::snprintf(text, sizeof(text), "%04d-%02d-%02d %02d:%02d", parsedTime.year, parsedTime.month,
                  parsedTime.day, parsedTime.hour, parsedTime.minute);
    record.timeText = kel::KelString::FromUTF8(text);
  }
  // The record counts directions the other way round from the message: 1, sent by the user,
  // becomes 2, and 2, received, becomes 1. The recentKind choice below relies on the record's
  // numbering.
  if (message->direction == 1)
    record.receivedDirection = 2;
  else if (message->direction == 2)
    record.receivedDirection = 1;

  IKelOwnerInfoFriendListData* friends = agorix::FriendList(this);
  // An account without a contact is still saved and delivered, but with an empty display name, no
  // account kind and no check for a customer form.
  IKelContactInfo* contact = friends ? friends->GetContactByUri(account.c_str()) : nullptr;
  std::string displayName;
  if (contact) {
    record.accountKind = kel::KelString::FromUTF8(agorix::Text(contact->GetAccountKind()).c_str());
    displayName = agorix::Text(contact->GetDisplayName());
    // A message with a customer form belongs to customer service: it returns before the history,
    // the recent contact and the chat delivery, even when HandleCustomerServiceMsg then skips it
    // for a bad number.
    const kel::KelBuffer* form = agorix::FindCustomerFormUri(*content);
    if (form && form->GetSize() > 0) {
      const std::string address(reinterpret_cast<const char*>(form->GetData()), form->GetSize());
      HandleCustomerServiceMsg(address, *message, record, displayName);
      return;
    }
    // A recall (either of its two content types) leaves the last message as it was.
    if (!agorix::EqualsNoCase(content->contentType, "message/recall") &&
        !agorix::EqualsNoCase(content->contentType, "message/rcsrevoke")) {
      const std::string id = std::to_string(message->msgId);
      if (!id.empty())
        contact->SetLastMsgId(id.c_str());
      contact->SetLastMsgTime(fullTime.c_str());
    }
  }

  // Runs before the delivery is posted, and under the sender's account id. An empty body does not
  // stop it; only the delivery at the end tests for that.
  SaveChatMsgToHistory(local, record.msgUuid, record.body, accountId, message->direction == 1,
                       kel::KelString::FromUTF8(displayName.c_str()));

  // Kind "6" accounts get 6 in both directions. For the others a received message gives 5 and one
  // of the user's own gives 6. It has to be set before UpdateRecentContact, which copies it.
  if (record.accountKind == kel::KelString(L"6"))
    record.recentKind = 6;
  else
    record.recentKind = record.receivedDirection == 1 ? 5 : 6;
  UpdateRecentContact(&record);
  PublishAccountContact(contact, record);
  // The call is given the record itself, not a pointer to it, because this function has returned
  // by the time queue 1 runs it.
  if (!record.body.IsEmpty())
    kel::PostMemberCall(1, this, &AgorixBiz::DeliverNewPubMsg, record);
}

// Marks the customer's contact entry, if there is one, and passes the message to the
// customer-service layer. The account name and the number form the title, such as
// "[Shop]123****8901".
void AgorixBiz::HandleCustomerServiceMsg(const std::string& address,
                                         const rcs::msg::RecvMessageInfo& message,
                                         const KelPublicMsgStruct& record,
                                         const std::string& accountName) {
  if (address.find('+') == std::string::npos)
    return;
  const std::string number = agorix::CustomerNumberOf(address);
  if (number.empty()) {
    KEL_LOG(kel::kLogWarning)
        .Format(L"%ls customer-service message skipped: the customer number is not 8 to 15 digits",
                agorix::kLogTag);
    return;
  }
  const std::string uid = "uid:" + number;
  const std::string display = "[" + accountName + "]" + agorix::MaskCustomerNumber(number);
  IKelOwnerInfoFriendListData* friends = agorix::FriendList(this);
  // An unknown customer only skips the entry's update; the layer below still receives the message.
  if (IKelContactInfo* entry =
          friends ? friends->GetContactByKey(number.c_str(), uid.c_str()) : nullptr) {
    entry->SetCustomerServiceFlag(1);
    entry->SetOwnerAccount(record.accountId.ToUTF8().c_str());
    entry->SetDisplayText(display.c_str());
  }
  IKelLayerComponent* layer = LayerComponent(kKelCustomerServiceLayerId);
  if (!layer)
    return;
  CustomerServiceMsgRecord service;
  service.uid = uid;
  service.account = record.accountId.ToUTF8();
  service.number = number;
  service.number2 = number;
  service.country = "86";
  // The message's own content may be null here as far as this function knows, so the uuid falls
  // back to an empty text.
  service.uuid = message.content ? message.content->uuid : std::string();
  service.address = address;
  service.mediaType = record.mediaType.ToUTF8();
  service.time = message.time;
  service.timeText = record.timeText;
  service.displayText = kel::KelString::FromUTF8(display.c_str());
  service.body = record.body;
  KelLayerCommand command;
  command.id = kKelCustomerServiceMessage;
  command.data = &service;
  layer->Execute(&command);
}

// The UI side is looked up when the call runs on queue 1, not when it was posted, so a record is
// dropped quietly if the UI publisher is missing by then.
void AgorixBiz::DeliverNewPubMsg(KelPublicMsgStruct message) {
  if (auto* ui = FindUIPublisher<agorix::IAgorixMsgUISide>(kAgorixModuleName))
    ui->RecvNewPubMsg(message);
}

void AgorixBiz::DeliverClearSubscriptionUnread(kel::KelString accountId) {
  if (auto* ui = FindUIPublisher<agorix::IAgorixMsgUISide>(kAgorixModuleName))
    ui->ClearSubscriptionUnread(accountId);
}

// Takes the summary by value, so the posted call keeps its own copy until the UI side has received
// it.
void AgorixBiz::DeliverDialogSummary(agorix::KelRecvDialogSummary summary) {
  if (auto* ui = FindUIPublisher<agorix::IAgorixMsgUISide>(kAgorixModuleName))
    ui->RecvDialogSummary(summary);
}
