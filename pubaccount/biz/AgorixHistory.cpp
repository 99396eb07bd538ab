// History, dialog summaries and read state (AgorixHistory.h) and AgorixBiz's operations
// for them.
#include "pubaccount/biz/AgorixHistory.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

#include "basekit/Logger.h"
#include "data/KelData.h"
#include "framework/IKelFramework.h"
#include "framework/IKelUIComponentManager.h"
#include "messaging/transport/public/IKelMqttClient.h"
#include "messaging/transport/public/SendMessageInfo.h"
#include "pubaccount/biz/AgorixBiz.h"
#include "pubaccount/util/AgorixUtil.h"
#include "toolkit/GuidText.h"
#include "toolkit/KelFunctionalRunnable.h"
#include "toolkit/MicroTime.h"
#include "toolkit/TagNode.h"
#include "toolkit/TagParser.h"
#include "toolkit/TextConv.h"
#include "win32/WinTime.h"

namespace agorix {

namespace {

constexpr const wchar_t* kLogTag = L"【公众】";

// Null until the V2 framework exists and has a V1 part. The lookups below pass that null along, so
// their callers test only the final result.
IKelFramework* FrameworkV1() {
  kel::KelFrameworkV2* v2 = kel::globalFrameworkV2();
  return v2 ? v2->GetFrameworkV1() : nullptr;
}

// Gives two results: the contact data to work with and, through `history`, the object that must
// close it. A caller that gets non-null data has to call CloseContactData on that history on every
// way out; with a null answer there is nothing to close.
IKelContactData* OpenContactHistory(IKelHistoryData** history) {
  IKelFramework* framework = FrameworkV1();
  IKelDataRegistry* registry = framework ? framework->GetDataRegistry() : nullptr;
  *history = registry ? dynamic_cast<IKelHistoryData*>(registry->GetData(106)) : nullptr;
  return *history ? (*history)->OpenContactData(0) : nullptr;
}

IKelOwnerInfoFriendListData* FriendList() {
  IKelFramework* framework = FrameworkV1();
  IKelDataRegistry* registry = framework ? framework->GetDataRegistry() : nullptr;
  return registry ? dynamic_cast<IKelOwnerInfoFriendListData*>(registry->GetData(102)) : nullptr;
}

// The cast is not checked at run time, so component 3 has to be registered as an IKelMqttClient.
IKelMqttClient* MessagingClient() {
  IKelFramework* framework = FrameworkV1();
  IKelComponentRegistry* components = framework ? framework->GetComponentRegistry() : nullptr;
  return components ? static_cast<IKelMqttClient*>(components->FindComponent(3)) : nullptr;
}

// Constructing a std::string from a null pointer is undefined, so the texts read from contacts go
// through here and null becomes "".
std::string Text(const char* text) {
  return text ? text : "";
}

// Completion of SaveBulkChatMsgRecord. The client's cache of received messages is cleared only
// once the history reports them saved; after a failure it is left as it is.
void OnBulkSaveDone(int64_t lastMsgId, bool saved, void*) {
  if (!saved)
    return;
  if (IKelMqttClient* client = MessagingClient())
    client->ClearRecvedMsgCache(lastMsgId);
}

CTagParserCache* HostTagContext() {
  IKelFramework* framework = FrameworkV1();
  IKelDataRegistry* registry = framework ? framework->GetDataRegistry() : nullptr;
  auto* config = registry ? dynamic_cast<IKelConfigData*>(registry->GetData(101)) : nullptr;
  // The null goes inside the cast on purpose: dynamic_cast of a null pointer is null, so a missing
  // configuration needs no branch of its own.
  auto* singletons = dynamic_cast<IKelSingletonInfo*>(config ? config->GetConfigInfo(13) : nullptr);
  return singletons ? singletons->GetTagContext() : nullptr;
}

// Sends a message of the messaging client without a callback; the answer is not read.
void SendWithoutCallback(rcs::msg::SendMessageInfo* info,
                         const std::string& uuid,
                         const std::string& peer,
                         const std::string& text) {
  IKelMqttClient* client = MessagingClient();
  if (!client) {
    // This function takes over the message in both cases: it is deleted here without a client and
    // passed on otherwise. A caller must not use `info` after the call.
    delete info;
    return;
  }
  KelSendMessageArgs args;
  args.uuid = uuid;
  args.peer = peer;
  args.text = text;
  args.info = info;
  client->SendMessageW(&args, nullptr);  // the client owns the message from here on
}

}  // namespace

// Joins the texts of the parsed nodes in order, with nothing between them. When no parser can be
// made the result is empty, and SaveChatMsgToHistory still stores the markup as the body.
kel::KelString HistoryPlainText(const kel::KelString& markup) {
  CSharedPtr<CTagParser> parser;
  GetTagParser(parser, HostTagContext(), markup.str(), 0);
  if (!parser)
    return kel::KelString();
  CTagNodeCollection nodes = parser->GetNodes();
  std::wstring text;
  for (int i = 0; i < nodes.GetCount(); ++i)
    text += nodes.GetItem(i)->GetText();
  return kel::KelString(text);
}

std::string DisplayedReportBody(const std::string& accountId,
                                int64_t lastMsgId,
                                int totalUnreadCount) {
  // The fixed part takes 34 characters, a 64-bit id at most 20 and the count at most 11, so with
  // the terminator 66 of the 96 bytes can be in use. The account id has no such limit and is
  // therefore joined as a string below.
  char numbers[96];
  // The text starts with the quote that closes peeruri. For account 125, message 42 and 3 unread,
  // the attributes read peeruri="pub:125" lastMsgId="42" totalUnreadCount="3".
  std::snprintf(numbers, sizeof(numbers), "\" lastMsgId=\"%" PRId64 "\" totalUnreadCount=\"%d\"",
                lastMsgId, totalUnreadCount);
  return "<report type=\"displayed-status\" peeruri=\"pub:" + XmlEscapeUtf8(accountId.c_str()) +
         numbers + "></report>";
}

std::string ActiveMessageBody(const std::string& localTime, const std::string& sender) {
  // Puts a 'T' for each space and appends the offset: "day 08:30:00" becomes "dayT08:30:00+08:00".
  // The same text fills both Timestamp and datetime.
  std::string time = localTime;
  for (char& c : time) {
    if (c == ' ')
      c = 'T';
  }
  time = XmlEscapeUtf8((time + "+08:00").c_str());
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
         "<commontemplate xmlns=\"urn:ietf:params:xml:ns:templateInfo\" "
         "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
         "xmlns:cp=\"urn:ietf:params:xml:ns:capacity\">"
         "<extensionType>ActiveMessage</extensionType>"
         "<extensionVer>V1.0</extensionVer>"
         "<extensionInfo><Forwardable>0</Forwardable><ActMsg><Version>V1.0</Version>"
         "<Title></Title><ThumbLink></ThumbLink><Summary></Summary>"
         "<Timestamp>" +
         time +
         "</Timestamp><MediaType>DisplayNot</MediaType><DisplayNot><message-id></message-id>"
         "<datetime>" +
         time + "</datetime><From>" + XmlEscapeUtf8(sender.c_str()) +
         "</From><Type>PublicMsg</Type><Status>displayed</Status></DisplayNot></ActMsg>"
         "</extensionInfo></commontemplate>";
}

void CHistoryOperEventCallback::OnEvent(int type, int flag, int value, int extra) {
  // The callback owns itself and is deleted on leaving, whatever the event type. It can therefore
  // receive one event only, and nobody may touch it afterwards.
  std::unique_ptr<CHistoryOperEventCallback> self(this);
  int messageId = 0;
  // Types 1, 4 and 7 are passed on as "found" and type 2 as "empty". Any other type leaves
  // messageId at 0 and ends without telling the view.
  if (type == 1 || type == 4 || type == 7)
    messageId = kHistoryFoundMessage;
  else if (type == 2)
    messageId = kHistoryEmptyMessage;
  if (!messageId)
    return;
  IKelFramework* framework = FrameworkV1();
  IKelUIComponentManager* manager = framework ? framework->GetUIComponentManager() : nullptr;
  if (!manager)
    return;
  KelComponentKey key;
  std::memcpy(key.name, args_.peer, sizeof(key.name) - 1);
  intptr_t handle = 0;
  // The chat view is looked up by peer when the answer arrives, so a view closed in the meantime
  // is simply not found and the answer is dropped.
  if (manager->FindComponentHandle(kChatViewType, &key, &handle) != 0 || !handle)
    return;
  KelUIMessage* message = manager->AllocMessage(sizeof(HistoryQueryPayload), 1);
  if (!message)
    return;
  HistoryQueryPayload payload;
  // Cleared as a whole because the struct is copied byte for byte below, padding included.
  std::memset(&payload, 0, sizeof(payload));
  std::memcpy(payload.peer, args_.peer, sizeof(payload.peer));
  payload.flag = flag != 0 ? 1 : 0;
  payload.value = value;
  payload.extra = extra;
  // The payload is copied only if the allocated buffer can hold all of it.
  if (message->payload && message->payloadLength >= static_cast<int>(sizeof(payload)))
    std::memcpy(message->payload, &payload, sizeof(payload));
  message->manager = manager;
  message->viewHandle = handle;
  message->messageId = messageId;
  message->componentType = kChatViewType;
  manager->SendMessage(message, 0);
}

}  // namespace agorix

