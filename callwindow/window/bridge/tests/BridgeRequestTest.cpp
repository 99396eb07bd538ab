// The bridge messages as the browser process reads them, and the bridge script compiled
// into the program.
#include <climits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "callwindow/window/bridge/BridgeRequest.h"

// Pins how bridge messages are read and that the bridge script is built into the program. A table
// of messages runs through ReadBridgeRequest, a second table through WideAtoi, and the last test
// loads the real resource. The cases are independent and share no state.
bool KelProgramResourcesLinked();

namespace callwindow {
namespace {

using Args = std::vector<std::optional<std::wstring>>;

// One row of the message table. The name becomes part of the test's name, so it must be unique and
// made of letters and digits; expected is ignored when read is false.
struct RequestCase {
  const char* name;
  std::wstring message;
  Args arguments;
  bool read;
  BridgeRequest expected;
};

class BridgeMessages : public ::testing::TestWithParam<RequestCase> {};

TEST_P(BridgeMessages, ReadAsThePageSentThem) {
  const RequestCase& c = GetParam();
  BridgeRequest got;
  // A marker value: a refused message must leave the caller's request as it was, and an accepted
  // one must overwrite it.
  got.module = L"untouched";
  // Stops here on a mismatch, so the fields below are not compared after a wrong result.
  ASSERT_EQ(ReadBridgeRequest(c.message, c.arguments, &got), c.read);
  if (!c.read) {
    EXPECT_EQ(got.module, L"untouched");
    return;
  }
  EXPECT_EQ(got.ajax, c.expected.ajax);
  EXPECT_EQ(got.id, c.expected.id);
  EXPECT_EQ(got.module, c.expected.module);
  EXPECT_EQ(got.command, c.expected.command);
  EXPECT_EQ(got.txt, c.expected.txt);
  EXPECT_EQ(got.json, c.expected.json);
}

// The rows sit on both sides of each limit: three and four arguments for "exec", four and five for
// "ajax". "Exec" with a capital letter is refused although it has enough arguments, so names
// compare with case.
INSTANTIATE_TEST_SUITE_P(
    Cases,
    BridgeMessages,
    ::testing::Values(
        RequestCase{"Exec",
                    L"exec",
                    {L"m", L"c", L"t", L"{}"},
                    true,
                    {false, 0, L"m", L"c", L"t", L"{}"}},
        RequestCase{"ExecExtraArgumentsIgnored",
                    L"exec",
                    {L"m", L"c", L"t", L"{}", L"x"},
                    true,
                    {false, 0, L"m", L"c", L"t", L"{}"}},
        RequestCase{"ExecWithThreeArgumentsIgnored", L"exec", {L"m", L"c", L"t"}, false, {}},
        RequestCase{"Ajax",
                    L"ajax",
                    {L"5", L"Callpane", L"show_messagebox", L"", L"{\"title\":\"t\"}"},
                    true,
                    {true, 5, L"Callpane", L"show_messagebox", L"", L"{\"title\":\"t\"}"}},
        RequestCase{"AjaxIdWithTrailingLetters",
                    L"ajax",
                    {L"12abc", L"m", L"c", L"t", L"j"},
                    true,
                    {true, 12, L"m", L"c", L"t", L"j"}},
        RequestCase{"AjaxIdNotText",
                    L"ajax",
                    {std::nullopt, L"m", L"c", L"t", L"j"},
                    true,
                    {true, 0, L"m", L"c", L"t", L"j"}},
        RequestCase{"NonTextArgumentsReadEmpty",
                    L"exec",
                    {L"m", std::nullopt, std::nullopt, L"j"},
                    true,
                    {false, 0, L"m", L"", L"", L"j"}},
        RequestCase{"AjaxWithFourArgumentsIgnored", L"ajax", {L"1", L"m", L"c", L"t"}, false, {}},
        RequestCase{"OtherName", L"Exec", {L"m", L"c", L"t", L"j"}, false, {}}),
    [](const ::testing::TestParamInfo<RequestCase>& info) { return std::string(info.param.name); });

TEST(BridgeMessages, IdsReadByTheAtoiRules) {
  struct Case {
    const wchar_t* text;
    // Covers where reading stops and where it clamps: "-3x" ends at the letter and gives -3,
    // full-width digits do not count as digits and give 0, and 99999999999 is beyond int and
    // becomes INT_MAX. The two limits themselves come through unchanged.
    int id;
  } cases[] = {{L"", 0},
               {L"abc", 0},
               {L"  42", 42},
               {L"+7", 7},
               {L"-3x", -3},
               {L"0012", 12},
               {L"１２", 0},
               {L"99999999999", INT_MAX},
               {L"-99999999999", INT_MIN},
               {L"2147483647", INT_MAX},
               {L"-2147483648", INT_MIN}};
  // The text is narrowed unit by unit just to label a failure, so the full-width row may print
  // unreadably.
  for (const Case& c : cases)
    EXPECT_EQ(WideAtoi(c.text), c.id) << std::string(c.text, c.text + wcslen(c.text));
}

TEST(BridgeScriptResource, IsTheBridgeScriptWithItsByteOrderMark) {
  // Asserted first, because without the resource LoadBridgeScript returns an empty string and the
  // later checks would fail for a less obvious reason.
  ASSERT_TRUE(KelProgramResourcesLinked());
  std::string script = LoadBridgeScript();
  // Guards the three-byte comparison below. The byte order mark is expected because the loader
  // returns the resource's bytes unchanged up to the first zero byte.
  ASSERT_GE(script.size(), 3u);
  EXPECT_EQ(script.substr(0, 3), "\xEF\xBB\xBF");
  EXPECT_NE(script.find("Tidemoor Script Start"), std::string::npos);
  EXPECT_NE(script.find("_run_callback_"), std::string::npos);
}

}  // namespace
}  // namespace callwindow
