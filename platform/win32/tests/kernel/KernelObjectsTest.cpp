// Named events, mutexes and sections within one process and between two.
#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "platform/win32/tests/kernel/KernelTesting.h"
#include "win32/WinError.h"
#include "win32/WinProcess.h"
#include "win32/WinSync.h"

namespace kel::win32::testing {
namespace {

using EventTest = KernelTest;
using MutexTest = KernelTest;
using SectionTest = KernelTest;
using LifetimeTest = KernelTest;

// Spins (yielding) until the event has `count` waiters.
void AwaitWaiters(HANDLE event, int count) {
  // The test is for equality, so the same helper waits for a count to rise (0 to 3) and to fall (3
  // to 1). It goes on spinning while the count is at another value, so the caller must name a
  // count that will be reached and stay.
  while (NamedEventWaiters(event) != count)
    std::this_thread::yield();
}

TEST_F(EventTest, AutoResetSetWithoutWaiterStaysSetForOneWait) {
  // The second argument picks auto-reset (FALSE) or manual reset (TRUE), the third the initial
  // state: here auto-reset and not set.
  HANDLE e = CreateEventW(nullptr, FALSE, FALSE, Name("e").c_str());
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
  ASSERT_TRUE(SetEvent(e));
  ASSERT_TRUE(SetEvent(e));  // a set event stays set once, however often it is set
  // This wait uses up the set, so the next one, with a time-out of 0, finds nothing although
  // SetEvent was called twice.
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
  HANDLE initially = CreateEventW(nullptr, FALSE, TRUE, Name("i").c_str());
  // An event created set satisfies one wait, just as if SetEvent had been called.
  EXPECT_EQ(WaitForSingleObject(initially, 0), WAIT_OBJECT_0);
  ASSERT_TRUE(SetEvent(initially));
  // The reset takes back a set that no wait has used yet, which is why the wait below times out.
  ASSERT_TRUE(ResetEvent(initially));
  EXPECT_EQ(WaitForSingleObject(initially, 0), WAIT_TIMEOUT);
  CloseHandle(e);
  CloseHandle(initially);
}

// Two sets in a row while two threads wait release both: a set hands the event to one
// waiter at once instead of leaving a flag the second set would find still set.
TEST_F(EventTest, EachSetReleasesExactlyOneWaiter) {
  HANDLE e = CreateEventW(nullptr, FALSE, FALSE, Name("e").c_str());
  ASSERT_NE(e, nullptr);
  std::atomic<int> released{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i) {
    waiters.emplace_back([&] {
      if (WaitForSingleObject(e, INFINITE) == WAIT_OBJECT_0)
        ++released;
    });
  }
  // All three threads must be waiting before the first set. If the sets came earlier, they would
  // find no waiter and merge into one, and only one thread would be released.
  AwaitWaiters(e, 3);
  SetEvent(e);
  SetEvent(e);
  AwaitWaiters(e, 1);  // two left the wait (a lost set would keep two waiting)
  // A thread can leave the wait before it has run ++released, so the counter needs a spin of its
  // own after the waiter count has dropped.
  while (released.load() < 2)
    std::this_thread::yield();
  // Two sets must leave the third thread waiting: 3 waiters less 2 sets is 1.
  EXPECT_EQ(NamedEventWaiters(e), 1);
  // The third set lets the last thread go; without it the joins below would not return.
  SetEvent(e);
  for (auto& t : waiters)
    t.join();
  EXPECT_EQ(released.load(), 3);
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);  // every set went to a waiter
  CloseHandle(e);
}

TEST_F(EventTest, ManualResetReleasesEveryWaiterAndStaysSet) {
  HANDLE e = CreateEventW(nullptr, TRUE, FALSE, Name("m").c_str());
  ASSERT_NE(e, nullptr);
  std::atomic<int> released{0};
  std::vector<std::thread> waiters;
  // The comparison yields true or false, so each thread adds 1 to the counter only if its wait
  // ended with the event.
  for (int i = 0; i < 3; ++i)
    waiters.emplace_back([&] { released += WaitForSingleObject(e, INFINITE) == WAIT_OBJECT_0; });
  AwaitWaiters(e, 3);
  SetEvent(e);
  for (auto& t : waiters)
    t.join();
  EXPECT_EQ(released.load(), 3);
  // A wait does not use up a manual-reset event, so the same check passes twice and only
  // ResetEvent makes the third one time out.
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
  ResetEvent(e);
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
  // A set reset at once still releases the threads that were waiting when it came.
  std::vector<std::thread> late;
  for (int i = 0; i < 2; ++i)
    late.emplace_back([&] { released += WaitForSingleObject(e, INFINITE) == WAIT_OBJECT_0; });
  // Both threads must be counted as waiting before the set, because the reset follows at once. A
  // thread that began its wait after the reset would wait for ever and block the join.
  AwaitWaiters(e, 2);
  SetEvent(e);
  ResetEvent(e);
  for (auto& t : late)
    t.join();
  // The counter runs on from the first part: 3 threads there and 2 here make 5.
  EXPECT_EQ(released.load(), 5);
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
  CloseHandle(e);
}

TEST_F(EventTest, TimeOutFollowsTheHostClock) {
  ManualTicks ticks;
  HANDLE e = CreateEventW(nullptr, FALSE, FALSE, Name("t").c_str());
  // The start value is no wait result, so the check after the first join shows that the thread
  // stored one. Before the second wait it holds WAIT_TIMEOUT, so WAIT_OBJECT_0 can then come only
  // from that wait.
  std::atomic<DWORD> result{0xDEAD};
  std::thread waiter([&] { result = WaitForSingleObject(e, 30000); });
  // The waiter must be in its wait before the ticks move. A wait that began after both steps would
  // measure its 30000 from the later time, and nothing here would move the ticks on again.
  AwaitWaiters(e, 1);
  // The two steps add up to 29999 + 1 = 30000, exactly the time-out the waiter asked for.
  ticks.Advance(29999);
  ticks.Advance(1);
  waiter.join();
  EXPECT_EQ(result.load(), WAIT_TIMEOUT);
  // A set that comes within the time-out ends the wait with the event.
  std::thread second([&] { result = WaitForSingleObject(e, 30000); });
  AwaitWaiters(e, 1);
  SetEvent(e);
  second.join();
  EXPECT_EQ(result.load(), WAIT_OBJECT_0);
  CloseHandle(e);
}

TEST_F(EventTest, WaitForMultipleTakesOnlyTheLowestSignalledObject) {
  HANDLE a = CreateEventW(nullptr, FALSE, FALSE, Name("a").c_str());
  HANDLE b = CreateEventW(nullptr, FALSE, FALSE, Name("b").c_str());
  HANDLE both[2] = {a, b};
  SetEvent(b);
  // Only b is set, and the result carries its index in the array: WAIT_OBJECT_0 + 1.
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0 + 1);
  SetEvent(a);
  SetEvent(b);
  // With both set, index 0 wins, and the call may use up only that one event; the next wait shows
  // that b still has its set.
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_OBJECT_0);  // b was left as it was
  // By now a was taken by the wait for multiple objects and b by the single wait, so neither is
  // left set.
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_TIMEOUT);

  struct Case {
    const char* what;
    DWORD count;
    BOOL waitAll;
    DWORD error;
  };
  const Case cases[] = {
      {"waiting for all", 2, TRUE, ERROR_INVALID_PARAMETER},
      {"no object", 0, FALSE, ERROR_INVALID_PARAMETER},
      {"too many objects", MAXIMUM_WAIT_OBJECTS + 1, FALSE, ERROR_INVALID_PARAMETER},
  };
  // One array serves each case, so it needs MAXIMUM_WAIT_OBJECTS + 1 entries: the largest count in
  // the table must not point past its end.
  std::vector<HANDLE> many(MAXIMUM_WAIT_OBJECTS + 1, a);
  for (const Case& c : cases) {
    // Clearing the code first keeps an error left by the previous case from passing for this one.
    SetLastError(0);
    EXPECT_EQ(WaitForMultipleObjects(c.count, many.data(), c.waitAll, 0), WAIT_FAILED) << c.what;
    EXPECT_EQ(GetLastError(), c.error) << c.what;
  }
  // One unknown handle fails the whole call, even with a valid handle in front of it.
  HANDLE unknown[2] = {a, reinterpret_cast<HANDLE>(0x7FFFFFF0)};
  EXPECT_EQ(WaitForMultipleObjects(2, unknown, FALSE, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  CloseHandle(a);
  CloseHandle(b);
}

TEST_F(EventTest, CreateOpenAndNamesFollowTheWindowsRules) {
  const std::wstring name = Name("shared");
  // A nonzero code is planted so that the check below proves that creating a new object itself
  // writes ERROR_SUCCESS. Callers depend on this to tell a new object from an existing one, since
  // both return a handle.
  SetLastError(77);
  HANDLE first = CreateEventW(nullptr, FALSE, FALSE, name.c_str());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  // This call asks for a manual-reset event that starts set. Both wishes must be ignored, because
  // the name already belongs to an auto-reset event that is not set.
  HANDLE second = CreateEventW(nullptr, TRUE, TRUE, name.c_str());  // opens: keeps the first's kind
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  HANDLE opened = OpenEventW(EVENT_ALL_ACCESS, FALSE, name.c_str());
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(WaitForSingleObject(opened, 0), WAIT_TIMEOUT);  // not the second's initial state
  // The three handles stand for one event: the set goes in through first, is taken through second
  // and is then gone for opened. Had second turned it into a manual-reset event, the last wait
  // would succeed too.
  SetEvent(first);
  EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(opened, 0), WAIT_TIMEOUT);  // auto-reset, taken once

  struct Case {
    const char* what;
    // A plain function pointer is enough because the lambdas capture nothing; the name reaches
    // them as an argument.
    HANDLE (*call)(const std::wstring&);
    std::wstring name;
    DWORD error;
  };
  // Built without Name(), so that its length is exactly 201 units.
  const std::wstring tooLong(201, L'n');
  const Case cases[] = {
      {"open a missing event",
       [](const std::wstring& n) { return OpenEventW(EVENT_ALL_ACCESS, FALSE, n.c_str()); },
       Name("missing"), ERROR_FILE_NOT_FOUND},
      {"a mutex under an event's name",
       [](const std::wstring& n) { return CreateMutexW(nullptr, FALSE, n.c_str()); }, name,
       ERROR_INVALID_HANDLE},
      {"a section under an event's name",
       [](const std::wstring& n) {
         return CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 16, n.c_str());
       },
       name, ERROR_INVALID_HANDLE},
      {"open an event's name as a mutex",
       [](const std::wstring& n) { return OpenMutexW(MUTEX_ALL_ACCESS, FALSE, n.c_str()); }, name,
       ERROR_INVALID_HANDLE},
      {"a name of 201 units",
       [](const std::wstring& n) { return CreateEventW(nullptr, FALSE, FALSE, n.c_str()); },
       tooLong, ERROR_FILENAME_EXCED_RANGE},
  };
  for (const Case& c : cases) {
    SetLastError(0);
    EXPECT_EQ(c.call(c.name), nullptr) << c.what;
    EXPECT_EQ(GetLastError(), c.error) << c.what;
  }
  // The handles stay open until the table has run, because the cases with the wrong kind of object
  // need the name to be in use by an event.
  CloseHandle(first);
  CloseHandle(second);
  CloseHandle(opened);
}

