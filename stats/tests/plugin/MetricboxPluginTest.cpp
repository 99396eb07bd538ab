// The statistics plug-in as the host loads it: its loader entry and the "Metricbox"
// publishers in place of the host's recorder, the event ids its records get, what it
// drops, what it uploads and when, its command sink, and events from several threads.
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <json/json.h>

#include "MetricboxPosting.h"
#include "StatsThread.h"
#include "basekit/KelString.h"
#include "framework/KelCompatibleEvent.h"
#include "platform/host/control/HostControl.h"
#include "platform/servers/analytics/AnalyticsServer.h"
#include "platform/testkit/HostFixture.h"
#include "stats/public/IMetricboxBiz.h"
#include "stats/public/IMetricboxUI.h"
#include "toolkit/HostPublishers.h"
#include "toolkit/UserPath.h"
#include "win32/WinUser.h"

namespace {

// Built anew from GetUserPath on each call, so no path is kept from one test to the next.
std::filesystem::path StatisticsFolder() {
  return std::filesystem::path(kel::KelString(GetUserPath()).ToUTF8()) / "Misc" / "Metricbox";
}

// The error_code form gives an empty range when the folder does not exist, so "nothing was cached
// yet" comes back as an empty list and not as an exception. The tests that expect no cache files
// rest on this.
std::vector<std::filesystem::path> CacheFiles() {
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(StatisticsFolder(), ec)) {
    if (entry.is_regular_file(ec))
      files.push_back(entry.path());
  }
  // Directory iteration has no defined order; the sort gives CachedRecords the same file order on
  // every run.
  std::sort(files.begin(), files.end());
  return files;
}

// Every record of the cache files, in file-name order and, within a file, in file order.
std::vector<Json::Value> CachedRecords() {
  std::vector<Json::Value> records;
  for (const auto& file : CacheFiles()) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string bytes = text.str();
    // An empty file holds no records, and back() below needs at least one byte.
    if (bytes.empty())
      continue;
    // EXPECT and not ASSERT, here and below: a fatal assertion returns without a value, which a
    // function returning a vector cannot do.
    EXPECT_EQ(bytes.back(), ',') << file;
    // Each record in a cache file is followed by a comma, so the file alone is not a JSON text.
    // Dropping the last comma and adding brackets turns {..},{..}, into [{..},{..}], which parses
    // as one array.
    bytes = "[" + bytes.substr(0, bytes.size() - 1) + "]";
    Json::Value array;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::istringstream stream(bytes);
    EXPECT_TRUE(Json::parseFromStream(builder, stream, &array, &errors)) << errors << bytes;
    for (const Json::Value& record : array)
      records.push_back(record);
  }
  return records;
}

// Waits (real time, as a guard only) until the worker's loop has ended.
bool WaitUntilStopped(const StatsThread& worker) {
  // The worker reports thread id 0 once it has ended. The deadline makes a worker that never ends
  // a failed assertion in the caller after ten seconds instead of a test that hangs.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (worker.GetThreadId() != 0) {
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    std::this_thread::yield();
  }
  return true;
}

// The parse result is not reported here; the caller's comparison of a member decides the test.
Json::Value ParseObject(const std::string& text) {
  Json::Value value;
  Json::CharReaderBuilder builder;
  std::string errors;
  std::istringstream stream(text);
  Json::parseFromStream(builder, stream, &value, &errors);
  return value;
}

// Runs each test against a freshly set up host, a local analytics server and the loaded plug-in.
// The server is a member, so it exists before SetUp and is destroyed only after TearDown. The
// tests call the plug-in through biz_ and ui_, wait for the host to be idle, then read the cache
// files or the server's requests.
class MetricboxPluginTest : public kelhost::HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    ASSERT_TRUE(server_.IsListening());
    // Set before the plug-in is loaded, so that the address is in place whenever the plug-in first
    // reads it.
    kelhost::SetServerSetting("statisticsUploadUrl", server_.UploadUrl());
    std::string error;
    // A fatal failure in SetUp makes googletest skip the test body, so the tests may use both
    // publishers without a null check.
    ASSERT_TRUE(kelhost::LoadPlugin(std::string(KEL_BIN_DIR) + "/libMetricbox.so", "Metricbox",
                                    &plugin_, &error))
        << error;
    biz_ = FindBizPublisher<IMetricboxBiz>("Metricbox");
    ui_ = FindUIPublisher<IMetricboxUI>("Metricbox");
    ASSERT_NE(biz_, nullptr);
    ASSERT_NE(ui_, nullptr);
  }

  kelstub::AnalyticsServer server_;
  kelhost::PluginInfo plugin_;
  // Both pointers come from the host's publisher lookup and are not owned by the fixture.
  IMetricboxBiz* biz_ = nullptr;
  IMetricboxUI* ui_ = nullptr;
};

