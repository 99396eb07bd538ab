#include "callwindow/window/browser/BrowserApp.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

const char* const CCefBrowserApp::kSwitches[] = {
    "--enable-media-stream",
    "--enable-usermedia-screen-capturing",
    "--allow-http-screen-capture",
    nullptr,
};

void CCefBrowserApp::OnBeforeCommandLineProcessing(const CefString&,
                                                   CefRefPtr<CefCommandLine> command_line) {
  if (!command_line)
    return;
  for (const char* const* s = kSwitches; *s; ++s)
    command_line->AppendSwitch(*s);
}

void CCefBrowserApp::OnContextCreated(CefRefPtr<CefBrowser> browser,
                                      CefRefPtr<CefFrame> frame,
                                      CefRefPtr<CefV8Context> context) {
  if (callback_)
    callback_(browser, frame, context);
}

namespace {

// A loopback port nobody listens on now.
int FreeLoopbackPort() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0)
    return 0;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t length = sizeof address;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  close(fd);
  return port;
}

}  // namespace

CefSettings CallpaneCefSettings() {
  CefSettings settings;
  settings.no_sandbox = 0;
  settings.multi_threaded_message_loop = 1;
  settings.log_severity = LOGSEVERITY_DISABLE;
  settings.pack_loading_disabled = 0;
  settings.remote_debugging_port = 0;
  const char* debug = std::getenv("KEL_CALLPANE_REMOTE_DEBUGGING");
  if (debug && std::strcmp(debug, "1") == 0)
    settings.remote_debugging_port = FreeLoopbackPort();
  return settings;
}

bool InitCef(HINSTANCE instance, ContextCreatedCallback callback) {
  CefMainArgs args(instance);
  CefRefPtr<CCefBrowserApp> app(new CCefBrowserApp(std::move(callback)));
  return cef_initialize(args, CallpaneCefSettings(), app.get(), nullptr);
}
