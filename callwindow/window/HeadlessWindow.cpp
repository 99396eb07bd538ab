// The provisional call window (HeadlessWindow.h).
#include "HeadlessWindow.h"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "callwindow/ipc/IpcText.h"
#include "callwindow/window/CallWindowMessages.h"
#include "win32/WinThread.h"

namespace callwindow {
namespace {

// A message handed over by ThreadPort::Send: the window's thread handles the inner message
// and answers through `done`. Owned by the sender, which waits for the answer.
constexpr UINT kSentMessage = 0x8001;  // WM_APP + 1
// The ids under which the page makes its two requests. The answers bring them back: RunScript
// looks for the ajax id, Handle for the box id.
constexpr int kPageAjaxId = 1;
constexpr int kPageBoxId = 2;
constexpr size_t kScriptTraceBytes = 20;

// Lives on the stack of ThreadPort::Send, so it may be used only until Answer has released the
// lock.
struct SentMessage {
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  // The answer; the window's thread sets it under the lock and notifies while holding it,
  // so the waiting sender may end the record as soon as it sees `done`.
  std::mutex lock;
  std::condition_variable answered;
  bool done = false;
  LRESULT result = 0;

  void Answer(LRESULT value) {
    std::lock_guard<std::mutex> guard(lock);
    result = value;
    done = true;
    answered.notify_one();
  }
};

// The window's thread queue as the endpoint's post target.
class ThreadPort : public CallWindowPort {
 public:
  explicit ThreadPort(DWORD thread) : thread_(thread) {}

  // The message is addressed to the thread and names no window; Run's loop picks it up because it
  // asks GetMessageW for messages of no particular window.
  BOOL Post(UINT message, WPARAM wParam, LPARAM lParam) override {
    return PostThreadMessageW(thread_, message, wParam, lParam);
  }

  // Blocks until the window's thread has handled the message, so it must not be called on that
  // thread, which would wait for its own loop. A failed post answers 0, the same value the
  // handlers here give.
  LRESULT Send(UINT message, WPARAM wParam, LPARAM lParam) override {
    SentMessage sent;
    sent.message = message;
    sent.wParam = wParam;
    sent.lParam = lParam;
    if (!PostThreadMessageW(thread_, kSentMessage, reinterpret_cast<WPARAM>(&sent), 0))
      return 0;
    std::unique_lock<std::mutex> guard(sent.lock);
    // The wait tests `done` under the lock, so an answer given before the sender gets here is not
    // missed, and a spurious wake-up does not end the wait.
    sent.answered.wait(guard, [&sent] { return sent.done; });
    return sent.result;
  }

  // There is no real window to enable, so the request is only traced and reported as successful.
  BOOL Enable(BOOL enable) override {
    std::printf("Callpane: window %s\n", enable ? "enabled" : "disabled");
    std::fflush(stdout);
    return TRUE;
  }