// Names that escape differently, and long names that are cut and hashed, stay apart.
TEST_F(EventTest, DistinctNamesAreDistinctObjects) {
  const std::wstring base = Name("");
  // If only the slash were escaped, "a/b" would turn into "a%2Fb" and meet the second name, so the
  // percent sign has to be told apart too. The last two names differ only in their final
  // character, after 180 equal ones, so cutting them without regard to the rest would merge them.
  const std::vector<std::wstring> names = {
      base + L"a/b",
      base + L"a%2Fb",
      base + L"a\\b",
      base + L"\u4F1A\u8BAE",
      base + std::wstring(180, L'x') + L"1",
      base + std::wstring(180, L'x') + L"2",
  };
  std::vector<HANDLE> handles;
  for (const std::wstring& n : names) {
    HANDLE h = CreateEventW(nullptr, FALSE, FALSE, n.c_str());
    ASSERT_NE(h, nullptr) << Narrow(n);
    // Two names that fell together would show here as ERROR_ALREADY_EXISTS, since the earlier
    // handles are still open.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS)) << Narrow(n);
    handles.push_back(h);
  }
  for (size_t i = 0; i < names.size(); ++i) {
    HANDLE h = OpenEventW(EVENT_ALL_ACCESS, FALSE, names[i].c_str());
    ASSERT_NE(h, nullptr);
    // The event is set through a handle opened by name and looked for through the handles from
    // creation. Just handle i may see it, and that wait also uses up the set, so the next round
    // starts with every event unset.
    SetEvent(h);
    for (size_t j = 0; j < names.size(); ++j)
      EXPECT_EQ(WaitForSingleObject(handles[j], 0), i == j ? WAIT_OBJECT_0 : WAIT_TIMEOUT)
          << i << j;
    CloseHandle(h);
  }
  for (HANDLE h : handles)
    CloseHandle(h);
}

