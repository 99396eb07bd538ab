// URLs in log lines: the user information of the authority never shows.
#include <gtest/gtest.h>

#include "toolkit/UrlForLog.h"

namespace {

TEST(UrlForLog, LeavesOutTheUserInformationAndWithOriginOnlyThePath) {
  struct Case {
    const char* url;
    const char* whole;
    const char* origin;
  } cases[] = {
      {"http://user:secret@host/", "http://host/", "http://host"},
      {"https://user:se@cr@et@host:8443/a/b?c=1#d", "https://host:8443/a/b?c=1#d",
       "https://host:8443"},
      {"http://host/path?mail=a@b", "http://host/path?mail=a@b", "http://host"},
      {"https://secret@host?x", "https://host?x", "https://host"},
      {"user:secret@host/p", "host/p", "host"},
      {"http://host", "http://host", "http://host"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UrlForLog(c.url), c.whole) << c.url;
    EXPECT_EQ(UrlForLog(c.url, true), c.origin) << c.url;
  }
  EXPECT_EQ(UrlForLog(nullptr), "");
}

TEST(UrlPathForLog, LeavesOutQueryFragmentAndUserInformation) {
  EXPECT_EQ(UrlPathForLog("https://u:pw@h.example/x/y?token=secret#frag"), "https://h.example/x/y");
  EXPECT_EQ(UrlPathForLog("https://h.example/x#token=secret?"), "https://h.example/x");
  EXPECT_EQ(UrlPathForLog("https://h.example"), "https://h.example");
  EXPECT_EQ(UrlPathForLog(""), "");
  EXPECT_EQ(UrlPathForLog(nullptr), "");
}

}  // namespace
