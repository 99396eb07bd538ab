// The step that loads the plug-in libraries the settings list.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "Session.h"
#include "platform/host/control/HostControl.h"

namespace hostmain {

// A library that fails to load is reported and makes the answer false, but the rest are still
// tried. An empty list answers true.
bool LoadPlugins(Session& s) {
  std::vector<kelhost::PluginSetting> plugins = kelhost::ConfiguredPlugins();
  bool ok = true;
  for (const kelhost::PluginSetting& plugin : plugins) {
    // A relative path is taken from the program's folder, not the working directory, so the result
    // does not depend on where the program was started.
    std::filesystem::path path(plugin.library);
    if (path.is_relative())
      path = std::filesystem::path(s.folder) / path;
    kelhost::PluginInfo info;
    std::string error;
    if (!kelhost::LoadPlugin(path.string(), plugin.publisher, &info, &error)) {
      printf("  %s\n", error.c_str());
      ok = false;
      continue;
    }
    printf("  loaded %s through %s", plugin.library.c_str(), info.entry.c_str());
    if (!plugin.publisher.empty())
      printf(", bound as \"%s\"", plugin.publisher.c_str());
    printf("\n");
  }
  printf("  %zu of %zu plug-in libraries loaded\n", kelhost::LoadedPlugins().size(),
         plugins.size());
  return ok;
}

}  // namespace hostmain
