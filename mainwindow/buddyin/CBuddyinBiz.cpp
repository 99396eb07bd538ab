/*
 * Keeps the new-friend entries in a map and feeds three things from it: the saved file, the unread
 * count and the list the UI publisher shows. An update, a mark or a removal changes the map first,
 * then recounts, saves the whole map and posts the UI's part to queue 1. Loading merges the file
 * into the map and reposts what the map then holds. Both loading and saving need the owner's user
 * id for the folder; without it the file is left alone.
 */
#include "CBuddyinBiz.h"

#include <cstring>
#include <vector>

#include "CBuddyinUI.h"
#include "basekit/Logger.h"
#include "data/KelData.h"
#include "framework/IKelFramework.h"
#include "framework/KelCompatibleEvent.h"
#include "framework/KelLayerComponents.h"
#include "framework/KelServices.h"
#include "toolkit/HostPublishers.h"
#include "toolkit/KelFunctionalRunnable.h"
#include "toolkit/PackedText.h"
#include "toolkit/TextConv.h"

namespace buddyin {

namespace {

constexpr int kModuleNameEvent = 200;
constexpr int kOwnerDataId = 102;

IKelFramework* HostFramework() {
  kel::KelFrameworkV2* v2 = kel::globalFrameworkV2();
  return v2 ? v2->GetFrameworkV1() : nullptr;
}

// Copies text into a fixed field of `size` bytes, cut on a UTF-8 character boundary so
// that the terminating zero always fits.
void CopyField(char* field, size_t size, const char* text) {
  if (!text)
    return;
  size_t length = std::strlen(text);
  // The cut steps back while the first byte left out is a continuation byte. With a size of 8 and
  // six ASCII letters followed by a two-byte character, the length goes from 8 to 7, then to 6, so
  // the split character is dropped whole and the zero lands at index 6.
  if (length > size - 1) {
    length = size - 1;
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
      --length;
  }
  std::memcpy(field, text, length);
  field[length] = '\0';
}

}  // namespace

CBuddyinBiz* CBuddyinBiz::Instance() {
  static CBuddyinBiz instance(HostFramework(), CBuddyinUI::Instance());
  return &instance;
}

CBuddyinBiz::CBuddyinBiz(IKelFramework* framework, CBuddyinUI* ui)
    : framework_(framework), ui_(ui) {
  IKelServiceRegistry* services = framework_ ? framework_->GetServiceRegistry() : nullptr;
  auto* names =
      services ? dynamic_cast<IKelNameService*>(services->GetService(kKelNameServiceId)) : nullptr;
  if (!names)
    return;
  KelEventListener listener;
  listener.kind = 1;
  const wchar_t name[] = L"Buddyin";
  // The size includes the closing zero, so eight wide characters are copied.
  std::memcpy(listener.name, name, sizeof(name));
  names->Register(kModuleNameEvent, &listener);
}

bool CBuddyinBiz::OnCommandObjExecute(kel::KelCommandObjectV2* command) {
  if (!IsCompatibleEventCommand(command))
    return false;
  if (auto* event = static_cast<IKelCompatibleEvent*>(command->GetPayload())) {
    if (event->kind == 4 && (event->sub == 8 || event->sub == 0))
      kel::PostMemberCall(1, ui_, &CBuddyinUI::CloseDialog);
    // The posted call holds only the UI pointer, so the event can go before queue 1 runs it.
    event->Release();
  }
  return true;
}

IKelOwnerInfoFriendListData* CBuddyinBiz::Owner() {
  // A failed lookup leaves the pointer null, so the next call tries again; a found one is reused.
  if (owner_ || !framework_)
    return owner_;
  IKelDataRegistry* data = framework_->GetDataRegistry();
  owner_ = data ? dynamic_cast<IKelOwnerInfoFriendListData*>(data->GetData(kOwnerDataId)) : nullptr;
  return owner_;
}

void CBuddyinBiz::RecountUnread(bool always) {
  const int count = CountUnread(entries_);
  if (count == unread_ && !always)
    return;
  unread_ = count;
  kel::PostMemberCall(1, ui_, &CBuddyinUI::SetUnreadCount, unread_);
}

void CBuddyinBiz::PostItem(const BuddyinData& entry) {
  kel::PostMemberCall(1, ui_, &CBuddyinUI::AddItems, std::vector<BuddyinData>{entry});
}

void CBuddyinBiz::LoadBuddyinList() {
  IKelOwnerInfoFriendListData* owner = Owner();
  IKelContactInfo* self = owner ? owner->GetOwnerInfo() : nullptr;
  const std::wstring folder = BuddyinFolder(self ? self->GetUserId() : nullptr);
  if (folder.empty())
    return;
  const std::string text = LoadCompressedTextFileUtf8(folder + kBuddyinFileName);
  // The owner cannot be null inside this lambda's calls: without an owner the folder is empty and
  // the load has already returned.
  auto isFriend = [owner](const char* userId) {
    IKelContactInfo* contact = owner->FindContactA(userId);
    const char* flag = contact ? contact->GetFriendFlag() : nullptr;
    return flag && std::strcmp(flag, "1") == 0;
  };
  if (!ReadBuddyinXml(text, isFriend, &entries_))
    return;
  for (const auto& item : entries_)
    PostItem(item.second);
  // Forced, because a count equal to the initial 0 would otherwise not reach the UI after a load.
  RecountUnread(true);
}

void CBuddyinBiz::SaveBuddyinList() {
  const std::string xml = BuildBuddyinXml(entries_);
  if (xml.empty()) {
    kel::Logger(kel::kLogTrace, "CBuddyinBiz::SaveBuddyinList", "biz\\buddyin_biz", 106)
        << "\r\nCKelContactList::SaveBuddyinList error, cstring is empty\r\n";
    return;
  }
  IKelOwnerInfoFriendListData* owner = Owner();
  IKelContactInfo* self = owner ? owner->GetOwnerInfo() : nullptr;
  const std::wstring folder = BuddyinFolder(self ? self->GetUserId() : nullptr);
  if (folder.empty())
    return;
  SaveCompressedTextFile(folder, kBuddyinFileName, Utf8StringToWide(xml));
}

void CBuddyinBiz::UpdateBuddyin(const BuddyinData* entry) {
  if (!entry)
    return;
  // Replaces an entry with the same id or adds a new one; the reference stays valid because
  // nothing below erases from the map.
  const BuddyinData& stored = entries_[entry->userID] = *entry;
  RecountUnread(false);
  SaveBuddyinList();
  PostItem(stored);
}

void CBuddyinBiz::MarkBuddyinAdded(const std::string& userID) {
  auto it = entries_.find(userID);
  if (it == entries_.end())
    return;
  it->second.actionType = "1";
  it->second.read = true;
  RecountUnread(false);
  SaveBuddyinList();
  kel::PostMemberCall(1, ui_, &CBuddyinUI::MarkItemAdded, userID);
}

void CBuddyinBiz::MarkAllBuddyinRead() {
  if (entries_.empty())
    return;
  for (auto& item : entries_)
    item.second.read = true;
  RecountUnread(true);
  SaveBuddyinList();
}

void CBuddyinBiz::RemoveBuddyin(std::string userID) {
  if (entries_.erase(userID)) {
    RecountUnread(false);
    SaveBuddyinList();
  }
  // Posted even when nothing was erased, so an item whose entry is already gone still leaves the
  // list.
  kel::PostMemberCall(1, ui_, &CBuddyinUI::RemoveItem, userID);
}

void CBuddyinBiz::OpenBuddyin(std::string userID) {
  auto it = entries_.find(userID);
  if (it == entries_.end()) {
    SaveBuddyinList();
    kel::PostMemberCall(1, ui_, &CBuddyinUI::RemoveItem, userID);
    return;
  }
  IKelOwnerInfoFriendListData* owner = Owner();
  IKelContactInfo* contact = nullptr;
  if (owner) {
    // The second lookup runs only when the first finds nobody; if both fail, the record is built
    // from the stored entry, for example with the uri "uid:10001" for the id 10001.
    contact = owner->FindContactB(userID.c_str());
    if (!contact)
      contact = owner->FindContactA(userID.c_str());
  }
  KelOpenContactRecord record;
  std::memset(&record, 0, sizeof(record));
  if (contact) {
    CopyField(record.uri, sizeof(record.uri), contact->GetContactUri());
    CopyField(record.userId, sizeof(record.userId), contact->GetUserId());
    CopyField(record.name, sizeof(record.name), contact->GetNickname());
  } else {
    CopyField(record.uri, sizeof(record.uri), ("uid:" + userID).c_str());
    CopyField(record.userId, sizeof(record.userId), userID.c_str());
    CopyField(record.name, sizeof(record.name), it->second.name.c_str());
  }
  IKelLayerRegistry* layers = framework_ ? framework_->GetLayerRegistry() : nullptr;
  auto* contactList = layers ? dynamic_cast<IKelContactListPubliser*>(
                                   layers->GetLayerComponent(kKelContactListLayerId))
                             : nullptr;
  if (!contactList)
    return;
  KelLayerCommand command;
  command.id = kKelContactListOpenContact;
  // The record lives on this stack frame, so the pointer is valid only until this method returns.
  command.data = &record;
  contactList->Execute(&command);
}

}  // namespace buddyin
