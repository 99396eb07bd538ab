// Windows of the toolkit (duilib/UIlib.h) on the window stand-in (win32/WinUser.h).
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "duilib/UIlib.h"
#include "platform/host/control/HostControl.h"
#include "win32/WinError.h"
#include "win32/WinModule.h"
#include "win32/WinResource.h"

namespace DuiLib {
namespace {

// UI thread only: the toolkit's windows and their maximised state.
struct WindowState {
  // Set in OnCreate, so it is null for a window that is not a layout window.
  WindowImplBase* layoutWindow = nullptr;
  bool zoomed = false;
  // Window rectangle from before maximising; meaningful only while zoomed is true.
  RECT restore{0, 0, 0, 0};
};

std::map<HWND, WindowState>& States() {
  static std::map<HWND, WindowState>* states = new std::map<HWND, WindowState>;
  return *states;
}

bool OnUiThread() {
  return kelhost::IsHostRunning() && std::this_thread::get_id() == kelhost::QueueThreadId(1);
}

// Climbs as long as the window has the child style: from a button in a panel in a dialog it
// returns the dialog. A top-level window returns itself.
HWND TopLevelOf(HWND window) {
  HWND at = window;
  while (at && (GetWindowLongW(at, GWL_STYLE) & WS_CHILD)) {
    HWND parent = GetParent(at);
    if (!parent)
      break;
    at = parent;
  }
  return at;
}

bool IsKeyMessage(UINT message) {
  // The range also takes in the character messages that lie between the two, such as WM_CHAR and
  // WM_SYSKEYDOWN.
  return message >= WM_KEYDOWN && message <= WM_SYSKEYUP;
}

}  // namespace

CWindowWnd::CWindowWnd() = default;
CWindowWnd::~CWindowWnd() = default;

HWND CWindowWnd::Create(HWND parent,
                        const wchar_t* name,
                        DWORD style,
                        DWORD exStyle,
                        int x,
                        int y,
                        int cx,
                        int cy,
                        HMENU menu) {
  // On another thread the call repeats itself on the UI thread. The lambda captures by reference,
  // so this relies on RunOnUiThread returning only after it has run. If the host cannot start,
  // made stays null.
  if (!OnUiThread()) {
    HWND made = nullptr;
    CPaintManagerUI::RunOnUiThread(
        [&] { made = Create(parent, name, style, exStyle, x, y, cx, cy, menu); });
    return made;
  }
  const wchar_t* className = GetWindowClassName();
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.style = GetClassStyle();
  windowClass.lpfnWndProc = &CWindowWnd::WindowProcedure;
  windowClass.hInstance = CPaintManagerUI::GetInstance();
  windowClass.lpszClassName = className;
  RegisterClassExW(&windowClass);  // a second registration of the class is refused: fine
  // The last argument carries this object to WindowProcedure, which picks it up in WM_NCCREATE.
  HWND made = CreateWindowExW(exStyle, className, name, style, x, y, cx, cy, parent, menu,
                              CPaintManagerUI::GetInstance(), this);
  if (!made)
    std::fprintf(stderr, "DuiLib: window of class %ls not created (error %u)\n", className,
                 static_cast<unsigned>(GetLastError()));
  return made;
}

LRESULT CWindowWnd::WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  CWindowWnd* self = nullptr;
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
    self = static_cast<CWindowWnd*>(create->lpCreateParams);
    if (self) {
      // Set before the message is passed on, because HandleMessage works on window_ and not on a
      // handle parameter.
      self->window_ = window;
      SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
  } else {
    // Still null for messages that come before WM_NCCREATE; those get the default handling below.
    self = reinterpret_cast<CWindowWnd*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  }
  if (!self)
    return DefWindowProcW(window, message, wParam, lParam);
  // Key messages of a child window go to its top-level layout window's pre-filters first.
  if (IsKeyMessage(message)) {
    HWND top = TopLevelOf(window);
    // A top-level window's own keys are left out here, since HandleMessage offers them to the same
    // filters and they would be seen twice.
    if (top != window) {
      auto found = States().find(top);
      if (found != States().end() && found->second.layoutWindow) {
        LRESULT result = 0;
        if (found->second.layoutWindow->PaintManager().PreMessageHandler(message, wParam, lParam,
                                                                         result))
          return result;
      }
    }
  }
  if (message == WM_NCDESTROY) {
    // The handler runs while the object is still bound to the window; only then are the user data,
    // the state entry and window_ cleared.
    LRESULT result = self->HandleMessage(message, wParam, lParam);
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    States().erase(window);
    self->window_ = nullptr;
    // The last use of self, with the result already in a local, so an override may delete the
    // object here.
    self->OnFinalMessage(window);
    return result;
  }
  return self->HandleMessage(message, wParam, lParam);
}

LRESULT CWindowWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(window_, uMsg, wParam, lParam);
}

