/*
 * Converts mass lists between their JSON document and the program's records, and handles the
 * version text kept for them. ParseListDocument turns the text into items, which can then be
 * applied to the store, the history or both without parsing again. When a document breaks off part
 * way, the items before the break are still applied and the result says that it was incomplete.
 * BuildLocalListDocument goes the other way for a single list. The version helpers take a version
 * from a header block, compare two versions, and write and read the small XML text that holds one.
 */
#include "MassListSync.h"

#include <json/json.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "data/KelHistoryData.h"
#include "toolkit/GuidText.h"
#include "toolkit/KeyValueList.h"
#include "toolkit/XmlStreamWrite.h"
#include "xmlscan/Xmlscan.h"

namespace {

constexpr size_t kMaxVersionLength = 255;

// One reader serves a whole document: first for the outer text, then for the JSON text inside each
// item.
class JsonParser {
 public:
  JsonParser() {
    Json::CharReaderBuilder builder;
    builder["collectComments"] = true;
    reader_.reset(builder.newCharReader());
  }
  bool Parse(const std::string& text, Json::Value& out) {
    std::string errors;
    out = Json::Value();
    return reader_->parse(text.data(), text.data() + text.size(), &out, &errors);
  }

 private:
  std::unique_ptr<Json::CharReader> reader_;
};

// A member of an object (null when absent), without adding it.
const Json::Value* Member(const Json::Value& object, const char* key) {
  // The value must be an object or null, since JsonCpp's find rejects other types; that is why
  // callers check isObject first.
  return object.find(key, key + std::strlen(key));
}

std::string StringMember(const Json::Value& object, const char* key) {
  const Json::Value* value = Member(object, key);
  // A member of another type reads as empty text, the same as an absent one.
  return value && value->isString() ? value->asString() : std::string();
}

// "lastMsgTime" as a whole number whose history form (times 10000) fits 64 bits.
bool ReadTime(const Json::Value& value, int64_t& out) {
  const Json::Value* time = Member(value, "lastMsgTime");
  if (!time || !time->isNumeric())
    return false;
  if (time->isInt64()) {
    out = time->asInt64();
  } else {
    // Fractions and numbers beyond 64 bits come here: 1500.7 is cut to 1500, while 1e19 is
    // refused. The bound is needed because casting an out-of-range double to an integer is
    // undefined.
    double d = time->asDouble();
    if (!std::isfinite(d) || std::fabs(d) >= 9.2e18)
      return false;
    out = static_cast<int64_t>(d);
  }
  // At 10000 units per millisecond the limit is 922337203685477. The number is already in out when
  // this check fails, so only the return value tells whether it may be used.
  const int64_t limit = std::numeric_limits<int64_t>::max() / kHistoryTimeUnitsPerMillisecond;
  return out <= limit && out >= -limit;
}

void ReadMemberUri(const std::string& uri, MassMember& member) {
  CKeyValueList list(uri.c_str());
  // The id key is tried only when the lookup of uid fails.
  if (!list.GetValue("uid", member.userId))
    list.GetValue("id", member.userId);
  list.GetTel(member.number);
}

// There are three outcomes: true yields an item, false with stop clear skips just this item, and
// false with stop set ends the whole document.
bool ReadItem(JsonParser& parser, const Json::Value& item, MassListItem& out, bool& stop) {
  stop = false;
  if (!item.isObject())
    return false;
  const Json::Value* id = Member(item, "id");
  if (!id || !id->isString())
    return false;
  out.id = id->asString();
  const Json::Value* deleted = Member(item, "deleted");
  // Only a JSON true counts as deleted; a number or a text does not. A deleted item needs no
  // value, so it returns before the value is looked at.
  out.deleted = deleted && deleted->isBool() && deleted->asBool();
  if (out.deleted)
    return true;
  const Json::Value* valueText = Member(item, "value");
  Json::Value value;
  // The value is JSON text stored inside a string, so it takes a second parse.
  if (!valueText || !valueText->isString() || !parser.Parse(valueText->asString(), value) ||
      !value.isObject()) {
    stop = true;
    return false;
  }
  // An item without a usable time is still returned, but both apply functions pass over it, and it
  // does not make the document incomplete.
  out.hasTime = ReadTime(value, out.lastMsgTime);
  if (!out.hasTime)
    return true;
  out.massName = StringMember(value, "massName");
  const Json::Value* members = Member(value, "members");
  if (members && members->isArray()) {
    out.members.reserve(members->size());
    for (const Json::Value& member : *members) {
      if (!member.isObject())
        continue;
      MassMember read;
      read.name = StringMember(member, "name");
      ReadMemberUri(StringMember(member, "uri"), read);
      out.members.push_back(std::move(read));
    }
  }
  return true;
}

}  // namespace

std::string GetUserIdFromUri(const std::string& uri) {
  MassMember member;
  ReadMemberUri(uri, member);
  return member.userId;
}

std::string GetNumberFromUri(const std::string& uri) {
  MassMember member;
  ReadMemberUri(uri, member);
  return member.number;
}

