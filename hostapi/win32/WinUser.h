// Windows, window messages, monitors and window timers (the user-interface calls).
//
// The window table belongs to the host's UI thread, queue 1: window procedures run
// only there. A window handle is a number below 2^32 issued by the table; numbers are
// not reused while the process runs. Windows have no frames: the client area is the
// whole window, and a child's position is relative to its parent's client area.
//
// Threads: PostMessageW, SendMessageW, IsWindow and the reading calls (GetParent,
// GetWindowRect, GetClientRect, IsWindowVisible, IsIconic, IsWindowEnabled,
// GetWindowLongPtrW, the monitor calls, GetCursorPos) are safe from any thread.
// Every call that may run a window procedure (CreateWindowExW, DestroyWindow,
// ShowWindow, SetWindowPos, MoveWindow, SetFocus, SendMessageW on the UI thread, ...)
// and every call that changes a window must be made on the UI thread; from any other
// thread it fails with ERROR_ACCESS_DENIED. A call that fails sets the thread's last
// error (win32/WinError.h): ERROR_INVALID_WINDOW_HANDLE for an unknown or destroyed
// window.
//
// Messages: PostMessageW queues the message in queue 1's one FIFO, behind the
// runnables and messages posted before it; when it comes up, the host's input hook
// filters (see IKelUIComponentManager::GetInputHook) are asked first, and unless one
// consumed it, the window's procedure gets it. A message whose window was destroyed
// meanwhile is dropped. SendMessageW runs the procedure at once on the UI thread; from
// another thread it queues the call and waits for the answer (0, ERROR_ACCESS_DENIED,
// when queue 1 is not running or stops first). Messages carry words only: a pointer in
// wParam or lParam stays the sender's; a posted pointer must stay valid until the
// message is handled.
#pragma once

#include <cstdint>

#include "kel_export.h"
#include "win32/WinTypes.h"

typedef uintptr_t UINT_PTR;
typedef intptr_t LONG_PTR;
typedef uintptr_t ULONG_PTR;
typedef uintptr_t DWORD_PTR;
typedef uint16_t ATOM;
typedef wchar_t WCHAR;

// Opaque handles issued by the stand-in; never dereferenced.
typedef struct HINSTANCE__* HINSTANCE;
typedef HINSTANCE HMODULE;
typedef struct HICON__* HICON;
typedef HICON HCURSOR;
typedef struct HBRUSH__* HBRUSH;
typedef struct HMENU__* HMENU;
typedef struct HMONITOR__* HMONITOR;

typedef LRESULT (*WNDPROC)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
typedef void (*TIMERPROC)(HWND window, UINT message, UINT_PTR id, DWORD tickCount);

struct POINT {
  LONG x;
  LONG y;
};
typedef POINT* LPPOINT;

struct SIZE {
  LONG cx;
  LONG cy;
};

struct RECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};
typedef RECT* LPRECT;

struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
};

struct WNDCLASSEXW {
  UINT cbSize;  // must be sizeof(WNDCLASSEXW)
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  const wchar_t* lpszMenuName;
  const wchar_t* lpszClassName;
  HICON hIconSm;
};

// The lParam of WM_NCCREATE and WM_CREATE (borrowed for the call).
struct CREATESTRUCTW {
  void* lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  int cy;
  int cx;
  int y;
  int x;
  LONG style;
  const wchar_t* lpszName;
  const wchar_t* lpszClass;
  DWORD dwExStyle;
};

// The lParam of WM_GETMINMAXINFO (borrowed for the call).
struct MINMAXINFO {
  POINT ptReserved;
  POINT ptMaxSize;
  POINT ptMaxPosition;
  POINT ptMinTrackSize;
  POINT ptMaxTrackSize;
};

struct MONITORINFO {
  DWORD cbSize;  // must be sizeof(MONITORINFO)
  RECT rcMonitor;
  RECT rcWork;
  DWORD dwFlags;
};
#define MONITORINFOF_PRIMARY 0x00000001

#define MAKEINTRESOURCEW(i) ((const wchar_t*)(uintptr_t)(WORD)(i))
#define IS_INTRESOURCE(p) (((uintptr_t)(p) >> 16) == 0)
#define MAKELONG(a, b) \
  ((LONG)(((WORD)((DWORD_PTR)(a)&0xffff)) | ((DWORD)((WORD)((DWORD_PTR)(b)&0xffff))) << 16))
