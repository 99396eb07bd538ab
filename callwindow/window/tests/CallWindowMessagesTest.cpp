// The call window's messages: records change hands with the post, titles carry their
// length with the NUL, and a failed post frees what it was given (the leak checker of the
// sanitizer build would report it otherwise).
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "callwindow/window/CallWindowMessages.h"
#include "platform/host/control/HostControl.h"
#include "platform/testkit/HostFixture.h"

namespace {

// What the receiving window saw; written on the UI thread, read after WaitIdle.
struct Seen {
  std::vector<std::wstring> texts;
  std::vector<LPARAM> titleLengths;
  // Counts exec and ajax messages that came without a record; a null message-box result is ignored
  // and not counted.
  int nullRecords = 0;
};
// Has no lock: a test may read it only after WaitIdle, and SetUp resets it before the window
// exists.
Seen g_seen;

// Takes each record back into a unique_ptr, so it is freed on each way out of its case, and turns
// it into one line of text that the tests compare in order of arrival.
LRESULT ReceiverProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CEF_EXEC: {
      std::unique_ptr<CefExec_Args> args = callwindow::TakeRecord<CefExec_Args>(wParam);
      if (!args) {
        ++g_seen.nullRecords;
        return 0;
      }
      g_seen.texts.push_back(args->module + L"|" + args->command + L"|" + args->txt + L"|" +
                             args->json);
      return 0;
    }
    case WM_CEF_AJAX: {
      std::unique_ptr<CefAjax_Args> args = callwindow::TakeRecord<CefAjax_Args>(wParam);
      if (args)
        g_seen.texts.push_back(std::to_wstring(args->id) + L"|" + args->command);
      else
        ++g_seen.nullRecords;
      return 0;
    }
    case WM_IPC_MSGBOX_RESULT: {
      std::unique_ptr<MsgBox_Result> result = callwindow::TakeRecord<MsgBox_Result>(wParam);
      if (result)
        g_seen.texts.push_back(std::to_wstring(result->cb_id) + L"=" + result->txt);
      return 0;
    }
    case WM_CEF_TITLE:
      g_seen.titleLengths.push_back(lParam);
      // Takes the text over, so it may be called only once per message.
      g_seen.texts.push_back(callwindow::TakeTitle(wParam, lParam));
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

class CallWindowMessagesTest : public kelhost::HostFixture {
 protected:
  void SetUp() override {
    kelhost::HostFixture::SetUp();
    g_seen = Seen();
    kelhost::RunOnQueue(1, [this] {
      WNDCLASSEXW wc{};
      wc.cbSize = sizeof(wc);
      wc.lpfnWndProc = &ReceiverProc;
      wc.lpszClassName = L"CallWindowReceiver";
      // A failed ASSERT in the lambda leaves only the lambda. window_ then stays null, and the
      // check after RunOnQueue stops the test.
      ASSERT_NE(RegisterClassExW(&wc), 0);
      window_ = CreateWindowExW(0, L"CallWindowReceiver", L"", 0, 0, 0, 10, 10, nullptr, nullptr,
                                nullptr, nullptr);
    });
    ASSERT_NE(window_, nullptr);
  }

  HWND window_ = nullptr;
};

// The records are moved into PostRecord, so the test no longer owns them once it has posted.
// WaitIdle must come before the checks, since the window handles the messages on another queue.
TEST_F(CallWindowMessagesTest, RecordsAndTitlesArriveAndAreFreedByTheWindow) {
  auto exec = std::make_unique<CefExec_Args>();
  *exec = {L"m", L"c", L"t", L"{}"};
  auto ajax = std::make_unique<CefAjax_Args>();
  ajax->id = 12;
  ajax->command = L"show";
  auto result = std::make_unique<MsgBox_Result>();
  result->cb_id = 4;
  result->txt = L"1";
  EXPECT_TRUE(callwindow::PostRecord(window_, WM_CEF_EXEC, std::move(exec)));
  EXPECT_TRUE(callwindow::PostRecord(window_, WM_CEF_AJAX, std::move(ajax)));
  EXPECT_TRUE(callwindow::PostRecord(window_, WM_IPC_MSGBOX_RESULT, std::move(result)));
  EXPECT_TRUE(callwindow::PostTitle(window_, L"Call"));
  EXPECT_TRUE(callwindow::PostTitle(window_, L""));
  // Null records are ignored by the receiver.
  EXPECT_TRUE(PostMessageW(window_, WM_CEF_EXEC, 0, 0));
  EXPECT_TRUE(PostMessageW(window_, WM_CEF_AJAX, 0, 0));
  kelhost::WaitIdle();

  EXPECT_EQ(g_seen.texts,
            (std::vector<std::wstring>{L"m|c|t|{}", L"12|show", L"4=1", L"Call", L""}));
  // Lengths include the NUL: "Call" gives 4 + 1 = 5, and the empty title still carries its
  // terminator and gives 1.
  EXPECT_EQ(g_seen.titleLengths, (std::vector<LPARAM>{5, 1}));
  EXPECT_EQ(g_seen.nullRecords, 2);
}

// Covers a handle that belongs to no window, where the record or title has to be freed by the
// posting side, and a null record, which is answered with false although the window is alive.
TEST_F(CallWindowMessagesTest, AFailedPostFreesTheRecordAndAnswersFalse) {
  HWND gone = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x7ffffff0));
  EXPECT_FALSE(callwindow::PostRecord(gone, WM_CEF_EXEC, std::make_unique<CefExec_Args>()));
  EXPECT_FALSE(callwindow::PostTitle(gone, L"lost"));
  EXPECT_FALSE(callwindow::PostRecord(window_, WM_CEF_EXEC, std::unique_ptr<CefExec_Args>()));
  kelhost::WaitIdle();
  EXPECT_TRUE(g_seen.texts.empty());
}

// Calls the readers directly, without a window. TakeTitle becomes the owner of the buffer, hence
// the new[] without a delete here; ScriptOf only reads, as the vectors are locals of the test.
TEST(CallWindowCarriers, TitleAndScriptReadOnlyWhatTheyCarry) {
  EXPECT_EQ(callwindow::TakeTitle(0, 5), L"");
  // A length of 3 counts the NUL, so two characters are taken even though the buffer holds four
  // and no terminator.
  wchar_t* cut = new wchar_t[4]{L'a', L'b', L'c', L'd'};
  EXPECT_EQ(callwindow::TakeTitle(reinterpret_cast<WPARAM>(cut), 3), L"ab");
  // The text ends at the first NUL, even when the given length goes further.
  wchar_t* inner = new wchar_t[4]{L'a', L'\0', L'c', L'\0'};
  EXPECT_EQ(callwindow::TakeTitle(reinterpret_cast<WPARAM>(inner), 4), L"a");
  wchar_t* zero = new wchar_t[1]{L'\0'};
  EXPECT_EQ(callwindow::TakeTitle(reinterpret_cast<WPARAM>(zero), 0), L"");

  // One trailing NUL is dropped when there is one; a script without it is kept whole, and a null
  // pointer gives an empty text.
  std::vector<char> script = {'a', '(', ')', ';', '\0'};
  EXPECT_EQ(callwindow::ScriptOf(reinterpret_cast<WPARAM>(&script)), "a();");
  std::vector<char> bare = {'x'};
  EXPECT_EQ(callwindow::ScriptOf(reinterpret_cast<WPARAM>(&bare)), "x");
  EXPECT_EQ(callwindow::ScriptOf(0), "");
}

}  // namespace
