// The worker's entries of the panel (NimbracardsBiz.h): publishing the list, sending
// the form's edits and handing one contact to the form.
#include <memory>
#include <string>
#include <vector>

#include "cloudbook/NimbracardsBiz.h"
#include "cloudbook/NimbracardsUI.h"
#include "toolkit/KelFunctionalRunnable.h"

namespace {

// Heap copies of the contacts to the panel with the change kind (the UI member deletes
// them); nothing for none.
void PostContactsToPanel(const std::vector<NimbraAddrbookInfo>& contacts, int kind) {
  NimbraAddrData data;
  data.contacts = CNimbracardsBiz::ToContactVector(contacts);
  if (!data.contacts)
    return;
  data.enable = true;
  data.kind = kind;
  std::vector<NimbraAddrbookInfo>* posted = data.contacts;
  if (!kel::PostMemberCall(1, CNimbracardsUI::Instance(), &CNimbracardsUI::OnContactsChanged, data))
    delete posted;  // the runnable was dropped unrun
}

using ShownEntries = std::vector<NimbraTagValueList::iterator>;

// Puts the form's values into the stored list: the k-th value into the k-th entry the
// form showed (`shown`, entries of `stored`), which keeps its tag and place; a value
// beyond the shown entries is added at the end when it is not empty. Entries the form
// did not show stay as they are.
void PutShownValues(NimbraTagValueList* stored,
                    const ShownEntries& shown,
                    const NimbraTagValueList& edited) {
  size_t k = 0;
  for (const auto& value : edited) {
    if (k < shown.size())
      shown[k]->second = value.second;
    else if (!value.second.empty())
      stored->push_back(value);
    ++k;
  }
}

// The entry of a list the form shows in its one field: the first, when there is one
// (for addresses only when it is tagged "address").
ShownEntries FirstShown(NimbraTagValueList& list, const char* onlyTag = nullptr) {
  if (list.empty() || (onlyTag && list.front().first != onlyTag))
    return {};
  return {list.begin()};
}

// The numbers the form shows: the first three tagged "mobile", "homeTel" or "otherTel".
ShownEntries ShownTels(NimbraTagValueList& tels) {
  ShownEntries shown;
  for (auto at = tels.begin(); at != tels.end() && shown.size() < 3; ++at) {
    if (at->first == "mobile" || at->first == "homeTel" || at->first == "otherTel")
      shown.push_back(at);
  }
  return shown;
}

}  // namespace

void CNimbracardsBiz::PublishAddrbookList() {
  std::vector<NimbraAddrbookInfo> copies;
  {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    copies.reserve(contacts_.size());
    for (const auto& entry : contacts_)
      copies.push_back(entry.second);
  }
  PostContactsToPanel(copies, kNimbraEditNone);
}

void CNimbracardsBiz::SubmitContactEdit(KelUpdateAddrbookInfoArgs args) {
  if (args.kind == kNimbraEditAdd) {
    RequestAddAddrbook(std::move(args));
  } else if (args.kind == kNimbraEditUpdate) {
    args.contacts = CollectContactsForUpdate(args.contacts);
    RequestUpdateAddrbook(std::move(args));
  } else if (args.kind == kNimbraEditDelete) {
    RequestDeleteAddrbook(std::move(args));
  }
}

std::vector<NimbraAddrbookInfo> CNimbracardsBiz::CollectContactsForUpdate(
    const std::vector<NimbraAddrbookInfo>& edited) {
  // The form shows only some fields, and of a list only the entries it filled its fields
  // from: the stored contact keeps everything else, and each shown entry its tag.
  std::vector<NimbraAddrbookInfo> collected;
  std::lock_guard<std::recursive_mutex> hold(lock_);
  for (const NimbraAddrbookInfo& contact : edited) {
    auto found = contact.contactId.empty() ? contacts_.end() : contacts_.find(contact.contactId);
    if (found == contacts_.end())
      continue;
    NimbraAddrbookInfo full = found->second;
    full.name = contact.name;
    PutShownValues(&full.tels, ShownTels(full.tels), contact.tels);
    PutShownValues(&full.companys, FirstShown(full.companys), contact.companys);
    PutShownValues(&full.positions, FirstShown(full.positions), contact.positions);
    PutShownValues(&full.addresses, FirstShown(full.addresses, "address"), contact.addresses);
    PutShownValues(&full.notes, FirstShown(full.notes), contact.notes);
    collected.push_back(std::move(full));
  }
  return collected;
}

// ---- The edits' answers -----------------------------------------------------------

int CNimbracardsBiz::ApplyEditResult(KelUpdateAddrbookInfoArgs& args, const std::string& body) {
  switch (args.kind) {
    case kNimbraEditAdd:
      if (args.contacts.empty() || body.empty())
        return 1;
      return ApplyAddAnswer(body.c_str(), args);
    case kNimbraEditUpdate:
      if (args.contacts.empty())
        return 1;
      ApplyUpdatedContacts(args.contacts);
      return 0;
    case kNimbraEditDelete:
      if (args.contactIds.empty())
        return 1;
      ApplyDeletedContacts(args.contactIds);
      return 0;
    case kNimbraEditNone:
      return 1;
    default:
      return 0;
  }
}

void CNimbracardsBiz::ApplyUpdatedContacts(const std::vector<NimbraAddrbookInfo>& contacts) {
  // A contact removed while its update was on the way stays removed, in the map and
  // in the panel.
  KelUpdateAddrbookInfoArgs stored;
  stored.kind = kNimbraEditUpdate;
  {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    for (const NimbraAddrbookInfo& contact : contacts) {
      if (contacts_.count(contact.contactId) != 0)
        stored.contacts.push_back(contact);
    }
    UpdateContacts(stored);
  }
  NotifyContactsChanged(stored.contacts, {}, kNimbraEditUpdate);
}

void CNimbracardsBiz::ApplyDeletedContacts(const std::vector<std::string>& ids) {
  // Announced while the ids are still in the map: the host's notice carries the first
  // one's number.
  NotifyContactsChanged({}, ids, kNimbraEditDelete);
  KelUpdateAddrbookInfoArgs removed;
  removed.kind = kNimbraEditDelete;
  removed.contactIds = ids;
  UpdateContacts(removed);
}

void CNimbracardsBiz::NotifyContactsChanged(const std::vector<NimbraAddrbookInfo>& contacts,
                                            const std::vector<std::string>& ids,
                                            int kind) {
  if (kind == kNimbraEditDelete) {
    if (ids.empty())
      return;
    kel::PostMemberCall(1, CNimbracardsUI::Instance(), &CNimbracardsUI::OnContactsRemoved, ids,
                        true, kNimbraEditDelete);
    NotifyHostOfChange(kNimbraEditDelete, {}, ids);
  } else if (kind == kNimbraEditAdd || kind == kNimbraEditUpdate) {
    if (contacts.empty())
      return;
    PostContactsToPanel(contacts, kind);
    NotifyHostOfChange(kind, contacts, {});
  }
}

void CNimbracardsBiz::ShowContactById(int64_t id) {
  NimbraAddrbookInfo shown;
  {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    auto found = contacts_.find(std::to_string(id));
    if (found == contacts_.end())
      return;
    shown.contactId = found->second.contactId;
    shown.name = found->second.name;
    shown.tels = found->second.tels;
    shown.companys = found->second.companys;
    shown.positions = found->second.positions;
    shown.addresses = found->second.addresses;
    shown.notes = found->second.notes;
  }
  kel::PostMemberCall(1, CNimbracardsUI::Instance(), &CNimbracardsUI::OnShowContact,
                      std::move(shown));
}
