// The cloud address book's biz publisher, as other plug-ins reach it by the name
// "Nimbracards" (dynamic_cast of kel::KelFrameworkV2::GetBizPublisher's answer).
//
// Threads: the lookups, SearchContacts and AddContact run on the caller's thread (any
// thread; the contact map is locked inside); the requests are posted by their callers to
// the worker (queue 2); the finish notices arrive on the worker. Ownership: the
// publisher is a process singleton of the address-book library; contacts are copied out,
// texts taken by value, pointers handed in are borrowed for the call.
// Declaration order is slot order.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "cloudbook/public/NimbraAddrbook.h"
#include "framework/KelFrameworkV2.h"
#include "kel_export.h"
#include "win32/AtlStr.h"

namespace rcs::msg {
class IRcsToCloudFinishNotifyData;
}

class KEL_IFACE INimbracardsBiz : public kel::KelBizPublisherV2 {
 public:
  ~INimbracardsBiz() override;
  // Uploads are driven by the server: ask it to send the cloud copy down.
  virtual void RequetDownloadFromCloud() = 0;
  // Asks the server for the list (with the stored version).
  virtual void RequestGetCloudAddrbookList() = 0;
  // Writes the cloud copy over with the local one.
  virtual void RequestOverride() = 0;
  // Merges the local copy into the cloud one.
  virtual void RequestMerge() = 0;
  // The server's finish notices (the record is borrowed for the call).
  virtual void DoToCloudFinishNotify(rcs::msg::IRcsToCloudFinishNotifyData* notice) = 0;
  virtual void DoOverrideFinishedNotify(rcs::msg::IRcsToCloudFinishNotifyData* notice) = 0;
  virtual void DoMergeFinishedNotify(rcs::msg::IRcsToCloudFinishNotifyData* notice) = 0;
  // Whether a contact has this id, or failing that, a telephone number equal to it.
  virtual bool HasContact(std::string key) = 0;
  // The same lookup; copies the contact into *out.
  virtual bool GetContact(NimbraAddrbookInfo* out, std::string key) = 0;
  // Adds every contact whose mobile number lies in the number ranges to *out, keyed
  // by id; false for an empty address book.
  virtual bool GetRangeContacts(std::map<std::string, NimbraAddrbookInfo>* out) = 0;
  // Appends the contacts matching the text to *out, best first; false for a blank text.
  virtual bool SearchContacts(CStringW text, std::vector<NimbraMatchInfo>* out) = 0;
  // Adds a contact on the server.
  virtual void AddContact(std::string name, std::string mobile) = 0;
};