 private:
  DWORD thread_;
};

std::string Utf8(const std::wstring& text) {
  std::string out;
  kel::ipc::WstringToUtf8(text, out);
  return out;
}

void Trace(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

// Frees what a message still queued when the window goes carries, and answers a waiting
// sender.
void DropQueued(const MSG* message, void* /*context*/) {
  // Without this answer a thread inside Send would wait forever. A box result is freed by the
  // temporary that TakeRecord returns, at the end of its statement.
  if (message->message == kSentMessage)
    reinterpret_cast<SentMessage*>(message->wParam)->Answer(0);
  else if (message->message == WM_IPC_MSGBOX_RESULT)
    TakeRecord<MsgBox_Result>(message->wParam);
}

// Reads a single-quoted script literal at `at`; false when there is none.
bool ReadLiteral(const std::string& text, size_t* at, std::wstring* out) {
  // Works on a copy of the position; `at` and `out` are written only once the closing quote is
  // found, so a failed read leaves both as they were.
  size_t i = *at;
  if (i >= text.size() || text[i] != '\'')
    return false;
  ++i;
  std::wstring result;
  std::string run;
  // Bytes are collected in `run` and converted together, because a UTF-8 character can span
  // several bytes and cannot be converted one byte at a time.
  auto flush = [&] {
    std::wstring wide;
    kel::ipc::Utf8ToWstring(run, wide);
    result += wide;
    run.clear();
  };
  while (i < text.size()) {
    char c = text[i++];
    if (c == '\'') {
      flush();
      *out = std::move(result);
      *at = i;
      return true;
    }
    if (c != '\\') {
      run.push_back(c);
      continue;
    }
    if (i >= text.size())
      return false;
    char e = text[i++];
    switch (e) {
      case 'r':
        run.push_back('\r');
        break;
      case 'n':
        run.push_back('\n');
        break;
      case 'u': {
        if (i + 4 > text.size())
          return false;
        unsigned long unit = std::strtoul(text.substr(i, 4).c_str(), nullptr, 16);
        i += 4;
        flush();
        result.push_back(static_cast<wchar_t>(unit));
        break;
      }
      default:
        run.push_back(e);
    }
  }
  return false;
}

// Moves `at` past the word only on a match, so a caller can test for an optional part and go on
// from the same place.
bool Expect(const std::string& text, size_t* at, const char* word) {
  std::string w(word);
  if (text.compare(*at, w.size(), w) != 0)
    return false;
  *at += w.size();
  return true;
}

}  // namespace

bool ParsePageExec(const std::string& script,
                   std::wstring* module,
                   std::wstring* command,
                   std::wstring* txt) {
  size_t at = 0;
  txt->clear();
  if (!Expect(script, &at, "TM.exec(") || !ReadLiteral(script, &at, module) ||
      !Expect(script, &at, ", ") || !ReadLiteral(script, &at, command))
    return false;
  // The third argument is optional: TM.exec('a', 'b') leaves `txt` empty, but a further ", " must
  // be followed by a literal.
  if (Expect(script, &at, ", ") && !ReadLiteral(script, &at, txt))
    return false;
  // A closing parenthesis anywhere later is enough, so arguments after the third are accepted and
  // ignored.
  return script.find(')', at) != std::string::npos;
}

bool ParsePageCallback(const std::string& script, int* id, std::wstring* txt) {
  size_t at = 0;
  std::wstring idText;
  if (!Expect(script, &at, "TM._api_._run_callback_(") || !ReadLiteral(script, &at, &idText) ||
      !Expect(script, &at, ", "))
    return false;
  // The second argument is skipped up to the next separator, whatever it holds:
  // TM._api_._run_callback_('1', 0, 'hi') gives id 1 and the text "hi".
  size_t comma = script.find(", ", at);
  if (comma == std::string::npos)
    return false;
  at = comma + 2;
  if (!ReadLiteral(script, &at, txt))
    return false;
  *id = std::atoi(Utf8(idText).c_str());
  return true;
}

HeadlessWindow::HeadlessWindow(CNewCtrl& ctrl) : ctrl_(ctrl) {}

int HeadlessWindow::Run(bool hasChannel, uint32_t argsWaitMs) {
  thread_ = GetCurrentThreadId();
  MSG message;
  PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);  // makes the thread's queue
  // Installed only after the queue exists, since a post to a thread without one fails.
  ctrl_.SetPostTarget(std::make_shared<ThreadPort>(thread_));
  if (hasChannel && !ctrl_.WaitForArgs(argsWaitMs))
    Trace("Callpane: no window arguments in time, going on with the defaults\n");
  // Comes after the wait, so that window arguments which arrived in time can be in place when the
  // page's URL is read.
  LoadPage();
  // No user can close this window: without a channel, or with the host side gone before the
  // window existed (its close request found no window), it closes at once.
  if (!hasChannel || ctrl_.PeerGone())
    PostThreadMessageW(thread_, WM_CLOSE, 1, 0);
  while (!closed_) {
    BOOL got = GetMessageW(&message, nullptr, 0, 0);
    // GetMessageW answers 0 for WM_QUIT and -1 for an error; both end the loop like a close.
    if (got <= 0)
      break;
    Handle(message.message, message.wParam, message.lParam);
  }
  // The endpoint loses its target before the queue is closed, and closing hands the leftovers to
  // DropQueued, which frees records and wakes senders.
  ctrl_.SetPostTarget(std::shared_ptr<CallWindowPort>());
  KelCloseThreadQueue(&DropQueued, nullptr);
  Trace("Callpane: window closed\n");
  return 0;
}

void HeadlessWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case kSentMessage: {
      auto* sent = reinterpret_cast<SentMessage*>(wParam);
      Handle(sent->message, sent->wParam, sent->lParam);
      // Answered only after the inner message is handled, because a script's payload belongs to
      // the waiting sender. Once answered, `sent` may be gone and must not be touched.
      sent->Answer(0);
      return;
    }
    case WM_IPC_EXECJS:
      RunScript(ScriptOf(wParam));
      return;
    case WM_IPC_MSGBOX_RESULT: {
      std::unique_ptr<MsgBox_Result> result = TakeRecord<MsgBox_Result>(wParam);
      if (!result)
        return;
      // An answer with another id, such as the -1 of the box OnClose asks for, ends with this
      // trace.
      Trace("Callpane: box " + std::to_string(result->cb_id) + " answered " + Utf8(result->txt) +
            "\n");
      // The page's box callback, as the window would run it: the page reports the answer.
      if (result->cb_id == kPageBoxId)
        SendExec(L"Paneport", L"box_answered", result->txt, L"{}");
      return;
    }
    case WM_CLOSE:
      OnClose();
      return;
    default:
      return;
  }
}

