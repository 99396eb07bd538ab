// The escaping of answers into the page's script.
#include <gtest/gtest.h>

#include <string>

#include "webpage/jsbridge/AnswerEscape.h"
#include "webpage/jsbridge/tests/JsString.h"

namespace bridge_test {
namespace {

// Checks EscapeAnswer from two sides: against the exact text each answer must become, and by
// reading that text back with ReadJsString as a script would. The round trip shows that the text
// forms the body of one string literal; only line breaks and lone surrogates are lost on the way.
struct EscapeCase {
  std::wstring answer;
  std::wstring escaped;
};

TEST(EscapeAnswer, WritesOneStringLiteralTheSameAnswerComesOutOf) {
  const EscapeCase cases[] = {
      {L"a\nb\"c", L"ab\\\"c"},
      {L"\\\"", L"\\\\\\\""},
      {L"\\", L"\\\\"},
      {L"end\\", L"end\\\\"},
      {L"\r\n\r\n", L""},
      {L"{\"k\":\"v\"}", L"{\\\"k\\\":\\\"v\\\"}"},
      {std::wstring(1, 0x2028) + L"x" + std::wstring(1, 0x2029), L"\\u2028x\\u2029"},
      {std::wstring(L"a") + L'\0' + L"b", L"a\\u0000b"},
      {L"\u4e2d\u6587 </script> '", L"\u4e2d\u6587 </script> '"},
      // A surrogate pair stays; a surrogate without its partner becomes U+FFFD.
      {std::wstring{0xD83D, 0xDE00}, std::wstring{0xD83D, 0xDE00}},
      {std::wstring{L'a', 0xD83D}, std::wstring{L'a', 0xFFFD}},
      {std::wstring{0xDE00, L'a'}, std::wstring{0xFFFD, L'a'}},
      {std::wstring{0xD83D, 0xD83D, 0xDE00}, std::wstring{0xFFFD, 0xD83D, 0xDE00}},
      {L"", L""},
  };
  for (const EscapeCase& c : cases) {
    std::wstring escaped = EscapeAnswer(c.answer);
    EXPECT_EQ(escaped, c.escaped) << "answer of " << c.answer.size() << " units";
    std::wstring back;
    // Stops the test at a text the reader refuses, since back would then hold only what came
    // before the refusal.
    ASSERT_TRUE(ReadJsString(escaped, &back));
    std::wstring expected;
    for (wchar_t u : c.answer) {
      if (u != L'\n' && u != L'\r')
        expected += u;
    }
    // Lone surrogates come back as U+FFFD; everything else as it was.
    for (size_t i = 0; i < expected.size(); ++i) {
      bool high = expected[i] >= 0xD800 && expected[i] <= 0xDBFF;
      bool low = expected[i] >= 0xDC00 && expected[i] <= 0xDFFF;
      // A pair is stepped over as a whole. In D83D D83D DE00 the first unit is followed by another
      // high one and becomes FFFD, while the second has its partner and stays.
      if (high && i + 1 < expected.size() && expected[i + 1] >= 0xDC00 &&
          expected[i + 1] <= 0xDFFF) {
        ++i;
      } else if (high || low) {
        expected[i] = 0xFFFD;
      }
    }
    EXPECT_EQ(back, expected);
  }
}

TEST(EscapeAnswer, LargeAnswerOfQuotesAndBackslashesDoublesInOnePass) {
  std::wstring answer;
  for (int i = 0; i < (1 << 19); ++i)
    answer += (i % 2) ? L'"' : L'\\';
  std::wstring escaped = EscapeAnswer(answer);
  ASSERT_EQ(escaped.size(), answer.size() * 2);
  // Even positions hold a backslash and odd ones a quote, so the first two units give two
  // backslashes, then a backslash and a quote.
  EXPECT_EQ(escaped.substr(0, 4), L"\\\\\\\"");
}

}  // namespace
}  // namespace bridge_test
