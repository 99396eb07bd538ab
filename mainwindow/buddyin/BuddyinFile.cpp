#include "BuddyinFile.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "toolkit/TextConv.h"
#include "toolkit/UserPath.h"
#include "toolkit/XmlStreamWrite.h"
#include "xmlscan/Xmlscan.h"

namespace buddyin {

bool IsCountedUnread(const BuddyinData& entry) {
  return !entry.read && entry.actionType != "1";
}

int CountUnread(const BuddyinMap& entries) {
  int count = 0;
  for (const auto& item : entries) {
    if (IsCountedUnread(item.second))
      ++count;
  }
  return count;
}

std::string BuildBuddyinXml(const BuddyinMap& entries) {
  CXmlStreamWrite writer;
  writer.AddNode("\\results");
  writer.AddNode("\\results\\contacts");
  for (const auto& item : entries) {
    const BuddyinData& entry = item.second;
    CNode* node = writer.AddNode("\\results\\contacts\\buddyin");
    node->AddAttribute("userID", entry.userID.c_str());
    node->AddAttribute("mobileNo", entry.mobileNo.c_str());
    node->AddAttribute("name", entry.name.c_str());
    node->AddAttribute("crc", entry.crc.c_str());
    node->AddAttribute("phrase", entry.phrase.c_str());
    node->AddAttribute("actionType", entry.actionType.c_str());
    node->AddAttribute("requestTiem", std::to_string(entry.requestTime).c_str());
    node->AddAttribute("isRead", entry.read ? "true" : "false");
  }
  std::string xml;
  writer.ToXml(xml);
  return xml;
}

namespace {

// The attributes an entry reads, in this order.
enum Attr { kUserId, kMobile, kName, kCrc, kPhrase, kAction, kTime, kRead, kAttrCount };
constexpr const char* kAttrNames[kAttrCount] = {"userID", "mobileNo",   "name",        "crc",
                                                "phrase", "actionType", "requestTiem", "isRead"};

bool SameIgnoringAsciiCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    char x = *a, y = *b;
    if (x >= 'A' && x <= 'Z')
      x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z')
      y = static_cast<char>(y - 'A' + 'a');
    if (x != y)
      return false;
  }
  return *a == *b;
}

// The element's values of the attributes above, as Xmlscan answers each: the first
// attribute of exactly that name, else the first that matches it without regard to
// ASCII case; null when none. Files hold the attributes in the order above, so each
// attribute is first compared with the name at its own position.
void ReadAttributes(const JabberXmlNode* node, const char* (&values)[kAttrCount]) {
  for (const char*& value : values)
    value = nullptr;
  int found = 0;
  for (int a = 0; a < node->numAttr && found < kAttrCount; ++a) {
    const JabberXmlAttr& attr = node->attr[a];
    for (int step = 0; step < kAttrCount; ++step) {
      const int k = (a + step) % kAttrCount;
      if (std::strcmp(attr.name, kAttrNames[k]) == 0) {
        if (!values[k]) {
          values[k] = attr.value;
          ++found;
        }
        break;
      }
    }
  }
  if (found == kAttrCount)
    return;
  // Names that no attribute has exactly: the first match without regard to case.
  for (int k = 0; k < kAttrCount; ++k) {
    if (values[k])
      continue;
    for (int a = 0; a < node->numAttr; ++a) {
      if (SameIgnoringAsciiCase(node->attr[a].name, kAttrNames[k])) {
        values[k] = node->attr[a].value;
        break;
      }
    }
  }
}

}  // namespace

bool ReadBuddyinXml(const std::string& xml,
                    const std::function<bool(const char* userId)>& isFriend,
                    BuddyinMap* entries) {
  if (!entries || xml.empty())
    return false;
  JabberXmlState state = {};
  XmlStateGuard guard(&state);
  if (!JabberXmlInitState(&state))
    return false;
  JabberXmlParse(&state, xml.data(), static_cast<int>(xml.size()));
  JabberXmlNode* results = JabberXmlGetChild(&state, "results");
  JabberXmlNode* contacts = results ? JabberXmlGetChild(results, "contacts") : nullptr;
  if (!contacts)
    return false;
  // The "buddyin" children in order, named as Xmlscan finds them by name: exactly when
  // any child has exactly that name, else without regard to ASCII case.
  bool anyExact = false;
  for (int i = 0; i < contacts->numChild && !anyExact; ++i)
    anyExact = std::strcmp(contacts->child[i]->name, "buddyin") == 0;
  for (int i = 0; i < contacts->numChild; ++i) {
    const JabberXmlNode* node = contacts->child[i];
    if (anyExact ? std::strcmp(node->name, "buddyin") != 0
                 : !SameIgnoringAsciiCase(node->name, "buddyin")) {
      continue;
    }
    const char* values[kAttrCount];
    ReadAttributes(node, values);
    if (!values[kUserId] || !values[kMobile])
      continue;
    BuddyinData entry;
    entry.userID = values[kUserId];
    entry.mobileNo = values[kMobile];
    if (values[kName])
      entry.name = values[kName];
    if (values[kCrc])
      entry.crc = values[kCrc];
    if (values[kPhrase])
      entry.phrase = values[kPhrase];
    entry.requestTime =
        values[kTime] ? static_cast<int32_t>(std::strtol(values[kTime], nullptr, 10)) : 0;
    entry.actionType = values[kAction] ? values[kAction] : "3";
    if (isFriend && isFriend(entry.userID.c_str()))
      entry.actionType = "1";
    entry.read = values[kRead] && std::strcmp(values[kRead], "true") == 0;
    std::string key = entry.userID;
    (*entries)[std::move(key)] = std::move(entry);
  }
  return true;
}

std::wstring BuddyinFolder(const char* userId) {
  if (!userId || !*userId)
    return std::wstring();
  std::wstring id = Utf8ToWide(userId);
  std::wstring root = GetUserDataPath();
  if (root.empty() || !IsSafePathComponent(id))
    return std::wstring();
  return root + id + L"/";
}

}  // namespace buddyin