#define MAKEWPARAM(l, h) ((WPARAM)(DWORD)MAKELONG(l, h))
#define MAKELPARAM(l, h) ((LPARAM)(DWORD)MAKELONG(l, h))
#define LOWORD(l) ((WORD)(((DWORD_PTR)(l)) & 0xffff))
#define HIWORD(l) ((WORD)((((DWORD_PTR)(l)) >> 16) & 0xffff))
#define GET_X_LPARAM(lp) ((int)(short)LOWORD(lp))
#define GET_Y_LPARAM(lp) ((int)(short)HIWORD(lp))

// Window messages.
#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_MOVE 0x0003
#define WM_SIZE 0x0005
#define WM_ACTIVATE 0x0006
#define WM_SETFOCUS 0x0007
#define WM_KILLFOCUS 0x0008
#define WM_ENABLE 0x000A
#define WM_SETTEXT 0x000C
#define WM_GETTEXT 0x000D
#define WM_GETTEXTLENGTH 0x000E
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
#define WM_QUIT 0x0012
#define WM_SHOWWINDOW 0x0018
#define WM_ACTIVATEAPP 0x001C
#define WM_GETMINMAXINFO 0x0024
#define WM_MOUSEACTIVATE 0x0021
#define WM_WINDOWPOSCHANGED 0x0047
#define WM_NCCREATE 0x0081
#define WM_NCDESTROY 0x0082
#define WM_NCACTIVATE 0x0086
#define WM_NCLBUTTONDOWN 0x00A1
#define WM_NCRBUTTONDOWN 0x00A4
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
#define WM_SYSKEYDOWN 0x0104
#define WM_SYSKEYUP 0x0105
#define WM_COMMAND 0x0111
#define WM_SYSCOMMAND 0x0112
#define WM_TIMER 0x0113
#define WM_MOUSEMOVE 0x0200
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
#define WM_LBUTTONDBLCLK 0x0203
#define WM_RBUTTONDOWN 0x0204
#define WM_RBUTTONUP 0x0205
#define WM_RBUTTONDBLCLK 0x0206
#define WM_MBUTTONDOWN 0x0207
#define WM_MBUTTONUP 0x0208
#define WM_MOUSEWHEEL 0x020A
#define WM_PARENTNOTIFY 0x0210
#define WM_USER 0x0400
#define WM_APP 0x8000

#define SC_CLOSE 0xF060
#define SC_MINIMIZE 0xF020
#define SC_MAXIMIZE 0xF030
#define SC_RESTORE 0xF120
#define MA_ACTIVATE 1
#define MA_ACTIVATEANDEAT 2
#define MA_NOACTIVATE 3
#define MA_NOACTIVATEANDEAT 4
#define WA_INACTIVE 0
#define WA_ACTIVE 1
#define WA_CLICKACTIVE 2
#define SIZE_RESTORED 0
#define SIZE_MINIMIZED 1
#define SIZE_MAXIMIZED 2
#define MK_LBUTTON 0x0001
#define MK_RBUTTON 0x0002
#define MK_SHIFT 0x0004
#define MK_CONTROL 0x0008
#define MK_MBUTTON 0x0010
#define WHEEL_DELTA 120

// Virtual keys.
#define VK_LBUTTON 0x01
#define VK_RBUTTON 0x02
#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
#define VK_MENU 0x12
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
#define VK_PRIOR 0x21
#define VK_NEXT 0x22
#define VK_END 0x23
#define VK_HOME 0x24
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_DELETE 0x2E

// Class and window styles.
#define CS_VREDRAW 0x0001
#define CS_HREDRAW 0x0002
#define CS_DBLCLKS 0x0008

#define WS_OVERLAPPED 0x00000000L
#define WS_POPUP 0x80000000L
#define WS_CHILD 0x40000000L
#define WS_MINIMIZE 0x20000000L
#define WS_VISIBLE 0x10000000L
#define WS_DISABLED 0x08000000L
#define WS_CLIPSIBLINGS 0x04000000L
#define WS_CLIPCHILDREN 0x02000000L
#define WS_MAXIMIZE 0x01000000L
#define WS_CAPTION 0x00C00000L
#define WS_BORDER 0x00800000L
#define WS_SYSMENU 0x00080000L
#define WS_THICKFRAME 0x00040000L
#define WS_MINIMIZEBOX 0x00020000L
#define WS_MAXIMIZEBOX 0x00010000L
#define WS_TABSTOP 0x00010000L
#define WS_OVERLAPPEDWINDOW \
  (WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)

