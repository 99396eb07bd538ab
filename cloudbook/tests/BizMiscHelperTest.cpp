// The number-range test, the URL opener with its browser fallback, and the host's
// shared instance.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cloudbook/public/BizMiscHelper.h"
#include "platform/host/control/HostControl.h"
#include "platform/testkit/HostFixture.h"
#include "platform/win32/control/Win32Control.h"
#include "win32/WinUser.h"

namespace {

// The set is filled through operator[], so a lower bound listed twice keeps the upper bound given
// last.
CBizMiscHelper::RangeSet Ranges(
    std::initializer_list<std::pair<const wchar_t*, const wchar_t*>> list) {
  CBizMiscHelper::RangeSet set;
  for (const auto& range : list)
    set[CStringW(range.first)] = CStringW(range.second);
  return set;
}

// One number and the verdict expected for it. The table is run against a single range set, so a
// false row means that no range of that set admits the number.
struct RangeCase {
  const wchar_t* number;
  bool inRange;
};

TEST(NimbraNumberRange, ComparesElevenDigitsPositionByPosition) {
  // Both bounds begin with 138 and then run from 0 to 9 at every place, so this range behaves like
  // a plain prefix test on 11 digits.
  const auto prefix138 = Ranges({{L"13800000000", L"13899999999"}});
  // Here the fourth digit may be 1 to 4, the fifth 2 to 5 and the sixth 3 to 6; the last five are
  // free. 13833399999 fits, since 3 lies in all three spans. 13819000000 fails on its fifth digit,
  // 9, although as a whole number it lies between the two bounds.
  const auto pattern = Ranges({{L"13812300000", L"13845699999"}});
  // Eleven digits are tested as they stand, and thirteen are accepted when the first two are 86.
  // The same number behind 87, +86 or 0086 is refused, as are 10 or 12 digits and a letter in the
  // last place.
  const RangeCase prefixCases[] = {
      {L"13812345678", true},      {L"8613812345678", true}, {L"8713812345678", false},
      {L"1381234567", false},      {L"138123456789", false}, {L"+8613812345678", false},
      {L"008613812345678", false}, {L"13912345678", false},  {L"", false},
      {L"1381234567a", false},
  };
  for (const RangeCase& c : prefixCases)
    EXPECT_EQ(MatchNumberRange(CStringW(c.number), prefix138), c.inRange) << c.number;
  // Every digit must lie between the bounds' digits at its position.
  const RangeCase patternCases[] = {
      {L"13845600000", true},  {L"13812300000", true},  {L"13833399999", true},
      {L"13819000000", false}, {L"13857000000", false}, {L"13845700000", false},
  };
  for (const RangeCase& c : patternCases)
    EXPECT_EQ(MatchNumberRange(CStringW(c.number), pattern), c.inRange) << c.number;
}

TEST(NimbraNumberRange, ShortBoundsAndEmptySetsNeverMatch) {
  // A bound is not treated as a prefix: 138 to 139 admits nothing, and neither does a pair of
  // ten-digit bounds. A prefix has to be written out to all 11 digits, as in the test above.
  EXPECT_FALSE(MatchNumberRange(CStringW(L"13812345678"), Ranges({{L"138", L"139"}})));
  EXPECT_FALSE(
      MatchNumberRange(CStringW(L"13812345678"), Ranges({{L"1380000000", L"1389999999"}})));
  CBizMiscHelper empty;
  EXPECT_FALSE(empty.IsInNumberRanges(CStringW(L"13812345678")));
}

TEST(NimbraNumberRange, AnyOfTheThreeSetsAdmitsANumber) {
  CBizMiscHelper helper;
  // The three sets do not overlap, so each true answer below can come from one set only.
  // 8618012345678 also shows that the 86 in front is accepted when the match is in the third set.
  helper.firstRanges = Ranges({{L"13000000000", L"13099999999"}});
  helper.secondRanges = Ranges({{L"15000000000", L"15099999999"}});
  helper.thirdRanges = Ranges({{L"18000000000", L"18099999999"}});
  EXPECT_TRUE(helper.IsInNumberRanges(CStringW(L"13012345678")));
  EXPECT_TRUE(helper.IsInNumberRanges(CStringW(L"15012345678")));
  EXPECT_TRUE(helper.IsInNumberRanges(CStringW(L"8618012345678")));
  EXPECT_FALSE(helper.IsInNumberRanges(CStringW(L"17012345678")));
}

// A web address and the exact text the shell must receive for it, after character references are
// replaced.
struct UrlCase {
  const wchar_t* given;
  const wchar_t* opened;  // null: refused
};

TEST(NimbraOpenUrl, OpensOnlyAbsoluteWebAddressesWithoutBlanksOrQuotes) {
  // References are replaced before the address is judged: &amp; turns into a harmless & and is
  // opened, while &quot; and &apos; turn into quotes and are refused. Percent escapes are left
  // alone, so %20 passes where a real blank does not. Case is kept, and an upper-case scheme is
  // accepted.
  const UrlCase cases[] = {
      {L"https://pw.example/password/find", L"https://pw.example/password/find"},
      {L"https://a.example/p?x=1&amp;y=2", L"https://a.example/p?x=1&y=2"},
      {L"http://a.example", L"http://a.example"},
      {L"HTTPS://A.example/x", L"HTTPS://A.example/x"},
      {L"https://a.example/%20x", L"https://a.example/%20x"},
      {L"https://例子.测试/路径", L"https://例子.测试/路径"},
      {L"ftp://a.example/f", nullptr},
      {L"file:///etc/passwd", nullptr},
      {L"javascript:alert(1)", nullptr},
      {L"calc.exe", nullptr},
      {L"https://a.example/&quot; --load-extension=x", nullptr},
      {L"https://a.example/&apos;x", nullptr},
      {L"https://a.example/a b", nullptr},
      {L"https://a.example/\t", nullptr},
      {L"https://a.example/\x7f", nullptr},
      {L"https://a.example/\x3000x", nullptr},
      {L" https://a.example/", nullptr},
      {L"https:///path", nullptr},
      {L"https://", nullptr},
      {L"", nullptr},
  };
  for (const UrlCase& c : cases) {
    // Calls and scripted results are cleared on every pass, so the count below belongs to this
    // address alone.
    kel::win32::ResetLaunchStandIns();
    CBizMiscHelper helper;
    const int result = helper.OpenUrl(c.given, SW_SHOWNORMAL);
    const auto calls = kel::win32::TakeLaunchCalls();
    if (!c.opened) {
      // Zero alone would not prove a refusal, so the record must also show that nothing was
      // launched.
      EXPECT_EQ(result, 0) << c.given;
      EXPECT_TRUE(calls.empty()) << c.given;
      continue;
    }
    ASSERT_EQ(calls.size(), 1u) << c.given;
    EXPECT_EQ(calls[0].function, "ShellExecuteW");
    EXPECT_EQ(calls[0].operation, L"open");
    EXPECT_EQ(calls[0].file, c.opened);
    EXPECT_EQ(calls[0].parameters, L"");
    EXPECT_EQ(calls[0].directory, L"");
    EXPECT_EQ(calls[0].showCommand, SW_SHOWNORMAL);
    EXPECT_EQ(result, 42);
  }
  EXPECT_EQ(CBizMiscHelper().OpenUrl(nullptr, SW_SHOWNORMAL), 0);
  kel::win32::ResetLaunchStandIns();
}

// A registry command, the joined line expected from it, and the arguments that line must split
// into again.
struct CommandCase {
  const wchar_t* registry;
  const wchar_t* line;  // with the url https://a.example/p?q=1
  std::vector<std::wstring> args;
};

TEST(NimbraOpenUrl, BrowserCommandPassesTheAddressAsOneArgument) {
  const std::wstring url = L"https://a.example/p?q=1";
  // Text after the placeholder is dropped, as --more shows. A command without a leading quote is
  // quoted whole, so -new becomes part of the program name. In the last row two backslashes before
  // the closing quote stand for one, and & stays an ordinary argument.
  const CommandCase cases[] = {
      {L"\"C:\\Program Files\\Web\\Browser.exe\" -- \"%1\"",
       L"\"c:\\program files\\web\\browser.exe\" -- https://a.example/p?q=1",
       {L"c:\\program files\\web\\browser.exe", L"--", url}},
      {L"\"C:\\Web\\Browser.exe\" %1",
       L"\"c:\\web\\browser.exe\" https://a.example/p?q=1",
       {L"c:\\web\\browser.exe", url}},
      {L"  C:\\Web\\Browser.exe -new  ",
       L"\"c:\\web\\browser.exe -new\" https://a.example/p?q=1",
       {L"c:\\web\\browser.exe -new", url}},
      {L"\"C:\\Web\\B.exe\" --profile=\"My Profile\" -url \"%1\" --more",
       L"\"c:\\web\\b.exe\" \"--profile=my profile\" -url https://a.example/p?q=1",
       {L"c:\\web\\b.exe", L"--profile=my profile", L"-url", url}},
      {L"\"C:\\Web\\B.exe\" \"a\\\\\" & calc",
       L"\"c:\\web\\b.exe\" a\\ & calc https://a.example/p?q=1",
       {L"c:\\web\\b.exe", L"a\\", L"&", L"calc", url}},
  };
  for (const CommandCase& c : cases) {
    const std::wstring line = BrowserCommandLine(c.registry, url);
    EXPECT_EQ(line, c.line) << c.registry;
    // Splitting the joined line must give back the same arguments, with the address as a single
    // last one; this checks quoting and splitting against each other.
    EXPECT_EQ(SplitWindowsCommandLine(line), c.args) << c.registry;
  }
  // Cutting the placeholder together with its quotes leaves only blanks, which trim to nothing, so
  // no line is built even though an address was given.
  EXPECT_EQ(BrowserCommandLine(L"   \"%1\"", url), L"");
  EXPECT_EQ(BrowserCommandLine(L"", url), L"");
}

TEST(NimbraOpenUrl, FallsBackToTheRegisteredBrowsersInTurn) {
  kel::win32::ResetLaunchStandIns();
  CBizMiscHelper helper;
  // No registered browser: the shell's failure is the answer.
  kel::win32::ScriptShellExecuteResults({5});
  // A result of 5 is a shell failure, as it is not above 32. With no browser command registered
  // there is nothing further to try, so 5 itself is returned after a single call.
  EXPECT_EQ(helper.OpenUrl(L"https://a.example/x?a=1&amp;b=2", SW_SHOWNORMAL), 5);
  EXPECT_EQ(kel::win32::TakeLaunchCalls().size(), 1u);

  kel::win32::SetClassesRootValue(L"http\\shell\\open\\command", L"",
                                  L"\"C:\\Web\\Browser.exe\" -- \"%1\"");
  kel::win32::SetClassesRootValue(L"Applications\\iexplore.exe\\shell\\open\\command", L"",
                                  L"\"C:\\IE\\iexplore.exe\" %1");
  kel::win32::ScriptShellExecuteResults({2});
  // The first browser fails with 2 and the second starts with 40, since WinExec reports success by
  // a value above 31. The answer is therefore 40, after three launches in all.
  kel::win32::ScriptWinExecResults({2, 40});
  EXPECT_EQ(helper.OpenUrl(L"https://a.example/x?a=1&amp;b=2", SW_SHOWMAXIMIZED), 40);
  const auto calls = kel::win32::TakeLaunchCalls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[1].function, "WinExec");
  // The address reaches the browser with &amp; already replaced, just as it reached the shell.
  EXPECT_EQ(calls[1].commandLine, "\"c:\\web\\browser.exe\" -- https://a.example/x?a=1&b=2");
  EXPECT_EQ(calls[1].showCommand, SW_SHOWMAXIMIZED);
  EXPECT_EQ(calls[2].commandLine, "\"c:\\ie\\iexplore.exe\" https://a.example/x?a=1&b=2");

