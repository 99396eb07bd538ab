// Origins, the public-page match, page function names and logged addresses.
#include <gtest/gtest.h>

#include <string>

#include "webpage/jsbridge/PageUrl.h"

namespace {

// Pins down the address and name checks of PageUrl with tables of cases. PageOrigin reduces an
// address to scheme, host and port; ShowsOrigin compares an address with such an origin;
// MatchesPublicPage holds an address against a configured prefix; IsScriptName decides whether a
// text may be called as a page function. Refused input is reported by an empty text or false.
struct OriginCase {
  const char* url;
  const char* origin;  // "" when the address is no http or https page
};

TEST(PageOrigin, TakesSchemeHostAndPortOfWebAddressesOnly) {
  // Scheme and host are lowered; user and path are dropped. A port is dropped only if it is the
  // scheme's own: 443 goes with https but stays with http. Ports 0 and 65536 lie outside the
  // range, and 000443 is refused although its value is 443. A percent sign, backslash or space in
  // the host, or a second @, makes the whole address unusable.
  const OriginCase cases[] = {
      {"https://Example.COM/path?q=1#f", "https://example.com"},
      {"HTTP://a.b", "http://a.b"},
      {"http://example.com:80/", "http://example.com"},
      {"https://example.com:443", "https://example.com"},
      {"https://example.com:8443/x", "https://example.com:8443"},
      {"http://example.com:443/", "http://example.com:443"},
      {"https://example.com:/x", "https://example.com"},
      {"https://user:pw@example.com/", "https://example.com"},
      {"https://[::1]:8080/", "https://[::1]:8080"},
      {"https://127.0.0.1/x", "https://127.0.0.1"},
      {"https://example.com?x", "https://example.com"},
      {"file:///etc/passwd", ""},
      {"javascript:alert(1)", ""},
      {"about:blank", ""},
      {"data:text/html,<b>", ""},
      {"ftp://example.com/", ""},
      {"//example.com/x", ""},
      {"example.com/x", ""},
      {"https://", ""},
      {"https:///x", ""},
      {"https://exa mple.com/", ""},
      {"https://example.com\\@evil.com/", ""},
      {"https://a@b@c/", ""},
      {"https://ex%61mple.com/", ""},
      {"https://example.com:0/", ""},
      {"https://example.com:65536/", ""},
      {"https://example.com:8a/", ""},
      {"https://example.com:000443/", ""},
      {"https://[::1/", ""},
      {"https://[nothost]/", ""},
      {"https://[::1]x/", ""},
      {"https://example.com/\x01", ""},
      {"", ""},
  };
  for (const OriginCase& c : cases)
    EXPECT_EQ(PageOrigin(std::string(c.url)), c.origin) << c.url;
  // The overload for wide text must lower the host too.
  EXPECT_EQ(PageOrigin(std::wstring(L"https://Host.example/x")), "https://host.example");
}

TEST(PageOrigin, PageStillShowsOriginOnlyWithTheSameSchemeHostAndPort) {
  const struct {
    const wchar_t* url;
    bool shows;
  } cases[] = {
      {L"https://pages.example", true},
      {L"https://pages.example/", true},
      {L"https://pages.example?x", true},
      {L"https://pages.example#f", true},
      {L"https://PAGES.example:443/a", true},
      {L"https://user@pages.example/a", true},
      {L"https://pages.example:8443/", false},
      {L"https://pages.example.evil.test/", false},
      {L"https://pages.example@evil.test/", false},
      {L"https://pages.example\\@evil.test/", false},
      {L"http://pages.example/", false},
      {L"https://pages.exampl/", false},
      {L"about:blank", false},
      {L"", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ShowsOrigin(c.url, "https://pages.example"), c.shows) << c.url;
  // An empty origin, which PageOrigin gives for addresses that are no web page, must not count as
  // shown.
  EXPECT_FALSE(ShowsOrigin(L"https://pages.example/", ""));
}

// match is the configured prefix, written with or without a scheme.
struct MatchCase {
  const char* url;
  const char* match;
  bool matches;
};

TEST(PublicPageMatch, NeedsSchemeHostPortAndPathPrefix) {
  const char* pages = "https://pa.example.com/pages";
  // The path prefix has to end at a boundary: /pages covers /pages, /pages/x and /pages?x but not
  // /pagesx. Host case is ignored while path case counts, so /Pages/x fails. The default port may
  // be written out in the address; another port has to stand in the match text as well.
  const MatchCase cases[] = {
      {"https://pa.example.com/pages/x?pauuid=1", pages, true},
      {"https://pa.example.com/pages", pages, true},
      {"https://pa.example.com/pages?x", pages, true},
      {"https://PA.Example.COM/pages/x", pages, true},
      {"https://pa.example.com:443/pages/x", pages, true},
      {"https://pa.example.com/pagesx", pages, false},
      {"https://pa.example.com/Pages/x", pages, false},
      {"https://pa.example.com/other/pages", pages, false},
      {"https://pa.example.com/", pages, false},
      {"http://pa.example.com/pages/x", pages, false},
      {"https://pa.example.com:8443/pages/x", pages, false},
      {"https://other.example/?x=https://pa.example.com/pages", pages, false},
      {"https://other.example/https://pa.example.com/pages", pages, false},
      {"https://pa.example.com.evil.test/pages", pages, false},
      {"https://pa.example.com@evil.test/pages", pages, false},
      {"javascript:'https://pa.example.com/pages'", pages, false},
      // A bare host means https, any path; a port and a path may follow.
      {"https://pa.example.com/any/where", "pa.example.com", true},
      {"https://pa.example.com", "pa.example.com", true},
      {"http://pa.example.com/any", "pa.example.com", false},
      {"https://pa.example.com:8443/pub/a", "pa.example.com:8443/pub", true},
      {"https://pa.example.com/pub/a", "pa.example.com:8443/pub", false},
      {"https://pa.example.com/pub/a", "PA.EXAMPLE.COM", true},
      // An explicit http scheme holds.
      {"http://pa.example.com:8080/x", "http://pa.example.com:8080", true},
      {"https://pa.example.com:8080/x", "http://pa.example.com:8080", false},
      // A prefix ending in "/" is held as it stands.
      {"https://pa.example.com/pages/", "https://pa.example.com/pages/", true},
      {"https://pa.example.com/pages/a", "https://pa.example.com/pages/", true},
      {"https://pa.example.com/pages", "https://pa.example.com/pages/", false},
      // Unusable match texts match nothing.
      {"https://pa.example.com/", "", false},
      {"https://pa.example.com/", "https://", false},
      {"https://pa.example.com/", "pa.example.com extra", false},
      {"https://pa.example.com/", "ftp://pa.example.com", false},
  };
  for (const MatchCase& c : cases)
    EXPECT_EQ(MatchesPublicPage(c.url, c.match), c.matches) << c.url << " under " << c.match;
}

TEST(ScriptName, OnlyDottedJavaScriptNames) {
  // Each part between dots must be a name of its own, made of ASCII letters, digits, _ and $ and
  // not starting with a digit. So a..b fails for its empty part and a.1b for its second one.
  const struct {
    const wchar_t* script;
    bool ok;
  } cases[] = {
      {L"cb", true},    {L"TM.api.cb_1", true}, {L"$_x1.y$", true},     {L"_", true},
      {L"", false},     {L"a.", false},         {L".a", false},         {L"a..b", false},
      {L"1a", false},   {L"a.1b", false},       {L"alert(1)//", false}, {L"a(b)", false},
      {L"a b", false},  {L"a;b", false},        {L"a-b", false},        {L"a[0]", false},
      {L"a\nb", false}, {L"caf\u00e9", false},
  };
  // The message gives the length of the failing script, not its text.
  for (const auto& c : cases)
    EXPECT_EQ(IsScriptName(c.script), c.ok) << static_cast<int>(std::wstring(c.script).size());
}

}  // namespace
