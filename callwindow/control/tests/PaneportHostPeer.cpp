// A host process for the tests: starts the window program given as its argument through
// Paneport with an exit box set, prints "window <pid>" once the window is ready, and then
// waits to be killed.
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>

#include "callwindow/control/Paneport.h"

namespace {

class PeerHost : public kel::child_ctrl::CPaneport {
 public:
  ~PeerHost() override { UnregisterInstance(); }
  void OnCefWndReady() override {
    std::lock_guard<std::mutex> guard(lock);
    ready = true;
    changed.notify_all();
  }
  void OnCefExec(std::wstring, std::wstring, std::wstring, std::wstring) override {}
  void OnCefAjax(int, std::wstring, std::wstring, std::wstring, std::wstring) override {}
  void OnCefProcessExit() override {}

  std::mutex lock;
  std::condition_variable changed;
  bool ready = false;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2)
    return 2;
  std::string program = argv[1];
  PeerHost host;
  kel::child_ctrl::CefWnd_Info info;
  info.exe.assign(program.begin(), program.end());
  info.wnd.exit_showmsgbox = kel::child_ctrl::CefWnd_MsgBox{L"Leave", L"Sure?"};
  if (!host.InitIPC(info))
    return 3;
  {
    std::unique_lock<std::mutex> guard(host.lock);
    if (!host.changed.wait_for(guard, std::chrono::seconds(60), [&] { return host.ready; }))
      return 4;
  }
  std::printf("window %u\n", static_cast<unsigned>(host.Channel()->ChildProcessId()));
  std::fflush(stdout);
  for (;;)
    pause();
}
