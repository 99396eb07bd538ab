// CNewCtrl: the window program's end of the IPC channel (the started side). It keeps the
// window arguments the control library sends, turns the library's messages into messages to
// the call window, lets the window ask for message boxes, and closes the window when the
// host side has gone.
//
// Threads: the channel's listener thread writes the window arguments (message 1) and
// dispatches every message; the window's thread reads the arguments (copies, under a lock),
// sets the post target and sends through the channel; the channel's sync thread sends.
// Arguments: Args() and the getters answer copies taken under the lock; WaitForArgs lets the
// window's creation wait a bounded time for message 1.
//
// Ownership: records posted to the window are allocated here and belong to the window once
// the post succeeded (freed here otherwise); the script payload of WM_IPC_EXECJS stays this
// endpoint's, and the listener waits until the window has handled it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "callwindow/ipc/Ipc.h"
#include "callwindow/ipc/IpcMessages.h"
#include "win32/WinUser.h"

namespace callwindow {

// Where the endpoint's window messages go: the call window.
class CallWindowPort {
 public:
  virtual ~CallWindowPort() = default;
  // Posts a message; what it carries is the window's once this answers TRUE. Any thread.
  virtual BOOL Post(UINT message, WPARAM wParam, LPARAM lParam) = 0;
  // Hands a message to the window's thread and waits until it was handled (0 when the
  // window is gone). Any thread but the window's own.
  virtual LRESULT Send(UINT message, WPARAM wParam, LPARAM lParam) = 0;
  // Enables or disables the window. Any thread.
  virtual BOOL Enable(BOOL enable) = 0;
};

// A window of the window stand-in (win32/WinUser.h), reached through its handle.
class WindowHandlePort : public CallWindowPort {
 public:
  explicit WindowHandlePort(HWND window) : window_(window) {}
  BOOL Post(UINT message, WPARAM wParam, LPARAM lParam) override;
  LRESULT Send(UINT message, WPARAM wParam, LPARAM lParam) override;
  BOOL Enable(BOOL enable) override;

 private:
  HWND window_;
};

}  // namespace callwindow

class CNewCtrl : public kel::ipc::CKEL_IPC {
 public:
  CNewCtrl();
  // Leaves the registry first (waiting for channel calls in progress).
  ~CNewCtrl() override;

  // Starts the channel as the started side: the name comes from the command line
  // ("----args="). Returns once the control library's channel runs; false without a
  // channel (no name, or any start error).
  bool InitIPC();
  // Queues message 7 with the message-box request; nothing when a text does not convert.
  // Any thread.
  void RequestMsgBox(std::wstring title, std::wstring context, int cb_id);
  // Queues a message to the control library on the channel (false without a running
  // channel; the message is copied). Any thread.
  virtual bool SendToParent(unsigned int type, const std::vector<char>& payload);
  // Copies of the page address and the default title. Any thread.
  std::wstring GetUrl() const;
  std::wstring GetTitle() const;
  // A copy of the window arguments. Any thread.
  kel::child_ctrl::CefWnd_Args Args() const;
  // Waits up to `ms` milliseconds (real time) for message 1; true once it arrived.
  bool WaitForArgs(uint32_t ms) const;
  // Set once the control library's side has ended. Any thread.
  bool PeerGone() const { return peerGone_.load(std::memory_order_acquire); }
  // The window stores where its messages go when it is created (null: nowhere). Any thread.
  void SetPostTarget(std::shared_ptr<callwindow::CallWindowPort> target);
  void SetPostTarget(HWND window);

 protected:
  void IPC_InitFinished() override;
  void IPC_Listener(unsigned int type, std::vector<char>& payload) override;
  void IPC_Exit() override;
  void IPC_ProcessExit() override;

 private:
  void OnWndArgs(std::vector<char>& payload);
  void OnMsgBoxResult(std::vector<char>& payload);
  std::shared_ptr<callwindow::CallWindowPort> Target() const;

  mutable std::mutex lock_;  // guards args_, argsArrived_, target_
  mutable std::condition_variable argsCame_;
  kel::child_ctrl::CefWnd_Args args_;
  bool argsArrived_ = false;
  std::shared_ptr<callwindow::CallWindowPort> target_;
  std::atomic<bool> peerGone_{false};
};