// Stores one message, either sent by the user (`own`) or received from the peer. Returns 0 when
// saved and 1 on any failure. Once the history is open, each way out hands it back through
// CloseContactData.
int AgorixBiz::SaveChatMsgToHistory(const ExplodedTime& localTime,
                                    const kel::KelString& uuid,
                                    const kel::KelString& body,
                                    const kel::KelString& peer,
                                    bool own,
                                    const kel::KelString& peerName) {
  IKelHistoryData* history = nullptr;
  IKelContactData* data = agorix::OpenContactHistory(&history);
  if (!data)
    return 1;
  IKelOwnerInfoFriendListData* friends = agorix::FriendList();
  IKelContactInfo* self = friends ? friends->GetOwnerInfo() : nullptr;
  if (!self) {
    history->CloseContactData(data);
    return 1;
  }
  IKelContactParam* param = data->CreateParam(0);
  IKelContactDataItem* item = data->CreateItem();
  if (!param || !item) {
    data->ReleaseParam(param);
    data->ReleaseItem(item);
    history->CloseContactData(data);
    return 1;
  }
  item->SetState(0);
  const kel::KelString plain = agorix::HistoryPlainText(body);
  std::string id = uuid.ToUTF8();
  // A message without an id gets a new GUID, so the history entry has an id in either case.
  if (id.empty())
    NewGuidString(id, true);
  // The time is counted in units of 100 ns, ten million to the second, and the division drops the
  // fraction: 25,000,000 units become 2 seconds.
  item->SetTime(CMicroTime::FromLocalExploded(localTime).ToUnix100ns() / 10000000);
  item->SetMsgId(kel::KelString::FromUTF8(id.c_str()));

  const std::string ownId = agorix::Text(self->GetUserId());
  const std::string ownName = agorix::Text(self->GetDisplayName());
  const std::string peerId = peer.ToUTF8();
  const std::string peerDisplay = peerName.ToUTF8();
  IKelContactChatMsg* chat = item->GetChatMsg();
  KelHistoryParty* sender = chat ? chat->GetSender() : nullptr;
  KelHistoryParty* receiver = chat ? chat->GetReceiver() : nullptr;
  int result = 1;
  if (sender && receiver) {
    // `own` decides the direction. If user A writes to account P, the sender is A and the receiver
    // P; for a received message the two are swapped, ids and names together. senderFlag marks the
    // sender's entry with 1 in both cases.
    sender->id = own ? ownId : peerId;
    sender->uri = sender->id;
    sender->name = own ? ownName : peerDisplay;
    receiver->id = own ? peerId : ownId;
    receiver->name = own ? peerDisplay : ownName;
    receiver->senderFlag = 0;
    receiver->uri = receiver->id;
    sender->senderFlag = 1;
    chat->SetText(plain);
    chat->SetBody(body);
    // The answer is turned round: a 0 from SaveMessage becomes the failure value 1, and anything
    // else becomes 0.
    result = data->SaveMessage(param, item) == 0 ? 1 : 0;
  }
  // The history keeps its own copy: the item and parameters are handed back.
  data->ReleaseItem(item);
  data->ReleaseParam(param);
  history->CloseContactData(data);
  return result;
}

