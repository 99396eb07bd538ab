// The object tree: nodes, the name index, geometry, re-parenting and notifications,
// plus the special objects (splitter, window host, window layout root).
#include <algorithm>
#include <cstdlib>

#include "platform/uikernel/Kernel.h"
#include "toolkit/TextConv.h"
#include "widgetry/Button.h"
#include "widgetry/CheckButton.h"
#include "widgetry/CirclePortraitButton.h"
#include "widgetry/Edit.h"
#include "widgetry/Label.h"
#include "widgetry/PictureCtrl.h"
#include "widgetry/RichText.h"

namespace uik {

// Each call returns the same Kernel. The static initialiser runs once, even when several threads
// make the first call together, so no caller sees a Kernel whose calls table is still unset.
Kernel& Kernel::Get() {
  // Never destroyed: nodes unindex themselves on the way out whatever the exit order.
  static Kernel* kernel = [] {
    auto* made = new Kernel;
    made->calls = SystemWindowingCalls();
    return made;
  }();
  return *kernel;
}

// ---- name index

NameIndex& Names() {
  return Kernel::Get().names;
}

// A node without a name is left out, so no search can find it. The map key is a view of the first
// holder's id, not a copy, so that node's id must stay unchanged for as long as it is indexed.
void NameIndex::Add(Node* node, UI::IObject* self) {
  if (node->id.empty())
    return;
  const Entry entry{node, node->treeRoot, self};
  // try_emplace adds an empty slot only for a new name, and inserted.second tells the two cases
  // apart. With nodes A, B and C added under one name, first is A and more is [B, C]; the key
  // views A's id.
  auto inserted = byName_.try_emplace(std::wstring_view(node->id));
  Slot& slot = inserted.first->second;
  if (inserted.second)
    slot.first = entry;
  else
    slot.more.push_back(entry);
}

// Finds the slot for the node's name, which may hold other nodes but not this one. Callers
// therefore still compare node pointers before changing an entry.
NameIndex::Map::iterator NameIndex::Locate(const Node* node) {
  return node->id.empty() ? byName_.end() : byName_.find(std::wstring_view(node->id));
}

// Must run while the node's id is still alive, because both the lookup and possibly the map key
// read it. Removing a node that was never indexed changes nothing.
void NameIndex::Remove(Node* node) {
  auto found = Locate(node);
  if (found == byName_.end())
    return;
  Slot& slot = found->second;
  if (slot.first.node == node) {
    if (slot.more.empty()) {
      byName_.erase(found);  // the key views the node's id: gone before the node
      return;
    }
    // The last extra entry takes the first place, which avoids shifting the others. From first A
    // and more [B, C], removing A leaves first C and more [B]. The order within a slot carries no
    // meaning, since Find works out tree order itself.
    slot.first = slot.more.back();
    slot.more.pop_back();
    // The key must view a living id: re-key the slot under the new first node's id.
    Slot moved = std::move(slot);
    // The old key is erased while the leaving node's id still exists, and the slot goes back under
    // the same text, now viewed from the new first node. Iterators and references to the old slot
    // are invalid from here on.
    byName_.erase(found);
    byName_.emplace(std::wstring_view(moved.first.node->id), std::move(moved));
    return;
  }
  auto& more = slot.more;
  // The leaving node was not the first holder, so the key views another node's id and the slot can
  // stay where it is.
  more.erase(
      std::remove_if(more.begin(), more.end(), [node](const Entry& e) { return e.node == node; }),
      more.end());
}

// Each entry caches its tree's root so that Find can reject other trees without walking parents.
// The cache must be refreshed whenever treeRoot changes, or searches would look for the node in
// its former tree.
void NameIndex::Reroot(Node* node) {
  auto found = Locate(node);
  if (found == byName_.end())
    return;
  Slot& slot = found->second;
  if (slot.first.node == node)
    slot.first.root = node->treeRoot;
  for (Entry& entry : slot.more) {
    if (entry.node == node)
      entry.root = node->treeRoot;
  }
}

namespace {

// The chain from just below `ancestor` down to `node`.
std::vector<const Node*> PathBelow(const Node* ancestor, const Node* node) {
  // The ancestor itself is left out, so the path is empty when node and ancestor are the same. The
  // walk collects nodes from the bottom up, hence the reversal.
  std::vector<const Node*> path;
  for (const Node* n = node; n && n != ancestor; n = n->parent)
    path.push_back(n);
  std::reverse(path.begin(), path.end());
  return path;
}

// Returns the number of children when child is not among them, a value that sorts after every real
// position.
size_t ChildIndex(const Node* parent, const Node* child) {
  for (size_t i = 0; i < parent->children.size(); ++i) {
    if (parent->children[i].get() == child)
      return i;
  }
  return parent->children.size();
}

// Whether a comes before b in depth-first (pre-)order under `ancestor`.
bool ComesFirst(const Node* ancestor, const Node* a, const Node* b) {
  // Compares the two paths from the top and decides at the first level where they part. For
  // children X and Y of the ancestor, with a inside X and b being Y, the paths are [X, a] and [Y];
  // they part at level 0, and X's index 0 is below Y's 1, so a comes first.
  const std::vector<const Node*> pa = PathBelow(ancestor, a);
  const std::vector<const Node*> pb = PathBelow(ancestor, b);
  size_t level = 0;
  while (level < pa.size() && level < pb.size() && pa[level] == pb[level])
    ++level;
  if (level == pa.size())
    return true;  // a is an ancestor of b
  // Here b lies above a, and a parent precedes its descendants in pre-order.
  if (level == pb.size())
    return false;
  // The paths omit the ancestor, so at level 0 it is the common parent; further down, the last
  // shared node is.
  const Node* parent = level == 0 ? ancestor : pa[level - 1];
  return ChildIndex(parent, pa[level]) < ChildIndex(parent, pb[level]);
}

}  // namespace

// Returns the match that comes first in tree order, whatever order the nodes were indexed in. The
// result points into a slot, so it must be used before the index changes.
const NameIndex::Entry* NameIndex::Find(const Node* ancestor, std::wstring_view name) const {
  auto found = byName_.find(name);
  if (found == byName_.end())
    return nullptr;
  const Slot& slot = found->second;
  // Below a tree's top every object of the same tree qualifies.
  const bool fromTop = !ancestor->parent;
  // The starting node never matches itself. The cheap root comparison goes first, and the parent
  // walk of IsAncestorOf is needed only when the search starts below the top.
  auto qualifies = [&](const Entry& entry) {
    return entry.root == ancestor->treeRoot && entry.node != ancestor &&
           (fromTop || ancestor->IsAncestorOf(entry.node));
  };
  // The paths are compared only when a second candidate qualifies, so a name used once in the tree
  // costs no ordering work.
  const Entry* best = qualifies(slot.first) ? &slot.first : nullptr;
  for (const Entry& entry : slot.more) {
    if (qualifies(entry) && (!best || ComesFirst(ancestor, entry.node, best->node)))
      best = &entry;
  }
  return best;
}

UI::IObject* NameIndex::FindUnder(const Node* ancestor, std::wstring_view name) const {
  const Entry* entry = Find(ancestor, name);
  return entry ? entry->self : nullptr;
}

Node* NameIndex::FindNodeUnder(const Node* ancestor, std::wstring_view name) const {
  const Entry* entry = Find(ancestor, name);
  return entry ? entry->node : nullptr;
}

// ---- nodes

// Indexed by ObjectT once the node's interface exists.
Node::Node(std::string kindName, std::wstring name)
    : kind(std::move(kindName)), id(std::move(name)) {}

Node::~Node() {
  // The root holds a raw focus pointer, which must not outlive the node it names. A node that is
  // its own root takes its focus field with it.
  if (treeRoot != this && treeRoot->focus == this)
    treeRoot->focus = nullptr;
  Kernel& kernel = Kernel::Get();
  // Done in the destructor body because id, which the index key may view, is destroyed only after
  // the body ends.
  kernel.names.Remove(this);
  auto& roots = kernel.virtualRoots;
  roots.erase(std::remove(roots.begin(), roots.end(), this), roots.end());
  // Children go explicitly while this node's members still exist: their destructors read
  // treeRoot->focus, and treeRoot may be this very node.
  children.clear();
}

namespace {

// Updates the whole subtree. treeRoot is written before Reroot is called, because Reroot copies it
// from the node into the index entry.
void SetTreeRoot(Node* node, Node* root) {
  node->treeRoot = root;
  Names().Reroot(node);
  for (auto& child : node->children)
    SetTreeRoot(child.get(), root);
}

}  // namespace

// Takes ownership and adds the child as the last sibling, which also puts it last among them in
// name searches. The child must not be null. Notification targets are not inherited here;
// SetNotifyTree sets them only on nodes present when it runs.
void Node::AppendChild(std::unique_ptr<Node> child) {
  child->parent = this;
  SetTreeRoot(child.get(), treeRoot);
  children.push_back(std::move(child));
}

// Hands ownership to the caller, so dropping the result destroys the subtree. Only direct children
// are found; for any other node the result is null and nothing changes.
std::unique_ptr<Node> Node::DetachChild(Node* child) {
  for (auto it = children.begin(); it != children.end(); ++it) {
    if (it->get() == child) {
      std::unique_ptr<Node> owned = std::move(*it);
      children.erase(it);
      // If the focus is the leaving child or lies below it, the old root must forget it, since the
      // subtree no longer belongs to that tree.
      Node* focus = treeRoot->focus;
      if (focus && (focus == owned.get() || owned->IsAncestorOf(focus)))
        treeRoot->focus = nullptr;
      owned->parent = nullptr;
      // The detached node becomes the root of its own tree. Its names stay indexed, but under the
      // new root, so searches in the old tree skip them.
      SetTreeRoot(owned.get(), owned.get());
      return owned;
    }
  }
  return nullptr;
}

// Strict: a node is not its own ancestor, and null gives false.
bool Node::IsAncestorOf(const Node* node) const {
  for (const Node* n = node ? node->parent : nullptr; n; n = n->parent) {
    if (n == this)
      return true;
  }
  return false;
}

// Adds up the left and top of this node and of all its parents, since each rect is relative to its
// parent. A node at (5, 5) in a panel at (10, 20) under a root at (0, 0) gives (15, 25).
POINT Node::WindowOrigin() const {
  POINT origin{0, 0};
  for (const Node* n = this; n; n = n->parent) {
    origin.x += n->rect.left;
    origin.y += n->rect.top;
  }
  return origin;
}

// Overwrites the target and map id throughout the subtree, including any set on single nodes
// before. The target is kept as a plain pointer, so it must outlive its use by DeliverNotify.
void Node::SetNotifyTree(UI::IMessage* target, int map) {
  notify = target;
  mapId = map;
  for (auto& child : children)
    child->SetNotifyTree(target, map);
}

// An object either is a node itself or is a control whose node ControlNode::Of looks up. Null, or
// an object of neither sort, gives null.
Node* NodeOf(UI::IMessage* object) {
  if (!object)
    return nullptr;
  if (Node* node = dynamic_cast<Node*>(object))
    return node;
  auto* control = dynamic_cast<UI::IControl*>(object);
  return control ? ControlNode::Of(control) : nullptr;
}

// Fills in message and sender, then picks one receiver: the node's own target if set, otherwise
// the layout's window. With neither, the answer is 0. Only the window route is recorded in
// windowNotices.
LRESULT DeliverNotify(Node* node, UI::UIMSG* msg) {
  if (!msg)
    return 0;
  msg->message = UI::UI_MSG_NOTIFY;
  msg->sender = node->Self();
  if (node->notify)
    return node->notify->ProcessUIMessage(msg, node->mapId);
  HWND window = node->Root()->window;
  if (!window)
    return 0;
  Kernel& kernel = Kernel::Get();
  // Kept for the control header's readers: the last ones only, so a long session does
  // not grow with its notifications.
  constexpr size_t kKeptNotices = 256;
  // Dropping the oldest entry before adding keeps the record at 256 or fewer.
  if (kernel.windowNotices.size() == kKeptNotices)
    kernel.windowNotices.erase(kernel.windowNotices.begin());
  // Recorded before the send, so the entry holds the values as they were before a handler could
  // change msg.
  kernel.windowNotices.push_back({window, msg->sender, msg->code, msg->wParam, msg->lParam});
  // The message's address travels in WPARAM, so the receiver works on the caller's UIMSG and may
  // write to it.
  if (kernel.calls.sendMessage)
    return kernel.calls.sendMessage(window, UI::UI_MSG_NOTIFY, reinterpret_cast<WPARAM>(msg),
                                    msg->lParam);
  return 0;
}

// ---- shared bodies of ObjectT

namespace {

bool IsWindowHost(const Node* node) {
  return node->kind == "WindowHost";
}

}  // namespace

UI::IObject* FindDescendant(Node* node, const wchar_t* name) {
  if (!name || !*name)
    return nullptr;
  return Names().FindUnder(node, std::wstring_view(name));
}

UI::IWindowHost* FindWindowHost(Node* node, const wchar_t* name) {
  if (!name || !*name)
    return nullptr;
  // The first descendant of that name that is a window host: the first by name, else
  // a search of the whole subtree (names are seldom shared).
  Node* found = Names().FindNodeUnder(node, std::wstring_view(name));
  // The index returns only the first node of that name. If it is of another kind, a window host
  // sharing the name may still come later in the tree.
  if (found && !IsWindowHost(found)) {
    found = nullptr;
    std::vector<Node*> stack{node};
    while (!stack.empty() && !found) {
      Node* n = stack.back();
      stack.pop_back();
      // Children are pushed last to first, so the first child is popped next and the walk keeps
      // the same pre-order as the index.
      for (auto it = n->children.rbegin(); it != n->children.rend(); ++it)
        stack.push_back(it->get());
      if (n != node && n->id == name && IsWindowHost(n))
        found = n;
    }
  }
  // QueryInterface returns void*, so this cast is right only because the facet's branch returns a
  // pointer already converted to IWindowHost.
  return found ? static_cast<UI::IWindowHost*>(found->Self()->QueryInterface(UI::IWindowHost::IID))
               : nullptr;
}

// Steps through the direct children: null asks for the first, and null comes back after the last.
// A prev that is not a child of this node also ends the walk, so detaching prev between calls
// stops it early.
UI::IObject* NextChild(Node* node, UI::IObject* prev) {
  if (!prev)
    return node->children.empty() ? nullptr : node->children.front()->Self();
  Node* prevNode = NodeOf(prev);
  for (size_t i = 0; i < node->children.size(); ++i) {
    if (node->children[i].get() == prevNode)
      return i + 1 < node->children.size() ? node->children[i + 1]->Self() : nullptr;
  }
  return nullptr;
}

void ReadRect(Node* node, RECT* out, int flags) {
  if (!out)
    return;
  *out = node->rect;
  // The stored rect is relative to the parent, so the parent's origin is added, not the node's
  // own. With the parent at (10, 20), a rect of 5, 5, 25, 15 reads as 15, 25, 35, 35.
  if (flags & UI::UI_POS_WINDOW) {
    POINT origin = node->parent ? node->parent->WindowOrigin() : POINT{0, 0};
    out->left += origin.x;
    out->right += origin.x;
    out->top += origin.y;
    out->bottom += origin.y;
  }
}

// The reverse of ReadRect: window coordinates are turned into parent-relative ones before they are
// kept.
void WriteRect(Node* node, const RECT* in, int flags) {
  if (!in)
    return;
  const RECT before = node->rect;
  node->rect = *in;
  if (flags & UI::UI_POS_WINDOW) {
    POINT origin = node->parent ? node->parent->WindowOrigin() : POINT{0, 0};
    node->rect.left -= origin.x;
    node->rect.right -= origin.x;
    node->rect.top -= origin.y;
    node->rect.bottom -= origin.y;
  }
  const int width = node->rect.right - node->rect.left;
  const int height = node->rect.bottom - node->rect.top;
  // Resized runs only when the size differs, and the new rect is already stored by then. Moving
  // from 0, 0, 10, 10 to 5, 5, 15, 15 keeps the size at 10 by 10 and does not call it.
  if (width != before.right - before.left || height != before.bottom - before.top)
    node->Resized(width, height);
}

bool MoveNode(Node* node, UI::IObject* newParent) {
  Node* target = NodeOf(newParent);
  // Moving a node under itself or its own descendant would make a loop of owners. A node without a
  // parent is refused because there is no owner to take it from.
  if (!target || target == node || node->IsAncestorOf(target) || !node->parent)
    return false;
  // Already in place: reported as success, with the order among siblings unchanged.
  if (node->parent == target)
    return true;
  // A move inside one layout keeps its focus; into another layout the focus stays behind.
  Node* root = node->Root();
  // Saved before detaching, since DetachChild clears the root's focus when it lies in the moved
  // subtree.
  Node* focus = root->focus;
  std::unique_ptr<Node> owned = node->parent->DetachChild(node);
  target->AppendChild(std::move(owned));
  if (focus && target->Root() == root)
    root->focus = focus;
  return true;
}

// ---- special objects

namespace {

// An object with one more facet, answered by QueryInterface.
template <class Facet>
class FacetObject : public PlainObject, public Facet {
 public:
  using PlainObject::PlainObject;