#define WS_EX_LEFT 0x00000000L
#define WS_EX_TOPMOST 0x00000008L
#define WS_EX_TRANSPARENT 0x00000020L
#define WS_EX_TOOLWINDOW 0x00000080L
#define WS_EX_APPWINDOW 0x00040000L
#define WS_EX_LAYERED 0x00080000L
#define WS_EX_NOACTIVATE 0x08000000L

#define CW_USEDEFAULT ((int)0x80000000)

// ShowWindow commands.
#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_MAXIMIZE 3
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_SHOWMINNOACTIVE 7
#define SW_SHOWNA 8
#define SW_RESTORE 9
#define SW_SHOWDEFAULT 10

// SetWindowPos.
#define SWP_NOSIZE 0x0001
#define SWP_NOMOVE 0x0002
#define SWP_NOZORDER 0x0004
#define SWP_NOREDRAW 0x0008
#define SWP_NOACTIVATE 0x0010
#define SWP_FRAMECHANGED 0x0020
#define SWP_SHOWWINDOW 0x0040
#define SWP_HIDEWINDOW 0x0080
#define HWND_TOP ((HWND)0)
#define HWND_BOTTOM ((HWND)1)
#define HWND_TOPMOST ((HWND)(intptr_t)-1)
#define HWND_NOTOPMOST ((HWND)(intptr_t)-2)

// Window words. GWLP_WNDPROC answers the previous procedure, which the new one calls
// through CallWindowProcW for what it does not handle.
#define GWLP_WNDPROC (-4)
#define GWLP_HINSTANCE (-6)
#define GWLP_HWNDPARENT (-8)
#define GWLP_ID (-12)
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
#define GWLP_USERDATA (-21)

#define MONITOR_DEFAULTTONULL 0x00000000
#define MONITOR_DEFAULTTOPRIMARY 0x00000001
#define MONITOR_DEFAULTTONEAREST 0x00000002

#define SPI_GETWORKAREA 0x0030

#define COLOR_WINDOW 5
#define IDC_ARROW MAKEINTRESOURCEW(32512)
#define IDC_HAND MAKEINTRESOURCEW(32649)
#define IDI_APPLICATION MAKEINTRESOURCEW(32512)

// Rectangle and point helpers (plain arithmetic, no window table).
inline BOOL PtInRect(const RECT* rect, POINT point) {
  return rect && point.x >= rect->left && point.x < rect->right && point.y >= rect->top &&
         point.y < rect->bottom;
}
inline BOOL SetRect(RECT* rect, int left, int top, int right, int bottom) {
  if (!rect)
    return FALSE;
  *rect = RECT{left, top, right, bottom};
  return TRUE;
}
inline BOOL OffsetRect(RECT* rect, int dx, int dy) {
  if (!rect)
    return FALSE;
  rect->left += dx;
  rect->right += dx;
  rect->top += dy;
  rect->bottom += dy;
  return TRUE;
}
inline BOOL IsRectEmpty(const RECT* rect) {
  return !rect || rect->right <= rect->left || rect->bottom <= rect->top;
}

// Classes. A class name is registered once per process: a second registration fails
// with ERROR_CLASS_ALREADY_EXISTS. The procedure is the class's; the instance, icons,
// cursor, brush and menu are kept but not used. Answers the class atom, 0 on failure.
KEL_HOST_API ATOM RegisterClassExW(const WNDCLASSEXW* windowClass);
// Fails with ERROR_CLASS_HAS_WINDOWS while a window of the class exists.
KEL_HOST_API BOOL UnregisterClassW(const wchar_t* className, HINSTANCE instance);

// Creates a window of a registered class (ERROR_CANNOT_FIND_WND_CLASS otherwise), with
// the class's procedure. WS_CHILD needs a parent (ERROR_TLW_WITH_WSCHILD); a popup's
// parent is its owner. CW_USEDEFAULT counts as 0. Sends WM_NCCREATE (FALSE fails the
// creation) and WM_CREATE (-1 fails it; the window is destroyed) with a CREATESTRUCTW.
// A window created with WS_VISIBLE is shown as by SW_SHOWNA. Starts enabled unless
// WS_DISABLED.
KEL_HOST_API HWND CreateWindowExW(DWORD exStyle,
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
                                  void* param);
