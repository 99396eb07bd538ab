// The control functions of control/UiKernelControl.h.
#include <algorithm>
#include <functional>
#include <thread>

#include "platform/host/control/HostControl.h"
#include "platform/uikernel/Kernel.h"
#include "platform/uikernel/Lists.h"
#include "widgetry/Button.h"
#include "widgetry/CheckButton.h"
#include "widgetry/RichText.h"

namespace kelui {

namespace {

using uik::Kernel;
using uik::Node;

// Runs fn on the UI thread: queue 1 while the host runs, else here.
void OnUi(const std::function<void()>& fn) {
  // Callers pass lambdas that capture their locals by reference and read them right after OnUi
  // returns, so RunOnQueue is relied on to finish fn before it comes back. A caller already on
  // queue 1 runs fn in place; a queue that waited for itself would never get to it.
  if (kelhost::IsHostRunning() && std::this_thread::get_id() != kelhost::QueueThreadId(1))
    kelhost::RunOnQueue(1, fn);
  else
    fn();
}

// The message lives on this stack, so a notify target may use it during the call but must not keep
// the pointer.
LRESULT Notify(Node* node, UINT code, WPARAM wParam, LPARAM lParam) {
  UI::UIMSG msg;
  msg.code = code;
  msg.wParam = wParam;
  msg.lParam = lParam;
  return uik::DeliverNotify(node, &msg);
}

}  // namespace

void SetLayoutText(const std::wstring& name, const std::string& xml) {
  OnUi([&] {
    // Empty text takes the replacement away, after which ParseLayout looks for the layout's file
    // again.
    if (xml.empty())
      Kernel::Get().layoutTexts.erase(name);
    else
      Kernel::Get().layoutTexts[name] = xml;
  });
}

bool SetDpi(int dpi) {
  // Both ends are allowed: 24 and 960 pass, 23 and 961 are refused and leave the kernel's value as
  // it was.
  if (dpi < 24 || dpi > 960)
    return false;
  OnUi([&] { Kernel::Get().dpi = dpi; });
  return true;
}

std::string LayoutDirectory() {
  return uik::LayoutDirectory();
}

std::string LastLayoutError() {
  std::string error;
  OnUi([&] { error = Kernel::Get().lastLayoutError; });
  return error;
}

void SetWindowingCalls(const WindowingCalls* calls) {
  // The table is copied, so the caller's struct need not outlive the call. Null puts the system's
  // calls back.
  OnUi([&] { Kernel::Get().calls = calls ? *calls : uik::SystemWindowingCalls(); });
}

UI::IObject* WindowRoot(HWND window) {
  UI::IObject* root = nullptr;
  OnUi([&] {
    Node* node = uik::WindowRootNode(window);
    // A borrowed pointer: the kernel owns the tree, and the object goes with the window's layout.
    root = node ? node->Self() : nullptr;
  });
  return root;
}

bool UnloadWindowLayout(HWND window) {
  bool done = false;
  OnUi([&] {
    Kernel& kernel = Kernel::Get();
    auto found = kernel.windows.find(window);
    if (found == kernel.windows.end())
      return;
    // The window gets its earlier procedure back while the entry can still be read; after
    // DropWindowLayout neither the iterator nor the root may be used. A previousProc of 0 means
    // there is nothing to restore.
    if (found->second.previousProc && kernel.calls.setWindowProc)
      kernel.calls.setWindowProc(window, found->second.previousProc);
    uik::DropWindowLayout(window);
    done = true;
  });
  return done;
}

std::vector<WindowNotice> TakeWindowNotices() {
  std::vector<WindowNotice> notices;
  // Swapping with an empty vector hands over the notices and clears the kernel's list in one step,
  // so each notice is answered once and a second call straight after gets none.
  OnUi([&] { notices.swap(Kernel::Get().windowNotices); });
  return notices;
}

std::vector<ObjectMessage> TakeObjectMessages(UI::IObject* object) {
  std::vector<ObjectMessage> messages;
  OnUi([&] {
    // Taken by swap as in TakeWindowNotices; an object without a node gives an empty list.
    if (uik::Node* node = uik::NodeOf(object))
      messages.swap(node->messages);
  });
  return messages;
}

bool ReadObject(UI::IObject* object, ObjectInfo* info) {
  bool found = false;
  OnUi([&] {
    Node* node = uik::NodeOf(object);
    // On a false answer the caller's struct is left untouched.
    if (!node || !info)
      return;
    found = true;
    *info = ObjectInfo();
    info->id = node->id;
    info->kind = node->kind;
    info->selfVisible = node->selfVisible;
    // selfVisible is the node's own flag, while ObjectT's IsVisible also needs every ancestor to
    // be visible: a shown button in a hidden panel has selfVisible true and visible false.
    info->visible = object->IsVisible();
    object->GetRect(&info->rect, UI::UI_POS_WINDOW);
    info->zorder = node->zorder;
    info->configFlags = node->configFlags;
    info->parent = node->parent ? node->parent->Self() : nullptr;
    info->childCount = static_cast<int>(node->children.size());
    info->notify = node->notify;
    info->mapId = node->mapId;
    info->forcePress = node->forcePress;
    info->opacity = node->opacity;
    info->arrangeCount = node->arrangeCount;
    info->updateCount = node->updateCount;
    info->showBkgColor = node->showBkgColor;
    info->bkgColor = node->bkgColor;
    info->textureAlpha = node->textureAlpha;
    // Comes last because the struct was reset and filled with the common fields above; a node
    // class that overrides Describe then adds its own details without having them overwritten.
    node->Describe(info);
  });
  return found;
}

UI::IObject* FindObject(UI::IObject* under, const std::wstring& name) {
  UI::IObject* found = nullptr;
  OnUi([&] { found = under ? under->FindDecendantUIObject(name.c_str()) : nullptr; });
  return found;
}

std::vector<UI::IObject*> Children(UI::IObject* object) {
  std::vector<UI::IObject*> children;
  OnUi([&] {
    if (Node* node = uik::NodeOf(object)) {
      // Direct children only, in the order they are stored. Self gives a plug-in's control rather
      // than the ControlNode that wraps it.
      for (auto& child : node->children)
        children.push_back(child->Self());
    }
  });
  return children;
}

std::vector<UI::IObject*> DrawOrder(UI::IObject* object) {
  std::vector<UI::IObject*> order;
  OnUi([&] {
    Node* node = uik::NodeOf(object);
    if (!node)
      return;
    std::vector<Node*> nodes;
    for (auto& child : node->children)
      nodes.push_back(child.get());
    // The sort must be stable so that siblings of equal zorder keep their child order: A, B, C
    // with zorders 1, 0, 1 come out as B, A, C. It works on a list of pointers, leaving the node's
    // own children in place.
    std::stable_sort(nodes.begin(), nodes.end(),
                     [](const Node* a, const Node* b) { return a->zorder < b->zorder; });
    for (Node* child : nodes)
      order.push_back(child->Self());
  });
  return order;
}

bool ReadItem(UI::IListItemBase* item, ItemInfo* info) {
  bool found = false;
  OnUi([&] {
    uik::ItemCore* core = uik::CoreOf(item);
    if (!core || !info)
      return;
    found = true;
    *info = static_cast<const ItemInfo&>(*core);
    // Must follow the copy of the item's fields, which would otherwise overwrite this rectangle.
    item->GetParentRect(&info->rect);
  });
  return found;
}

std::vector<UI::IListItemBase*> Items(UI::IListCtrlBase* list) {
  std::vector<UI::IListItemBase*> items;
  OnUi([&] {
    if (uik::ListCore* core = uik::ListOf(list)) {
      for (uik::ItemCore* item : core->items)
        items.push_back(item->Item());
    }
  });
  return items;
}

namespace {

// The member pointer picks which counter to read, so the three functions below share one lookup.
// An object that is not a list answers 0, the same as a list whose counter has not moved.
int ListCounter(UI::IListCtrlBase* list, int uik::ListCore::*counter) {
  int value = 0;
  OnUi([&] {
    if (uik::ListCore* core = uik::ListOf(list))
      value = core->*counter;
  });
  return value;
}

// Runs fn with the list's node and the item when the item is the list's.
bool WithListItem(UI::IListCtrlBase* list,
                  UI::IListItemBase* item,
                  const std::function<void(Node*, uik::ListCore*, uik::ItemCore*)>& fn) {
  bool ok = false;
  OnUi([&] {
    uik::ListCore* core = uik::ListOf(list);
    // Mine ties the item to this list; when it gives null, fn is not run and the answer is false.
    // A true answer says only that fn ran, not what the notify target replied.
    uik::ItemCore* itemCore = core ? core->Mine(item) : nullptr;
    if (!itemCore)
      return;
    ok = true;
    fn(core->ListNode(), core, itemCore);
  });
  return ok;
}

}  // namespace

int SortCount(UI::IListCtrlBase* list) {
  return ListCounter(list, &uik::ListCore::sortCount);
}
int RefreshCount(UI::IListCtrlBase* list) {
  return ListCounter(list, &uik::ListCore::refreshCount);
}
int UpdateItemRectCount(UI::IListCtrlBase* list) {
  return ListCounter(list, &uik::ListCore::updateRectCount);
}

LRESULT RaiseNotify(UI::IObject* sender, UINT code, WPARAM wParam, LPARAM lParam) {
  LRESULT answer = 0;
  OnUi([&] {
    // Without a node nothing is sent and the answer stays 0, which a target may also return
    // itself.
    if (Node* node = uik::NodeOf(sender))
      answer = Notify(node, code, wParam, lParam);
  });
  return answer;
}

LRESULT Click(UI::IObject* object) {
  bool enabled = true;
  OnUi([&] {
    // An object that is not a button keeps enabled at true and is notified like any other.
    if (auto* button = uik::NodeOf(object) ? UI::QueryUIInterface<UI::IButton>(object) : nullptr)
      enabled = button->IsEnable();
    // A check box turns over before it notifies.
    if (auto* check =
            uik::NodeOf(object) ? UI::QueryUIInterface<UI::ICheckButton>(object) : nullptr)
      check->SetCheck(!check->GetCheck());
  });
  return enabled ? RaiseNotify(object, 0, 0, 0) : 0;
}

LRESULT ClickLink(UI::IObject* richText, const std::wstring& linkId) {
  LRESULT answer = 0;
  OnUi([&] {
    Node* node = uik::NodeOf(richText);
    auto* text = node ? UI::QueryUIInterface<UI::IRichText>(richText) : nullptr;
    UI::IRichTextLinkUnit* link = text ? text->FindLink(linkId.c_str()) : nullptr;
    // A link implies a node, since the text was only queried when there was one, so node needs no
    // check of its own. The target gets the link's interface in wParam.
    if (link)
      answer = Notify(node, UI::UI_RTN_LINK_CLICK, reinterpret_cast<WPARAM>(link), 0);
  });
  return answer;
}

std::vector<StoryboardInfo> Storyboards() {
  std::vector<StoryboardInfo> boards;
  OnUi([&] { uik::DescribeStoryboards(&boards); });
  return boards;
}

bool SelectByUser(UI::IListCtrlBase* list, UI::IListItemBase* item) {
  return WithListItem(list, item, [&](Node* node, uik::ListCore* core, uik::ItemCore* itemCore) {
    // Read before Select replaces it: the notification carries the old item in wParam, or null
    // when nothing was selected, and the new one in lParam.
    uik::ItemCore* old = core->Selected();
    core->Select(itemCore);
    Notify(node, UI::UI_LCN_SELCHANGED, reinterpret_cast<WPARAM>(old ? old->Item() : nullptr),
           reinterpret_cast<LPARAM>(item));
  });
}

bool ClickItem(UI::IListCtrlBase* list, UI::IListItemBase* item) {
  return WithListItem(list, item, [&](Node* node, uik::ListCore*, uik::ItemCore*) {
    Notify(node, UI::UI_LCN_CLICK, reinterpret_cast<WPARAM>(item), 0);
  });
}

bool HoverItem(UI::IListCtrlBase* list, UI::IListItemBase* item) {
  return WithListItem(list, item, [&](Node* node, uik::ListCore*, uik::ItemCore*) {
    Notify(node, UI::UI_LCN_HOVERITEMCHANGED, reinterpret_cast<WPARAM>(item), 0);
  });
}

bool StartDrag(UI::IListCtrlBase* list, UI::IListItemBase* item) {
  UI::ListDragStartInfo record;
  // The target answers through record.allow, which is read once the notification has returned.
  // When the item is not the list's, nobody sees the record and the answer is false.
  const bool known = WithListItem(list, item, [&](Node* node, uik::ListCore*, uik::ItemCore*) {
    Notify(node, UI::UI_LCN_DRAGSTART, reinterpret_cast<WPARAM>(item),
           reinterpret_cast<LPARAM>(&record));
  });
  return known && record.allow != 0;
}

int Drop(UI::IListCtrlBase* receiver,
         int action,
         UI::IListItemBase* target,
         bool after,
         int64_t draggedId) {
  // 1 stands unless the target writes another value through record.result; a receiver that is not
  // a list answers 0. The target item is passed on without checking that it belongs to the
  // receiver.
  int result = 1;
  OnUi([&] {
    uik::ListCore* core = uik::ListOf(receiver);
    if (!core) {
      result = 0;
      return;
    }
    UI::ListDropInfo record;
    record.action = action;
    record.result = &result;
    record.target = target;
    record.after = after ? 1 : 0;
    record.draggedId = draggedId;
    Notify(core->ListNode(), UI::UI_LCN_DROP, reinterpret_cast<WPARAM>(receiver),
           reinterpret_cast<LPARAM>(&record));
  });
  return result;
}

bool EndDrag(UI::IListCtrlBase* list, UI::IListItemBase* item) {
  bool ok = false;
  OnUi([&] {
    uik::ListCore* core = uik::ListOf(list);
    if (!core)
      return;
    ok = true;
    // Only the list is checked, unlike in StartDrag, so an item that left the list during the drag
    // is still reported. The target must not assume that it is a member.
    Notify(core->ListNode(), UI::UI_LCN_DRAGEND, reinterpret_cast<WPARAM>(item), 0);
  });
  return ok;
}

bool DragSplitter(UI::IObject* splitter, int leftWidth) {
  bool ok = false;
  OnUi([&] {
    auto* bar = UI::QueryUIInterface<UI::ISplitterBar>(splitter);
    UI::IObject* left = bar ? bar->GetLeftControl() : nullptr;
    // A width of 0 is accepted and collapses the left control; a negative one moves nothing.
    if (!left || !bar->IsDraggable() || leftWidth < 0)
      return;
    RECT leftRect{};
    left->GetRect(&leftRect, UI::UI_POS_WINDOW);
    // The left edge stays put and only the right edge moves. With the control at 0..200, a bar at
    // 202..206, an offset of 2 and leftWidth 250, the control becomes 0..250 and the bar 252..256.
    leftRect.right = leftRect.left + leftWidth;
    left->SetObjectPos(&leftRect, UI::UI_POS_WINDOW);
    RECT barRect{};
    splitter->GetRect(&barRect, UI::UI_POS_WINDOW);
    // Taken before barRect.left changes, so that the bar keeps its thickness.
    const LONG width = barRect.right - barRect.left;
    barRect.left = leftRect.right + bar->GetLeftOffset();
    barRect.right = barRect.left + width;
    splitter->SetObjectPos(&barRect, UI::UI_POS_WINDOW);
    ok = true;
    // Sent after both moves, so a target that reads the rectangles sees the new positions.
    Notify(uik::NodeOf(splitter), UI::UI_NM_SPLITTER_MOVED, 0, 0);
  });
  return ok;
}

}  // namespace kelui
