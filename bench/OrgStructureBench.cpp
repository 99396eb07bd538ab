// Applying a 5 000-member change list of one department to the host's organisation tree
// (acceptance, JSON parse, one node per member with its fields, change notices, the UI
// messages) beside a bare jsoncpp parse of the same answer text that reads the same
// members. Each round starts from the department without members. Reports members per
// second for both and their ratio.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "data/KelData.h"
#include "http/IKelHttpService.h"
#include "mainwindow/json/JsonObject.h"
#include "orgbook/biz/OrgrosterBiz.h"
#include "platform/host/control/HostControl.h"
#include "platform/host/control/OrgTreeControl.h"

namespace {

constexpr int kMembers = 5000;

// Carries only the status and the length. The JSON text itself travels in the result's body
// pointer, so no headers are offered.
class Response : public IKelHttpResponse {
 public:
  explicit Response(size_t size) : size_(size) {}
  int GetStatusCode() override { return 200; }
  int64_t GetContentLength() override { return static_cast<int64_t>(size_); }
  size_t GetHeaders(char*, size_t) override { return 0; }

 private:
  size_t size_;
};

// Builds the department's answer once, outside the timed loops, so both benchmarks work on the
// same text.
std::string Answer() {
  Json::Value root(Json::objectValue);
  root["respCode"] = "200";
  root["deptId"] = "d1";
  Json::Value& data = root["data"] = Json::Value(Json::arrayValue);
  for (int i = 0; i < kMembers; ++i) {
    Json::Value m(Json::objectValue);
    const std::string n = std::to_string(i);
    m["addressId"] = "addr-" + n;
    // The LL suffix keeps the sum in 64 bits, as the base does not fit a 32-bit int. Members 0 to
    // 4999 get the distinct numbers 13900000000 to 13900004999.
    m["mobileno"] = std::to_string(13900000000LL + i);
    m["name"] = "成员" + n;
    m["userid"] = "user-" + n;
    m["occupation"] = "工程师";
    m["email"] = "m" + n + "@example.com";
    m["identify"] = "1";
    m["authType"] = "0";
    data.append(m);
  }
  Json::StreamWriterBuilder builder;
  // An empty indentation makes jsoncpp write the document without line breaks or padding.
  builder["indentation"] = "";
  return Json::writeString(builder, root);
}

// Prepares the host and an organisation tree with department d1. Any early return leaves ok false,
// which the project benchmark tests before touching the tree.
struct Setup {
  bool ok = false;
  std::string root;
  std::string text;
  Setup() {
    char pattern[] = "/tmp/kelbench-org-XXXXXX";
    // mkdtemp replaces the X characters in place, so pattern holds the real folder name
    // afterwards.
    if (!mkdtemp(pattern))
      return;
    root = pattern;
    kelhost::HostOptions options;
    options.manualClock = true;
    options.dataRoot = root;
    options.settingsJson = R"({"owner": {"mobile": "13800000001"}, "orgTree": {}})";
    std::string error;
    if (!kelhost::StartHost(options, &error))
      return;
    JsonObject list;
    JsonObject::Parse(R"({"results":[{"respCode":"200","orgId":"A","data":[{"deptId":"d1"}]}]})",
                      list);
    COrgrosterBiz* biz = COrgrosterBiz::Instance();
    IKelTreeDataInfo* enterprise = nullptr;
    biz->FriendData()->CreateItem(kKelOrgEnterprise, &enterprise);
    // The same id as the orgId in the list parsed below, which puts d1 under that organisation.
    enterprise->SetId("A");
    biz->OrgTree()->AddChild(enterprise);
    biz->ParseOrgStructure(list);
    text = Answer();
    ok = biz->FriendData()->FindDepartment("d1") != nullptr;
  }
  // The host is stopped before its data folder is deleted.
  ~Setup() {
    kelhost::StopHost();
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
};

// Built on the first call and kept until the process exits, so repeated benchmark runs share one
// host and one tree.
Setup& Shared() {
  static Setup setup;
  return setup;
}

void Report(benchmark::State& state) {
  // kIsRate divides the total by the elapsed time: 10 iterations count as 50000 members over the
  // time they took.
  state.counters["members_per_s"] =
      benchmark::Counter(static_cast<double>(kMembers) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}

void EmptyDepartment() {
  IKelTreeDataInfo* department = COrgrosterBiz::Instance()->FriendData()->FindDepartment("d1");
  // Removing the first child moves the next one to index 0, so the loop ends once the count
  // reaches zero.
  while (department->GetChildCount() > 0)
    department->RemoveChild(department->GetChildAt(0));
  kelhost::TakeOrgNotices();
}

void OrgStructureProject(benchmark::State& state) {
  Setup& setup = Shared();
  if (!setup.ok) {
    state.SkipWithError("no host");
    return;
  }
  COrgrosterBiz* biz = COrgrosterBiz::Instance();
  Response response(setup.text.size());
  for (auto _ : state) {
    // Clearing the previous round's 5000 members is kept out of the measured time.
    state.PauseTiming();
    EmptyDepartment();
    state.ResumeTiming();
    KelHttpResult result;
    result.state = kHttpStateCompleted;
    result.response = &response;
    result.body = setup.text.c_str();
    result.context = new std::string("d1");
    benchmark::DoNotOptimize(biz->resp_orgaddr_dept_address_list(&result));
  }
  // Each round starts empty, so the count after the loop is that of the last round alone: exactly
  // 5000 if every member was added.
  if (biz->FriendData()->FindDepartment("d1")->GetChildCount() != kMembers)
    state.SkipWithError("not every member was placed");
  Report(state);
}

void OrgStructureBaseline(benchmark::State& state) {
  Setup& setup = Shared();
  for (auto _ : state) {
    Json::Value root;
    Json::Reader reader;
    reader.parse(setup.text, root);
    size_t bytes = 0;
    for (const Json::Value& m : root["data"]) {
      // The eight fields Answer writes for each member. Summing their lengths gives the reads a
      // result that the compiler must keep.
      for (const char* name : {"addressId", "mobileno", "name", "userid", "occupation", "email",
                               "identify", "authType"})
        bytes += m[name].asString().size();
    }
    benchmark::DoNotOptimize(bytes);
  }
  Report(state);
}

BENCHMARK(OrgStructureProject)
    ->Name("OrgStructure/project")
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(OrgStructureBaseline)
    ->Name("OrgStructure/baseline")
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

}  // namespace