std::string MakeMemberUri(const MassMember& member) {
  if (!member.userId.empty())
    return "uid:" + member.userId + ";tel=+86" + member.number;
  return "tel:+86" + member.number;
}

MassListParse ParseListDocument(const std::string& text, std::vector<MassListItem>& items) {
  items.clear();
  JsonParser parser;
  Json::Value root;
  if (!parser.Parse(text, root) || !root.isObject())
    return MassListParse::kUnusable;
  const Json::Value* list = Member(root, "listItems");
  if (!list || !list->isArray())
    return MassListParse::kUnusable;
  items.reserve(list->size());
  for (const Json::Value& item : *list) {
    MassListItem read;
    bool stop = false;
    // If the third of five items sets stop, the first two stay in items and the last two are never
    // looked at.
    if (ReadItem(parser, item, read, stop))
      items.push_back(std::move(read));
    else if (stop)
      return MassListParse::kStopped;
  }
  return MassListParse::kComplete;
}

bool ApplyListDocumentToStore(MassListStore& store,
                              const std::string& text,
                              std::map<std::string, bool>& changes) {
  std::vector<MassListItem> items;
  const MassListParse parsed = ParseListDocument(text, items);
  return ApplyListItemsToStore(store, parsed, items, changes);
}

bool ApplyListItemsToStore(MassListStore& store,
                           MassListParse parsed,
                           const std::vector<MassListItem>& items,
                           std::map<std::string, bool>& changes) {
  if (parsed == MassListParse::kUnusable)
    return false;
  for (const MassListItem& item : items) {
    if (item.deleted) {
      // A deletion leaves the store as it is and is reported only here, where true means deleted
      // and false means added or replaced. If an id occurs twice, the later item decides.
      changes[item.id] = true;
      continue;
    }
    if (!item.hasTime)
      continue;
    MassInfo info;
    info.name = kel::KelString::FromUTF8(item.massName.c_str());
    info.id = kel::KelString::FromUTF8(item.id.c_str());
    info.lastTime = item.lastMsgTime;
    info.origin = -1;
    info.members.reserve(item.members.size());
    for (const MassMember& member : item.members) {
      // The first member with a number wins. An empty number compares like any other, so the
      // numbers "5", "", "5" leave two members.
      if (!info.HasMemberWithNumber(member.number.c_str()))
        info.members.push_back(member);
    }
    {
      // The lookup and the write need one lock: if another thread cleared the store between them,
      // Update would find no entry and the list would be lost.
      std::lock_guard<std::recursive_mutex> lock(store.Mutex());
      if (store.Contains(item.id.c_str()))
        store.Update(info);
      else
        store.Insert(info);
    }
    changes[item.id] = false;
  }
  // After a stopped parse the items above remain applied, yet the answer is false.
  return parsed == MassListParse::kComplete;
}

void ApplyListDocumentToHistory(const std::string& text,
                                const std::function<IKelHistoryData*()>& history,
                                const std::function<std::string()>& makeUuid) {
  std::vector<MassListItem> items;
  const MassListParse parsed = ParseListDocument(text, items);
  ApplyListItemsToHistory(parsed, items, history, makeUuid);
}

bool ApplyListItemsToHistory(MassListParse parsed,
                             const std::vector<MassListItem>& items,
                             const std::function<IKelHistoryData*()>& history,
                             const std::function<std::string()>& makeUuid) {
  if (parsed == MassListParse::kUnusable)
    return false;
  bool taken = parsed == MassListParse::kComplete;
  for (const MassListItem& item : items) {
    const kel::KelString listId = kel::KelString::FromUTF8(item.id.c_str());
    if (item.deleted) {
      // The history is asked for again for each item, as it may be null at any call. Here null
      // ends the run, and what was applied before stays.
      IKelHistoryData* data = history();
      if (!data)
        return false;
      data->DeleteMassConversation(listId.c_str());  // false also for a list never stored
      continue;
    }
    if (!item.hasTime)
      continue;
    KelMassMessageRecord record;
    record.listId = listId;
    record.messageUuid = kel::KelString::FromUTF8(makeUuid().c_str());
    record.messageId = 0;
    record.direction = 1;
    record.status = -1;
    record.contentType = L"text/plain";
    record.content = L" ";
    // This cannot overflow for items from ParseListDocument, because ReadTime has already bounded
    // the time: 1500 becomes 15000000.
    record.time = item.lastMsgTime * kHistoryTimeUnitsPerMillisecond;
    record.numbers.reserve(item.members.size());
    record.userIds.reserve(item.members.size());
    record.names.reserve(item.members.size());
    // The three arrays run in parallel, one index per member, so empty values are added too.
    // Unlike in the store, repeated numbers are kept.
    for (const MassMember& member : item.members) {
      record.names.push_back(kel::KelString::FromUTF8(member.name.c_str()));
      record.userIds.push_back(kel::KelString::FromUTF8(member.userId.c_str()));
      record.numbers.push_back(kel::KelString::FromUTF8(member.number.c_str()));
    }
    IKelHistoryData* data = history();
    // A failed save does not end the loop: the remaining lists are still tried, and the false
    // result reports the failure.
    if (!data || data->SaveMassMessage(&record) != 0)
      taken = false;
  }
  return taken;
}

