// Loading plug-in libraries with dlopen and calling their loader entries.
#include <dlfcn.h>

#include "basekit/Logger.h"
#include "platform/host/runtime/Runtime.h"

namespace kelhost {

// Opens plug-in libraries, calls their loader entries and keeps the results in the Runtime until
// they are closed again. LoadPlugin tries the entries in a fixed order, records what the first
// match gives and, under a publisher name, offers its objects to Framework's lookups.
// UnloadPlugins takes the list out under rt.lock and closes the handles last loaded first, outside
// the lock, so code a library runs while unloading may take the lock itself.
void UnloadPlugins(Runtime& rt) {
  std::vector<PluginInfo> plugins;
  {
    std::lock_guard<std::mutex> guard(rt.lock);
    plugins.swap(rt.plugins);
  }
  for (auto it = plugins.rbegin(); it != plugins.rend(); ++it) {
    if (it->handle)
      dlclose(it->handle);
  }
}

bool LoadPlugin(const std::string& path,
                const std::string& publisherName,
                PluginInfo* info,
                std::string* error) {
  Runtime* rt = Rt();
  if (!rt) {
    if (error)
      *error = "the host is not running";
    return false;
  }
  // RTLD_NOW makes an unresolved symbol fail here rather than at a later call, and RTLD_LOCAL
  // keeps the library's symbols from satisfying those of libraries loaded after it.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    if (error)
      *error = std::string("cannot load ") + path + ": " + dlerror();
    return false;
  }
  PluginInfo plugin;
  plugin.path = path;
  plugin.handle = handle;
  // The first symbol found decides: the loop ends there even when load() returns null, and the
  // plug-in is then still recorded, but not under a publisher name.
  for (const char* entry : {"KelLoadModuleV2ByName", "KelLoadModuleV2"}) {
    auto load = reinterpret_cast<KelLoadModuleV2Fn>(dlsym(handle, entry));
    if (!load)
      continue;
    plugin.entry = entry;
    plugin.loader = load();
    if (plugin.loader) {
      plugin.ui = plugin.loader->GetUIObject();
      plugin.biz = plugin.loader->GetBizObject();
    }
    break;
  }
  if (plugin.entry.empty()) {
    auto setFramework = reinterpret_cast<SetFrameworkFn>(dlsym(handle, "SetFramework"));
    auto init = reinterpret_cast<InitKelModuleFn>(dlsym(handle, "InitKelModule"));
    if (setFramework) {
      plugin.entry = "SetFramework";
      if (init)
        init();
      kel::KelFrameworkV2* framework = kel::globalFrameworkV2();
      setFramework(framework ? framework->GetFrameworkV1() : nullptr);
    }
  }
  if (plugin.entry.empty()) {
    dlclose(handle);
    if (error)
      *error = path + " exports no loader entry";
    return false;
  }
  {
    std::lock_guard<std::mutex> guard(rt->lock);
    // The pair is stored as biz, then UI, the order in which Framework reads it.
    if (!publisherName.empty() && (plugin.ui || plugin.biz)) {
      rt->publishers[publisherName] = {plugin.biz, plugin.ui};
    }
    rt->plugins.push_back(plugin);
  }
  kel::Logger(1, __FUNCTION__, __FILE__, __LINE__)
      << "[host] loaded " << path << " through " << plugin.entry;
  if (info)
    *info = plugin;
  return true;
}

std::vector<PluginInfo> LoadedPlugins() {
  Runtime* rt = Rt();
  if (!rt)
    return {};
  std::lock_guard<std::mutex> guard(rt->lock);
  return rt->plugins;
}

}  // namespace kelhost
