// The contact map shared by the HTTP answers, the worker and any caller's thread: edits,
// lookups, search, notices and the stored version at once, under the one lock.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "NimbraModelFixture.h"

namespace {

using NimbraConcurrency = NimbraModelFixture;

// Runs four threads against the one biz for 150 rounds each: the first adds, deletes and clears
// contacts while the others search, look up, and set the version and post notices. The edits stay
// within twenty ids, so readers keep meeting entries that are changing. After the joins, the
// checks cover only what holds under any interleaving.
TEST_F(NimbraConcurrency, EditsLookupsAndSearchesRunTogether) {
  constexpr int kRounds = 150;
  // Two threads add to this, hence the atomic. The total depends on timing, so it is not asserted.
  std::atomic<int> found{0};
  std::vector<std::thread> threads;
  threads.emplace_back([] {
    for (int i = 0; i < kRounds; ++i) {
      const std::string id = std::to_string(100 + i % 20);
      Add({Contact(id, "张" + std::to_string(i % 7), "138000001" + std::to_string(10 + i % 20))});
      if (i % 3 == 0) {
        KelUpdateAddrbookInfoArgs remove;
        remove.kind = kNimbraEditDelete;
        // Removes the id five ahead of the one just added: round 0 adds 100 and removes 105, round
        // 18 adds 118 and removes 103.
        remove.contactIds = {std::to_string(100 + (i + 5) % 20)};
        Biz()->UpdateContacts(remove);
      }
      if (i % 50 == 49)
        Biz()->ClearAddrbookList();
    }
  });
  threads.emplace_back([&found] {
    for (int i = 0; i < kRounds; ++i) {
      std::vector<NimbraMatchInfo> results;
      Biz()->SearchContacts(CStringW(i % 2 ? L"zhang" : L"13800"), &results);
      found += static_cast<int>(results.size());
    }
  });
  threads.emplace_back([&found] {
    for (int i = 0; i < kRounds; ++i) {
      NimbraAddrbookInfo contact;
      if (Biz()->GetContact(&contact, "138000001" + std::to_string(10 + i % 20)))
        ++found;
      std::map<std::string, NimbraAddrbookInfo> range;
      Biz()->GetRangeContacts(&range);
      Biz()->HasContact(std::to_string(100 + i % 20));
    }
  });
  threads.emplace_back([] {
    for (int i = 0; i < kRounds; ++i) {
      Biz()->SetAddrbookVersion("v" + std::to_string(i));
      Biz()->GetAddrbookVersion();
      Biz()->NotifyHostOfChange(i % 2 ? kNimbraEditAdd : kNimbraEditDelete,
                                {Contact("1", "甲", "13800000001")},
                                {std::to_string(100 + i % 20)});
      Biz()->SetPromptOnRefresh(i % 2 == 0);
    }
  });
  for (std::thread& thread : threads)
    thread.join();
  kelhost::WaitIdle();
  // One notice per round of the fourth thread; the edits of the first thread are expected to post
  // none.
  EXPECT_EQ(kelhost::TakeHostMessages().size(), static_cast<size_t>(kRounds));
  // Only one thread writes the version, so the last write, v149, must stand.
  EXPECT_EQ(Biz()->GetAddrbookVersion(), "v" + std::to_string(kRounds - 1));
  EXPECT_LE(Biz()->ContactCount(), 20u);
}

}  // namespace