void HeadlessWindow::LoadPage() {
  Trace("CNewWnd::OnCef_LoadEnd\n");
  Trace("Callpane: page " + Utf8(ctrl_.GetUrl()) + " loaded\n");
  kel::ipc::CIPC::SendMsg(ctrl_.Channel(), kel::ipc::MSG_CEFIPC_CEF_INITFINISHED, nullptr, 0);
  // A repeated load reports itself to the host again but does not repeat the page's two requests.
  if (loadedOnce_)
    return;
  loadedOnce_ = true;
  SendAjax(kPageAjaxId, L"Paneport", L"page_ajax", L"hello from the page",
           L"{\"page\":\"Callpane\"}");
  // The page's box request (ajax "Callpane" "show_messagebox"), carried out by the window.
  ctrl_.RequestMsgBox(L"Callpane", L"页面的提问", kPageBoxId);
}

void HeadlessWindow::RunScript(const std::string& script) {
  std::string shown =
      script.size() > kScriptTraceBytes ? script.substr(0, kScriptTraceBytes) + "..." : script;
  Trace("发送消息：" + shown + "\n");
  std::wstring module, command, txt;
  int id = 0;
  // Callbacks are tried first. One with an id other than the ajax id is dropped, and a script that
  // fits neither form is only traced.
  if (ParsePageCallback(script, &id, &txt)) {
    if (id == kPageAjaxId)
      SendExec(L"Paneport", L"ajax_answered", txt, L"{}");
    return;
  }
  if (ParsePageExec(script, &module, &command, &txt))
    PageExec(module, command, txt, L"{}");
}

void HeadlessWindow::PageExec(const std::wstring& module,
                              const std::wstring& command,
                              const std::wstring& txt,
                              const std::wstring& json) {
  if (module == L"Callpane" && command == L"close_wnd") {
    // Posted instead of closing directly, so the script being handled finishes and its sender is
    // answered before the close is looked at.
    PostThreadMessageW(thread_, WM_CLOSE, 1, 0);
    return;
  }
  SendExec(module, command, txt, json);
}

void HeadlessWindow::SendExec(const std::wstring& module,
                              const std::wstring& command,
                              const std::wstring& txt,
                              const std::wstring& json) {
  // The host receives one block of strings in the order module, command, txt, json; if they cannot
  // be joined, nothing is sent or traced.
  std::vector<char> payload;
  if (!kel::ipc::JoinNulStrings({module, command, txt, json}, payload))
    return;
  Trace("CefExec__module:" + Utf8(module) + "__comment:" + Utf8(command) + "\n");
  kel::ipc::CIPC::SendMsg(ctrl_.Channel(), kel::ipc::MSG_CEFIPC_CEF_EXEC, payload.data(),
                          static_cast<int>(payload.size()));
}

void HeadlessWindow::SendAjax(int id,
                              const std::wstring& module,
                              const std::wstring& command,
                              const std::wstring& txt,
                              const std::wstring& json) {
  std::vector<char> payload;
  // The id leads the block as decimal text, 1 becoming "1", so that the answer can name the
  // request.
  if (!kel::ipc::JoinNulStrings({std::to_wstring(id), module, command, txt, json}, payload))
    return;
  kel::ipc::CIPC::SendMsg(ctrl_.Channel(), kel::ipc::MSG_CEFIPC_CEF_AJAX, payload.data(),
                          static_cast<int>(payload.size()));
}

void HeadlessWindow::OnClose() {
  kel::child_ctrl::CefWnd_Args args = ctrl_.Args();
  // While the host is there and an exit box is configured, a close only asks for that box and the
  // loop keeps running. With the host gone nobody could answer, so the window closes at once.
  if (!ctrl_.PeerGone() && args.exit_showmsgbox) {
    ctrl_.RequestMsgBox(args.exit_showmsgbox->title, args.exit_showmsgbox->context, -1);
    return;
  }
  // Run sees this when Handle returns; messages still queued are then dropped, not handled.
  closed_ = true;
}

}  // namespace callwindow