  void* QueryInterface(const GUID& iid) override {
    // The cast moves the pointer to the Facet base, which can sit at a different address from the
    // object. Callers get a void* and cannot make that adjustment themselves.
    if (iid == Facet::IID)
      return static_cast<Facet*>(this);
    return PlainObject::QueryInterface(iid);
  }
};

// Keeps the splitter's settings for readers; nothing here moves or resizes the bound control. The
// left control is borrowed, and the offset is fixed at construction.
class SplitterObject : public FacetObject<UI::ISplitterBar> {
 public:
  SplitterObject(std::wstring id, int leftOffset)
      : FacetObject("SplitterBar", std::move(id)), leftOffset_(leftOffset) {}

  void BindLeftControl(UI::IObject* left) override { left_ = left; }
  void UnbindLeftControl() override { left_ = nullptr; }
  UI::IObject* GetLeftControl() override { return left_; }
  void SetDraggable(bool draggable) override { draggable_ = draggable; }
  bool IsDraggable() override { return draggable_; }
  int GetLeftOffset() override { return leftOffset_; }

  void Describe(kelui::ObjectInfo* info) override {
    info->leftControl = left_;
    info->draggable = draggable_;
    info->leftOffset = leftOffset_;
  }

 private:
  UI::IObject* left_ = nullptr;
  bool draggable_ = false;
  int leftOffset_ = 0;
};

// A round portrait button: keeps the bitmap it is given (borrowed) and redraws.
class CirclePortraitObject : public ObjectT<UI::ICirclePortraitButton> {
 public:
  explicit CirclePortraitObject(std::wstring id) : ObjectT("CirclePortraitButton", std::move(id)) {}