TEST_F(MetricboxPluginTest, LoadsThroughItsOneEntryInPlaceOfTheHostsRecorder) {
  EXPECT_EQ(plugin_.entry, "KelLoadModuleV2ByName");
  for (const char* other : {"KelLoadModuleV2", "SetFramework", "InitKelModule"})
    EXPECT_EQ(dlsym(plugin_.handle, other), nullptr) << other;
  // The lookup by name must find the very objects the loaded plug-in reported, seen as their base
  // classes.
  EXPECT_EQ(static_cast<kel::KelBizPublisherV2*>(biz_), plugin_.biz);
  EXPECT_EQ(static_cast<kel::KelUIPublisherV2*>(ui_), plugin_.ui);

  // Empties the host recorder's list, so that the second take below speaks only of the event
  // recorded in between.
  kelhost::TakeMetricboxEvents();
  biz_->RecordEvent(0x0E02000F, L"\"选择人数\":3");
  kelhost::WaitIdle();
  EXPECT_TRUE(kelhost::TakeMetricboxEvents().empty());
  const std::vector<Json::Value> records = CachedRecords();
  ASSERT_EQ(records.size(), 1u);
  // 0x0E02000F splits into 0x0E = 14, 0x02 = 2 and 0x000F = 15. The id pads them to at least two,
  // three and five digits: P, 14, 002, 00015.
  EXPECT_EQ(records[0]["eid"].asString(), "P1400200015");
  EXPECT_EQ(records[0]["pr"]["选择人数"].asInt(), 3);
}

TEST_F(MetricboxPluginTest, GivesEveryFormItsEventIdThroughEitherPublisher) {
  // One way of recording an event and the record it must give. Each function gets both publishers
  // and uses one of them.
  struct Case {
    const char* name;
    std::function<void(IMetricboxBiz*, IMetricboxUI*)> record;
    const char* eventId;
    const char* member;  // a custom member the record's "pr" holds, or null
    Json::Value value;
  };
  // The pair forms take plain text, so the quote in v"q must survive the trip through JSON. The
  // parameter forms take ready member text; the last case passes text that is no member, and its
  // record must still appear, without a custom member. Numbers wider than the padding stay whole:
  // 7, 300, 123456 gives P07300123456.
  const Case cases[] = {
      {"biz, code and parameters", [](auto* b, auto*) { b->RecordEvent(0x0E02000F, L"\"a\":1"); },
       "P1400200015", "a", 1},
      {"biz, code and pair", [](auto* b, auto*) { b->RecordEvent(0x0A020009, L"键", L"值"); },
       "P1000200009", "键", "值"},
      {"biz, numbers unchanged", [](auto* b, auto*) { b->RecordEvent(7, 300, 123456, L"\"b\":2"); },
       "P07300123456", "b", 2},
      {"biz, module of 100", [](auto* b, auto*) { b->RecordEvent(0x64010002, nullptr); },
       "P10000100002", nullptr, Json::Value()},
      {"biz, top bit set is module 255",
       [](auto* b, auto*) { b->RecordEvent(static_cast<int>(0xFF00FFFFu), L""); }, "P25500065535",
       nullptr, Json::Value()},
      {"UI, code and parameters", [](auto*, auto* u) { u->RecordEvent(0x0F000001, L"\"c\":3"); },
       "P1500000001", "c", 3},
      {"UI, code and pair", [](auto*, auto* u) { u->RecordEvent(0x02010003, L"k", L"v\"q"); },
       "P0200100003", "k", "v\"q"},
      {"UI, numbers unchanged", [](auto*, auto* u) { u->RecordEvent(4, 3, 38, L"\"d\":4"); },
       "P0400300038", "d", 4},
      {"parameters that are no members", [](auto* b, auto*) { b->RecordEvent(0x0E020010, L"x"); },
       "P1400200016", nullptr, Json::Value()},
  };
  // All cases run before the cache is read, through both publishers in turn. The loop below pairs
  // record i with case i, so it also checks that the two publishers share one order.
  for (const Case& c : cases)
    c.record(biz_, ui_);
  kelhost::WaitIdle();
  const std::vector<Json::Value> records = CachedRecords();
  // Fatal, because the loop indexes cases by the record number.
  ASSERT_EQ(records.size(), std::size(cases));
  for (size_t i = 0; i < records.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(records[i]["et"].asString(), "cus");
    EXPECT_EQ(records[i]["eid"].asString(), cases[i].eventId);
    // The four facts, and at most the one custom member besides.
    const Json::Value& pr = records[i]["pr"];
    EXPECT_EQ(pr.size(), cases[i].member ? 5u : 4u) << pr.toStyledString();
    if (cases[i].member) {
      EXPECT_EQ(pr[cases[i].member], cases[i].value);
    }
  }
}

