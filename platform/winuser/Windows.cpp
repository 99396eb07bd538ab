// The window table: classes, windows, procedures, visibility, placement, focus and
// activation.
#include <algorithm>
#include <cstring>

#include "platform/host/runtime/Runtime.h"
#include "platform/winuser/WinUserInternal.h"
#include "platform/winuser/WindowDirectory.h"
#include "win32/WinProcess.h"
#include "win32/WinThread.h"

namespace kelhost::winuser {

// Keeps the process's windows and classes in one State behind one lock and carries out the window
// calls on it. The lock is not recursive and procedures call back into these functions, so a call
// copies what it needs under the lock, releases it, runs CallProcedure and then checks the state
// again where it matters. Creation, destruction, focus, activation and placement belong to the UI
// thread, while the reading calls work from other threads too. Top-level windows are mirrored in
// the user's directory, which also answers some calls for handles this process does not own; its
// lock is taken after this one.
State& S() {
  static State* state = new State;  // kept for the process: windows may outlive main's locals
  return *state;
}

// The pointer holds only while the lock does: once it is released, DestroyWindow may erase the
// entry. A null handle, or one above 32 bits, becomes id 0 and is not found.
Window* FindLocked(HWND window) {
  const uint32_t id = ToId(window);
  if (id == 0)
    return nullptr;
  auto it = S().windows.find(id);
  return it == S().windows.end() ? nullptr : &it->second;
}

// For a listed window the directory's value wins, because another process may have changed it; the
// local flag serves unlisted windows and as the fallback.
bool EnabledLocked(const Window& w) {
  if (w.directoryPlace < 0)
    return w.enabled;
  return DirectoryEnabled(w.directoryPlace, w.id, w.enabled);
}

namespace {
bool IsLocalWindow(HWND window) {
  std::lock_guard<std::mutex> guard(S().lock);
  return FindLocked(window) != nullptr;
}
}  // namespace

MessageLoop* UiLoop() {
  return QueueLoop(1);
}

// Without a running loop this is false on each thread, so the calls guarded by RequireUiThread
// fail then.
bool OnUiThread() {
  MessageLoop* loop = UiLoop();
  return loop && loop->IsCurrent();
}

bool RequireUiThread() {
  if (OnUiThread())
    return true;
  SetLastError(ERROR_ACCESS_DENIED);
  return false;
}

LRESULT CallProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  WNDPROC proc = nullptr;
  {
    // Only the procedure's address is taken under the lock. The procedure may create, destroy or
    // query windows, and each of those calls takes the same lock again.
    std::lock_guard<std::mutex> guard(S().lock);
    Window* w = FindLocked(window);
    if (!w)
      return 0;
    proc = w->proc;
  }
  return proc(window, message, wParam, lParam);
}

namespace {

// Folds the letters A to Z only, so "Edit" and "EDIT" give one key while accented letters keep
// their case. The name must not be null.
std::wstring LowerName(const wchar_t* name) {
  std::wstring out(name);
  for (wchar_t& c : out)
    if (c >= L'A' && c <= L'Z')
      c = static_cast<wchar_t>(c - L'A' + L'a');
  return out;
}

// Under the lock: the class named by a text or an atom.
WindowClass* FindClassLocked(const wchar_t* name) {
  State& s = S();
  if (!name)
    return nullptr;
  // A small integer in place of a pointer is an atom. The map is keyed by name, so an atom needs a
  // scan.
  if (IS_INTRESOURCE(name)) {
    const ATOM atom = static_cast<ATOM>(reinterpret_cast<uintptr_t>(name));
    for (auto& entry : s.classes)
      if (entry.second.atom == atom)
        return &entry.second;
    return nullptr;
  }
  auto it = s.classes.find(LowerName(name));
  return it == s.classes.end() ? nullptr : &it->second;
}

// Lets a call set its error and return in one statement; the false turns into FALSE for BOOL
// results.
bool Fail(DWORD error) {
  SetLastError(error);
  return false;
}

// Under the lock: the top-level window of a window (itself when it is one).
HWND RootLocked(HWND window) {
  Window* w = FindLocked(window);
  // Climbs through children only, so a popup is its own root even when it has an owner. If a
  // parent is missing, the last window found counts as the root.
  while (w && w->child) {
    Window* parent = FindLocked(w->parent);
    if (!parent)
      break;
    window = w->parent;
    w = parent;
  }
  return w ? window : nullptr;
}

// Under the lock: true when `window` is `ancestor` or one of its children's children.
bool WithinLocked(HWND window, HWND ancestor) {
  // The climb ends at the first window that is not a child, so an owned popup is not within its
  // owner.
  while (window) {
    if (window == ancestor)
      return true;
    Window* w = FindLocked(window);
    if (!w || !w->child)
      return false;
    window = w->parent;
  }
  return false;
}

// Under the lock: the screen position of the window's client area.
POINT OriginLocked(const Window& w) {
  // Windows have no frame here: the rectangle's corner is also the client origin. A child at
  // (10,20) in a parent at (100,50) gives (110,70).
  POINT origin{w.rect.left, w.rect.top};
  const Window* cur = &w;
  while (cur->child) {
    const Window* parent = FindLocked(cur->parent);
    if (!parent)
      break;
    origin.x += parent->rect.left;
    origin.y += parent->rect.top;
    cur = parent;
  }
  return origin;
}

// A child is visible only if it and each parent up to the top-level window are shown. An owner's
// state plays no part.
bool VisibleLocked(const Window& w) {
  const Window* cur = &w;
  for (;;) {
    if (!cur->shown)
      return false;
    if (!cur->child)
      return true;
    cur = FindLocked(cur->parent);
    if (!cur)
      return false;
  }
}

// Removing the id before inserting it keeps it in the list once. The WS_EX_TOPMOST band is not
// applied here but in TopLevelOrderLocked.
void RaiseLocked(uint32_t id) {
  auto& z = S().zOrder;
  z.erase(std::remove(z.begin(), z.end(), id), z.end());
  z.insert(z.begin(), id);
}

// Puts back the three bits that Window keeps as separate flags, so callers see one complete style.
DWORD ComposedStyle(const Window& w) {
  DWORD style = w.style;
  if (w.shown)
    style |= WS_VISIBLE;
  if (!EnabledLocked(w))
    style |= WS_DISABLED;
  if (w.iconic)
    style |= WS_MINIMIZE;
  return style;
}

}  // namespace