  void* QueryInterface(const GUID& iid) override {
    if (iid == UI::ICirclePortraitButton::IID)
      return static_cast<UI::ICirclePortraitButton*>(this);
    return ObjectT::QueryInterface(iid);
  }
  // The count rises on each call, even when the same bitmap is set again.
  void SetPortrait(Gdiplus::Bitmap* portrait) override {
    portrait_ = portrait;
    ++updateCount;
  }
  void Describe(kelui::ObjectInfo* info) override { info->portrait = portrait_; }

 private:
  Gdiplus::Bitmap* portrait_ = nullptr;
};

// A label: keeps its text (copied) and redraws.
class LabelObject : public ObjectT<UI::ILabel> {
 public:
  explicit LabelObject(std::wstring id) : ObjectT("Label", std::move(id)) {}

  void* QueryInterface(const GUID& iid) override {
    if (iid == UI::ILabel::IID)
      return static_cast<UI::ILabel*>(this);
    return ObjectT::QueryInterface(iid);
  }
  void SetText(const wchar_t* text, bool redraw) override {
    // Null is stored as empty text, so GetText always has a string to return. That pointer is good
    // only until the text next changes.
    text_ = text ? text : L"";
    ++updateCount;
  }
  const wchar_t* GetText() override { return text_.c_str(); }
  void Describe(kelui::ObjectInfo* info) override { info->text = text_; }

