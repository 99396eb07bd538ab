// The call window on the headless window toolkit: skin and arguments at creation, page
// window commands and requests to the parent, message boxes, the exit box, keys and
// scripts from the parent. The browser control is a recording one; the endpoint records
// what the window sends to the parent.
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "callwindow/ipc/IpcMessages.h"
#include "callwindow/window/CallWindowMessages.h"
#include "callwindow/window/NewWnd.h"
#include "platform/host/control/HostControl.h"
#include "platform/testkit/HostFixture.h"
#include "platform/winuser/control/WinUserControl.h"

namespace {

// What the page side of the window saw: the browser's start and every script it ran.
struct PageLog {
  // Guards the fields below: the recording control writes them under it, and the tests read them
  // under it or take a copy through Scripts().
  std::mutex lock;
  int browsersCreated = 0;
  std::wstring url;
  std::map<std::wstring, std::wstring> values;
  std::vector<std::wstring> scripts;
};
// The control factory takes no arguments, so each recording control finds the running fixture's
// log through this pointer. It must be set before a browser is started, because the methods below
// dereference it without a check.
PageLog* g_page = nullptr;

// It is both a toolkit control, so the skin can hold it in its layout, and the browser interface
// the window drives. It loads nothing: a script is only stored, so tests compare the exact text
// the window wanted to run.
class RecordingCef : public DuiLib::CControlUI, public callwindow::IBrowserControl {
 public:
  DuiLib::CDuiString GetClass() const override { return L"CefCtrl"; }
  void CreateBrowser(const std::wstring& url,
                     const std::map<std::wstring, std::wstring>& values) override {
    std::lock_guard<std::mutex> guard(g_page->lock);
    ++g_page->browsersCreated;
    g_page->url = url;
    g_page->values = values;
  }
  void ExecuteJavaScript(const std::wstring& script) override {
    std::lock_guard<std::mutex> guard(g_page->lock);
    g_page->scripts.push_back(script);
  }
};

// One message to the parent. An exec gives four strings, an ajax five with the id first, and a
// message box its title, context and callback id; other types leave the list empty.
struct Sent {
  unsigned type;
  std::vector<std::wstring> strings;  // the NUL-separated strings, or the JSON text
};

// Stands at the window's end of the channel and plays the parent too. Outgoing messages stop in
// SendToParent, where they are decoded and kept, while the using-declarations open IPC_Listener
// and IPC_Exit so a test can deliver a parent's message or end the host side.
class RecordingCtrl : public CNewCtrl {
 public:
  using CNewCtrl::IPC_Exit;
  using CNewCtrl::IPC_Listener;

  // Decodes by message type before taking the lock, which covers only the append. It returns true,
  // so the window sees each send as successful.
  bool SendToParent(unsigned int type, const std::vector<char>& payload) override {
    Sent sent{type, {}};
    if (type == kel::ipc::MSG_CEFIPC_CEF_EXEC || type == kel::ipc::MSG_CEFIPC_CEF_AJAX) {
      sent.strings =
          kel::ipc::SplitNulStrings(payload, type == kel::ipc::MSG_CEFIPC_CEF_AJAX ? 5 : 4);
    } else if (type == kel::ipc::MSG_CEFIPC_SHOW_MSGBOX) {
      kel::ipc::MsgBoxRequest request;
      kel::ipc::ReadMsgBoxRequest(payload, request);
      sent.strings = {request.title, request.context, std::to_wstring(request.cb_id)};
    }
    std::lock_guard<std::mutex> guard(lock);
    sends.push_back(sent);
    return true;
  }
  std::vector<Sent> Sends() {
    std::lock_guard<std::mutex> guard(lock);
    return sends;
  }
  // Feeds the arguments through the same JSON encoding and listener call that a parent's message
  // takes, so the parsing is exercised as well. A failed assertion leaves only this helper, not
  // the test that called it.
  void Args(const kel::child_ctrl::CefWnd_Args& args) {
    std::string json;
    ASSERT_TRUE(kel::ipc::WriteWndArgs(args, json));
    std::vector<char> payload(json.begin(), json.end());
    IPC_Listener(kel::ipc::MSG_CEFIPC_WND_ARGS, payload);
  }

