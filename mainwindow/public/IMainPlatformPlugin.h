// The plug-in interfaces of the main window: every page a plug-in shows in the content
// area is a content plug-in, and a page reached from the left side bar brings a side-bar
// plug-in with it. Plug-ins in other libraries implement them, so declaration order is
// slot order and must not change.
//
// Threads: the platform calls every operation on the UI thread (queue 1). Ownership:
// the content manager holds one reference (AddRef) on each registered content plug-in
// and drops it (Release) when the plug-in is unregistered or the platform stops; the
// side-bar manager takes no reference. Static plug-ins answer AddRef 1 and Release 0.
#pragma once

#include <cstdint>

#include "kel_export.h"
#include "win32/WinTypes.h"

namespace UI {
class IObject;
class IListItemBase;  // widgetry/ListCtrl.h
}  // namespace UI
using UI::IListItemBase;

namespace kel {

class IMainLeftSidePlugin;

class KEL_IFACE IMainPlatformPluginBase {
 public:
  virtual ~IMainPlatformPluginBase();
  virtual int AddRef() = 0;
  virtual int Release() = 0;
  // 4 for side-bar plug-ins, 0 for content plug-ins.
  virtual int GetPluginKind() = 0;
  // A message from the platform or the host; the answer may be a pointer.
  virtual intptr_t Notify(int msg, intptr_t wparam, intptr_t lparam) = 0;
};

// Content types and placements of a content plug-in.
constexpr int kContentTypeDirectUi = 0;
constexpr int kContentTypeChildWnd = 1;
constexpr int kPlacementLeftSide = 1;
constexpr int kPlacementChat = 2;
constexpr int kPlacementEmptyChat = 3;

// Messages the content manager sends to content plug-ins.
constexpr int kNotifyChatPageActivating = 0x09AA645F;  // answer: its recent-contact item or null
constexpr int kNotifyChatEntryClicked = 0x09D7B61E;

class KEL_IFACE IMainContentPlugin : public IMainPlatformPluginBase {
 public:
  virtual ~IMainContentPlugin();
  // Also the id of its side-bar item.
  virtual int GetId() = 0;
  virtual void SetId(int id) = 0;
  // The key of its side-bar entry; borrowed, valid while the plug-in is registered.
  virtual const wchar_t* GetKey() = 0;
  virtual const wchar_t* GetTitle() = 0;
  virtual int GetContentType() = 0;
  virtual int GetPlacement() = 0;
  // Its side-bar plug-in when the placement is kPlacementLeftSide, else null.
  virtual IMainLeftSidePlugin* GetLeftSidePlugin() = 0;
  // Destroys the page and what belongs to it.
  virtual void UnInitialize() = 0;
  virtual void OnActivate() = 0;
  virtual void OnDeactivate() = 0;
};

// Content type 0: the page is a UI-kernel object under the given container, created
// on the first call and the same object afterwards.
class KEL_IFACE IMainDirectUiContentPlugin : public IMainContentPlugin {
 public:
  virtual ~IMainDirectUiContentPlugin();
  virtual UI::IObject* CreateContent(UI::IObject* parent) = 0;
};

// Content type 1: the page is a child window of the main window.
class KEL_IFACE IMainChildWndContentPlugin : public IMainContentPlugin {
 public:
  virtual ~IMainChildWndContentPlugin();
  virtual HWND CreateContent(HWND parent) = 0;
};

// Images a side-bar plug-in answers by state.
constexpr int kSideImageSmallNormal = 0;
constexpr int kSideImageSmallSelected = 1;
constexpr int kSideImageBigNormal = 2;
constexpr int kSideImageBigSelected = 3;

// Messages the side-bar manager sends to side-bar plug-ins.
constexpr int kNotifyCreateListItem = 100;  // wparam: the side-bar list; answer: an item or null
constexpr int kNotifyItemClicked = 2;

class KEL_IFACE IMainLeftSidePlugin : public IMainPlatformPluginBase {
 public:
  virtual ~IMainLeftSidePlugin();
  // The content plug-in whose page this entry shows (its id, key and title are the entry's).
  virtual IMainContentPlugin* GetContentPlugin() = 0;
  // 0: GetImage answers HBITMAPs; otherwise IDUIImageBase pointers.
  virtual int GetImageType() = 0;
  virtual void* GetImage(int state) = 0;
  virtual void SetListItem(IListItemBase** item) = 0;
  // Its item was removed, or the platform is stopping.
  virtual void OnDetached() = 0;
  // Called at registration with true preset; leaving false means no item.
  virtual void QueryVisible(bool* visible) = 0;
  virtual void OnUnregister() = 0;
};

}  // namespace kel
