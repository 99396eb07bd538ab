// Starting programs, their command lines, handles and exit codes.
#include <signal.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "platform/win32/testing/TempFolder.h"
#include "platform/win32/tests/kernel/KernelTesting.h"
#include "win32/Rpc.h"
#include "win32/WinError.h"
#include "win32/WinProcess.h"
#include "win32/WinSync.h"

namespace kel::win32::testing {
namespace {

using ProcessTest = KernelTest;

// A file that cannot be opened reads as empty text, so a peer that wrote nothing shows up as a
// failed comparison.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(CommandLineTest, SplitsByTheWindowsRules) {
  struct Case {
    std::wstring line;
    std::vector<std::wstring> args;
  };
  // The first word follows the same rules as the others, and a blank line gives no arguments at
  // all. Quotes may open and close inside a word: a"b c"d is the single argument ab cd.
  const Case cases[] = {
      {L"", {}},
      {L"  \t ", {}},
      {L"a b\tc", {L"a", L"b", L"c"}},
      {L"foo ----args=abc def", {L"foo", L"----args=abc", L"def"}},
      {L" ----args=abc", {L"----args=abc"}},
      {L"\"a b\" c", {L"a b", L"c"}},
      {L"a\"b c\"d e", {L"ab cd", L"e"}},
      {L"\"\" x", {L"", L"x"}},
      {L"a\\\\b c\\", {L"a\\\\b", L"c\\"}},  // backslashes not before a quote
      {L"a\\\\\"b c\"", {L"a\\b c"}},        // 2n backslashes and a quote: n, quote delimits
      {L"a\\\\\\\"b", {L"a\\\"b"}},          // 2n+1: n and a literal quote
      {L"\"a\"\"b\" c", {L"a\"b", L"c"}},    // "" inside quotes: a quote
      {L"\"open", {L"open"}},                // an unclosed quote runs to the end
      {L"C:\\Program Files\\x.exe", {L"C:\\Program", L"Files\\x.exe"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SplitCommandLine(c.line), c.args) << Utf16ToUtf8(c.line);
}

TEST(CommandLineTest, JoinedArgumentsSplitBackUnchanged) {
  const std::vector<std::vector<std::wstring>> cases = {
      {L"prog"},
      {L"prog", L""},
      {L"prog", L"a b", L"\t"},
      {L"prog", L"quote\"inside", L"\"", L"\"\""},
      {L"prog", L"trailing\\", L"two\\\\", L"dir with space\\"},
      {L"prog", L"back\\\"slash", L"\\\\\""},
      {L"prog", L"----args=0f3c-11", L"\u4F1A\u8BAE"},
  };
  for (const auto& args : cases)
    EXPECT_EQ(SplitCommandLine(JoinCommandLine(args)), args) << Utf16ToUtf8(JoinCommandLine(args));
  // Quotes are added only where they are needed: around a blank and around an empty argument,
  // which would vanish otherwise.
  EXPECT_EQ(JoinCommandLine({L"a", L"b c", L""}), L"a \"b c\" \"\"");
}

// The started program reads back the command line it was given (no shell in between).
TEST_F(ProcessTest, ChildReadsTheCommandLineItWasGiven) {
  TempFolder folder;
  const std::string out = folder.path() + "/cmdline.txt";
  // A shell would run the $(...) part and act on ; and |. Here they must arrive as plain text, and
  // /tmp/never must not come into being.
  const std::wstring line =
      L"peer cmdline " + Utf8ToUtf16(out) +
      L" foo ----args=abc def \"a b\" x\\\"y \"$(touch /tmp/never)\" ; | tail\\";
  PROCESS_INFORMATION peer = StartPeerLine(line);
  ASSERT_NE(peer.hProcess, nullptr);
  EXPECT_EQ(Finish(peer), 0u);
  const std::wstring seen = Utf8ToUtf16(ReadAll(out));
  // Compared as split arguments, so the quoting may differ; the next check wants one piece word
  // for word.
  EXPECT_EQ(SplitCommandLine(seen), SplitCommandLine(line));
  EXPECT_NE(seen.find(L" ----args=abc def"), std::wstring::npos);
  struct stat st;
  EXPECT_NE(stat("/tmp/never", &st), 0);
}

TEST_F(ProcessTest, ParentIdAndOpenedHandlesNameTheStarter) {
  TempFolder folder;
  const std::string out = folder.path() + "/parent.txt";
  PROCESS_INFORMATION peer = StartPeer({L"parent", Utf8ToUtf16(out)});
  HANDLE opened = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, peer.dwProcessId);
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(GetProcessId(opened), peer.dwProcessId);
  EXPECT_EQ(WaitForSingleObject(opened, INFINITE), WAIT_OBJECT_0);
  // Starts at a value other than the expected one, so the 0 below has to come from the call.
  DWORD code = 1234;
  EXPECT_TRUE(GetExitCodeProcess(opened, &code));
  EXPECT_EQ(code, 0u);  // the same child: its own code
  CloseHandle(opened);
  // The exit code is read a second time, through the starter's own handle: taking it through
  // opened must not use it up.
  EXPECT_EQ(Finish(peer), 0u);
  EXPECT_EQ(ReadAll(out), std::to_string(GetCurrentProcessId()));
  EXPECT_EQ(GetProcessId(GetCurrentProcess()), GetCurrentProcessId());
}

TEST_F(ProcessTest, ExitCodesTellHowTheProcessEnded) {
  // A null end means that the peer exits by itself; otherwise end is run once the peer has
  // signalled ready.
  struct Case {
    const char* what;
    std::vector<std::wstring> args;
    std::function<void(PROCESS_INFORMATION&)> end;
    DWORD code;
  };
  const std::wstring ready = Name("r");
  // A process killed by a signal reports 128 plus the signal's number, so SIGKILL, 9, gives 137.
  const Case cases[] = {
      {"exit 0", {L"exit", L"0"}, nullptr, 0},
      {"exit 7", {L"exit", L"7"}, nullptr, 7},
      {"TerminateProcess",
       {L"hold", Name("m"), ready},
       [](PROCESS_INFORMATION& p) { EXPECT_TRUE(TerminateProcess(p.hProcess, 42)); },
       42},
      {"SIGKILL",
       {L"hold", Name("m"), ready},
       [](PROCESS_INFORMATION& p) { kill(static_cast<pid_t>(p.dwProcessId), SIGKILL); },
       128 + 9},
  };
  for (const Case& c : cases) {
    HANDLE readyEvent = CreateEventW(nullptr, FALSE, FALSE, ready.c_str());
    PROCESS_INFORMATION peer = StartPeer(c.args);
    ASSERT_NE(peer.hProcess, nullptr) << c.what;
    if (c.end) {
      ASSERT_TRUE(AwaitFromPeer(readyEvent, peer)) << c.what;
      DWORD code = 0;
      EXPECT_TRUE(GetExitCodeProcess(peer.hProcess, &code));
      EXPECT_EQ(code, STILL_ACTIVE) << c.what;
      c.end(peer);
    }
    EXPECT_EQ(WaitForSingleObject(peer.hThread, INFINITE), WAIT_OBJECT_0) << c.what;
    SetLastError(0);
    // The process has ended, so ending it again is refused, and Finish below must still see c.code
    // and not 1.
    EXPECT_FALSE(TerminateProcess(peer.hProcess, 1)) << c.what;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED)) << c.what;
    EXPECT_EQ(Finish(peer), c.code) << c.what;
    // All cases use the same ready name, so the event is closed before the next round makes it
    // anew.
    CloseHandle(readyEvent);
  }
}