void CWindowWnd::ShowWindow(bool show, bool takeFocus) {
  if (!OnUiThread()) {
    CPaintManagerUI::RunOnUiThread([&] { ShowWindow(show, takeFocus); });
    return;
  }
  ::ShowWindow(window_, show ? (takeFocus ? SW_SHOWNORMAL : SW_SHOWNOACTIVATE) : SW_HIDE);
  // Focus is taken only when showing, and only if asked for; otherwise the window appears without
  // being activated.
  if (show && takeFocus)
    ::SetFocus(window_);
}

void CWindowWnd::Close(UINT ret) {
  // Posted, not sent, so a handler that calls Close finishes before the window goes away. The code
  // travels in wParam.
  if (IsWindow(window_))
    ::PostMessageW(window_, WM_CLOSE, static_cast<WPARAM>(ret), 0);
}

void CWindowWnd::CenterWindow() {
  RECT window{};
  GetWindowRect(window_, &window);
  HWND owner = GetParent(window_);
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  GetMonitorInfoW(MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST), &info);
  RECT area = info.rcWork;
  RECT center = area;
  // A top-level window with an owner is centred over that owner, otherwise over the monitor's work
  // area.
  if (owner && !(GetWindowLongW(window_, GWL_STYLE) & WS_CHILD))
    GetWindowRect(owner, &center);
  LONG width = window.right - window.left;
  LONG height = window.bottom - window.top;
  // With a work area of 0 to 1920 and a width of 400 this gives 960 - 200 = 760.
  LONG left = (center.left + center.right) / 2 - width / 2;
  LONG top = (center.top + center.bottom) / 2 - height / 2;
  // Keeps the window inside the work area. The left edge is tested first, so a window wider than
  // the area stays aligned left: a width of 2000 gives -40, which becomes 0. The top edge is
  // treated the same way.
  if (left < area.left)
    left = area.left;
  else if (left + width > area.right)
    left = area.right - width;
  if (top < area.top)
    top = area.top;
  else if (top + height > area.bottom)
    top = area.bottom - height;
  // The two -1 sizes are ignored because of SWP_NOSIZE.
  SetWindowPos(window_, nullptr, left, top, -1, -1, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CWindowWnd::ResizeClient(int cx, int cy) {
  RECT rc{};
  if (!GetClientRect(window_, &rc))
    return;
  // -1 keeps the current measure in that direction.
  if (cx != -1)
    rc.right = cx;
  if (cy != -1)
    rc.bottom = cy;
  SetWindowPos(window_, nullptr, 0, 0, rc.right - rc.left, rc.bottom - rc.top,
               SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
}

LRESULT CWindowWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return ::SendMessageW(window_, message, wParam, lParam);
}

LRESULT CWindowWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return ::PostMessageW(window_, message, wParam, lParam);
}

WindowImplBase::WindowImplBase() = default;
WindowImplBase::~WindowImplBase() = default;

void WindowImplBase::Notify(TNotifyUI& /*msg*/) {}

// Reached as a pre-message filter, since OnCreate registers the object with its own manager.
// Escape closes the window and ends the message; Return is offered to ResponseDefaultKeyEvent as
// well, but the base version declines it, so it goes on to normal handling.
LRESULT WindowImplBase::MessageHandler(UINT uMsg,
                                       WPARAM wParam,
                                       LPARAM /*lParam*/,
                                       bool& bHandled) {
  if (uMsg == WM_KEYDOWN && (wParam == VK_ESCAPE || wParam == VK_RETURN)) {
    LRESULT result = ResponseDefaultKeyEvent(wParam);
    bHandled = result != FALSE;
    return result;
  }
  return FALSE;
}

LRESULT WindowImplBase::ResponseDefaultKeyEvent(WPARAM wParam) {
  if (wParam == VK_RETURN)
    return FALSE;
  if (wParam == VK_ESCAPE) {
    Close(IDOK);
    return TRUE;
  }
  return FALSE;
}

// Called by the builder for class names it does not know. An override returns a new control, which
// the tree then owns; null drops the element.
CControlUI* WindowImplBase::CreateControl(const wchar_t* /*pstrClass*/) {
  return nullptr;
}

LRESULT WindowImplBase::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  // Creation and final destruction bypass the filters, so a filter cannot swallow them and leave
  // the window half set up or half torn down.
  if (uMsg != WM_CREATE && uMsg != WM_NCCREATE && uMsg != WM_NCDESTROY) {
    LRESULT filtered = 0;
    if (m_PaintManager.PreMessageHandler(uMsg, wParam, lParam, filtered))
      return filtered;
  }
  // Each case presets handled to TRUE and the handler may clear it, which sends the message on to
  // the default procedure. The base OnClose does this, and the default handling of WM_CLOSE then
  // destroys the window.
  BOOL handled = FALSE;
  LRESULT result = 0;
  switch (uMsg) {
    case WM_CREATE:
      handled = TRUE;
      result = OnCreate(uMsg, wParam, lParam, handled);
      break;
    case WM_CLOSE:
      handled = TRUE;
      result = OnClose(uMsg, wParam, lParam, handled);
      break;
    case WM_GETMINMAXINFO:
      handled = TRUE;
      result = OnGetMinMaxInfo(uMsg, wParam, lParam, handled);
      break;
    case WM_SYSCOMMAND:
      handled = TRUE;
      result = OnSysCommand(uMsg, wParam, lParam, handled);
      break;
    default:
      break;
  }
  if (handled)
    return result;
  return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}

