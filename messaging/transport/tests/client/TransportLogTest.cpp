// The transport's log line helper: one line at the level and under the function given,
// holding the whole formatted text, however long.
#include <string>

#include <gtest/gtest.h>

#include "messaging/transport/TransportLog.h"
#include "platform/testkit/HostFixture.h"

namespace {

class TransportLogLine : public kelhost::HostFixture {};

TEST_F(TransportLogLine, WritesTheWholeFormattedLineAtAnyLength) {
  // The line is 24 bytes longer than the value; the stack holds 1023 and the end.
  const struct {
    const char* what;
    std::string value;
  } cases[] = {
      {"short", "msgId"},
      {"filling the stack buffer", std::string(999, 'a')},
      {"one past the stack buffer", std::string(1000, 'b')},
      {"far past it", std::string(5000, 'c') + "收尾"},
  };
  for (const auto& c : cases) {
    TransportLog(2, "Caller", "%s 收到 %s|%d", kMqttLogTag, c.value.c_str(), 9);
    const auto lines = kelhost::TakeLogLines();
    ASSERT_EQ(lines.size(), 1u) << c.what;
    EXPECT_EQ(lines[0].level, 2) << c.what;
    EXPECT_EQ(lines[0].function, "Caller") << c.what;
    EXPECT_EQ(lines[0].text, "[MQTTClient]-- 收到 " + c.value + "|9") << c.what;
  }
}

}  // namespace
