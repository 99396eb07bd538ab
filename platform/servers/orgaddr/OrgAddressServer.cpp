/*
 * Answers organisation address-book requests from records that tests place in memory. The
 * constructor ties each operation's path to Serve, which checks the path, spends a scripted fault
 * if there is one, parses the body and builds the reply for the operation. Most of the state is
 * replaced whole by its setter, but the change records of a department only grow, since their
 * count serves as the version that callers send back. Serve and the setters share one mutex, so
 * each answer is built from a settled state.
 */
#include "platform/servers/orgaddr/OrgAddressServer.h"

#include <json/json.h>

#include "platform/loopback/LoopbackHttpServer.h"

#include <algorithm>
#include <memory>

namespace kelstub {

namespace {

const char kPrefix[] = "/orgaddr/v1/tel:+86";

Json::Value ToJson(const OrgAddressServer::Fields& fields) {
  Json::Value object(Json::objectValue);
  for (const auto& field : fields)
    object[field.first] = field.second;
  return object;
}

// Absent fields compare as empty text, so callers need no separate check for them.
std::string Get(const OrgAddressServer::Fields& fields, const char* name) {
  auto it = fields.find(name);
  return it == fields.end() ? std::string() : it->second;
}

HttpScriptedAnswer JsonAnswer(const Json::Value& value) {
  HttpScriptedAnswer answer;
  answer.contentType = "application/json";
  Json::StreamWriterBuilder builder;
  // An empty indentation makes the writer put the whole document on one line.
  builder["indentation"] = "";
  answer.body = Json::writeString(builder, value);
  return answer;
}

}  // namespace

OrgAddressServer::OrgAddressServer(const std::string& mobile)
    : mobile_(mobile), http_(std::make_unique<LoopbackHttpServer>()) {
  for (const char* operation :
       {"OrgInfoList", "PersonalOrgAddr", "OrgStructure", "DeptAddressList", "SearchAddressList"}) {
    http_->Handle("POST", std::string(kPrefix) + mobile_ + "/" + operation,
                  [this](const HttpRecordedRequest& r) { return Serve(r); });
  }
}

OrgAddressServer::~OrgAddressServer() {
  http_.reset();  // stops serving before the data goes
}

bool OrgAddressServer::IsListening() const {
  return http_->IsListening();
}

std::string OrgAddressServer::BaseUrl() const {
  return http_->BaseUrl();
}

std::vector<OrgRecordedRequest> OrgAddressServer::Requests() const {
  std::vector<OrgRecordedRequest> out;
  for (const HttpRecordedRequest& request : http_->Requests())
    out.push_back({request.path, request.body});
  return out;
}

size_t OrgAddressServer::RequestCount() const {
  return http_->RequestCount();
}

void OrgAddressServer::SetOrganisation(const Fields& organisation) {
  std::lock_guard<std::mutex> guard(mutex_);
  const std::string id = Get(organisation, "orgId");
  // A known "orgId" is overwritten in place, which keeps its position in the OrgInfoList answer; a
  // new one goes to the end. Records without an "orgId" share the empty id and so replace each
  // other.
  for (Fields& known : organisations_) {
    if (Get(known, "orgId") == id) {
      known = organisation;
      return;
    }
  }
  organisations_.push_back(organisation);
}

void OrgAddressServer::RemoveOrganisation(const std::string& orgId) {
  std::lock_guard<std::mutex> guard(mutex_);
  // Only the organisation's own record goes. Its departments and structure version stay, and
  // OrgStructure still answers for it.
  organisations_.erase(std::remove_if(organisations_.begin(), organisations_.end(),
                                      [&](const Fields& f) { return Get(f, "orgId") == orgId; }),
                       organisations_.end());
}

// Storing departments does not move this version, so a test that changes the structure must also
// set a new version here if callers are to see one.
void OrgAddressServer::SetStructureVersion(const std::string& orgId, const std::string& version) {
  std::lock_guard<std::mutex> guard(mutex_);
  structureVersions_[orgId] = version;
}

void OrgAddressServer::SetDepartments(const std::string& orgId,
                                      const std::vector<Fields>& departments) {
  std::lock_guard<std::mutex> guard(mutex_);
  departments_[orgId] = departments;
}

void OrgAddressServer::SetPlaces(const std::vector<Fields>& places) {
  std::lock_guard<std::mutex> guard(mutex_);
  places_ = places;
}

void OrgAddressServer::AddChanges(const std::string& deptId, const std::vector<Fields>& records) {
  std::lock_guard<std::mutex> guard(mutex_);
  // Records are appended and keep their positions, because DeptAddressList uses a position in this
  // list as the version to resume from.
  auto& list = changes_[deptId];
  list.insert(list.end(), records.begin(), records.end());
}

void OrgAddressServer::SetSearchMembers(const std::vector<Fields>& members) {
  std::lock_guard<std::mutex> guard(mutex_);
  searchMembers_ = members;
}

void OrgAddressServer::AddFault(Fault fault) {
  std::lock_guard<std::mutex> guard(mutex_);
  faults_.push_back(fault);
}

HttpScriptedAnswer OrgAddressServer::Serve(const HttpRecordedRequest& request) {
  const std::string prefix = std::string(kPrefix) + mobile_ + "/";
  // This comes before the fault queue, so a request for another path leaves the scripted faults
  // untouched.
  if (request.path.compare(0, prefix.size(), prefix) != 0) {
    HttpScriptedAnswer missing;
    missing.status = 404;
    return missing;
  }
  const std::string operation = request.path.substr(prefix.size());
  std::lock_guard<std::mutex> guard(mutex_);
  Json::Value answer(Json::objectValue);
  answer["respCode"] = "200";
  if (!faults_.empty()) {
    const Fault fault = faults_.front();
    faults_.pop_front();
    if (fault == kServerError) {
      HttpScriptedAnswer error;
      error.status = 500;
      return error;
    }
    if (fault == kNotJson) {
      HttpScriptedAnswer text;
      text.body = "<html>not json</html>";
      return text;
    }
    if (fault == kRespCode500) {
      answer["respCode"] = "500";
      return JsonAnswer(answer);
    }
    // The remaining kind of fault looks like a success with an empty "data" list.
    answer["data"] = Json::Value(Json::arrayValue);
    return JsonAnswer(answer);
  }
  Json::Value body;
  Json::CharReaderBuilder reader;
  std::string errors;
  std::unique_ptr<Json::CharReader> parser(reader.newCharReader());
  const bool parsed =
      parser->parse(request.body.data(), request.body.data() + request.body.size(), &body, &errors);
  // PersonalOrgAddr reads nothing from its body, so it is served even when the body is empty or
  // not JSON. The others index the body, which needs an object.
  if (operation != "PersonalOrgAddr" && (!parsed || !body.isObject())) {
    answer["respCode"] = "400";
    return JsonAnswer(answer);
  }
  // A member that is absent or not a string counts as empty, so numbers have to arrive as text.
  auto text = [&body](const char* name) {
    const Json::Value& v = body[name];
    return v.isString() ? v.asString() : std::string();
  };
  Json::Value data(Json::arrayValue);
  if (operation == "OrgInfoList") {
    for (const Fields& organisation : organisations_)
      data.append(ToJson(organisation));
  } else if (operation == "PersonalOrgAddr") {
    for (const Fields& place : places_)
      data.append(ToJson(place));
  } else if (operation == "OrgStructure") {
    Json::Value results(Json::arrayValue);
    const Json::Value& args = body["args"];
    // When "args" is absent or no array the loop does not run and "results" is empty. Otherwise
    // every element gets one result in the same order, and an element without a usable "orgId" is
    // looked up under the empty id.
    for (Json::ArrayIndex i = 0; args.isArray() && i < args.size(); ++i) {
      const std::string orgId = args[i].isObject() && args[i]["orgId"].isString()
                                    ? args[i]["orgId"].asString()
                                    : std::string();
      Json::Value result(Json::objectValue);
      result["orgId"] = orgId;
      // Looked up with find so that an unknown organisation is not created. It gets its own "404",
      // while a known one without departments gets "200" and an empty list.
      auto known = departments_.find(orgId);
      if (known == departments_.end()) {
        result["respCode"] = "404";
      } else {
        result["respCode"] = "200";
        auto version = structureVersions_.find(orgId);
        // "1" stands in until a version has been set for the organisation.
        result["orgStructureVersion"] =
            version == structureVersions_.end() ? std::string("1") : version->second;
        Json::Value departments(Json::arrayValue);
        for (const Fields& department : known->second)
          departments.append(ToJson(department));
        result["data"] = departments;
      }
      results.append(result);
    }
    answer["results"] = results;
    // Returns here because this operation answers in "results" and must not get the common "data"
    // list below.
    return JsonAnswer(answer);
  } else if (operation == "DeptAddressList") {
    const std::string deptId = text("deptId");
    const std::vector<Fields>& list = changes_[deptId];
    size_t from = 0;
    try {
      // Empty or unreadable text throws, and the caller then gets the full list from 0.
      from = static_cast<size_t>(std::stoul(text("orgAddressVersion")));
    } catch (...) {
      from = 0;
    }
    // With 5 records stored, version "3" gives the records at 3 and 4, and the answer's version is
    // "5". A version beyond the end, such as "9", is cut to 5 and gives no records.
    for (size_t i = std::min(from, list.size()); i < list.size(); ++i)
      data.append(ToJson(list[i]));
    answer["deptId"] = deptId;
    answer["orgAddressVersion"] = std::to_string(list.size());
  } else if (operation == "SearchAddressList") {
    const std::string name = text("name");
    const std::string mobile = text("mobileno");
    const std::string orgId = text("orgId");
    // The name's full pinyin and initials, as the member records carry them.
    const std::string pinyin = text("xmpinyin");
    const std::string initials = text("xmpy");
    for (const Fields& member : searchMembers_) {
      // An orgId of "0" or none searches all the organisations.
      if (orgId != "0" && !orgId.empty() && Get(member, "orgId") != orgId)
        continue;
      // Each criterion is tested for emptiness first, because find with an empty text succeeds on
      // any member and would return everyone.
      const bool byName = !name.empty() && Get(member, "name").find(name) != std::string::npos;
      const bool byMobile =
          !mobile.empty() && Get(member, "mobileno").find(mobile) != std::string::npos;
      const bool byPinyin =
          (!pinyin.empty() && Get(member, "xmpinyin").find(pinyin) != std::string::npos) ||
          (!initials.empty() && Get(member, "xmpy").find(initials) != std::string::npos);
      // One criterion is enough, and a member that meets several is still listed once. A search
      // with all criteria empty finds nobody.
      if (byName || byMobile || byPinyin)
        data.append(ToJson(member));
    }
  }
  answer["data"] = data;
  return JsonAnswer(answer);
}

}  // namespace kelstub
