// The window program's end of the IPC channel (NewCtrl.h).
#include "NewCtrl.h"

#include <chrono>
#include <utility>

#include "callwindow/window/CallWindowMessages.h"

namespace callwindow {

// Carries messages between the parent's channel and the call window. The listener thread either
// stores what arrives under lock_ (the window arguments, the removal of the exit box) or hands it
// on through the current target port, while requests from the window go out through SendToParent.
// Target copies the shared pointer out, so the lock is free during the port call; a Send made
// while holding it would deadlock with a window thread waiting in Args.
BOOL WindowHandlePort::Post(UINT message, WPARAM wParam, LPARAM lParam) {
  return PostMessageW(window_, message, wParam, lParam);
}

LRESULT WindowHandlePort::Send(UINT message, WPARAM wParam, LPARAM lParam) {
  return SendMessageW(window_, message, wParam, lParam);
}

BOOL WindowHandlePort::Enable(BOOL enable) {
  return EnableWindow(window_, enable);
}

}  // namespace callwindow

namespace {

constexpr uint16_t kShowNormal = 5;

}  // namespace

CNewCtrl::CNewCtrl() = default;

CNewCtrl::~CNewCtrl() {
  // Must come before the members go, since a channel call still running uses lock_, args_ and
  // target_.
  UnregisterInstance();
}

bool CNewCtrl::InitIPC() {
  kel::ipc::SIPC_INIT_PARAM param;
  param.mode = 0;
  param.exe = nullptr;
  param.args = nullptr;
  param.show = kShowNormal;
  param.name = nullptr;
  param.owner = false;
  return InitIpc(param);
}

void CNewCtrl::RequestMsgBox(std::wstring title, std::wstring context, int cb_id) {
  kel::ipc::MsgBoxRequest request{std::move(title), std::move(context), cb_id};
  std::string json;
  if (!kel::ipc::WriteMsgBoxRequest(request, json))
    return;
  SendToParent(kel::ipc::MSG_CEFIPC_SHOW_MSGBOX, std::vector<char>(json.begin(), json.end()));
}

bool CNewCtrl::SendToParent(unsigned int type, const std::vector<char>& payload) {
  return kel::ipc::CIPC::SendMsg(m_pIpc, static_cast<int>(type),
                                 payload.empty() ? nullptr : payload.data(),
                                 static_cast<int>(payload.size()));
}

std::wstring CNewCtrl::GetUrl() const {
  std::lock_guard<std::mutex> guard(lock_);
  return args_.url;
}

std::wstring CNewCtrl::GetTitle() const {
  std::lock_guard<std::mutex> guard(lock_);
  return args_.def_title;
}

kel::child_ctrl::CefWnd_Args CNewCtrl::Args() const {
  std::lock_guard<std::mutex> guard(lock_);
  return args_;
}

bool CNewCtrl::WaitForArgs(uint32_t ms) const {
  std::unique_lock<std::mutex> guard(lock_);
  // The predicate lets arguments that came before the wait count at once and keeps a spurious
  // wakeup from counting.
  return argsCame_.wait_for(guard, std::chrono::milliseconds(ms), [this] { return argsArrived_; });
}

void CNewCtrl::SetPostTarget(std::shared_ptr<callwindow::CallWindowPort> target) {
  std::lock_guard<std::mutex> guard(lock_);
  target_ = std::move(target);
}

void CNewCtrl::SetPostTarget(HWND window) {
  SetPostTarget(window ? std::make_shared<callwindow::WindowHandlePort>(window) : nullptr);
}

std::shared_ptr<callwindow::CallWindowPort> CNewCtrl::Target() const {
  std::lock_guard<std::mutex> guard(lock_);
  return target_;
}

void CNewCtrl::IPC_InitFinished() {}

void CNewCtrl::IPC_Listener(unsigned int type, std::vector<char>& payload) {
  try {
    std::shared_ptr<callwindow::CallWindowPort> target;
    switch (type) {
      case kel::ipc::MSG_CEFIPC_WND_ARGS:
        OnWndArgs(payload);
        break;
      case kel::ipc::MSG_CEFIPC_EXECUTE_JS:
        if ((target = Target()))
          target->Send(WM_IPC_EXECJS, reinterpret_cast<WPARAM>(&payload), 0);
        break;
      case kel::ipc::MSG_CEFIPC_ENABLE_WND:
        if ((target = Target()))
          target->Enable(TRUE);
        break;
      case kel::ipc::MSG_CEFIPC_DISABLE_WND:
        if ((target = Target()))
          target->Enable(FALSE);
        break;
      case kel::ipc::MSG_CEFIPC_MSGBOX_RESULT:
        OnMsgBoxResult(payload);
        break;
      default:
        break;
    }
  } catch (...) {
    // A failing message never takes the listener down.
  }
}

void CNewCtrl::IPC_Exit() {
  // Set before the post, so that OnClose, when it gets this WM_CLOSE, sees the peer gone and
  // closes without asking a box nobody would answer.
  peerGone_.store(true, std::memory_order_release);
  if (std::shared_ptr<callwindow::CallWindowPort> target = Target())
    target->Post(WM_CLOSE, 1, 0);
}

void CNewCtrl::IPC_ProcessExit() {}

void CNewCtrl::OnWndArgs(std::vector<char>& payload) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    kel::ipc::ReadWndArgs(payload, args_);
    argsArrived_ = true;
  }
  // Notified after the lock is released, so a woken waiter can take it at once.
  argsCame_.notify_all();
}

void CNewCtrl::OnMsgBoxResult(std::vector<char>& payload) {
  int32_t result = 0;
  int32_t cb_id = 0;
  if (!kel::ipc::DecodeMsgBoxResult(payload, result, cb_id))
    return;
  std::shared_ptr<callwindow::CallWindowPort> target = Target();
  // -1 is the id OnClose gives the exit box; other ids are the page's own and go back to it in a
  // result record.
  if (cb_id == -1) {
    if (result != 1)
      return;
    {
      // The exit box is removed before the close is posted: OnClose then finds none and lets the
      // window go, where it would otherwise ask again.
      std::lock_guard<std::mutex> guard(lock_);
      args_.exit_showmsgbox.reset();
    }
    if (target)
      target->Post(WM_CLOSE, 0, 0);
    return;
  }
  if (!target)
    return;
  auto record = std::make_unique<MsgBox_Result>();
  record->cb_id = cb_id;
  record->txt = std::to_wstring(result);
  // Once posted, the window may already have freed the record, so release only drops the pointer;
  // after a failed post the unique_ptr frees it.
  if (target->Post(WM_IPC_MSGBOX_RESULT, reinterpret_cast<WPARAM>(record.get()), 0))
    record.release();
}