TEST_F(EventTest, TwoProcessesPlayPingPong) {
  const std::wstring ping = Name("ping");
  const std::wstring pong = Name("pong");
  // Both events must exist before the peer starts: its "pong" mode only opens them and ends with 4
  // if one is missing.
  HANDLE pingEvent = CreateEventW(nullptr, FALSE, FALSE, ping.c_str());
  HANDLE pongEvent = CreateEventW(nullptr, FALSE, FALSE, pong.c_str());
  constexpr int kRounds = 300;
  PROCESS_INFORMATION peer = StartPeer({L"pong", ping, pong, std::to_wstring(kRounds)});
  // The two sides strictly alternate. The peer sets pong only after it has taken ping, and this
  // side sets ping again only after it has taken pong, so no set meets an event that is still set
  // and 300 rounds need exactly 300 sets each way.
  for (int i = 0; i < kRounds; ++i) {
    ASSERT_TRUE(SetEvent(pingEvent));
    ASSERT_TRUE(AwaitFromPeer(pongEvent, peer)) << "round " << i;
  }
  EXPECT_EQ(Finish(peer), 0u);
  // A pong left over here would mean that the peer answered more often than it was asked.
  EXPECT_EQ(WaitForSingleObject(pongEvent, 0), WAIT_TIMEOUT);
  CloseHandle(pingEvent);
  CloseHandle(pongEvent);
}