// Destroys the window: its child windows and owned popups first (deepest first), then
// the window; each gets WM_DESTROY and WM_NCDESTROY while its handle is still valid,
// its timers are killed, the focus leaves it (without WM_KILLFOCUS), and its handle is
// invalid afterwards. Destroying a window from its own procedure is allowed; a second
// DestroyWindow of a window being destroyed answers TRUE and does nothing.
KEL_HOST_API BOOL DestroyWindow(HWND window);
KEL_HOST_API BOOL IsWindow(HWND window);
// The parent of a child window, the owner of a popup; null for none.
KEL_HOST_API HWND GetParent(HWND window);
KEL_HOST_API BOOL IsChild(HWND parent, HWND window);

// GWLP_WNDPROC, GWLP_USERDATA, GWLP_ID, GWLP_HWNDPARENT, GWLP_HINSTANCE, GWL_STYLE,
// GWL_EXSTYLE. The setter answers the previous value (0 with the last error set on
// failure; ERROR_INVALID_INDEX for another index); setting GWLP_WNDPROC to null fails.
// GWL_STYLE changes only the style word (WS_VISIBLE, WS_DISABLED and WS_MINIMIZE
// follow ShowWindow and EnableWindow, not this word).
KEL_HOST_API LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value);
KEL_HOST_API LONG_PTR GetWindowLongPtrW(HWND window, int index);
// The 32-bit forms, for GWL_STYLE, GWL_EXSTYLE and GWLP_ID only (a procedure or a
// pointer does not fit: ERROR_INVALID_INDEX).
KEL_HOST_API LONG SetWindowLongW(HWND window, int index, LONG value);
KEL_HOST_API LONG GetWindowLongW(HWND window, int index);

KEL_HOST_API LRESULT
CallWindowProcW(WNDPROC procedure, HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The default handling: WM_CLOSE destroys the window; WM_NCCREATE answers TRUE;
// WM_MOUSEACTIVATE answers MA_ACTIVATE; WM_GETTEXT / WM_GETTEXTLENGTH / WM_SETTEXT
// work on the title; WM_SYSCOMMAND with SC_CLOSE sends WM_CLOSE; anything else answers 0.
KEL_HOST_API LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

KEL_HOST_API BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
KEL_HOST_API LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

KEL_HOST_API BOOL SetWindowTextW(HWND window, const wchar_t* text);
// Copies at most maxCount - 1 units and a terminating zero; answers the units copied.
KEL_HOST_API int GetWindowTextW(HWND window, wchar_t* text, int maxCount);
KEL_HOST_API int GetWindowTextLengthW(HWND window);
KEL_HOST_API int GetClassNameW(HWND window, wchar_t* name, int maxCount);

// Visibility. Showing sends WM_SHOWWINDOW (TRUE) and hiding WM_SHOWWINDOW (FALSE) when
// the state changes. SW_SHOW, SW_SHOWNORMAL, SW_RESTORE, SW_SHOWDEFAULT and
// SW_SHOWMAXIMIZED activate the window (it becomes the foreground and active window of
// its top level and gets the focus); SW_SHOWNA and SW_SHOWNOACTIVATE do not. SW_MINIMIZE
// and SW_SHOWMINIMIZED minimize (the window stays visible but is iconic, and loses the
// focus); SW_RESTORE and SW_SHOWNORMAL end the minimized state. Hiding a window that
// holds the focus (or whose child does) moves the focus to null with WM_KILLFOCUS.
// Answers whether the window was visible before.
KEL_HOST_API BOOL ShowWindow(HWND window, int command);
// Visible when the window and all its parents are shown.
KEL_HOST_API BOOL IsWindowVisible(HWND window);
KEL_HOST_API BOOL IsIconic(HWND window);

// Moves and sizes the window (x, y relative to the parent's client area for a child,
// the screen for a top-level window). A size change sends WM_SIZE (SIZE_RESTORED,
// lParam = height << 16 | width of the client area); a move WM_MOVE. HWND_TOPMOST and
// HWND_NOTOPMOST set or clear WS_EX_TOPMOST; HWND_TOP raises the window to the top of
// its band, HWND_BOTTOM lowers it. SWP_SHOWWINDOW / SWP_HIDEWINDOW show (as SW_SHOWNA
// when SWP_NOACTIVATE is given, else as SW_SHOW) or hide. SWP_NOREDRAW keeps the
// window's invalidation count.
KEL_HOST_API BOOL
SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags);
KEL_HOST_API BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
// Screen coordinates.
KEL_HOST_API BOOL GetWindowRect(HWND window, RECT* rect);
// (0, 0, width, height).
KEL_HOST_API BOOL GetClientRect(HWND window, RECT* rect);
// Converts points from one window's client coordinates to another's (null: the
// screen). Answers the horizontal offset in the low word and the vertical one in the
// high word; 0 with the last error set on failure (and 0 also when both offsets are 0,
// with the last error cleared). A rectangle is passed as two points.
KEL_HOST_API int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count);
KEL_HOST_API BOOL ScreenToClient(HWND window, POINT* point);
KEL_HOST_API BOOL ClientToScreen(HWND window, POINT* point);
// Marks (part of) the window for painting; the window's count of invalidations grows
// by one (see the control header). No WM_PAINT is sent.
KEL_HOST_API BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase);

