// The configuration server's mass-list API (MassListServer.h).
#include "platform/servers/masslist/MassListServer.h"

#include <cctype>
#include <cstdlib>
#include <memory>
#include <sstream>

#include <json/json.h>

namespace kelstub {
namespace {

// Text of blanks only gives an empty string. The casts are needed because isspace is undefined for
// negative values, which plain char can hold for non-ASCII bytes.
std::string Trim(const std::string& text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin])))
    ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1])))
    --end;
  return text.substr(begin, end - begin);
}

// A version this server may have given: decimal digits only, no sign; -1 otherwise.
int64_t ParseVersion(const std::string& text) {
  const std::string t = Trim(text);
  // Eighteen digits are at most 999999999999999999, which fits int64_t, so the conversion below
  // cannot overflow. " 42 " gives 42, while "+5", "4a" and a 19-digit text give -1.
  if (t.empty() || t.size() > 18)
    return -1;
  for (char c : t) {
    if (c < '0' || c > '9')
      return -1;
  }
  return std::strtoll(t.c_str(), nullptr, 10);
}

std::string Compact(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  return Json::writeString(builder, value);
}

// Valid JSON of another kind, such as "[1]", is refused as well, so callers can look up members by
// name at once.
bool ParseObject(const std::string& text, Json::Value* out) {
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  return reader->parse(text.data(), text.data() + text.size(), out, &errors) && out->isObject();
}

}  // namespace

// The user's part brings its own slash: "u1" gives "/config/v6/u1/MassMessageList" and an empty id
// "/config/v6/MassMessageList". No method is named here, as Serve tells them apart.
MassListServer::MassListServer(const std::string& userId)
    : path_("/config/v6/" + (userId.empty() ? std::string() : userId + "/") + "MassMessageList") {
  http_.Handle(path_, [this](const HttpRecordedRequest& request) { return Serve(request); });
}

std::map<std::string, std::string> MassListServer::Lists() const {
  std::lock_guard<std::mutex> guard(lock_);
  std::map<std::string, std::string> out;
  for (const auto& item : items_) {
    if (!item.second.deleted)
      out[item.first] = item.second.value;
  }
  return out;
}

int64_t MassListServer::Version() const {
  std::lock_guard<std::mutex> guard(lock_);
  return version_;
}

// The items keep the versions they were stamped with. After lowering the version from 5 to 2, a
// client that sends 5 gets the full list, because its number is now above the server's.
void MassListServer::SetVersion(int64_t version) {
  std::lock_guard<std::mutex> guard(lock_);
  version_ = version;
}

// The version goes up before the item is stamped, so clients holding the previous number see the
// change. This happens even when the value is the same, and putting a deleted id revives it.
void MassListServer::PutList(const std::string& id, const std::string& value) {
  std::lock_guard<std::mutex> guard(lock_);
  ++version_;
  items_[id] = Item{value, false, version_};
}

void MassListServer::DeleteList(const std::string& id) {
  std::lock_guard<std::mutex> guard(lock_);
  auto it = items_.find(id);
  if (it == items_.end() || it->second.deleted)
    return;
  ++version_;
  // The entry stays, marked deleted and without its value, so that Fetch can still report the
  // deletion to clients with an older version.
  it->second = Item{std::string(), true, version_};
}

void MassListServer::InjectFault(Fault fault, int count) {
  std::lock_guard<std::mutex> guard(lock_);
  for (int i = 0; i < count; ++i)
    faults_.push_back(fault);
}

// Reads version_ without locking, so the caller must hold lock_. It must also be called after any
// change, or the header would carry the old version.
HttpScriptedAnswer MassListServer::Answer(int status, const std::string& body) const {
  HttpScriptedAnswer answer;
  answer.status = status;
  answer.body = body;
  answer.contentType = "text/json";
  answer.headers.emplace_back("X-Config-Version", std::to_string(version_));
  return answer;
}