TEST_F(ProcessTest, WaitOnARunningProcessTimesOutOnTheHostClock) {
  ManualTicks ticks;
  const std::wstring readyName = Name("r");
  HANDLE ready = CreateEventW(nullptr, FALSE, FALSE, readyName.c_str());
  PROCESS_INFORMATION peer = StartPeer({L"hold", Name("m"), readyName});
  ASSERT_TRUE(AwaitFromPeer(ready, peer));
  EXPECT_EQ(WaitForSingleObject(peer.hProcess, 0), WAIT_TIMEOUT);
  std::atomic<DWORD> result{0xDEAD};
  std::atomic<bool> done{false};
  std::thread waiter([&] {
    result = WaitForSingleObject(peer.hProcess, 30000);
    done = true;
  });
  // The waiter reads the clock when it starts: move the clock on until it gives up.
  uint32_t advanced = 0;
  // The thread may read its start time after some of these steps, so the total can exceed 30000
  // but must not fall below it: 30 steps of 1000 at the least.
  while (!done) {
    ticks.Advance(1000);
    advanced += 1000;
    std::this_thread::yield();
  }
  waiter.join();
  EXPECT_EQ(result.load(), WAIT_TIMEOUT);
  EXPECT_GE(advanced, 30000u);
  // Waiting on an event and the process together: the process's end is seen.
  HANDLE both[2] = {ready, peer.hProcess};
  std::thread killer([&] { TerminateProcess(peer.hProcess, 3); });
  // ready is an auto-reset event that AwaitFromPeer already used up, so only the process at index
  // 1 can end this wait.
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, INFINITE), WAIT_OBJECT_0 + 1);
  killer.join();
  EXPECT_EQ(Finish(peer), 3u);
  CloseHandle(ready);
}