 private:
  std::wstring text_;
};

class ButtonObject : public ObjectT<UI::IButton> {
 public:
  explicit ButtonObject(std::wstring id) : ObjectT("Button", std::move(id)) {}

  void* QueryInterface(const GUID& iid) override {
    if (iid == UI::IButton::IID)
      return static_cast<UI::IButton*>(this);
    return ObjectT::QueryInterface(iid);
  }
  void SetText(const wchar_t* text) override {
    text_ = text ? text : L"";
    ++updateCount;
  }
  const wchar_t* GetText() override { return text_.c_str(); }
  void SetEnable(bool enable) override { enabled_ = enable; }
  bool IsEnable() override { return enabled_; }
  void Describe(kelui::ObjectInfo* info) override { info->text = text_; }

 private:
  std::wstring text_;
  bool enabled_ = true;
};

// A one-line text field: keeps its text (copied) and takes the window's focus.
class EditObject : public ObjectT<UI::IEdit> {
 public:
  explicit EditObject(std::wstring id) : ObjectT("Edit", std::move(id)) {}

  void* QueryInterface(const GUID& iid) override {
    if (iid == UI::IEdit::IID)
      return static_cast<UI::IEdit*>(this);
    return ObjectT::QueryInterface(iid);
  }
  void SetText(const wchar_t* text) override {
    text_ = text ? text : L"";
    ++updateCount;
  }
  const wchar_t* GetText() override { return text_.c_str(); }
  // The focus lives in one field on the layout's root, so taking it replaces the previous holder.
  // WindowRootObject reads the same field, and the node's destructor clears it.
  void SetFocus() override { Root()->focus = this; }
  void SetMultiLine(bool multiLine) override { multiLine_ = multiLine; }
  bool IsMultiLine() override { return multiLine_; }
  void SetToolTip(const wchar_t* text) override { toolTip_ = text ? text : L""; }
  const wchar_t* GetToolTip() override { return toolTip_.c_str(); }
  void Describe(kelui::ObjectInfo* info) override {
    info->text = text_;
    info->multiLine = multiLine_;
    info->toolTip = toolTip_;
  }