TEST_F(MutexTest, OwnerReentersAndOnlyTheOwnerReleases) {
  // TRUE makes the creating thread the owner at once, with a count of 1.
  HANDLE m = CreateMutexW(nullptr, TRUE, Name("m").c_str());
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);  // the owner again: count 2
  // Ownership belongs to a thread, not to the process or the handle: another thread using the same
  // handle can neither take nor release the mutex.
  std::thread other([&] {
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_TIMEOUT);
    SetLastError(0);
    EXPECT_FALSE(ReleaseMutex(m));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
  });
  other.join();
  // The two releases undo the creation and the second wait (2, 1, 0); the third finds no owner and
  // fails.
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_FALSE(ReleaseMutex(m));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
  std::thread taker([&] {
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
    // The thread must release before it ends, or the mutex would count as abandoned.
    EXPECT_TRUE(ReleaseMutex(m));
  });
  taker.join();
  CloseHandle(m);
}

TEST_F(MutexTest, OpeningAnExistingMutexDoesNotOwnIt) {
  const std::wstring name = Name("m");
  HANDLE m = CreateMutexW(nullptr, FALSE, name.c_str());
  HANDLE same = nullptr;
  std::thread opener([&] {
    // The wish for ownership (TRUE) holds only for a new mutex. Here the mutex exists, so the
    // thread gets a handle but not ownership, and its ReleaseMutex fails.
    same = CreateMutexW(nullptr, TRUE, name.c_str());
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_FALSE(ReleaseMutex(same));
  });
  opener.join();
  // WAIT_OBJECT_0 also rules out a hidden owner: had the ended thread owned the mutex, this wait
  // would report WAIT_ABANDONED.
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(ReleaseMutex(m));
  CloseHandle(same);
  CloseHandle(m);
}

TEST_F(MutexTest, OwnerThreadThatEndsAbandonsIt) {
  HANDLE m = CreateMutexW(nullptr, FALSE, Name("m").c_str());
  std::thread owner([&] { EXPECT_EQ(WaitForSingleObject(m, INFINITE), WAIT_OBJECT_0); });
  owner.join();
  EXPECT_EQ(WaitForSingleObject(m, 1000), WAIT_ABANDONED);
  EXPECT_TRUE(ReleaseMutex(m));  // the abandoned mutex became the caller's
  // Abandonment is reported once. After the new owner has released the mutex, the next wait is an
  // ordinary one.
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(ReleaseMutex(m));
  CloseHandle(m);
}

