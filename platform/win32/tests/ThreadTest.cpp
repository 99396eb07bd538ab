// Threads: starting one, its id, waiting for its end and reading its exit code; the
// handle's refusals.

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "win32/WinError.h"
#include "win32/WinFile.h"
#include "win32/WinThread.h"

namespace {

// A gate the started thread waits at until the test opens it: the thread's state is
// then known without sleeping.
struct Gate {
  // Guards `open` and `seenId`. `answer` is set before the thread starts and only read after that.
  std::mutex lock;
  std::condition_variable opened;
  bool open = false;
  DWORD seenId = 0;
  DWORD answer = 0;
  void Open() {
    // Setting `open` under the lock keeps the change from falling between a waiter's check and its
    // sleep, where the notification would be lost.
    std::lock_guard<std::mutex> guard(lock);
    open = true;
    opened.notify_all();
  }
};

DWORD WaitAtGate(void* parameter) {
  auto* gate = static_cast<Gate*>(parameter);
  std::unique_lock<std::mutex> guard(gate->lock);
  gate->seenId = GetCurrentThreadId();
  // The condition is tested before sleeping and after each wake-up, so a gate opened early lets
  // the thread straight through and a spurious wake-up does not.
  gate->opened.wait(guard, [gate] { return gate->open; });
  // The return value becomes the thread's exit code.
  return gate->answer;
}

TEST(Threads, AStartedThreadRunsWithItsIdAndIsSignalledWithItsExitCode) {
  Gate gate;
  gate.answer = 42;
  DWORD id = 0;
  HANDLE thread = CreateThread(nullptr, 0, &WaitAtGate, &gate, 0, &id);
  ASSERT_NE(nullptr, thread);
  EXPECT_NE(0u, id);
  EXPECT_NE(GetCurrentThreadId(), id);
  EXPECT_EQ(id, GetThreadId(thread));

  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(STILL_ACTIVE, code);
  // A timeout of 0 only polls, while 1 takes the path that really waits; the closed gate makes
  // both time out.
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(thread, 0));
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(thread, 1));

  gate.Open();
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, INFINITE));
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 0));  // it stays signalled
  ASSERT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(42u, code);
  EXPECT_EQ(id, gate.seenId);  // the id the caller got is the thread's own
  EXPECT_TRUE(CloseHandle(thread));

  // A closed handle is refused, never reached.
  SetLastError(0);
  EXPECT_EQ(WAIT_FAILED, WaitForSingleObject(thread, 0));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
  EXPECT_FALSE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(0u, GetThreadId(thread));
}

TEST(Threads, ClosingTheHandleLeavesTheThreadRunningToItsEnd) {
  Gate gate;
  std::atomic<bool> ended{false};
  // A start routine gets one pointer, so the gate and the flag travel together. They live on this
  // test's stack and must outlast the thread.
  struct Work {
    Gate* gate;
    std::atomic<bool>* ended;
  } work{&gate, &ended};
  HANDLE thread = CreateThread(
      nullptr, 0,
      [](void* p) -> DWORD {
        auto* w = static_cast<Work*>(p);
        WaitAtGate(w->gate);
        // Stored last, after WaitAtGate has let go of the gate, because the test may return and
        // destroy both as soon as it sees the flag.
        w->ended->store(true);
        return 0;
      },
      &work, 0, nullptr);
  ASSERT_NE(nullptr, thread);
  // Closing the only handle neither ends nor detaches anything the thread does.
  EXPECT_TRUE(CloseHandle(thread));
  gate.Open();
  // No handle is left to wait on, so the flag is the only sign of the end. Had closing the handle
  // stopped the thread, this loop would never finish.
  while (!ended.load()) {
    std::this_thread::yield();
  }
}

TEST(Threads, RefusedRequestsAndTheirErrors) {
  struct Case {
    const char* name;
    LPTHREAD_START_ROUTINE start;
    DWORD flags;
  };
  // Each row has a single fault: the first has valid flags, and the other two have a routine that
  // could run.
  const std::vector<Case> cases = {
      {"no start routine", nullptr, 0},
      {"suspended", [](void*) -> DWORD { return 0; }, CREATE_SUSPENDED},
      {"unknown flag", [](void*) -> DWORD { return 0; }, 0x10000u},
  };
  for (const Case& c : cases) {
    SetLastError(0);
    DWORD id = 7;
    EXPECT_EQ(nullptr, CreateThread(nullptr, 0, c.start, nullptr, c.flags, &id)) << c.name;
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError()) << c.name;
  }

  // A handle of another kind cannot be waited on.
  SetLastError(0);
  EXPECT_EQ(WAIT_FAILED, WaitForSingleObject(nullptr, 0));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
}

