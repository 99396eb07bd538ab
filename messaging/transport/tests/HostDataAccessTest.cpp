// The messaging client's ways to the host: cached data accessors, the host-and-port
// split, the executable-folder path and the logon step timer.
#include <unistd.h>

#include <atomic>
#include <climits>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "framework/KelFrameworkV2.h"
#include "messaging/transport/CpuTimeTracker.h"
#include "messaging/transport/HostDataAccess.h"
#include "platform/testkit/HostFixture.h"
#include "platform/win32/control/Win32Control.h"

namespace {

// Each test starts with a running host whose settings give the values the tests compare with, and
// keeps the host's framework itself when it needs one. The accessors work through that kept
// framework, so a test that skips KeepFramework sees none of the host's data.
class HostData : public kelhost::HostFixture {
 protected:
  // The epid mixes ASCII with Chinese characters, so a wrong UTF-8 conversion would show in the
  // comparison with the wide literal.
  std::string Settings() override {
    return R"({
      "config": { "client": { "epid": "PC-端点-1" } },
      "owner": { "uri": "uid:7;tel=+8613900000007", "userId": "7" },
      "runtime": { "logonState": 4, "connectionType": "1" }
    })";
  }
  void TearDown() override {
    // The kept pointer and whatever was cached through it belong to the host, so they are dropped
    // before the base class takes the host down.
    KeepFramework(nullptr);
    kelhost::HostFixture::TearDown();
  }
  IKelFramework* v1() { return kel::globalFrameworkV2()->GetFrameworkV1(); }
};

TEST_F(HostData, NothingWithoutAKeptFramework) {
  KeepFramework(nullptr);
  EXPECT_EQ(GetConfigData(), nullptr);
  EXPECT_EQ(GetRuntimeInfo(), nullptr);
  EXPECT_EQ(GetOwnerInfo(), nullptr);
  EXPECT_TRUE(GetClientEpid().IsEmpty());
}

TEST_F(HostData, AccessorsAnswerTheHostsObjects) {
  KeepFramework(v1());
  EXPECT_EQ(KeptFramework(), v1());
  IKelConfigData* config = GetConfigData();
  ASSERT_NE(config, nullptr);
  // The accessor hands out the registry's own object 101, not a copy, and a second call must
  // answer the same pointer.
  EXPECT_EQ(config, v1()->GetDataRegistry()->GetData(101));
  EXPECT_EQ(GetConfigData(), config);
  EXPECT_EQ(GetClientEpid().str(), L"PC-端点-1");
  ASSERT_NE(GetRuntimeInfo(), nullptr);
  EXPECT_EQ(GetRuntimeInfo()->GetLogonState(), 4);
  EXPECT_STREQ(GetRuntimeInfo()->GetConnectionType(), "1");
  ASSERT_NE(GetOwnerInfo(), nullptr);
  EXPECT_STREQ(GetOwnerInfo()->GetUri(), "uid:7;tel=+8613900000007");
}

TEST_F(HostData, CachesFollowTheKeptFramework) {
  KeepFramework(v1());
  // These two calls fill the caches first. Without them the null answers below would not show that
  // a filled cache is emptied.
  ASSERT_NE(GetConfigData(), nullptr);
  ASSERT_NE(GetOwnerInfo(), nullptr);
  // A host that stops takes its objects with it; what a framework kept later finds
  // is its own, never an object cached from before.
  KeepFramework(nullptr);
  EXPECT_EQ(GetConfigData(), nullptr);
  EXPECT_EQ(GetOwnerInfo(), nullptr);
}

// A framework whose data registry answers what the test puts in `data`.
class FakeData : public IKelData {};
// Entries are borrowed pointers that this class does not delete. The lookup count lets a test tell
// a cached answer from one fetched again.
class FakeRegistry : public IKelDataRegistry {
 public:
  IKelData* GetData(int id) override {
    // Counted before the search, so a miss counts as well.
    ++lookups;
    auto it = data.find(id);
    return it == data.end() ? nullptr : it->second;
  }
  std::map<int, IKelData*> data;
  int lookups = 0;
};
class FakeFramework : public IKelFramework {
 public:
  IKelMessageCenter* GetMessageCenter() override { return nullptr; }
  IKelUIComponentManager* GetUIComponentManager() override { return nullptr; }
  IKelServiceRegistry* GetServiceRegistry() override { return nullptr; }
  IKelDataRegistry* GetDataRegistry() override { return &registry; }
  int IsExiting() override { return 0; }
  const char* GetResourceString(const char*, int) override { return ""; }
  int64_t GetServerClock() override { return 0; }
  IKelLayerRegistry* GetLayerRegistry() override { return nullptr; }
  void SetServerClock(int64_t) override {}
  int64_t GetServerTime(unsigned) override { return 0; }
  IKelComponentRegistry* GetComponentRegistry() override { return nullptr; }
  FakeRegistry registry;
};