  std::mutex lock;
  std::vector<Sent> sends;
};

class ChildWindow : public DuiLib::CWindowWnd {
 protected:
  const wchar_t* GetWindowClassName() const override { return L"CefCtrlWnd"; }
};

// Fixture around one window. SetUp builds the objects but no window; a test then calls Create with
// its arguments, acts as page, user or parent, and reads the two logs. The helpers wait until the
// queue is idle, so effects can be checked as soon as they return.
class CallWindow : public kelhost::HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    g_page = &page_;
    DuiLib::CPaintManagerUI::SetInstance(nullptr);
    callwindow::SetCefControlFactory([] { return new RecordingCef; });
    auto ctrl = std::make_unique<RecordingCtrl>();
    // The raw pointer is taken before the move: from then on window_ owns the endpoint, and ctrl_
    // is good only until window_ is reset.
    ctrl_ = ctrl.get();
    window_ = std::make_unique<CNewWnd>(std::move(ctrl));
  }
  // The order matters: the window is destroyed on its own thread, its messages are drained and the
  // loop has ended before the object behind it is freed. Tests with several rounds also call this
  // themselves, so it has to cope with a window that was never created or is already closed.
  void TearDown() override {
    if (hwnd_ && IsWindow(hwnd_))
      kelhost::RunOnQueue(1, [this] { DestroyWindow(hwnd_); });
    kelhost::WaitIdle();
    // Only a test that started the loop has a valid future; waiting on an empty one is undefined.
    if (loop_.valid())
      loop_.wait();  // the window's end asked the loop to quit
    window_.reset();
    callwindow::SetCefControlFactory(nullptr);
    HostFixture::TearDown();
    // Cleared last, so a control that still records while the window and the host go down finds
    // its log.
    g_page = nullptr;
  }

  // Creates the window as the program's entry does, with `args` from message 1.
  void Create(const kel::child_ctrl::CefWnd_Args& args) {
    // The arguments go in before the window exists, because creation applies them.
    ctrl_->Args(args);
    hwnd_ = window_->Create(nullptr, nullptr, 0x81, 0);
    ASSERT_NE(hwnd_, nullptr);
    kelhost::RunOnQueue(1, [this] { window_->ShowWindow(true, true); });
    kelhost::WaitIdle();
  }
  kel::child_ctrl::CefWnd_Args DefaultArgs() {
    kel::child_ctrl::CefWnd_Args args;
    args.url = L"http://127.0.0.1:9/call";
    return args;
  }
  // Runs `fn` on the UI thread and waits for what it posted to be handled.
  void OnUi(const std::function<void()>& fn) {
    kelhost::RunOnQueue(1, fn);
    kelhost::WaitIdle();
  }
  void Post(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    ASSERT_TRUE(PostMessageW(hwnd_, message, wParam, lParam));
    kelhost::WaitIdle();
  }
  // Plays the page's one-way call: the record is handed over by unique_ptr and posted to the
  // window. On return the command has been handled, so its effects can be read directly.
  void PageExec(const std::wstring& module,
                const std::wstring& command,
                const std::wstring& txt = L"",
                const std::wstring& json = L"{}") {
    callwindow::PostRecord(
        hwnd_, WM_CEF_EXEC,
        std::make_unique<CefExec_Args>(CefExec_Args{module, command, txt, json}));
    kelhost::WaitIdle();
  }
  // As PageExec, but with the id by which the page finds its callback; it reaches the parent as
  // text, 12 as "12".
  void PageAjax(int id,
                const std::wstring& module,
                const std::wstring& command,
                const std::wstring& txt = L"",
                const std::wstring& json = L"{}") {
    callwindow::PostRecord(
        hwnd_, WM_CEF_AJAX,
        std::make_unique<CefAjax_Args>(CefAjax_Args{id, module, command, txt, json}));
    kelhost::WaitIdle();
  }
  DuiLib::CControlUI* Find(const wchar_t* name) {
    return window_->PaintManager().FindControl(name);
  }
  RECT Rect() {
    RECT rc{};
    GetWindowRect(hwnd_, &rc);
    return rc;
  }
  std::vector<std::wstring> Scripts() {
    std::lock_guard<std::mutex> guard(page_.lock);
    return page_.scripts;
  }
  // Plays the parent answering a box. The id tells the answers apart: -1 belongs to the exit box,
  // any other id used here to a page's request.
  void AnswerBox(int32_t result, int32_t cbId) {
    std::vector<char> payload = kel::ipc::EncodeMsgBoxResult(result, cbId);
    ctrl_->IPC_Listener(kel::ipc::MSG_CEFIPC_MSGBOX_RESULT, payload);
    kelhost::WaitIdle();
  }

  // Declared before window_, so it is destroyed after it and outlives the controls that write to
  // it.
  PageLog page_;
  RecordingCtrl* ctrl_ = nullptr;
  std::unique_ptr<CNewWnd> window_;
  HWND hwnd_ = nullptr;
  std::future<int> loop_;
};

