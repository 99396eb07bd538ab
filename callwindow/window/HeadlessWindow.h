// The window program's provisional call window: a window without pixels on the program's main
// thread, served by that thread's message queue (win32/WinUser.h thread queues). It stands in
// for the call window until that exists, with a page that behaves as a small scripted page:
//  - it loads the page address of the window arguments and reports every load to the parent
//    (message 0), writing "CNewWnd::OnCef_LoadEnd";
//  - after the first load the page raises one ajax call to the parent (id 1, module
//    "Paneport", command "page_ajax") and asks for one message box (id 2, module "Callpane",
//    command "show_messagebox");
//  - scripts from the parent are logged ("发送消息：" and their first 20 bytes) and run: a
//    call of TM._api_._run_callback_ for the page's ajax or box id makes the page report what
//    it received as an exec call ("ajax_answered" / "box_answered" with the text), and a
//    call TM.exec('module', 'command'[, 'txt']) is the page's exec call: "Callpane"
//    "close_wnd" asks the window to close, anything else goes to the parent (message 2);
//  - a close request asks the exit box first when the arguments carry one and the parent is
//    still there; the parent's answer 1 closes the window (CNewCtrl), which ends the loop.
//
// Threads: Run and every handler run on the thread that calls Run. The endpoint reaches the
// window through the port Run installs (posted thread messages; sends wait for the window's
// thread, and are answered 0 once the window has gone).
#pragma once

#include <cstdint>
#include <string>

#include "callwindow/window/NewCtrl.h"

namespace callwindow {

class HeadlessWindow {
 public:
  explicit HeadlessWindow(CNewCtrl& ctrl);
  HeadlessWindow(const HeadlessWindow&) = delete;
  HeadlessWindow& operator=(const HeadlessWindow&) = delete;

  // Creates the window on the calling thread and runs its loop until the window closed.
  // With a channel, creation waits up to `argsWaitMs` for the window arguments. Without one
  // (or with the host side already gone) the page loads with the arguments it has and the
  // window closes at once, since no user could close it. Answers the program's exit code (0).
  int Run(bool hasChannel, uint32_t argsWaitMs);

 private:
  void Handle(UINT message, WPARAM wParam, LPARAM lParam);
  void LoadPage();
  void RunScript(const std::string& script);
  void PageExec(const std::wstring& module,
                const std::wstring& command,
                const std::wstring& txt,
                const std::wstring& json);
  void SendExec(const std::wstring& module,
                const std::wstring& command,
                const std::wstring& txt,
                const std::wstring& json);
  void SendAjax(int id,
                const std::wstring& module,
                const std::wstring& command,
                const std::wstring& txt,
                const std::wstring& json);
  void OnClose();

  CNewCtrl& ctrl_;
  DWORD thread_ = 0;
  bool loadedOnce_ = false;
  bool closed_ = false;
};

// The page's exec call in a script "TM.exec('m', 'c'[, 'txt'[, json]]);": its single-quoted
// texts (escapes \\ \' \r \n \uXXXX read back); false for any other script.
bool ParsePageExec(const std::string& script,
                   std::wstring* module,
                   std::wstring* command,
                   std::wstring* txt);
// The id and text of a callback script "TM._api_._run_callback_('id', status, 'txt', json);";
// false for any other script.
bool ParsePageCallback(const std::string& script, int* id, std::wstring* txt);

}  // namespace callwindow