// Each incomplete call is made with an empty text and with a null one, spread over both
// publishers; neither may leave a record or a request.
TEST_F(MetricboxPluginTest, DropsEmptyPairsAndLoginsWithoutAccountOrUserId) {
  biz_->RecordEvent(0x0E020001, L"", L"v");
  biz_->RecordEvent(0x0E020001, L"k", L"");
  biz_->RecordEvent(0x0E020001, nullptr, L"v");
  ui_->RecordEvent(0x0E020001, L"k", nullptr);
  biz_->Login("", "10001");
  biz_->Login("13900000001", "");
  biz_->Login(nullptr, "10001");
  ui_->Login("13900000001", nullptr);
  kelhost::WaitIdle();
  EXPECT_TRUE(CachedRecords().empty());
  EXPECT_EQ(server_.RequestCount(), 0u);

  // The first complete login is the first request the service sees.
  ui_->Login("13900000001", "10001");
  ASSERT_TRUE(server_.WaitForRequests(1));
  // WaitForRequests returns as soon as one request is there. Letting the rest of the work finish
  // first means a surplus request would show in the count below.
  kelhost::WaitIdle();
  const std::vector<kelstub::AnalyticsRequest> requests = server_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_TRUE(requests[0].identify);
  EXPECT_EQ(requests[0].cuid, "1410001");
}

TEST_F(MetricboxPluginTest, UploadsAnEventAtOnceAndTheCacheFileOnFlush) {
  // The worker keeps the address; records formatted after it took it carry it.
  biz_->SetNetworkAddress("10.1.2.3");
  kelhost::WaitIdle();
  // 0x0F010002 splits into 15, 1 and 2, hence P1500100002 below.
  ui_->UploadEvent(0x0F010002, L"\"x\":2");
  ASSERT_TRUE(server_.WaitForRequests(1));
  kelhost::WaitIdle();
  std::vector<kelstub::AnalyticsRequest> requests = server_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  ASSERT_TRUE(requests[0].decoded) << requests[0].body;
  EXPECT_FALSE(requests[0].identify);
  ASSERT_EQ(requests[0].eventIds, std::vector<std::string>{"P1500100002"});
  EXPECT_EQ(ParseObject(requests[0].records[0])["pr"]["网络地址"].asString(), "10.1.2.3");
  std::string user;
  std::string password;
  EXPECT_TRUE(requests[0].BasicCredentials(&user, &password));
  EXPECT_EQ(user, requests[0].ak);
  EXPECT_FALSE(password.empty());
  EXPECT_TRUE(CachedRecords().empty()) << "an event uploaded at once is not cached";

  biz_->RecordEvent(0x0E020001, L"\"n\":1");
  ui_->RecordEvent(0x0E020002, L"\"n\":2");
  kelhost::WaitIdle();
  // Recorded events stay in the cache until the flush; the request count of 2 after it shows that
  // they caused no upload of their own.
  EXPECT_EQ(CachedRecords().size(), 2u);
  biz_->Flush();
  ASSERT_TRUE(server_.WaitForRequests(2));
  kelhost::WaitIdle();
  // The server keeps the earlier request too, so the flush is at index 1.
  requests = server_.Requests();
  ASSERT_EQ(requests.size(), 2u);
  // One request carries both records in the order they were recorded, although each came through a
  // different publisher.
  EXPECT_EQ(requests[1].eventIds, (std::vector<std::string>{"P1400200001", "P1400200002"}));
  EXPECT_TRUE(CacheFiles().empty()) << "the uploaded file is deleted";
}