TEST_F(CallWindow, WindowTypeOneLoadsTheDarkSkinAndOthersTheLightOne) {
  for (int type : {1, 0, 2, -1}) {
    SCOPED_TRACE(type);
    // The framework has already run SetUp once, so each round replaces the fixture to get a fresh
    // window; the framework's own TearDown cleans up after the last round.
    TearDown();
    SetUp();
    kel::child_ctrl::CefWnd_Args args = DefaultArgs();
    args.wnd_type = type;
    Create(args);
    bool dark = type == 1;
    OnUi([&] {
      // Inside the lambda a fatal assertion returns from the lambda only, which is enough to keep
      // the next line from using a null control.
      ASSERT_NE(Find(L"layout_title"), nullptr);
      EXPECT_EQ(Find(L"layout_title")->GetFixedHeight(), dark ? 46 : 34);
      // The line control exists in the light skin only, so its absence has to equal dark.
      EXPECT_EQ(Find(L"ctrl_line1") == nullptr, dark);
      EXPECT_EQ(window_->PaintManager().GetRoundCorner().cx, dark ? 0 : 3);
      for (const wchar_t* name :
           {L"layout_root", L"layout_sys", L"min", L"max", L"restore", L"close", L"title", L"cef"})
        EXPECT_NE(Find(name), nullptr) << std::string(name, name + wcslen(name));
    });
  }
}

TEST_F(CallWindow, CreationAppliesTheArgumentsAndStartsTheBrowser) {
  kel::child_ctrl::CefWnd_Args args = DefaultArgs();
  args.using_max = false;
  args.using_sizebox = true;
  args.def_title = L"视频通话 A";
  args.js_global_val = {{L"user", L"a"}, {L"room", L"7"}};
  Create(args);
  {
    // The block releases the lock before the UI thread is used again; a control recording there
    // would otherwise wait for this thread while this thread waits for it.
    std::lock_guard<std::mutex> guard(page_.lock);
    EXPECT_EQ(page_.browsersCreated, 1);
    EXPECT_EQ(page_.url, args.url);
    EXPECT_EQ(page_.values, args.js_global_val);
  }
  OnUi([&] {
    EXPECT_FALSE(Find(L"max")->IsVisible());
    EXPECT_FALSE(Find(L"restore")->IsVisible());
    // 68 is the width without the maximise button. With it the expected width is 102, which is 34
    // more; maximise and restore share that place, as only one of them shows at a time.
    EXPECT_EQ(Find(L"layout_sys")->GetFixedWidth(), 68);
    EXPECT_EQ(window_->PaintManager().GetSizeBox().left, 5);
    EXPECT_EQ(Find(L"title")->GetText(), args.def_title);
    wchar_t caption[64] = {};
    GetWindowTextW(hwnd_, caption, 64);
    EXPECT_EQ(std::wstring(caption), args.def_title);
    // Close stays disabled until the browser reports that it was created, which the message posted
    // below does.
    EXPECT_FALSE(Find(L"close")->IsEnabled());
  });
  Post(WM_CEF_CREATED);
  OnUi([&] { EXPECT_TRUE(Find(L"close")->IsEnabled()); });

  // Every page title replaces the caption; an empty record is ignored.
  ASSERT_TRUE(callwindow::PostTitle(hwnd_, L"第二页"));
  kelhost::WaitIdle();
  Post(WM_CEF_TITLE, 0, 0);
  OnUi([&] { EXPECT_EQ(Find(L"title")->GetText(), L"第二页"); });
}

