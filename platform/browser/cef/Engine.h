// Inside the browser stand-in: the pieces the browser process and the render process
// share (script names, the render switch) and the two sides' entries.
#pragma once

#include <string>
#include <vector>

#include <functional>

#include "cef/CefApp.h"
#include "cef/CefClient.h"

namespace kelcef {

// The script addresses of what the stand-in puts into a page: the context script every
// new document runs first, and the native functions. A pause in one of them is ours.
extern const char kContextScriptUrl[];
extern const char kNativeScriptUrl[];
// The page-side bindings the context script reports through.
extern const char kTitleBinding[];
extern const char kKeyBinding[];
// The render process's switches: its type, and the fd of its link.
extern const char kRenderType[];
extern const char kChannelSwitch[];

// The process's command line (argv, or the process's own when the arguments carry none).
std::vector<std::string> ProcessArguments(const CefMainArgs& args);

// Render side: serves the render process until the browser process goes; answers false.
bool RunRenderProcess(const std::vector<std::string>& argv, CefRefPtr<CefApp> app);

// Browser side.
bool StartBrowserProcess(const std::vector<std::string>& argv,
                         const CefSettings& settings,
                         CefRefPtr<CefApp> app);
void StopBrowserProcess();
bool CreateBrowserNow(const CefWindowInfo& windowInfo,
                      CefRefPtr<CefClient> client,
                      const std::string& url);
bool OnUiThread();
bool PostUiTask(std::function<void()> task);
bool InRenderProcess();

}  // namespace kelcef
