// Control classes that plug-ins add to the UI kernel: a plug-in derives its control
// from UI::IControl, registers a creator under a class name with
// IUIApplication::RegisterUIObjectCreateData, and every layout element of that name then
// becomes one such control. The kernel talks to a control through kernel messages
// (UI_MSG_CONTROL_*) handed to its message hook virtualProcessMessage.
//
// Threads: UI thread (queue 1) only, for every call, every creator run and every
// kernel message.
// Ownership: the creator makes the control (normally as UIObjCreator<T>); once a layout
// holds it, the kernel owns it and deletes it with the layout (UnloadVirtualChildWnd or
// the window's destruction) through do_delete_this, which for UIObjCreator<T> first
// sends UI_MSG_CONTROL_DESTROY and then deletes the object. A control whose creator
// failed is deleted by the creator. Property values bound with CreateUIProp stay the
// control's (the kernel only writes through the pointer while the layout is built).
#pragma once

#include "kel_export.h"
#include "uikernel/UIObject.h"

namespace uik {
class ControlNode;
}

namespace UI {

class IUIApplication;

// Kernel messages to controls (UIMSG::message; sender the control).
// Sent by a creator once the control exists; wParam the UI application. A negative
// answer makes the creator drop the control.
constexpr UINT UI_MSG_CONTROL_CREATE = 0x8C4229E;
// Sent by UIObjCreator<T> just before the control is destroyed.
constexpr UINT UI_MSG_CONTROL_DESTROY = 0x8C4229F;
// The control's visibility (IsVisible) changed, by its own flag or an ancestor's;
// wParam 1 when now visible, else 0.
constexpr UINT UI_MSG_CONTROL_VISIBLE = 0x8D62396;
// Sent after creation while a layout is built: the control declares its properties
// (CreateGroupProp, CreateUIProp); the kernel then fills them from the element's
// attributes.
constexpr UINT UI_MSG_CONTROL_PROPS = 0x8C5A74F;

// Besides these, a control gets WM_SIZE (5; lParam height << 16 | width) when
// SetObjectPos changes its size.

// Property types of CreateUIProp and the C++ type the value pointer points to.
// Rectangle: RECT*, attribute text "l,t,r,b".
constexpr int UI_PROP_RECT = 2;
// Switch: bool*, attribute text "1"/"0" or "true"/"false".
constexpr int UI_PROP_BOOL = 3;

// A property group of a control (opaque; valid while the control lives).
class UIPropGroup;

class KEL_IFACE IControl : public IObject {
 public:
  IControl();
  // A copy is a new control on its own (not in any layout, no name): the kernel's object
  // is never shared. Assignment leaves the kernel's object as it is.
  IControl(const IControl& other);
  IControl& operator=(const IControl& other);
  ~IControl() override;

  // The base creation step of a control class; `compatible` and `flags` are kept for
  // derived classes and not read. Answers 0.
  long CreateImpl(IControl* compatible, long flags);

  // The control's message hook: every kernel message and every notification for which
  // the control is a notify target arrives here. Derived classes override it (usually
  // calling their own map, then IControl::nvProcessMessage). Answers non-zero when
  // handled.
  virtual LRESULT virtualProcessMessage(UIMSG* msg, int mapId, bool hook);
  // The base map: handles nothing, answers 0 (0 also for a null message).
  LRESULT nvProcessMessage(UIMSG* msg, int mapId, bool hook);
  // Deletes the control; the kernel calls it when the control's layout goes.
  virtual void do_delete_this();

  // Bookkeeping of the message being handled (null outside a message).
  UIMSG* GetCurMsg();
  void SetCurMsg(UIMSG* msg);
  void SetMsgHandled(bool handled);
  bool IsMsgHandled();
  // Message hooks installed on the control; the kernel installs none, so 0.
  LRESULT DoHook(UIMSG* msg, int mapId);

  // Properties, declared while UI_MSG_CONTROL_PROPS is handled. A group's name is the
  // prefix of its properties' attribute names (group "cef." and property "osr" read the
  // attribute "cef.osr"); a group under a parent prefixes the parent's name. Null for a
  // null or empty name, or outside UI_MSG_CONTROL_PROPS.
  UIPropGroup* CreateGroupProp(const wchar_t* name, UIPropGroup* parent, bool enabled);
  // Binds the attribute group-name + name to *value of the type's C++ type. False for a
  // null name or value, an unknown type, or outside UI_MSG_CONTROL_PROPS. The
  // description is copied.
  bool CreateUIProp(UIPropGroup* group,
                    const wchar_t* name,
                    int type,
                    const wchar_t* description,
                    void* value);

  // IMessage: notifications go to virtualProcessMessage (no hook).
  LRESULT ProcessUIMessage(UIMSG* msg, int mapId) override;
  void* QueryInterface(const GUID& iid) override;

  // IObject, carried out by the kernel's object of this control.
  const wchar_t* GetId() override;
  IObject* FindDecendantUIObject(const wchar_t* name) override;
  IWindowHost* FindDecendantOldControl(const wchar_t* name) override;
  HWND GetHWND() override;
  IObject* GetParentUIObject() override;
  int GetChildCount() override;
  IObject* EnumChildObject(IObject* prev) override;
  void SetVisible(bool visible, bool redraw) override;
  bool IsVisible() override;
  bool IsSelfVisible() override;
  void SetVisibleAndRedraw(bool visible) override;
  void UpdateObject(bool now) override;
  void UpdateObjectEx(const RECT* rects, int count, bool now) override;
  void GetRect(RECT* rect, int flags) override;
  void SetObjectPos(const RECT* rect, int flags) override;
  int GetWidth() override;
  int GetHeight() override;
  void GetClientRectInWindow(RECT* rect) override;
  void SetZorder(int zorder) override;
  int GetZorder() override;
  void SetConfigFlags(int flags) override;
  int GetConfigFlags() override;
  bool MoveToContainer(IObject* newParent) override;
  void SetNotify(IMessage* target, int mapId) override;
  IMessage* GetNotify() override;
  LRESULT DoNotify(UIMSG* msg) override;
  void SetForcePress(bool press, bool redraw) override;
  bool IsForcePress() override;
  void SetOpacity(BYTE opacity) override;
  BYTE GetOpacity() override;

 private:
  friend class uik::ControlNode;
  uik::ControlNode* node_ = nullptr;  // owns this control once a layout holds it
  UIMSG* curMsg_ = nullptr;
  bool msgHandled_ = false;
};

// The object the kernel's creators make: a T that sends UI_MSG_CONTROL_DESTROY before it
// is destroyed and deletes itself in do_delete_this.
template <class T>
class UIObjCreator : public T {
 public:
  ~UIObjCreator() override { UISendMessage(this, UI_MSG_CONTROL_DESTROY, 0, 0); }
  void do_delete_this() override { delete this; }
};

// A creator: makes a control into *out and answers 0 (*out left null on failure).
typedef long (*PFN_UIOBJECT_CREATE)(IUIApplication* app, IControl** out, long flags);

// A creator made from a control class's static CreateInstance(app, T** out, long).
template <class T>
long CreateUIObjectOf(IUIApplication* app, IControl** out, long flags) {
  T* made = nullptr;
  const long result = T::CreateInstance(app, &made, flags);
  if (out)
    *out = made;
  return result;
}

}  // namespace UI

using UI::IControl;
