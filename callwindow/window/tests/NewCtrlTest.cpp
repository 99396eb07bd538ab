// The window program's endpoint without a channel: the window arguments of message 1, the
// library's messages turned into window messages, the message-box answers and the end of the
// host side (threads: listener calls from test threads, readers on others).
#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "callwindow/ipc/IpcMessages.h"
#include "callwindow/window/CallWindowMessages.h"
#include "callwindow/window/HeadlessWindow.h"
#include "callwindow/window/NewCtrl.h"

namespace {

// Adds no NUL. A test that needs one in the payload builds the string with an explicit length, as
// a plain literal would stop at the NUL.
std::vector<char> Bytes(const std::string& text) {
  return std::vector<char>(text.begin(), text.end());
}

// Records what the endpoint hands the window; takes over posted records like the window.
class FakePort : public callwindow::CallWindowPort {
 public:
  // A refused post returns before the record is touched, so it still belongs to the caller, which
  // must free it. An accepted box result is taken over and written out by its fields, because the
  // pointer in wParam differs from run to run.
  BOOL Post(UINT message, WPARAM wParam, LPARAM lParam) override {
    std::lock_guard<std::mutex> guard(lock);
    if (refusePosts)
      return FALSE;
    std::string note = "post " + std::to_string(message) + " " + std::to_string(wParam);
    if (message == WM_IPC_MSGBOX_RESULT) {
      std::unique_ptr<MsgBox_Result> r = callwindow::TakeRecord<MsgBox_Result>(wParam);
      note = "result " + std::to_string(r->cb_id) + " " +
             std::string(r->txt.begin(), r->txt.end()) +
             " json:" + std::string(r->json.begin(), r->json.end());
    }
    notes.push_back(note);
    return TRUE;
  }
  // Reads the script but does not take it over, since it belongs to the sender for the length of
  // the call. The size is noted to show whether the NUL came along.
  LRESULT Send(UINT message, WPARAM wParam, LPARAM lParam) override {
    std::lock_guard<std::mutex> guard(lock);
    notes.push_back("send " + std::to_string(message) + " " + callwindow::ScriptOf(wParam) + " " +
                    std::to_string(reinterpret_cast<const std::vector<char>*>(wParam)->size()));
    return 0;
  }
  BOOL Enable(BOOL enable) override {
    std::lock_guard<std::mutex> guard(lock);
    notes.push_back(enable ? "enable" : "disable");
    return TRUE;
  }
  std::vector<std::string> Notes() {
    std::lock_guard<std::mutex> guard(lock);
    return notes;
  }

