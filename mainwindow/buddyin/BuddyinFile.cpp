#include "BuddyinFile.h"

#include <cstdlib>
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
  for (int i = 1; i <= contacts->numChild; ++i) {
    JabberXmlNode* node = JabberXmlGetNthChild(contacts, "buddyin", i);
    if (!node)
      break;  // fewer "buddyin" elements than children
    const char* userId = JabberXmlGetAttrValue(node, "userID");
    const char* mobile = JabberXmlGetAttrValue(node, "mobileNo");
    if (!userId || !mobile)
      continue;
    BuddyinData entry;
    entry.userID = userId;
    entry.mobileNo = mobile;
    if (const char* name = JabberXmlGetAttrValue(node, "name"))
      entry.name = name;
    if (const char* crc = JabberXmlGetAttrValue(node, "crc"))
      entry.crc = crc;
    if (const char* phrase = JabberXmlGetAttrValue(node, "phrase"))
      entry.phrase = phrase;
    const char* time = JabberXmlGetAttrValue(node, "requestTiem");
    entry.requestTime = time ? static_cast<int32_t>(std::strtol(time, nullptr, 10)) : 0;
    const char* action = JabberXmlGetAttrValue(node, "actionType");
    entry.actionType = action ? action : "3";
    if (isFriend && isFriend(userId))
      entry.actionType = "1";
    const char* read = JabberXmlGetAttrValue(node, "isRead");
    entry.read = read && std::string(read) == "true";
    (*entries)[entry.userID] = std::move(entry);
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