void AgorixBiz::SaveBulkChatMsgRecord(int64_t lastMsgId) {
  // Held for the whole save, so no item can join the queue between saving it and clearing it,
  // which would lose that item.
  std::lock_guard<std::mutex> guard(bulkSaveLock_);
  if (bulkSaveQueue_.empty())
    return;
  IKelHistoryData* history = nullptr;
  IKelContactData* data = agorix::OpenContactHistory(&history);
  if (!data)
    return;
  KelBulkSaveArgs args;
  args.lastMsgId = lastMsgId;
  args.completion = agorix::OnBulkSaveDone;
  // The items are released and the queue emptied only when SaveMessages accepts them. Otherwise
  // they stay queued and the next call offers them again.
  if (data->SaveMessages(args, bulkSaveQueue_)) {
    for (IKelContactDataItem* item : bulkSaveQueue_)
      data->ReleaseItem(item);
    bulkSaveQueue_.clear();
  } else {
    KEL_LOG(kel::kLogTrace).Format(L"GroupPublisher SaveBulkChatMsgRecord SaveData: failed id");
  }
  history->CloseContactData(data);
}

// The answer says whether the summary was dealt with, not whether something was shown. It is false
// for an unusable summary or an unknown account, and true for one with nothing readable or for an
// account of another kind than "6", although neither reaches the UI side.
bool AgorixBiz::OnRecvRcsDialogSummary(rcs::msg::DialogSummary* summary) {
  KEL_LOG(kel::kLogTrace).Format(L"%lsBIZ::OnRecvRcsDialogSummary", agorix::kLogTag);
  if (!summary || !Framework() || summary->peerUri.empty())
    return false;
  if (summary->readableCount == 0)
    return true;
  std::string account = summary->peerUri;
  // Each search resumes where the last match was erased, so repeated prefixes go too:
  // "pub:pub:125" becomes "pub:125" and then "125". The contact lookup below needs the address
  // without them.
  for (size_t at = account.find("pub:"); at != std::string::npos; at = account.find("pub:", at))
    account.erase(at, 4);
  IKelOwnerInfoFriendListData* friends = agorix::FriendList();
  IKelContactInfo* contact = friends ? friends->GetContactByUri(account.c_str()) : nullptr;
  if (!contact)
    return false;
  if (agorix::Text(contact->GetAccountKind()) == "6") {
    agorix::KelRecvDialogSummary record;
    record.userId = kel::KelString::FromUTF8(agorix::Text(contact->GetUserId()).c_str());
    record.displayName = kel::KelString::FromUTF8(agorix::Text(contact->GetDisplayName()).c_str());
    record.readableCount = summary->readableCount;
    // The record holds its own copies of the contact's texts, so queue 1 does not depend on the
    // contact object.
    kel::PostMemberCall(1, this, &AgorixBiz::DeliverDialogSummary, std::move(record));
  }
  return true;
}