// DirectoryUpdate drops WS_DISABLED from the style, so relisting does not overwrite an enabled
// state set by another process.
void RelistLocked(const Window& w) {
  if (w.directoryPlace >= 0)
    DirectoryUpdate(w.directoryPlace, w.id, ComposedStyle(w));
}

namespace {

// Under the lock: top-level windows in z-order, topmost band first.
std::vector<uint32_t> TopLevelOrderLocked() {
  State& s = S();
  std::vector<uint32_t> topmost;
  std::vector<uint32_t> others;
  // Both groups keep their relative order: with ids 5, 8, 9 in z-order and only 8 topmost, the
  // answer is 8, 5, 9.
  for (uint32_t id : s.zOrder) {
    // The index operator would add an empty window for an unknown id, so zOrder and windows must
    // hold the same ids; both are changed under one hold of the lock.
    const Window& w = s.windows[id];
    if (w.child)
      continue;
    ((w.exStyle & WS_EX_TOPMOST) ? topmost : others).push_back(id);
  }
  topmost.insert(topmost.end(), others.begin(), others.end());
  return topmost;
}

bool HoldsFocusLocked(HWND window) {
  return S().focus && WithinLocked(S().focus, window);
}

// Declared ahead because ChangeFocus and Activate call each other.
HWND Activate(HWND root, bool moveFocus);

// Answers the window that had the focus before, or null with an error set when the target is
// unknown or disabled. A null target just takes the focus away. It must be called without the
// lock, as it runs procedures.
HWND ChangeFocus(HWND target) {
  State& s = S();
  HWND old;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    if (target) {
      Window* w = FindLocked(target);
      if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
      }
      if (!EnabledLocked(*w)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
      }
    }
    old = s.focus;
    if (old == target)
      return old;
  }
  if (target) {
    HWND root;
    HWND active;
    {
      std::lock_guard<std::mutex> guard(s.lock);
      root = RootLocked(target);
      active = s.active;
    }
    // The target's top-level window becomes active first. Passing false keeps Activate from giving
    // the focus to the root on the way, which would send an extra round of focus messages.
    if (root && root != active)
      Activate(root, false);
  }
  {
    std::lock_guard<std::mutex> guard(s.lock);
    // Read again because the procedures run by Activate may have moved the focus meanwhile.
    old = s.focus;
    if (old == target)
      return old;
    // The focus is the new window while the old one hears of its loss, so that what
    // the old one does then (hiding itself) does not take it away a second time.
    s.focus = target;
  }
  if (old)
    CallProcedure(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(target), 0);
  bool stillNew;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    // The old window's WM_KILLFOCUS handler may have moved the focus on or destroyed the target;
    // WM_SETFOCUS is then left out.
    stillNew = target && s.focus == target && FindLocked(target);
  }
  if (stillNew)
    CallProcedure(target, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  return old;
}

// Answers the formerly active window, or null if there was none or it is gone. A null root only
// deactivates. The old window hears of its loss before the new one hears of its gain.
HWND Activate(HWND root, bool moveFocus) {
  State& s = S();
  HWND old;
  bool oldIconic = false;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    old = s.active;
    if (root) {
      Window* w = FindLocked(root);
      if (!w)
        return old;
      // Raised before the comparison below, so activating the window that is already active still
      // brings it to the top.
      RaiseLocked(w->id);
    }
    if (old == root)
      return old;
    s.active = root;
    if (Window* o = FindLocked(old))
      oldIconic = o->iconic;
    else
      old = nullptr;
  }
  if (old) {
    CallProcedure(old, WM_NCACTIVATE, FALSE, 0);
    // The high word tells whether the window losing activation is minimized: 0x00010000 for a
    // minimized one, 0 otherwise.
    CallProcedure(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, oldIconic ? 1 : 0),
                  reinterpret_cast<LPARAM>(root));
  }
  if (root) {
    CallProcedure(root, WM_NCACTIVATE, TRUE, 0);
    CallProcedure(root, WM_ACTIVATE, WA_ACTIVE, reinterpret_cast<LPARAM>(old));
    bool focusHere;
    {
      std::lock_guard<std::mutex> guard(s.lock);
      // Also true when the handlers above activated another window or destroyed this one, so that
      // the focus is not pulled back. If a child inside already has the focus, it keeps it.
      focusHere = s.active != root || !FindLocked(root) || HoldsFocusLocked(root);
    }
    // The root is already the active window here, so ChangeFocus does not come back into Activate.
    if (moveFocus && !focusHere)
      ChangeFocus(root);
  }
  return old;
}

// Takes the focus away when it is inside `window`, and the activation when `window`
// is the active window.
void LeaveWindow(HWND window, bool deactivate) {
  bool holdsFocus;
  bool isActive;
  {
    // Both answers are taken before any message is sent, since handling the loss of focus may
    // change the activation.
    std::lock_guard<std::mutex> guard(S().lock);
    holdsFocus = HoldsFocusLocked(window);
    isActive = deactivate && S().active == window;
  }
  if (holdsFocus)
    ChangeFocus(nullptr);
  if (isActive)
    Activate(nullptr, false);
}

// Answers whether the state changed. The directory is brought up to date before the procedure
// hears WM_SHOWWINDOW, and a repeated show or hide sends nothing.
bool SetVisible(HWND window, bool show) {
  bool changed;
  {
    std::lock_guard<std::mutex> guard(S().lock);
    Window* w = FindLocked(window);
    if (!w)
      return false;
    changed = w->shown != show;
    w->shown = show;
    RelistLocked(*w);
  }
  if (changed)
    CallProcedure(window, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
  return changed;
}

}  // namespace

}  // namespace kelhost::winuser

using namespace kelhost::winuser;

