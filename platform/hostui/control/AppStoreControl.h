// The host app store's driver of content plug-ins (publishers/IAppStoreContent.h), for
// tests and the host program. Not part of the host interface: system code never
// includes this header.
//
// The driver does what the app store does with a content plug-in: it finds the
// plug-in's UI publisher by name, asks it once for the plug-in object (kept until the
// host stops, so the publisher is asked only once per host), reads its id, title and
// icon name and starts it with Notify(kAppStoreContentStartCode, 0, 0); later it shows
// and hides the plug-in's panel.
//
// Threads: any thread that is not one of the host's loops, or queue 1 itself: each call
// runs on the UI thread (queue 1) and waits for it.
#pragma once

#include <cstdint>
#include <string>

#include "kel_export.h"

namespace UI {
class IObject;
}

namespace kelhost {

struct AppStoreContentInfo {
  int id = 0;
  std::wstring title;
  std::wstring iconName;
  int notifyAnswer = 0;  // what Notify answered
};

// Starts the content plug-in whose UI publisher is registered under `publisherName`.
// False with a message in *error (nothing called on the plug-in) when no host runs, no
// UI publisher has that name, it is no IAppStoreContentProvider, or it answers no
// plug-in object.
KEL_HOST_API bool StartAppStoreContent(const std::string& publisherName,
                                       AppStoreContentInfo* info = nullptr,
                                       std::string* error = nullptr);
// Loads a plug-in library (LoadPlugin, HostControl.h), registering its publishers under
// `publisherName`, and starts its content as StartAppStoreContent does. False with a
// message in *error when either step fails.
KEL_HOST_API bool LoadAppStoreContent(const std::string& libraryPath,
                                      const std::string& publisherName,
                                      AppStoreContentInfo* info = nullptr,
                                      std::string* error = nullptr);
// Calls Notify on a started plug-in; answers what it answered (-1 when the plug-in was
// not started).
KEL_HOST_API int NotifyAppStoreContent(const std::string& publisherName,
                                       int code,
                                       intptr_t arg1 = 0,
                                       intptr_t arg2 = 0);
// Has a started plug-in make its panel in `parent` (null: the host main window's content
// area) and answers the panel's root; null when the plug-in was not started, there is
// no parent, or it made none.
KEL_HOST_API UI::IObject* ShowAppStoreContentPanel(const std::string& publisherName,
                                                   UI::IObject* parent = nullptr);
// Has a started plug-in destroy its panel; false when it was not started.
KEL_HOST_API bool HideAppStoreContentPanel(const std::string& publisherName);

}  // namespace kelhost
