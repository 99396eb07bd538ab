// Where the logon header may go: the URL rule against server settings, the
// settings the rule reads from the host, and the header line check.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "platform/testkit/HostFixture.h"
#include "toolkit/LogonHeaderRule.h"

namespace {

struct UrlCase {
  const char* url;
  bool allowed;
};

void PrintTo(const UrlCase& c, std::ostream* os) {
  *os << c.url;
}

const std::vector<std::string> kNamed = {
    "https://files.example.com/upload",  // https only
    "http://config.example.com:8080",    // plain http too
    "work.example.com:8443",             // bare: https only
    "  ",                                // blank values name nothing
    "sip:group.example.com",             // not an HTTP server
    "ftp://ftp.example.com",             // not an HTTP server
    "https://[2001:db8::5]:8443/",
};

class LogonHeaderUrlTest : public ::testing::TestWithParam<UrlCase> {};

TEST_P(LogonHeaderUrlTest, AllowsOnlyNamedServersAndLoopback) {
  EXPECT_EQ(IsLogonHeaderAllowed(GetParam().url, kNamed), GetParam().allowed);
}

INSTANTIATE_TEST_SUITE_P(Urls,
                         LogonHeaderUrlTest,
                         ::testing::Values(
                             // Named for https.
                             UrlCase{"https://files.example.com/a?b=c", true},
                             UrlCase{"https://files.example.com:8443/other/path", true},
                             UrlCase{"HTTPS://Files.Example.COM/a", true},
                             UrlCase{"https://user@files.example.com/a", true},
                             UrlCase{"https://work.example.com/x", true},
                             UrlCase{"https://[2001:db8::5]/x", true},
                             UrlCase{"http://files.example.com/a", false},
                             UrlCase{"http://work.example.com:8443/x", false},
                             // Named with the http scheme: both schemes.
                             UrlCase{"http://config.example.com:8080/config/v6/1", true},
                             UrlCase{"http://config.example.com/", true},
                             UrlCase{"https://config.example.com/", true},
                             // Look-alikes.
                             UrlCase{"https://files.example.com.evil.test/", false},
                             UrlCase{"https://evilfiles.example.com/", false},
                             UrlCase{"https://example.com/", false},
                             UrlCase{"https://files.example.com@evil.test/", false},
                             UrlCase{"https://files.example.com:443@evil.test/", false},
                             UrlCase{"https://evil.test/https://files.example.com/", false},
                             UrlCase{"https://evil.test?files.example.com", false},
                             UrlCase{"https://evil.test#@files.example.com", false},
                             UrlCase{"https://a@b@files.example.com/", false},
                             UrlCase{"https://files.example.com\\@evil.test/", false},
                             UrlCase{"https://files%2eexample.com/", false},
                             UrlCase{"https://files.example.com:x/", false},
                             UrlCase{"https://files.example.com/a b", false},
                             UrlCase{"https://files.example.com/\r\nX: y", false},
                             UrlCase{"https://group.example.com/", false},
                             UrlCase{"https://ftp.example.com/", false},
                             UrlCase{"ftp://files.example.com/", false},
                             UrlCase{"files.example.com/a", false},
                             UrlCase{"//files.example.com/a", false},
                             UrlCase{"https://", false},
                             UrlCase{"https://:443/", false},
                             UrlCase{"", false},
                             // Loopback, either scheme.
                             UrlCase{"http://127.0.0.1:8080/x", true},
                             UrlCase{"https://127.255.3.4/", true},
                             UrlCase{"http://localhost/", true},
                             UrlCase{"http://LocalHost:1/", true},
                             UrlCase{"http://[::1]:80/", true},
                             UrlCase{"http://[::ffff:127.0.0.1]/", true},
                             UrlCase{"http://127.0.0.1.evil.test/", false},
                             UrlCase{"http://localhost.evil.test/", false},
                             UrlCase{"http://128.0.0.1/", false},
                             UrlCase{"http://[::2]/", false},
                             UrlCase{"http://[::1/", false},
                             UrlCase{"http://127.1/", false},  // a short form other parsers widen
                             UrlCase{"file://localhost/etc/passwd", false}));

TEST(LogonHeaderUrlRule, WithoutSettingsOnlyLoopbackIsAllowed) {
  EXPECT_TRUE(IsLogonHeaderAllowed("http://127.0.0.1:1/x", {}));
  EXPECT_FALSE(IsLogonHeaderAllowed("https://files.example.com/", {}));
  // No host runtime: the settings cannot be read.
  EXPECT_TRUE(IsLogonHeaderAllowed("http://localhost:1/x"));
  EXPECT_FALSE(IsLogonHeaderAllowed("https://files.example.com/"));
  EXPECT_FALSE(IsLogonHeaderAllowed(nullptr));
}

TEST(LogonHeaderLine, OnlyOneCleanHeaderLinePasses) {
  struct Case {
    const char* line;
    bool clean;
  };
  const std::vector<Case> cases = {
      {"X-Kel-Logon: abc", true},
      {"X-Kel-Logon:abc", true},
      {"X-Kel-Logon: ", true},
      {"X-Kel-Logon: a\xc3\xa9", true},
      {"X-Kel-Logon: a\r\nX-Injected: b", false},
      {"X-Kel-Logon: a\nX-Injected: b", false},
      {"X-Kel-Logon: a\rb", false},
      {"X-Kel-Logon: a\tb", false},
      {"X-Kel-Logon: a\x1b", false},
      {"X-Kel-Logon: a\x7f", false},
      {"X-Kel-Logon abc", false},
      {": abc", false},
      {"X Kel: abc", false},
      {"X-Kel(1): abc", false},
      {"", false},
      {nullptr, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(IsCleanHeaderLine(c.line), c.clean) << (c.line ? c.line : "(null)");
}

// The rule reads every server setting that names an HTTP server, through the host.
class LogonHeaderSettingsTest : public kelhost::HostFixture {
 protected:
  std::string Settings() override {
    return R"({ "config": { "server": {
      "offlineMessageServer": "https://offline.example.com",
      "configServer": "https://config.example.com",
      "scheduleServer": "https://schedule.example.com",
      "addressBookServer": "https://book.example.com",
      "orgAddressServer": "https://org.example.com",
      "interflowServer": "https://interflow.example.com",
      "fileServer": "https://file.example.com",
      "fileServer2": "https://file2.example.com",
      "statisticsUploadUrl": "https://stats.example.com/upload",
      "statisticsDefaultUploadUrl": "https://analytics.example.com/upload",
      "workbenchUrl": "https://work.example.com/rcsoa/view/pc/pcIndex.jsp",
      "messagingHost": "push.example.com:443",
      "other": "https://other.example.com"
    } } })";
  }
};

TEST_F(LogonHeaderSettingsTest, EveryHttpServerSettingNamesItsHost) {
  const std::vector<std::string> hosts = {"offline", "config",    "schedule", "book",
                                          "org",     "interflow", "file",     "file2",
                                          "stats",   "analytics", "work"};
  for (const auto& host : hosts) {
    std::string url = "https://" + host + ".example.com/x";
    EXPECT_TRUE(IsLogonHeaderAllowed(url.c_str())) << url;
  }
  // The push service and settings without a named getter are no HTTP servers.
  EXPECT_FALSE(IsLogonHeaderAllowed("https://push.example.com/x"));
  EXPECT_FALSE(IsLogonHeaderAllowed("https://other.example.com/x"));
  EXPECT_EQ(NamedHttpServers().size(), hosts.size());
}

}  // namespace
