// The host's layer components 203 and 105, layer 106's recent-list records, and the
// controls of the contact setters (PubLayers.h, control/PubLayerControl.h).
#include "platform/host/runtime/PubLayers.h"

#include <cstring>

#include "platform/host/runtime/Runtime.h"

namespace kelhost {

namespace {

// Receives layer commands, turns their records into self-contained copies and lets tests and the
// host program collect them. Execute checks the command pointer, its data and its id before
// casting the data, since the id alone tells which record type it points to. The copies go into
// the layer's RecordList, which has its own lock and drops the oldest of 1024 items when another
// arrives; the Take functions empty it. The controls at the end work through Rt() and answer with
// empty values while no host runs.
std::string FieldText(const char* field, size_t size) {
  // The search is bounded by the field size, so a field filled to its end needs no terminator: in
  // 8 bytes, "abc" and a zero give 3 characters, and 8 characters without a zero give all 8.
  const void* end = std::memchr(field, 0, size);
  return std::string(field, end ? static_cast<const char*>(end) - field : size);
}

}  // namespace

intptr_t ContactPublisherLayer::Execute(const KelLayerCommand* command) {
  // An unknown id and a recorded command both answer 0, so the caller cannot tell them apart.
  if (!command || !command->data ||
      (command->id != kKelContactPublish && command->id != kKelContactClearUnread))
    return 0;
  const auto* record = static_cast<const KelLayerContactRecord*>(command->data);
  ContactPublisherRecord copy;
  copy.command = command->id;
  copy.account = FieldText(record->account, sizeof(record->account));
  copy.name = FieldText(record->name, sizeof(record->name));
  copy.kind = record->kind;
  copy.second = record->second;
  copy.flag = record->flag != 0;
  copy.third = record->third;
  copy.fourth = record->fourth != 0;
  records.Add(std::move(copy));
  return 0;
}

intptr_t CustomerServiceLayer::Execute(const KelLayerCommand* command) {
  if (!command || !command->data || command->id != kKelCustomerServiceMessage)
    return 0;
  const auto* record = static_cast<const CustomerServiceMsgRecord*>(command->data);
  CustomerServiceMessage copy;
  copy.uid = record->uid;
  copy.account = record->account;
  copy.number = record->number;
  copy.number2 = record->number2;
  copy.country = record->country;
  copy.uuid = record->uuid;
  copy.address = record->address;
  copy.mediaType = record->mediaType;
  copy.time = record->time;
  copy.timeText = record->timeText.ToUTF8();
  copy.displayText = record->displayText.ToUTF8();
  copy.body = record->body.ToUTF8();
  records.Add(std::move(copy));
  return 0;
}

std::vector<ContactPublisherRecord> TakeContactPublisherRecords() {
  Runtime* rt = Rt();
  // Taking also empties the list, so each record is handed out once.
  return rt ? rt->contactPublisher.records.Take() : std::vector<ContactPublisherRecord>();
}

std::vector<CustomerServiceMessage> TakeCustomerServiceMessages() {
  Runtime* rt = Rt();
  return rt ? rt->customerService.records.Take() : std::vector<CustomerServiceMessage>();
}

std::vector<RecentContactUpdate> TakeRecentContactUpdates() {
  Runtime* rt = Rt();
  return rt ? rt->contactList.TakeRecent() : std::vector<RecentContactUpdate>();
}

void SetPubLayerAbsent(int layerId, bool absent) {
  Runtime* rt = Rt();
  if (!rt)
    return;
  // A null component removes the id from the table, so GetLayerComponent answers null for it; the
  // layer object and its records stay in the Runtime, and a later call with false puts the same
  // object back.
  if (layerId == kKelContactPublisherLayerId)
    rt->layerComponents.Set(layerId, absent ? nullptr : &rt->contactPublisher);
  else if (layerId == kKelCustomerServiceLayerId)
    rt->layerComponents.Set(layerId, absent ? nullptr : &rt->customerService);
}

ContactMessageState ContactMessageStateOf(const std::string& userIdOrUri) {
  ContactMessageState out;
  Runtime* rt = Rt();
  // Each lookup that finds nothing returns the state as it was constructed, so the caller gets no
  // separate sign of failure.
  if (!rt)
    return out;
  IKelContactInfo* contact = rt->owner.GetContactByUri(userIdOrUri.c_str());
  if (!contact)
    return out;
  TextTable* table = rt->owner.TableOf(contact);
  if (!table)
    return out;
  table->Copy("lastMsgId", &out.lastMsgId);
  table->Copy("lastMsgTime", &out.lastMsgTime);
  table->Copy("displayText", &out.displayText);
  return out;
}

std::vector<CustomerServiceEntry> CustomerServiceEntries() {
  Runtime* rt = Rt();
  return rt ? rt->owner.CustomerEntries() : std::vector<CustomerServiceEntry>();
}

}  // namespace kelhost
