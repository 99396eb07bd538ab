// The address book's answer readers on any bytes: the input as a list answer (every
// "list" element read as a contact), as an add answer for one new contact and as the
// header text of an update or delete answer. Nothing throws or aborts; a contact read
// keeps only non-empty pairs, its id split at the first digit, and what is read is
// written back by the cache writer and read again unchanged; an add answer never
// stores a contact under the empty id; a version header value is trimmed, bounded and
// on one line.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>

#include "cloudbook/NimbracardsBiz.h"
#include "http/IKelHttpService.h"
#include "toolkit/TextConv.h"
#include "toolkit/XmlStreamWrite.h"
#include "xmlscan/Xmlscan.h"

namespace {

void Check(bool condition) {
  if (!condition)
    __builtin_trap();
}

class HeaderResponse : public IKelHttpResponse {
 public:
  explicit HeaderResponse(const std::string& headers) : headers_(headers) {}
  int GetStatusCode() override { return 200; }
  int64_t GetContentLength() override { return 0; }
  size_t GetHeaders(char* buffer, size_t size) override {
    if (!buffer || size == 0)
      return 0;
    const size_t n = std::min(size - 1, headers_.size());
    std::memcpy(buffer, headers_.data(), n);
    buffer[n] = '\0';
    return n;
  }

 private:
  const std::string& headers_;
};

bool PairsValid(const NimbraTagValueList& list) {
  for (const auto& pair : list) {
    if (pair.first.empty() || pair.second.empty())
      return false;
  }
  return true;
}

bool SameContact(const NimbraAddrbookInfo& a, const NimbraAddrbookInfo& b) {
  return a.contactId == b.contactId && a.contactIdPrefix == b.contactIdPrefix &&
         a.contactUserId == b.contactUserId && a.userId == b.userId && a.groupName == b.groupName &&
         a.name == b.name && a.mobile == b.mobile && a.tels == b.tels && a.emails == b.emails &&
         a.messages == b.messages && a.addresses == b.addresses && a.websites == b.websites &&
         a.days == b.days;
}

// The contacts of a list document, by id.
std::map<std::string, NimbraAddrbookInfo> ReadList(CNimbracardsBiz* biz, const std::string& text) {
  std::map<std::string, NimbraAddrbookInfo> contacts;
  JabberXmlState state{};
  JabberXmlInitState(&state);
  XmlStateGuard guard(&state);
  JabberXmlParse(&state, text.c_str(), static_cast<int>(text.size()));
  JabberXmlNode* root = JabberXmlGetChild(&state, "AddressBookLists");
  for (int n = 1; root; ++n) {
    JabberXmlNode* element = JabberXmlGetNthChild(root, "list", n);
    if (!element)
      break;
    NimbraAddrbookInfo contact;
    if (!biz->ReadContactElement(element, contact))
      continue;
    Check(contact.contactIdPrefix.find_first_of("0123456789") == std::string::npos);
    Check(contact.contactId.empty() ? contact.contactIdPrefix.empty()
                                    : (contact.contactId[0] >= '0' && contact.contactId[0] <= '9'));
    Check(PairsValid(contact.tels) && PairsValid(contact.emails) && PairsValid(contact.days) &&
          PairsValid(contact.companys) && PairsValid(contact.notes));
    if (!contact.contactId.empty())
      contacts[contact.contactId] = contact;
  }
  return contacts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  CNimbracardsBiz* biz = CNimbracardsBiz::Instance();
  biz->ClearAccountState();

  // The list reader, and the cache writer's round trip of what it read. The list loader
  // reads the answer as valid UTF-8 (taken through wide text), and so does this.
  const std::string utf8 = WideToUtf8(Utf8StringToWide(text).c_str());
  const std::map<std::string, NimbraAddrbookInfo> read = ReadList(biz, utf8);
  KelUpdateAddrbookInfoArgs stored;
  stored.kind = kNimbraEditAdd;
  for (const auto& entry : read)
    stored.contacts.push_back(entry.second);
  biz->UpdateContacts(stored);
  const std::map<std::string, NimbraAddrbookInfo> again = ReadList(biz, biz->BuildCacheDocument());
  Check(again.size() == read.size());
  for (const auto& entry : read) {
    auto found = again.find(entry.first);
    Check(found != again.end() && SameContact(found->second, entry.second));
  }
  biz->ClearAccountState();

  // The add reader.
  KelUpdateAddrbookInfoArgs add;
  add.kind = kNimbraEditAdd;
  add.contacts.resize(1);
  add.contacts.front().name = "n";
  const int applied = biz->ApplyAddAnswer(text.c_str(), add);
  Check(applied == 0 || biz->ContactCount() == 0);
  Check(biz->ContactCount() <= 1);
  Check(!biz->HasContact(std::string()));
  biz->ClearAccountState();

  // The version header of update and delete answers.
  HeaderResponse response(text);
  const std::string version =
      CNimbracardsBiz::ExtractResponseHeader(&response, "AddressBookVersion:");
  Check(version.size() <= 255 * 3);
  Check(version.find("\r\n") == std::string::npos);
  Check(version.empty() || (version.front() != ' ' && version.back() != ' '));
  return 0;
}