std::string BuildLocalListDocument(const std::string& listId, const MassInfo& entry) {
  Json::Value value(Json::objectValue);
  value["lastMsgTime"] = Json::Int64(entry.lastTime);
  std::string names;
  // Typed as an array from the start, so a list without members is written as [] and not as null.
  Json::Value members(Json::arrayValue);
  for (const MassMember& member : entry.members) {
    // The separator here is a bare comma, unlike the comma and blank of JoinNames.
    if (&member != &entry.members.front())
      names += ",";
    names += member.name;
    Json::Value item(Json::objectValue);
    item["name"] = member.name;
    item["uri"] = MakeMemberUri(member);
    members.append(std::move(item));
  }
  value["massName"] = names;
  value["members"] = std::move(members);

  Json::StreamWriterBuilder compact;
  compact["indentation"] = "";
  compact["emitUTF8"] = true;
  Json::Value item(Json::objectValue);
  item["id"] = listId;
  // The value goes in as text, not as a nested object, because ReadItem expects a string there.
  item["value"] = Json::writeString(compact, value);
  Json::Value document(Json::objectValue);
  document["listItems"].append(std::move(item));
  return Json::writeString(compact, document);
}

std::string MakeUuidText() {
  std::string text;
  NewGuidString(text, true);
  return text;
}

// Accepts up to 255 printable ASCII characters, which also keeps line breaks out. An empty version
// passes.
bool IsAcceptableVersion(const std::string& version) {
  if (version.size() > kMaxVersionLength)
    return false;
  for (unsigned char c : version) {
    if (c < 0x20 || c > 0x7E)
      return false;
  }
  return true;
}

int CompareVersions(const std::string& a, const std::string& b) {
  auto allDigits = [](const std::string& s) {
    return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
  };
  if (allDigits(a) && allDigits(b)) {
    // Leading zeros are skipped and the lengths compared first, so numbers of any length work
    // without conversion: "0010" against "9" becomes two digits against one and is greater. For
    // all zeros the search finds nothing and min gives the full size, so "000" equals "0".
    const size_t za = std::min(a.find_first_not_of('0'), a.size());
    const size_t zb = std::min(b.find_first_not_of('0'), b.size());
    const size_t la = a.size() - za;
    const size_t lb = b.size() - zb;
    if (la != lb)
      return la < lb ? -1 : 1;
    return a.compare(za, la, b, zb, lb);
  }
  // Anything else compares byte by byte, so "v10" comes before "v9". Callers should rely only on
  // the sign.
  return a.compare(b);
}

std::string FindVersionHeader(const char* headers, const char* name) {
  if (!headers || !name || !*name)
    return std::string();
  // Finds the first exact, case-sensitive match anywhere in the block. The value starts right
  // after the name, so the name must include its colon: "X-Ver:" in "X-Ver: 12\r\n" leaves " 12",
  // trimmed to "12".
  const char* at = std::strstr(headers, name);
  if (!at)
    return std::string();
  at += std::strlen(name);
  const char* end = std::strstr(at, "\r\n");
  if (!end)
    return std::string();
  const size_t length = static_cast<size_t>(end - at);
  // The length is checked before trimming, so surrounding blanks count towards the limit.
  if (length < 1 || length > kMaxVersionLength)
    return std::string();
  std::string value(at, length);
  const char* blanks = " \t\r\n\v\f";
  const size_t first = value.find_first_not_of(blanks);
  if (first == std::string::npos)
    return std::string();
  value = value.substr(first, value.find_last_not_of(blanks) - first + 1);
  return IsAcceptableVersion(value) ? value : std::string();
}

std::string BuildVersionFileText(const std::string& version) {
  CXmlStreamWrite writer;
  // The element and attribute names must match those ReadVersionFileText looks up.
  CNode* root = writer.AddNode("bulksend-list");
  root->AddAttribute("version", version.c_str());
  std::string out;
  writer.ToXml(out);
  return out;
}

bool ReadVersionFileText(const std::string& text, std::string& out) {
  if (text.empty())
    return false;
  JabberXmlState state{};
  JabberXmlInitState(&state);
  XmlStateGuard guard(&state);
  // The parser takes an int length, so the size is capped at 1 << 30 before the cast.
  JabberXmlParse(&state, text.c_str(), static_cast<int>(std::min<size_t>(text.size(), 1 << 30)));
  JabberXmlNode* node = JabberXmlGetChild(&state, "bulksend-list");
  const char* version = node ? JabberXmlGetAttrValue(node, "version") : nullptr;
  // A missing element, a missing attribute and an unacceptable version all answer false and leave
  // out unchanged.
  if (!version || !IsAcceptableVersion(version))
    return false;
  out = version;
  return true;
}