// Asks the history for up to 20 messages of a peer. The result does not come back here:
// CHistoryOperEventCallback receives it and forwards it to the peer's chat view.
void AgorixBiz::ShowLastMsgRecord(agorix::KelShowLastMsgRecordArgs args) {
  IKelHistoryData* history = nullptr;
  IKelContactData* data = agorix::OpenContactHistory(&history);
  if (!data)
    return;
  auto* param = dynamic_cast<IKelContactGetPreviousLaterMsgParam*>(data->CreateParam(4));
  if (!param) {
    history->CloseContactData(data);
    return;
  }
  // Allocated with new and not held here, because once the query is accepted the callback deletes
  // itself in OnEvent.
  auto* callback = new agorix::CHistoryOperEventCallback(args);
  data->SetEventCallback(callback);
  // strnlen stops at the end of the array, so a peer that fills it without a terminator is still
  // read within bounds.
  const std::string peer(args.peer, strnlen(args.peer, sizeof(args.peer)));
  param->SetPeer(kel::KelString(AnsiToWide(peer.c_str())));
  param->SetCount(20);
  param->SetStartMsgId(kel::KelString());
  if (data->QueryMessages(param) != 0) {
    // A refused query never calls back: the callback is still ours.
    data->SetEventCallback(nullptr);
    delete callback;
  }
  data->ReleaseParam(param);
  history->CloseContactData(data);
}

