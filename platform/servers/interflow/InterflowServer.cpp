/*
 * Answers address-book requests from tables held in memory, which the Set methods fill and may
 * change while the server runs. The constructor registers Serve for four paths; Serve takes a
 * queued fault first, then parses the body and chooses a branch by the last part of the path. The
 * tables and the fault queue are shared by callers and serving threads, so each access holds
 * mutex_, in Serve for the whole request. Records are plain text maps, and the helpers turn them
 * into JSON and read an absent field as empty text.
 */
#include "platform/servers/interflow/InterflowServer.h"

#include <json/json.h>

#include "platform/loopback/LoopbackHttpServer.h"

namespace kelstub {

namespace {

const char kPrefix[] = "/orgaddrinterflow/v1/tel:+86";

// Uses find because operator[] would insert the missing name and does not work on a const map.
// Callers cannot tell an absent field from an empty one.
std::string Get(const InterflowServer::Fields& fields, const char* name) {
  auto it = fields.find(name);
  return it == fields.end() ? std::string() : it->second;
}

// Empty text gives no parts, but empty parts within a text are kept: "a,,b" gives "a", "", "b",
// and "a," gives "a", "".
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  if (text.empty())
    return parts;
  size_t start = 0;
  while (true) {
    const size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos)
      return parts;
    start = end + 1;
  }
}

// "pinyin" is left out because it serves only for matching in EnterpriseQuery. An empty "position"
// becomes an empty array, while a record without the field gets no "position" at all.
Json::Value Member(const InterflowServer::Fields& fields) {
  Json::Value object(Json::objectValue);
  for (const auto& [name, value] : fields) {
    if (name == "position") {
      Json::Value positions(Json::arrayValue);
      for (const std::string& part : Split(value, ','))
        positions.append(part);
      object[name] = positions;
    } else if (name != "pinyin") {
      object[name] = value;
    }
  }
  return object;
}

HttpScriptedAnswer JsonAnswer(const Json::Value& value) {
  HttpScriptedAnswer answer;
  answer.contentType = "application/json";
  Json::StreamWriterBuilder builder;
  // Empty indentation makes the writer put the whole document on one line.
  builder["indentation"] = "";
  answer.body = Json::writeString(builder, value);
  return answer;
}

// The code is sent as text, not as a number. The object is also the base to which Serve adds an
// operation's own members.
Json::Value Code(const char* code) {
  Json::Value object(Json::objectValue);
  object["respCode"] = code;
  return object;
}

}  // namespace

// The handlers keep a pointer to this object, which must therefore stay at its address; the class
// cannot be copied. For mobile "123" the first path is
// "/orgaddrinterflow/v1/tel:+86123/EnterpriseList".
InterflowServer::InterflowServer(const std::string& mobile)
    : mobile_(mobile), http_(std::make_unique<LoopbackHttpServer>()) {
  for (const char* operation :
       {"EnterpriseList", "EnterpriseDetail", "EnterpriseQuery", "EnterpriseCheck"}) {
    http_->Handle("POST", std::string(kPrefix) + mobile_ + "/" + operation,
                  [this](const HttpRecordedRequest& r) { return Serve(r); });
  }
}

InterflowServer::~InterflowServer() {
  http_.reset();  // stops serving before the data goes
}

bool InterflowServer::IsListening() const {
  return http_->IsListening();
}

std::string InterflowServer::BaseUrl() const {
  return http_->BaseUrl();
}

// Takes no mutex_, since it reads only the HTTP server's own record and none of the guarded
// tables.
std::vector<InterflowRecordedRequest> InterflowServer::Requests() const {
  std::vector<InterflowRecordedRequest> out;
  for (const HttpRecordedRequest& request : http_->Requests())
    out.push_back({request.path, request.body});
  return out;
}

size_t InterflowServer::RequestCount() const {
  return http_->RequestCount();
}

// A replaced record keeps its place, so updating an enterprise does not reorder EnterpriseList.
// Records without an id all count as having the id "", and a later one replaces the earlier.
void InterflowServer::SetEnterprise(const Fields& enterprise) {
  std::lock_guard<std::mutex> guard(mutex_);
  const std::string id = Get(enterprise, "enterpriseId");
  for (Fields& known : enterprises_) {
    if (Get(known, "enterpriseId") == id) {
      known = enterprise;
      return;
    }
  }
  enterprises_.push_back(enterprise);
}

// Replaces the whole list for that pair and merges nothing. The enterprise need not be set yet,
// but EnterpriseDetail answers "404" until it is.
void InterflowServer::SetDepartments(const std::string& enterpriseId,
                                     const std::string& departmentId,
                                     const std::vector<Fields>& departments) {
  std::lock_guard<std::mutex> guard(mutex_);
  departments_[{enterpriseId, departmentId}] = departments;
}

void InterflowServer::SetMembers(const std::string& enterpriseId,
                                 const std::string& departmentId,
                                 const std::vector<Fields>& members) {
  std::lock_guard<std::mutex> guard(mutex_);
  members_[{enterpriseId, departmentId}] = members;
}

void InterflowServer::AddFault(Fault fault) {
  std::lock_guard<std::mutex> guard(mutex_);
  faults_.push_back(fault);
}