TEST_F(MutexTest, OwnerProcessThatEndsAbandonsIt) {
  struct Case {
    const char* mode;
    bool kill;
  };
  for (const Case c : {Case{"abandon", false}, Case{"hold", true}}) {
    SCOPED_TRACE(c.mode);
    const std::wstring mutexName = Name("m");
    const std::wstring readyName = Name("r");
    const std::wstring goName = Name("g");
    HANDLE ready = CreateEventW(nullptr, FALSE, FALSE, readyName.c_str());
    PROCESS_INFORMATION peer = StartPeer({Utf8ToUtf16(c.mode), mutexName, readyName, goName});
    // The peer sets ready only after it has created the mutex as its owner and, in "abandon" mode,
    // the go event. The opens below therefore cannot come too early.
    ASSERT_TRUE(AwaitFromPeer(ready, peer));
    HANDLE m = OpenMutexW(MUTEX_ALL_ACCESS, FALSE, mutexName.c_str());
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(KelGetObjectCreatorProcessId(m), peer.dwProcessId);
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_TIMEOUT);
    if (c.kill) {
      // SIGKILL cannot be caught, so the peer gets no chance to release or close anything; the
      // other mode ends by _exit instead.
      ASSERT_EQ(kill(static_cast<pid_t>(peer.dwProcessId), SIGKILL), 0);
    } else {
      HANDLE go = OpenEventW(EVENT_ALL_ACCESS, FALSE, goName.c_str());
      ASSERT_NE(go, nullptr);
      SetEvent(go);
      CloseHandle(go);
    }
    Finish(peer);
    // The handle m was opened while the peer lived, so the mutex still has a holder when its owner
    // ends and can report the abandonment. As with a thread, the wait also grants ownership.
    EXPECT_EQ(WaitForSingleObject(m, INFINITE), WAIT_ABANDONED);
    EXPECT_TRUE(ReleaseMutex(m));
    CloseHandle(m);
    CloseHandle(ready);
  }
}

