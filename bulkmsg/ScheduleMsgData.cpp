/*
 * Keeps scheduled messages in a map by uuid and carries them to and from a packed XML file in the
 * signed-in account's folder. Loading unpacks and parses the text, then feeds each usable element
 * through Set; saving builds the document from the map and hands it to the packed-text writer. The
 * account is looked up anew on each file load or save, so the folder follows the current user.
 * Loading merges into the map without clearing it, so a caller switching accounts has to call
 * Clear first.
 */
#include "bulkmsg/ScheduleMsgData.h"

#include <cstdlib>
#include <string>

#include "basekit/Logger.h"
#include "data/KelData.h"
#include "framework/IKelFramework.h"
#include "framework/KelFrameworkV2.h"
#include "toolkit/PackedText.h"
#include "toolkit/TextConv.h"
#include "toolkit/UserPath.h"
#include "toolkit/XmlStreamWrite.h"
#include "xmlscan/Xmlscan.h"

namespace {

constexpr int kOwnerDataId = 102;
constexpr char kRootName[] = "schedule_msg_list";
constexpr char kEntryName[] = "schedule_msg";

// The signed-in account's folder; false without a signed-in user. The folder stays
// empty when the user id cannot stand in a path or there is no data folder.
bool AccountFolder(std::wstring& folder) {
  // Cleared first so a false return cannot leave a folder from an earlier call in the caller's
  // string.
  folder.clear();
  kel::KelFrameworkV2* v2 = kel::globalFrameworkV2();
  IKelFramework* framework = v2 ? v2->GetFrameworkV1() : nullptr;
  IKelDataRegistry* registry = framework ? framework->GetDataRegistry() : nullptr;
  auto* people = registry
                     ? dynamic_cast<IKelOwnerInfoFriendListData*>(registry->GetData(kOwnerDataId))
                     : nullptr;
  IKelContactInfo* owner = people ? people->GetOwnerInfo() : nullptr;
  if (!owner)
    return false;
  const char* id = owner->GetUserId();
  // The id becomes part of a path, so it must pass the component check first. A refused id still
  // gives true with an empty folder, which lets callers tell it from nobody being signed in.
  if (id && *id && IsSafePathComponent(Utf8StringToWide(id)))
    folder = GetAccountDataPath(id);
  return true;
}

int64_t ParseInt64(const char* text, int64_t absent) {
  if (!text)
    return absent;
  // strtoll stops at the first character that is no digit, gives 0 for text without a number and
  // clamps on overflow; absent stands only for a missing attribute.
  return std::strtoll(text, nullptr, 10);
}

int32_t ParseInt32(const char* text, int32_t absent) {
  if (!text)
    return absent;
  const long long value = std::strtoll(text, nullptr, 10);
  // Checked in 64 bits before narrowing: "3000000000" exceeds 2147483647 and gives absent instead
  // of a wrapped negative number.
  if (value < INT32_MIN || value > INT32_MAX)
    return absent;
  return static_cast<int32_t>(value);
}

}  // namespace

bool ScheduleMsgData::Set(const ScheduleMsgInfo& entry) {
  std::lock_guard<std::mutex> lock(mutex_);
  entries_[entry.uuid] = entry;
  return true;
}

bool ScheduleMsgData::Find(const std::string& uuid, ScheduleMsgInfo& out) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = entries_.find(uuid);
  if (found == entries_.end())
    return false;
  out = found->second;
  return true;
}

bool ScheduleMsgData::Remove(const std::string& uuid) {
  std::lock_guard<std::mutex> lock(mutex_);
  entries_.erase(uuid);
  return true;
}

bool ScheduleMsgData::SetStatus(const std::string& uuid, int status) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = entries_.find(uuid);
  if (found == entries_.end())
    return false;
  found->second.status = status;
  return true;
}

void ScheduleMsgData::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  entries_.clear();
}

bool ScheduleMsgData::CollectPending(std::map<std::string, std::string>& out) {
  out.clear();
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& [uuid, entry] : entries_) {
    // The map is keyed by schedule id, so pending entries that share one, including an empty one,
    // collapse into a single result.
    if (entry.status == 11 || entry.status == 12)
      out[entry.scheduleId] = uuid;
  }
  return true;
}