TEST_F(CallWindow, MaxModeShowsMaxAndSwapsItWithRestore) {
  kel::child_ctrl::CefWnd_Args args = DefaultArgs();
  args.using_max = true;
  Create(args);
  OnUi([&] {
    EXPECT_TRUE(Find(L"max")->IsVisible());
    EXPECT_EQ(Find(L"layout_sys")->GetFixedWidth(), 102);
    EXPECT_TRUE(Find(L"max")->Activate());  // the user clicks maximise
  });
  kelhost::WaitIdle();
  // The result is read in a second call, after the messages caused by the click have been handled.
  OnUi([&] {
    EXPECT_TRUE(IsZoomed(hwnd_));
    EXPECT_FALSE(Find(L"max")->IsVisible());
    EXPECT_TRUE(Find(L"restore")->IsVisible());
  });
  PageExec(L"Callpane", L"reset_wnd");
  OnUi([&] {
    EXPECT_FALSE(IsZoomed(hwnd_));
    EXPECT_TRUE(Find(L"max")->IsVisible());
    EXPECT_FALSE(Find(L"restore")->IsVisible());
  });
}

struct PlacementCase {
  const char* name;
  int sizeX, sizeY, posX, posY;
  RECT expected;  // {left, top, width, height}; left -1: centred in the work area
};

TEST_F(CallWindow, PlacementFollowsSizeAndPosition) {
  // A width alone is kept when both coordinates are given, and the height becomes the default 690.
  // Without a full position the window is centred, and then an incomplete size is dropped as a
  // whole: 640 by -1 becomes 800 by 690. One coordinate of -1 is enough to centre both axes, as in
  // the last case.
  const PlacementCase cases[] = {
      {"BothSizesAndPosition", 640, 480, 10, 20, {10, 20, 640, 480}},
      {"OnlyWidthWithPosition", 640, -1, 10, 20, {10, 20, 640, 690}},
      {"OnlyWidthCentred", 640, -1, -1, 20, {-1, -1, 800, 690}},
      {"BothSizesCentred", 400, 300, 5, -1, {-1, -1, 400, 300}},
  };
  for (const PlacementCase& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    kel::child_ctrl::CefWnd_Args args = DefaultArgs();
    args.wnd_size = {c.sizeX, c.sizeY};
    args.wnd_pos = {c.posX, c.posY};
    Create(args);
    RECT rc = Rect();
    EXPECT_EQ(rc.right - rc.left, c.expected.right);
    EXPECT_EQ(rc.bottom - rc.top, c.expected.bottom);
    // For the 800 by 690 window this gives left (1920 - 800) / 2 = 560 and top (1040 - 690) / 2 =
    // 175; for 400 by 300 it gives 760 and 370.
    if (c.expected.left == -1) {
      // The default work area: 0,0 - 1920,1040.
      EXPECT_EQ(rc.left, (1920 - c.expected.right) / 2);
      EXPECT_EQ(rc.top, (1040 - c.expected.bottom) / 2);
    } else {
      EXPECT_EQ(rc.left, c.expected.left);
      EXPECT_EQ(rc.top, c.expected.top);
    }
  }
}

