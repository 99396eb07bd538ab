// The call window (NewWnd.h).
#include "callwindow/window/NewWnd.h"

#include <cstdio>
#include <mutex>
#include <utility>
#include <vector>

#include "callwindow/control/CallbackScript.h"
#include "callwindow/ipc/IpcMessages.h"
#include "callwindow/ipc/IpcText.h"
#include "callwindow/window/CallWindowMessages.h"
#include "callwindow/window/PageCommands.h"
#include "callwindow/window/bridge/BridgeRequest.h"

namespace callwindow {
namespace {

// Builds the call window from its skin and routes browser notifications, the parent's scripts and
// box answers through HandleMessage, leaving other messages to the toolkit. Page requests are
// either carried out on the window or joined into a payload for the parent, and box answers return
// to the page as callback scripts. OnCreate has to run before the other handlers are of use, since
// it looks up the controls they work on; a control the skin lacks stays null and is skipped. The
// factory for the browser control is program-wide state under its own lock.
std::mutex g_factoryLock;
CefControlFactory g_factory;

}  // namespace

void SetCefControlFactory(CefControlFactory factory) {
  std::lock_guard<std::mutex> guard(g_factoryLock);
  g_factory = std::move(factory);
}

DuiLib::CControlUI* MakeCefControl() {
  // The factory is copied under the lock and called outside it, so one that is slow or itself
  // calls SetCefControlFactory does not block on g_factoryLock.
  CefControlFactory factory;
  {
    std::lock_guard<std::mutex> guard(g_factoryLock);
    factory = g_factory;
  }
  return factory ? factory() : nullptr;
}

}  // namespace callwindow

namespace {

constexpr int kSkinResourceId = 105;
constexpr size_t kScriptTraceBytes = 20;
const wchar_t kWindowModule[] = L"Callpane";

std::string Utf8(const std::wstring& text) {
  std::string out;
  kel::ipc::WstringToUtf8(text, out);
  return out;
}

void Trace(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

void SetVisible(DuiLib::CControlUI* control, bool visible) {
  if (control)
    control->SetVisible(visible);
}

}  // namespace

CNewWnd::CNewWnd() : CNewWnd(std::make_unique<CNewCtrl>()) {}

CNewWnd::CNewWnd(std::unique_ptr<CNewCtrl> ctrl) : ctrl_(std::move(ctrl)) {}

CNewWnd::~CNewWnd() {
  // From here on the endpoint finds no target; ctrl_ itself is destroyed later, as a member.
  ctrl_->SetPostTarget(std::shared_ptr<callwindow::CallWindowPort>());
}

const wchar_t* CNewWnd::GetWindowClassName() const {
  return L"MultiAV_Wnd";
}

DuiLib::CDuiString CNewWnd::GetSkinFolder() {
  return L"Skin";
}

DuiLib::CDuiString CNewWnd::GetSkinFile() {
  // Read when the toolkit asks for the skin, so the window arguments have to be there before the
  // layout is built.
  return ctrl_->Args().wnd_type == 1 ? L"black.xml" : L"def.xml";
}

DuiLib::UILIB_RESOURCETYPE CNewWnd::GetResourceType() const {
  return DuiLib::UILIB_ZIPRESOURCE;
}

DuiLib::CDuiString CNewWnd::GetZIPFileName() const {
  return L"Skin.zip";
}

const wchar_t* CNewWnd::GetResourceID() const {
  return MAKEINTRESOURCEW(kSkinResourceId);
}

DuiLib::CControlUI* CNewWnd::CreateControl(const wchar_t* pstrClass) {
  if (pstrClass && std::wstring(pstrClass) == L"CefCtrl")
    return callwindow::MakeCefControl();
  return nullptr;
}

callwindow::IBrowserControl* CNewWnd::Browser() const {
  // Null both when there is no "cef" control and when that control is no IBrowserControl, so
  // callers need to test only one pointer.
  return dynamic_cast<callwindow::IBrowserControl*>(cef_);
}

LRESULT CNewWnd::OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  // Set before the base class builds the layout, so that messages the endpoint receives meanwhile
  // are posted to this window instead of finding no target.
  ctrl_->SetPostTarget(window_);
  LRESULT created = WindowImplBase::OnCreate(uMsg, wParam, lParam, bHandled);
  if (created != 0)
    return created;
  kel::child_ctrl::CefWnd_Args args = ctrl_->Args();
  DuiLib::CPaintManagerUI& pm = m_PaintManager;
  layoutRoot_ = pm.FindControl(L"layout_root");
  layoutTitle_ = pm.FindControl(L"layout_title");
  layoutSys_ = pm.FindControl(L"layout_sys");
  min_ = pm.FindControl(L"min");
  max_ = pm.FindControl(L"max");
  restore_ = pm.FindControl(L"restore");
  close_ = pm.FindControl(L"close");
  title_ = pm.FindControl(L"title");
  line_ = pm.FindControl(L"ctrl_line1");
  cef_ = pm.FindControl(L"cef");
  if (callwindow::IBrowserControl* browser = Browser()) {
    browser->CreateBrowser(args.url, args.js_global_val);
    // The close button stays disabled until WM_CEF_CREATED enables it; without a browser it is
    // left as the skin has it.
    if (close_)
      close_->SetEnabled(false);
  }
  SetVisible(restore_, false);
  maxMode_ = args.using_max;
  SetVisible(max_, maxMode_);
  if (layoutSys_)
    layoutSys_->SetFixedWidth(maxMode_ ? 102 : 68);
  pm.SetSizeBox(args.using_sizebox ? RECT{5, 5, 5, 5} : RECT{0, 0, 0, 0});
  SetTitle(args.def_title);
  // -1 means not given; the client area is resized here only when both sides are given.
  if (args.wnd_size.x != -1 && args.wnd_size.y != -1)
    ResizeClient(args.wnd_size.x, args.wnd_size.y);
  // Has to follow SetSizeBox above, because FullScreen clears the size box.
  if (args.using_full_screen)
    FullScreen();
  // One missing coordinate is enough to centre the window: a position of (-1, 200) ignores the
  // 200.
  if (args.wnd_pos.x == -1 || args.wnd_pos.y == -1) {
    CenterWindow();
  } else {
    RECT rc{};
    GetWindowRect(window_, &rc);
    // A side that is not given keeps its present length: wnd_size (800, -1) on a window of 640 by
    // 480 makes it 800 by 480.
    int width = args.wnd_size.x == -1 ? rc.right - rc.left : args.wnd_size.x;
    int height = args.wnd_size.y == -1 ? rc.bottom - rc.top : args.wnd_size.y;
    MoveWindow(window_, args.wnd_pos.x, args.wnd_pos.y, width, height, TRUE);
  }
  return 0;
}