void AgorixBiz::SendDisplayedReport(kel::KelString accountId,
                                    int64_t lastMsgId,
                                    int totalUnreadCount) {
  if (accountId.IsEmpty())
    return;
  const std::string account = accountId.ToUTF8();
  std::string uuid;
  // One new id serves both as the id of the content and as the id passed along with the send call.
  NewGuidString(uuid, true);
  const std::string body = agorix::DisplayedReportBody(account, lastMsgId, totalUnreadCount);
  auto* info = new rcs::msg::SendMessageInfo();
  info->messageType = 12;
  info->topic = "SF";
  // The receiver entry is limited to 127 bytes: of a 130-byte id the first 127 are kept. The peer
  // address and the report body carry the full id.
  info->receivers.push_back(account.size() > 127 ? account.substr(0, 127) : account);
  info->peerUri = "pub:" + account;
  info->content.uuid = uuid;
  info->content.contentType = "message/displayed-status";
  info->content.body.Assign(body.data(), body.size());
  agorix::SendWithoutCallback(info, uuid, account, body);
}

// Addressed to the user's own URI, not to the account; the account appears only as the From of the
// body. The last parameter is not used.
void AgorixBiz::SendActiveMessage(kel::KelString accountId, kel::KelString localTime, int64_t) {
  if (accountId.IsEmpty())
    return;
  IKelContactInfo* self = OwnerInfo();
  const std::string ownUri = agorix::Text(self ? self->GetUri() : nullptr);
  // The parts follow the order of the customer-service address, with "sip:" in front: scheme,
  // number prefix, account id, service address.
  const std::string sender = "sip:" + GetNumberPrefix() + accountId.ToUTF8() + GetServiceUri();
  const std::string body = agorix::ActiveMessageBody(localTime.ToUTF8(), sender);
  std::string uuid;
  NewGuidString(uuid, true);
  auto* info = new rcs::msg::SendMessageInfo();
  info->messageType = 18;
  info->topic = "SF";
  info->receivers.push_back(ownUri);
  info->peerUri = ownUri;
  info->content.uuid = uuid;
  info->content.contentType = "text/commontemplate";
  info->content.body.Assign(body.data(), body.size());
  agorix::SendWithoutCallback(info, std::string(), accountId.ToUTF8(), std::string());
}

void AgorixBiz::SendActiveMessageNow(const std::string& accountId) {
  IKelFramework* framework = Framework();
  // Takes the time from the framework's server clock, not from the local one, and turns it into
  // local time for the message text.
  const int64_t seconds = framework ? framework->GetServerTime(GetTickCount()) : 0;
  const ExplodedTime local = CMicroTime::FromUnixSeconds(seconds).ExplodeLocal();
  SendActiveMessage(kel::KelString::FromUTF8(accountId.c_str()),
                    kel::KelString::FromUTF8(agorix::FormatExplodedTime(local).c_str()), 0);
}

void AgorixBiz::SendActiveMessagesForSubscriptions() {
  IKelOwnerInfoFriendListData* friends = agorix::FriendList();
  IKelPublicAccountList* list = friends ? friends->GetPublicAccountList() : nullptr;
  if (!list)
    return;
  const int count = list->GetCount();
  for (int i = 0; i < count; ++i) {
    IKelFriendInfo* item = list->GetItem(i);
    // Only accounts of kind "6" get a message, one each. An account without a user id passes ""
    // on, and SendActiveMessage returns without sending.
    if (item && agorix::Text(item->GetAccountKind()) == "6")
      SendActiveMessageNow(agorix::Text(item->GetUserId()));
  }
}
