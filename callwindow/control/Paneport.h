// Paneport: the host's handle on the call window. The host derives from CPaneport, starts the
// window program (Callpane) over the IPC channel (callwindow/ipc/Ipc.h), sends it the window
// arguments, runs scripts in its page, answers its page's ajax calls and shows its message
// boxes.
//
// Sequence: construct the derived object, call one InitIPC, wait for OnCefWndReady, then use
// ExecuteJS, answer OnCefAjax with ResAjax, and take OnCefProcessExit as the end of the
// window.
//
// Threads:
//  - OnCefWndReady, OnCefExec and OnCefAjax run on the channel's listener thread
//    (OnCefWndReady also on the thread that called InitIPC, when the page loaded before the
//    start finished); OnCefProcessExit runs on the channel's wait-exit thread; ShowMessageBox
//    runs on a pool thread, one task per box. The host hands work on to its own threads.
//  - ExecuteJS, ResAjax, EnableWnd and GetChildHWnd may be called from any thread; InitIPC
//    from one thread at a time.
//  - Page loaded and channel ready are one atomic state, set once each and never cleared, so
//    OnCefWndReady is called exactly once per page load once both hold.
//
// The library exports this class only (its members, virtual table and type information); the
// host calls CPaneport's members, never those of the channel's base class directly.
//
// Ownership: the strings handed to the host's operations are copies the host owns. The
// channel lives until the process ends (CIPC::CloseAll); the object may be destroyed at any
// time. A host class calls UnregisterInstance() first in its own destructor, so no channel
// call reaches its operations while it is being destroyed; a host that overrides
// ShowMessageBox also waits there for boxes still open (WaitForMessageBoxes).
#pragma once

#include <atomic>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "callwindow/ipc/Ipc.h"
#include "callwindow/ipc/IpcMessages.h"
#include "win32/WinUser.h"

#if defined(PANEPORT_BUILD)
#define PANEPORT_API __attribute__((visibility("default")))
#else
#define PANEPORT_API
#endif

namespace kel::child_ctrl {

class PANEPORT_API CPaneport : public kel::ipc::CKEL_IPC {
 public:
  CPaneport();
  // Leaves the registry (waiting for channel calls in progress), then waits until a box
  // still open has been answered.
  ~CPaneport() override;

  // Starts the program `info.exe`, or "Callpane.exe" in the folder of the running executable
  // when that is empty, with `info.args` and `info.wnd` (the three-argument form).
  bool InitIPC(CefWnd_Info& info);
  // Starts the channel as the launching side and then queues the window arguments as
  // message 1 (an empty payload when they cannot be written). Blocks until the window
  // program's channel runs (or the start fails: false, with the channel's code). Refused
  // (false, nothing started) while a channel of this object runs.
  bool InitIPC(std::wstring& exe, std::wstring& args, CefWnd_Args& wnd);
  // Does nothing: the channel lives until the host process ends.
  bool ExitIPC();
  // Queues the script (UTF-8 and one NUL; the NUL alone when it does not convert) as
  // message 4. False, and nothing sent, until the page has loaded once.
  bool ExecuteJS(std::wstring script);
  // Answers the page's ajax call `id` with status 200 (callwindow/control/CallbackScript.h:
  // the text escaped, a json that is no JSON value sent as {}) through ExecuteJS.
  bool ResAjax(int id, std::wstring txt, std::wstring json);
  // Does nothing; false.
  bool SetWndTitle(std::wstring title);
  // Enables or disables the window program's visible top-level window, when there is one;
  // true either way.
  bool EnableWnd(bool enable);
  // The first visible top-level window of the started program; null before InitIPC or
  // while it shows none.
  HWND GetChildHWnd();
  // Message 7: reads the request and shows the box on a pool task (ShowMessageBox), then
  // answers message 8 {result, cb_id}. Replacing the previous task waits until that box was
  // answered.
  void WndMsg_ShowMsgBox(std::vector<char>& payload);

  // The host's operations.
  virtual void OnCefWndReady() = 0;
  virtual void OnCefExec(std::wstring module,
                         std::wstring command,
                         std::wstring txt,
                         std::wstring json) = 0;
  virtual void OnCefAjax(int id,
                         std::wstring module,
                         std::wstring command,
                         std::wstring txt,
                         std::wstring json) = 0;
  virtual void OnCefProcessExit() = 0;

 protected:
  void IPC_InitFinished() override;
  void IPC_Listener(unsigned int type, std::vector<char>& payload) override;
  void IPC_Exit() override;
  void IPC_ProcessExit() override;
  // Shows a box and answers the user's choice; -1 unless the host overrides it.
  virtual int ShowMessageBox(std::wstring& title, std::wstring& context, int& cb_id);
  // Waits until the last box task has ended. Any thread but a box task's own.
  void WaitForMessageBoxes();
  // Removes this object from the channel's registry, waiting for channel calls in progress
  // on other threads (kel::ipc::CKEL_IPC::UnregisterInstance); a host class runs it first in
  // its destructor. Idempotent.
  void UnregisterInstance();

 private:
  void CEFMsg_Exec(std::vector<char>& payload);
  void CEFMsg_Ajax(std::vector<char>& payload);
  void TH_ShowMsgBox(std::wstring& title, std::wstring& context, int& cb_id);
  bool CopyArgs(CefWnd_Args& args, std::vector<char>& out);
  static BOOL EnumWindowsProc(HWND window, LPARAM wanted);
  void CEFIPC_InitFinished();
  std::wstring GenerateArg(std::wstring key, bool value);
  void ShowMsgBoxEnd();
  void PageLoaded();

  static constexpr int kPageLoaded = 1;
  static constexpr int kChannelReady = 2;
  std::atomic<int> state_{0};
  std::mutex boxLock_;  // guards boxTask_
  std::future<void> boxTask_;
};

}  // namespace kel::child_ctrl