HttpScriptedAnswer InterflowServer::Serve(const HttpRecordedRequest& request) {
  std::lock_guard<std::mutex> guard(mutex_);
  // Faults are taken before the body is looked at, so a malformed request uses one up too. The
  // four operations share this one queue.
  if (!faults_.empty()) {
    const Fault fault = faults_.front();
    faults_.pop_front();
    HttpScriptedAnswer answer;
    switch (fault) {
      case kServerError:
        answer.status = 500;
        answer.body = "error";
        return answer;
      case kNotJson:
        answer.body = "<html>not json</html>";
        return answer;
      // The failure is told only inside the JSON body; unlike kServerError, the HTTP status is not
      // changed.
      case kRespCode500:
        return JsonAnswer(Code("500"));
    }
  }
  Json::Value body;
  // The object check must come before the member lookups below, since JsonCpp does not allow
  // lookup by name on an array or a plain value.
  if (!Json::Reader().parse(request.body, body) || !body.isObject())
    return JsonAnswer(Code("400"));
  const std::string operation = request.path.substr(request.path.rfind('/') + 1);
  // EnterpriseCheck matches none of the branches below and so returns just this object.
  Json::Value answer = Code("200");

  if (operation == "EnterpriseList") {
    Json::Value list(Json::arrayValue);
    for (const Fields& enterprise : enterprises_) {
      Json::Value object(Json::objectValue);
      for (const auto& [name, value] : enterprise) {
        if (name != "userDepartmentId" && name != "userDepartmentName")
          object[name] = value;
      }
      // The id alone decides whether "departmentOfUser" appears; a department name stored without
      // an id is not sent.
      if (enterprise.count("userDepartmentId")) {
        object["departmentOfUser"]["departmentId"] = Get(enterprise, "userDepartmentId");
        object["departmentOfUser"]["name"] = Get(enterprise, "userDepartmentName");
      }
      list.append(object);
    }
    answer["enterprises"] = list;
  } else if (operation == "EnterpriseDetail") {
    // A member missing from the body reads as null, whose text is empty, so the request then asks
    // for the id "".
    const std::string enterpriseId = body["enterpriseId"].asString();
    const std::string departmentId = body["departmentId"].asString();
    bool known = false;
    for (const Fields& enterprise : enterprises_)
      known = known || Get(enterprise, "enterpriseId") == enterpriseId;
    if (!known)
      return JsonAnswer(Code("404"));
    answer["enterpriseId"] = enterpriseId;
    answer["departmentId"] = departmentId;
    Json::Value items(Json::arrayValue);
    auto members = members_.find({enterpriseId, departmentId});
    // A department nobody filled is no error: "items" and "departments" are still sent, as empty
    // arrays.
    if (members != members_.end()) {
      for (const Fields& member : members->second)
        items.append(Member(member));
    }
    answer["items"] = items;
    Json::Value departments(Json::arrayValue);
    auto subs = departments_.find({enterpriseId, departmentId});
    if (subs != departments_.end()) {
      for (const Fields& department : subs->second) {
        Json::Value object(Json::objectValue);
        for (const auto& [name, value] : department)
          object[name] = value;
        // Set after the copied fields so that the requested id wins over an "enterpriseId" stored
        // in the record.
        object["enterpriseId"] = enterpriseId;
        departments.append(object);
      }
    }
    answer["departments"] = departments;
  } else if (operation == "EnterpriseQuery") {
    const std::string hint = body["matchHint"].asString();
    Json::Value items(Json::arrayValue);
    // Results follow the order of the ids asked for, then that of the department ids. An id given
    // twice yields its members twice.
    for (const std::string& enterpriseId : Split(body["enterpriseId"].asString(), ';')) {
      std::string enterpriseName;
      for (const Fields& enterprise : enterprises_) {
        if (Get(enterprise, "enterpriseId") == enterpriseId)
          enterpriseName = Get(enterprise, "name");
      }
      for (const auto& [place, members] : members_) {
        if (place.first != enterpriseId)
          continue;
        for (const Fields& member : members) {
          // The empty hint is excluded explicitly because find matches empty text everywhere and
          // would return every member. The match is a plain substring test that respects case.
          const bool found =
              !hint.empty() && (Get(member, "name").find(hint) != std::string::npos ||
                                Get(member, "regMobile").find(hint) != std::string::npos ||
                                Get(member, "pinyin").find(hint) != std::string::npos);
          if (!found)
            continue;
          Json::Value item = Member(member);
          item["enterpriseId"] = enterpriseId;
          item["enterpriseName"] = enterpriseName;
          Json::Value department(Json::objectValue);
          // The department's id stands in until a record with that id is found under any parent in
          // the enterprise. Members of "0" thus show the name "0" unless some list names such a
          // department.
          department["name"] = place.second;
          for (const auto& [parent, subs] : departments_) {
            for (const Fields& sub : subs) {
              if (parent.first == enterpriseId && Get(sub, "departmentId") == place.second)
                department["name"] = Get(sub, "name");
            }
          }
          // Appending to the member not yet present creates the array, so the client gets a list
          // of one department.
          item["department"].append(department);
          items.append(item);
        }
      }
    }
    answer["items"] = items;
  }
  return JsonAnswer(answer);
}

}  // namespace kelstub
