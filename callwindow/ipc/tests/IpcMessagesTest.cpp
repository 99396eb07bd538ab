// The payloads of the channel's messages: text conversion, string lists, window
// arguments, message-box requests and answers.

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "callwindow/ipc/IpcMessages.h"
#include "callwindow/ipc/IpcText.h"

namespace {

using kel::child_ctrl::CefWnd_Args;
using kel::child_ctrl::CefWnd_MsgBox;
using namespace kel::ipc;

// Copies exactly text.size() bytes and adds no terminator, so NULs inside a string built with an
// explicit length survive, and a payload that needs a closing NUL must bring its own.
std::vector<char> Bytes(const std::string& text) {
  return std::vector<char>(text.begin(), text.end());
}

// Each output starts as "old", so a success has to replace the text rather than append to it, and
// a refusal has to leave it alone.
TEST(IpcText, ConvertsWellFormedTextBothWaysAndRefusesTheRestUnchanged) {
  struct Case {
    std::string utf8;
    std::wstring wide;
  };
  // The fourth pair is one code point above 0xFFFF: 0x1F600 minus 0x10000 is 0xF600, whose upper
  // ten bits give 0xD83D and lower ten 0xDE00. The wide side therefore holds two units for four
  // UTF-8 bytes. The last pair needs its length of 3, since a plain literal would stop at the NUL.
  const std::vector<Case> good = {
      {"", L""},
      {"abc", L"abc"},
      {"\xE4\xBD\xA0\xE5\xA5\xBD", L"\x4F60\x597D"},
      {"\xF0\x9F\x98\x80", std::wstring{wchar_t(0xD83D), wchar_t(0xDE00)}},
      {std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
  };
  for (const Case& c : good) {
    std::wstring wide = L"old";
    EXPECT_TRUE(Utf8ToWstring(c.utf8, wide));
    EXPECT_EQ(wide, c.wide);
    std::string utf8 = "old";
    EXPECT_TRUE(WstringToUtf8(c.wide, utf8));
    EXPECT_EQ(utf8, c.utf8);
  }
  // In order: a byte that UTF-8 never uses, an overlong form of '/', an encoded surrogate
  // (0xD800), and a three-byte sequence cut after two bytes.
  for (const std::string& bad : {std::string("\xFF"), std::string("a\xC0\xAF"),
                                 std::string("\xED\xA0\x80"), std::string("\xE4\xBD")}) {
    std::wstring wide = L"old";
    EXPECT_FALSE(Utf8ToWstring(bad, wide));
    EXPECT_EQ(wide, L"old");
  }
  // A high surrogate with no partner, a low one with no partner, and a single unit above 0xFFFF.
  // The last case needs a wchar_t wider than 16 bits; in 16 bits the value would shrink to 0xF600
  // and no longer be an error.
  for (const std::wstring& bad :
       {std::wstring{L'a', wchar_t(0xD800)}, std::wstring{wchar_t(0xDC00), L'b'},
        std::wstring{wchar_t(0x1F600)}}) {
    std::string utf8 = "old";
    EXPECT_FALSE(WstringToUtf8(bad, utf8));
    EXPECT_EQ(utf8, "old");
  }
}

TEST(IpcStringList, CutsAtEachNulAndKeepsMissingStringsEmpty) {
  struct Case {
    std::string payload;
    std::vector<std::wstring> strings;
  };
  // The result always has the requested four entries. A piece counts only when its NUL is present,
  // so "a\0b" yields just "a", and pieces after the fourth are dropped. A piece that is not valid
  // UTF-8 becomes empty but keeps its slot, so "ok" stays second.
  const std::vector<Case> cases = {
      {std::string("a\0b\0", 4), {L"a", L"b", L"", L""}},
      {std::string("a\0b", 3), {L"a", L"", L"", L""}},
      {std::string("m\0c\0t\0j\0extra\0", 14), {L"m", L"c", L"t", L"j"}},
      {std::string("\0\0\0x\0", 5), {L"", L"", L"", L"x"}},
      {std::string("\xFF\0ok\0", 5), {L"", L"ok", L"", L""}},
      {"", {L"", L"", L"", L""}},
      {"no terminator", {L"", L"", L"", L""}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SplitNulStrings(Bytes(c.payload), 4), c.strings) << c.payload;

  std::vector<char> joined;
  // Every string gets its own NUL, even an empty one: "12" takes 3 bytes, the three-byte character
  // 4 and the empty string 1, which makes 8.
  ASSERT_TRUE(JoinNulStrings({L"12", L"\x4F60", L""}, joined));
  EXPECT_EQ(std::string(joined.begin(), joined.end()), std::string("12\0\xE4\xBD\xA0\0\0", 8));
  // A string that cannot be converted fails the whole join, and the 8 bytes from the call above
  // must remain.
  EXPECT_FALSE(JoinNulStrings({std::wstring{wchar_t(0xD800)}}, joined));
  EXPECT_EQ(joined.size(), 8u);
}

TEST(IpcStringList, ReadsTheAjaxIdAsAtoiDoes) {
  // Leading blanks and one sign are accepted, then digits up to the first other character; "- 3"
  // gives 0 because a blank follows the sign. Values out of range stop at INT_MAX or INT_MIN, a
  // case the C standard leaves undefined for atoi.
  const std::vector<std::pair<std::string, int>> cases = {
      {"12", 12},
      {"12a", 12},
      {"  -5", -5},
      {"\t+7x", 7},
      {"abc", 0},
      {"", 0},
      {"- 3", 0},
      {"0012", 12},
      {"99999999999", INT_MAX},
      {"-99999999999", INT_MIN},
      {"2147483647", INT_MAX},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ParseDecimalId(c.first), c.second) << c.first;
}

// Returned by value, so each test can alter its own copy. The exact text expected in the next test
// depends on these values, so change both together.
CefWnd_Args FilledArgs() {
  CefWnd_Args args;
  args.url = L"https://call.example/room?id=1";
  args.wnd_size = {800, 600};
  args.wnd_pos = {10, -20};
  args.wnd_type = 2;
  args.def_title = L"\x89C6\x9891";
  args.using_max = true;
  args.using_sizebox = true;
  args.using_page_title = false;
  args.using_full_screen = true;
  args.using_esc_exit = true;
  args.exit_showmsgbox = CefWnd_MsgBox{L"Leave?", L"The call ends."};
  // The dotted key checks that the dot is kept as part of the name and not taken as a path to a
  // nested "b" under "a".
  args.js_global_val = {{L"uid", L"42"}, {L"a.b", L"dotted"}};
  return args;
}

TEST(IpcWindowArgs, WritesTheIndentedTreeWithStringValuesAndLiteralPageKeys) {
  std::string json;
  ASSERT_TRUE(WriteWndArgs(FilledArgs(), json));
  const std::string expected =
      "{\n"
      "    \"url\": \"https:\\/\\/call.example\\/room?id=1\",\n"
      "    \"wnd_size\": {\n"
      "        \"x\": \"800\",\n"
      "        \"y\": \"600\"\n"
      "    },\n"
      "    \"wnd_pos\": {\n"
      "        \"x\": \"10\",\n"
      "        \"y\": \"-20\"\n"
      "    },\n"
      "    \"wnd_type\": \"2\",\n"
      "    \"using_max\": \"true\",\n"
      "    \"using_sizebox\": \"true\",\n"
      "    \"def_title\": \"\\u89C6\\u9891\",\n"
      "    \"using_page_title\": \"false\",\n"
      "    \"using_full_screen\": \"true\",\n"
      "    \"using_esc_exit\": \"true\",\n"
      "    \"exit_showmsgbox\": {\n"
      "        \"title\": \"Leave?\",\n"
      "        \"context\": \"The call ends.\"\n"
      "    },\n"
      "    \"js_global_val\": {\n"
      "        \"a.b\": \"dotted\",\n"
      "        \"uid\": \"42\"\n"
      "    }\n"
      "}\n";
  EXPECT_EQ(json, expected);
}

TEST(IpcWindowArgs, EmptyPageValuesAndNoExitBoxWriteTheShortForm) {
  CefWnd_Args args;
  std::string json;
  ASSERT_TRUE(WriteWndArgs(args, json));
  // An empty map is written as an empty string, not as {}. The newline directly after it, with no
  // comma, also shows that this is the last field.
  EXPECT_NE(json.find("\"js_global_val\": \"\"\n"), std::string::npos) << json;
  EXPECT_EQ(json.find("exit_showmsgbox"), std::string::npos);

  CefWnd_Args read;
  ASSERT_TRUE(ReadWndArgs(Bytes(json), read));
  EXPECT_TRUE(read.js_global_val.empty());
  EXPECT_FALSE(read.exit_showmsgbox);
}

TEST(IpcWindowArgs, EveryFieldAndHostileValueSurvivesTheRoundTrip) {
  CefWnd_Args args = FilledArgs();
  // Collects characters that JSON or script text treats specially: both quotes, a backslash, a
  // closing script tag, CR LF, the line separator 0x2028 and a surrogate pair. It serves below as
  // a page key too, since keys need the same escaping as values.
  const std::wstring hostile =
      L"'\"\\</script>\r\n\x2028\x4F60" + std::wstring{wchar_t(0xD83D), wchar_t(0xDE00)};
  args.url = hostile;
  args.js_global_val[hostile] = hostile;
  args.js_global_val[L""] = L"empty key";
  std::string json;
  ASSERT_TRUE(WriteWndArgs(args, json));

  CefWnd_Args read;
  ASSERT_TRUE(ReadWndArgs(Bytes(json), read));
  EXPECT_EQ(read.url, hostile);
  EXPECT_EQ(read.wnd_size.x, 800);
  EXPECT_EQ(read.wnd_size.y, 600);
  EXPECT_EQ(read.wnd_pos.x, 10);
  EXPECT_EQ(read.wnd_pos.y, -20);
  EXPECT_EQ(read.wnd_type, 2);
  EXPECT_EQ(read.def_title, args.def_title);
  EXPECT_TRUE(read.using_max);
  EXPECT_TRUE(read.using_sizebox);
  EXPECT_FALSE(read.using_page_title);
  EXPECT_TRUE(read.using_full_screen);
  EXPECT_TRUE(read.using_esc_exit);
  // Stops the test here if the box is absent, because the next lines dereference it.
  ASSERT_TRUE(read.exit_showmsgbox);
  EXPECT_EQ(read.exit_showmsgbox->title, L"Leave?");
  EXPECT_EQ(read.exit_showmsgbox->context, L"The call ends.");
  EXPECT_EQ(read.js_global_val, args.js_global_val);
}

TEST(IpcWindowArgs, APageValueThatIsNoTextCostsOnlyThePageValues) {
  CefWnd_Args args = FilledArgs();
  // One unconvertible page value empties the whole group, including the valid "uid" and "a.b", yet
  // the write still succeeds.
  args.js_global_val[L"bad"] = std::wstring{wchar_t(0xD800)};
  std::string json;
  ASSERT_TRUE(WriteWndArgs(args, json));
  CefWnd_Args read;
  ASSERT_TRUE(ReadWndArgs(Bytes(json), read));
  EXPECT_EQ(read.url, args.url);
  EXPECT_TRUE(read.js_global_val.empty());

  // Removed first so that the url alone causes the failure that follows.
  args.js_global_val.erase(L"bad");
  args.url = std::wstring{wchar_t(0xDC00)};
  json = "unchanged";
  EXPECT_FALSE(WriteWndArgs(args, json));
  EXPECT_EQ(json, "unchanged");
}

TEST(IpcWindowArgs, ReadingKeepsFieldsWhoseValuesDoNotConvert) {
  // Mixes values that convert with ones that do not: "abc" and the missing y leave -1, "1.5" is no
  // integer and leaves 0, and "yes" leaves its flag false. An unquoted 5 is read like a quoted
  // one, "1" and "0" work as flags, and a nested object under a page key becomes an empty string.
  const std::string json = R"({"url": "u", "wnd_size": {"x": "abc", "y": "300"},
      "wnd_pos": {"x": 5}, "wnd_type": "1.5", "using_max": "1", "using_sizebox": "yes",
      "using_page_title": "0", "using_esc_exit": "true",
      "js_global_val": {"k": "v", "obj": {"inner": "x"}}})";
  CefWnd_Args read;
  ASSERT_TRUE(ReadWndArgs(Bytes(json), read));
  EXPECT_EQ(read.url, L"u");
  EXPECT_EQ(read.wnd_size.x, -1);
  EXPECT_EQ(read.wnd_size.y, 300);
  EXPECT_EQ(read.wnd_pos.x, 5);
  EXPECT_EQ(read.wnd_pos.y, -1);
  EXPECT_EQ(read.wnd_type, 0);
  EXPECT_TRUE(read.using_max);
  EXPECT_FALSE(read.using_sizebox);
  EXPECT_FALSE(read.using_page_title);
  EXPECT_TRUE(read.using_esc_exit);
  EXPECT_EQ(read.js_global_val,
            (std::map<std::wstring, std::wstring>{{L"k", L"v"}, {L"obj", L""}}));
}

TEST(IpcWindowArgs, ASecondMessageReplacesScalarsAndTheBoxButKeepsPageValues) {
  CefWnd_Args read;
  ASSERT_TRUE(
      ReadWndArgs(Bytes(R"({"url": "first", "exit_showmsgbox": {"title": "t1", "context": "c1"},
                "js_global_val": {"a": "1", "b": "2"}})"),
                  read));
  // The box is replaced as a whole, so the missing context becomes empty instead of staying "c1".
  // Page values are only added: "a" keeps "1" and "c" is new.
  ASSERT_TRUE(ReadWndArgs(Bytes(R"({"url": "second", "exit_showmsgbox": {"title": "t2"},
                "js_global_val": {"a": "changed", "c": "3"}})"),
                          read));
  EXPECT_EQ(read.url, L"second");
  ASSERT_TRUE(read.exit_showmsgbox);
  EXPECT_EQ(read.exit_showmsgbox->title, L"t2");
  EXPECT_EQ(read.exit_showmsgbox->context, L"");
  EXPECT_EQ(read.js_global_val,
            (std::map<std::wstring, std::wstring>{{L"a", L"1"}, {L"b", L"2"}, {L"c", L"3"}}));
}

