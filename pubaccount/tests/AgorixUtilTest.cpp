// The plug-in's text, id and folder helpers.
#include "pubaccount/util/AgorixUtil.h"

#include <gtest/gtest.h>

namespace {

struct NormalizeCase {
  const char* address;
  const char* prefix;
  const char* id;
};

TEST(NormalizePubIdTest, ReducesAddressesToIds) {
  const NormalizeCase cases[] = {
      {"sip:PUB:NewsDesk@agorix.example.com", "", "newsdesk"},
      {"sip:Pub:AbC", "", "abc"},
      {"sip:12599NewsDesk@svc.example", "12599", "newsdesk"},
      {"pub:sip:12599news12599@a@b", "12599", "news"},
      // Removing one prefix may join the pieces of another: each is removed once, in order.
      {"sippub::x", "", "x"},
      {"@domain", "", ""},
      {"", "", ""},
      {"NEWS", "", "news"},
      // Only A-Z are folded; other characters stay as they are.
      {"sip:\xC3\x84rger@x", "", "\xC3\x84rger"},
  };
  for (const NormalizeCase& c : cases) {
    EXPECT_EQ(agorix::NormalizePubId(c.address, c.prefix), c.id) << c.address;
  }
}

}  // namespace
