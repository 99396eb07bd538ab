// The window program Callpane: brings up the IPC endpoint, then the browser and the call
// window, and runs the window toolkit's message loop until the window has gone. The
// browser's render sub-processes run this same program ("--type=..." on their command line):
// they leave the channel alone (it is the window's), and InitCef serves the render side there
// and answers false.
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "callwindow/window/BrowserControl.h"
#include "callwindow/window/NewWnd.h"
#include "callwindow/window/bridge/FunRouting.h"
#include "callwindow/window/bridge/StartupValues.h"
#include "callwindow/window/browser/BrowserApp.h"
#include "callwindow/window/browser/CefCtrl.h"
#include "cef/CefValues.h"
#include "duilib/UIlib.h"
#include "win32/WinModule.h"

bool KelProgramResourcesLinked();

namespace {

// How long the window's creation waits for the window arguments of a running channel.
constexpr uint32_t kArgsWaitMs = 10000;
// The window style of the call window (WS_POPUP's high bits are not used: 0x81).
constexpr DWORD kWindowStyle = 0x81;

void Trace(const char* text) {
  std::fputs(text, stdout);
  std::fflush(stdout);
}

// A bound of the start-up values exchange in milliseconds from the environment
// ("KEL_CALLPANE_EXCHANGE_WAIT_MS"), the default (5000) otherwise.
void ApplyExchangeWait() {
  const char* text = std::getenv("KEL_CALLPANE_EXCHANGE_WAIT_MS");
  if (!text || !*text)
    return;
  char* end = nullptr;
  unsigned long ms = std::strtoul(text, &end, 10);
  if (end && *end == '\0' && ms > 0 && ms <= 600000)
    callwindow::SetStartupExchangeWaitMs(static_cast<uint32_t>(ms));
}

// Whether this process is one of the browser's sub-processes (a render process): the
// browser starts them with a "--type" switch.
bool IsBrowserSubProcess(int argc, char** argv) {
  CefRefPtr<CefCommandLine> line = CefCommandLine::CreateCommandLine();
  if (!line || argc <= 0 || !argv)
    return false;
  line->InitFromArgv(argc, argv);
  return line->HasSwitch("type");
}

}  // namespace

int main(int argc, char** argv) {
  KelProgramResourcesLinked();
  ApplyExchangeWait();
  const bool subProcess = IsBrowserSubProcess(argc, argv);
  // 1. The window object, with its endpoint and the default arguments.
  auto window = std::make_unique<CNewWnd>();
  // 2. The channel; without one the window keeps the default arguments. A sub-process of
  // the browser has no window and does not try it.
  bool channel = !subProcess && window->Ctrl().InitIPC();
  if (!channel && !subProcess) {
    int error = window->Ctrl().Channel() ? window->Ctrl().Channel()->LastError() : 0;
    std::printf("Callpane: no channel (error %d), the window keeps its default arguments\n", error);
    std::fflush(stdout);
  }
  // 3. The toolkit's instance.
  HINSTANCE instance = GetModuleHandleW(nullptr);
  DuiLib::CPaintManagerUI::SetInstance(instance);
  // 4. The browser, with the page bridge's context hook. A render process ends here.
  if (!InitCef(instance, &callwindow::OnBridgeContextCreated))
    return 0;
  // The arguments of message 1 are read at creation: wait for them a bounded time.
  if (channel && !window->Ctrl().WaitForArgs(kArgsWaitMs))
    Trace("Callpane: no window arguments in time, going on with the defaults\n");
  callwindow::SetCefControlFactory([] { return new DuiLib::CCefCtrlUI; });
  // 5. The window: no parent, no name, default position and size; shown with the focus.
  if (!window->Create(nullptr, nullptr, kWindowStyle, 0)) {
    Trace("Callpane: the window could not be created\n");
    DuiLib::CPaintManagerUI::Term();
    return 0;
  }
  window->ShowWindow(true, true);
  // 6. The toolkit's message loop, until the window has gone.
  DuiLib::CPaintManagerUI::MessageLoop();
  Trace("Callpane: window closed\n");
  // 7. The window object (with the browser control and CEF's end) goes on the UI thread.
  DuiLib::CPaintManagerUI::RunOnUiThread([&window] { window.reset(); });
  callwindow::SetCefControlFactory(nullptr);
  DuiLib::CPaintManagerUI::Term();
  return 0;
}
