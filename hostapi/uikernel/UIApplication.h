// The UI kernel's application object, its resources (layouts and images) and the
// exported entry that answers the application.
//
// Threads: UI thread (queue 1) only.
// Ownership: the kernel owns the application, the resources, every image and every
// object made from a layout; callers borrow them. A layout tree lives until
// UnloadVirtualChildWnd (virtual child windows) or until its window is destroyed
// (window layouts). Names passed in are copied.
#pragma once

#include "kel_export.h"
#include "uikernel/UIAnimate.h"
#include "uikernel/UIControl.h"
#include "uikernel/UIObject.h"
#include "win32/WinTypes.h"

namespace UI {

// Resource type of images.
constexpr int UI_RES_IMAGE = 101;

// An image of the kernel's resources.
class KEL_IFACE IDUIImageBase {
 public:
  virtual ~IDUIImageBase();
  virtual const wchar_t* GetName() = 0;
  virtual int GetWidth() = 0;
  virtual int GetHeight() = 0;
};

class KEL_IFACE IDUIRes {
 public:
  virtual ~IDUIRes();
  // Loads a window layout into a window and subclasses it so that message
  // UI_MSG_GETROOTOBJECT answers the root. True with *root set on success; false
  // (and *root null) for a null argument, an unknown layout, a layout that does not
  // parse, or a window that already holds a layout.
  virtual bool LoadWindowLayout(const wchar_t* name, HWND window, IObject** root) = 0;
  // An image by name and resource type (UI_RES_IMAGE); null for an unknown name or
  // another type.
  virtual IDUIImageBase* GetImageRes(const wchar_t* name, int type) = 0;
};

class KEL_IFACE IUIApplication {
 public:
  virtual ~IUIApplication();
  virtual IDUIRes* GetDUIRes() = 0;
  // Loads a layout as a virtual child window: its root becomes the last child of
  // parent, and every object of the layout notifies msgTarget (when not null).
  // Answers the root; null for a null parent, an unknown layout or one that does not
  // parse.
  virtual IObject* LoadVirtualChildWnd(IObject* parent,
                                       const wchar_t* layout,
                                       IMessage* msgTarget) = 0;
  // Removes a root made by LoadVirtualChildWnd from its parent and deletes its tree;
  // false for anything else.
  virtual bool UnloadVirtualChildWnd(IObject* root) = 0;
  // Registers a control class: every layout element named `name` is then made by
  // `creator` (see UIControl.h). `group` (the class's group in designers) and `clsid`
  // are kept. A name registered again gets the new creator. False for a null or empty
  // name, a null creator, or the name of one of the kernel's own kinds.
  virtual bool RegisterUIObjectCreateData(const wchar_t* name,
                                          const wchar_t* group,
                                          const GUID& clsid,
                                          PFN_UIOBJECT_CREATE creator) = 0;
  // The animation service (uikernel/UIAnimate.h); the kernel's, never null.
  virtual IAnimate* GetAnimate() = 0;
};

}  // namespace UI

using UI::IDUIImageBase;
using UI::IDUIRes;

// Exported by libKelUiKernel.so ("KelUiKernel.dll"): the process's UI application.
typedef UI::IUIApplication* (*PFN_GetUIApplication)();
KEL_PLUGIN_EXPORT UI::IUIApplication* GetUIApplication();
// The screen's dots per inch as the UI kernel draws at: 96 unless the control header set
// another value. UI thread.
KEL_PLUGIN_EXPORT int GetDpi();