void CNewWnd::SetTitle(const std::wstring& title) {
  if (title_)
    title_->SetText(title);
  SetWindowTextW(window_, title.c_str());
}

LRESULT CNewWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  switch (uMsg) {
    case WM_CEF_CREATED:
      if (close_)
        close_->SetEnabled(true);
      return 0;
    case WM_CEF_TITLE:
      if (wParam)
        SetTitle(callwindow::TakeTitle(wParam, lParam));
      return 0;
    case WM_CEF_EXEC:
      if (std::unique_ptr<CefExec_Args> exec = callwindow::TakeRecord<CefExec_Args>(wParam))
        OnPageExec(*exec);
      return 0;
    case WM_CEF_AJAX:
      if (std::unique_ptr<CefAjax_Args> ajax = callwindow::TakeRecord<CefAjax_Args>(wParam))
        OnPageAjax(*ajax);
      return 0;
    case WM_CEF_LOADEND:
      Trace("CNewWnd::OnCef_LoadEnd\n");
      ctrl_->SendToParent(kel::ipc::MSG_CEFIPC_CEF_INITFINISHED, std::vector<char>());
      return 0;
    case WM_IPC_EXECJS:
      // The script is only borrowed: the listener waits in Send and keeps the buffer until this
      // handler returns.
      if (wParam)
        OnParentScript(callwindow::ScriptOf(wParam));
      return 0;
    case WM_IPC_MSGBOX_RESULT:
      // The result serves as both text and JSON value, which works because a bare number such as 1
      // is valid JSON.
      if (std::unique_ptr<MsgBox_Result> result = callwindow::TakeRecord<MsgBox_Result>(wParam))
        AnswerPage(result->cb_id, result->txt, result->txt);
      return 0;
    default:
      return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
  }
}

void CNewWnd::OnFinalMessage(HWND /*window*/) {
  // Dropped before the quit, so a late box answer finds no target instead of a dead handle.
  ctrl_->SetPostTarget(std::shared_ptr<callwindow::CallWindowPort>());
  // The handle is gone: the quit goes to the thread's loop, not to the window.
  PostQuitMessage(0);
}