 private:
  std::wstring text_;
  std::wstring toolTip_;
  bool multiLine_ = false;
};

// A check box: keeps its state (the control header's Click turns it over).
class CheckButtonObject : public ObjectT<UI::ICheckButton> {
 public:
  explicit CheckButtonObject(std::wstring id) : ObjectT("CheckButton", std::move(id)) {}

  void* QueryInterface(const GUID& iid) override {
    if (iid == UI::ICheckButton::IID)
      return static_cast<UI::ICheckButton*>(this);
    return ObjectT::QueryInterface(iid);
  }
  void SetCheck(bool checked) override {
    checked_ = checked;
    ++updateCount;
  }
  bool GetCheck() override { return checked_; }
  void Describe(kelui::ObjectInfo* info) override { info->checked = checked_; }

 private:
  bool checked_ = false;
};

// A picture: keeps the image it was given (borrowed).
class PictureObject : public ObjectT<UI::IPictureCtrl> {
 public:
  explicit PictureObject(std::wstring id) : ObjectT("Picture", std::move(id)) {}

  void* QueryInterface(const GUID& iid) override {
    if (iid == UI::IPictureCtrl::IID)
      return static_cast<UI::IPictureCtrl*>(this);
    return ObjectT::QueryInterface(iid);
  }
  void SetGdiplusImage(Gdiplus::Image* image, bool stretch) override {
    image_ = image;
    stretch_ = stretch;
    ++updateCount;
  }
  Gdiplus::Image* GetGdiplusImage() override { return image_; }
  void Describe(kelui::ObjectInfo* info) override {
    info->image = image_;
    info->stretched = stretch_;
  }