TEST(IpcWindowArgs, PayloadsThatAreNoJsonLeaveTheRecordUntouched) {
  // Besides cut or malformed text, the long runs of brackets check that very deep nesting is
  // refused without exhausting the stack. The last entry is well-formed JSON syntax whose escape
  // names a lone surrogate.
  const std::vector<std::string> bad = {
      "",
      "not json",
      "{\"url\": \"cut",
      "{\"url\": \"\xFF\"}",
      std::string(200000, '['),
      std::string(100000, '{') + "\"a\":",
      "{\"url\": \"\\uD800\"}",
  };
  for (const std::string& payload : bad) {
    // Starts from a filled record so that a partial write before the error would show.
    CefWnd_Args read = FilledArgs();
    EXPECT_FALSE(ReadWndArgs(Bytes(payload), read)) << payload.substr(0, 40);
    EXPECT_EQ(read.url, FilledArgs().url);
    EXPECT_EQ(read.js_global_val, FilledArgs().js_global_val);
  }
}

TEST(IpcMsgBox, RequestRoundTripsAndDefaultsWhatIsMissing) {
  std::string json;
  ASSERT_TRUE(WriteMsgBoxRequest({L"\x6807\x9898", L"body \"quoted\"", -1}, json));
  EXPECT_EQ(json,
            "{\n    \"title\": \"\\u6807\\u9898\",\n    \"context\": \"body \\\"quoted\\\"\",\n"
            "    \"cb_id\": \"-1\"\n}\n");
  MsgBoxRequest read;
  ASSERT_TRUE(ReadMsgBoxRequest(Bytes(json), read));
  EXPECT_EQ(read.title, L"\x6807\x9898");
  EXPECT_EQ(read.context, L"body \"quoted\"");
  EXPECT_EQ(read.cb_id, -1);

  MsgBoxRequest partial;
  // A cb_id that is no number does not fail the read; it ends up as 0, and the missing title as
  // empty.
  EXPECT_TRUE(ReadMsgBoxRequest(Bytes(R"({"context": "c", "cb_id": "x"})"), partial));
  EXPECT_EQ(partial.title, L"");
  EXPECT_EQ(partial.context, L"c");
  EXPECT_EQ(partial.cb_id, 0);

  json = "unchanged";
  EXPECT_FALSE(WriteMsgBoxRequest({std::wstring{wchar_t(0xD800)}, L"", 1}, json));
  EXPECT_EQ(json, "unchanged");

  MsgBoxRequest broken;
  EXPECT_FALSE(ReadMsgBoxRequest(Bytes("{title"), broken));
  EXPECT_EQ(broken.cb_id, 0);
}

