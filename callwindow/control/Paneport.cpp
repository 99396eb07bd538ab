// The control library's endpoint (Paneport.h).
#include "Paneport.h"

#include <cstdio>
#include <utility>

#include "callwindow/control/CallbackScript.h"
#include "callwindow/ipc/IpcText.h"
#include "utility/keldirs/Keldirs.h"

namespace kel::child_ctrl {
namespace {

// Connects the host's virtual operations to the IPC channel. Outgoing calls turn their arguments
// into a byte payload and queue it with SendMsg; incoming messages reach IPC_Listener, which picks
// a handler by type, and the handler decodes the payload and calls the host. Two bits in state_
// record that the page has loaded and that the channel is ready, and they decide when the host
// hears that the window is usable. Message boxes run on tasks of their own, with the latest one
// kept in boxTask_ so that destruction can wait for it.
constexpr wchar_t kDefaultProgram[] = L"Callpane.exe";
constexpr uint16_t kShowNormal = 5;

// What EnumWindowsProc looks for and where it leaves the window found.
struct WindowSearch {
  DWORD processId;
  HWND found;
};

}  // namespace

CPaneport::CPaneport() = default;

CPaneport::~CPaneport() {
  // Unregistering comes first so that no channel call can start another box after the wait; the
  // wait is needed because a box task still uses this object.
  UnregisterInstance();
  WaitForMessageBoxes();
}

bool CPaneport::InitIPC(CefWnd_Info& info) {
  std::wstring exe = info.exe;
  if (exe.empty())
    exe = kel::path::GetCurProcessnDirW() + L"/" + kDefaultProgram;
  return InitIPC(exe, info.args, info.wnd);
}

bool CPaneport::InitIPC(std::wstring& exe, std::wstring& args, CefWnd_Args& wnd) {
  // A second window program would report to this object too: refused while one runs.
  if (m_pIpc && m_pIpc->State() == 1)
    return false;
  kel::ipc::SIPC_INIT_PARAM param;
  param.mode = 0;
  param.exe = exe.c_str();
  param.args = args.c_str();
  param.show = kShowNormal;
  param.name = nullptr;
  param.owner = false;
  bool started = InitIpc(param);
  std::vector<char> payload;
  // The arguments message is sent even when they cannot be written, then with no bytes, and
  // whatever InitIpc returned.
  if (!CopyArgs(wnd, payload))
    payload.clear();
  kel::ipc::CIPC::SendMsg(m_pIpc, kel::ipc::MSG_CEFIPC_WND_ARGS, payload.data(),
                          static_cast<int>(payload.size()));
  return started;
}

bool CPaneport::ExitIPC() {
  return true;
}

bool CPaneport::ExecuteJS(std::wstring script) {
  // The bit is never cleared, so after the window has ended scripts are still accepted and the
  // result stays true.
  if (!(state_.load(std::memory_order_acquire) & kPageLoaded))
    return false;
  std::string bytes;
  if (!kel::ipc::WstringToUtf8(script, bytes))
    bytes.clear();
  // The NUL counts in the size sent: an empty script goes out as one byte.
  bytes.push_back('\0');
  kel::ipc::CIPC::SendMsg(m_pIpc, kel::ipc::MSG_CEFIPC_EXECUTE_JS, bytes.data(),
                          static_cast<int>(bytes.size()));
  return true;
}

bool CPaneport::ResAjax(int id, std::wstring txt, std::wstring json) {
  return ExecuteJS(CallbackScript(id, 200, txt, json));
}

bool CPaneport::SetWndTitle(std::wstring /*title*/) {
  return false;
}

bool CPaneport::EnableWnd(bool enable) {
  HWND window = GetChildHWnd();
  if (window)
    EnableWindow(window, enable ? TRUE : FALSE);
  return true;
}

HWND CPaneport::GetChildHWnd() {
  WindowSearch search{m_pIpc ? m_pIpc->ChildProcessId() : 0, nullptr};
  if (search.processId == 0)
    return nullptr;
  // The callback ends the enumeration by returning FALSE at the first match, so the outcome is
  // read from search.found and not from the return value.
  EnumWindows(&CPaneport::EnumWindowsProc, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

BOOL CPaneport::EnumWindowsProc(HWND window, LPARAM wanted) {
  auto* search = reinterpret_cast<WindowSearch*>(wanted);
  DWORD processId = 0;
  GetWindowThreadProcessId(window, &processId);
  if (processId != search->processId ||
      !(static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)) & WS_VISIBLE))
    return TRUE;
  search->found = window;
  return FALSE;
}

void CPaneport::WndMsg_ShowMsgBox(std::vector<char>& payload) {
  kel::ipc::MsgBoxRequest request;
  kel::ipc::ReadMsgBoxRequest(payload, request);  // a malformed request still shows a box
  // The new box starts before the earlier one is waited for, so two can be open at once. The wait
  // further down then holds the calling thread, and with it the listener's next messages, until
  // the earlier box is answered.
  std::future<void> task =
      std::async(std::launch::async,
                 [this, title = std::move(request.title), context = std::move(request.context),
                  cb_id = request.cb_id]() mutable { TH_ShowMsgBox(title, context, cb_id); });
  std::future<void> previous;
  {
    std::lock_guard<std::mutex> guard(boxLock_);
    previous = std::exchange(boxTask_, std::move(task));
  }
  // Waits until the previous box was answered (outside the lock, so the destructor and the
  // next request are not held behind it longer than by the box itself).
  if (previous.valid())
    previous.wait();
}

void CPaneport::UnregisterInstance() {
  kel::ipc::CKEL_IPC::UnregisterInstance();
}

void CPaneport::WaitForMessageBoxes() {
  std::future<void> last;
  {
    std::lock_guard<std::mutex> guard(boxLock_);
    // Moving the future out leaves boxTask_ empty, so a second call, as from a host's destructor
    // and then this class's, returns at once.
    last = std::move(boxTask_);
  }
  if (last.valid())
    last.wait();
}

void CPaneport::TH_ShowMsgBox(std::wstring& title, std::wstring& context, int& cb_id) {
  // An exception from the host's box becomes -1, so an answer is still sent; left uncaught, it
  // would stay in a future that is only waited on.
  int result = -1;
  try {
    result = ShowMessageBox(title, context, cb_id);
  } catch (...) {
    result = -1;
  }
  std::vector<char> answer = kel::ipc::EncodeMsgBoxResult(result, cb_id);
  kel::ipc::CIPC::SendMsg(m_pIpc, kel::ipc::MSG_CEFIPC_MSGBOX_RESULT, answer.data(),
                          static_cast<int>(answer.size()));
}

int CPaneport::ShowMessageBox(std::wstring& /*title*/, std::wstring& /*context*/, int& /*cb_id*/) {
  return -1;
}

void CPaneport::IPC_InitFinished() {
  // Page load and channel start can finish in either order. fetch_or returns the bits as they
  // were, so the side that arrives second sees the other's bit and makes the call: with before at
  // 1, the state becomes 3 and OnCefWndReady runs here.
  int before = state_.fetch_or(kChannelReady, std::memory_order_acq_rel);
  if ((before & kPageLoaded) && !(before & kChannelReady)) {
    try {
      OnCefWndReady();
    } catch (...) {
    }
  }
}

void CPaneport::PageLoaded() {
  std::fputs("MSG_CEFIPC_CEF_INITFINISHED\n", stdout);
  std::fflush(stdout);
  int before = state_.fetch_or(kPageLoaded, std::memory_order_acq_rel);
  // Unlike IPC_InitFinished, this does not test its own bit, so a later page load with both bits
  // set calls the host again. Exceptions are caught in IPC_Listener.
  if (before & kChannelReady)
    OnCefWndReady();
}

void CPaneport::IPC_Listener(unsigned int type, std::vector<char>& payload) {
  try {
    switch (type) {
      case kel::ipc::MSG_CEFIPC_CEF_INITFINISHED:
        PageLoaded();
        break;
      case kel::ipc::MSG_CEFIPC_CEF_EXEC:
        CEFMsg_Exec(payload);
        break;
      case kel::ipc::MSG_CEFIPC_CEF_AJAX:
        CEFMsg_Ajax(payload);
        break;
      case kel::ipc::MSG_CEFIPC_SHOW_MSGBOX:
        WndMsg_ShowMsgBox(payload);
        break;
      default:
        break;
    }
  } catch (...) {
    // The host's operations and the decoding never take the listener down.
  }
}

void CPaneport::IPC_Exit() {}

void CPaneport::IPC_ProcessExit() {
  try {
    OnCefProcessExit();
  } catch (...) {
  }
}

void CPaneport::CEFMsg_Exec(std::vector<char>& payload) {
  std::vector<std::wstring> parts = kel::ipc::SplitNulStrings(payload, 4);
  OnCefExec(parts[0], parts[1], parts[2], parts[3]);
}

void CPaneport::CEFMsg_Ajax(std::vector<char>& payload) {
  // The payload starts with the id as decimal text, followed by module, command, text and JSON.
  // The second split covers the id again, which is why parts[0] is not used.
  int id = kel::ipc::ParseDecimalId(kel::ipc::SplitNulStringsUtf8(payload, 1)[0]);
  std::vector<std::wstring> parts = kel::ipc::SplitNulStrings(payload, 5);
  OnCefAjax(id, parts[1], parts[2], parts[3], parts[4]);
}

bool CPaneport::CopyArgs(CefWnd_Args& args, std::vector<char>& out) {
  std::string json;
  if (!kel::ipc::WriteWndArgs(args, json))
    return false;
  // No NUL is added here, unlike in ExecuteJS: the payload size alone marks the end of the JSON.
  out.assign(json.begin(), json.end());
  return true;
}

void CPaneport::CEFIPC_InitFinished() {
  int state = state_.load(std::memory_order_acquire);
  if ((state & kPageLoaded) && (state & kChannelReady))
    OnCefWndReady();
}

std::wstring CPaneport::GenerateArg(std::wstring key, bool value) {
  return L"----" + key + L"=" + (value ? L"1" : L"0") + L" ";
}

void CPaneport::ShowMsgBoxEnd() {}

}  // namespace kel::child_ctrl
