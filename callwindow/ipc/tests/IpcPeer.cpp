// The peer program of the channel's tests and bench. Its first argument says what it does:
//
//   echo ... ----args=<name>   the started side: sends every message back unchanged (same
//                              type and bytes); type 900 ends the process at once. Exits 0
//                              once the peer ended (IPC_Exit and IPC_ProcessExit both came),
//                              100 + the code when the start fails.
//   ack ... ----args=<name>    as echo, but answers each message with an empty one of the
//                              same type.
//   exit ...                   ends at once with 3 (a program that never starts its channel).
//   launch                     a launching side that starts "echo" (this program), prints
//                              "child <pid> <channel name>" and waits to be killed.
//   impostor ... ----args=<n>  starts "squat <n>" and ends when it has ended.
//   pipe                       copies its standard input to its standard output in blocks of
//                              16 bytes (the bench's plain baseline), until the input ends.
//   squat <n>                  makes the started side's rendezvous event of channel <n> and
//                              signals the launcher's, as if it were the started program, then
//                              waits until the launcher's exit mutex is released.
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "callwindow/ipc/Ipc.h"
#include "win32/WinError.h"
#include "win32/WinFile.h"
#include "win32/WinModule.h"
#include "win32/WinProcess.h"
#include "win32/WinSync.h"

namespace {

using kel::ipc::CIPC;
using kel::ipc::CKEL_IPC;
using kel::ipc::SIPC_INIT_PARAM;

constexpr unsigned kExitNow = 900;

std::wstring OwnPath() {
  wchar_t path[4096];
  const DWORD length = GetModuleFileNameW(nullptr, path, 4096);
  return std::wstring(path, length);
}

class EchoEndpoint : public CKEL_IPC {
 public:
  explicit EchoEndpoint(bool empty) : empty_(empty) {}
  ~EchoEndpoint() override { UnregisterInstance(); }
  void IPC_InitFinished() override {}
  void IPC_Listener(unsigned int type, std::vector<char>& payload) override {
    if (type == kExitNow)
      _exit(0);
    if (empty_)
      CIPC::SendMsg(m_pIpc, static_cast<int>(type), nullptr, 0);
    else
      CIPC::SendMsg(m_pIpc, static_cast<int>(type), payload.data(),
                    static_cast<int>(payload.size()));
  }
  void IPC_Exit() override { Mark(&exited_); }
  void IPC_ProcessExit() override { Mark(&processExited_); }
  void WaitForPeerEnd() {
    std::unique_lock<std::mutex> lock(mutex_);
    ended_.wait(lock, [this] { return exited_ && processExited_; });
  }

 private:
  void Mark(bool* flag) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      *flag = true;
    }
    ended_.notify_all();
  }
  const bool empty_;
  std::mutex mutex_;
  std::condition_variable ended_;
  bool exited_ = false;
  bool processExited_ = false;
};

int RunEcho(bool empty) {
  EchoEndpoint endpoint(empty);
  SIPC_INIT_PARAM param;
  param.mode = 0;
  if (!endpoint.InitIpc(param))
    return 100 + endpoint.Channel()->LastError();
  endpoint.WaitForPeerEnd();
  endpoint.Channel()->Close();
  return 0;
}

class IdleEndpoint : public CKEL_IPC {
 public:
  ~IdleEndpoint() override { UnregisterInstance(); }
  void IPC_InitFinished() override {}
  void IPC_Listener(unsigned int, std::vector<char>&) override {}
  void IPC_Exit() override {}
  void IPC_ProcessExit() override {}
};

int RunLaunch() {
  IdleEndpoint endpoint;
  const std::wstring exe = OwnPath();
  SIPC_INIT_PARAM param;
  param.mode = 0;
  param.exe = exe.c_str();
  param.args = L"echo";
  if (!endpoint.InitIpc(param))
    return 100 + endpoint.Channel()->LastError();
  const std::wstring name = endpoint.Channel()->Name();
  std::printf("child %u %s\n", static_cast<unsigned>(endpoint.Channel()->ChildProcessId()),
              std::string(name.begin(), name.end()).c_str());
  std::fflush(stdout);
  HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  WaitForSingleObject(never, INFINITE);  // until killed
  return 0;
}

int RunImpostor() {
  const std::wstring name = kel::ipc::ChannelNameFromCommandLine(GetCommandLineW());
  const std::wstring exe = OwnPath();
  std::wstring commandLine = L"squat " + name;
  std::vector<wchar_t> buffer(commandLine.begin(), commandLine.end());
  buffer.push_back(L'\0');
  PROCESS_INFORMATION squatter{};
  if (!CreateProcessW(exe.c_str(), buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      nullptr, &squatter)) {
    return 2;
  }
  WaitForSingleObject(squatter.hProcess, 60000);
  CloseHandle(squatter.hProcess);
  CloseHandle(squatter.hThread);
  return 0;
}

int RunPipe() {
  char block[16];
  for (;;) {
    size_t got = 0;
    while (got < sizeof(block)) {
      const ssize_t n = read(0, block + got, sizeof(block) - got);
      if (n <= 0)
        return 0;
      got += static_cast<size_t>(n);
    }
    if (write(1, block, sizeof(block)) != static_cast<ssize_t>(sizeof(block)))
      return 0;
  }
}

int RunSquat(const std::wstring& name) {
  HANDLE launcherExit = OpenMutexW(MUTEX_ALL_ACCESS, FALSE, (name + L"_Exit_Mutex_M").c_str());
  HANDLE own = CreateEventW(nullptr, FALSE, FALSE, (name + L"_InitSyncP_O").c_str());
  HANDLE pause = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (!launcherExit || !own || !pause)
    return 2;
  // The launcher makes its rendezvous event after it started its program.
  HANDLE launcher = nullptr;
  for (int i = 0; i < 2000 && !launcher; ++i) {
    launcher = OpenEventW(EVENT_ALL_ACCESS, FALSE, (name + L"_InitSyncP_M").c_str());
    if (!launcher)
      WaitForSingleObject(pause, 5);
  }
  if (launcher) {
    SetEvent(launcher);
    CloseHandle(launcher);
  }
  // Held until the launcher's start has given up.
  const DWORD result = WaitForSingleObject(launcherExit, 60000);
  if (result == WAIT_OBJECT_0 || result == WAIT_ABANDONED)
    ReleaseMutex(launcherExit);
  CloseHandle(launcherExit);
  CloseHandle(own);
  CloseHandle(pause);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The command line starts with the caller's text: the first word that names a mode
  // (argv[0] included, since the launcher's text is the whole command line).
  for (int i = 0; i < argc; ++i) {
    const std::string what = argv[i];
    if (what == "echo" || what == "ack")
      return RunEcho(what == "ack");
    if (what == "exit")
      return 3;
    if (what == "pipe")
      return RunPipe();
    if (what == "launch")
      return RunLaunch();
    if (what == "impostor")
      return RunImpostor();
    if (what == "squat" && i + 1 < argc)
      return RunSquat(std::wstring(argv[i + 1], argv[i + 1] + std::strlen(argv[i + 1])));
  }
  std::fprintf(stderr, "ipc_peer: echo | ack | exit | launch | impostor | pipe | squat <name>\n");
  return 2;
}