  std::mutex lock;
  std::vector<std::string> notes;
  // Set before the port is handed to the control, so that the listener finds it in place.
  bool refusePosts = false;
};

// Makes the listener callbacks public, so that a test can play the library's part and call them
// from its own thread.
class TestCtrl : public CNewCtrl {
 public:
  using CNewCtrl::IPC_Exit;
  using CNewCtrl::IPC_Listener;
};

// Uses the program's own JSON writer, so the payload has the form that the listener expects.
std::vector<char> ArgsPayload(const kel::child_ctrl::CefWnd_Args& args) {
  std::string json;
  EXPECT_TRUE(kel::ipc::WriteWndArgs(args, json));
  return Bytes(json);
}

// Follows one control from its defaults through two argument messages, then a fresh one through
// malformed input. A timeout of 0 asks whether arguments have come without waiting for them.
TEST(NewCtrl, WindowArgumentsComeWithMessageOneAndPageValuesAreKept) {
  TestCtrl ctrl;
  EXPECT_FALSE(ctrl.WaitForArgs(0));
  EXPECT_EQ(ctrl.Args().wnd_size.x, -1);
  EXPECT_TRUE(ctrl.Args().using_page_title);

  kel::child_ctrl::CefWnd_Args first;
  first.url = L"http://127.0.0.1/call";
  first.def_title = L"通话";
  first.wnd_size = {800, 600};
  first.exit_showmsgbox = kel::child_ctrl::CefWnd_MsgBox{L"Leave?", L"Sure?"};
  first.js_global_val = {{L"uid", L"1"}, {L"token", L"a"}};
  std::vector<char> payload = ArgsPayload(first);
  ctrl.IPC_Listener(kel::ipc::MSG_CEFIPC_WND_ARGS, payload);
  EXPECT_TRUE(ctrl.WaitForArgs(0));
  EXPECT_EQ(ctrl.GetUrl(), L"http://127.0.0.1/call");
  EXPECT_EQ(ctrl.GetTitle(), L"通话");
  kel::child_ctrl::CefWnd_Args got = ctrl.Args();
  EXPECT_EQ(got.wnd_size.x, 800);
  ASSERT_TRUE(got.exit_showmsgbox.has_value());
  EXPECT_EQ(got.exit_showmsgbox->title, L"Leave?");

  // A second message replaces the values but keeps page values already present.
  kel::child_ctrl::CefWnd_Args second;
  second.url = L"http://127.0.0.1/other";
  // Page values merge and the first one wins: uid stays 1 although 2 arrives, token survives
  // although this message lacks it, and room is added. The address is simply replaced.
  second.js_global_val = {{L"uid", L"2"}, {L"room", L"9"}};
  payload = ArgsPayload(second);
  ctrl.IPC_Listener(kel::ipc::MSG_CEFIPC_WND_ARGS, payload);
  got = ctrl.Args();
  EXPECT_EQ(got.url, L"http://127.0.0.1/other");
  EXPECT_EQ(got.js_global_val, (std::map<std::wstring, std::wstring>{
                                   {L"room", L"9"}, {L"token", L"a"}, {L"uid", L"1"}}));

  // A width that is no number keeps the width; a payload that is no JSON changes nothing.
  payload = Bytes("{\"wnd_size\":{\"x\":\"abc\",\"y\":\"50\"},\"wnd_type\":\"3\"}");
  // Numbers may come as text and are read one by one: "abc" leaves the width at its default of -1,
  // while "50" and "3" from the same payload still count.
  TestCtrl fresh;
  fresh.IPC_Listener(kel::ipc::MSG_CEFIPC_WND_ARGS, payload);
  EXPECT_EQ(fresh.Args().wnd_size.x, -1);
  EXPECT_EQ(fresh.Args().wnd_size.y, 50);
  EXPECT_EQ(fresh.Args().wnd_type, 3);
  payload = Bytes("not json");
  fresh.IPC_Listener(kel::ipc::MSG_CEFIPC_WND_ARGS, payload);
  EXPECT_EQ(fresh.Args().wnd_type, 3);
}

TEST(NewCtrl, LibraryMessagesBecomeWindowMessages) {
  TestCtrl ctrl;
  auto port = std::make_shared<FakePort>();
  ctrl.SetPostTarget(port);
  // The explicit length of 7 keeps the NUL after the six characters of the script, and the
  // expected note "run(); 7" shows that it reaches the window.
  std::vector<char> script = Bytes(std::string("run();\0", 7));
  std::vector<char> none;
  ctrl.IPC_Listener(kel::ipc::MSG_CEFIPC_EXECUTE_JS, script);
  ctrl.IPC_Listener(kel::ipc::MSG_CEFIPC_ENABLE_WND, none);
  ctrl.IPC_Listener(kel::ipc::MSG_CEFIPC_DISABLE_WND, none);
  // Types the control has no window message for must leave no note, even when they carry a
  // payload.
  for (unsigned int type : {0u, 2u, 3u, 7u, 9u, 1000u})
    ctrl.IPC_Listener(type, script);
  EXPECT_EQ(port->Notes(), (std::vector<std::string>{"send 1225 run(); 7", "enable", "disable"}));
}

// The second value of an answer names the box: -1 is the exit box, and 0 or more belongs to the
// page. A page's answer is passed on whatever it is, while the exit box acts only on 1.
TEST(NewCtrl, BoxAnswersCloseOnOneForTheExitBoxAndGoToTheWindowOtherwise) {
  struct Case {
    const char* name;
    std::vector<char> payload;
    std::vector<std::string> notes;
    bool exitBoxKept;
  } cases[] = {
      {"seven bytes", std::vector<char>(7, 1), {}, true},
      {"exit box confirmed", kel::ipc::EncodeMsgBoxResult(1, -1), {"post 16 0"}, false},
      {"exit box declined", kel::ipc::EncodeMsgBoxResult(0, -1), {}, true},
      {"exit box cancelled", kel::ipc::EncodeMsgBoxResult(-1, -1), {}, true},
      {"page box", kel::ipc::EncodeMsgBoxResult(1, 3), {"result 3 1 json:"}, true},
      {"page box declined", kel::ipc::EncodeMsgBoxResult(-1, 0), {"result 0 -1 json:"}, true},
  };
  for (Case& c : cases) {
    TestCtrl ctrl;
    kel::child_ctrl::CefWnd_Args args;
    args.exit_showmsgbox = kel::child_ctrl::CefWnd_MsgBox{L"t", L"c"};
    // The exit box is put in place through a real argument message, so that the later check can
    // tell whether the answer removed it.
    std::vector<char> payload = ArgsPayload(args);
    ctrl.IPC_Listener(kel::ipc::MSG_CEFIPC_WND_ARGS, payload);
    auto port = std::make_shared<FakePort>();
    ctrl.SetPostTarget(port);
    ctrl.IPC_Listener(kel::ipc::MSG_CEFIPC_MSGBOX_RESULT, c.payload);
    EXPECT_EQ(port->Notes(), c.notes) << c.name;
    EXPECT_EQ(ctrl.Args().exit_showmsgbox.has_value(), c.exitBoxKept) << c.name;
  }
}

TEST(NewCtrl, WithoutAWindowOrWithARefusingOneNothingIsLost) {
  TestCtrl ctrl;
  std::vector<char> script = Bytes(std::string("x\0", 2));
  std::vector<char> answer = kel::ipc::EncodeMsgBoxResult(1, 3);
  std::vector<char> none;
  // No window yet: every message is dropped without harm.
  ctrl.IPC_Listener(kel::ipc::MSG_CEFIPC_EXECUTE_JS, script);
  ctrl.IPC_Listener(kel::ipc::MSG_CEFIPC_ENABLE_WND, none);
  ctrl.IPC_Listener(kel::ipc::MSG_CEFIPC_MSGBOX_RESULT, answer);
  // The end of the host side is remembered even with no window to tell, so PeerGone can still be
  // asked later.
  ctrl.IPC_Exit();
  EXPECT_TRUE(ctrl.PeerGone());
  // A window that refuses the post: the record is freed here (the leak checker would tell).
  auto port = std::make_shared<FakePort>();
  port->refusePosts = true;
  ctrl.SetPostTarget(port);
  ctrl.IPC_Listener(kel::ipc::MSG_CEFIPC_MSGBOX_RESULT, answer);
  EXPECT_TRUE(port->Notes().empty());
}

TEST(NewCtrl, TheHostSideEndingClosesTheWindowWithoutAsking) {
  TestCtrl ctrl;
  auto port = std::make_shared<FakePort>();
  ctrl.SetPostTarget(port);
  EXPECT_FALSE(ctrl.PeerGone());
  ctrl.IPC_Exit();
  EXPECT_TRUE(ctrl.PeerGone());
  // The same close message as for a confirmed exit box, but with wParam 1 in place of 0, which
  // lets the window tell the two apart.
  EXPECT_EQ(port->Notes(), (std::vector<std::string>{"post 16 1"}));
}

// Three threads share one control: the waiter blocks until the first arguments arrive, the reader
// copies them over and over, and the test thread plays the listener.
TEST(NewCtrl, ArgumentsWrittenByTheListenerAreReadSafelyByTheWindow) {
  TestCtrl ctrl;
  std::future<bool> waiter =
      std::async(std::launch::async, [&] { return ctrl.WaitForArgs(20000); });
  std::atomic<bool> done{false};
  std::thread reader([&] {
    while (!done) {
      kel::child_ctrl::CefWnd_Args copy = ctrl.Args();
      // A copy is taken either before the first message, with an empty address, or after one, with
      // a whole address; a half-written text would fail here.
      ASSERT_TRUE(copy.url.empty() || copy.url.rfind(L"http://", 0) == 0);
      (void)ctrl.GetUrl();
    }
  });
  for (int i = 0; i < 200; ++i) {
    kel::child_ctrl::CefWnd_Args args;
    args.url = L"http://127.0.0.1/" + std::to_wstring(i);
    args.js_global_val[L"k" + std::to_wstring(i)] = L"v";
    std::vector<char> payload = ArgsPayload(args);
    ctrl.IPC_Listener(kel::ipc::MSG_CEFIPC_WND_ARGS, payload);
  }
  EXPECT_TRUE(waiter.get());
  // Must be set before the join, because the reader loops until it sees it.
  done = true;
  reader.join();
  // Each message brings one new key, k0 to k199, and merging drops none, so 200 remain.
  EXPECT_EQ(ctrl.Args().js_global_val.size(), 200u);
}

// Feeds script texts straight to the two parsers, with no window or control. Rows expected to fail
// check only the answer, not the output values.
TEST(HeadlessPage, ReadsTheExecAndCallbackScriptsItUnderstands) {
  struct ExecCase {
    std::string script;
    bool ok;
    std::wstring module, command, txt;
  } execs[] = {
      {"TM.exec('Callpane', 'close_wnd');", true, L"Callpane", L"close_wnd", L""},
      {"TM.exec('P', 'echo', 'it\\'s \\\\ \\n \\u003c');", true, L"P", L"echo", L"it's \\ \n <"},
      {"TM.exec('P', 'c', 'x', {});", true, L"P", L"c", L"x"},
      {"TM.exec('P');", false, L"", L"", L""},
      {"TM.exec('P', 'c", false, L"", L"", L""},
      {"alert(1)", false, L"", L"", L""},
  };
  for (const ExecCase& c : execs) {
    std::wstring module, command, txt;
    ASSERT_EQ(callwindow::ParsePageExec(c.script, &module, &command, &txt), c.ok) << c.script;
    if (c.ok) {
      EXPECT_EQ(module, c.module);
      EXPECT_EQ(command, c.command);
      EXPECT_EQ(txt, c.txt);
    }
  }
  int id = 0;
  std::wstring txt;
  ASSERT_TRUE(
      callwindow::ParsePageCallback("TM._api_._run_callback_('7', 200, 'a\\'b', {});", &id, &txt));
  EXPECT_EQ(id, 7);
  EXPECT_EQ(txt, L"a'b");
  EXPECT_FALSE(
      callwindow::ParsePageCallback("TM._api_._run_callback_(7, 200, 'a', {});", &id, &txt));
  EXPECT_FALSE(callwindow::ParsePageCallback("TM.exec('a', 'b');", &id, &txt));
}

}  // namespace
