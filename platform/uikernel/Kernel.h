// Inside the headless UI kernel: the object tree (Node and the ObjectT template that
// gives a node its interfaces), the name index, the windows that hold layouts, and the
// windowing calls the kernel makes.
//
// Threads: UI thread (queue 1) only, like the interfaces it implements; the control
// functions get there through kelhost::RunOnQueue.
#pragma once

#include <cstdint>
#include <cwchar>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/uikernel/control/UiKernelControl.h"
#include "uikernel/UIApplication.h"
#include "uikernel/UIObject.h"

namespace uik {

class Node;

// Every object of every loaded layout, by name. Lookups take no allocation: keys view
// the nodes' own id strings, which never change once a node is indexed. Each entry
// keeps the node's tree top and interface, so that a lookup from a tree's top reads
// no node at all.
class NameIndex {
 public:
  void Add(Node* node, UI::IObject* self);
  void Remove(Node* node);
  // The node moved into another tree.
  void Reroot(Node* node);
  // The first object named `name` in depth-first order under `ancestor` (excluded).
  UI::IObject* FindUnder(const Node* ancestor, std::wstring_view name) const;
  Node* FindNodeUnder(const Node* ancestor, std::wstring_view name) const;

 private:
  struct Entry {
    Node* node = nullptr;
    const Node* root = nullptr;
    UI::IObject* self = nullptr;
  };
  struct Slot {
    Entry first;
    std::vector<Entry> more;  // further objects of the same name
  };
  using Map = std::unordered_map<std::wstring_view, Slot>;
  const Entry* Find(const Node* ancestor, std::wstring_view name) const;
  // The slot of a node's name; end() for a node without a name or one not indexed.
  Map::iterator Locate(const Node* node);

  Map byName_;
};

// One object. A node owns its children.
class Node {
 public:
  Node(std::string kind, std::wstring id);
  virtual ~Node();
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;

  virtual UI::IObject* Self() = 0;
  virtual void Describe(kelui::ObjectInfo* info) {}
  // SetObjectPos changed the node's size.
  virtual void Resized(int width, int height) {}

  // Appends a child (taking it); the child must have no parent.
  void AppendChild(std::unique_ptr<Node> child);
  // Hands a child back to the caller; null when it is not a child.
  std::unique_ptr<Node> DetachChild(Node* child);
  bool IsAncestorOf(const Node* node) const;
  Node* Root() { return treeRoot; }
  // Offset of this node's origin in window coordinates.
  POINT WindowOrigin() const;
  // Sets the notify target of this node and all its descendants.
  void SetNotifyTree(UI::IMessage* target, int mapId);

  const std::string kind;
  const std::wstring id;
  Node* parent = nullptr;
  // On the root of a window's layout: the object with the keyboard focus (or null).
  Node* focus = nullptr;
  // The window messages the object was handed (UISendMessage), oldest first, bounded.
  std::vector<kelui::ObjectMessage> messages;
  Node* treeRoot = this;  // the top of the tree the node is in (itself when it has no parent)
  std::vector<std::unique_ptr<Node>> children;
  HWND window = nullptr;  // the window a window layout's root is loaded in
  RECT rect{};            // relative to the parent
  bool selfVisible = true;
  int zorder = 0;
  int configFlags = 0;
  UI::IMessage* notify = nullptr;
  int mapId = 0;
  bool forcePress = false;
  BYTE opacity = 255;
  int arrangeCount = 0;
  int updateCount = 0;
  bool showBkgColor = false;
  COLORREF bkgColor = 0;
  BYTE textureAlpha = 255;
};

// Node of an IObject (or an interface derived from it, a plug-in's control included)
// with the container and panel facets.
Node* NodeOf(UI::IMessage* object);
// Sets a node's own visibility; controls whose IsVisible changes by it are told
// (UI_MSG_CONTROL_VISIBLE).
void SetNodeVisible(Node* node, bool visible);
NameIndex& Names();
LRESULT DeliverNotify(Node* node, UI::UIMSG* msg);

template <class Base>
class ObjectT : public Base, public Node, public UI::IContainer, public UI::IPanel {
 public:
  ObjectT(std::string kind, std::wstring id) : Node(std::move(kind), std::move(id)) {
    Names().Add(this, this);
  }

