// The call window's IPC channel between two real processes (this program and the channel's
// peer program, started as the window program would be).
//
//  - IpcDeliver: one payload of 4 MiB (the extended section) and of 4 MiB + 1 byte (a
//    section of its own) from SendMsg until the peer's handler has returned and its empty
//    answer is back, beside a memcpy of the same bytes.
//  - IpcRoundTrip: a 16-byte message and its echo, beside the same 16 bytes written to a
//    pipe and read back from a child process that copies them back.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "callwindow/ipc/Ipc.h"
#include "win32/WinModule.h"

namespace {

using kel::ipc::CIPC;
using kel::ipc::CKEL_IPC;
using kel::ipc::SIPC_INIT_PARAM;

class Counter : public CKEL_IPC {
 public:
  ~Counter() override { UnregisterInstance(); }
  void IPC_InitFinished() override {}
  void IPC_Listener(unsigned int, std::vector<char>&) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++received_;
    }
    changed_.notify_all();
  }
  void IPC_Exit() override {}
  void IPC_ProcessExit() override {}

  // Sends and waits for the answer.
  void RoundTrip(const std::vector<char>& payload) {
    std::unique_lock<std::mutex> lock(mutex_);
    const long long wanted = received_ + 1;
    lock.unlock();
    CIPC::SendMsg(m_pIpc, 1, payload.data(), static_cast<int>(payload.size()));
    lock.lock();
    changed_.wait(lock, [&] { return received_ >= wanted; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  long long received_ = 0;
};

std::wstring PeerProgram() {
  wchar_t path[4096];
  std::wstring own(path, GetModuleFileNameW(nullptr, path, 4096));
  return own.substr(0, own.rfind(L'/') + 1) + L"ipc_peer";
}

void CloseChannels() {
  CIPC::CloseAll();
}

// One peer per mode for the whole run.
Counter* Peer(const wchar_t* mode) {
  static std::mutex mutex;
  static std::vector<std::pair<std::wstring, Counter*>> peers;
  std::lock_guard<std::mutex> lock(mutex);
  for (const auto& peer : peers) {
    if (peer.first == mode)
      return peer.second;
  }
  auto* counter = new Counter();
  const std::wstring exe = PeerProgram();
  SIPC_INIT_PARAM param;
  param.exe = exe.c_str();
  param.args = mode;
  if (!counter->InitIpc(param))
    return nullptr;
  if (peers.empty())
    std::atexit(&CloseChannels);
  peers.emplace_back(mode, counter);
  return counter;
}

void DeliverProject(benchmark::State& state) {
  Counter* peer = Peer(L"ack");
  if (!peer) {
    state.SkipWithError("the peer program did not start");
    return;
  }
  const std::vector<char> payload(static_cast<size_t>(state.range(0)), 'x');
  for (auto _ : state)
    peer->RoundTrip(payload);
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void DeliverBaseline(benchmark::State& state) {
  const std::vector<char> payload(static_cast<size_t>(state.range(0)), 'x');
  std::vector<char> copy(payload.size());
  for (auto _ : state) {
    std::memcpy(copy.data(), payload.data(), payload.size());
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(copy.data());
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void RoundTripProject(benchmark::State& state) {
  Counter* peer = Peer(L"echo");
  if (!peer) {
    state.SkipWithError("the peer program did not start");
    return;
  }
  const std::vector<char> payload(16, 'p');
  for (auto _ : state)
    peer->RoundTrip(payload);
  state.SetItemsProcessed(state.iterations());
}

void RoundTripBaseline(benchmark::State& state) {
  int toChild[2];
  int toParent[2];
  if (pipe(toChild) != 0 || pipe(toParent) != 0) {
    state.SkipWithError("no pipe");
    return;
  }
  // The peer program copies the pipe back, started as a plain child process.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
  posix_spawn_file_actions_adddup2(&actions, toParent[1], 1);
  posix_spawn_file_actions_addclose(&actions, toChild[1]);
  posix_spawn_file_actions_addclose(&actions, toParent[0]);
  const std::wstring program = PeerProgram();
  const std::string path(program.begin(), program.end());
  char* argv[] = {const_cast<char*>(path.c_str()), const_cast<char*>("pipe"), nullptr};
  pid_t child = 0;
  const int spawned = posix_spawn(&child, path.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(toChild[0]);
  close(toParent[1]);
  if (spawned != 0) {
    close(toChild[1]);
    close(toParent[0]);
    state.SkipWithError("the pipe peer did not start");
    return;
  }
  char buffer[16] = "ppppppppppppppp";
  for (auto _ : state) {
    if (write(toChild[1], buffer, sizeof(buffer)) != static_cast<ssize_t>(sizeof(buffer))) {
      state.SkipWithError("the pipe peer stopped");
      break;
    }
    size_t got = 0;
    while (got < sizeof(buffer)) {
      const ssize_t n = read(toParent[0], buffer + got, sizeof(buffer) - got);
      if (n <= 0)
        break;
      got += static_cast<size_t>(n);
    }
    if (got < sizeof(buffer)) {
      state.SkipWithError("the pipe peer stopped");
      break;
    }
  }
  close(toChild[1]);
  close(toParent[0]);
  waitpid(child, nullptr, 0);
  state.SetItemsProcessed(state.iterations());
}

void Sizes(benchmark::internal::Benchmark* b) {
  b->ArgNames({"bytes"});
  b->Arg(4194304)->Arg(4194305);
  b->Unit(benchmark::kMicrosecond)->UseRealTime();
}

}  // namespace

BENCHMARK(DeliverProject)->Name("IpcDeliver/project")->Apply(Sizes);
BENCHMARK(DeliverBaseline)->Name("IpcDeliver/baseline")->Apply(Sizes);
BENCHMARK(RoundTripProject)
    ->Name("IpcRoundTrip/project")
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK(RoundTripBaseline)
    ->Name("IpcRoundTrip/baseline")
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