TEST_F(SectionTest, AnotherProcessSeesAndChangesTheMemory) {
  constexpr size_t kSize = 4194304;
  const std::wstring sectionName = Name("s");
  const std::wstring in = Name("in");
  const std::wstring out = Name("out");
  HANDLE section = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kSize,
                                      sectionName.c_str());
  ASSERT_NE(section, nullptr);
  HANDLE inEvent = CreateEventW(nullptr, FALSE, FALSE, in.c_str());
  HANDLE outEvent = CreateEventW(nullptr, FALSE, FALSE, out.c_str());
  // A length of 0 maps everything from the offset to the end of the section.
  auto* view = static_cast<unsigned char*>(MapViewOfFile(section, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  ASSERT_NE(view, nullptr);
  // Each byte depends on its offset, so misplaced data would show. The cast keeps the low 8 bits:
  // for i = 9, 279 becomes 23.
  for (size_t i = 0; i < kSize; ++i)
    view[i] = static_cast<unsigned char>(i * 31);
  // The section and both events must exist by now, because the "echo" mode only opens them. The
  // set that follows may come before the peer waits: an auto-reset event keeps it until then.
  PROCESS_INFORMATION peer = StartPeer({L"echo", sectionName, in, out});
  SetEvent(inEvent);
  ASSERT_TRUE(AwaitFromPeer(outEvent, peer));
  size_t wrong = 0;
  // The peer added 1 to each byte, which wraps like the cast here: at i = 33 the byte was 1023 mod
  // 256 = 255 and is now 0. Mismatches are summed so that a failure gives one report, not one for
  // each byte.
  for (size_t i = 0; i < kSize; ++i)
    wrong += view[i] != static_cast<unsigned char>(i * 31 + 1);
  EXPECT_EQ(wrong, 0u);
  EXPECT_EQ(Finish(peer), 0u);
  EXPECT_TRUE(UnmapViewOfFile(view));
  CloseHandle(section);
  CloseHandle(inEvent);
  CloseHandle(outEvent);
}

// A section opened by CreateFileMappingW keeps its own size; views tell it.
TEST_F(SectionTest, ExistingSectionKeepsItsSizeAndViewsShareIt) {
  const std::wstring name = Name("s");
  HANDLE small =
      CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 8192, name.c_str());
  // The 1 MiB asked for here is ignored, since the name already stands for a section of 8192
  // bytes.
  HANDLE big =
      CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 1 << 20, name.c_str());
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  auto* a = static_cast<char*>(MapViewOfFile(small, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  auto* b = static_cast<char*>(MapViewOfFile(big, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  ASSERT_TRUE(a && b);
  MEMORY_BASIC_INFORMATION info{};
  // The query starts inside the view, yet the base it reports must be the start of the view. A
  // process that only opened the section learns its size this way, as the peer's "echo" mode does.
  ASSERT_EQ(VirtualQuery(b + 100, &info, sizeof info), sizeof info);
  EXPECT_EQ(info.BaseAddress, b);
  EXPECT_EQ(info.RegionSize, 8192u);
  EXPECT_EQ(info.Type, static_cast<DWORD>(MEM_MAPPED));
  EXPECT_EQ(a[5000], 0);  // zero-filled
  // Offset 5000 lies in the second 4096-byte page, so the text shows that the two views share more
  // than the first page.
  strcpy(a + 5000, "shared");
  EXPECT_STREQ(b + 5000, "shared");
  UnmapViewOfFile(a);
  UnmapViewOfFile(b);
  // A 12-byte section: the view covers its page.
  HANDLE header =
      CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 12, Name("h").c_str());
  void* headerView = MapViewOfFile(header, FILE_MAP_ALL_ACCESS, 0, 0, 12);
  ASSERT_EQ(VirtualQuery(headerView, &info, sizeof info), sizeof info);
  EXPECT_EQ(info.RegionSize, 4096u);
  UnmapViewOfFile(headerView);
  CloseHandle(header);
  CloseHandle(small);
  CloseHandle(big);
}

TEST_F(SectionTest, BadAsksFailWithTheirError) {
  HANDLE section = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 131072,
                                      Name("s").c_str());
  ASSERT_NE(section, nullptr);
  int local = 0;
  struct Case {
    const char* what;
    // The lambdas capture section, other and local, so a plain function pointer could not hold
    // them.
    std::function<bool()> call;  // true when the call failed
    DWORD error;
  };
  const std::wstring other = Name("o");
  // The section has 131072 bytes. Offset 65536 plus 65537 bytes ends at 131073, one too far;
  // offset 131072 leaves nothing to map; 4096 is no multiple of 65536. The order matters too: the
  // creations that fail must leave nothing under the name in other, or opening it would not give
  // ERROR_FILE_NOT_FOUND.
  const Case cases[] = {
      {"size 0",
       [&] {
         return !CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 0,
                                    other.c_str());
       },
       ERROR_INVALID_PARAMETER},
      {"a file handle",
       [&] { return !CreateFileMappingW(nullptr, nullptr, PAGE_READWRITE, 0, 16, other.c_str()); },
       ERROR_INVALID_PARAMETER},
      {"an executable protection",
       [&] {
         return !CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, 0x40, 0, 16, other.c_str());
       },
       ERROR_INVALID_PARAMETER},
      {"open a missing section",
       [&] { return !OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, other.c_str()); },
       ERROR_FILE_NOT_FOUND},
      {"a view past the end",
       [&] { return !MapViewOfFile(section, FILE_MAP_ALL_ACCESS, 0, 65536, 65537); },
       ERROR_ACCESS_DENIED},
      {"an offset at the end",
       [&] { return !MapViewOfFile(section, FILE_MAP_ALL_ACCESS, 0, 131072, 0); },
       ERROR_ACCESS_DENIED},
      {"an unaligned offset",
       [&] { return !MapViewOfFile(section, FILE_MAP_ALL_ACCESS, 0, 4096, 16); },
       ERROR_MAPPED_ALIGNMENT},
      {"a view of an unknown handle",
       [&] {
         return !MapViewOfFile(reinterpret_cast<HANDLE>(0x7FFFFFF0), FILE_MAP_ALL_ACCESS, 0, 0, 0);
       },
       ERROR_INVALID_HANDLE},
      {"unmapping memory that is no view", [&] { return !UnmapViewOfFile(&local); },
       ERROR_INVALID_ADDRESS},
      {"describing memory that is no view",
       [&] {
         MEMORY_BASIC_INFORMATION info;
         return VirtualQuery(&local, &info, sizeof info) == 0;
       },
       ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    SetLastError(0);
    EXPECT_TRUE(c.call()) << c.what;
    EXPECT_EQ(GetLastError(), c.error) << c.what;
  }
  // The second 64 KiB on their own.
  auto* second = static_cast<char*>(MapViewOfFile(section, FILE_MAP_ALL_ACCESS, 0, 65536, 0));
  auto* whole = static_cast<char*>(MapViewOfFile(section, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  ASSERT_TRUE(second && whole);
  // Byte 3 of the upper view is byte 65536 + 3 = 65539 of the section, so the write must appear
  // there in the full view.
  second[3] = 'x';
  EXPECT_EQ(whole[65536 + 3], 'x');
  UnmapViewOfFile(second);
  UnmapViewOfFile(whole);
  CloseHandle(section);
}

TEST_F(LifetimeTest, LastCloseRemovesTheNameAndViewsOutliveIt) {
  const std::wstring name = Name("s");
  HANDLE first =
      CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, name.c_str());
  HANDLE second = OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, name.c_str());
  ASSERT_TRUE(first && second);
  auto* view = static_cast<char*>(MapViewOfFile(first, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  // Two handles and a view share a single entry, which must outlast the first close and go with
  // the second, even though the view is still mapped.
  EXPECT_EQ(OwnFiles().size(), 1u);
  CloseHandle(first);
  EXPECT_EQ(OwnFiles().size(), 1u);
  CloseHandle(second);
  EXPECT_TRUE(OwnFiles().empty());
  EXPECT_EQ(OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, name.c_str()), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  strcpy(view, "still here");
  EXPECT_STREQ(view, "still here");
  EXPECT_TRUE(UnmapViewOfFile(view));
  // The name can be made anew, as a new object.
  HANDLE again =
      CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, name.c_str());
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  auto* fresh = static_cast<char*>(MapViewOfFile(again, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  // The old text was written at offset 0, so a zero here shows that the new section does not reuse
  // the old memory.
  EXPECT_EQ(fresh[0], 0);
  UnmapViewOfFile(fresh);
  CloseHandle(again);
}

TEST_F(LifetimeTest, HoldersAreTrackedAndAKilledOneIsDropped) {
  const std::wstring prefix = Name("p");
  const std::wstring readyName = Name("r");
  // This event must come before the peer: the peer sets it by opening the name and does nothing if
  // it is missing.
  HANDLE ready = CreateEventW(nullptr, FALSE, FALSE, readyName.c_str());
  PROCESS_INFORMATION peer = StartPeer({L"objects", prefix, readyName});
  ASSERT_TRUE(AwaitFromPeer(ready, peer));
  HANDLE event = OpenEventW(EVENT_ALL_ACCESS, FALSE, (prefix + L"e").c_str());
  HANDLE section = OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, (prefix + L"s").c_str());
  ASSERT_TRUE(event && section);
  EXPECT_EQ(KelGetObjectCreatorProcessId(section), peer.dwProcessId);
  EXPECT_EQ(KelGetObjectCreatorProcessId(ready), GetCurrentProcessId());
  DWORD pids[4] = {};
  // The holders come in the order in which they took hold: first the creating peer, then this
  // process.
  ASSERT_EQ(KelGetObjectHolderProcessIds(section, pids, 4), 2u);
  EXPECT_EQ(pids[0], peer.dwProcessId);
  EXPECT_EQ(pids[1], GetCurrentProcessId());
  EXPECT_EQ(KelGetObjectHolderProcessIds(section, pids, 1), 2u);  // counted beyond capacity
  auto* view = static_cast<unsigned char*>(MapViewOfFile(section, FILE_MAP_READ, 0, 0, 0));
  ASSERT_NE(view, nullptr);
  // The peer fills the section before it sets ready, so even the last of the 65536 bytes must hold
  // 0x5A by now.
  EXPECT_EQ(view[65535], 0x5A);
  UnmapViewOfFile(view);

  ASSERT_TRUE(TerminateProcess(peer.hProcess, 9));
  EXPECT_EQ(Finish(peer), 9u);
  // The killed peer closed nothing, yet it must no longer count. The object itself stays, because
  // this process still holds a handle.
  ASSERT_EQ(KelGetObjectHolderProcessIds(section, pids, 4), 1u);
  EXPECT_EQ(pids[0], GetCurrentProcessId());
  CloseHandle(event);
  CloseHandle(section);
  CloseHandle(ready);
  EXPECT_TRUE(OwnFiles().empty());  // gone with this process's last handle, no sweep needed
}

TEST_F(LifetimeTest, ObjectsOfAKilledProcessAloneAreSweptAndOfAnEndedOneRemoved) {
  const std::wstring prefix = Name("p");
  const std::wstring readyName = Name("r");
  HANDLE ready = CreateEventW(nullptr, FALSE, FALSE, readyName.c_str());
  PROCESS_INFORMATION peer = StartPeer({L"objects", prefix, readyName});
  ASSERT_TRUE(AwaitFromPeer(ready, peer));
  // With this handle closed, only the two objects made by the killed peer remain.
  CloseHandle(ready);
  TerminateProcess(peer.hProcess, 1);
  Finish(peer);
  // Nobody closed them; whoever meets them next finds them dead (another test process
  // starting may be first: each process sweeps when it first uses named objects).
  EXPECT_EQ(OpenEventW(EVENT_ALL_ACCESS, FALSE, (prefix + L"e").c_str()), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

  // Another process's first use of named objects removes what only ended processes
  // held, and a process that ends normally closes what it holds.
  const std::wstring name = Name("x");
  // This test never opens the section of the killed peer, so its entry must be removed by the new
  // process. That process leaves main without closing its event, which must vanish as well for the
  // folder to be empty.
  PROCESS_INFORMATION ends = StartPeer({L"create-exit", name});
  // An exit code of 0 also says that the peer did create its event; it ends with 4 otherwise.
  EXPECT_EQ(Finish(ends), 0u);
  EXPECT_TRUE(OwnFiles().empty());
}

// A process that makes and closes objects all the time (a section per large message)
// keeps track of the live ones only.
TEST_F(LifetimeTest, MakingAndClosingObjectsDoesNotGrowTheProcessTable) {
  HANDLE kept = CreateEventW(nullptr, FALSE, FALSE, Name("kept").c_str());
  const size_t before = TrackedNamedObjectCount();
  for (int i = 0; i < 500; ++i) {
    HANDLE section = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096,
                                        Name("s").c_str());
    ASSERT_NE(section, nullptr);
    void* view = MapViewOfFile(section, FILE_MAP_ALL_ACCESS, 0, 0, 0);
    ASSERT_NE(view, nullptr);
    UnmapViewOfFile(view);
    CloseHandle(section);
  }
  // Without dropping closed objects the count would rise by about 500; one entry of slack is
  // allowed.
  EXPECT_LE(TrackedNamedObjectCount(), before + 1);
  CloseHandle(kept);
}

// An entry under the user's prefix that others could read or write is refused.
TEST_F(LifetimeTest, EntryOpenToOthersIsRefused) {
  const std::wstring name = Name("e");
  HANDLE e = CreateEventW(nullptr, FALSE, FALSE, name.c_str());
  ASSERT_EQ(OwnFiles().size(), 1u);
  const std::string path = NamedObjectFolder() + OwnFiles().front();
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // The mask removes the file-type bits from st_mode and leaves the permissions: read and write
  // for the user alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Mode 0644 adds read access for group and others, which is enough for a refusal.
  ASSERT_EQ(chmod(path.c_str(), 0644), 0);
  EXPECT_EQ(OpenEventW(EVENT_ALL_ACCESS, FALSE, name.c_str()), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  // Creating must fail as well, rather than reuse or replace the entry that was refused.
  EXPECT_EQ(CreateEventW(nullptr, FALSE, FALSE, name.c_str()), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  chmod(path.c_str(), 0600);
  CloseHandle(e);
}

// Threads of one process racing on names and objects (run under ThreadSanitizer).
TEST_F(LifetimeTest, ThreadsRaceOnCreateSetWaitAndClose) {
  const std::wstring shared = Name("race");
  HANDLE counterMutex = CreateMutexW(nullptr, FALSE, Name("lock").c_str());
  int counter = 0;  // guarded by counterMutex
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      // t / 2 forms pairs: threads 0 and 1 share ping0 and pong0, threads 2 and 3 share ping1 and
      // pong1.
      const std::wstring ping = shared + L"ping" + std::to_wstring(t / 2);
      const std::wstring pong = shared + L"pong" + std::to_wstring(t / 2);
      // Odd threads wait for ping and even ones for pong. Whichever thread of a pair comes first
      // creates the events and the other opens them, so a set made before the partner arrives is
      // kept.
      HANDLE mine = CreateEventW(nullptr, FALSE, FALSE, t % 2 ? ping.c_str() : pong.c_str());
      HANDLE theirs = CreateEventW(nullptr, FALSE, FALSE, t % 2 ? pong.c_str() : ping.c_str());
      for (int i = 0; i < 200; ++i) {
        // The even thread sets before it waits and the odd one waits before it sets. If both
        // waited first, the pair would block for ever.
        if (t % 2 == 0)
          SetEvent(theirs);
        EXPECT_EQ(WaitForSingleObject(mine, INFINITE), WAIT_OBJECT_0);
        if (t % 2 == 1)
          SetEvent(theirs);
        // The four threads use one name here, so the object may vanish with a last close just as
        // another thread creates or opens it.
        HANDLE churn = CreateEventW(nullptr, FALSE, FALSE, shared.c_str());
        SetEvent(churn);
        CloseHandle(churn);
        EXPECT_EQ(WaitForSingleObject(counterMutex, INFINITE), WAIT_OBJECT_0);
        ++counter;
        ReleaseMutex(counterMutex);
      }
      CloseHandle(mine);
      CloseHandle(theirs);
    });
  }
  for (auto& t : threads)
    t.join();
  // 4 threads with 200 rounds each make 800; a lower number would mean that two threads were
  // inside the mutex at once.
  EXPECT_EQ(counter, 800);
  CloseHandle(counterMutex);
}

}  // namespace
}  // namespace kel::win32::testing