  UI::IObject* Self() override { return this; }

  void* QueryInterface(const GUID& iid) override {
    if (iid == UI::IContainer::IID)
      return static_cast<UI::IContainer*>(this);
    if (iid == UI::IPanel::IID && (kind == "Panel" || kind == "Window"))
      return static_cast<UI::IPanel*>(this);
    return nullptr;
  }

  const wchar_t* GetId() override { return id.c_str(); }
  UI::IObject* FindDecendantUIObject(const wchar_t* name) override;
  UI::IWindowHost* FindDecendantOldControl(const wchar_t* name) override;
  HWND GetHWND() override { return Root()->window; }
  UI::IObject* GetParentUIObject() override { return parent ? parent->Self() : nullptr; }
  int GetChildCount() override { return static_cast<int>(children.size()); }
  UI::IObject* EnumChildObject(UI::IObject* prev) override;

  void SetVisible(bool visible, bool redraw) override { SetNodeVisible(this, visible); }
  bool IsVisible() override {
    for (const Node* n = this; n; n = n->parent) {
      if (!n->selfVisible)
        return false;
    }
    return true;
  }
  bool IsSelfVisible() override { return selfVisible; }
  void SetVisibleAndRedraw(bool visible) override {
    SetNodeVisible(this, visible);
    ++updateCount;
  }
  void UpdateObject(bool now) override { ++updateCount; }
  void UpdateObjectEx(const RECT* rects, int count, bool now) override {
    if (rects && count > 0)
      ++updateCount;
  }

  void GetRect(RECT* out, int flags) override;
  void SetObjectPos(const RECT* in, int flags) override;
  int GetWidth() override { return rect.right - rect.left; }
  int GetHeight() override { return rect.bottom - rect.top; }
  void GetClientRectInWindow(RECT* out) override { GetRect(out, UI::UI_POS_WINDOW); }

  void SetZorder(int value) override { zorder = value; }
  int GetZorder() override { return zorder; }
  void SetConfigFlags(int flags) override { configFlags = flags; }
  int GetConfigFlags() override { return configFlags; }
  bool MoveToContainer(UI::IObject* newParent) override;

  void SetNotify(UI::IMessage* target, int id) override {
    notify = target;
    mapId = id;
  }
  UI::IMessage* GetNotify() override { return notify; }
  LRESULT DoNotify(UI::UIMSG* msg) override { return DeliverNotify(this, msg); }

  void SetForcePress(bool press, bool redraw) override { forcePress = press; }
  bool IsForcePress() override { return forcePress; }
  void SetOpacity(BYTE value) override { opacity = value; }
  BYTE GetOpacity() override { return opacity; }

  void ArrageChild() override { ++arrangeCount; }

  void SetShowBkgColor(bool show) override { showBkgColor = show; }
  bool IsShowBkgColor() override { return showBkgColor; }
  void SetBkgColor(COLORREF color) override { bkgColor = color; }
  void SetTextureAlpha(BYTE alpha) override { textureAlpha = alpha; }
};

// Shared bodies of ObjectT (non-template, in Object.cpp).
UI::IObject* FindDescendant(Node* node, const wchar_t* name);
UI::IWindowHost* FindWindowHost(Node* node, const wchar_t* name);
UI::IObject* NextChild(Node* node, UI::IObject* prev);
void ReadRect(Node* node, RECT* out, int flags);
void WriteRect(Node* node, const RECT* in, int flags);
bool MoveNode(Node* node, UI::IObject* newParent);

template <class Base>
UI::IObject* ObjectT<Base>::FindDecendantUIObject(const wchar_t* name) {
  return FindDescendant(this, name);
}
template <class Base>
UI::IWindowHost* ObjectT<Base>::FindDecendantOldControl(const wchar_t* name) {
  return FindWindowHost(this, name);
}
template <class Base>
UI::IObject* ObjectT<Base>::EnumChildObject(UI::IObject* prev) {
  return NextChild(this, prev);
}
template <class Base>
void ObjectT<Base>::GetRect(RECT* out, int flags) {
  ReadRect(this, out, flags);
}
template <class Base>
void ObjectT<Base>::SetObjectPos(const RECT* in, int flags) {
  WriteRect(this, in, flags);
}
template <class Base>
bool ObjectT<Base>::MoveToContainer(UI::IObject* newParent) {
  return MoveNode(this, newParent);
}

using PlainObject = ObjectT<UI::IObject>;

// The kernel's object of a plug-in's control (UI::IControl). The control is the object's
// interface (Self); the node owns the control once it is in a tree and deletes it
// through do_delete_this when the node goes.
class ControlNode : public PlainObject {
 public:
  ControlNode(UI::IControl* control, std::string kind, std::wstring id);
  ~ControlNode() override;
  UI::IObject* Self() override { return control_; }
  static ControlNode* Of(UI::IControl* control) { return control->node_; }
  // The node is handed to a tree: from now on it owns the control.
  void TakeControl() { ownsControl_ = true; }
  bool OwnsControl() const { return ownsControl_; }
  UI::IControl* Control() { return control_; }
  // Hands the control a kernel message through its hook; answers its answer.
  LRESULT Send(UINT message, WPARAM wParam, LPARAM lParam);
  // Tells the control its new size (WM_SIZE, lParam height << 16 | width).
  void Resized(int width, int height) override;

