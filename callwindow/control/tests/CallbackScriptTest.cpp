// The page's callback script: the text can never leave its literal, and only a JSON value
// reaches the script as the value.
#include <string>

#include <gtest/gtest.h>

#include "callwindow/control/CallbackScript.h"

namespace {

using kel::child_ctrl::CallbackScript;
using kel::child_ctrl::EscapeScriptText;
using kel::child_ctrl::IsJsonValue;

// Checks the script builder through its three public functions, with no window, channel or page
// involved. The first test compares whole scripts, including the {} that stands in for an empty or
// blank JSON. The other two walk tables, one of texts with their escaped form and one of JSON
// candidates with the expected verdict. The tests share no state and can run in any order.
TEST(CallbackScript, PlainValuesGoOutAsThePageExpectsThem) {
  EXPECT_EQ(CallbackScript(5, 200, L"ok", L""), L"TM._api_._run_callback_('5', 200, 'ok', {});");
  EXPECT_EQ(CallbackScript(5, 200, L"ok", L" "), L"TM._api_._run_callback_('5', 200, 'ok', {});");
  EXPECT_EQ(CallbackScript(-1, 100, L"", L"[1,{\"a\":null}]"),
            L"TM._api_._run_callback_('-1', 100, '', [1,{\"a\":null}]);");
  EXPECT_EQ(CallbackScript(7, 200, L"1", L"1"), L"TM._api_._run_callback_('7', 200, '1', 1);");
}

// The backslash-quote case matters most: two characters become four, because each gets its own
// backslash. Escaping the quote alone would leave an escaped backslash followed by a quote that
// ends the literal.
TEST(CallbackScript, TextIsEscapedForASingleQuotedLiteral) {
  struct Case {
    std::wstring in;
    std::wstring out;
  } cases[] = {
      {L"plain text 中文", L"plain text 中文"},
      {L"it's", L"it\\'s"},
      {L"a\\b", L"a\\\\b"},
      {L"\\'", L"\\\\\\'"},
      {L"l1\r\nl2", L"l1\\r\\nl2"},
      {std::wstring(L"x") + wchar_t(0x2028) + wchar_t(0x2029), L"x\\u2028\\u2029"},
      {L"</script><b>", L"\\u003c/script>\\u003cb>"},
      {std::wstring(L"a\0b", 3), L"a\\u0000b"},
      {L"\"double\" and \ttab", L"\"double\" and \ttab"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(EscapeScriptText(c.in), c.out);
}

// The bracket cases lie on both sides of the depth limit of 256: counted from 0, the innermost of
// 200 arrays is at depth 199, while 300 would reach 299.
TEST(CallbackScript, OnlyOneJsonValueIsTakenAsTheValue) {
  struct Case {
    std::wstring json;
    bool valid;
  } cases[] = {
      {L"{}", true},
      {L" \r\n\t{\"a\" : [1, -2.5e+3, 0, true, false, null, \"s\\u00e9\\n\"]} ", true},
      {L"\"text\"", true},
      {L"-0.5E-2", true},
      {L"[]", true},
      {L"", false},
      {L" ", false},
      {L"{", false},
      {L"{} {}", false},
      {L"{}); alert(1); ({", false},
      {L"1 // comment", false},
      {L"/* c */ 1", false},
      {L"'single'", false},
      {L"{a: 1}", false},
      {L"[1,]", false},
      {L"01", false},
      {L"1.", false},
      {L"-", false},
      {L"NaN", false},
      {L"undefined", false},
      {L"tru", false},
      {L"\"raw\nline\"", false},
      {L"\"bad \\x escape\"", false},
      {L"\"short \\u12\"", false},
      {L"\"open", false},
      {L"alert(1)", false},
      {std::wstring(300, L'[') + std::wstring(300, L']'), false},
      {std::wstring(200, L'[') + std::wstring(200, L']'), true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsJsonValue(c.json), c.valid) << std::string(c.json.begin(), c.json.end());
    // Each candidate also goes through CallbackScript, so a refused one must show up as {} in the
    // script.
    std::wstring script = CallbackScript(1, 200, L"t", c.json);
    std::wstring expected = c.valid ? c.json : L"{}";
    EXPECT_EQ(script, L"TM._api_._run_callback_('1', 200, 't', " + expected + L");");
  }
}

}  // namespace