ATOM RegisterClassExW(const WNDCLASSEXW* windowClass) {
  if (!windowClass || windowClass->cbSize != sizeof(WNDCLASSEXW) || !windowClass->lpszClassName ||
      IS_INTRESOURCE(windowClass->lpszClassName) || !windowClass->lpszClassName[0] ||
      !windowClass->lpfnWndProc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  State& s = S();
  std::lock_guard<std::mutex> guard(s.lock);
  // The lower-case key makes names that differ only in the case of A to Z collide, while the name
  // as given is kept in the class.
  const std::wstring key = LowerName(windowClass->lpszClassName);
  if (s.classes.count(key)) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  // Atoms run from 0xC000 to 0xFFFF. The next increment wraps the 16-bit counter to 0, which marks
  // them as used up: 16384 registrations, counting classes removed since.
  if (s.nextAtom == 0) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  WindowClass& c = s.classes[key];
  c.atom = s.nextAtom++;
  c.name = windowClass->lpszClassName;
  c.proc = windowClass->lpfnWndProc;
  c.instance = windowClass->hInstance;
  return c.atom;
}

BOOL UnregisterClassW(const wchar_t* className, HINSTANCE) {
  State& s = S();
  std::lock_guard<std::mutex> guard(s.lock);
  WindowClass* c = FindClassLocked(className);
  if (!c)
    return Fail(ERROR_CLASS_DOES_NOT_EXIST);
  // Windows hold a copy of the class name, not a pointer to the class, so the open ones are found
  // by comparing names.
  for (const auto& entry : s.windows)
    if (LowerName(entry.second.className.c_str()) == LowerName(c->name.c_str()))
      return Fail(ERROR_CLASS_HAS_WINDOWS);
  // After this `c` points to an erased entry and must not be used.
  s.classes.erase(LowerName(c->name.c_str()));
  return TRUE;
}

HWND CreateWindowExW(DWORD exStyle,
                     const wchar_t* className,
                     const wchar_t* windowName,
                     DWORD style,
                     int x,
                     int y,
                     int width,
                     int height,
                     HWND parent,
                     HMENU menu,
                     HINSTANCE instance,
                     void* param) {
  // The window enters the table before its procedure runs, so that WM_NCCREATE and WM_CREATE
  // handlers can already use the handle. A refusal there takes it out again through DestroyWindow.
  if (!RequireUiThread())
    return nullptr;
  State& s = S();
  HWND window;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    WindowClass* c = FindClassLocked(className);
    if (!c) {
      SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
      return nullptr;
    }
    // Only a window of this process is accepted as parent or owner; the directory is not asked.
    if (parent && !FindLocked(parent)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    const bool child = (style & WS_CHILD) != 0;
    if (child && !parent) {
      SetLastError(ERROR_TLW_WITH_WSCHILD);
      return nullptr;
    }
    // Handle numbers come from the user's window directory, so that each names one
    // window among all the user's processes; without it they go up and wrap below 2^32,
    // skipping live ones.
    uint32_t id = DirectoryHandleNumber();
    if (id == 0 || s.windows.count(id)) {
      id = s.nextHandle;
      // After 0xFFFFFFF0 the step gives 0xFFFFFFF4, which is out of range, so the search goes on
      // at 0x00010010.
      while (s.windows.count(id) || id < 0x00010010u || id > 0xFFFFFFF0u)
        id = (id < 0x00010010u || id > 0xFFFFFFF0u) ? 0x00010010u : id + 4;
      s.nextHandle = id + 4;
    }

    Window w;
    w.id = id;
    w.className = c->name;
    w.title = windowName ? windowName : L"";
    // The procedure is copied, so replacing it later through GWLP_WNDPROC affects this window and
    // not its class.
    w.proc = c->proc;
    w.instance = instance;
    w.child = child;
    // A popup asked to belong to a child is owned by that child's top-level window instead.
    w.parent = child ? parent : (parent ? RootLocked(parent) : nullptr);
    w.idWord = child ? static_cast<LONG_PTR>(reinterpret_cast<uintptr_t>(menu)) : 0;
    // These bits live in shown, enabled and iconic, and ComposedStyle adds them back. `shown`
    // stays false here even if WS_VISIBLE was asked for; the window is shown at the end, after
    // WM_CREATE.
    w.style = style & ~static_cast<DWORD>(WS_VISIBLE | WS_DISABLED | WS_MINIMIZE);
    w.exStyle = exStyle;
    w.enabled = (style & WS_DISABLED) == 0;
    w.iconic = (style & WS_MINIMIZE) != 0;
    // The defaults are resolved before cs is filled, so the procedure sees the same numbers as the
    // stored rectangle. Negative sizes become 0.
    if (x == CW_USEDEFAULT)
      x = 0;
    if (y == CW_USEDEFAULT)
      y = 0;
    if (width == CW_USEDEFAULT || width < 0)
      width = 0;
    if (height == CW_USEDEFAULT || height < 0)
      height = 0;
    w.rect = RECT{x, y, x + width, y + height};
    w.threadId = GetCurrentThreadId();
    // Children are not listed and keep the place -1. A top-level window that finds no place also
    // has -1 and works locally.
    if (!child)
      w.directoryPlace = DirectoryList(id, w.threadId, ComposedStyle(w), w.enabled);
    s.windows.emplace(id, std::move(w));
    s.zOrder.insert(s.zOrder.begin(), id);
    window = ToHandle(id);
  }

  CREATESTRUCTW cs{};
  cs.lpCreateParams = param;
  cs.hInstance = instance;
  cs.hMenu = menu;
  cs.hwndParent = parent;
  cs.x = x;
  cs.y = y;
  cs.cx = width;
  cs.cy = height;
  cs.style = static_cast<LONG>(style);
  cs.lpszName = windowName;
  cs.lpszClass = className;
  cs.dwExStyle = exStyle;
  // A zero answer refuses the window. DestroyWindow then still sends WM_DESTROY and WM_NCDESTROY
  // to it.
  if (!CallProcedure(window, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
    DestroyWindow(window);
    return nullptr;
  }
  if (CallProcedure(window, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    DestroyWindow(window);
    return nullptr;
  }
  // A handler may have destroyed the window while still answering success, and CallProcedure
  // answers 0 for a window that is gone, which passes the test for -1.
  if (!IsWindow(window))
    return nullptr;
  // Shown without being activated, even for a top-level window.
  if (style & WS_VISIBLE)
    ShowWindow(window, SW_SHOWNA);
  return window;
}

BOOL DestroyWindow(HWND window) {
  if (!RequireUiThread())
    return FALSE;
  State& s = S();
  std::vector<HWND> dependents;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    Window* w = FindLocked(window);
    if (!w)
      return Fail(ERROR_INVALID_WINDOW_HANDLE);
    // A handler of WM_DESTROY may call this again for the same window; the flag makes the inner
    // call return at once, and the outer one finishes the work.
    if (w->destroying)
      return TRUE;
    w->destroying = true;
    // Takes children and owned popups alike, since both name this window as parent. Handles are
    // collected first because destroying them erases entries from the map being walked.
    for (const auto& entry : s.windows)
      if (entry.second.parent == window && !entry.second.destroying)
        dependents.push_back(ToHandle(entry.first));
  }
  for (HWND dependent : dependents)
    if (IsWindow(dependent))
      DestroyWindow(dependent);
  {
    std::lock_guard<std::mutex> guard(s.lock);
    // The focus and activation are simply cleared: no WM_KILLFOCUS or WM_ACTIVATE is sent, and no
    // other window is activated in its place.
    if (s.focus && WithinLocked(s.focus, window))
      s.focus = nullptr;
    if (s.active == window)
      s.active = nullptr;
  }
  KillWindowTimers(window);
  CallProcedure(window, WM_DESTROY, 0, 0);
  CallProcedure(window, WM_NCDESTROY, 0, 0);
  {
    std::lock_guard<std::mutex> guard(s.lock);
    const uint32_t id = ToId(window);
    if (Window* gone = FindLocked(window)) {
      // Unlisted in the same hold of the lock that erases the window, so no thread here finds it
      // in one place but not the other.
      if (gone->directoryPlace >= 0)
        DirectoryUnlist(gone->directoryPlace, id);
    }
    s.windows.erase(id);
    s.zOrder.erase(std::remove(s.zOrder.begin(), s.zOrder.end(), id), s.zOrder.end());
    // Cleared a second time, as the WM_DESTROY and WM_NCDESTROY handlers may have given the focus
    // or activation back to the dying window.
    if (s.focus == window)
      s.focus = nullptr;
    if (s.active == window)
      s.active = nullptr;
  }
  return TRUE;
}

// A local window answers first; otherwise the handle may name a top-level window of another live
// process.
BOOL IsWindow(HWND window) {
  if (IsLocalWindow(window))
    return TRUE;
  return DirectoryFindForeign(ToId(window), nullptr) ? TRUE : FALSE;
}

HWND GetParent(HWND window) {
  std::lock_guard<std::mutex> guard(S().lock);
  Window* w = FindLocked(window);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  // For a popup this is the owner, or null without one.
  return w->parent;
}

BOOL IsChild(HWND parent, HWND window) {
  std::lock_guard<std::mutex> guard(S().lock);
  Window* w = FindLocked(window);
  if (!w || !w->child || !parent)
    return FALSE;
  // Starts from the window's parent, so a window is not its own child.
  return w->parent != nullptr && WithinLocked(w->parent, parent);
}

// Answers the former value. A 0 can therefore be either a failure or a former value of 0, and
// success does not clear the last error.
LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value) {
  if (!RequireUiThread())
    return 0;
  std::lock_guard<std::mutex> guard(S().lock);
  Window* w = FindLocked(window);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  LONG_PTR old = 0;
  switch (index) {
    case GWLP_WNDPROC:
      // CallProcedure calls the stored procedure without a check, so null must not get in.
      if (!value) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
      }
      old = reinterpret_cast<LONG_PTR>(w->proc);
      w->proc = reinterpret_cast<WNDPROC>(value);
      return old;
    case GWLP_USERDATA:
      old = w->userData;
      w->userData = value;
      return old;
    case GWLP_ID:
      old = w->idWord;
      w->idWord = value;
      return old;
    case GWLP_HINSTANCE:
      old = reinterpret_cast<LONG_PTR>(w->instance);
      w->instance = reinterpret_cast<HINSTANCE>(value);
      return old;
    case GWLP_HWNDPARENT: {
      if (w->child) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
      }
      HWND owner = reinterpret_cast<HWND>(value);
      if (owner && !FindLocked(owner)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
      }
      // Refuses the window itself, or one of its own descendants, as its owner.
      if (owner && RootLocked(owner) == window) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
      }
      old = reinterpret_cast<LONG_PTR>(w->parent);
      w->parent = owner ? RootLocked(owner) : nullptr;
      return old;
    }
    case GWL_STYLE:
      // Going through LONG extends the sign: with a 64-bit LONG_PTR, a style with the top bit set
      // comes back as a negative number.
      old = static_cast<LONG_PTR>(static_cast<LONG>(ComposedStyle(*w)));
      // Visibility, the disabled state and the minimized state are not changed through the style;
      // those bits in the value are ignored. WS_CHILD follows the `child` flag fixed at creation.
      w->style = static_cast<DWORD>(value) &
                 ~static_cast<DWORD>(WS_VISIBLE | WS_DISABLED | WS_MINIMIZE | WS_CHILD);
      if (w->child)
        w->style |= WS_CHILD;
      RelistLocked(*w);
      return old;
    case GWL_EXSTYLE:
      old = static_cast<LONG_PTR>(static_cast<LONG>(w->exStyle));
      w->exStyle = static_cast<DWORD>(value);
      return old;
    default:
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
  }
}

