// Token answers, the server clock, the endpoint id, and the notices to the browser
// control.
#include <cstdint>
#include <string>

#include "framework/IKelFramework.h"
#include "framework/KelFrameworkV2.h"
#include "webpage/jsbridge/business/tests/PageFixture.h"

namespace business_test {
namespace {

using Token = PageTest;

// The value starts after the first colon, less one space if there is one: "X-Auth:  two" keeps its
// second space and "X-Auth:a: b" keeps its later colon. A header without a colon answers with an
// empty string instead of leaving the page waiting.
TEST_F(Token, SsoTokenIsTheHeaderValue) {
  struct Case {
    std::string header;
    std::string token;
  } cases[] = {
      {"X-Auth: abc123", "abc123"}, {"X-Auth:abc123", "abc123"},
      {"X-Auth:  two", " two"},     {"X-Auth:a: b", "a: b"},
      {"X-Auth: a:b", "a:b"},       {"X-Auth:", ""},
      {"no colon here", ""},        {"", ""},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(kelhost::SetLogonHeader(c.header)) << c.header;
    const unsigned long id = Request("win_getSSOToken");
    Run([id](CBusiness_Layer& b) { b.GetSSOToken(id); });
    EXPECT_EQ(std::optional<std::string>(c.token), Answer()) << c.header;
    EXPECT_FALSE(Stored(id));
  }
  // The log is read once after all the cases, so this covers every request above: a token must not
  // reach the log even when it is delivered.
  for (const kelhost::LogLine& line : kelhost::TakeLogLines())
    EXPECT_EQ(std::string::npos, line.text.find("abc123")) << line.text;
}

TEST_F(Token, TokensReachOnlyPagesThatMayCarryTheLogonHeader) {
  ASSERT_TRUE(kelhost::SetLogonHeader("X-Auth: secret-value"));
  ShowPage(kForeignPage);
  const unsigned long id = Request("win_getSSOToken");
  Run([id](CBusiness_Layer& b) { b.GetSSOToken(id); });
  EXPECT_EQ(std::nullopt, Answer());
  EXPECT_FALSE(Stored(id));
  bool warned = false;
  for (const kelhost::LogLine& line : kelhost::TakeLogLines()) {
    EXPECT_EQ(std::string::npos, line.text.find("secret-value")) << line.text;
    // rfind with position 0 matches only at the start of the line, so this picks the lines that
    // begin with the phrase.
    if (line.text.rfind("token left out", 0) == 0) {
      warned = true;
      EXPECT_EQ(2, line.level);
      // The warning names the page's origin but not its path, hence the check that "/app" is
      // absent.
      EXPECT_NE(std::string::npos, line.text.find("https://pages.example.net")) << line.text;
      EXPECT_EQ(std::string::npos, line.text.find("/app")) << line.text;
    }
  }
  EXPECT_TRUE(warned);

  // The page moved away after asking: the answer is held back too.
  ShowPage(kTrustedPage);
  const unsigned long moved = Request("win_getSSOToken");
  // This block occupies queue 1, where answers run, so the answer cannot run before LoadUrl has
  // moved the page. That makes the order certain: the token is requested on a trusted page and its
  // answer comes due on a foreign one.
  Ui([&] {
    kelhost::RunOnQueue(2, [moved] { CBusiness_Layer().GetSSOToken(moved); });
    EXPECT_TRUE(page_->LoadUrl(kForeignPage));
  });
  kelhost::WaitIdle();
  EXPECT_EQ(std::nullopt, Answer());
  EXPECT_FALSE(Stored(moved));
}

// An empty token is answered even on a foreign page, as there is nothing to hold back; only a
// non-empty one is withheld there. The non-ASCII case shows that the token survives the conversion
// between UTF-8 and UTF-16.
TEST_F(Token, AccessTokenGoesAsItIsToTrustedPagesOnly) {
  struct Case {
    std::string token;
    const wchar_t* page;
    std::optional<std::string> answer;
  } cases[] = {
      {"as-token-9", kTrustedPage, "as-token-9"},
      {"\u5bc6-9", kTrustedPage, "\u5bc6-9"},
      {"as-token-9", kForeignPage, std::nullopt},
      {"", kTrustedPage, ""},
      {"", kForeignPage, ""},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(kelhost::SetLogonToken(c.token));
    ShowPage(c.page);
    const unsigned long id = Request("win_getASToken");
    Run([id](CBusiness_Layer& b) { b.GetASToken(id); });
    EXPECT_EQ(c.answer, Answer()) << c.token;
    EXPECT_FALSE(Stored(id));
  }
  for (const kelhost::LogLine& line : kelhost::TakeLogLines())
    EXPECT_EQ(std::string::npos, line.text.find("as-token-9")) << line.text;
}

TEST_F(Token, EndpointIdComesFromTheClientSettings) {
  const unsigned long id = Request("win_getEPId");
  Run([id](CBusiness_Layer& b) { b.epid(id); });
  EXPECT_EQ(std::optional<std::string>("PC-epid-7"), Answer());
}

// The answer is the server clock minus the local clock, not a time of day, and is negative when
// the server is behind. The offsets of 3000000 seconds give 3000000000 ms, which does not fit in
// 32 signed bits.
TEST_F(Token, ServerTimeIsTheClockOffsetInMilliseconds) {
  struct Case {
    int64_t offsetSeconds;
    std::string answer;
  } cases[] = {
      {5, "5000"}, {-2, "-2000"}, {0, "0"}, {3000000, "3000000000"}, {-3000000, "-3000000000"},
  };
  IKelFramework* v1 = kel::globalFrameworkV2()->GetFrameworkV1();
  for (const Case& c : cases) {
    // The clock counts in units of 100 ns, 10000000 to the second: an offset of 5 sets it 50000000
    // units ahead, and the page gets "5000".
    v1->SetServerClock(kelhost::NowUnix100ns() + c.offsetSeconds * 10000000);
    const unsigned long id = Request("win_getServerTime");
    Run([id](CBusiness_Layer& b) { b.GetServerTime(id); });
    EXPECT_EQ(std::optional<std::string>(c.answer), Answer()) << c.offsetSeconds;
  }
}

TEST_F(Token, ServerTimeWithoutFrameworkDropsTheRequest) {
  kelhost::SetFrameworkV1Absent(true);
  const unsigned long id = Request("win_getServerTime");
  Run([id](CBusiness_Layer& b) { b.GetServerTime(id); });
  // Set back only after the call has finished, or the call would find the framework, and before
  // the checks, so that nothing later runs without it.
  kelhost::SetFrameworkV1Absent(false);
  EXPECT_FALSE(Stored(id));
  EXPECT_EQ(std::nullopt, Answer());
}

using Notices = PageTest;

// A missing key, or a title that is not an object, still sends the notice, but with a zero lParam
// instead of a pointer to an empty text. The page gets no answer, and the request is removed
// either way.
TEST_F(Notices, NavigationBarKeyReachesTheControlsOwnerOnTheUiThread) {
  struct Case {
    std::string data;
    std::wstring key;
  } cases[] = {
      {R"({"title": {"key": "orders"}})", L"orders"},
      {R"({"title": {"key": "\u5de5\u4f5c"}})", L"\u5de5\u4f5c"},
      {R"({"title": {"name": "x"}})", L""},
      {R"({"title": "orders"})", L""},
      {R"({})", L""},
  };
  for (const Case& c : cases) {
    // Notices pile up in the owner, so without this the count of one and the index 0 below would
    // hold only for the first case.
    owner_.notices.clear();
    const unsigned long id = Request("win_setNavigationBar", c.data);
    Run([id](CBusiness_Layer& b) { b.SetNavigationBar(id); });
    ASSERT_EQ(1u, owner_.notices.size()) << c.data;
    const Notice& notice = owner_.notices[0];
    EXPECT_EQ(UI::CEFCTRL_NOTIFY_SET_NAVBAR, notice.code);
    EXPECT_EQ(reinterpret_cast<WPARAM>(page_), notice.wParam);
    EXPECT_EQ(c.key.empty(), notice.lParam == 0) << c.data;
    EXPECT_EQ(c.key, notice.text);
    EXPECT_TRUE(notice.onUiThread);
    EXPECT_FALSE(Stored(id));
    EXPECT_EQ(std::nullopt, Answer());
  }
}

TEST_F(Notices, CloseReachesTheControlsOwnerAndHidingDropsTheRequest) {
  const unsigned long close = Request("win_onBrowserClose");
  Run([close](CBusiness_Layer& b) { b.OnBrowserClose(close); });
  ASSERT_EQ(1u, owner_.notices.size());
  EXPECT_EQ(UI::CEFCTRL_NOTIFY_CLOSE, owner_.notices[0].code);
  EXPECT_EQ(0u, owner_.notices[0].wParam);
  EXPECT_EQ(0, owner_.notices[0].lParam);
  EXPECT_TRUE(owner_.notices[0].onUiThread);
  EXPECT_FALSE(Stored(close));

  const unsigned long hide = Request("win_hiddenNavigationBar");
  Run([hide](CBusiness_Layer& b) { b.HiddenNavigationBar(hide); });
  // Still the one notice from the close above: hiding the bar adds none.
  EXPECT_EQ(1u, owner_.notices.size());
  EXPECT_FALSE(Stored(hide));
  EXPECT_EQ(std::nullopt, Answer());
}

TEST_F(Notices, GoneRequestsNotifyNothing) {
  const unsigned long id = Request("win_setNavigationBar", R"({"title": {"key": "k"}})");
  Cmap_CallbackData::get()->DelJsCallback(id);
  // Empties the log first, so that the count below covers only the two calls that follow.
  kelhost::TakeLogLines();
  Run([id](CBusiness_Layer& b) {
    b.SetNavigationBar(id);
    b.OnBrowserClose(id);
  });
  EXPECT_TRUE(owner_.notices.empty());
  int missing = 0;
  for (const kelhost::LogLine& line : kelhost::TakeLogLines()) {
    if (line.text == "[内置浏览器] H5通用接口--获取js参数为空" && line.level == 3)
      ++missing;
  }
  // One line from each of the two calls, which both find the record gone.
  EXPECT_EQ(2, missing);

  // Taken while queued for the UI thread: the notice finds no request and stays away.
  const unsigned long raced = Request("win_onBrowserClose");
  // The notice needs queue 1, which this block holds until the record is deleted, so it can only
  // run once the request is gone.
  Ui([&] {
    kelhost::RunOnQueue(2, [raced] { CBusiness_Layer().OnBrowserClose(raced); });
    Cmap_CallbackData::get()->DelJsCallback(raced);
  });
  // Without this wait the check below could pass merely because the queued notice had not had its
  // turn yet.
  kelhost::WaitIdle();
  EXPECT_TRUE(owner_.notices.empty());
}

}  // namespace
}  // namespace business_test
