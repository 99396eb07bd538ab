// The parsers' trace line: one line at level 1 under the parser's function and unit,
// the whole formatted text however long, UTF-8 as given.
#include <climits>
#include <cstdio>
#include <functional>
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

// The line reads as printf would write it, for the conversions the parsers use and
// for any other (which takes printf itself).
TEST_F(ParseTrace, FormatsEveryConversionAsPrintfDoes) {
  using rcs::msg::pb::LogParse;
  const char* const f = "rcs::msg::Some::Parse";
  const char* const u = "msg_parsers\\Some";
  const char* volatile none = nullptr;  // not known at compile time
  const struct {
    const char* what;
    std::function<void()> log;
    std::function<void(char*, size_t)> print;
  } cases[] = {
      {"text, number, long number", [&] { LogParse(f, u, "%s: %d/%lld\r\n", "a", -7, -8LL); },
       [](char* t, size_t n) { snprintf(t, n, "%s: %d/%lld\r\n", "a", -7, -8LL); }},
      {"the extremes",
       [&] { LogParse(f, u, "%d %d %lld %lld", INT_MIN, INT_MAX, LLONG_MIN, LLONG_MAX); },
       [](char* t, size_t n) {
         snprintf(t, n, "%d %d %lld %lld", INT_MIN, INT_MAX, LLONG_MIN, LLONG_MAX);
       }},
      {"a null text", [&] { LogParse(f, u, "[%s]", none); },
       [](char* t, size_t n) { snprintf(t, n, "[(null)]"); }},
      {"a percent sign", [&] { LogParse(f, u, "100%% of %d", 3); },
       [](char* t, size_t n) { snprintf(t, n, "100%% of %d", 3); }},
      {"no conversion", [&] { LogParse(f, u, "plain"); },
       [](char* t, size_t n) { snprintf(t, n, "plain"); }},
      {"a fraction", [&] { LogParse(f, u, "%s %f", "x", 2.5); },
       [](char* t, size_t n) { snprintf(t, n, "%s %f", "x", 2.5); }},
      {"a width", [&] { LogParse(f, u, "[%5d|%-3s]", 42, "b"); },
       [](char* t, size_t n) { snprintf(t, n, "[%5d|%-3s]", 42, "b"); }},
      {"another conversion first", [&] { LogParse(f, u, "%u %s", 7u, "tail"); },
       [](char* t, size_t n) { snprintf(t, n, "%u %s", 7u, "tail"); }},
  };
  for (const auto& c : cases) {
    char expected[256];
    c.print(expected, sizeof(expected));
    c.log();
    const auto lines = Lines();
    ASSERT_EQ(lines.size(), 1u) << c.what;
    EXPECT_EQ(lines[0].text, expected) << c.what;
  }
}

}  // namespace