// A window command that matches runs here and returns; an unknown command of the window's module
// falls out of the block and goes to the parent like those of other modules.
void CNewWnd::OnPageExec(const CefExec_Args& exec) {
  if (exec.module == kWindowModule) {
    const std::wstring& command = exec.command;
    if (command == L"max_wnd") {
      // Sent as a system command rather than done directly, so that OnSysCommand also swaps the
      // maximize and restore buttons.
      SendMessage(WM_SYSCOMMAND, SC_MAXIMIZE, 0);
      return;
    }
    if (command == L"reset_wnd") {
      SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
      return;
    }
    if (command == L"min_wnd") {
      SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
      return;
    }
    if (command == L"close_wnd") {
      // Posted, not sent, so this exec request is finished before OnClose runs.
      if (IsWindow(window_))
        PostMessage(WM_CLOSE, 1, 0);
      return;
    }
    if (command == L"change_wnd_size") {
      ChangeSize(exec.json);
      return;
    }
    if (command == L"active_wnd") {
      SetActiveWindow(window_);
      SetForegroundWindow(window_);
      return;
    }
    if (command == L"visible_max") {
      VisibleMax(exec.txt);
      return;
    }
  }
  std::vector<char> payload;
  if (!kel::ipc::JoinNulStrings({exec.module, exec.command, exec.txt, exec.json}, payload))
    return;
  Trace("CefExec__module:" + Utf8(exec.module) + "__comment:" + Utf8(exec.command) + "\n");
  ctrl_->SendToParent(kel::ipc::MSG_CEFIPC_CEF_EXEC, payload);
}

void CNewWnd::OnPageAjax(const CefAjax_Args& ajax) {
  if (ajax.module == kWindowModule && ajax.command == L"show_messagebox") {
    ShowPageMessageBox(ajax.id, ajax.json);
    return;
  }
  std::vector<char> payload;
  // The id goes first as decimal text, so an ajax payload joins five strings where an exec payload
  // joins four.
  if (!kel::ipc::JoinNulStrings(
          {std::to_wstring(ajax.id), ajax.module, ajax.command, ajax.txt, ajax.json}, payload))
    return;
  ctrl_->SendToParent(kel::ipc::MSG_CEFIPC_CEF_AJAX, payload);
}

void CNewWnd::OnParentScript(const std::string& script) {
  // The limit counts UTF-8 bytes and affects the trace alone: a script of 25 bytes shows 20 and
  // "...", one of 20 shows whole, and the browser gets the full text either way.
  std::string shown =
      script.size() > kScriptTraceBytes ? script.substr(0, kScriptTraceBytes) + "..." : script;
  Trace("发送消息：" + shown + "\n");
  std::wstring wide;
  if (!kel::ipc::Utf8ToWstring(script, wide))
    return;
  if (callwindow::IBrowserControl* browser = Browser())
    browser->ExecuteJavaScript(wide);
}

void CNewWnd::ChangeSize(const std::wstring& json) {
  callwindow::WindowSizeRequest size;
  if (!callwindow::ReadChangeWndSize(json, &size))
    return;
  RECT rc{};
  GetWindowRect(window_, &rc);
  // Each -1 keeps the present value, so a page can change one side alone: {"w":1000} on a window
  // at (100, 50) of 800 by 600 leaves it there with 1000 by 600. It also means -1 cannot be asked
  // for as a position.
  MoveWindow(window_, size.x == -1 ? rc.left : size.x, size.y == -1 ? rc.top : size.y,
             size.w == -1 ? rc.right - rc.left : size.w, size.h == -1 ? rc.bottom - rc.top : size.h,
             TRUE);
}

void CNewWnd::VisibleMax(const std::wstring& txt) {
  if (txt == L"1") {
    SetVisible(max_, true);
    if (layoutSys_)
      layoutSys_->SetFixedWidth(102);
    maxMode_ = true;
    return;
  }
  // The restore comes first because it runs OnSysCommand at once, which still sees maxMode_ true
  // and may show the maximize button; the lines below then hide both buttons. Clearing maxMode_
  // keeps later system commands from showing them again.
  SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
  SetVisible(max_, false);
  SetVisible(restore_, false);
  if (layoutSys_)
    layoutSys_->SetFixedWidth(68);
  maxMode_ = false;
}

void CNewWnd::ShowPageMessageBox(int id, const std::wstring& json) {
  std::wstring title, context;
  if (callwindow::ReadMessageBoxJson(json, &title, &context)) {
    ctrl_->RequestMsgBox(title, context, id);
    return;
  }
  AnswerPage(id, std::wstring(), std::wstring());
  ctrl_->RequestMsgBox(std::wstring(), std::wstring(), id);
}