// Enabling sends WM_ENABLE when the state changes; disabling the focused window
// moves the focus to null. Answers whether the window was disabled before. For a
// top-level window of another process (see EnumWindows) EnableWindow may be called from
// any thread: it changes the state that window's process sees at once, without
// WM_ENABLE or a focus change there.
KEL_HOST_API BOOL EnableWindow(HWND window, BOOL enable);
KEL_HOST_API BOOL IsWindowEnabled(HWND window);

// Top-level windows across the user's processes. Window handles are unique among all
// processes of the user (the window table issues them from a per-user shared table),
// and every top-level window is listed there with its process, thread, style, visibility
// and enabled state from its creation to its destruction (or its process's end).
//
// EnumWindows calls `callback` on the calling thread for each top-level window: this
// process's windows first, the top of the z-order first, then the other processes'
// windows in the order they were created; a callback answering FALSE stops it
// (EnumWindows then answers FALSE). Safe from any thread. For another process's
// window, IsWindow, IsWindowVisible, IsWindowEnabled, EnableWindow,
// GetWindowThreadProcessId and GetWindowLongW / GetWindowLongPtrW with GWL_STYLE (its
// style word with WS_VISIBLE and WS_DISABLED as they stand) work; every other call
// answers as for an unknown window.
typedef BOOL (*WNDENUMPROC)(HWND window, LPARAM lParam);
KEL_HOST_API BOOL EnumWindows(WNDENUMPROC callback, LPARAM lParam);
// The id of the thread that created the window, and its process id into *processId
// when given; 0 (with ERROR_INVALID_WINDOW_HANDLE) for an unknown window. Any thread.
KEL_HOST_API DWORD GetWindowThreadProcessId(HWND window, DWORD* processId);

// Focus: the one window of the process that takes key input (null: none). SetFocus
// sends WM_KILLFOCUS (wParam = the new focus) to the old window, then WM_SETFOCUS
// (wParam = the old focus) to the new one, and answers the old focus; while the old
// window handles WM_KILLFOCUS the focus already is the new one (GetFocus answers it), so
// that hiding itself then does not take the focus away again. Null takes the focus
// away. A disabled or destroyed window cannot take it (null, the last error set).
// Setting the focus into a top-level window that is not active activates it first.
KEL_HOST_API HWND SetFocus(HWND window);
KEL_HOST_API HWND GetFocus();
// The active window is a top-level window; the foreground window is the active window
// of the process. SetActiveWindow / SetForegroundWindow activate the top-level window
// of `window`: the old one gets WM_NCACTIVATE (FALSE) and WM_ACTIVATE (WA_INACTIVE),
// the new one WM_NCACTIVATE (TRUE) and WM_ACTIVATE (WA_ACTIVE), then the focus moves
// to it unless it or one of its children already holds it. Activation raises the
// window to the top of its band.
KEL_HOST_API HWND SetActiveWindow(HWND window);
KEL_HOST_API HWND GetActiveWindow();
KEL_HOST_API BOOL SetForegroundWindow(HWND window);
KEL_HOST_API HWND GetForegroundWindow();
// The deepest visible, not minimized window under a screen point: the topmost
// top-level window there (WS_EX_TOPMOST windows above the others, then the most
// recently raised), then its children likewise. Null when none.
KEL_HOST_API HWND WindowFromPoint(POINT point);
// The pointer's screen position (set by the control header).
KEL_HOST_API BOOL GetCursorPos(POINT* point);

