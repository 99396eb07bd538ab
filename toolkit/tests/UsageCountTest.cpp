#include "toolkit/UsageCount.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/host/runtime/MessageLoop.h"
#include "platform/testkit/HostFixture.h"
#include "platform/testkit/UsageCounts.h"

namespace {

class UsageCountTest : public kelhost::HostFixture {
 protected:
  std::vector<std::string> UsageCounts() { return kelhost::TakeUsageCounts(); }
};

using Names = std::vector<std::string>;

TEST_F(UsageCountTest, NamesAreCutToSixtyThreeBytesAndEmptyOnesAreNotPosted) {
  struct Case {
    const char* name;
    Names posted;
  };
  const std::string longName(80, 'n');
  const std::string exact(63, 'e');
  const std::string oneOver(64, 'o');
  const std::vector<Case> cases = {
      {longName.c_str(), {std::string(63, 'n')}},
      {exact.c_str(), {exact}},
      {oneOver.c_str(), {std::string(63, 'o')}},
      {"", {}},
      {nullptr, {}},
      {"x", {"x"}},
      {"\xE5\xB7\xA5\xE4\xBD\x9C\xE5\x8F\xB0", {"\xE5\xB7\xA5\xE4\xBD\x9C\xE5\x8F\xB0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name ? c.name : "(null)");
    // From queue 2, where the transport counts, and from this thread.
    kelhost::RunOnQueue(2, [&] { SendUsageCount(c.name); });
    EXPECT_EQ(UsageCounts(), c.posted);
    SendUsageCount(c.name);
    EXPECT_EQ(UsageCounts(), c.posted);
  }
}

TEST_F(UsageCountTest, TheCallersNameIsCopiedAtOnce) {
  std::string name = "MainDlg_Chat_Tab";
  SendUsageCount(name.c_str());
  name.assign(name.size(), 'z');
  EXPECT_EQ(UsageCounts(), Names{"MainDlg_Chat_Tab"});
}

TEST_F(UsageCountTest, NothingIsSentWithoutTheFirstGenerationFramework) {
  kelhost::SetFrameworkV1Absent(true);
  SendUsageCount("MainDlg_Chat_Tab");
  EXPECT_EQ(UsageCounts(), Names{});
  kelhost::SetFrameworkV1Absent(false);
  SendUsageCount("MainDlg_Chat_Tab");
  EXPECT_EQ(UsageCounts(), Names{"MainDlg_Chat_Tab"});
}

}  // namespace