void CNewWnd::AnswerPage(int cbId, const std::wstring& txt, const std::wstring& json) {
  if (callwindow::IBrowserControl* browser = Browser())
    browser->ExecuteJavaScript(kel::child_ctrl::CallbackScript(cbId, 200, txt, json));
}

void CNewWnd::FullScreen() {
  SetWindowLongW(window_, GWL_STYLE, WS_BORDER);
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  GetMonitorInfoW(MonitorFromWindow(window_, MONITOR_DEFAULTTOPRIMARY), &info);
  SetWindowPos(window_, HWND_TOPMOST, 0, 0, info.rcMonitor.right, info.rcMonitor.bottom,
               SWP_SHOWWINDOW);
  SetVisible(layoutTitle_, false);
  SetVisible(line_, false);
  if (auto* root = dynamic_cast<DuiLib::CContainerUI*>(layoutRoot_))
    root->SetInset(RECT{0, 0, 0, 0});
  // With an empty caption and size box the toolkit has no area left by which the user could drag
  // or resize the window.
  m_PaintManager.SetCaptionRect(RECT{0, 0, 0, 0});
  m_PaintManager.SetRoundCorner(0, 0);
  m_PaintManager.SetSizeBox(RECT{0, 0, 0, 0});
}

LRESULT CNewWnd::OnClose(UINT /*uMsg*/, WPARAM /*wParam*/, LPARAM /*lParam*/, BOOL& bHandled) {
  kel::child_ctrl::CefWnd_Args args = ctrl_->Args();
  // A close can take two passes. The first asks the box under id -1 and keeps the window; an
  // answer of 1 removes the box from the arguments and posts WM_CLOSE again, and that pass reaches
  // the toolkit. After another answer the box is still there, so the next close asks again.
  if (!ctrl_->PeerGone() && args.exit_showmsgbox) {
    ctrl_->RequestMsgBox(args.exit_showmsgbox->title, args.exit_showmsgbox->context, -1);
    bHandled = TRUE;
    return 0;
  }
  bHandled = FALSE;  // the toolkit closes and destroys the window
  return 0;
}

LRESULT CNewWnd::OnGetMinMaxInfo(UINT /*uMsg*/, WPARAM /*wParam*/, LPARAM lParam, BOOL& bHandled) {
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  auto* minMax = reinterpret_cast<MINMAXINFO*>(lParam);
  if (minMax && GetMonitorInfoW(MonitorFromWindow(window_, MONITOR_DEFAULTTOPRIMARY), &info)) {
    RECT work = info.rcWork;
    // The maximized position counts from the monitor's corner, not the desktop's: a work area
    // starting at 1920 on a monitor starting at 1920 gives 0.
    OffsetRect(&work, -info.rcMonitor.left, -info.rcMonitor.top);
    minMax->ptMaxPosition = POINT{work.left, work.top};
    minMax->ptMaxSize = POINT{work.right, work.bottom};
  }
  bHandled = FALSE;
  return 0;
}

LRESULT CNewWnd::OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  // The base class goes first, since IsZoomed tells the new state only after the command has run.
  // The command may also have destroyed the window, hence the IsWindow test.
  LRESULT result = WindowImplBase::OnSysCommand(uMsg, wParam, lParam, bHandled);
  if (IsWindow(window_) && maxMode_) {
    bool zoomed = IsZoomed(window_) != FALSE;
    SetVisible(max_, !zoomed);
    SetVisible(restore_, zoomed);
  }
  return result;
}

void CNewWnd::Notify(DuiLib::TNotifyUI& msg) {
  // The null test matters: a button missing from the skin is a null pointer too, and a null sender
  // would match it.
  if (msg.sType != L"click" || !msg.pSender)
    return;
  if (msg.pSender == min_)
    SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
  else if (msg.pSender == max_)
    SendMessage(WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  else if (msg.pSender == restore_)
    SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
  else if (msg.pSender == close_)
    PostMessage(WM_CLOSE, 1, 0);
}

LRESULT CNewWnd::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) {
  // Escape and Enter reach the base class's key handling only when the arguments allow it; FALSE
  // otherwise leaves the message to normal dispatch.
  if (uMsg == WM_KEYDOWN && (wParam == VK_ESCAPE || wParam == VK_RETURN) &&
      ctrl_->Args().using_esc_exit)
    return WindowImplBase::MessageHandler(uMsg, wParam, lParam, bHandled);
  return FALSE;
}
