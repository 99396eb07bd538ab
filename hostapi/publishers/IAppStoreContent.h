// Content plug-ins of the host's app store: a plug-in whose UI publisher hands the app
// store an IAppStoreContentPlugin, which the store shows as one of its applications.
//
// The store finds the plug-in's UI publisher by name, casts it to
// IAppStoreContentProvider with dynamic_cast and asks it for the plug-in object; it
// then reads the plug-in's id, title and icon, notifies it with
// kAppStoreContentStartCode once the store is ready for it, and brackets the plug-in's
// panel with CreatePanel and DestroyPanel.
//
// Threads: UI thread (queue 1) only. Ownership: the plug-in owns the plug-in object
// (it lives as long as the library) and the texts it answers; the store borrows them.
// Declaration order is slot order.
#pragma once

#include <cstdint>

#include "framework/KelFrameworkV2.h"

namespace UI {
class IObject;
}

// The code of IAppStoreContentPlugin::Notify by which the store starts a plug-in.
constexpr int kAppStoreContentStartCode = 0x0A1581A4;

class KEL_IFACE IAppStoreContentPlugin {
 public:
  virtual ~IAppStoreContentPlugin();
  virtual int GetId() = 0;
  // The application's title and the name of its icon (wide, UTF-16 units); valid while
  // the plug-in is loaded.
  virtual const wchar_t* GetTitle() = 0;
  virtual const wchar_t* GetIconName() = 0;
  // Not used by the store; answers 0.
  virtual int Reserved() = 0;
  // Makes the panel in the store's content object `parent` (on the first call) and
  // answers its root; null when it could not be made.
  virtual UI::IObject* CreatePanel(UI::IObject* parent) = 0;
  virtual void DestroyPanel() = 0;
  // A notification from the store; the two arguments are the code's.
  virtual int Notify(int code, intptr_t arg1, intptr_t arg2) = 0;
};

// The UI publisher of a content plug-in. Its first own operation answers the plug-in
// object (never null).
class KEL_IFACE IAppStoreContentProvider : public kel::KelUIPublisherV2 {
 public:
  ~IAppStoreContentProvider() override;
  virtual IAppStoreContentPlugin* GetAppPlugin() = 0;
};
