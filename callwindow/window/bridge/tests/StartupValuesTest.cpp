// The start-up values: the answer text, the exchange between a render thread and a
// browser thread over the named objects, its bounded waits, and the origins that get it.
#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "callwindow/window/bridge/StartupValues.h"
#include "platform/testkit/HostFixture.h"
#include "toolkit/GuidText.h"
#include "win32/WinSync.h"

namespace callwindow {
namespace {

using Members = std::vector<std::pair<std::wstring, std::wstring>>;

Members RoundTrip(const std::map<std::wstring, std::wstring>& values) {
  std::wstring text;
  EXPECT_TRUE(BuildStartupValuesText(values, &text));
  Members members;
  EXPECT_TRUE(ReadStartupValuesText(text, &members)) << std::string(text.begin(), text.end());
  return members;
}

struct TextCase {
  const char* name;
  std::map<std::wstring, std::wstring> values;
  Members expected;
};

class StartupValuesText : public ::testing::TestWithParam<TextCase> {};

TEST_P(StartupValuesText, ArriveAsStringsWithLiteralKeys) {
  EXPECT_EQ(RoundTrip(GetParam().values), GetParam().expected);
}

// A character outside the BMP, as the two UTF-16 units the system's wide text holds.
const std::wstring kEmoji = {static_cast<wchar_t>(0xD83D), static_cast<wchar_t>(0xDE00)};

INSTANTIATE_TEST_SUITE_P(
    Cases,
    StartupValuesText,
    ::testing::Values(
        TextCase{"Empty", {}, {}},
        TextCase{"InKeyOrder",
                 {{L"user", L"a"}, {L"room", L"7"}},
                 {{L"room", L"7"}, {L"user", L"a"}}},
        TextCase{"NonAscii",
                 {{L"name", L"视频通话 é " + kEmoji}, {L"q", L"\"quoted\"\n\\"}},
                 {{L"name", L"视频通话 é " + kEmoji}, {L"q", L"\"quoted\"\n\\"}}},
        // Keys stay literal: "a.b" is one member, and "a" beside it loses nothing.
        TextCase{"DottedKey", {{L"a.b", L"x"}}, {{L"a.b", L"x"}}},
        TextCase{"KeyAndDottedKey", {{L"a", L"1"}, {L"a.b", L"2"}}, {{L"a", L"1"}, {L"a.b", L"2"}}},
        // A value without a name cannot be a member: it alone is left out.
        TextCase{"EmptyKeyLeftOut", {{L"", L"v"}, {L"k", L"w"}}, {{L"k", L"w"}}}),
    [](const ::testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

TEST(StartupValuesRead, RefusesWhatIsNoObjectAndFlattensNestedMembers) {
  Members members;
  for (const wchar_t* bad : {L"", L"[\"a\"]", L"\"text\"", L"{\"a\":", L"{\"a\" 1}", L"nul"}) {
    EXPECT_FALSE(ReadStartupValuesText(bad, &members)) << std::string(bad, bad + wcslen(bad));
    EXPECT_TRUE(members.empty());
  }
  ASSERT_TRUE(ReadStartupValuesText(L"{\"a\":{\"b\":\"x\"},\"c\":\"d\",\"e\":[1]}", &members));
  EXPECT_EQ(members, (Members{{L"a", L""}, {L"c", L"d"}, {L"e", L""}}));
  // Deeply nested text is refused, never a crash; a few levels are read.
  for (size_t levels : {size_t(100000), size_t(65)}) {
    std::wstring deep = L"{\"a\":" + std::wstring(levels, L'[') + std::wstring(levels, L']') + L"}";
    EXPECT_FALSE(ReadStartupValuesText(deep, &members)) << levels;
  }
  EXPECT_TRUE(ReadStartupValuesText(L"{\"a\":[[[\"]]]]\"]]],\"b\":\"c\"}", &members));
  EXPECT_EQ(members, (Members{{L"a", L""}, {L"b", L"c"}}));
}

// The exchange between two threads that stand for the render and the browser process.
class StartupExchange : public kelhost::HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    SetStartupExchangeWaitMs(5000);
  }

  static std::wstring NewGuid() {
    std::string guid;
    NewGuidString(guid);
    return std::wstring(guid.begin(), guid.end());
  }
};

TEST_F(StartupExchange, TheRenderSideReadsWhatTheBrowserSideWrote) {
  std::wstring text;
  ASSERT_TRUE(BuildStartupValuesText({{L"user", L"a"}, {L"room", L"7"}, {L"名", L"值"}}, &text));
  std::wstring guid = NewGuid();
  std::thread browser;
  std::wstring got = RequestStartupValues(guid, [&] {
    // The message went out: the browser side answers on its own thread.
    browser = std::thread([guid, text] { EXPECT_TRUE(AnswerStartupValues(guid, text)); });
    return true;
  });
  browser.join();
  EXPECT_EQ(got, text);
  // Nothing of the exchange is left behind.
  for (const wchar_t* suffix : {L"_Browser", L"_Render"})
    EXPECT_EQ(OpenEventW(EVENT_ALL_ACCESS, FALSE, (guid + suffix).c_str()), nullptr);
}

TEST_F(StartupExchange, EveryExchangeHasItsOwnObjects) {
  std::wstring first = NewGuid(), second = NewGuid();
  ASSERT_NE(first, second);
  for (const auto& [guid, value] : std::vector<std::pair<std::wstring, std::wstring>>{
           {first, L"{\"f\":\"1\"}"}, {second, L"{\"s\":\"2\"}"}}) {
    std::thread browser;
    std::wstring got = RequestStartupValues(guid, [&, guid = guid, value = value] {
      browser = std::thread([guid, value] { AnswerStartupValues(guid, value); });
      return true;
    });
    browser.join();
    EXPECT_EQ(got, value);
  }
}

TEST_F(StartupExchange, AnEmptyAnswerOrARefusedSendGivesEmptyText) {
  std::wstring guid = NewGuid();
  std::thread browser;
  EXPECT_EQ(RequestStartupValues(guid,
                                 [&] {
                                   browser =
                                       std::thread([guid] { AnswerStartupValues(guid, L""); });
                                   return true;
                                 }),
            L"");
  browser.join();
  EXPECT_EQ(RequestStartupValues(NewGuid(), [] { return false; }), L"");
  // A browser side without a request: the events are not there.
  EXPECT_FALSE(AnswerStartupValues(NewGuid(), L"{}"));
}

// A browser side that never answers (its process killed or hung after the message) keeps
// the render side waiting only for the bound.
TEST_F(StartupExchange, TheRenderSideStopsWaitingAtTheBound) {
  std::atomic<bool> done{false};
  std::wstring got = L"unset";
  std::thread render([&] {
    got = RequestStartupValues(NewGuid(), [] { return true; });
    done = true;
  });
  for (int i = 0; i < 2000 && !done; ++i) {
    kelhost::AdvanceClock(100);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  render.join();
  EXPECT_TRUE(done);
  EXPECT_EQ(got, L"");
}

// A render side that asked and then never reads (its process killed mid-exchange) keeps
// the browser side, and with it CEF's UI thread, only for the bound.
TEST_F(StartupExchange, TheBrowserSideStopsWaitingAtTheBound) {
  std::wstring guid = NewGuid();
  HANDLE browserEvent = CreateEventW(nullptr, FALSE, FALSE, (guid + L"_Browser").c_str());
  HANDLE renderEvent = CreateEventW(nullptr, FALSE, FALSE, (guid + L"_Render").c_str());
  ASSERT_NE(browserEvent, nullptr);
  ASSERT_NE(renderEvent, nullptr);
  std::atomic<bool> done{false};
  std::thread browser([&] {
    EXPECT_TRUE(AnswerStartupValues(guid, L"{\"a\":\"b\"}"));
    done = true;
  });
  // The answer was written: the browser event is set.
  EXPECT_EQ(WaitForSingleObject(browserEvent, 60000), WAIT_OBJECT_0);
  // The render side is gone: nobody sets the render event.
  CloseHandle(browserEvent);
  CloseHandle(renderEvent);
  for (int i = 0; i < 2000 && !done; ++i) {
    kelhost::AdvanceClock(100);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  browser.join();
  EXPECT_TRUE(done);
}

TEST_F(StartupExchange, AnAnnouncedSizeBeyondTheDataIsNotRead) {
  std::wstring guid = NewGuid();
  std::thread browser;
  std::wstring got = RequestStartupValues(guid, [&] {
    browser = std::thread([guid] {
      // A browser side that announces more bytes than its data section holds.
      HANDLE b = OpenEventW(EVENT_ALL_ACCESS, FALSE, (guid + L"_Browser").c_str());
      HANDLE r = OpenEventW(EVENT_ALL_ACCESS, FALSE, (guid + L"_Render").c_str());
      HANDLE size = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4,
                                       (guid + L"_SIZE").c_str());
      HANDLE data = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 2,
                                       (guid + L"_DATA").c_str());
      auto* view = static_cast<unsigned char*>(MapViewOfFile(size, FILE_MAP_ALL_ACCESS, 0, 0, 4));
      view[0] = 0x00;
      view[1] = 0x10;  // 4096 bytes
      SetEvent(b);
      WaitForSingleObject(r, 60000);
      UnmapViewOfFile(view);
      for (HANDLE h : {b, r, size, data})
        CloseHandle(h);
    });
    return true;
  });
  browser.join();
  EXPECT_EQ(got, L"");
}

TEST(BridgeOrigins, OnlyThePageOriginAndConfiguredOnesAreAllowed) {
  SetBridgeOrigins(L"http://127.0.0.1:8080/call?id=1", L"https://media.example.com:443 bad");
  struct Case {
    const wchar_t* url;
    bool allowed;
  } cases[] = {
      {L"http://127.0.0.1:8080/other/page.html", true},
      {L"HTTP://127.0.0.1:8080", true},
      {L"https://media.example.com/frame", true},
      {L"http://127.0.0.1:8081/", false},
      {L"https://127.0.0.1:8080/", false},
      {L"http://evil.example/?u=http://127.0.0.1:8080/", false},
      {L"http://127.0.0.1:8080@evil.example/", false},
      {L"about:blank", false},
      {L"data:text/html,<b>x</b>", false},
      {L"devtools://devtools/bundled/inspector.html", false},
      {L"", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(BridgeOriginAllowed(c.url), c.allowed) << std::string(c.url, c.url + wcslen(c.url));
  EXPECT_EQ(OriginOf(L"https://Example.COM:443/a"), L"https://example.com");
  EXPECT_EQ(OriginOf(L"http://x.test:80/"), L"http://x.test");
  EXPECT_TRUE(IsDevToolsUrl(L"chrome-devtools://devtools/inspector.html"));
  EXPECT_TRUE(IsDevToolsUrl(L"devtools://devtools/bundled/inspector.html"));
  EXPECT_FALSE(IsDevToolsUrl(L"http://127.0.0.1:8080/devtools://devtools"));
}

// A document is decided by the origin the browser gave it, which must be the one its
// address names: an opaque or inherited origin gets nothing.
TEST(BridgeOrigins, ADocumentIsAllowedByItsSecurityOrigin) {
  SetBridgeOrigins(L"http://127.0.0.1:8080/call?id=1", L"https://media.example.com");
  struct Case {
    const wchar_t* url;
    const wchar_t* origin;
    bool allowed;
  } cases[] = {
      {L"http://127.0.0.1:8080/call", L"http://127.0.0.1:8080", true},
      {L"https://media.example.com/f", L"https://media.example.com", true},
      {L"http://127.0.0.1:8080/call", L"null", false},  // sandboxed
      {L"http://127.0.0.1:8080/call", L"", false},      // no document
      {L"http://127.0.0.1:8080/call", L"://", false},
      {L"http://127.0.0.1:8080/call", L"https://media.example.com", false},
      {L"http://127.0.0.1:8080/call", L"http://127.0.0.1:8080/call", false},
      {L"about:srcdoc", L"http://127.0.0.1:8080", false},
      {L"http://evil.example/", L"http://evil.example", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(BridgeDocumentAllowed(c.url, c.origin), c.allowed)
        << std::string(c.url, c.url + wcslen(c.url)) << " "
        << std::string(c.origin, c.origin + wcslen(c.origin));
}

}  // namespace
}  // namespace callwindow