  struct Prop {
    std::wstring name;  // attribute name: group prefix and property name
    int type = 0;
    std::wstring description;
    void* value = nullptr;
  };
  // Declared while `collecting` (UI_MSG_CONTROL_PROPS).
  bool collecting = false;
  std::vector<std::unique_ptr<UI::UIPropGroup>> groups;
  std::vector<Prop> props;

 private:
  UI::IControl* control_;
  bool ownsControl_ = false;
};

// Parsers of layout attribute values: a decimal int, a rectangle "l,t,r,b".
bool ParseInt(const char* text, int* out);
bool ParseRect(const char* text, RECT* rect);

// Makes a registered control for a layout element kind: created, its properties
// declared and filled from the attributes. Null with *error set when the kind is not
// registered, the creator fails or an attribute does not fit its property.
std::unique_ptr<Node> MakeControlNode(const std::string& kind,
                                      const std::wstring& id,
                                      const std::map<std::string, std::string>& attributes,
                                      std::string* error);

// Makes the node of a layout element kind; null for an unknown kind.
std::unique_ptr<Node> MakeNode(const std::string& kind,
                               std::wstring id,
                               const std::map<std::string, std::string>& attributes);

// Process-wide kernel state.
class Kernel {
 public:
  static Kernel& Get();

  NameIndex names;
  // Roots loaded into windows.
  struct WindowEntry {
    Node* root = nullptr;  // owned (deleted when the window goes)
    intptr_t previousProc = 0;
  };
  std::unordered_map<HWND, WindowEntry> windows;
  // Roots loaded as virtual child windows (owned by their parents).
  std::vector<Node*> virtualRoots;
  std::map<std::wstring, std::string> layoutTexts;  // set by the control header
  std::vector<kelui::WindowNotice> windowNotices;
  kelui::WindowingCalls calls;  // what the kernel uses to reach windows
  std::string lastLayoutError;
  bool callsOverridden = false;
  // Registered control classes by name.
  struct ControlClass {
    std::wstring group;
    GUID clsid{};
    UI::PFN_UIOBJECT_CREATE creator = nullptr;
  };
  std::map<std::wstring, ControlClass> controlClasses;
  // Kind and name given to the next control constructed (set while a creator runs).
  std::string pendingKind;
  std::wstring pendingId;
  int dpi = 96;
};

// Builds a layout's tree; null for an unknown layout or one that does not parse.
std::unique_ptr<Node> BuildLayout(const std::wstring& name, std::string* error);
// The folder of the layout files (beside the library).
std::string LayoutDirectory();
UI::IDUIImageBase* FindImage(const std::wstring& name);

// The application object answered by GetUIApplication.
UI::IUIApplication* Application();
// The animation service (Animate.cpp) and a description of its storyboards.
UI::IAnimate* AnimateService();
void DescribeStoryboards(std::vector<kelui::StoryboardInfo>* out);
// The window stand-in's functions, where the process has them.
kelui::WindowingCalls SystemWindowingCalls();

// Window layouts.
bool AttachWindowLayout(HWND window, std::unique_ptr<Node> root);
Node* WindowRootNode(HWND window);
void DropWindowLayout(HWND window);

}  // namespace uik