TEST_F(CallWindow, ChangeWndSizeTakesOnlyTheMembersGiven) {
  kel::child_ctrl::CefWnd_Args args = DefaultArgs();
  args.wnd_size = {600, 400};
  args.wnd_pos = {100, 50};
  Create(args);
  // The cases build on each other, so their order matters. The window starts at 100,50 with 600 by
  // 400. Width "500" moves the right edge to 600; "300px" counts as 300 and moves the bottom to
  // 350; x "abc" counts as 0 and shifts the window left with its width kept, giving 0 to 500. The
  // texts after that leave this rectangle as it is.
  struct Case {
    const wchar_t* json;
    RECT expected;  // left, top, right, bottom
  } cases[] = {
      {L"{\"w\":\"500\"}", {100, 50, 600, 450}},
      {L"{\"w\":500,\"h\":\"300px\"}", {100, 50, 600, 350}},
      {L"{\"x\":\"abc\"}", {0, 50, 500, 350}},
      {L"not json", {0, 50, 500, 350}},
      {L"[1,2]", {0, 50, 500, 350}},
      {L"", {0, 50, 500, 350}},
      {L"{\"x\":", {0, 50, 500, 350}},
  };
  for (const Case& c : cases) {
    PageExec(L"Callpane", L"change_wnd_size", L"", c.json);
    RECT rc = Rect();
    EXPECT_EQ(rc.left, c.expected.left) << std::string(c.json, c.json + wcslen(c.json));
    EXPECT_EQ(rc.top, c.expected.top);
    EXPECT_EQ(rc.right, c.expected.right);
    EXPECT_EQ(rc.bottom, c.expected.bottom);
  }
  // Huge or deeply nested text changes nothing and never takes the window down.
  PageExec(L"Callpane", L"change_wnd_size", L"", L"{\"w\":" + std::wstring(200000, L'[') + L"}");
  PageExec(L"Callpane", L"change_wnd_size", L"",
           L"{\"w\":\"" + std::wstring(1 << 20, L'9') + L"\"}");
  EXPECT_TRUE(IsWindow(hwnd_));
  EXPECT_EQ(Rect().left, 0);
}

TEST_F(CallWindow, VisibleMaxShowsOrHidesTheMaximiseButton) {
  Create(DefaultArgs());
  PageExec(L"Callpane", L"visible_max", L"1");
  OnUi([&] {
    EXPECT_TRUE(Find(L"max")->IsVisible());
    EXPECT_FALSE(Find(L"restore")->IsVisible());
    EXPECT_EQ(Find(L"layout_sys")->GetFixedWidth(), 102);
  });
  // Only "1" shows the button; each of these texts hides it. The window is maximised first, so
  // hiding must also bring it back to normal size, since no restore button would be left to do so.
  for (const wchar_t* txt : {L"0", L"", L"true"}) {
    PageExec(L"Callpane", L"max_wnd");
    PageExec(L"Callpane", L"visible_max", txt);
    OnUi([&] {
      EXPECT_FALSE(IsZoomed(hwnd_));
      EXPECT_FALSE(Find(L"max")->IsVisible());
      EXPECT_FALSE(Find(L"restore")->IsVisible());
      EXPECT_EQ(Find(L"layout_sys")->GetFixedWidth(), 68);
    });
    // Shows the button again, so the next text has something to hide.
    PageExec(L"Callpane", L"visible_max", L"1");
  }
}

TEST_F(CallWindow, RequestsThatAreNoWindowCommandGoToTheParent) {
  Create(DefaultArgs());
  // Module names are compared with case, so "callpane" is not the window's own module and even
  // close_wnd goes on to the parent. An unknown command of the right module is forwarded as well,
  // and so is max_wnd when it comes as an ajax call.
  PageExec(L"callpane", L"close_wnd", L"t", L"{\"a\":1}");
  PageExec(L"Callpane", L"unknown", L"", L"{}");
  PageAjax(12, L"Paneport", L"call", L"文本", L"{\"k\":\"v\"}");
  PageAjax(13, L"Callpane", L"max_wnd");
  PageAjax(14, L"callpane", L"show_messagebox");
  Post(WM_CEF_EXEC, 0, 0);  // no record: ignored
  Post(WM_CEF_AJAX, 0, 0);
  Post(WM_CEF_LOADEND);
  Post(WM_CEF_LOADEND);  // each load end (two frames) reports again
  std::vector<Sent> sends = ctrl_->Sends();
  // Two execs, three ajax calls and two load ends make seven; the two posts without a record add
  // nothing.
  ASSERT_EQ(sends.size(), 7u);
  EXPECT_EQ(sends[0].type, 2u);
  EXPECT_EQ(sends[0].strings,
            (std::vector<std::wstring>{L"callpane", L"close_wnd", L"t", L"{\"a\":1}"}));
  EXPECT_EQ(sends[1].strings[1], L"unknown");
  EXPECT_EQ(sends[2].type, 3u);
  EXPECT_EQ(sends[2].strings,
            (std::vector<std::wstring>{L"12", L"Paneport", L"call", L"文本", L"{\"k\":\"v\"}"}));
  // An ajax message starts with the id, so its command is at index 2, where an exec has it at
  // index 1.
  EXPECT_EQ(sends[3].strings[2], L"max_wnd");
  EXPECT_EQ(sends[4].strings[1], L"callpane");
  EXPECT_EQ(sends[5].type, 0u);
  EXPECT_EQ(sends[6].type, 0u);
  EXPECT_TRUE(IsWindow(hwnd_));
}

