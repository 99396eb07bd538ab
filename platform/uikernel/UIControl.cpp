// Plug-in control classes: registration, creation from layouts, the kernel's object
// behind UI::IControl, kernel messages and properties; also the DPI answer.
#include "uikernel/UIControl.h"

#include <cstring>

#include "platform/uikernel/Kernel.h"
#include "toolkit/TextConv.h"

namespace UI {

// A property group: its full prefix.
class UIPropGroup {
 public:
  // The text arrives complete, with the parent groups' prefixes already in front, so resolving a
  // property name needs no walk up the groups.
  explicit UIPropGroup(std::wstring prefixText) : prefix(std::move(prefixText)) {}
  const std::wstring prefix;
};

}  // namespace UI

namespace uik {

// Runs from inside the IControl constructors, while the control is still being built. The pointer
// may therefore only be stored and indexed here; a virtual call on it would not reach the
// plug-in's class yet.
ControlNode::ControlNode(UI::IControl* control, std::string kind, std::wstring id)
    : PlainObject(std::move(kind), std::move(id)), control_(control) {
  // Indexed under the control, the interface callers hold.
  Names().Remove(this);
  Names().Add(this, control_);
}

// Deletion can start at either end, and ownsControl_ decides which side deletes the other. When
// the node goes first it deletes the control, whose destructor sees OwnsControl() and leaves the
// node alone; otherwise the control is already being destroyed and must not be deleted again.
ControlNode::~ControlNode() {
  if (!ownsControl_)
    return;  // the control is deleting this node
  // The control may still call its object while it handles UI_MSG_CONTROL_DESTROY: the
  // node stays whole until the control is gone.
  control_->do_delete_this();
}

// Goes straight to the control's own handler and returns its answer; the notify target is not
// involved. The message lives on the stack, so a control must not keep its address after
// returning.
LRESULT ControlNode::Send(UINT message, WPARAM wParam, LPARAM lParam) {
  UI::UIMSG msg;
  msg.message = message;
  msg.sender = control_;
  msg.wParam = wParam;
  msg.lParam = lParam;
  return control_->virtualProcessMessage(&msg, 0, false);
}

void ControlNode::Resized(int width, int height) {
  constexpr UINT kSize = 0x0005;  // WM_SIZE
  // Width goes in the low word and height in the high word: 300 by 200 gives 0x00C8012C. The masks
  // keep a negative or oversized width from spilling into the height.
  const LPARAM size = static_cast<LPARAM>((static_cast<uint32_t>(height & 0xFFFF) << 16) |
                                          static_cast<uint32_t>(width & 0xFFFF));
  Send(kSize, 0, size);
}

namespace {

// One hidden ancestor is enough to hide a node, so the walk goes up to the root and stops at the
// first hidden one.
bool NodeVisible(const Node* node) {
  for (const Node* n = node; n; n = n->parent) {
    if (!n->selfVisible)
      return false;
  }
  return true;
}

// The node itself is included and comes before its descendants. Nodes that are no controls are
// passed over, but their children are still searched.
void CollectControls(Node* node, std::vector<ControlNode*>* out) {
  if (auto* control = dynamic_cast<ControlNode*>(node))
    out->push_back(control);
  for (auto& child : node->children)
    CollectControls(child.get(), out);
}

// Only these exact lower-case spellings count. With anything else the target keeps its old value
// and the caller reports the error.
bool ParseSwitch(const std::string& text, bool* out) {
  if (text == "1" || text == "true") {
    *out = true;
    return true;
  }
  if (text == "0" || text == "false") {
    *out = false;
    return true;
  }
  return false;
}

}  // namespace

void SetNodeVisible(Node* node, bool visible) {
  if (node->selfVisible == visible)
    return;
  // The effective visibility of each control has to be recorded before the flag changes, since
  // only a comparison shows who is affected. Showing a panel whose child is hidden itself, for
  // instance, sends nothing to that child.
  std::vector<ControlNode*> controls;
  CollectControls(node, &controls);
  std::vector<bool> before;
  before.reserve(controls.size());
  for (ControlNode* control : controls)
    before.push_back(NodeVisible(control));
  node->selfVisible = visible;
  for (size_t i = 0; i < controls.size(); ++i) {
    const bool now = NodeVisible(controls[i]);
    if (now != before[i])
      controls[i]->Send(UI::UI_MSG_CONTROL_VISIBLE, now ? 1 : 0, 0);
  }
}

std::unique_ptr<Node> MakeControlNode(const std::string& kind,
                                      const std::wstring& id,
                                      const std::map<std::string, std::string>& attributes,
                                      std::string* error) {
  Kernel& kernel = Kernel::Get();
  // An element name is a control only if a plug-in class was registered under exactly that name.
  auto found = kernel.controlClasses.find(Utf8ToWide(kind.c_str()));
  if (found == kernel.controlClasses.end()) {
    *error = "unknown element <" + kind + ">";
    return nullptr;
  }
  // The creator takes no kind or id, so they are left in the kernel for the IControl constructor
  // to pick up. They are cleared straight afterwards, so that a control constructed outside a
  // layout does not inherit them.
  kernel.pendingKind = kind;
  kernel.pendingId = id;
  UI::IControl* control = nullptr;
  const long result = found->second.creator(Application(), &control, 0);
  kernel.pendingKind.clear();
  kernel.pendingId.clear();
  ControlNode* raw = control ? ControlNode::Of(control) : nullptr;
  // A creator may report success without a control, or hand one out along with a failure; both
  // count as failures. A control deleted here takes its node along, because TakeControl has not
  // been called yet.
  if (result < 0 || !raw) {
    if (control)
      control->do_delete_this();
    *error = "control <" + kind + "> was not created";
    return nullptr;
  }
  // Ownership turns round here: the node now owns the control and the unique_ptr owns the node.
  // This must come before any early return, so that dropping the node deletes the control too.
  raw->TakeControl();
  std::unique_ptr<Node> node(raw);
  // Properties can be declared only while this flag is set, that is, during the control's answer
  // to UI_MSG_CONTROL_PROPS.
  raw->collecting = true;
  raw->Send(UI::UI_MSG_CONTROL_PROPS, 0, 0);
  raw->collecting = false;
  // The loop follows the declared properties, not the attributes: a property without an attribute
  // keeps the value the control gave it, and an attribute no property matches is not reported
  // here.
  for (const ControlNode::Prop& prop : raw->props) {
    auto value = attributes.find(WideToUtf8(prop.name.c_str()));
    if (value == attributes.end())
      continue;
    bool ok = false;
    // The value is written straight through the pointer the control declared, so the declared type
    // must match the variable behind it. CreateUIProp accepts just these two types.
    if (prop.type == UI::UI_PROP_BOOL)
      ok = ParseSwitch(value->second, static_cast<bool*>(prop.value));
    else if (prop.type == UI::UI_PROP_RECT)
      ok = ParseRect(value->second.c_str(), static_cast<RECT*>(prop.value));
    if (!ok) {
      *error = "bad " + value->first + " \"" + value->second + "\" on <" + kind + ">";
      return nullptr;  // deletes the control
    }
  }
  return node;
}

}  // namespace uik

