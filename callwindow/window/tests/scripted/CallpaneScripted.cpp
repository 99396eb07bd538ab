// A scripted stand-in of the window program for the control library's process tests: the
// IPC endpoint and a window without a browser whose page behaves as a small scripted page
// (HeadlessWindow.h), so those tests run the channel end to end without a browser.
#include <cstdio>

#include "callwindow/window/HeadlessWindow.h"
#include "callwindow/window/NewCtrl.h"

namespace {

// How long the window's creation waits for the window arguments of a running channel.
constexpr uint32_t kArgsWaitMs = 10000;

}  // namespace

int main() {
  CNewCtrl ctrl;
  bool channel = ctrl.InitIPC();
  if (!channel) {
    int error = ctrl.Channel() ? ctrl.Channel()->LastError() : 0;
    std::printf("Callpane: no channel (error %d), the window keeps its default arguments\n", error);
    std::fflush(stdout);
  }
  int code = 0;
  {
    callwindow::HeadlessWindow window(ctrl);
    code = window.Run(channel, kArgsWaitMs);
  }
  return code;
}