// Monitors: the host's list of monitors (the control header sets it; by default one
// primary monitor of 1920 x 1080 with a 40 px task bar at the bottom). A window's
// monitor is the one its rectangle overlaps most (a window of no area counts its
// top-left point); a point's monitor is the one that holds it. With no such monitor,
// MONITOR_DEFAULTTONULL answers null, MONITOR_DEFAULTTOPRIMARY the primary monitor,
// MONITOR_DEFAULTTONEAREST the nearest one.
KEL_HOST_API HMONITOR MonitorFromWindow(HWND window, DWORD flags);
KEL_HOST_API HMONITOR MonitorFromPoint(POINT point, DWORD flags);
KEL_HOST_API HMONITOR MonitorFromRect(const RECT* rect, DWORD flags);
// `info->cbSize` must be sizeof(MONITORINFO).
KEL_HOST_API BOOL GetMonitorInfoW(HMONITOR monitor, MONITORINFO* info);
// SPI_GETWORKAREA: the primary monitor's work area into the RECT at `param`; other
// actions fail with ERROR_INVALID_PARAMETER.
KEL_HOST_API BOOL SystemParametersInfoW(UINT action, UINT uiParam, void* param, UINT winIni);

// Timers on the host clock. A timer that fell behind fires once. A period below 10 ms
// counts as 10 ms.
//
// With a window (UI thread only): a window timer on queue 1's loop; the timer is the
// window's (id, window) pair; setting an existing id again restarts it with the new
// period. Each time it falls due (as a timer of the loop: between two queued items),
// the input hook's filters see WM_TIMER (wParam = id, lParam = the procedure), and
// unless one consumed it `procedure` is called, or the window's procedure gets it when
// there is none; answers `id` (1 when id is 0). The timers of a destroyed window are
// killed.
//
// Without a window, on the UI thread: a new timer id is issued (id ignored) and
// `procedure` (required) is called on queue 1's loop each time the timer falls due.
//
// Without a window, on any other thread: a thread timer of the calling thread's message
// queue (made if the thread has none; see the thread queues below). Each time it falls
// due, WM_TIMER (hwnd null, wParam = id, lParam = `procedure`, which may be null) comes
// out of the queue, and DispatchMessageW calls the procedure. An `id` naming a live
// thread timer of the calling thread restarts that timer with the new period and
// `procedure` (answers the same id); any other id is ignored and a new one issued.
// KillTimer(NULL, id) kills a thread timer of the calling thread (another thread's
// timers cannot be killed: ERROR_INVALID_PARAMETER); a WM_TIMER of a killed timer that
// still comes out is not handed to any procedure.
KEL_HOST_API UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapseMs, TIMERPROC procedure);
KEL_HOST_API BOOL KillTimer(HWND window, UINT_PTR id);