TEST_F(HostData, DataObjectsOfAnotherKindAreRefusedAndMissesAreNotCached) {
  FakeFramework framework;
  FakeData wrong;
  // FakeData is an IKelData but none of the specific data types, so an accessor that cast by id
  // alone would hand out a wrongly typed object.
  framework.registry.data = {{101, &wrong}, {102, &wrong}, {105, &wrong}};
  KeepFramework(&framework);
  EXPECT_EQ(GetConfigData(), nullptr);
  EXPECT_EQ(GetOwnerInfo(), nullptr);
  EXPECT_EQ(GetRuntimeInfo(), nullptr);
  EXPECT_TRUE(GetClientEpid().IsEmpty());

  // Once the host offers the right objects they are found, and the configuration
  // and owner objects are looked up no more.
  IKelDataRegistry* host = v1()->GetDataRegistry();
  // The refusals above must not have been remembered, or these objects would stay unseen. 101 is
  // the configuration and 102 the owner; 105 is no longer offered.
  framework.registry.data = {{101, host->GetData(101)}, {102, host->GetData(102)}};
  ASSERT_NE(GetConfigData(), nullptr);
  ASSERT_NE(GetOwnerInfo(), nullptr);
  // Taken after both first hits. The three calls that follow must add nothing, which also shows
  // that GetClientEpid reads through the cached configuration.
  int lookups = framework.registry.lookups;
  GetConfigData();
  GetOwnerInfo();
  GetClientEpid();
  EXPECT_EQ(framework.registry.lookups, lookups);
  // The framework is a local of this test and is gone before TearDown runs, so the kept pointer
  // has to be cleared here.
  KeepFramework(nullptr);
}

TEST_F(HostData, FirstLookupsFromManyThreadsAgree) {
  KeepFramework(v1());
  IKelData* expected = v1()->GetDataRegistry()->GetData(101);
  // The threads count mismatches here, and the one assertion runs on the test's thread after all
  // have joined. Eight threads with 50 rounds each make 400 checks.
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 50; ++i) {
        if (GetConfigData() != expected || !GetOwnerInfo() || !GetRuntimeInfo() ||
            GetClientEpid().str() != L"PC-端点-1") {
          ++wrong;
        }
      }
    });
  }
  for (std::thread& thread : threads)
    thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST_F(HostData, StepTimerLogsTheElapsedHostClockTime) {
  {
    // The line is logged when the tracker goes out of scope, so the inner block must close before
    // the log is read. The host clock moves by exactly 1250, which makes the text predictable.
    CpuTimeTracker tracker(L"CreateClientSession");
    kelhost::AdvanceClock(1250);
  }
  bool found = false;
  for (const kelhost::LogLine& line : kelhost::TakeLogLines()) {
    if (line.text.find("CreateClientSession") != std::string::npos) {
      EXPECT_EQ(line.text, "[登录耗时跟踪]CreateClientSession used:1250 ms");
      EXPECT_EQ(line.level, 1);
      found = true;
    }
  }
  EXPECT_TRUE(found);
}

// The text is cut at the first colon and the port is the leading number after it. In "a:1:2" the
// host is "a" and reading "1:2" stops at the second colon, giving 1. No digits give 0, and numbers
// too large for an int stop at its limits.
TEST(SplitHostPort, Cases) {
  struct Case {
    const char* text;
    bool ok;
    std::string host;
    int port;
  };
  const Case cases[] = {
      {"host:7104", true, "host", 7104},
      {"host:", true, "host", 0},
      {":80", true, "", 80},
      {"host:12ab", true, "host", 12},
      {"host:ab", true, "host", 0},
      {"a:1:2", true, "a", 1},
      {"host: 443", true, "host", 443},
      {"host:99999999999999999999", true, "host", INT_MAX},
      {"host:-99999999999999999999", true, "host", INT_MIN},
      {"host", false, "unchanged", -1},
      {"", false, "unchanged", -1},
      {nullptr, false, "unchanged", -1},
  };
  for (const Case& c : cases) {
    // Start values that no successful case produces show that a failed split leaves both outputs
    // alone.
    std::string host = "unchanged";
    int port = -1;
    EXPECT_EQ(SplitHostPort(c.text, &host, &port), c.ok) << (c.text ? c.text : "null");
    EXPECT_EQ(host, c.host);
    EXPECT_EQ(port, c.port);
  }
}

TEST(BuildExeFolderPath, IsTheScriptsBundleBesideTheExecutable) {
  char link[4096];
  // readlink writes no terminator, so the string is built from the returned length.
  ssize_t length = readlink("/proc/self/exe", link, sizeof(link) - 1);
  ASSERT_GT(length, 0);
  std::string exe(link, static_cast<size_t>(length));
  // The slash is kept: "/opt/app/test" becomes "/opt/app/net/scripts.bundle".
  std::string expected = exe.substr(0, exe.rfind('/') + 1) + "net/scripts.bundle";

  wchar_t buffer[kExeFolderPathUnits];
  // A leftover character shows that the path is written from the start of the buffer and not
  // appended to it.
  buffer[0] = L'x';
  EXPECT_EQ(BuildExeFolderPath(buffer), buffer);
  EXPECT_EQ(kel::win32::Utf16ToUtf8(buffer), expected);
  EXPECT_EQ(BuildExeFolderPath(nullptr), nullptr);
}

}  // namespace