LONG_PTR GetWindowLongPtrW(HWND window, int index) {
  std::lock_guard<std::mutex> guard(S().lock);
  Window* w = FindLocked(window);
  if (!w) {
    ListedWindow listed;
    // The style is the only value the directory holds for another process's window; other indexes
    // fail for it.
    if (index == GWL_STYLE && DirectoryFindForeign(ToId(window), &listed))
      return static_cast<LONG_PTR>(static_cast<LONG>(listed.style));
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  switch (index) {
    case GWLP_WNDPROC:
      return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_USERDATA:
      return w->userData;
    case GWLP_ID:
      return w->idWord;
    case GWLP_HINSTANCE:
      return reinterpret_cast<LONG_PTR>(w->instance);
    case GWLP_HWNDPARENT:
      return reinterpret_cast<LONG_PTR>(w->parent);
    case GWL_STYLE:
      return static_cast<LONG_PTR>(static_cast<LONG>(ComposedStyle(*w)));
    case GWL_EXSTYLE:
      return static_cast<LONG_PTR>(static_cast<LONG>(w->exStyle));
    default:
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
  }
}

LONG SetWindowLongW(HWND window, int index, LONG value) {
  // Only the indexes kept in 32 bits pass. A pointer such as the procedure would be cut by LONG.
  if (index != GWL_STYLE && index != GWL_EXSTYLE && index != GWLP_ID) {
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  return static_cast<LONG>(SetWindowLongPtrW(window, index, value));
}

LONG GetWindowLongW(HWND window, int index) {
  if (index != GWL_STYLE && index != GWL_EXSTYLE && index != GWLP_ID) {
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  return static_cast<LONG>(GetWindowLongPtrW(window, index));
}

LRESULT CallWindowProcW(WNDPROC procedure,
                        HWND window,
                        UINT message,
                        WPARAM wParam,
                        LPARAM lParam) {
  if (!procedure)
    return 0;
  return procedure(window, message, wParam, lParam);
}

LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    case WM_NCCREATE:
      // Creation depends on this answer: CreateWindowExW destroys a window whose WM_NCCREATE gives
      // 0.
      return TRUE;
    case WM_NCACTIVATE:
      return TRUE;
    case WM_MOUSEACTIVATE:
      return MA_ACTIVATE;
    case WM_SYSCOMMAND:
      // The low four bits are masked off before the comparison, so 0xF063 counts as SC_CLOSE,
      // 0xF060. The window gets WM_CLOSE and may handle it instead of being destroyed.
      if ((wParam & 0xFFF0) == SC_CLOSE)
        SendMessageW(window, WM_CLOSE, 0, 0);
      return 0;
    case WM_SETTEXT: {
      // The title changes on the UI thread only, though other threads may read it under the lock.
      if (!OnUiThread())
        return FALSE;
      std::lock_guard<std::mutex> guard(S().lock);
      Window* w = FindLocked(window);
      if (!w)
        return FALSE;
      const wchar_t* text = reinterpret_cast<const wchar_t*>(lParam);
      w->title = text ? text : L"";
      return TRUE;
    }
    case WM_GETTEXTLENGTH: {
      std::lock_guard<std::mutex> guard(S().lock);
      Window* w = FindLocked(window);
      return w ? static_cast<LRESULT>(w->title.size()) : 0;
    }
    case WM_GETTEXT: {
      wchar_t* out = reinterpret_cast<wchar_t*>(lParam);
      if (!out || wParam == 0)
        return 0;
      std::lock_guard<std::mutex> guard(S().lock);
      Window* w = FindLocked(window);
      // wParam counts the terminator: for the title "Hello" and wParam 4, "Hel" is copied and the
      // answer is 3. An unknown window gives an empty text.
      const size_t n = w ? std::min<size_t>(w->title.size(), wParam - 1) : 0;
      if (n)
        std::memcpy(out, w->title.data(), n * sizeof(wchar_t));
      out[n] = 0;
      return static_cast<LRESULT>(n);
    }
    default:
      return 0;
  }
}

// Copies a text of a window into a caller's buffer of maxCount units (at least 1),
// cut to fit and zero-terminated; answers the units copied (0 and an empty buffer for
// an unknown window).
static int CopyWindowText(HWND window, std::wstring Window::*member, wchar_t* out, int maxCount) {
  std::lock_guard<std::mutex> guard(S().lock);
  Window* w = FindLocked(window);
  if (!w) {
    out[0] = 0;
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  const std::wstring& text = w->*member;
  // Both callers refuse a maxCount below 1; with 0 the subtraction would wrap to a huge count.
  const size_t n = std::min<size_t>(text.size(), static_cast<size_t>(maxCount) - 1);
  if (n)
    std::memcpy(out, text.data(), n * sizeof(wchar_t));
  out[n] = 0;
  return static_cast<int>(n);
}

BOOL SetWindowTextW(HWND window, const wchar_t* text) {
  if (!RequireUiThread())
    return FALSE;
  if (!IsWindow(window))
    return Fail(ERROR_INVALID_WINDOW_HANDLE);
  // Sent as a message so that the window's procedure sees it first; the title is stored when
  // WM_SETTEXT reaches DefWindowProcW.
  return SendMessageW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) ? TRUE : FALSE;
}

int GetWindowTextW(HWND window, wchar_t* text, int maxCount) {
  if (!text || maxCount <= 0)
    return 0;
  // Reads the stored title directly rather than sending WM_GETTEXT, so no procedure runs and any
  // thread may ask.
  return CopyWindowText(window, &Window::title, text, maxCount);
}

int GetWindowTextLengthW(HWND window) {
  std::lock_guard<std::mutex> guard(S().lock);
  Window* w = FindLocked(window);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  return static_cast<int>(w->title.size());
}

int GetClassNameW(HWND window, wchar_t* name, int maxCount) {
  if (!name || maxCount <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return CopyWindowText(window, &Window::className, name, maxCount);
}

// Answers whether the window was shown before, not whether the call worked. The state is read
// first because the commands below run procedures that may change it.
BOOL ShowWindow(HWND window, int command) {
  if (!RequireUiThread())
    return FALSE;
  bool wasShown;
  bool child;
  {
    std::lock_guard<std::mutex> guard(S().lock);
    Window* w = FindLocked(window);
    if (!w)
      return Fail(ERROR_INVALID_WINDOW_HANDLE);
    wasShown = w->shown;
    child = w->child;
  }
  auto setIconic = [&](bool iconic) {
    std::lock_guard<std::mutex> guard(S().lock);
    // Looks the window up again, since the lock was released after the check above.
    if (Window* w = FindLocked(window)) {
      w->iconic = iconic;
      RelistLocked(*w);
    }
  };
  switch (command) {
    case SW_HIDE:
      if (wasShown) {
        // Hidden before the focus and activation are taken away, so the handlers of those messages
        // already find the window hidden.
        SetVisible(window, false);
        LeaveWindow(window, true);
      }
      break;
    case SW_SHOWNA:
    case SW_SHOWNOACTIVATE:
      SetVisible(window, true);
      break;
    case SW_SHOWNORMAL:
    case SW_RESTORE:
    case SW_SHOWDEFAULT:
    case SW_SHOWMAXIMIZED:
      // Clears the minimized state only; the rectangle stays as it is, for SW_SHOWMAXIMIZED too.
      setIconic(false);
      SetVisible(window, true);
      if (!child)
        Activate(window, true);
      break;
    case SW_SHOW:
      // Unlike the commands above, this leaves a minimized window minimized.
      SetVisible(window, true);
      if (!child)
        Activate(window, true);
      break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE:
      // A minimized window still counts as shown. The focus leaves it in all three cases, but the
      // activation only with SW_MINIMIZE.
      setIconic(true);
      SetVisible(window, true);
      LeaveWindow(window, command == SW_MINIMIZE);
      break;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
  }
  return wasShown ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND window) {
  {
    std::lock_guard<std::mutex> guard(S().lock);
    if (Window* w = FindLocked(window))
      return VisibleLocked(*w) ? TRUE : FALSE;
  }
  ListedWindow listed;
  // Only top-level windows are listed, so the listed bit is enough and no parents need checking.
  return DirectoryFindForeign(ToId(window), &listed) && (listed.style & WS_VISIBLE) ? TRUE : FALSE;
}

BOOL IsIconic(HWND window) {
  std::lock_guard<std::mutex> guard(S().lock);
  Window* w = FindLocked(window);
  return w && w->iconic ? TRUE : FALSE;
}

BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags) {
  if (!RequireUiThread())
    return FALSE;
  State& s = S();
  bool resized = false;
  bool moved = false;
  bool topLevel = false;
  RECT now{};
  {
    std::lock_guard<std::mutex> guard(s.lock);
    Window* w = FindLocked(window);
    if (!w)
      return Fail(ERROR_INVALID_WINDOW_HANDLE);
    const bool zOrder = !(flags & SWP_NOZORDER);
    Window* after = nullptr;
    // The four special values are positions, not windows, and must not be looked up. A bad handle
    // fails before anything is changed.
    if (zOrder && insertAfter != HWND_TOP && insertAfter != HWND_BOTTOM &&
        insertAfter != HWND_TOPMOST && insertAfter != HWND_NOTOPMOST) {
      after = FindLocked(insertAfter);
      if (!after)
        return Fail(ERROR_INVALID_WINDOW_HANDLE);
    }
    // Moving keeps the size, and sizing keeps the corner: (10,10,110,60) moved to (20,30) becomes
    // (20,30,120,80), and then sized to 50 by 40 becomes (20,30,70,70).
    RECT r = w->rect;
    if (!(flags & SWP_NOMOVE)) {
      const LONG cx = r.right - r.left;
      const LONG cy = r.bottom - r.top;
      r = RECT{x, y, x + cx, y + cy};
    }
    if (!(flags & SWP_NOSIZE)) {
      r.right = r.left + std::max(width, 0);
      r.bottom = r.top + std::max(height, 0);
    }
    resized = (r.right - r.left) != (w->rect.right - w->rect.left) ||
              (r.bottom - r.top) != (w->rect.bottom - w->rect.top);
    moved = r.left != w->rect.left || r.top != w->rect.top;
    w->rect = r;
    now = r;
    if ((resized || moved) && !(flags & SWP_NOREDRAW))
      ++w->invalidateCount;
    topLevel = !w->child;
    if (zOrder) {
      auto& z = s.zOrder;
      if (insertAfter == HWND_TOPMOST) {
        w->exStyle |= WS_EX_TOPMOST;
        RaiseLocked(w->id);
      } else if (insertAfter == HWND_NOTOPMOST) {
        // The bit goes and the window is raised, which puts it at the top of the ordinary band,
        // below the windows that are still topmost.
        w->exStyle &= ~static_cast<DWORD>(WS_EX_TOPMOST);
        RaiseLocked(w->id);
      } else if (insertAfter == HWND_TOP) {
        RaiseLocked(w->id);
      } else if (insertAfter == HWND_BOTTOM) {
        z.erase(std::remove(z.begin(), z.end(), w->id), z.end());
        z.push_back(w->id);
      } else if (after && after != w) {
        z.erase(std::remove(z.begin(), z.end(), w->id), z.end());
        // Searched after the removal, which shifts positions: putting 1 after 3 in the order 1, 2,
        // 3 gives 2, 3, 1.
        auto at = std::find(z.begin(), z.end(), after->id);
        z.insert(at == z.end() ? at : at + 1, w->id);
      }
    }
  }
  // The messages use the copy in `now`, because the lock is released and the handlers may move the
  // window again.
  if (moved)
    CallProcedure(window, WM_MOVE, 0, MAKELPARAM(now.left, now.top));
  if (resized)
    CallProcedure(window, WM_SIZE, SIZE_RESTORED,
                  MAKELPARAM(now.right - now.left, now.bottom - now.top));
  // Hiding wins when both flags are set. With neither, a top-level window that is visible is
  // activated unless SWP_NOACTIVATE forbids it.
  if (flags & SWP_HIDEWINDOW) {
    ShowWindow(window, SW_HIDE);
  } else if (flags & SWP_SHOWWINDOW) {
    ShowWindow(window, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
  } else if (topLevel && !(flags & SWP_NOACTIVATE) && IsWindowVisible(window)) {
    Activate(window, true);
  }
  return TRUE;
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint) {
  // Changes neither the z-order nor the activation, so the null passed as insertAfter is not used.
  return SetWindowPos(window, nullptr, x, y, width, height,
                      SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

BOOL GetWindowRect(HWND window, RECT* rect) {
  if (!rect)
    return Fail(ERROR_INVALID_PARAMETER);
  std::lock_guard<std::mutex> guard(S().lock);
  Window* w = FindLocked(window);
  if (!w)
    return Fail(ERROR_INVALID_WINDOW_HANDLE);
  const POINT origin = OriginLocked(*w);
  *rect = RECT{origin.x, origin.y, origin.x + (w->rect.right - w->rect.left),
               origin.y + (w->rect.bottom - w->rect.top)};
  return TRUE;
}

BOOL GetClientRect(HWND window, RECT* rect) {
  if (!rect)
    return Fail(ERROR_INVALID_PARAMETER);
  std::lock_guard<std::mutex> guard(S().lock);
  Window* w = FindLocked(window);
  if (!w)
    return Fail(ERROR_INVALID_WINDOW_HANDLE);
  *rect = RECT{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
  return TRUE;
}

int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count) {
  POINT a{0, 0};
  POINT b{0, 0};
  {
    std::lock_guard<std::mutex> guard(S().lock);
    // A null window stands for the screen, whose origin is (0,0). Both windows are checked before
    // any point is changed.
    if (from) {
      Window* w = FindLocked(from);
      if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
      }
      a = OriginLocked(*w);
    }
    if (to) {
      Window* w = FindLocked(to);
      if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
      }
      b = OriginLocked(*w);
    }
  }
  // From a window at (110,70) to the screen, each point moves by (110,70).
  const LONG dx = a.x - b.x;
  const LONG dy = a.y - b.y;
  if (points)
    for (UINT i = 0; i < count; ++i) {
      points[i].x += dx;
      points[i].y += dy;
    }
  // Packs the low 16 bits of both shifts into one number. Equal origins give 0, the same as a
  // failure, so the last error is cleared to tell the two apart.
  const int answer = MAKELONG(dx, dy);
  if (answer == 0)
    SetLastError(ERROR_SUCCESS);
  return answer;
}

// Moves a point by the window's client origin on the screen: +1 client to screen, -1
// screen to client.
static BOOL ShiftByClientOrigin(HWND window, POINT* point, int sign) {
  if (!point)
    return Fail(ERROR_INVALID_PARAMETER);
  std::lock_guard<std::mutex> guard(S().lock);
  Window* w = FindLocked(window);
  if (!w)
    return Fail(ERROR_INVALID_WINDOW_HANDLE);
  const POINT origin = OriginLocked(*w);
  point->x += sign * origin.x;
  point->y += sign * origin.y;
  return TRUE;
}

BOOL ScreenToClient(HWND window, POINT* point) {
  return ShiftByClientOrigin(window, point, -1);
}

BOOL ClientToScreen(HWND window, POINT* point) {
  return ShiftByClientOrigin(window, point, 1);
}

BOOL InvalidateRect(HWND window, const RECT*, BOOL) {
  if (!RequireUiThread())
    return FALSE;
  std::lock_guard<std::mutex> guard(S().lock);
  Window* w = FindLocked(window);
  if (!w)
    return Fail(ERROR_INVALID_WINDOW_HANDLE);
  // The rectangle and the erase flag are ignored; the call is only counted, and ListWindows
  // reports the count.
  ++w->invalidateCount;
  return TRUE;
}

BOOL EnableWindow(HWND window, BOOL enable) {
  if (!IsLocalWindow(window)) {
    // Another process's window: its state changes there, from any thread here.
    bool foreignWasDisabled = false;
    if (!DirectoryEnableForeign(ToId(window), enable != FALSE, &foreignWasDisabled))
      return Fail(ERROR_INVALID_WINDOW_HANDLE);
    // No WM_ENABLE is sent from here for another process's window.
    return foreignWasDisabled ? TRUE : FALSE;
  }
  if (!RequireUiThread())
    return FALSE;
  bool wasDisabled;
  bool changed;
  {
    std::lock_guard<std::mutex> guard(S().lock);
    Window* w = FindLocked(window);
    if (!w)
      return Fail(ERROR_INVALID_WINDOW_HANDLE);
    wasDisabled = !EnabledLocked(*w);
    // True when the state really turns: a disabled window being enabled (true == true) or an
    // enabled one being disabled (false == false).
    changed = wasDisabled == (enable != FALSE);
    w->enabled = enable != FALSE;
    if (w->directoryPlace >= 0)
      DirectorySetEnabled(w->directoryPlace, w->id, w->enabled);
  }
  if (changed && !enable) {
    bool holds;
    {
      std::lock_guard<std::mutex> guard(S().lock);
      // Compares with the window itself, so a child inside that has the focus keeps it.
      holds = S().focus == window;
    }
    if (holds)
      ChangeFocus(nullptr);
  }
  if (changed)
    CallProcedure(window, WM_ENABLE, enable ? TRUE : FALSE, 0);
  return wasDisabled ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND window) {
  std::lock_guard<std::mutex> guard(S().lock);
  if (Window* w = FindLocked(window))
    return EnabledLocked(*w) ? TRUE : FALSE;
  // The directory is read with the state lock still held, which follows the lock order.
  ListedWindow listed;
  return DirectoryFindForeign(ToId(window), &listed) && !(listed.style & WS_DISABLED) ? TRUE
                                                                                      : FALSE;
}

BOOL EnumWindows(WNDENUMPROC callback, LPARAM lParam) {
  if (!callback) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The ids are copied so that the callback runs without the lock and may call window functions. A
  // window can therefore be gone by the time its handle is passed.
  std::vector<uint32_t> own;
  {
    std::lock_guard<std::mutex> guard(S().lock);
    own = TopLevelOrderLocked();
  }
  for (uint32_t id : own) {
    if (!callback(ToHandle(id), lParam))
      return FALSE;
  }
  // Other processes' windows follow this process's own, in listing order rather than z-order. A
  // FALSE from the callback ends the whole enumeration.
  for (const ListedWindow& listed : DirectoryForeignWindows()) {
    if (!callback(ToHandle(listed.id), lParam))
      return FALSE;
  }
  return TRUE;
}

DWORD GetWindowThreadProcessId(HWND window, DWORD* processId) {
  {
    std::lock_guard<std::mutex> guard(S().lock);
    // The lock is dropped before the directory is asked; a handle found in neither gives 0 and
    // leaves *processId untouched.
    if (Window* w = FindLocked(window)) {
      if (processId)
        *processId = GetCurrentProcessId();
      return w->threadId;
    }
  }
  ListedWindow listed;
  if (!DirectoryFindForeign(ToId(window), &listed)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (processId)
    *processId = listed.processId;
  return listed.threadId;
}

HWND SetFocus(HWND window) {
  if (!RequireUiThread())
    return nullptr;
  return ChangeFocus(window);
}

HWND GetFocus() {
  std::lock_guard<std::mutex> guard(S().lock);
  return S().focus;
}

HWND SetActiveWindow(HWND window) {
  if (!RequireUiThread())
    return nullptr;
  HWND root;
  {
    std::lock_guard<std::mutex> guard(S().lock);
    // A child resolves to its top-level window, so the activation lands there. Null resolves to
    // nothing and is refused.
    root = RootLocked(window);
    if (!root) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
  }
  return Activate(root, true);
}

HWND GetActiveWindow() {
  std::lock_guard<std::mutex> guard(S().lock);
  return S().active;
}

BOOL SetForegroundWindow(HWND window) {
  if (!RequireUiThread())
    return FALSE;
  {
    std::lock_guard<std::mutex> guard(S().lock);
    if (!FindLocked(window))
      return Fail(ERROR_INVALID_WINDOW_HANDLE);
  }
  // Foreground and active are the same thing here, so GetForegroundWindow knows only this
  // process's windows.
  SetActiveWindow(window);
  return TRUE;
}

HWND GetForegroundWindow() {
  return GetActiveWindow();
}

HWND WindowFromPoint(POINT point) {
  State& s = S();
  std::lock_guard<std::mutex> guard(s.lock);
  // Hidden, minimized and disabled windows let the point fall through to what lies beneath. The
  // right and bottom edges are outside, as PtInRect defines.
  auto takes = [&](const Window& w) {
    if (!w.shown || w.iconic || !EnabledLocked(w))
      return false;
    const POINT origin = OriginLocked(w);
    const RECT r{origin.x, origin.y, origin.x + (w.rect.right - w.rect.left),
                 origin.y + (w.rect.bottom - w.rect.top)};
    return PtInRect(&r, point) != FALSE;
  };
  HWND found = nullptr;
  for (uint32_t id : TopLevelOrderLocked())
    if (takes(s.windows[id])) {
      found = ToHandle(id);
      break;
    }
  // Goes one level deeper each round, taking the child highest in z-order that accepts the point,
  // and stops at a window without such a child. Only windows inside an accepted parent are tried.
  while (found) {
    HWND deeper = nullptr;
    for (uint32_t id : s.zOrder) {
      const Window& w = s.windows[id];
      if (w.child && w.parent == found && takes(w)) {
        deeper = ToHandle(id);
        break;
      }
    }
    if (!deeper)
      break;
    found = deeper;
  }
  return found;
}

BOOL GetCursorPos(POINT* point) {
  if (!point)
    return Fail(ERROR_INVALID_PARAMETER);
  std::lock_guard<std::mutex> guard(S().lock);
  *point = S().cursor;
  return TRUE;
}

namespace kelhost {

void SetCursorPosition(POINT point) {
  std::lock_guard<std::mutex> guard(S().lock);
  S().cursor = point;
}

std::vector<WindowInfo> ListWindows() {
  State& s = S();
  std::lock_guard<std::mutex> guard(s.lock);
  std::vector<uint32_t> order = TopLevelOrderLocked();
  std::vector<WindowInfo> out;
  // The entries come out by handle number; a caller that needs the stacking order uses zOrder.
  for (auto& entry : s.windows) {
    const Window& w = entry.second;
    WindowInfo info;
    info.window = ToHandle(w.id);
    info.parent = w.parent;
    info.className = w.className;
    info.title = w.title;
    info.style = ComposedStyle(w);
    info.exStyle = w.exStyle;
    info.shown = w.shown;
    info.visible = VisibleLocked(w);
    info.iconic = w.iconic;
    info.enabled = EnabledLocked(w);
    const POINT origin = OriginLocked(w);
    info.rect = RECT{origin.x, origin.y, origin.x + (w.rect.right - w.rect.left),
                     origin.y + (w.rect.bottom - w.rect.top)};
    info.invalidateCount = w.invalidateCount;
    auto at = std::find(order.begin(), order.end(), w.id);
    // 0 is the top window with the topmost band first; children, which are not in this order, get
    // -1.
    info.zOrder = at == order.end() ? -1 : static_cast<int>(at - order.begin());
    out.push_back(std::move(info));
  }
  return out;
}

bool ReadWindow(HWND window, WindowInfo* info) {
  // Builds the whole list to read one window, so the values agree with ListWindows. `info` may be
  // null to test only for existence.
  for (WindowInfo& each : ListWindows())
    if (each.window == window) {
      if (info)
        *info = std::move(each);
      return true;
    }
  return false;
}

size_t LiveWindowCount() {
  std::lock_guard<std::mutex> guard(S().lock);
  return S().windows.size();
}

size_t RegisteredClassCount() {
  std::lock_guard<std::mutex> guard(S().lock);
  return S().classes.size();
}

// Empties the tables without running any procedure, so no window hears WM_DESTROY. The atom and
// handle counters are not set back, so locally made numbers go on from where they were.
void ResetWindowing() {
  State& s = S();
  {
    std::lock_guard<std::mutex> guard(s.lock);
    s.windows.clear();
    s.zOrder.clear();
    // Called under the state lock, which comes before the directory's lock.
    DirectoryUnlistAll();
    s.classes.clear();
    s.focus = nullptr;
    s.active = nullptr;
    s.cursor = POINT{0, 0};
    ForgetTimersLocked();
    ResetMonitorsLocked();
  }
  ClearInputHook();
}

}  // namespace kelhost