// Holds lock_ for the whole request. Fetch, Write and Delete rely on that and must not lock again,
// as std::mutex is not recursive.
HttpScriptedAnswer MassListServer::Serve(const HttpRecordedRequest& request) {
  std::lock_guard<std::mutex> guard(lock_);
  bool cut = false;
  if (!faults_.empty()) {
    const Fault fault = faults_.front();
    faults_.pop_front();
    if (fault == kServerError)
      return Answer(500, "{\"error\":\"internal\"}");
    if (fault == kNotJson)
      return Answer(200, "<html>Service Unavailable</html>");
    // The remaining kind of fault lets the request take effect and spoils only the answer: a PUT
    // still changes the lists. The two kinds above return before anything is touched.
    cut = true;
  }
  HttpScriptedAnswer answer;
  if (request.method == "GET")
    answer = Fetch(request);
  else if (request.method == "PUT")
    answer = Write(request);
  else if (request.method == "DELETE")
    answer = Delete(request);
  else
    answer = Answer(405, "{\"error\":\"method\"}");
  if (cut) {
    // A successful PUT or DELETE has an empty body, which leaves nothing to cut. "{}" makes it two
    // bytes, of which one is sent.
    if (answer.body.empty())
      answer.body = "{}";
    answer.cutAfter = static_cast<long>(answer.body.size() / 2);
  }
  return answer;
}

HttpScriptedAnswer MassListServer::Fetch(const HttpRecordedRequest& request) {
  const int64_t since = ParseVersion(request.Header("X-Config-Version"));
  // With version 7, a client sending 5 gets the items changed at 6 and 7, and one sending 7 gets
  // an empty list. A missing, malformed, zero or too high number gives the full list.
  const bool changesOnly = since >= 1 && since <= version_;
  Json::Value items(Json::arrayValue);
  for (const auto& entry : items_) {
    const Item& item = entry.second;
    // Deleted items are reported only among changes; a full list leaves them out, since its reader
    // has nothing to remove.
    if (changesOnly ? item.changed <= since : item.deleted)
      continue;
    Json::Value out(Json::objectValue);
    out["id"] = entry.first;
    if (item.deleted)
      out["deleted"] = true;
    else
      out["value"] = item.value;
    items.append(out);
  }
  Json::Value document(Json::objectValue);
  document["listItems"] = items;
  return Answer(200, Compact(document));
}

HttpScriptedAnswer MassListServer::Write(const HttpRecordedRequest& request) {
  Json::Value document;
  if (!ParseObject(request.body, &document) || !document["listItems"].isArray())
    return Answer(400, "{\"error\":\"listItems\"}");
  const Json::Value& items = document["listItems"];
  // The whole list is checked before anything is changed, so a bad item cannot leave a write half
  // applied. An item marked deleted needs no value.
  for (const Json::Value& item : items) {
    const bool deleted = item.isObject() && item["deleted"].isBool() && item["deleted"].asBool();
    if (!item.isObject() || !item["id"].isString() || item["id"].asString().empty() ||
        (!deleted && !item["value"].isString()))
      return Answer(400, "{\"error\":\"item\"}");
  }
  // One step for the whole request, so its items share a version. It is taken even for an empty
  // list or for deletions that find nothing, unlike in Delete.
  ++version_;
  for (const Json::Value& item : items) {
    const std::string id = item["id"].asString();
    // Only a JSON true deletes; a number or text in "deleted" counts as a normal write. Items
    // apply in order, so the last one for a repeated id wins.
    if (item["deleted"].isBool() && item["deleted"].asBool()) {
      auto it = items_.find(id);
      if (it != items_.end() && !it->second.deleted)
        it->second = Item{std::string(), true, version_};
    } else {
      items_[id] = Item{item["value"].asString(), false, version_};
    }
  }
  return Answer(200, std::string());
}

HttpScriptedAnswer MassListServer::Delete(const HttpRecordedRequest& request) {
  std::vector<std::string> ids;
  std::stringstream stream(request.Header("X-Config-Ids"));
  std::string id;
  // Blanks around ids and empty parts are dropped: "a, b,," gives "a" and "b".
  while (std::getline(stream, id, ',')) {
    id = Trim(id);
    if (!id.empty())
      ids.push_back(id);
  }
  if (ids.empty())
    return Answer(400, "{\"error\":\"X-Config-Ids\"}");
  bool any = false;
  for (const std::string& name : ids) {
    auto it = items_.find(name);
    if (it == items_.end() || it->second.deleted)
      continue;
    // The version rises once, at the first id that really gets deleted. If every id is unknown or
    // already deleted it stays as it was, and the answer is still 200.
    if (!any)
      ++version_;
    any = true;
    it->second = Item{std::string(), true, version_};
  }
  return Answer(200, std::string());
}

}  // namespace kelstub