 private:
  Gdiplus::Image* image_ = nullptr;
  bool stretch_ = false;
};

// Owned by its RichTextObject through a unique_ptr in a list filled only by the constructor, so a
// pointer from FindLink stays valid as long as that control lives.
class LinkUnit : public UI::IRichTextLinkUnit {
 public:
  explicit LinkUnit(std::wstring id) : id_(std::move(id)) {}
  const wchar_t* GetId() override { return id_.c_str(); }

 private:
  std::wstring id_;
};

// A rich-text control with the links its "links" attribute names (ids separated by
// commas).
class RichTextObject : public ObjectT<UI::IRichText> {
 public:
  RichTextObject(std::wstring id, const std::string& links) : ObjectT("RichText", std::move(id)) {
    size_t start = 0;
    // Empty pieces are skipped and spaces are kept. For "a,,b" the pieces start at 0, 2 and 3: "a"
    // is added, the empty one is skipped, "b" is added, and start becomes 5, past the size of 4,
    // which ends the loop.
    while (start <= links.size()) {
      size_t end = links.find(',', start);
      if (end == std::string::npos)
        end = links.size();
      if (end > start)
        links_.push_back(
            std::make_unique<LinkUnit>(Utf8ToWide(links.substr(start, end - start).c_str())));
      start = end + 1;
    }
  }