TEST_F(ProcessTest, ProgramsThatCannotRunStartNothing) {
  TempFolder folder;
  const std::string plain = folder.path() + "/plain.exe";
  std::ofstream(plain) << "not a program";
  // The file exists but has no execute bit, so the refusal is about access and not about a missing
  // file.
  chmod(plain.c_str(), 0600);
  struct Case {
    const char* what;
    std::wstring application;
    std::wstring line;
    DWORD error;
  };
  const Case cases[] = {
      {"a missing program", Utf8ToUtf16(folder.path() + "/Callpane.exe"), L"x",
       ERROR_FILE_NOT_FOUND},
      {"a missing folder", Utf8ToUtf16(folder.path() + "/no/Callpane.exe"), L"x",
       ERROR_PATH_NOT_FOUND},
      {"a file that is not executable", Utf8ToUtf16(plain), L"x", ERROR_ACCESS_DENIED},
      {"a folder", Utf8ToUtf16(folder.path()), L"x", ERROR_ACCESS_DENIED},
      {"nothing to run", L"", L"", ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    PROCESS_INFORMATION info{};
    // A copy, because CreateProcessW takes the command line as a writable buffer.
    std::wstring line = c.line;
    // Cleared so that the error checked below comes from this call and not from the case before.
    SetLastError(0);
    EXPECT_FALSE(CreateProcessW(c.application.empty() ? nullptr : c.application.c_str(),
                                line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr,
                                &info))
        << c.what;
    EXPECT_EQ(GetLastError(), c.error) << c.what;
    EXPECT_EQ(info.hProcess, nullptr) << c.what;
  }
  SetLastError(0);
  EXPECT_EQ(OpenProcess(SYNCHRONIZE, FALSE, 0), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(DebugOutputTest, TextsReachTheSink) {
  // Empties the sink of whatever earlier code in this process wrote.
  TakeDebugOutput();
  OutputDebugStringW(L"PPP_IPC_InitOverabc");
  OutputDebugStringA("\xE4\xBC\x9A");
  // A null text adds no entry: two are expected from three calls.
  OutputDebugStringW(nullptr);
  EXPECT_EQ(TakeDebugOutput(), (std::vector<std::wstring>{L"PPP_IPC_InitOverabc", L"\u4F1A"}));
}

TEST(GuidTest, CoCreateGuidMakesNewGuids) {
  GUID a{}, b{};
  EXPECT_EQ(CoCreateGuid(&a), S_OK);
  EXPECT_EQ(CoCreateGuid(&b), S_OK);
  EXPECT_NE(a, b);
  // A null target is refused with an error code instead of being written to.
  EXPECT_EQ(CoCreateGuid(nullptr), E_INVALIDARG);
}

}  // namespace
}  // namespace kel::win32::testing