size_t ScheduleMsgData::Size() {
  std::lock_guard<std::mutex> lock(mutex_);
  return entries_.size();
}

std::string ScheduleMsgData::ToDocument() {
  CXmlStreamWrite writer;
  writer.AddNode(kRootName);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& [uuid, entry] : entries_) {
      auto node = std::make_unique<CNode>(kEntryName);
      node->AddAttribute("uuid", uuid.c_str());
      node->AddAttribute("schedule_id", entry.scheduleId.c_str());
      node->AddAttribute("schedule_timestamp", std::to_string(entry.scheduleTimestamp).c_str());
      node->AddAttribute("status", std::to_string(entry.status).c_str());
      node->AddAttribute("msg_type", std::to_string(entry.msgType).c_str());
      writer.root->children.push_back(std::move(node));
    }
  }
  std::string document;
  writer.ToXml(document);
  return document;
}

bool ScheduleMsgData::LoadFromFile() {
  std::wstring folder;
  if (!AccountFolder(folder))
    return false;
  if (folder.empty())
    return true;  // nowhere to read from: nothing loaded
  return LoadFromPath(folder + FileName());
}

bool ScheduleMsgData::LoadFromPath(const std::wstring& path) {
  const std::wstring wide = LoadCompressedTextFile(path);
  if (wide.empty())
    return true;
  const std::string text = WideToUtf8(wide.c_str());
  KEL_LOG(kel::kLogTrace) << "[群发]--[定时]--[加载定时消息]--内容如下：\r\n" << text;

  JabberXmlState state{};
  XmlStateGuard guard(&state);
  if (!JabberXmlInitState(&state))
    return false;
  JabberXmlParse(&state, text.c_str(), static_cast<int>(text.size()));
  JabberXmlNode* root = JabberXmlGetChild(&state, kRootName);
  if (!root)
    return false;
  for (int i = 0; i < root->numChild; ++i) {
    JabberXmlNode* node = root->child[i];
    if (!node || !node->name || std::string(node->name) != kEntryName)
      continue;
    const char* uuid = JabberXmlGetAttrValue(node, "uuid");
    const char* scheduleId = JabberXmlGetAttrValue(node, "schedule_id");
    // Both ids are required, and an element lacking either is skipped without failing the load.
    // The other attributes fall back to defaults.
    if (!uuid || !scheduleId)
      continue;
    ScheduleMsgInfo entry;
    entry.uuid = uuid;
    entry.scheduleId = scheduleId;
    entry.scheduleTimestamp = ParseInt64(JabberXmlGetAttrValue(node, "schedule_timestamp"), 0);
    // A missing or out-of-range status becomes -1, which CollectPending does not count as pending.
    entry.status = ParseInt32(JabberXmlGetAttrValue(node, "status"), -1);
    entry.msgType = ParseInt32(JabberXmlGetAttrValue(node, "msg_type"), 0);
    // Set locks for each entry, so other threads can see a partly loaded list. An entry from the
    // file overwrites one in memory with the same uuid, and a uuid repeated in the file keeps its
    // last element.
    Set(entry);
  }
  return true;
}

void ScheduleMsgData::SaveToFile() {
  std::wstring folder;
  if (!AccountFolder(folder) || folder.empty()) {
    // Logged like a save so the content is visible, but there is no account to hold it.
    KEL_LOG(kel::kLogTrace) << "[群发]--[定时]--保存内容如下：\r\n" << ToDocument();
    return;
  }
  SaveToFolder(folder);
}

bool ScheduleMsgData::SaveToFolder(const std::wstring& folder) {
  // Taken before the document is built, not just around the write: otherwise a thread holding an
  // older document could write last and replace a newer file.
  std::lock_guard<std::mutex> turn(saveMutex_);
  const std::string document = ToDocument();
  KEL_LOG(kel::kLogTrace) << "[群发]--[定时]--保存内容如下：\r\n" << document;
  return SaveCompressedTextFile(folder, FileName(), Utf8StringToWide(document));
}