TEST(Threads, AThreadWaitingForItsOwnHandleIsRefusedInsteadOfHanging) {
  struct Self {
    HANDLE handle = nullptr;
    std::mutex lock;
    std::condition_variable known;
    DWORD result = 0;
    DWORD error = 0;
  } self;
  // Held across CreateThread so that the new thread cannot look at `handle` before it has been
  // stored.
  std::unique_lock<std::mutex> guard(self.lock);
  HANDLE thread = CreateThread(
      nullptr, 0,
      [](void* p) -> DWORD {
        auto* s = static_cast<Self*>(p);
        std::unique_lock<std::mutex> inner(s->lock);
        s->known.wait(inner, [s] { return s->handle != nullptr; });
        s->result = WaitForSingleObject(s->handle, INFINITE);
        // The last error belongs to the thread that made the call, so it has to be read here and
        // handed over.
        s->error = GetLastError();
        return 0;
      },
      &self, 0, nullptr);
  ASSERT_NE(nullptr, thread);
  self.handle = thread;
  self.known.notify_all();
  // The thread needs this mutex to go on; waiting below with it still held would hang both.
  guard.unlock();
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, INFINITE));
  EXPECT_EQ(WAIT_FAILED, self.result);
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), self.error);
  CloseHandle(thread);
}

TEST(Threads, ThreadsRunningTogetherHaveDistinctIds) {
  constexpr int kThreads = 4;
  // Created at full size and never grown, since a Gate cannot be moved and the threads keep
  // pointers to the elements.
  std::vector<Gate> gates(kThreads);
  std::vector<HANDLE> handles;
  std::set<DWORD> ids{GetCurrentThreadId()};
  for (Gate& gate : gates) {
    DWORD id = 0;
    handles.push_back(CreateThread(nullptr, 0, &WaitAtGate, &gate, 0, &id));
    ASSERT_NE(nullptr, handles.back());
    ids.insert(id);
  }
  // Four threads and the caller make 5. All four are still held at their gates, so no id can have
  // been freed and given out again.
  EXPECT_EQ(static_cast<size_t>(kThreads + 1), ids.size());
  for (Gate& gate : gates)
    gate.Open();
  for (HANDLE h : handles) {
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(h, INFINITE));
    CloseHandle(h);
  }
}

// The thread's name as debuggers and /proc show it.
std::string ThreadName(DWORD id) {
  // The id is used directly as the kernel's task number. If there is no such task the file does
  // not open and the name comes back empty.
  std::ifstream comm("/proc/self/task/" + std::to_string(id) + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

// The record of the thread-naming exception, laid out as debuggers read it.
#pragma pack(push, 8)
struct NameRecord {
  DWORD type;
  const char* name;
  DWORD threadId;
  DWORD flags;
};
#pragma pack(pop)

// The record is passed as an array of pointer-sized words. On a 64-bit build it takes 4 + 4
// padding + 8 + 4 + 4 = 24 bytes, which is 3 words.
void RaiseName(const NameRecord& record, DWORD words = sizeof(NameRecord) / sizeof(ULONG_PTR)) {
  RaiseException(MS_VC_EXCEPTION, 0, words, reinterpret_cast<const ULONG_PTR*>(&record));
}

TEST(Threads, TheThreadNamingExceptionNamesTheThreadAndReturns) {
  Gate gate;
  HANDLE thread = CreateThread(nullptr, 0, &WaitAtGate, &gate, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  const DWORD other = GetThreadId(thread);
  const DWORD self = GetCurrentThreadId();
  // One row renames the calling thread, which is the test runner's own, so its name is kept and
  // put back at the end.
  const std::string selfBefore = ThreadName(self);
  struct Case {
    const char* what;
    NameRecord record;
    DWORD words;
    DWORD thread;       // whose name is read
    std::string named;  // empty: the name it had
  };
  const DWORD full = sizeof(NameRecord) / sizeof(ULONG_PTR);
  // The order matters: all rows but the second look at the same waiting thread, and the ignored
  // ones expect the name left by the long-name row. That name is cut to "IPC-wait_exit-a", 15
  // bytes, because Linux allows 16 with the zero. An id of -1 means the calling thread.
  const std::vector<Case> cases = {
      {"another thread by its id", {0x1000, "IPC-listener", other, 0}, full, other, "IPC-listener"},
      {"the calling thread",
       {0x1000, "IPC-sync_msg", static_cast<DWORD>(-1), 0},
       full,
       self,
       "IPC-sync_msg"},
      {"a long name keeps 15 bytes",
       {0x1000, "IPC-wait_exit-and-more", other, 0},
       full,
       other,
       "IPC-wait_exit-a"},
      {"another record type", {0x1001, "ignored", other, 0}, full, other, "IPC-wait_exit-a"},
      {"too few words", {0x1000, "ignored", other, 0}, full - 1, other, "IPC-wait_exit-a"},
      {"no thread of the process",
       {0x1000, "ignored", 0x7FFFFFF0u, 0},
       full,
       other,
       "IPC-wait_exit-a"},
  };
  for (const Case& c : cases) {
    RaiseName(c.record, c.words);  // returns, as a handler around it would continue
    EXPECT_EQ(ThreadName(c.thread), c.named) << c.what;
  }
  // Opened only now because the thread's name can be read only while it is alive.
  gate.Open();
  EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  CloseHandle(thread);
  pthread_setname_np(pthread_self(), selfBefore.c_str());
}

}  // namespace
