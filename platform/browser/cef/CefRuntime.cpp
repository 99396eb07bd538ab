// The browser's start and end in a process: the browser process or the render process,
// told apart by the command line.
#include <fstream>
#include <iterator>
#include <mutex>

#include "cef/CefApp.h"
#include "cef/CefClient.h"
#include "platform/browser/cef/Engine.h"

namespace kelcef {

// Prefers the given argv and keeps a null entry as an empty string, so later arguments hold their
// positions. Without an argv it reads /proc/self/cmdline, where a NUL byte ends each argument.
std::vector<std::string> ProcessArguments(const CefMainArgs& args) {
  std::vector<std::string> out;
  if (args.argv && args.argc > 0) {
    for (int i = 0; i < args.argc; ++i)
      out.emplace_back(args.argv[i] ? args.argv[i] : "");
    return out;
  }
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t start = 0;
  // For the bytes "a\0--b\0" the cuts fall at 1 and 5, giving "a" and "--b"; start is then 6, the
  // size, so the last NUL adds no empty argument.
  while (start < all.size()) {
    size_t end = all.find('\0', start);
    if (end == std::string::npos)
      end = all.size();
    out.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

}  // namespace kelcef

// An argument must equal the type switch exactly to select the render side. That call serves until
// the browser process goes and then answers false, so false here is not always a failed start.
bool cef_initialize(const CefMainArgs& args,
                    const CefSettings& settings,
                    CefRefPtr<CefApp> application,
                    void* windows_sandbox_info) {
  if (windows_sandbox_info)
    return false;
  std::vector<std::string> argv = kelcef::ProcessArguments(args);
  const std::string type = std::string("--type=") + kelcef::kRenderType;
  for (const auto& a : argv)
    if (a == type)
      return kelcef::RunRenderProcess(argv, application);
  return kelcef::StartBrowserProcess(argv, settings, application);
}

void cef_shutdown() {
  kelcef::StopBrowserProcess();
}

bool CefCurrentlyOn(CefThreadId thread) {
  if (thread == TID_UI)
    return kelcef::OnUiThread();
  return thread == TID_RENDERER && kelcef::InRenderProcess();
}

// Only UI-thread tasks can be posted; an empty function is refused here, before it could be queued
// and called.
bool CefPostTask(CefThreadId thread, std::function<void()> task) {
  if (thread != TID_UI || !task)
    return false;
  return kelcef::PostUiTask(std::move(task));
}

// The browser settings and the request context are accepted for the interface but have no effect.
bool CefBrowserHost::CreateBrowser(const CefWindowInfo& windowInfo,
                                   CefRefPtr<CefClient> client,
                                   const CefString& url,
                                   const CefBrowserSettings&,
                                   CefRefPtr<CefRequestContext>) {
  return kelcef::CreateBrowserNow(windowInfo, client, url.ToString());
}