  void* QueryInterface(const GUID& iid) override {
    if (iid == UI::IRichText::IID)
      return static_cast<UI::IRichText*>(this);
    return ObjectT::QueryInterface(iid);
  }
  // The match is exact, including case; of links with equal ids, the first one listed is returned.
  UI::IRichTextLinkUnit* FindLink(const wchar_t* id) override {
    if (!id)
      return nullptr;
    for (auto& link : links_) {
      if (std::wcscmp(link->GetId(), id) == 0)
        return link.get();
    }
    return nullptr;
  }
  void Describe(kelui::ObjectInfo* info) override {
    for (auto& link : links_)
      info->links.push_back(link->GetId());
  }

 private:
  std::vector<std::unique_ptr<LinkUnit>> links_;
};

class WindowHostObject : public FacetObject<UI::IWindowHost> {
 public:
  explicit WindowHostObject(std::wstring id) : FacetObject("WindowHost", std::move(id)) {}

  HWND GetHostWnd() override { return held_; }
  // The node's visibility, the shown flag and the held window are changed together; the first two
  // change even when no window is held.
  void Hide() override {
    SetNodeVisible(this, false);
    shown_ = false;
    ShowHeld(0);
  }
  // Only forgets the handle: the window is neither hidden nor closed, and later Show or Hide calls
  // no longer reach it.
  void Detach() override { held_ = nullptr; }
  // Refuses null, so a failed call keeps the earlier window. Attaching does not show the window;
  // that takes a call to Show.
  bool Attach(HWND window, int flags) override {
    if (!window)
      return false;
    held_ = window;
    return true;
  }
  void SetHostWnd(HWND window) override { held_ = window; }
  void Show() override {
    SetNodeVisible(this, true);
    shown_ = true;
    ShowHeld(5);
  }
  UI::IObject* GetObject() override { return this; }