LRESULT WindowImplBase::OnCreate(UINT /*uMsg*/, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = TRUE;
  m_PaintManager.Init(window_);
  // Lets WindowProcedure find this window's filters when one of its child windows gets a key. The
  // entry is erased in WM_NCDESTROY.
  States()[window_].layoutWindow = this;
  std::string xml;
  if (GetResourceType() == UILIB_ZIPRESOURCE) {
    HRSRC found = FindResourceW(nullptr, GetResourceID(), L"ZIPRES");
    if (found) {
      const auto* bytes = static_cast<const uint8_t*>(LockResource(LoadResource(nullptr, found)));
      // The archive is copied into a vector, which has to outlive the ReadZipEntry call only.
      std::vector<uint8_t> zip(bytes, bytes + SizeofResource(nullptr, found));
      xml = ReadZipEntry(zip, GetSkinFolder(), GetSkinFile());
    }
  }
  CDialogBuilder builder;
  // Passing this as the callback lets a derived class supply its own controls; the manager
  // receives the window settings during the same call.
  CControlUI* root = xml.empty() ? nullptr : builder.Create(xml, this, &m_PaintManager);
  if (!root) {
    std::fprintf(stderr, "DuiLib: the skin file could not be read\n");
    // Returning -1 from WM_CREATE makes CreateWindowExW destroy the window and return null, so
    // Create reports the failure to its caller.
    return -1;
  }
  m_PaintManager.AttachDialog(root);
  m_PaintManager.AddNotifier(this);
  m_PaintManager.AddPreMessageFilter(this);
  SIZE size = m_PaintManager.GetInitSize();
  // Applied only when both measures are given; otherwise the window keeps the size it was created
  // with.
  if (size.cx > 0 && size.cy > 0)
    SetWindowPos(window_, nullptr, 0, 0, size.cx, size.cy,
                 SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
  RECT client{};
  // Read after the resize, so the root gets the final client area.
  GetClientRect(window_, &client);
  root->SetPos(client);
  return 0;
}

LRESULT WindowImplBase::OnClose(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = FALSE;
  return 0;
}

LRESULT WindowImplBase::OnGetMinMaxInfo(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = FALSE;
  return 0;
}

LRESULT WindowImplBase::OnSysCommand(UINT, WPARAM wParam, LPARAM, BOOL& bHandled) {
  bHandled = TRUE;
  WindowState& state = States()[window_];
  // The system uses the low four bits of this wParam itself, so they are masked off before
  // comparing: 0xF032 becomes 0xF030, SC_MAXIMIZE.
  switch (wParam & 0xFFF0) {
    case SC_MAXIMIZE: {
      // A second maximise must not overwrite the saved rectangle with the maximised one.
      if (state.zoomed)
        return 0;
      MINMAXINFO info{};
      MONITORINFO monitor{};
      monitor.cbSize = sizeof(monitor);
      GetMonitorInfoW(MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST), &monitor);
      // The default is the work area: with edges 0, 40, 1920, 1080 the position is 0,40 and the
      // size 1920 by 1040.
      info.ptMaxPosition = POINT{monitor.rcWork.left, monitor.rcWork.top};
      info.ptMaxSize = POINT{monitor.rcWork.right - monitor.rcWork.left,
                             monitor.rcWork.bottom - monitor.rcWork.top};
      ::SendMessageW(window_, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
      // The window has had its chance to change info through WM_GETMINMAXINFO. Its present
      // rectangle has to be saved before SetWindowPos moves it.
      GetWindowRect(window_, &state.restore);
      // Set before the move, so a handler that runs during SetWindowPos already gets TRUE from
      // IsZoomed.
      state.zoomed = true;
      SetWindowPos(window_, nullptr, info.ptMaxPosition.x, info.ptMaxPosition.y, info.ptMaxSize.x,
                   info.ptMaxSize.y, SWP_NOZORDER);
      return 0;
    }
    case SC_RESTORE:
      // Minimised is undone first and leaves zoomed as it is, so a window maximised before being
      // minimised needs a second restore to return to its saved rectangle.
      if (IsIconic(window_)) {
        ::ShowWindow(window_, SW_RESTORE);
        return 0;
      }
      if (state.zoomed) {
        state.zoomed = false;
        const RECT& r = state.restore;
        SetWindowPos(window_, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                     SWP_NOZORDER);
      }
      return 0;
    case SC_MINIMIZE:
      ::ShowWindow(window_, SW_MINIMIZE);
      return 0;
    default:
      return DefWindowProcW(window_, WM_SYSCOMMAND, wParam, 0);
  }
}

}  // namespace DuiLib

BOOL IsZoomed(HWND window) {
  // Uses find rather than [], so asking about an unknown window adds no entry and gives FALSE. The
  // map has no lock and belongs to the UI thread.
  auto found = DuiLib::States().find(window);
  return found != DuiLib::States().end() && found->second.zoomed ? TRUE : FALSE;
}
