/*
 * Keeps copies of the open-contact and recent-list commands the host's contact list receives, for
 * later collection. Execute turns the fixed-size fields of a command's record into strings and
 * appends the copy to one of two lists under the lock; Take and TakeRecent empty those lists to
 * their caller. The free functions reach the component through the current Runtime and give an
 * empty result, or do nothing, when there is none.
 */
#include "platform/host/runtime/ContactListComponent.h"

#include <cstring>

#include "platform/host/runtime/Runtime.h"

IKelLayerComponent::~IKelLayerComponent() = default;
IKelContactListPubliser::~IKelContactListPubliser() = default;
IKelLayerComponentImpl::~IKelLayerComponentImpl() = default;

namespace kelhost {

namespace {

// The text of a fixed field up to its first zero; a field without one is read whole
// (the record came from a caller that may not terminate it).
std::string FieldText(const char* field, size_t size) {
  // A field of 8 bytes holding "ab", a zero and leftovers gives "ab"; 8 bytes with no zero give
  // all 8.
  const void* end = std::memchr(field, 0, size);
  return std::string(field, end ? static_cast<const char*>(end) - field : size);
}

}  // namespace

intptr_t ContactListComponent::Execute(const KelLayerCommand* command) {
  if (command && command->id == kKelRecentContactUpdate && command->data) {
    const auto* record = static_cast<const KelRecentContactRecord*>(command->data);
    RecentContactUpdate copy;
    copy.account = FieldText(record->account, sizeof(record->account));
    // FieldText hides whether a zero was found, so that fact is kept apart.
    copy.accountTerminated = std::memchr(record->account, 0, sizeof(record->account)) != nullptr;
    copy.recentKind = record->recentKind;
    copy.time = record->time;
    std::lock_guard<std::mutex> guard(lock_);
    // At 1024 entries the oldest is dropped first, so the list keeps the latest 1024 updates.
    if (recent_.size() >= 1024)
      recent_.erase(recent_.begin());
    recent_.push_back(std::move(copy));
    return 0;
  }
  if (!command || command->id != kKelContactListOpenContact || !command->data)
    return 0;
  const auto* record = static_cast<const KelOpenContactRecord*>(command->data);
  OpenContactRecord copy;
  copy.uri = FieldText(record->uri, sizeof(record->uri));
  copy.zero = record->zero;
  copy.userId = FieldText(record->userId, sizeof(record->userId));
  copy.name = FieldText(record->name, sizeof(record->name));
  copy.uriTerminated = std::memchr(record->uri, 0, sizeof(record->uri)) != nullptr;
  copy.userIdTerminated = std::memchr(record->userId, 0, sizeof(record->userId)) != nullptr;
  copy.nameTerminated = std::memchr(record->name, 0, sizeof(record->name)) != nullptr;
  copy.extra = command->extra;
  std::lock_guard<std::mutex> guard(lock_);
  records_.push_back(std::move(copy));
  return 0;
}

std::vector<OpenContactRecord> ContactListComponent::Take() {
  std::lock_guard<std::mutex> guard(lock_);
  std::vector<OpenContactRecord> out;
  out.swap(records_);
  return out;
}

std::vector<RecentContactUpdate> ContactListComponent::TakeRecent() {
  std::lock_guard<std::mutex> guard(lock_);
  std::vector<RecentContactUpdate> out;
  out.swap(recent_);
  return out;
}

std::vector<OpenContactRecord> TakeOpenContactRecords() {
  Runtime* rt = Rt();
  return rt ? rt->contactList.Take() : std::vector<OpenContactRecord>();
}

void SetContactListAbsent(bool absent) {
  Runtime* rt = Rt();
  // The component lives in the runtime either way, so what it has recorded can still be taken
  // while null is set in its place.
  if (rt)
    rt->layerComponents.Set(kKelContactListLayerId, absent ? nullptr : &rt->contactList);
}

}  // namespace kelhost