TEST(IpcMsgBox, AnswerIsTwoLittleEndianWordsAndShortAnswersAreRefused) {
  const std::vector<char> bytes = EncodeMsgBoxResult(1, -1);
  // Each value takes four bytes, lowest byte first, and -1 is four 0xFF bytes in two's complement.
  EXPECT_EQ(bytes, (std::vector<char>{1, 0, 0, 0, char(0xFF), char(0xFF), char(0xFF), char(0xFF)}));
  int32_t result = 0;
  int32_t cb = 0;
  ASSERT_TRUE(DecodeMsgBoxResult(bytes, result, cb));
  EXPECT_EQ(result, 1);
  EXPECT_EQ(cb, -1);

  std::vector<char> longer = EncodeMsgBoxResult(-1, 77);
  // A ninth byte is ignored; only the first eight are decoded.
  longer.push_back('x');
  ASSERT_TRUE(DecodeMsgBoxResult(longer, result, cb));
  EXPECT_EQ(result, -1);
  EXPECT_EQ(cb, 77);

  // Distinct values are set first because the refused input is all zeros, one byte short of eight,
  // and must not reach either output.
  result = 5;
  cb = 6;
  EXPECT_FALSE(DecodeMsgBoxResult(std::vector<char>(7, '\0'), result, cb));
  EXPECT_EQ(result, 5);
  EXPECT_EQ(cb, 6);
}

}  // namespace
