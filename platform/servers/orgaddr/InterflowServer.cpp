/*
 * Answers address-book requests from enterprises, departments and members held in memory as string
 * maps. The constructor registers a loopback handler for each operation under the mobile number's
 * path, and they all lead to Serve. Serve spends a scripted fault if one is waiting; otherwise it
 * parses the JSON body, picks the records the operation asks for and turns them into JSON. The
 * setters and Serve take the same mutex, so a test can change the data between requests and the
 * next answer shows it.
 */
#include "platform/servers/orgaddr/InterflowServer.h"

#include <json/json.h>

#include <algorithm>
#include <memory>

#include "platform/loopback/LoopbackHttpServer.h"

namespace kelstub {

namespace {

const char kPrefix[] = "/orgaddrinterflow/v1/tel:+86";

// An absent field reads as empty text, so a department without "parentId" is listed under the
// empty department id.
std::string Get(const InterflowServer::Fields& fields, const char* name) {
  auto it = fields.find(name);
  return it == fields.end() ? std::string() : it->second;
}

// Splits at each bar and keeps empty parts: "A|B" gives ["A","B"], and "A|" gives ["A",""] because
// start may equal the text's size. Empty text gives an empty list, not a list with one empty text.
Json::Value Positions(const std::string& text) {
  Json::Value list(Json::arrayValue);
  size_t start = 0;
  while (!text.empty() && start <= text.size()) {
    const size_t bar = text.find('|', start);
    list.append(text.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    if (bar == std::string::npos)
      break;
    start = bar + 1;
  }
  return list;
}

// The fields as a JSON object; "position" as a list, dotted names as nested objects.
Json::Value ToJson(const InterflowServer::Fields& fields) {
  Json::Value object(Json::objectValue);
  for (const auto& field : fields) {
    // Only the first dot splits. "departmentOfUser.departmentId" and "departmentOfUser.name" index
    // the same inner object, which the first of them creates.
    const size_t dot = field.first.find('.');
    if (field.first == "position")
      object["position"] = Positions(field.second);
    else if (dot != std::string::npos)
      object[field.first.substr(0, dot)][field.first.substr(dot + 1)] = field.second;
    else
      object[field.first] = field.second;
  }
  return object;
}

HttpScriptedAnswer JsonAnswer(const Json::Value& value) {
  HttpScriptedAnswer answer;
  answer.contentType = "application/json";
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  answer.body = Json::writeString(builder, value);
  return answer;
}

// stoul throws on empty or non-numeric text and on overflow, which selects the fallback. It reads
// leading digits, so "10x" gives 10.
size_t Number(const std::string& text, size_t fallback) {
  try {
    return static_cast<size_t>(std::stoul(text));
  } catch (...) {
    return fallback;
  }
}

}  // namespace

InterflowServer::InterflowServer(const std::string& mobile)
    : mobile_(mobile), http_(std::make_unique<LoopbackHttpServer>()) {
  for (const char* operation :
       {"EnterpriseList", "EnterpriseDetail", "EnterpriseQuery", "EnterpriseCheck"}) {
    http_->Handle("POST", std::string(kPrefix) + mobile_ + "/" + operation,
                  [this](const HttpRecordedRequest& r) { return Serve(r); });
  }
}

InterflowServer::~InterflowServer() {
  // The handlers use the mutex and the stored records through this, so serving has to end while
  // those still exist.
  http_.reset();
}

std::string InterflowServer::BaseUrl() const {
  return http_->BaseUrl();
}

std::vector<OrgRecordedRequest> InterflowServer::Requests() const {
  std::vector<OrgRecordedRequest> out;
  for (const HttpRecordedRequest& request : http_->Requests())
    out.push_back({request.path, request.body});
  return out;
}

size_t InterflowServer::RequestCount() const {
  return http_->RequestCount();
}

void InterflowServer::SetEnterprises(const std::vector<Fields>& enterprises) {
  std::lock_guard<std::mutex> guard(mutex_);
  enterprises_ = enterprises;
}

void InterflowServer::SetMembers(const std::string& enterpriseId,
                                 const std::string& departmentId,
                                 const std::vector<Fields>& members) {
  std::lock_guard<std::mutex> guard(mutex_);
  // Replaces the whole list for this pair of ids; nothing is merged.
  members_[{enterpriseId, departmentId}] = members;
}

void InterflowServer::SetDepartments(const std::string& enterpriseId,
                                     const std::vector<Fields>& departments) {
  std::lock_guard<std::mutex> guard(mutex_);
  departments_[enterpriseId] = departments;
}

void InterflowServer::AddFault(Fault fault) {
  std::lock_guard<std::mutex> guard(mutex_);
  faults_.push_back(fault);
}

HttpScriptedAnswer InterflowServer::Serve(const HttpRecordedRequest& request) {
  const std::string prefix = std::string(kPrefix) + mobile_ + "/";
  const std::string operation = request.path.substr(prefix.size());
  // Held until the answer is built, so one answer cannot mix data from before and after a setter
  // call.
  std::lock_guard<std::mutex> guard(mutex_);
  Json::Value answer(Json::objectValue);
  answer["respCode"] = "200";
  // Taken before the body is parsed, so a malformed request uses up a fault as well.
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
      text.body = "not json";
      return text;
    }
    if (fault == kRespCode500)
      answer["respCode"] = "500";
    // kEmpty also ends here, with respCode "200" and nothing else in the object.
    return JsonAnswer(answer);
  }
  Json::Value body;
  Json::CharReaderBuilder reader;
  std::string errors;
  std::unique_ptr<Json::CharReader> parser(reader.newCharReader());
  if (!parser->parse(request.body.data(), request.body.data() + request.body.size(), &body,
                     &errors) ||
      !body.isObject()) {
    answer["respCode"] = "400";
    return JsonAnswer(answer);
  }
  // Absent members and values that are not strings read as empty. A paging value sent as a JSON
  // number thus gets its default; it has to be sent as text, such as "5".
  auto text = [&body](const char* name) {
    const Json::Value& v = body[name];
    return v.isString() ? v.asString() : std::string();
  };
  if (operation == "EnterpriseList") {
    Json::Value list(Json::arrayValue);
    for (const Fields& enterprise : enterprises_)
      list.append(ToJson(enterprise));
    answer["enterprises"] = list;
  } else if (operation == "EnterpriseDetail") {
    const std::string enterpriseId = text("enterpriseId");
    const std::string departmentId = text("departmentId");
    answer["enterpriseId"] = enterpriseId;
    answer["departmentId"] = departmentId;
    Json::Value items(Json::arrayValue);
    // Indexing adds an empty entry for a pair not seen before, so an unknown department gives an
    // empty list instead of an error.
    for (const Fields& member : members_[{enterpriseId, departmentId}])
      items.append(ToJson(member));
    Json::Value departments(Json::arrayValue);
    for (const Fields& department : departments_[enterpriseId]) {
      if (Get(department, "parentId") == departmentId)
        departments.append(ToJson(department));
    }
    answer["items"] = items;
    answer["departments"] = departments;
  } else if (operation == "EnterpriseQuery") {
    // The separators at both ends make only whole ids match: in ";12;13;" the search for ";1;"
    // finds nothing. An empty id gives ";;", which stands for every enterprise.
    const std::string ids = ";" + text("enterpriseId") + ";";
    const std::string hint = text("matchHint");
    const size_t offset = Number(text("offset"), 0);
    const size_t rows = Number(text("rowCount"), 20);
    Json::Value items(Json::arrayValue);
    size_t seen = 0;
    for (const auto& entry : members_) {
      const std::string& enterpriseId = entry.first.first;
      if (ids != ";;" && ids.find(";" + enterpriseId + ";") == std::string::npos)
        continue;
      std::string enterpriseName;
      for (const Fields& e : enterprises_) {
        if (Get(e, "enterpriseId") == enterpriseId)
          enterpriseName = Get(e, "name");
      }
      for (const Fields& member : entry.second) {
        // An empty hint matches no member, although find would accept it everywhere.
        if (hint.empty() || (Get(member, "name").find(hint) == std::string::npos &&
                             Get(member, "regMobile").find(hint) == std::string::npos))
          continue;
        // seen counts matches across all the enterprises. With offset 1 and rowCount 2, matches A,
        // B, C, D give B and C: A falls before the offset, and D comes when two items are already
        // held.
        if (seen++ < offset || items.size() >= rows)
          continue;
        Json::Value item = ToJson(member);
        // Set after ToJson so that these values replace the member's own fields of the same names,
        // above all "department", which turns from text into a list.
        item["enterpriseId"] = enterpriseId;
        item["enterpriseName"] = enterpriseName;
        Json::Value department(Json::arrayValue);
        Json::Value named(Json::objectValue);
        named["name"] = Get(member, "department");
        department.append(named);
        item["department"] = department;
        items.append(item);
      }
    }
    answer["items"] = items;
  }
  return JsonAnswer(answer);
}

}  // namespace kelstub
