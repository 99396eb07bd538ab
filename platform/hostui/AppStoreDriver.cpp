// The host app store's driver of content plug-ins (control/AppStoreControl.h).
#include <map>
#include <mutex>

#include "framework/KelFrameworkV2.h"
#include "platform/host/control/HostControl.h"
#include "platform/hostui/control/AppStoreControl.h"
#include "platform/hostui/control/HostUiControl.h"
#include "publishers/IAppStoreContent.h"

namespace kelhost {
namespace {

// The plug-in objects started for the running host, by publisher name; touched on the
// UI thread only (and emptied when the host stops).
std::mutex g_lock;
std::map<std::string, IAppStoreContentPlugin*> g_started;

IAppStoreContentPlugin* Started(const std::string& name) {
  // The lock covers the lookup only; the pointer is used after it is released. Null means the name
  // was never started or the map was emptied at host stop.
  std::lock_guard<std::mutex> guard(g_lock);
  auto it = g_started.find(name);
  return it == g_started.end() ? nullptr : it->second;
}

// Answers false so that a caller can write the text and leave in one return; a null error drops
// the text.
bool Fail(std::string* error, const std::string& text) {
  if (error)
    *error = text;
  return false;
}

}  // namespace

bool StartAppStoreContent(const std::string& publisherName,
                          AppStoreContentInfo* info,
                          std::string* error) {
  if (!IsHostRunning())
    return Fail(error, "no host runs");
  bool ok = false;
  // The lambda writes ok, error and info by reference. If it never runs, ok stays false and error
  // is untouched.
  RunOnQueue(1, [&] {
    IAppStoreContentPlugin* plugin = Started(publisherName);
    if (!plugin) {
      kel::KelFrameworkV2* framework = kel::globalFrameworkV2();
      kel::KelUIPublisherV2* ui =
          framework ? framework->GetUIPublisher(publisherName.c_str()) : nullptr;
      if (!ui) {
        Fail(error, "no UI publisher named \"" + publisherName + "\"");
        return;
      }
      // The content interface is separate from the publisher type the framework answers, so it is
      // asked for at run time; a publisher without it gives null.
      auto* provider = dynamic_cast<IAppStoreContentProvider*>(ui);
      if (!provider) {
        Fail(error, "the UI publisher \"" + publisherName + "\" offers no app-store content");
        return;
      }
      plugin = provider->GetAppPlugin();
      if (!plugin) {
        Fail(error, "the UI publisher \"" + publisherName + "\" answered no plug-in object");
        return;
      }
      std::lock_guard<std::mutex> guard(g_lock);
      // Entries are removed only by this handler, so the map is empty just before the first start
      // and after a stop: a second plug-in registers no second handler.
      if (g_started.empty())
        AtHostStop([] {
          std::lock_guard<std::mutex> stopGuard(g_lock);
          g_started.clear();
        });
      g_started[publisherName] = plugin;
    }
    // Reached for an already started plug-in too: a repeated start reuses the object, reads it
    // again and sends the start code again. The lock is released by now, so the plug-in's own
    // calls run outside it.
    AppStoreContentInfo read;
    read.id = plugin->GetId();
    if (const wchar_t* title = plugin->GetTitle())
      read.title = title;
    if (const wchar_t* icon = plugin->GetIconName())
      read.iconName = icon;
    read.notifyAnswer = plugin->Notify(kAppStoreContentStartCode, 0, 0);
    // Copied whole at the end, so a failed start leaves the caller's info unchanged.
    if (info)
      *info = read;
    ok = true;
  });
  return ok;
}

bool LoadAppStoreContent(const std::string& libraryPath,
                         const std::string& publisherName,
                         AppStoreContentInfo* info,
                         std::string* error) {
  // Loading comes first because the start looks the publisher up by name. If the start then fails,
  // the library is not unloaded here.
  if (!LoadPlugin(libraryPath, publisherName, nullptr, error))
    return false;
  return StartAppStoreContent(publisherName, info, error);
}

int NotifyAppStoreContent(const std::string& publisherName,
                          int code,
                          intptr_t arg1,
                          intptr_t arg2) {
  // Stays -1 when no host runs or the name was not started; a plug-in may also answer -1 itself.
  int answer = -1;
  if (!IsHostRunning())
    return answer;
  RunOnQueue(1, [&] {
    if (IAppStoreContentPlugin* plugin = Started(publisherName))
      answer = plugin->Notify(code, arg1, arg2);
  });
  return answer;
}

UI::IObject* ShowAppStoreContentPanel(const std::string& publisherName, UI::IObject* parent) {
  UI::IObject* root = nullptr;
  if (!IsHostRunning())
    return root;
  RunOnQueue(1, [&] {
    IAppStoreContentPlugin* plugin = Started(publisherName);
    // A null parent means the main window's content root; if that is null as well, no panel is
    // asked for.
    UI::IObject* where = parent ? parent : HostMainPlatformInfo().contentRoot;
    if (plugin && where)
      root = plugin->CreatePanel(where);
  });
  return root;
}

bool HideAppStoreContentPanel(const std::string& publisherName) {
  bool done = false;
  if (!IsHostRunning())
    return done;
  RunOnQueue(1, [&] {
    if (IAppStoreContentPlugin* plugin = Started(publisherName)) {
      plugin->DestroyPanel();
      // Tells that a started plug-in was asked, not that it had a panel.
      done = true;
    }
  });
  return done;
}

}  // namespace kelhost
