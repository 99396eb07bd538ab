// The parsers' trace line: one line at level 1 under the parser's function and unit,
// the whole formatted text however long, UTF-8 as given.
#include <string>

#include "messaging/content/msg_parsers/ProtoFields.h"
#include "messaging/content/tests/ContentTestKit.h"

namespace {

class ParseTrace : public contenttest::ContentTest {};

TEST_F(ParseTrace, WritesTheWholeFormattedLineAtAnyLength) {
  const struct {
    const char* what;
    std::string value;
  } cases[] = {
      {"empty", ""},
      {"short", "tel:+8613800000001"},
      // The line is 24 bytes longer than the value; the stack holds 1023 and the end.
      {"filling the stack buffer", std::string(999, 'b')},
      {"one past the stack buffer", std::string(1000, 'c')},
      {"far past it", std::string(70000, 'd') + "收尾"},
  };
  for (const auto& c : cases) {
    rcs::msg::pb::LogParse("rcs::msg::Some::Parse", "msg_parsers\\Some", "%s value: %s|%d",
                           rcs::msg::pb::kTag, c.value.c_str(), 7);
    const auto lines = Lines();
    ASSERT_EQ(lines.size(), 1u) << c.what;
    EXPECT_EQ(lines[0].level, 1) << c.what;
    EXPECT_EQ(lines[0].function, "rcs::msg::Some::Parse") << c.what;
    EXPECT_EQ(lines[0].source, "msg_parsers\\Some") << c.what;
    EXPECT_EQ(lines[0].text, "[MQTTClient]-- value: " + c.value + "|7") << c.what;
  }
}

}  // namespace
