// The statistics worker fed from several threads at once (run under ThreadSanitizer by
// scripts/tsan.sh): every record lands once, in call order per thread, while the login
// facts change; payloads still queued when the worker ends are freed by it.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

#include "StatsThreadFixture.h"

namespace statstest {
namespace {

class StatsConcurrency : public StatsThreadTest {};

TEST_F(StatsConcurrency, FourThreadsRecordsLandOnceEachInCallOrder) {
  constexpr int kThreads = 4;
  constexpr int kPerThread = 200;
  StatsThread& worker = Worker();
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&worker, t] {
      for (int i = 0; i < kPerThread; ++i) {
        const std::wstring record = worker.format_user_action(15, 1, 1, std::to_wstring(t).c_str(),
                                                              std::to_wstring(i).c_str());
        auto* payload = new kel::KelString(record);
        if (!PostThreadMessageW(worker.GetThreadId(), kStatsAppendRecord,
                                reinterpret_cast<WPARAM>(payload), 0))
          delete payload;
      }
    });
  }
  // Meanwhile the login facts change on the worker.
  for (int i = 0; i < 50; ++i)
    ASSERT_TRUE(PostText(kStatsSetNetworkAddress, L"10.0.0." + std::to_wstring(i)));
  for (auto& thread : threads)
    thread.join();
  Settle();

  const auto files = CacheFiles();
  ASSERT_EQ(files.size(), 1u);
  Json::Value records;
  ASSERT_TRUE(StatsThread::ReadCacheFileText(ReadFile(files[0]), records));
  ASSERT_EQ(records.size(), static_cast<unsigned>(kThreads * kPerThread));
  std::map<std::string, int> next;  // thread -> the sequence number expected next
  for (const Json::Value& record : records) {
    const Json::Value& pr = record["pr"];
    ASSERT_TRUE(pr.isObject());
    for (const auto& name : pr.getMemberNames()) {
      if (name.size() == 1 && name[0] >= '0' && name[0] < '0' + kThreads) {
        EXPECT_EQ(pr[name].asString(), std::to_string(next[name])) << "thread " << name;
        ++next[name];
      }
    }
  }
  for (int t = 0; t < kThreads; ++t)
    EXPECT_EQ(next[std::to_string(t)], kPerThread) << "thread " << t;
}

TEST_F(StatsConcurrency, PayloadsStillQueuedAtTheEndAreFreedAndLaterPostsRefused) {
  const DWORD id = Worker().GetThreadId();
  ASSERT_NE(id, 0u);
  for (int i = 0; i < 500; ++i)
    ASSERT_TRUE(PostText(kStatsAppendRecord, L"{\"n\":" + std::to_wstring(i) + L"},"));
  auto* login = new StatsLogin("13800138000", "u1");
  if (!PostThreadMessageW(id, kStatsLogin, reinterpret_cast<WPARAM>(login), 0))
    delete login;
  worker_.reset();  // the leak checker sees any payload the worker left behind
  auto* late = new kel::KelString(L"{\"late\":1},");
  EXPECT_FALSE(PostThreadMessageW(id, kStatsAppendRecord, reinterpret_cast<WPARAM>(late), 0));
  delete late;
}

}  // namespace
}  // namespace statstest
