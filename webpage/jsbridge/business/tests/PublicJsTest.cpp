// The public-account page helper: "getUserInfo" answered from the page's own URL, the
// logon header and the owner's record; every other action passed on.
#include <string>

#include "webpage/jsbridge/business/PublicJs.h"
#include "webpage/jsbridge/business/tests/PageFixture.h"

namespace business_test {
namespace {

// Each test stores a request, passes its id through Handle and then checks three results
// separately: the return value, passOn, and whether the record or an answer is left.
class PublicJsTest : public PageTest {
 protected:
  // HandleRequest on queue 1, then everything it started.
  bool Handle(unsigned long id, bool* passOn) {
    bool taken = false;
    Ui([&] { taken = helper_.HandleRequest(id, *passOn); });
    // Answers are posted to queue 1 rather than run inside the call, so the queues must drain
    // before a test reads Answer() or Stored().
    kelhost::WaitIdle();
    return taken;
  }

  CPublicJs helper_;
};

// Passing on leaves the record in the table, because whoever handles the action next still needs
// it.
TEST_F(PublicJsTest, OtherActionsPassOnUnchanged) {
  const unsigned long id = Request("win_getServerTime");
  bool passOn = false;
  EXPECT_TRUE(Handle(id, &passOn));
  EXPECT_TRUE(passOn);
  EXPECT_TRUE(Stored(id));
  EXPECT_EQ(std::nullopt, Answer());

  Cmap_CallbackData::get()->DelJsCallback(id);
  // Starts as true so the check below proves that the helper clears the flag itself when the
  // record is gone.
  passOn = true;
  EXPECT_FALSE(Handle(id, &passOn));
  EXPECT_FALSE(passOn);
}

// The parameter name matches in any letter case. Its value is everything after the equals sign,
// lower-cased but neither cut at & or # nor percent-decoded: "XyZ&from=menu#top" becomes
// "xyz&from=menu#top".
TEST_F(PublicJsTest, UserInfoTakesTheAccountFromTheRestOfTheUrl) {
  ASSERT_TRUE(kelhost::SetLogonHeader("X-Auth: tok-1"));
  struct Case {
    std::wstring url;
    std::string paUuid;
  } cases[] = {
      {L"https://127.0.0.1/pa/home?pauuid=Ab12", "ab12"},
      {L"https://127.0.0.1/pa/home?PAUUID=XyZ&from=menu#top", "xyz&from=menu#top"},
      {L"https://127.0.0.1/pa/home?paUuid=", ""},
      {L"https://127.0.0.1/pa/home?PaUuId=%C3%A9", "%c3%a9"},
  };
  for (const Case& c : cases) {
    ShowPage(c.url);
    const unsigned long id = Request("getUserInfo");
    bool passOn = true;
    EXPECT_TRUE(Handle(id, &passOn));
    EXPECT_FALSE(passOn);
    EXPECT_EQ(std::optional<std::string>("{\"paUuid\":\"" + c.paUuid +
                                         "\",\"token\":\"tok-1\",\"userId\":\"tel:+86" +
                                         kOwnerMobile + "\"}"),
              Answer())
        << WideToUtf8(c.url.c_str());
    EXPECT_FALSE(Stored(id));
  }
}

// The parameter counts only directly after the question mark, so "?x=1&pauuid=ab" is refused. A
// foreign page's request counts as taken, yet it gets no answer.
TEST_F(PublicJsTest, UserInfoFailsWithoutTheParameterOrOnAForeignPage) {
  ASSERT_TRUE(kelhost::SetLogonHeader("X-Auth: tok-1"));
  struct Case {
    std::wstring url;
    bool taken;
  } cases[] = {
      {L"https://127.0.0.1/pa/home", false},
      {L"https://127.0.0.1/pa/home?x=1&pauuid=ab", false},
      {L"https://pages.example.net/pa/home?pauuid=ab", true},
  };
  for (const Case& c : cases) {
    ShowPage(c.url);
    const unsigned long id = Request("getUserInfo");
    bool passOn = true;
    EXPECT_EQ(c.taken, Handle(id, &passOn)) << WideToUtf8(c.url.c_str());
    EXPECT_FALSE(passOn);
    EXPECT_EQ(std::nullopt, Answer());
    // A refused request is removed by the bridge; a foreign page's by the helper.
    EXPECT_EQ(!c.taken, Stored(id));
    // Clears the record that a refused request leaves behind; for the foreign page it is already
    // gone and this does nothing.
    Cmap_CallbackData::get()->DelJsCallback(id);
  }
}

// One space after the colon is dropped. An empty value or an empty header still produces an
// answer, with an empty token.
TEST_F(PublicJsTest, UserInfoTokenFollowsTheHeader) {
  struct Case {
    std::string header;
    std::string token;
  } cases[] = {
      {"X-Auth: tok-2", "tok-2"},
      {"X-Auth:tok-2", "tok-2"},
      {"X-Auth:", ""},
      {"", ""},
  };
  ShowPage(L"https://127.0.0.1/pa?pauuid=p1");
  for (const Case& c : cases) {
    ASSERT_TRUE(kelhost::SetLogonHeader(c.header));
    const unsigned long id = Request("getUserInfo");
    bool passOn = false;
    EXPECT_TRUE(Handle(id, &passOn));
    EXPECT_EQ(std::optional<std::string>("{\"paUuid\":\"p1\",\"token\":\"" + c.token +
                                         "\",\"userId\":\"tel:+8613900000001\"}"),
              Answer())
        << c.header;
  }
}

// Unlike an empty header, a missing publisher means no answer at all: the request counts as taken
// and its record is removed.
TEST_F(PublicJsTest, UserInfoWithoutLogonPublisherDropsTheRequest) {
  ShowPage(L"https://127.0.0.1/pa?pauuid=p1");
  kelhost::UnregisterPublisher("logonV2");
  const unsigned long id = Request("getUserInfo");
  bool passOn = false;
  EXPECT_TRUE(Handle(id, &passOn));
  EXPECT_FALSE(Stored(id));
  EXPECT_EQ(std::nullopt, Answer());
}

}  // namespace
}  // namespace business_test