  // The first browser that starts ends the call.
  kel::win32::ScriptShellExecuteResults({2});
  // The registry values set above still stand. WinExec has no scripted result left and answers 33,
  // a success, so the second browser is not tried and only two calls are recorded.
  EXPECT_EQ(helper.OpenUrl(L"https://a.example/", SW_SHOWNORMAL), 33);
  EXPECT_EQ(kel::win32::TakeLaunchCalls().size(), 2u);
  kel::win32::ResetLaunchStandIns();
}

class NimbraSharedHelper : public kelhost::HostFixture {
 protected:
  // The second set is left out on purpose of the settings, which shows that a host starts with
  // only some of the sets named.
  std::string Settings() override {
    return R"({"numberRanges": {"first": {"13800000000": "13899999999"},
                                "third": {"19900000000": "19999999999"}}})";
  }
};

TEST_F(NimbraSharedHelper, TheHostsInstanceCarriesItsRanges) {
  CBizMiscHelper* shared = CBizMiscHelper::Instance();
  EXPECT_NE(shared, CBizMiscHelper::LocalInstance());
  EXPECT_TRUE(shared->IsInNumberRanges(CStringW(L"13812345678")));
  EXPECT_TRUE(shared->IsInNumberRanges(CStringW(L"8619912345678")));
  EXPECT_FALSE(shared->IsInNumberRanges(CStringW(L"13712345678")));
  // The private instance never holds ranges.
  EXPECT_FALSE(CBizMiscHelper::LocalInstance()->IsInNumberRanges(CStringW(L"13812345678")));
  // Instance looks for the host's helper at every call, so taking the framework away shows at
  // once. It is put back afterwards, and the check between is an EXPECT so that a failure cannot
  // skip that step.
  kelhost::SetFrameworkV1Absent(true);
  EXPECT_EQ(CBizMiscHelper::Instance(), CBizMiscHelper::LocalInstance());
  kelhost::SetFrameworkV1Absent(false);
}

TEST(NimbraSharedHelperSettings, BoundsMustBeDigits) {
  kelhost::HostOptions options;
  options.manualClock = true;
  // This must be a writable array, because mkdtemp replaces the X characters in place; from then
  // on it holds the folder's real path, which the clean-up at the end relies on.
  char pattern[] = "/tmp/nimbra-settings-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  options.dataRoot = pattern;
  // The refused settings are an unknown set name, a lower bound with a letter, an upper bound
  // given as a JSON number instead of a string, and an array where an object belongs.
  const char* refused[] = {
      R"({"numberRanges": {"fourth": {}}})",
      R"({"numberRanges": {"first": {"138x": "139"}}})",
      R"({"numberRanges": {"first": {"138": 139}}})",
      R"({"numberRanges": []})",
  };
  for (const char* settings : refused) {
    options.settingsJson = settings;
    std::string error;
    EXPECT_FALSE(kelhost::StartHost(options, &error)) << settings;
    // The message must name the setting, so that a start failing for some unrelated reason does
    // not pass as a refusal.
    EXPECT_NE(error.find("numberRanges"), std::string::npos) << error;
  }
  std::filesystem::remove_all(pattern);
}

}  // namespace