namespace UI {

namespace {

// The object methods further down are forwarders through this conversion: the node, not the
// control, answers for id, tree, place and visibility.
uik::PlainObject* Obj(uik::ControlNode* node) {
  return node;
}

}  // namespace

// Kind and id are empty when the control is constructed outside MakeControlNode.
IControl::IControl() {
  uik::Kernel& kernel = uik::Kernel::Get();
  node_ = new uik::ControlNode(this, kernel.pendingKind, kernel.pendingId);
}

// A copy gets a node of its own with the same kind but no id. Sharing the node would leave two
// destructors dealing with one object.
IControl::IControl(const IControl& other) : IObject(other) {
  node_ = new uik::ControlNode(this, other.node_ ? other.node_->kind : std::string(), L"");
}

// Deliberately copies nothing: each control stays tied to the node it was constructed with.
IControl& IControl::operator=(const IControl&) {
  return *this;
}

IControl::~IControl() {
  // A control never held by a layout takes its object along; otherwise the object is
  // the one deleting this control.
  if (!node_->OwnsControl())
    delete node_;
}

long IControl::CreateImpl(IControl*, long) {
  return 0;
}

LRESULT IControl::virtualProcessMessage(UIMSG* msg, int mapId, bool hook) {
  return nvProcessMessage(msg, mapId, hook);
}

LRESULT IControl::nvProcessMessage(UIMSG*, int, bool) {
  return 0;
}

// The control must have been created with new, and the caller must not touch it afterwards.
void IControl::do_delete_this() {
  delete this;
}

UIMSG* IControl::GetCurMsg() {
  return curMsg_;
}
void IControl::SetCurMsg(UIMSG* msg) {
  curMsg_ = msg;
}
void IControl::SetMsgHandled(bool handled) {
  msgHandled_ = handled;
}
bool IControl::IsMsgHandled() {
  return msgHandled_;
}
LRESULT IControl::DoHook(UIMSG*, int) {
  return 0;
}

// The node owns the group. The pointer returned stays good while more groups are added, because
// the vector holds pointers and the groups themselves do not move.
UIPropGroup* IControl::CreateGroupProp(const wchar_t* name, UIPropGroup* parent, bool) {
  if (!node_ || !node_->collecting || !name || !*name)
    return nullptr;
  std::wstring prefix = parent ? parent->prefix : std::wstring();
  // Names are joined without a separator, so a group has to bring its own: "a." with a child "b."
  // gives "a.b.".
  prefix += name;
  node_->groups.push_back(std::make_unique<UIPropGroup>(std::move(prefix)));
  return node_->groups.back().get();
}

// Only records the declaration; MakeControlNode fills the variable once the message has returned.
// The variable must therefore outlive this call, which a member of the control does and a local of
// the handler does not.
bool IControl::CreateUIProp(UIPropGroup* group,
                            const wchar_t* name,
                            int type,
                            const wchar_t* description,
                            void* value) {
  if (!node_ || !node_->collecting || !name || !*name || !value ||
      (type != UI_PROP_BOOL && type != UI_PROP_RECT))
    return false;
  uik::ControlNode::Prop prop;
  prop.name = (group ? group->prefix : std::wstring()) + name;
  prop.type = type;
  prop.description = description ? description : L"";
  prop.value = value;
  node_->props.push_back(std::move(prop));
  return true;
}

// Outside callers reach the same virtual handler that the kernel's Send uses.
LRESULT IControl::ProcessUIMessage(UIMSG* msg, int mapId) {
  return virtualProcessMessage(msg, mapId, false);
}

void* IControl::QueryInterface(const GUID& iid) {
  return Obj(node_)->QueryInterface(iid);
}

const wchar_t* IControl::GetId() {
  return Obj(node_)->GetId();
}
IObject* IControl::FindDecendantUIObject(const wchar_t* name) {
  return Obj(node_)->FindDecendantUIObject(name);
}
IWindowHost* IControl::FindDecendantOldControl(const wchar_t* name) {
  return Obj(node_)->FindDecendantOldControl(name);
}
HWND IControl::GetHWND() {
  return Obj(node_)->GetHWND();
}
IObject* IControl::GetParentUIObject() {
  return Obj(node_)->GetParentUIObject();
}
int IControl::GetChildCount() {
  return Obj(node_)->GetChildCount();
}
IObject* IControl::EnumChildObject(IObject* prev) {
  return Obj(node_)->EnumChildObject(prev);
}
void IControl::SetVisible(bool visible, bool redraw) {
  Obj(node_)->SetVisible(visible, redraw);
}
bool IControl::IsVisible() {
  return Obj(node_)->IsVisible();
}
bool IControl::IsSelfVisible() {
  return Obj(node_)->IsSelfVisible();
}
void IControl::SetVisibleAndRedraw(bool visible) {
  Obj(node_)->SetVisibleAndRedraw(visible);
}
void IControl::UpdateObject(bool now) {
  Obj(node_)->UpdateObject(now);
}
void IControl::UpdateObjectEx(const RECT* rects, int count, bool now) {
  Obj(node_)->UpdateObjectEx(rects, count, now);
}
void IControl::GetRect(RECT* rect, int flags) {
  Obj(node_)->GetRect(rect, flags);
}
void IControl::SetObjectPos(const RECT* rect, int flags) {
  Obj(node_)->SetObjectPos(rect, flags);
}
int IControl::GetWidth() {
  return Obj(node_)->GetWidth();
}
int IControl::GetHeight() {
  return Obj(node_)->GetHeight();
}
void IControl::GetClientRectInWindow(RECT* rect) {
  Obj(node_)->GetClientRectInWindow(rect);
}
void IControl::SetZorder(int zorder) {
  Obj(node_)->SetZorder(zorder);
}
int IControl::GetZorder() {
  return Obj(node_)->GetZorder();
}
void IControl::SetConfigFlags(int flags) {
  Obj(node_)->SetConfigFlags(flags);
}
int IControl::GetConfigFlags() {
  return Obj(node_)->GetConfigFlags();
}
bool IControl::MoveToContainer(IObject* newParent) {
  return Obj(node_)->MoveToContainer(newParent);
}
void IControl::SetNotify(IMessage* target, int mapId) {
  Obj(node_)->SetNotify(target, mapId);
}
IMessage* IControl::GetNotify() {
  return Obj(node_)->GetNotify();
}
LRESULT IControl::DoNotify(UIMSG* msg) {
  return Obj(node_)->DoNotify(msg);
}
void IControl::SetForcePress(bool press, bool redraw) {
  Obj(node_)->SetForcePress(press, redraw);
}
bool IControl::IsForcePress() {
  return Obj(node_)->IsForcePress();
}
void IControl::SetOpacity(BYTE opacity) {
  Obj(node_)->SetOpacity(opacity);
}
BYTE IControl::GetOpacity() {
  return Obj(node_)->GetOpacity();
}

}  // namespace UI

KEL_PLUGIN_EXPORT int GetDpi() {
  return uik::Kernel::Get().dpi;
}
