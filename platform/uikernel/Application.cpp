// The UI application, its resources and the windows that hold layouts.
#include <algorithm>

#include "platform/uikernel/Kernel.h"
#include "toolkit/TextConv.h"

// The window stand-in's calls, when the process has them.
extern intptr_t SetWindowLongPtrW(HWND window, int index, intptr_t value)
    __attribute__((weak, visibility("default")));
extern LRESULT CallWindowProcW(LRESULT (*procedure)(HWND, UINT, WPARAM, LPARAM),
                               HWND window,
                               UINT message,
                               WPARAM wParam,
                               LPARAM lParam) __attribute__((weak, visibility("default")));
extern LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    __attribute__((weak, visibility("default")));
extern BOOL ShowWindow(HWND window, int command) __attribute__((weak, visibility("default")));
extern BOOL
SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags)
    __attribute__((weak, visibility("default")));

namespace uik {

namespace {

constexpr int kGwlpWndProc = -4;
constexpr UINT kWmNcDestroy = 0x0082;

// As on Win32, returns the procedure that was in place, or 0 on failure; AttachWindowLayout
// depends on both.
intptr_t SystemSetWindowProc(HWND window, intptr_t procedure) {
  return SetWindowLongPtrW(window, kGwlpWndProc, procedure);
}

LRESULT SystemCallWindowProc(intptr_t procedure,
                             HWND window,
                             UINT message,
                             WPARAM wParam,
                             LPARAM lParam) {
  return CallWindowProcW(reinterpret_cast<LRESULT (*)(HWND, UINT, WPARAM, LPARAM)>(procedure),
                         window, message, wParam, lParam);
}

BOOL SystemSizeWindow(HWND window, int width, int height) {
  const UINT keepPlaceAndOrder = 0x0002 | 0x0004 | 0x0010;  // SWP_NOMOVE | NOZORDER | NOACTIVATE
  // Under these flags the null insertAfter and the zero position are ignored; only the size takes
  // effect.
  return SetWindowPos(window, nullptr, 0, 0, width, height, keepPlaceAndOrder);
}

}  // namespace

// Fills in just the calls whose weak symbols resolved, as an unresolved one has a null address.
// The rest are left as WindowingCalls sets them, and users test a pointer before calling through
// it.
kelui::WindowingCalls SystemWindowingCalls() {
  kelui::WindowingCalls calls;
  // Both or neither: a window whose procedure was replaced needs the other call to pass its
  // messages on to the old one.
  if (&SetWindowLongPtrW && &CallWindowProcW) {
    calls.setWindowProc = &SystemSetWindowProc;
    calls.callWindowProc = &SystemCallWindowProc;
  }
  if (&SendMessageW)
    calls.sendMessage = &SendMessageW;
  if (&ShowWindow)
    calls.showWindow = &ShowWindow;
  if (&SetWindowPos)
    calls.sizeWindow = &SystemSizeWindow;
  return calls;
}

// Takes ownership of the tree whatever the result: on false it is deleted on return, on true it
// belongs to the window's entry until DropWindowLayout. A window holds one layout at a time, and a
// second is refused.
bool AttachWindowLayout(HWND window, std::unique_ptr<Node> root) {
  Kernel& kernel = Kernel::Get();
  if (kernel.windows.count(window))
    return false;
  root->window = window;
  Kernel::WindowEntry entry;
  // Without this call the layout is still registered, but previousProc stays unset and the
  // window's messages do not reach the kernel.
  if (kernel.calls.setWindowProc) {
    entry.previousProc =
        kernel.calls.setWindowProc(window, reinterpret_cast<intptr_t>(&kelui::KernelWindowProc));
    if (!entry.previousProc)
      return false;  // no such window
  }
  // Released only after the last failure return, so the tree cannot leak.
  entry.root = root.release();
  // Registered before the resize below, so that messages the resize sends already find the layout
  // in KernelWindowProc.
  kernel.windows[window] = entry;
  // The window takes the size its layout gives the root.
  const int width = entry.root->rect.right - entry.root->rect.left;
  const int height = entry.root->rect.bottom - entry.root->rect.top;
  // A root without an area leaves the window's size as it is. A rect from left 10 to right 330
  // asks for a width of 320.
  if (kernel.calls.sizeWindow && width > 0 && height > 0)
    kernel.calls.sizeWindow(window, width, height);
  return true;
}

Node* WindowRootNode(HWND window) {
  Kernel& kernel = Kernel::Get();
  auto found = kernel.windows.find(window);
  return found == kernel.windows.end() ? nullptr : found->second.root;
}

void DropWindowLayout(HWND window) {
  Kernel& kernel = Kernel::Get();
  auto found = kernel.windows.find(window);
  if (found == kernel.windows.end())
    return;
  Node* root = found->second.root;
  // Erased before the tree is deleted, so a lookup made during the deletion finds no layout
  // instead of a half-destroyed one.
  kernel.windows.erase(found);
  delete root;
}

namespace {

class DUIRes : public UI::IDUIRes {
 public:
  bool LoadWindowLayout(const wchar_t* name, HWND window, UI::IObject** root) override {
    // Cleared first, so each failure below leaves the caller with null.
    if (root)
      *root = nullptr;
    if (!name || !window || !root)
      return false;
    std::string error;
    std::unique_ptr<Node> tree = BuildLayout(name, &error);
    if (!tree)
      return false;
    // Kept because the move empties tree; after a successful attach the window's entry owns the
    // node.
    Node* raw = tree.get();
    if (!AttachWindowLayout(window, std::move(tree)))
      return false;
    *root = raw->Self();
    return true;
  }