TEST_F(CallWindow, PageMessageBoxesAskTheParentAndAnswerThePage) {
  Create(DefaultArgs());
  // A request without "context": the page is answered at once, and an empty box is still
  // asked for with the page's id.
  PageAjax(3, L"Callpane", L"show_messagebox", L"", L"{\"title\":\"t\"}");
  // Text that is no JSON behaves the same.
  PageAjax(4, L"Callpane", L"show_messagebox", L"", L"{oops");
  PageAjax(5, L"Callpane", L"show_messagebox", L"", L"{\"title\":\"标题\",\"context\":\"内容\"}");
  std::vector<Sent> sends = ctrl_->Sends();
  ASSERT_EQ(sends.size(), 3u);
  EXPECT_EQ(sends[0].strings, (std::vector<std::wstring>{L"", L"", L"3"}));
  EXPECT_EQ(sends[1].strings, (std::vector<std::wstring>{L"", L"", L"4"}));
  EXPECT_EQ(sends[2].strings, (std::vector<std::wstring>{L"标题", L"内容", L"5"}));
  // The answer carries id 7 though the open request was 5: the callback is chosen by the id in the
  // answer alone. Result 2 reaches the page twice, as the text '2' and as the number 2.
  AnswerBox(2, 7);
  EXPECT_EQ(Scripts(), (std::vector<std::wstring>{
                           L"TM._api_._run_callback_('3', 200, '', {});",
                           L"TM._api_._run_callback_('4', 200, '', {});",
                           L"TM._api_._run_callback_('7', 200, '2', 2);",
                       }));
}

TEST_F(CallWindow, ScriptsFromTheParentRunInThePageAndAreTracedShort) {
  Create(DefaultArgs());
  // The limit applies to the trace only and counts bytes of UTF-8: 20 pass whole, 21 are cut to 20
  // plus dots. In the last case 14 ASCII bytes and two characters of three bytes each make exactly
  // 20.
  struct Case {
    std::string script;
    std::string traced;
  } cases[] = {
      {std::string(20, 'a'), std::string(20, 'a')},
      {std::string(21, 'b'), std::string(20, 'b') + "..."},
      // 22 bytes: cut after 20, which here ends a character.
      {"TM.exec('x', '视频');", "TM.exec('x', '视频..."},
  };
  for (const Case& c : cases) {
    std::vector<char> payload(c.script.begin(), c.script.end());
    // The script travels with a closing NUL, which must show up neither in the trace nor in the
    // script that the page runs.
    payload.push_back('\0');
    testing::internal::CaptureStdout();
    ctrl_->IPC_Listener(kel::ipc::MSG_CEFIPC_EXECUTE_JS, payload);  // waits for the window
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("发送消息：" + c.traced + "\n"), std::string::npos) << out;
  }
  std::vector<std::wstring> scripts = Scripts();
  ASSERT_EQ(scripts.size(), 3u);
  EXPECT_EQ(scripts[1], std::wstring(21, L'b'));
  EXPECT_EQ(scripts[2], L"TM.exec('x', '视频');");
}

