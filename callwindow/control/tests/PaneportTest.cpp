// The control library's endpoint without a window program: dispatch of the window's
// messages, the ready state, scripts before and after the first load, and the message-box
// tasks (threads: listener calls from test threads, boxes on pool threads).
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "callwindow/control/Paneport.h"
#include "callwindow/ipc/IpcMessages.h"

namespace {

using kel::child_ctrl::CPaneport;

// Copies by the string's own length, so NULs inside and at the end reach the payload. They are the
// field terminators the listener tests depend on.
std::vector<char> Bytes(const std::string& text) {
  return std::vector<char>(text.begin(), text.end());
}

// A latch the box tasks wait on until the test opens it.
class Gate {
 public:
  // The gate never closes again, so a `Wait` that starts after `Open` returns at once.
  // `notify_all` is needed because two boxes can be waiting together.
  void Open() {
    std::lock_guard<std::mutex> guard(lock_);
    open_ = true;
    changed_.notify_all();
  }
  void Wait() {
    std::unique_lock<std::mutex> guard(lock_);
    changed_.wait(guard, [this] { return open_; });
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  bool open_ = false;
};

class RecordingPaneport : public CPaneport {
 public:
  // Both calls belong here, while the overrides and the recording members still exist: a box task
  // still running uses `lock`, `calls` and `boxGate`. Unregistering comes first, so that no
  // further channel call can start a box once the wait begins.
  ~RecordingPaneport() override {
    UnregisterInstance();
    WaitForMessageBoxes();
  }

  using CPaneport::IPC_InitFinished;
  using CPaneport::IPC_Listener;
  using CPaneport::IPC_ProcessExit;

  void OnCefWndReady() override { ++ready; }
  void OnCefExec(std::wstring module,
                 std::wstring command,
                 std::wstring txt,
                 std::wstring json) override {
    // Throws before anything is recorded, so a failing call leaves no entry in `calls`.
    if (throwFromHost)
      throw std::runtime_error("host failed");
    std::lock_guard<std::mutex> guard(lock);
    // The bars keep empty parts visible: `exec:m|c||` means that both txt and json arrived empty.
    calls.push_back(L"exec:" + module + L"|" + command + L"|" + txt + L"|" + json);
  }
  void OnCefAjax(int id,
                 std::wstring module,
                 std::wstring command,
                 std::wstring txt,
                 std::wstring json) override {
    std::lock_guard<std::mutex> guard(lock);
    calls.push_back(L"ajax:" + std::to_wstring(id) + L"|" + module + L"|" + command + L"|" + txt +
                    L"|" + json);
  }
  void OnCefProcessExit() override { ++exits; }

  int ShowMessageBox(std::wstring& title, std::wstring& context, int& cb_id) override {
    {
      // The box is recorded before it blocks, so `WaitForBoxes` can see it while it is still open.
      // The inner scope frees `lock` before the gate wait; holding it there would keep a second
      // box from being recorded and would block `Calls`.
      std::lock_guard<std::mutex> guard(lock);
      calls.push_back(L"box:" + title + L"|" + context + L"|" + std::to_wstring(cb_id));
      boxesShown.notify_all();
    }
    if (boxGate)
      boxGate->Wait();
    return 1;
  }

  // Waits (bounded) until `count` boxes were shown.
  bool WaitForBoxes(size_t count) {
    std::unique_lock<std::mutex> guard(lock);
    return boxesShown.wait_for(guard, std::chrono::seconds(20), [&] {
      size_t shown = 0;
      // `rfind` with position 0 is a prefix test, and each match adds 1 to the count.
      for (const std::wstring& call : calls)
        shown += call.rfind(L"box:", 0) == 0;
      return shown >= count;
    });
  }

  std::vector<std::wstring> Calls() {
    std::lock_guard<std::mutex> guard(lock);
    return calls;
  }