  UI::IDUIImageBase* GetImageRes(const wchar_t* name, int type) override {
    if (!name || type != UI::UI_RES_IMAGE)
      return nullptr;
    return FindImage(name);
  }
};

class UIApplication : public UI::IUIApplication {
 public:
  UI::IDUIRes* GetDUIRes() override { return &res_; }

  UI::IObject* LoadVirtualChildWnd(UI::IObject* parent,
                                   const wchar_t* layout,
                                   UI::IMessage* msgTarget) override {
    Node* parentNode = NodeOf(parent);
    if (!parentNode || !layout)
      return nullptr;
    // Filled by BuildLayout but not passed on; the caller only sees null.
    std::string error;
    std::unique_ptr<Node> tree = BuildLayout(layout, &error);
    if (!tree)
      return nullptr;
    // Set on the whole tree before it is attached, so its nodes have their target by the time they
    // join the parent.
    if (msgTarget)
      tree->SetNotifyTree(msgTarget, 0);
    Node* raw = tree.get();
    parentNode->AppendChild(std::move(tree));
    // A plain pointer that lets UnloadVirtualChildWnd recognise the root; the parent owns the
    // tree.
    Kernel::Get().virtualRoots.push_back(raw);
    return raw->Self();
  }

  bool UnloadVirtualChildWnd(UI::IObject* root) override {
    // Compared by address first: a root unloaded before is not touched again.
    auto& roots = Kernel::Get().virtualRoots;
    auto found = std::find_if(roots.begin(), roots.end(),
                              [root](Node* n) { return root && n->Self() == root; });
    if (found == roots.end())
      return false;
    Node* node = *found;
    // Taken off the list before the tree is deleted, so no dangling pointer is left for later
    // searches.
    roots.erase(found);
    if (node->parent)
      node->parent->DetachChild(node);  // deletes the tree
    else
      delete node;
    return true;
  }

  bool RegisterUIObjectCreateData(const wchar_t* name,
                                  const wchar_t* group,
                                  const GUID& clsid,
                                  UI::PFN_UIOBJECT_CREATE creator) override {
    if (!name || !*name || !creator)
      return false;
    // The kernel's own kinds keep their meaning.
    if (MakeNode(WideToUtf8(name), std::wstring(), {}))
      return false;
    // Creates the entry or reuses the one with this name: registering a name again replaces its
    // group, class id and creator.
    Kernel::ControlClass& entry = Kernel::Get().controlClasses[name];
    entry.group = group ? group : L"";
    entry.clsid = clsid;
    entry.creator = creator;
    return true;
  }

  UI::IAnimate* GetAnimate() override { return AnimateService(); }

 private:
  DUIRes res_;
};

}  // namespace

UI::IUIApplication* Application() {
  // Created at the first call and never deleted, so the pointer handed out stays valid until the
  // process ends.
  static UIApplication* application = new UIApplication;
  return application;
}

}  // namespace uik

KEL_PLUGIN_EXPORT UI::IUIApplication* GetUIApplication() {
  return uik::Application();
}

namespace kelui {

// Stands in for the procedure of windows with an attached layout: it answers the root object query
// itself and hands other messages to the procedure it replaced. A window without a layout gets 0.
LRESULT KernelWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  uik::Kernel& kernel = uik::Kernel::Get();
  auto found = kernel.windows.find(window);
  if (found == kernel.windows.end())
    return 0;
  if (message == UI::UI_MSG_GETROOTOBJECT)
    return reinterpret_cast<LRESULT>(found->second.root->Self());
  // Copied now, because DropWindowLayout erases the entry that found points to.
  const intptr_t previous = found->second.previousProc;
  // The last message a window receives, so the layout goes here. The message is still passed on
  // below, as the old procedure may have its own cleanup to do.
  if (message == uik::kWmNcDestroy) {
    uik::DropWindowLayout(window);
  }
  if (!previous || !kernel.calls.callWindowProc)
    return 0;
  return kernel.calls.callWindowProc(previous, window, message, wParam, lParam);
}

}  // namespace kelui
