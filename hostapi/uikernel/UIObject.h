// The UI kernel's object model: notifications (UIMSG, IMessage), the objects a layout
// is made of (IObject) and the facets some of them carry (containers, panels, the
// splitter, the window-host control, a window layout's root).
//
// Threads: UI thread (queue 1) only, for every call and every notification.
// Ownership: the kernel owns every object it made from a layout; callers borrow them
// until the layout is unloaded (UnloadVirtualChildWnd) or its window is destroyed, and
// never delete them. A notify target (IMessage) stays the caller's: the kernel only
// keeps the pointer, so a target must be cleared (SetNotify(nullptr, 0)) or its objects
// unloaded before it goes away. Texts answered by the kernel stay valid as long as
// their object lives.
#pragma once

#include <cstdint>

#include "kel_export.h"
#include "win32/WinTypes.h"
#include "win32/WinUser.h"

namespace UI {

class IMessage;
class IObject;

// Window message by which the kernel notifies a window: wParam points to the UIMSG,
// lParam is the UIMSG's lParam.
constexpr UINT UI_MSG_NOTIFY = 2304;
// Window message a plug-in window posts to itself to close (see CKelWindow).
constexpr UINT UI_MSG_CLOSE_REQUEST = 2305;
// Window message answered by the kernel with the root IObject* of the window's layout.
constexpr UINT UI_MSG_GETROOTOBJECT = 2308;
// Window message the kernel sends to a window whose layout was (re)loaded.
constexpr UINT UI_MSG_LAYOUT_LOADED = 2312;

// A notification: message number (always UI_MSG_NOTIFY), the sending object, the
// notification code and two code-specific words. Built by the sender on its stack;
// receivers read it during the call only.
struct UIMSG {
  UINT message = UI_MSG_NOTIFY;
  IMessage* sender = nullptr;
  UINT code = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
};

// The base of everything that receives notifications: plug-in objects that are notify
// targets derive from it and override ProcessUIMessage; every kernel object is one too.
class KEL_IFACE IMessage {
 public:
  virtual ~IMessage();
  // A notification for this target; mapId is what SetNotify was given. Answers what
  // the code asks for (0 when unhandled).
  virtual LRESULT ProcessUIMessage(UIMSG* msg, int mapId);
  // The facet of this object for an interface id (a GUID of the kernel or Widgetry
  // headers); null when it has none. The answer is borrowed like the object itself.
  virtual void* QueryInterface(const GUID& iid);
};

// Flag of IObject::SetObjectPos and GetRect: the rectangle is in window coordinates
// (otherwise relative to the parent object).
constexpr int UI_POS_WINDOW = 8;

class IWindowHost;

// One object of a layout tree. Names are the layout's "id" attributes.
class KEL_IFACE IObject : public IMessage {
 public:
  ~IObject() override;

  // The object's name (its id in the layout); never null, empty when it has none.
  virtual const wchar_t* GetId() = 0;
  // The first descendant (depth first, in child order) with this exact name; null for
  // a null name or none.
  virtual IObject* FindDecendantUIObject(const wchar_t* name) = 0;
  // The first descendant window-host control with this exact name; null when none.
  virtual IWindowHost* FindDecendantOldControl(const wchar_t* name) = 0;
  // The window the object's layout lives in (null for a layout not bound to a window).
  virtual HWND GetHWND() = 0;
  virtual IObject* GetParentUIObject() = 0;
  virtual int GetChildCount() = 0;
  // The child after prev in child order (the first when prev is null); null at the end
  // or when prev is not a child of this object.
  virtual IObject* EnumChildObject(IObject* prev) = 0;

  // Visibility: SetVisible sets the object's own flag; IsSelfVisible reads it;
  // IsVisible is true when the object and all its ancestors are visible.
  virtual void SetVisible(bool visible, bool redraw) = 0;
  virtual bool IsVisible() = 0;
  virtual bool IsSelfVisible() = 0;
  virtual void SetVisibleAndRedraw(bool visible) = 0;
  virtual void UpdateObject(bool now) = 0;
  // Redraws parts of the object: count rectangles in the object's coordinates (null or
  // a count of 0: nothing).
  virtual void UpdateObjectEx(const RECT* rects, int count, bool now) = 0;

  // Geometry. GetRect answers the rectangle relative to the parent, or in window
  // coordinates with UI_POS_WINDOW; SetObjectPos sets it the same way.
  virtual void GetRect(RECT* rect, int flags) = 0;
  virtual void SetObjectPos(const RECT* rect, int flags) = 0;
  virtual int GetWidth() = 0;
  virtual int GetHeight() = 0;
  // The client rectangle (the rectangle without borders) in window coordinates.
  virtual void GetClientRectInWindow(RECT* rect) = 0;

  // Drawing order among siblings (lower first); 0 by default.
  virtual void SetZorder(int zorder) = 0;
  virtual int GetZorder() = 0;
  // Layout configuration flags (callers use 10 and 64); the kernel keeps the value.
  virtual void SetConfigFlags(int flags) = 0;
  virtual int GetConfigFlags() = 0;
  // Moves the object under another container, as its last child; false for a null
  // parent, the object itself or one of its descendants.
  virtual bool MoveToContainer(IObject* newParent) = 0;