TEST_F(CallWindow, TheExitBoxDecidesWhetherTheWindowCloses) {
  kel::child_ctrl::CefWnd_Args args = DefaultArgs();
  args.exit_showmsgbox = kel::child_ctrl::CefWnd_MsgBox{L"离开", L"结束通话？"};
  Create(args);
  // The message loop blocks until the window's end makes it quit, so it runs on a thread of its
  // own while the test goes on.
  loop_ = std::async(std::launch::async, [] { return DuiLib::CPaintManagerUI::MessageLoop(); });
  Post(WM_CEF_CREATED);
  PageExec(L"Callpane", L"close_wnd");
  ASSERT_TRUE(IsWindow(hwnd_));
  AnswerBox(0, -1);  // any answer but 1 keeps the window
  ASSERT_TRUE(IsWindow(hwnd_));
  OnUi([&] { EXPECT_TRUE(Find(L"close")->Activate()); });  // the user clicks close again
  std::vector<Sent> sends = ctrl_->Sends();
  ASSERT_EQ(sends.size(), 2u);
  EXPECT_EQ(sends[0].strings, (std::vector<std::wstring>{L"离开", L"结束通话？", L"-1"}));
  // The refused box must not use up the question: the second attempt to close sends the same
  // request again.
  EXPECT_EQ(sends[1].strings, sends[0].strings);
  AnswerBox(1, -1);
  EXPECT_FALSE(IsWindow(hwnd_));
  EXPECT_EQ(ctrl_->Sends().size(), 2u);  // not asked a third time
  ASSERT_EQ(loop_.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  // get() also empties the future, so TearDown does not wait on it again.
  EXPECT_EQ(loop_.get(), 0);
}

TEST_F(CallWindow, TheHostSideEndingClosesWithoutAsking) {
  kel::child_ctrl::CefWnd_Args args = DefaultArgs();
  // An exit box is configured here so that the empty send list below proves it was passed over.
  args.exit_showmsgbox = kel::child_ctrl::CefWnd_MsgBox{L"离开", L"结束通话？"};
  Create(args);
  ctrl_->IPC_Exit();
  kelhost::WaitIdle();
  EXPECT_FALSE(IsWindow(hwnd_));
  EXPECT_TRUE(ctrl_->Sends().empty());
}

TEST_F(CallWindow, EscapeClosesOnlyWhenTheArgumentsSaySo) {
  for (bool escExit : {false, true}) {
    SCOPED_TRACE(escExit);
    TearDown();
    SetUp();
    kel::child_ctrl::CefWnd_Args args = DefaultArgs();
    args.using_esc_exit = escExit;
    Create(args);
    // A toolkit child window stands for the browser control's, to which the browser
    // reposts an Escape the page left unhandled.
    ChildWindow childWindow;
    HWND child = nullptr;
    OnUi([&] {
      child = childWindow.Create(hwnd_, L"CefCtrl", WS_CHILD | WS_VISIBLE, 0, 0, 0, 10, 10);
      // With the focus on the child, the posted keys go to it and not to the call window, which
      // still has to notice the Escape.
      SetFocus(child);
    });
    ASSERT_NE(child, nullptr);
    // Return serves as the counter-check: a key other than Escape leaves the window open under
    // either setting.
    ASSERT_TRUE(kelhost::PostKeyDown(VK_RETURN));
    kelhost::WaitIdle();
    EXPECT_TRUE(IsWindow(hwnd_));
    ASSERT_TRUE(kelhost::PostKeyDown(VK_ESCAPE));
    kelhost::WaitIdle();
    EXPECT_EQ(IsWindow(hwnd_) != FALSE, !escExit);
    OnUi([&] {
      // When Escape has closed the call window, the child went with it. Otherwise it still exists
      // and childWindow is about to leave scope.
      if (IsWindow(child))
        DestroyWindow(child);  // before the object behind it goes
    });
  }
}

TEST_F(CallWindow, WithoutABrowserControlScriptsAndAnswersAreDropped) {
  // Removed after SetUp and before Create, so the skin is loaded with nothing to build its browser
  // control.
  callwindow::SetCefControlFactory(nullptr);
  Create(DefaultArgs());
  OnUi([&] {
    EXPECT_EQ(Find(L"cef"), nullptr);
    // No browser will ever report its creation here, so close has to be usable from the start or
    // the user could not end the window.
    EXPECT_TRUE(Find(L"close")->IsEnabled());
  });
  std::vector<char> payload = {'x', '\0'};
  ctrl_->IPC_Listener(kel::ipc::MSG_CEFIPC_EXECUTE_JS, payload);
  // With a browser, text that is no JSON is answered at once by a script; here that script has
  // nowhere to run.
  PageAjax(3, L"Callpane", L"show_messagebox", L"", L"bad");
  AnswerBox(1, 3);
  EXPECT_TRUE(Scripts().empty());
  EXPECT_TRUE(IsWindow(hwnd_));
}

}  // namespace