  void Describe(kelui::ObjectInfo* info) override {
    info->hostWindow = held_;
    info->hostShown = shown_;
  }

 private:
  // Does nothing without a held window or when the calls table has no showWindow entry.
  void ShowHeld(int command) {
    auto showWindow = Kernel::Get().calls.showWindow;
    if (held_ && showWindow)
      showWindow(held_, command);
  }

  HWND held_ = nullptr;
  bool shown_ = false;
};

// The top of a layout. It keeps its focus in the node's own focus field, so focus taken by an edit
// field and focus set here are one and the same.
class WindowRootObject : public FacetObject<UI::IWindowBase> {
 public:
  explicit WindowRootObject(std::wstring id) : FacetObject("Window", std::move(id)) {}

  void SetDroppable(bool droppable) override { droppable_ = droppable; }
  bool IsDroppable() override { return droppable_; }
  void SetPressObj(UI::IObject* object) override { press_ = object; }
  UI::IObject* GetPressObj() override { return press_; }
  void SetFocusObject(UI::IObject* object) override {
    Node* node = object ? NodeOf(object) : nullptr;
    // An object that has no node or belongs to another layout is ignored and the present focus
    // stays. Null passes this test and clears the focus.
    if (object && (!node || node->Root() != this))
      return;
    focus = node;
  }
  UI::IObject* GetFocusObject() override { return focus ? focus->Self() : nullptr; }

  void Describe(kelui::ObjectInfo* info) override {
    info->droppable = droppable_;
    info->pressObject = press_;
    info->focusObject = focus ? focus->Self() : nullptr;
  }

 private:
  bool droppable_ = false;
  UI::IObject* press_ = nullptr;
};

}  // namespace

std::unique_ptr<Node> MakeListNode(const std::string& kind,
                                   std::wstring id,
                                   const std::map<std::string, std::string>& attributes);

// Kind names are compared exactly, including case. The new node has no parent yet and belongs to
// the caller. Object and Panel share one class and differ only in the kind they carry.
std::unique_ptr<Node> MakeNode(const std::string& kind,
                               std::wstring id,
                               const std::map<std::string, std::string>& attributes) {
  if (kind == "Object" || kind == "Panel")
    return std::make_unique<PlainObject>(kind, std::move(id));
  if (kind == "Label")
    return std::make_unique<LabelObject>(std::move(id));
  if (kind == "Button")
    return std::make_unique<ButtonObject>(std::move(id));
  if (kind == "Edit")
    return std::make_unique<EditObject>(std::move(id));
  if (kind == "RichText") {
    // The attribute is optional; without it the control gets an empty string and so has no links.
    auto found = attributes.find("links");
    return std::make_unique<RichTextObject>(
        std::move(id), found == attributes.end() ? std::string() : found->second);
  }
  if (kind == "Window")
    return std::make_unique<WindowRootObject>(std::move(id));
  if (kind == "WindowHost")
    return std::make_unique<WindowHostObject>(std::move(id));
  if (kind == "CirclePortraitButton")
    return std::make_unique<CirclePortraitObject>(std::move(id));
  if (kind == "CheckButton")
    return std::make_unique<CheckButtonObject>(std::move(id));
  if (kind == "Picture")
    return std::make_unique<PictureObject>(std::move(id));
  if (kind == "SplitterBar") {
    auto found = attributes.find("leftoffset");
    // atoi gives 0 for text that does not start with a number, the same as a missing attribute;
    // "12px" gives 12.
    const int offset = found == attributes.end() ? 0 : std::atoi(found->second.c_str());
    return std::make_unique<SplitterObject>(std::move(id), offset);
  }
  // Must stay last: every kind not matched above, known to the list maker or not, ends up here
  // with its attributes.
  return MakeListNode(kind, std::move(id), attributes);
}

}  // namespace uik
