// The escaping of answers into the page's script.
#include <gtest/gtest.h>

#include <string>

#include "webpage/jsbridge/AnswerEscape.h"

namespace {

// Reads back a JavaScript string literal's body as the page's parser would (only the
// escapes the escaper writes); false on anything a literal between double quotes may not
// hold unescaped.
bool ReadJsString(const std::wstring& body, std::wstring* out) {
  out->clear();
  for (size_t i = 0; i < body.size(); ++i) {
    wchar_t c = body[i];
    if (c == L'"' || c == L'\n' || c == L'\r' || c == 0x2028 || c == 0x2029 || c == 0)
      return false;
    if (c != L'\\') {
      *out += c;
      continue;
    }
    if (++i == body.size())
      return false;
    wchar_t e = body[i];
    if (e == L'\\' || e == L'"') {
      *out += e;
    } else if (e == L'u' && i + 4 < body.size()) {
      *out += static_cast<wchar_t>(std::stoul(body.substr(i + 1, 4), nullptr, 16));
      i += 4;
    } else {
      return false;
    }
  }
  return true;
}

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
  EXPECT_EQ(escaped.substr(0, 4), L"\\\\\\\"");
}

}  // namespace