  // The target that gets this object's notifications (null: the object's window, as
  // message UI_MSG_NOTIFY), and the map id passed along with them.
  virtual void SetNotify(IMessage* target, int mapId) = 0;
  virtual IMessage* GetNotify() = 0;
  // Delivers msg (its sender set to this object) to the notify target, synchronously.
  virtual LRESULT DoNotify(UIMSG* msg) = 0;

  virtual void SetForcePress(bool press, bool redraw) = 0;
  virtual bool IsForcePress() = 0;
  virtual void SetOpacity(BYTE opacity) = 0;
  virtual BYTE GetOpacity() = 0;
};

// A facet answered by QueryInterface; T::IID names it.
template <class T>
T* QueryUIInterface(IMessage* object) {
  return object ? static_cast<T*>(object->QueryInterface(T::IID)) : nullptr;
}

// Facet of every object that holds children.
class KEL_IFACE IContainer {
 public:
  static constexpr GUID IID = {0x5B0B4C11,
                               0x3F6A,
                               0x4C0E,
                               {0x9A, 0x21, 0x6E, 0x1D, 0x30, 0x7C, 0x41, 0x01}};
  virtual ~IContainer();
  // Lays the children out again (the stand-in counts the calls).
  virtual void ArrageChild() = 0;
};

// Facet of a panel: background colour and texture.
class KEL_IFACE IPanel {
 public:
  static constexpr GUID IID = {0x5B0B4C11,
                               0x3F6A,
                               0x4C0E,
                               {0x9A, 0x21, 0x6E, 0x1D, 0x30, 0x7C, 0x41, 0x02}};
  virtual ~IPanel();
  virtual void SetShowBkgColor(bool show) = 0;
  virtual bool IsShowBkgColor() = 0;
  virtual void SetBkgColor(COLORREF color) = 0;
  virtual void SetTextureAlpha(BYTE alpha) = 0;
};

// Facet of a splitter bar: it resizes the control bound to its left. Dragging it
// notifies UI_NM_SPLITTER_MOVED.
class KEL_IFACE ISplitterBar {
 public:
  static constexpr GUID IID = {0x5B0B4C11,
                               0x3F6A,
                               0x4C0E,
                               {0x9A, 0x21, 0x6E, 0x1D, 0x30, 0x7C, 0x41, 0x03}};
  virtual ~ISplitterBar();
  virtual void BindLeftControl(IObject* left) = 0;
  virtual void UnbindLeftControl() = 0;
  virtual IObject* GetLeftControl() = 0;
  virtual void SetDraggable(bool draggable) = 0;
  virtual bool IsDraggable() = 0;
  // Distance between the left control's right edge and the bar's left edge.
  virtual int GetLeftOffset() = 0;
};
constexpr UINT UI_NM_SPLITTER_MOVED = 0x0930EE87;

// A window-host ("old") control: a layout object that holds a foreign child window.
class KEL_IFACE IWindowHost {
 public:
  static constexpr GUID IID = {0x5B0B4C11,
                               0x3F6A,
                               0x4C0E,
                               {0x9A, 0x21, 0x6E, 0x1D, 0x30, 0x7C, 0x41, 0x04}};
  virtual ~IWindowHost();
  // The held window; null when none.
  virtual HWND GetHostWnd() = 0;
  // Hides the control and its window.
  virtual void Hide() = 0;
  // Lets the held window go (it is not destroyed).
  virtual void Detach() = 0;
  // Takes a window to hold; flags 0.
  virtual bool Attach(HWND window, int flags) = 0;
  // Places the held window on the control's rectangle.
  virtual void SetHostWnd(HWND window) = 0;
  // Shows the control and its window.
  virtual void Show() = 0;
  // The layout object of the control.
  virtual IObject* GetObject() = 0;
};

// Facet of a window layout's root.
class KEL_IFACE IWindowBase {
 public:
  static constexpr GUID IID = {0x5B0B4C11,
                               0x3F6A,
                               0x4C0E,
                               {0x9A, 0x21, 0x6E, 0x1D, 0x30, 0x7C, 0x41, 0x05}};
  virtual ~IWindowBase();
  virtual void SetDroppable(bool droppable) = 0;
  virtual bool IsDroppable() = 0;
  virtual void SetPressObj(IObject* object) = 0;
  virtual IObject* GetPressObj() = 0;
  // The object of the layout that has the keyboard focus (null: none). An object of
  // another layout is refused; the focus is let go when its object goes away.
  virtual void SetFocusObject(IObject* object) = 0;
  virtual IObject* GetFocusObject() = 0;
};

// Hands a window message to one object of a layout (a list lays itself out again on
// WM_SIZE); answers 0, or for a plug-in's control (UIControl.h) what its message hook
// answered. Null or a foreign object: nothing.
KEL_HOST_API LRESULT UISendMessage(IMessage* target, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace UI

// The unqualified names plug-in code uses.
using UI::IContainer;
using UI::IObject;
using UI::IPanel;
using UI::IWindowBase;
