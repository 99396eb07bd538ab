#include "toolkit/UsageCount.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/host/runtime/MessageLoop.h"
#include "platform/testkit/HostFixture.h"

namespace {

class UsageCountTest : public kelhost::HostFixture {
 protected:
  // The usage counts posted to queue 2 since the last call, in order, each checked for
  // the host message's layout: module 149, message 101, payload {char name[64],
  // zero-filled after the name; int32 count = 1}, no extra block.
  std::vector<std::string> UsageCounts() {
    kelhost::RunOnQueue(2, [] {});  // what was posted before now has been recorded
    std::vector<std::string> names;
    for (const kelhost::RecordedMessage& m : kelhost::HostQueueLoop(2)->TakeRecordedMessages()) {
      EXPECT_EQ(m.targetModule, 149);
      EXPECT_EQ(m.messageId, 101);
      EXPECT_TRUE(m.extra.empty());
      if (m.payload.size() != 68) {
        ADD_FAILURE() << "payload of " << m.payload.size() << " bytes";
        continue;
      }
      const size_t end = m.payload.find('\0');
      EXPECT_LT(end, 64u) << "the name ends inside its 64 bytes";
      EXPECT_EQ(m.payload.find_first_not_of('\0', end), 64u) << "zeros after the name";
      int32_t count = 0;
      std::memcpy(&count, m.payload.data() + 64, sizeof(count));
      EXPECT_EQ(count, 1);
      names.push_back(m.payload.substr(0, std::min<size_t>(end, 64)));
    }
    return names;
  }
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
