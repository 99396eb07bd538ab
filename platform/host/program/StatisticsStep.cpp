// The statistics plug-in (Metricbox) at logon, and the statistics events of the later
// steps as the analytics service on loopback receives them.
//
// The session's analytics service starts with this step and serves to the end of the
// program; the statistics upload setting names it. While the statistics plug-in is not
// loaded, the host's recording "Metricbox" publishers answer in its place.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "Session.h"
#include "basekit/KelString.h"
#include "data/KelData.h"
#include "platform/host/control/HostControl.h"
#include "platform/servers/analytics/AnalyticsServer.h"
#include "stats/public/IMetricboxBiz.h"
#include "toolkit/UserPath.h"

namespace hostmain {
namespace {

// The analytics service and how many of its requests were taken (main thread only).
std::unique_ptr<kelstub::AnalyticsServer> g_analytics;
size_t g_analyticsTaken = 0;

bool MetricboxPluginLoaded() {
  for (const kelhost::PluginInfo& plugin : kelhost::LoadedPlugins()) {
    if (std::filesystem::path(plugin.path).filename() == "libMetricbox.so")
      return true;
  }
  return false;
}

IMetricboxBiz* MetricboxBiz(Session& s) {
  return dynamic_cast<IMetricboxBiz*>(s.framework->GetBizPublisher("Metricbox"));
}

std::filesystem::path StatisticsFolder() {
  return std::filesystem::path(kel::KelString(GetUserPath()).ToUTF8()) / "Misc" / "Metricbox";
}

std::vector<std::string> CacheFiles() {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(StatisticsFolder(), ec)) {
    if (entry.is_regular_file(ec))
      names.push_back(entry.path().filename().string());
  }
  return names;
}

// The records a cache file holds: each begins with the same text.
size_t RecordsIn(const std::string& name) {
  std::ifstream in(StatisticsFolder() / name, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t count = 0;
  for (size_t at = text.find("{\"et\":\"cus\""); at != std::string::npos;
       at = text.find("{\"et\":\"cus\"", at + 1)) {
    ++count;
  }
  return count;
}

// Waits (up to ten seconds) until no cache file is left. With `flush` it has the worker
// upload every cache file, and asks again while files stay (a pass that was already
// running when asked is followed by another); without, a pass must be under way.
bool UploadEveryCacheFile(IMetricboxBiz* biz, bool flush = true) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  auto nextFlush = std::chrono::steady_clock::now();
  while (true) {
    kelhost::WaitIdle();
    if (CacheFiles().empty())
      return true;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline)
      return false;
    if (flush && now >= nextFlush) {
      biz->Flush();
      nextFlush = now + std::chrono::milliseconds(200);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// The event code of an event id "P<module><page, 3 digits><action, 5 digits>"; 0 when
// the id is no such text.
int EventCode(const std::string& id) {
  if (id.size() < 11 || id.size() > 20 || id[0] != 'P' ||
      id.find_first_not_of("0123456789", 1) != std::string::npos) {
    return 0;
  }
  const unsigned module = std::stoul(id.substr(1, id.size() - 9));
  const unsigned page = std::stoul(id.substr(id.size() - 8, 3));
  const unsigned action = std::stoul(id.substr(id.size() - 5));
  return static_cast<int>((module & 0xff) << 24 | (page & 0xff) << 16 | (action & 0xffff));
}

// The custom members of a record's "pr" (all but the four facts every record carries),
// written as JSON members without braces.
std::string CustomMembers(const std::string& record) {
  static const char* const kFacts[] = {
      "\"运营商\":", "\"网络地址\":", "\"本地缓存\":", "\"版本\":"};
  const size_t pr = record.find("\"pr\":{");
  if (pr == std::string::npos)
    return std::string();
  // Members of "pr" at its top level: split at commas outside strings and nested values.
  std::vector<std::string> members;
  std::string member;
  int depth = 0;
  bool inString = false;
  for (size_t i = pr + 6; i < record.size(); ++i) {
    const char c = record[i];
    if (inString) {
      member += c;
      if (c == '\\' && i + 1 < record.size())
        member += record[++i];
      else if (c == '"')
        inString = false;
      continue;
    }
    if (c == '"')
      inString = true;
    if ((c == ',' || c == '}') && depth == 0) {
      members.push_back(member);
      member.clear();
      if (c == '}')
        break;
      continue;
    }
    if (c == '{' || c == '[')
      ++depth;
    if (c == '}' || c == ']')
      --depth;
    member += c;
  }
  std::string custom;
  for (const std::string& m : members) {
    bool fact = m.empty();
    for (const char* name : kFacts)
      fact = fact || m.rfind(name, 0) == 0;
    if (!fact)
      custom += (custom.empty() ? "" : ",") + m;
  }
  return custom;
}

void PrintRequest(const kelstub::AnalyticsRequest& request) {
  std::string user;
  const bool credentials = request.BasicCredentials(&user, nullptr) && user == request.ak;
  printf("  %s: %zu records, Basic header of the settings' keys: %s\n",
         request.identify ? "identify" : "upload", request.records.size(),
         credentials ? "yes" : "no");
  PrintLines(request.MaskedDocument());
}

}  // namespace

std::vector<kelhost::MetricboxEvent> TakeStatisticsEvents(Session& s) {
  IMetricboxBiz* biz = MetricboxBiz(s);
  if (!g_analytics || !biz || !MetricboxPluginLoaded())
    return kelhost::TakeMetricboxEvents();
  if (!UploadEveryCacheFile(biz))
    printf("  (cache files are left in the statistics folder)\n");
  std::vector<kelhost::MetricboxEvent> events;
  const std::vector<kelstub::AnalyticsRequest> requests = g_analytics->Requests();
  for (size_t i = g_analyticsTaken; i < requests.size(); ++i) {
    if (requests[i].identify)
      continue;
    for (size_t r = 0; r < requests[i].records.size(); ++r) {
      events.push_back({"RecordEvent", EventCode(requests[i].eventIds[r]),
                        CustomMembers(requests[i].records[r])});
    }
  }
  g_analyticsTaken = requests.size();
  return events;
}

// Starts the analytics service, names it in the statistics upload setting and has the
// statistics plug-in log the owner on: its identify, then, ten seconds later on the host
// clock, its first upload pass of the cache files.
bool StatisticsAtLogon(Session& s) {
  if (!MetricboxPluginLoaded()) {
    printf("  the statistics plug-in (Metricbox) is not loaded: skipped\n");
    return true;
  }
  IMetricboxBiz* biz = MetricboxBiz(s);
  IKelContactInfo* owner = OwnerInfo(s);
  g_analytics = std::make_unique<kelstub::AnalyticsServer>();
  if (!biz || !owner || !g_analytics->IsListening()) {
    printf(
        "  the \"Metricbox\" publisher, the owner's record or the analytics service is "
        "missing\n");
    return false;
  }
  kelhost::SetServerSetting("statisticsUploadUrl", g_analytics->UploadUrl());
  printf("  analytics service on %s\n", g_analytics->BaseUrl().c_str());

  // What was recorded before the logon waits in cache files of no account; the host
  // records one event of its own there.
  biz->SetNetworkAddress("127.0.0.1");
  biz->RecordEvent(0x01010001, L"\"步骤\":\"登录前\"");
  kelhost::WaitIdle();
  const std::vector<std::string> before = CacheFiles();
  size_t recordsBefore = 0;
  size_t filesWithRecords = 0;
  printf("  cache files before the logon: %zu\n", before.size());
  for (const std::string& name : before) {
    const size_t records = RecordsIn(name);
    recordsBefore += records;
    filesWithRecords += records ? 1 : 0;
    printf("    %s: %zu records\n", name.c_str(), records);
  }

  const std::string account = OrEmpty(owner->GetMobile());
  const std::string userId = OrEmpty(owner->GetUserId());
  biz->Login(account.c_str(), userId.c_str());
  bool ok = g_analytics->WaitForRequests(1);
  std::vector<kelstub::AnalyticsRequest> requests = g_analytics->Requests();
  ok = ok && !requests.empty() && requests[0].identify;
  if (!requests.empty())
    PrintRequest(requests[0]);

  // The upload timer runs ten seconds after the logon.
  kelhost::AdvanceClock(10000);
  const bool uploaded =
      g_analytics->WaitForRequests(1 + filesWithRecords) && UploadEveryCacheFile(biz, false);
  requests = g_analytics->Requests();
  size_t records = 0;
  for (size_t i = 1; i < requests.size(); ++i) {
    PrintRequest(requests[i]);
    records += requests[i].records.size();
  }
  printf("  first pass: %zu uploads, %zu records, every cache file deleted: %s\n",
         requests.size() - 1, records, uploaded ? "yes" : "no");
  ok = ok && uploaded && requests.size() == 1 + filesWithRecords && records == recordsBefore;
  g_analyticsTaken = requests.size();
  return ok;
}

}  // namespace hostmain
