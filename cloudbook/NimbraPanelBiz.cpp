// The worker's entries of the panel (NimbracardsBiz.h): publishing the list, sending
// the form's edits and handing one contact to the form.
#include <memory>

#include "cloudbook/NimbracardsBiz.h"
#include "cloudbook/NimbracardsUI.h"
#include "toolkit/KelFunctionalRunnable.h"

void CNimbracardsBiz::PublishAddrbookList() {
  std::vector<NimbraAddrbookInfo> copies;
  {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    copies.reserve(contacts_.size());
    for (const auto& entry : contacts_)
      copies.push_back(entry.second);
  }
  if (copies.empty())
    return;
  NimbraAddrData data;
  data.contacts = ToContactVector(copies);
  data.enable = true;
  data.kind = kNimbraEditNone;
  std::vector<NimbraAddrbookInfo>* posted = data.contacts;
  if (!kel::PostMemberCall(1, CNimbracardsUI::Instance(), &CNimbracardsUI::OnContactsChanged, data))
    delete posted;  // the runnable was dropped unrun
}

void CNimbracardsBiz::SubmitContactEdit(KelUpdateAddrbookInfoArgs args) {
  if (args.kind == kNimbraEditAdd) {
    RequestAddAddrbook(std::move(args));
  } else if (args.kind == kNimbraEditUpdate) {
    // The form shows only some fields: the stored contact keeps the others.
    std::vector<NimbraAddrbookInfo> collected;
    {
      std::lock_guard<std::recursive_mutex> hold(lock_);
      for (const NimbraAddrbookInfo& edited : args.contacts) {
        auto found = edited.contactId.empty() ? contacts_.end() : contacts_.find(edited.contactId);
        if (found == contacts_.end())
          continue;
        NimbraAddrbookInfo full = found->second;
        full.name = edited.name;
        full.tels = edited.tels;
        full.companys = edited.companys;
        full.positions = edited.positions;
        full.addresses = edited.addresses;
        full.notes = edited.notes;
        collected.push_back(std::move(full));
      }
    }
    args.contacts = std::move(collected);
    RequestUpdateAddrbook(std::move(args));
  } else if (args.kind == kNimbraEditDelete) {
    RequestDeleteAddrbook(std::move(args));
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