// Thread message queues.
//
// A thread may have one message queue: a loop of the host's one loop class
// (kelhost::MessageLoop) that the thread serves itself through these calls, on the
// host's one clock. Any thread of the process gets its queue on its first call of
// PeekMessageW, GetMessageW, PostQuitMessage, or SetTimer / KillTimer without a window
// (a thread started with CreateThread, win32/WinThread.h, has none before either), and
// loses it when it ends or calls KelCloseThreadQueue; a thread that closed its queue
// gets no new one (those calls then fail with ERROR_INVALID_THREAD_ID). The host's own
// loop threads (queue 1, the UI thread; queue 2; the stand-ins' threads) are served by
// their loops: the calls that would make a queue fail there with ERROR_ACCESS_DENIED
// (SetTimer without a window keeps its meaning on the UI thread, above).
//
// Ownership: messages carry words only. A sender hands over what a posted pointer
// leads to only when PostThreadMessageW answered TRUE (on FALSE it is still the
// sender's to free); from then on the receiving thread owns it and frees it once it
// took the message out of its queue (GetMessageW, PeekMessageW with PM_REMOVE, or
// KelCloseThreadQueue, which hands the thread what is still queued). Messages still
// queued when a thread ends without closing its queue are dropped with their words
// only: what they lead to is lost, so a thread that receives pointers closes its queue
// before it ends.
//
// Order: messages posted to one queue come out in posting order. A thread timer that
// falls due puts its WM_TIMER ahead of the queued messages (between two messages), and
// keeps at most one queued: while its last one was not taken out, it adds none. Timers
// fall due only while the thread is in PeekMessageW or GetMessageW. A quit
// (PostQuitMessage) comes out once no posted message is left ahead of it.
//
// Tests with the manual clock (kelhost::AdvanceLoopClocks, WaitAllLoopsIdle) count a
// thread queue as idle while nothing is queued, no timer is due and the thread is not
// working on a message: from taking a message out until its next PeekMessageW or
// GetMessageW call the thread counts as busy.
//
// Threads: PostThreadMessageW is safe from any thread; the other calls work on the
// calling thread's own queue.
#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001
#define PM_NOYIELD 0x0002

// Takes the next message of the calling thread's queue into *message, running due
// timers first; answers FALSE at once when there is none. `window` must be null or
// (HWND)-1 (thread messages; no window belongs to such a queue: any other window fails
// with ERROR_INVALID_WINDOW_HANDLE). With `filterMin` and `filterMax` both 0 every
// message qualifies, else those in [filterMin, filterMax] and always WM_QUIT; the others
// stay queued in their order. PM_REMOVE takes the message out; without it the message
// stays for the next call (other flag bits are ignored). A null `message` fails with
// ERROR_INVALID_PARAMETER. The message's `time` is the host tick count when it came out;
// `pt` is (0, 0).
KEL_HOST_API BOOL
PeekMessageW(MSG* message, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags);
// Waits for the next message of the calling thread's queue and takes it out (filters as
// PeekMessageW). Answers a positive value for a message, 0 for WM_QUIT (its wParam is
// the exit code), -1 on error (last error set: ERROR_INVALID_PARAMETER for a null
// `message`, ERROR_INVALID_WINDOW_HANDLE, ERROR_ACCESS_DENIED, ERROR_INVALID_THREAD_ID).
KEL_HOST_API BOOL GetMessageW(MSG* message, HWND window, UINT filterMin, UINT filterMax);
// Posts a message to the queue of the thread `threadId` (the calling thread's own too).
// FALSE with ERROR_INVALID_THREAD_ID while that thread has no queue (not made yet, closed,
// ended, or no such thread): nothing was handed over. A posted WM_QUIT ends a GetMessageW
// loop as PostQuitMessage does.
KEL_HOST_API BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam);
// Asks the calling thread's queue for a WM_QUIT with `exitCode` in wParam (after the
// messages already queued).
KEL_HOST_API void PostQuitMessage(int exitCode);
// Hands a message taken from the queue on. A thread message (hwnd null): WM_TIMER whose
// lParam is the procedure of a live thread timer of the calling thread with that id
// calls it (null, WM_TIMER, id, tick count); every other thread message is left alone.
// A window message is delivered to the window as a posted one is, on the UI thread
// only (elsewhere ERROR_ACCESS_DENIED). Answers the procedure's answer, else 0.
KEL_HOST_API LRESULT DispatchMessageW(const MSG* message);
// No key message is translated here: answers FALSE.
KEL_HOST_API BOOL TranslateMessage(const MSG* message);
// Closes the calling thread's queue now, as its end would: PostThreadMessageW to it fails
// from here on, its thread timers are killed, and each message still queued is handed,
// in order, to `drop` on this thread (null: dropped), so that the thread frees what it
// owns. Answers how many were handed; 0 when the thread has no queue.
typedef void (*KelQueuedMessageDrop)(const MSG* message, void* context);
KEL_HOST_API UINT KelCloseThreadQueue(KelQueuedMessageDrop drop, void* context);

// Icons and cursors: opaque handles, one per (module, name or number), kept for the
// process. Never null for a known module; a null module gives the system ones.
KEL_HOST_API HICON LoadIconW(HINSTANCE instance, const wchar_t* name);
KEL_HOST_API HCURSOR LoadCursorW(HINSTANCE instance, const wchar_t* name);