  std::atomic<int> ready{0};
  std::atomic<int> exits{0};
  bool throwFromHost = false;
  // Not owned, and read without `lock`: set it before the first box request and keep the gate
  // alive until the port is destroyed.
  Gate* boxGate = nullptr;
  std::mutex lock;
  std::condition_variable boxesShown;
  std::vector<std::wstring> calls;
};

TEST(Paneport, WindowReadyOnceBothHoldAndAgainOnEveryLaterLoad) {
  enum Step { kInit, kLoad };
  // Loads before init raise nothing by themselves: load, load, init gives 1, raised when init
  // completes the pair. In init, load, load the first load completes the pair and the second
  // raises it again, giving 2. A repeated init adds nothing.
  struct Case {
    std::vector<Step> steps;
    int ready;
  } cases[] = {
      {{kInit, kLoad}, 1}, {{kLoad, kInit}, 1},        {{kInit, kLoad, kLoad}, 2}, {{kLoad}, 0},
      {{kInit}, 0},        {{kLoad, kLoad, kInit}, 1}, {{kInit, kInit, kLoad}, 1},
  };
  for (const Case& c : cases) {
    RecordingPaneport port;
    std::vector<char> none;
    for (Step step : c.steps) {
      if (step == kInit)
        port.IPC_InitFinished();
      else
        port.IPC_Listener(kel::ipc::MSG_CEFIPC_CEF_INITFINISHED, none);
    }
    EXPECT_EQ(port.ready.load(), c.ready);
  }
}

TEST(Paneport, ReadyFromTwoThreadsAtOnceComesExactlyOnce) {
  // A single run may miss the interleaving in which both threads see the other half done, so the
  // race is repeated with a fresh port each round.
  for (int round = 0; round < 50; ++round) {
    RecordingPaneport port;
    std::thread channel([&] { port.IPC_InitFinished(); });
    std::thread listener([&] {
      std::vector<char> none;
      port.IPC_Listener(kel::ipc::MSG_CEFIPC_CEF_INITFINISHED, none);
    });
    channel.join();
    listener.join();
    ASSERT_EQ(port.ready.load(), 1) << "round " << round;
  }
}

TEST(Paneport, ScriptsAndAnswersWaitForTheFirstPageLoad) {
  RecordingPaneport port;
  EXPECT_FALSE(port.ExecuteJS(L"a();"));
  EXPECT_FALSE(port.ResAjax(5, L"ok", L""));
  std::vector<char> none;
  // `IPC_InitFinished` is never called here, so the page load alone changes the answers of
  // `ExecuteJS` and `ResAjax`.
  port.IPC_Listener(kel::ipc::MSG_CEFIPC_CEF_INITFINISHED, none);
  EXPECT_TRUE(port.ExecuteJS(L"a();"));
  EXPECT_TRUE(port.ExecuteJS(L""));
  EXPECT_TRUE(port.ResAjax(5, L"ok", L""));
  // The load does not help here: without a window the title still cannot be set.
  EXPECT_FALSE(port.SetWndTitle(L"t"));
  EXPECT_TRUE(port.ExitIPC());
}

TEST(Paneport, PageCallsReachTheHostAsTheWindowSentThem) {
  using namespace std::string_literals;
  // Only NUL-terminated fields count: in `m\0c\0cut` the unfinished `cut` is dropped, and a lone
  // `3` gives id 0. Fields past the last expected one are ignored. Ids parse as a leading number:
  // `12x` gives 12, `id` gives 0, and a value too large for int stops at 2147483647. A field of
  // invalid UTF-8 becomes empty but keeps its place, so `ok` stays the command.
  struct Case {
    unsigned int type;
    std::string payload;
    std::wstring call;
  } cases[] = {
      {kel::ipc::MSG_CEFIPC_CEF_EXEC, "a\0b\0"s, L"exec:a|b||"},
      {kel::ipc::MSG_CEFIPC_CEF_EXEC, "m\0c\0t\0{}\0extra\0"s, L"exec:m|c|t|{}"},
      {kel::ipc::MSG_CEFIPC_CEF_EXEC, "m\0c\0cut"s, L"exec:m|c||"},
      {kel::ipc::MSG_CEFIPC_CEF_EXEC, ""s, L"exec:|||"},
      {kel::ipc::MSG_CEFIPC_CEF_EXEC, "\xff\xfe\0ok\0"s, L"exec:|ok||"},
      {kel::ipc::MSG_CEFIPC_CEF_EXEC, "\xe4\xb8\xad\0c\0"s, L"exec:\x4e2d|c||"},
      {kel::ipc::MSG_CEFIPC_CEF_AJAX, "12x\0m\0c\0t\0j\0"s, L"ajax:12|m|c|t|j"},
      {kel::ipc::MSG_CEFIPC_CEF_AJAX, " -7\0m\0c\0"s, L"ajax:-7|m|c||"},
      {kel::ipc::MSG_CEFIPC_CEF_AJAX, "id\0m\0c\0t\0j\0"s, L"ajax:0|m|c|t|j"},
      {kel::ipc::MSG_CEFIPC_CEF_AJAX, "99999999999999\0m\0"s, L"ajax:2147483647|m|||"},
      {kel::ipc::MSG_CEFIPC_CEF_AJAX, "3"s, L"ajax:0||||"},
  };
  for (const Case& c : cases) {
    RecordingPaneport port;
    std::vector<char> payload = Bytes(c.payload);
    port.IPC_Listener(c.type, payload);
    // Comparing with a one-element vector also checks that each message causes exactly one host
    // call.
    EXPECT_EQ(port.Calls(), std::vector<std::wstring>{c.call}) << c.payload;
  }
}

TEST(Paneport, UnknownTypesAndFailingHostCallsLeaveTheListenerRunning) {
  RecordingPaneport port;
  // The explicit length 4 keeps both NULs; without it the string would end after `m`.
  std::vector<char> payload = Bytes(std::string("m\0c\0", 4));
  for (unsigned int type : {1u, 4u, 5u, 6u, 8u, 9u, 0xFFFFFFFFu})
    port.IPC_Listener(type, payload);
  EXPECT_TRUE(port.Calls().empty());
  EXPECT_EQ(port.ready.load(), 0);
  port.throwFromHost = true;
  // The listener is called directly, not through the channel's `CallEndpoint`, which catches
  // exceptions itself. The host's exception must therefore be stopped inside `IPC_Listener`.
  EXPECT_NO_THROW(port.IPC_Listener(kel::ipc::MSG_CEFIPC_CEF_EXEC, payload));
  port.IPC_ProcessExit();
  EXPECT_EQ(port.exits.load(), 1);
}

TEST(Paneport, NoWindowBeforeTheStartAndEnablingStillAnswersTrue) {
  RecordingPaneport port;
  EXPECT_EQ(port.GetChildHWnd(), nullptr);
  EXPECT_TRUE(port.EnableWnd(true));
  EXPECT_TRUE(port.EnableWnd(false));
}

TEST(Paneport, BoxesShowAtOnceButTheNextRequestWaitsForThePreviousAnswer) {
  // Declared before the port so that it is destroyed after it: the port's destructor waits for box
  // tasks that may still be using the gate.
  Gate gate;
  RecordingPaneport port;
  port.boxGate = &gate;
  std::vector<char> first = Bytes("{\"title\":\"T1\",\"context\":\"C1\",\"cb_id\":\"4\"}");
  // A request that cannot be parsed still shows a box, with empty texts and id 0, hence `box:||0`
  // below.
  std::vector<char> second = Bytes("not json at all");
  port.IPC_Listener(kel::ipc::MSG_CEFIPC_SHOW_MSGBOX, first);  // returns at once
  ASSERT_TRUE(port.WaitForBoxes(1));
  // This call blocks until the first box is answered, so it needs a thread of its own; made here,
  // it would never reach `gate.Open()`.
  std::future<void> listener = std::async(
      std::launch::async, [&] { port.IPC_Listener(kel::ipc::MSG_CEFIPC_SHOW_MSGBOX, second); });
  // The second box shows while the first is open; its request waits for the first answer.
  ASSERT_TRUE(port.WaitForBoxes(2));
  // A timeout is the expected result: the listener call must still be blocked although its box is
  // already showing.
  EXPECT_EQ(listener.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  gate.Open();
  listener.get();
  // The order is fixed because the second request is sent only after the first box was recorded.
  EXPECT_EQ(port.Calls(), (std::vector<std::wstring>{L"box:T1|C1|4", L"box:||0"}));
}

TEST(Paneport, DestroyingTheObjectWaitsForAnOpenBox) {
  Gate gate;
  auto port = std::make_unique<RecordingPaneport>();
  port->boxGate = &gate;
  std::vector<char> request = Bytes("{\"title\":\"T\",\"context\":\"C\",\"cb_id\":\"1\"}");
  port->IPC_Listener(kel::ipc::MSG_CEFIPC_SHOW_MSGBOX, request);
  ASSERT_TRUE(port->WaitForBoxes(1));
  std::atomic<bool> destroyed{false};
  // `reset` blocks in the destructor's `WaitForMessageBoxes`, so it runs on another thread and
  // leaves this one free to open the gate.
  std::future<void> destroy = std::async(std::launch::async, [&] {
    port.reset();
    destroyed = true;
  });
  EXPECT_EQ(destroy.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  EXPECT_FALSE(destroyed.load());
  // Lets `ShowMessageBox` return, which ends the box task and then the destructor's wait;
  // `destroy.get()` would otherwise never return.
  gate.Open();
  destroy.get();
  EXPECT_TRUE(destroyed.load());
}

}  // namespace