TEST_F(MetricboxPluginTest, CommandSinkTakesOnlyTheHostsCompatibleEvent) {
  // Release only counts, so the event can live on the stack and the test can see who released it.
  class Event : public IKelCompatibleEvent {
   public:
    void Release() override { ++releases; }
    int releases = 0;
  };
  const struct {
    const char* name;
    int id;
    const wchar_t* command;
    bool taken;
  } cases[] = {
      {"the compatible event", kCompatibleEventCommandId, kCompatibleEventCommandName, true},
      {"another id", 2, kCompatibleEventCommandName, false},
      {"another name", kCompatibleEventCommandId, L"__CompatibleEvent_2_UIV2", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new event for each case, so its release count starts at 0.
    Event event;
    event.kind = 2;
    event.sub = 4;
    kel::KelCommandObjectV2 command(c.id, c.command, &event);
    EXPECT_EQ(biz_->OnCommandObjExecute(&command), c.taken);
    // A sink that takes the event must release it exactly once; a refused event stays unreleased
    // with its sender.
    EXPECT_EQ(event.releases, c.taken ? 1 : 0);
  }
  EXPECT_FALSE(biz_->OnCommandObjExecute(nullptr));
  // Id and name alone decide whether the command is taken, so one without an event is taken as
  // well.
  kel::KelCommandObjectV2 empty(kCompatibleEventCommandId, kCompatibleEventCommandName, nullptr);
  EXPECT_TRUE(biz_->OnCommandObjExecute(&empty));
  kelhost::WaitIdle();
  EXPECT_TRUE(CachedRecords().empty());
  EXPECT_EQ(server_.RequestCount(), 0u);
}

// Four threads record through both publishers at once: every event lands once, and the
// events of one thread land in the order that thread recorded them.
TEST_F(MetricboxPluginTest, EventsOfFourThreadsLandOnceEachInTheirThreadsOrder) {
  constexpr int kThreads = 4;
  constexpr int kEvents = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value, because the loop changes it while the threads run.
    threads.emplace_back([this, t] {
      for (int n = 0; n < kEvents; ++n) {
        const std::wstring params =
            L"\"t\":" + std::to_wstring(t) + L",\"n\":" + std::to_wstring(n);
        // Both branches name the same event: 0x0E020000 | t splits into 14, 2 and t. Alternating
        // them makes each thread's order span both publishers and both forms of the call.
        if (n % 2)
          biz_->RecordEvent(0x0E020000 | t, params.c_str());
        else
          ui_->RecordEvent(14, 2, t, params.c_str());
      }
    });
  }
  // Joined before the wait, so that all 800 events have been handed over when WaitIdle is called.
  for (std::thread& thread : threads)
    thread.join();
  kelhost::WaitIdle();
  std::map<int, std::vector<int>> seen;
  for (const Json::Value& record : CachedRecords()) {
    const int t = record["pr"]["t"].asInt();
    // Four zeros and one digit make the five-digit action, which holds while kThreads is at most
    // 10.
    EXPECT_EQ(record["eid"].asString(), "P14002" + std::string(4, '0') + std::to_string(t));
    seen[t].push_back(record["pr"]["n"].asInt());
  }
  ASSERT_EQ(seen.size(), static_cast<size_t>(kThreads));
  std::vector<int> expected(kEvents);
  for (int n = 0; n < kEvents; ++n)
    expected[n] = n;
  // Comparing with 0 to 199 in full finds a lost, a doubled and a misplaced event alike.
  for (const auto& [t, order] : seen)
    EXPECT_EQ(order, expected) << "thread " << t;
}

// The posting side on a worker of the test's own, without the plug-in.
class MetricboxPostingTest : public kelhost::HostFixture {};

TEST_F(MetricboxPostingTest, CallsWhileTheWorkerDoesNotRunAreDropped) {
  kelstub::AnalyticsServer server;
  kelhost::SetServerSetting("statisticsUploadUrl", server.UploadUrl());
  StatsThread worker;
  // Taken while the worker runs, since GetThreadId answers 0 after its end; the last check needs
  // the old id.
  const DWORD id = worker.GetThreadId();
  ASSERT_NE(id, 0u);
  ASSERT_TRUE(PostThreadMessageW(id, WM_QUIT, 0, 0));
  ASSERT_TRUE(WaitUntilStopped(worker));

  // Each posting function is called once or more on the ended worker; none may fail loudly, write
  // a file or reach the server.
  metricbox::PostNetworkAddress(worker, "10.1.2.3");
  metricbox::PostEvent(worker, kStatsAppendRecord, metricbox::SplitEventCode(0x0E02000F),
                       L"\"a\":1");
  metricbox::PostEvent(worker, kStatsUploadNow, metricbox::SplitEventCode(0x0E02000F), L"");
  metricbox::PostPairEvent(worker, 0x0E02000F, L"k", L"v");
  metricbox::PostLogin(worker, "13900000001", "10001");
  metricbox::PostFlush(worker);
  kelhost::WaitIdle();
  EXPECT_TRUE(CacheFiles().empty());
  EXPECT_EQ(server.RequestCount(), 0u);
  EXPECT_FALSE(PostThreadMessageW(id, kStatsUploadPass, 0, 0));
}

// Codes from 0x80000000 up are negative as int. An arithmetic shift of 0xFFFFFFFF would give
// module -1, where 255 is expected.
TEST(MetricboxEventCodeTest, SplitsTheCodeAsAnUnsignedValue) {
  const struct {
    uint32_t code;
    int module;
    int page;
    int action;
  } cases[] = {
      {0x0E02000F, 14, 2, 15},       {0x0A020009, 10, 2, 9},  {0x64010002, 100, 1, 2},
      {0xFFFFFFFF, 255, 255, 65535}, {0x80000000, 128, 0, 0}, {0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    const metricbox::EventCode split = metricbox::SplitEventCode(static_cast<int>(c.code));
    EXPECT_EQ(split.module, c.module);
    EXPECT_EQ(split.page, c.page);
    EXPECT_EQ(split.action, c.action);
  }
}

}  // namespace
