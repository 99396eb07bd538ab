// Code-page conversion: the UTF-8 codec, the ANSI code page over iconv, and the Windows
// calling conventions (lengths, terminators, buffer sizes, flags, last errors).

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "platform/win32/control/Win32Control.h"
#include "win32/WinError.h"
#include "win32/WinText.h"

namespace {

// Checks MultiByteToWideChar and WideCharToMultiByte by comparing converted text with tables,
// round trips and expected last errors. Units spells wide strings as numbers, so lone surrogates
// can be written too, one UTF-16 unit in each wchar_t. Decode and Encode measure first and then
// convert into a buffer of exactly that size, so the tests that use them also check that both
// calls agree. The UTF-8 tests depend on no setting, whereas the ANSI ones share a process-wide
// code page that their fixture puts back.
std::wstring Units(std::initializer_list<unsigned> units) {
  std::wstring out;
  for (unsigned u : units)
    out.push_back(static_cast<wchar_t>(u));
  return out;
}

// The first call, with no buffer, returns the number of units needed, and the second must write
// exactly that many. A result of zero becomes "<failed>", which is also what empty input gives,
// because a length of 0 is refused.
std::wstring Decode(UINT codePage, const std::string& bytes, DWORD flags = 0) {
  int needed = MultiByteToWideChar(codePage, flags, bytes.data(), static_cast<int>(bytes.size()),
                                   nullptr, 0);
  if (needed <= 0)
    return L"<failed>";
  std::wstring out(static_cast<size_t>(needed), L'\0');
  EXPECT_EQ(needed, MultiByteToWideChar(codePage, flags, bytes.data(),
                                        static_cast<int>(bytes.size()), &out[0], needed));
  return out;
}

// Works like Decode in the other direction. Both calls get usedDefault, so the caller sees what
// the second one left there. It must stay null for CP_UTF8, which refuses it.
std::string Encode(UINT codePage,
                   const std::wstring& text,
                   BOOL* usedDefault = nullptr,
                   const char* defaultChar = nullptr) {
  int needed = WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr,
                                   0, defaultChar, usedDefault);
  if (needed <= 0)
    return "<failed>";
  std::string out(static_cast<size_t>(needed), '\0');
  EXPECT_EQ(needed, WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()),
                                        &out[0], needed, defaultChar, usedDefault));
  return out;
}

struct Utf8Case {
  const char* what;
  std::string bytes;
  std::wstring units;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of its raw
// members.
void PrintTo(const Utf8Case& c, std::ostream* os) {
  *os << c.what;
}

class Utf8Decoding : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Decoding, GivesUnitsWithOneReplacementPerIllFormedSubpart) {
  EXPECT_EQ(GetParam().units, Decode(CP_UTF8, GetParam().bytes)) << GetParam().what;
  // The well-formedness test (the host's logger keeps well-formed text as it is) reads
  // with the same decoder: well-formed exactly when no replacement was put in.
  const bool replaced = GetParam().units.find(wchar_t{0xFFFD}) != std::wstring::npos;
  // A U+FFFD among the expected units stands for a fault. This works only while no case in the
  // table holds a well-formed, encoded U+FFFD (EF BF BD); such a row would fail here.
  EXPECT_EQ(!replaced,
            kel::win32::IsWellFormedUtf8(GetParam().bytes.data(), GetParam().bytes.size()))
      << GetParam().what;
}

// ASCII never continues a sequence, so a case between ASCII runs decodes the same
// wherever it falls within the eight-byte steps taken over ASCII, and whether the room
// is measured first or given as a unit per byte.
TEST_P(Utf8Decoding, GivesTheSameUnitsAtAnyOffsetAmongAscii) {
  // 0 to 17 letters in front put the case at every position of an eight-byte step, with up to two
  // whole steps before it. 0 to 9 behind leave tails both shorter and longer than a step.
  for (size_t before = 0; before <= 17; ++before) {
    for (size_t after = 0; after <= 9; ++after) {
      const std::string bytes =
          std::string(before, 'x') + GetParam().bytes + std::string(after, 'y');
      const std::wstring units =
          std::wstring(before, L'x') + GetParam().units + std::wstring(after, L'y');
      const std::string where = std::string(GetParam().what) + " after " + std::to_string(before) +
                                ", before " + std::to_string(after);
      EXPECT_EQ(units, Decode(CP_UTF8, bytes)) << where;
      // One unit more than the room passed below, so a write just past the room would hit the last
      // '#'. A unit per byte is always enough: four bytes make at most two units.
      std::wstring wide(bytes.size() + 1, L'#');
      const int made = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()),
                                           &wide[0], static_cast<int>(bytes.size()));
      ASSERT_GT(made, 0) << where;
      EXPECT_EQ(units, wide.substr(0, static_cast<size_t>(made))) << where;
      // Everything after the converted units must be untouched. For C3 A9 with no letters around
      // it, one unit is made and two '#' remain.
      EXPECT_EQ(std::wstring(wide.size() - static_cast<size_t>(made), L'#'),
                wide.substr(static_cast<size_t>(made)))
          << where;
    }
  }
}

// The number of replacements follows how far a sequence could still have been valid. E4 B8 is a
// proper beginning, so cut short it gives one U+FFFD; in E0 80 AF the 80 may not follow E0, so
// each of the three bytes gives its own. Literals are split where the next letter is a hex digit,
// which the \x escape would otherwise swallow. The case with zero bytes passes its length, 13,
// because construction from a plain literal would stop at the first zero.
INSTANTIATE_TEST_SUITE_P(
    Table,
    Utf8Decoding,
    ::testing::Values(
        Utf8Case{"ascii", "Az", L"Az"},
        Utf8Case{"two bytes", "\xC3\xA9", Units({0xE9})},
        Utf8Case{"three bytes", "\xE4\xB8\xAD\xE6\x96\x87", Units({0x4E2D, 0x6587})},
        Utf8Case{"outside the BMP becomes a surrogate pair", "\xF0\x9F\x98\x80",
                 Units({0xD83D, 0xDE00})},
        Utf8Case{"lone continuation byte",
                 "a\x80"
                 "b",
                 Units({'a', 0xFFFD, 'b'})},
        Utf8Case{"overlong two-byte form", "\xC0\xAF", Units({0xFFFD, 0xFFFD})},
        Utf8Case{"overlong three-byte form", "\xE0\x80\xAF", Units({0xFFFD, 0xFFFD, 0xFFFD})},
        Utf8Case{"encoded surrogate", "\xED\xA0\x80", Units({0xFFFD, 0xFFFD, 0xFFFD})},
        Utf8Case{"above U+10FFFF", "\xF4\x90\x80\x80", Units({0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD})},
        Utf8Case{"overlong four-byte form", "\xF0\x8F\xBF\xBF",
                 Units({0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD})},
        Utf8Case{
            "the first and last of each length",
            "\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF"
            "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF",
            Units({0x80, 0x7FF, 0x800, 0xD7FF, 0xE000, 0xFFFF, 0xD800, 0xDC00, 0xDBFF, 0xDFFF})},
        Utf8Case{"lead bytes that begin no form", "\xC0\xC1\xF5\xF8\xFE",
                 Units({0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD})},
        Utf8Case{"four-byte form cut before its last byte",
                 "\xF3\xA0\x80"
                 "\xE4\xB8\xAD",
                 Units({0xFFFD, 0x4E2D})},
        Utf8Case{"cut short at the end", "\xE4\xB8", Units({0xFFFD})},
        Utf8Case{"cut short before ASCII",
                 "\xF0\x9F\x98"
                 "A",
                 Units({0xFFFD, 'A'})},
        Utf8Case{"byte FF", "\xFF", Units({0xFFFD})},
        Utf8Case{"faults between long ASCII runs",
                 "abcdefghij\xFF"
                 "klmnopqrstu\xE4\xB8"
                 "vwxyzABCDEFG\xC3\xA9HIJKLMNOPQRS\x80",
                 L"abcdefghij\xFFFDklmnopqrstu\xFFFDvwxyzABCDEFG\xE9HIJKLMNOPQRS\xFFFD"},
        Utf8Case{"zero bytes are characters", std::string("ab\0cdefghijk\0", 13),
                 std::wstring(L"ab\0cdefghijk\0", 13)}));

struct Utf16Case {
  const char* what;
  std::wstring units;
  std::string bytes;
};

void PrintTo(const Utf16Case& c, std::ostream* os) {
  *os << c.what;
}

class Utf8Encoding : public ::testing::TestWithParam<Utf16Case> {};

// Each unit that cannot be encoded gives EF BF BD, and its neighbours are kept: D83D followed by
// 'b' becomes those three bytes and then "b".
TEST_P(Utf8Encoding, GivesBytesWithReplacementForLoneSurrogates) {
  EXPECT_EQ(GetParam().bytes, Encode(CP_UTF8, GetParam().units)) << GetParam().what;
}

// The last row needs a wchar_t wider than 16 bits: 0x110000 lies just above the last code point,
// U+10FFFF, and must be replaced rather than cut down to its low bits.
INSTANTIATE_TEST_SUITE_P(
    Table,
    Utf8Encoding,
    ::testing::Values(Utf16Case{"ascii", L"Az", "Az"},
                      Utf16Case{"BMP", Units({0xE9, 0x4E2D}), "\xC3\xA9\xE4\xB8\xAD"},
                      Utf16Case{"surrogate pair", Units({0xD83D, 0xDE00}), "\xF0\x9F\x98\x80"},
                      Utf16Case{"lone high surrogate at the end", Units({'a', 0xD83D}),
                                "a\xEF\xBF\xBD"},
                      Utf16Case{"high surrogate before a letter", Units({0xD83D, 'b'}),
                                "\xEF\xBF\xBD"
                                "b"},
                      Utf16Case{"lone low surrogate", Units({0xDE00, 'c'}),
                                "\xEF\xBF\xBD"
                                "c"},
                      Utf16Case{"lone surrogates between long ASCII runs",
                                L"abcdefghij\xD800klmnopqrstu\xDC00vwxyzABCDEFGH",
                                "abcdefghij\xEF\xBF\xBDklmnopqrstu\xEF\xBF\xBDvwxyzABCDEFGH"},
                      Utf16Case{"not a UTF-16 unit", Units({'a', 0x110000, 'b'}),
                                "a\xEF\xBF\xBD"
                                "b"}));

TEST(Utf8Conversion, RoundTripsTextInsideAndOutsideTheBmp) {
  // DBFF DFFF is the pair for U+10FFFF, the highest code point.
  const std::wstring text = Units({'Q', 0x4E2D, 0xFF21, 0xD83D, 0xDE00, 0xDBFF, 0xDFFF, 0x7F});
  EXPECT_EQ(text, Decode(CP_UTF8, Encode(CP_UTF8, text)));
  EXPECT_EQ(text, kel::win32::Utf8ToUtf16(kel::win32::Utf16ToUtf8(text)));
}

TEST(Utf8Conversion, LongRandomTextRoundTripsAndMeasuresWhatItWrites) {
  // The fixed seed repeats the same text on every run, so a failure can be reproduced.
  std::mt19937 rng(5);
  std::wstring text;
  while (text.size() < 20000) {
    switch (rng() % 5) {
      case 0:
        // Runs of 0 to 39 equal letters, so the other characters fall at varying places among
        // ASCII.
        text.append(rng() % 40, static_cast<wchar_t>('a' + rng() % 26));
        break;
      case 1:
        // 0x80 to 0x7FF, the units that take two bytes.
        text.push_back(static_cast<wchar_t>(0x80 + rng() % 0x780));
        break;
      case 2:
        // 0x800 to 0xD7FF, three bytes each, ending just below the surrogates. A lone surrogate
        // would come back as U+FFFD and break the round trip.
        text.push_back(static_cast<wchar_t>(0x800 + rng() % 0xD000));
        break;
      case 3:
        // 0xE000 to 0xFFFF, the three-byte units above the surrogates.
        text.push_back(static_cast<wchar_t>(0xE000 + rng() % 0x2000));
        break;
      default:
        // A high surrogate is always followed by a low one, so each pair is one four-byte
        // character.
        text.push_back(static_cast<wchar_t>(0xD800 + rng() % 0x400));
        text.push_back(static_cast<wchar_t>(0xDC00 + rng() % 0x400));
    }
  }
  const std::string bytes = Encode(CP_UTF8, text);
  EXPECT_EQ(text, Decode(CP_UTF8, bytes));
  EXPECT_EQ(bytes, kel::win32::Utf16ToUtf8(text));
  EXPECT_EQ(text, kel::win32::Utf8ToUtf16(bytes));
}

TEST(Utf8Conversion, WritesOnlyTheConvertedUnitsAndNothingWhenTheyDoNotFit) {
  // 1 + 3 + 4 + 1 = 9 bytes, which become 1 + 1 + 2 + 1 = 5 units.
  const std::string bytes = "a\xE4\xB8\xAD\xF0\x9F\x98\x80z";  // 5 units
  std::wstring wide(8, L'#');
  EXPECT_EQ(5, MultiByteToWideChar(CP_UTF8, 0, bytes.data(), 9, &wide[0], 8));
  // With an explicit length no terminator is added, so the sixth place still holds '#'.
  EXPECT_EQ(Units({'a', 0x4E2D, 0xD83D, 0xDE00, 'z', '#', '#', '#'}), wide);
  wide.assign(8, L'#');
  SetLastError(0);
  // Room for 4 is one unit short. The call must fail without leaving the part that would have
  // fitted.
  EXPECT_EQ(0, MultiByteToWideChar(CP_UTF8, 0, bytes.data(), 9, &wide[0], 4));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER), GetLastError());
  EXPECT_EQ(std::wstring(8, L'#'), wide);
  // Two good letters come before the bad byte, yet neither may reach the buffer.
  EXPECT_EQ(0,
            MultiByteToWideChar(CP_UTF8, 0x8 /* MB_ERR_INVALID_CHARS */, "ab\xFF", 3, &wide[0], 8));
  EXPECT_EQ(std::wstring(8, L'#'), wide);

  const std::wstring text = Units({'a', 0x4E2D, 0xD83D, 0xDE00, 'z'});  // 9 bytes
  std::string narrow(12, '#');
  EXPECT_EQ(9, WideCharToMultiByte(CP_UTF8, 0, text.data(), 5, &narrow[0], 12, nullptr, nullptr));
  EXPECT_EQ(bytes + "###", narrow);
  narrow.assign(12, '#');
  SetLastError(0);
  // One byte short of the 9 needed, the same check in the other direction.
  EXPECT_EQ(0, WideCharToMultiByte(CP_UTF8, 0, text.data(), 5, &narrow[0], 8, nullptr, nullptr));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER), GetLastError());
  EXPECT_EQ(std::string(12, '#'), narrow);
  EXPECT_EQ(
      0, WideCharToMultiByte(CP_UTF8, 0x80 /* WC_ERR_INVALID_CHARS */, Units({'a', 0xD800}).c_str(),
                             2, &narrow[0], 12, nullptr, nullptr));
  EXPECT_EQ(static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION), GetLastError());
  EXPECT_EQ(std::string(12, '#'), narrow);
}

TEST(Utf8Conversion, MinusOneLengthCountsTheTerminatingZero) {
  // Three letters and the zero make 4, both when measuring and when writing.
  EXPECT_EQ(4, MultiByteToWideChar(CP_UTF8, 0, "abc", -1, nullptr, 0));
  wchar_t wide[4];
  ASSERT_EQ(4, MultiByteToWideChar(CP_UTF8, 0, "abc", -1, wide, 4));
  // Building a string from the bare array works only because the zero was converted too.
  EXPECT_EQ(std::wstring(L"abc"), std::wstring(wide));
  EXPECT_EQ(4, WideCharToMultiByte(CP_UTF8, 0, L"abc", -1, nullptr, 0, nullptr, nullptr));
}

TEST(Utf8Conversion, RefusesBadArgumentsWithTheWindowsErrors) {
  wchar_t small[2];
  SetLastError(0);
  EXPECT_EQ(0, MultiByteToWideChar(CP_UTF8, 0, "abc", 3, small, 2));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER), GetLastError());

  EXPECT_EQ(0, MultiByteToWideChar(CP_UTF8, 0, nullptr, 3, nullptr, 0));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
  // A length of 0 is an error, not an empty conversion. The return value is 0 either way, so the
  // last error is what tells the caller.
  EXPECT_EQ(0, MultiByteToWideChar(CP_UTF8, 0, "abc", 0, nullptr, 0));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());

  EXPECT_EQ(0,
            MultiByteToWideChar(CP_UTF8, 0x8 /* MB_ERR_INVALID_CHARS */, "a\xFF", 2, nullptr, 0));
  EXPECT_EQ(static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION), GetLastError());

  BOOL used = FALSE;
  // UTF-8 can encode every character, so asking whether a default character was used is refused.
  EXPECT_EQ(0, WideCharToMultiByte(CP_UTF8, 0, L"a", 1, nullptr, 0, nullptr, &used));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());

  EXPECT_EQ(0, MultiByteToWideChar(12345, 0, "a", 1, nullptr, 0));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
}

// The ANSI code page is a process setting; each test puts back the default.
class AnsiCodePage : public ::testing::Test {
 protected:
  // FollowsTheSettingAndRefusesUnknownCodePages leaves 1252 behind; without this, a later test
  // expecting 936 would fail.
  void TearDown() override { ASSERT_TRUE(kel::win32::SetAnsiCodePage(936)); }
};

TEST_F(AnsiCodePage, DefaultsTo936AndRoundTripsChineseText) {
  EXPECT_EQ(936u, GetACP());
  const std::wstring text = Units({0x4E2D, 0x6587, ' ', 'O', 'K', 0xE9});
  // Starts as TRUE so that the FALSE expected below must have been written by the call.
  BOOL used = TRUE;
  const std::string bytes = Encode(CP_ACP, text, &used);
  // The accented letter takes two bytes here, A8 A6, as each Chinese character does; the space and
  // "OK" stay single bytes.
  EXPECT_EQ(std::string("\xD6\xD0\xCE\xC4 OK\xA8\xA6"), bytes);
  EXPECT_FALSE(used);
  EXPECT_EQ(text, Decode(CP_ACP, bytes));
  EXPECT_EQ(text, Decode(936, bytes));
}

TEST_F(AnsiCodePage, CharacterItCannotHoldBecomesTheDefaultCharacter) {
  BOOL used = FALSE;
  // Thai ko kai, and a character outside the BMP (one "?" for its surrogate pair).
  EXPECT_EQ("a?b?c", Encode(CP_ACP, Units({'a', 0x0E01, 'b', 0xD83D, 0xDE00, 'c'}), &used));
  EXPECT_TRUE(used);
  used = FALSE;
  // The caller's own default character takes the place of "?".
  EXPECT_EQ("x*", Encode(CP_ACP, Units({'x', 0x0E01}), &used, "*"));
  EXPECT_TRUE(used);
  // A lone surrogate cannot be encoded either.
  EXPECT_EQ("?z", Encode(CP_ACP, Units({0xDC00, 'z'})));
}

TEST_F(AnsiCodePage, BytesThatDoNotDecodeBecomeReplacementCharacters) {
  // A lead byte before a line feed: the line feed survives.
  EXPECT_EQ(Units({0xFFFD, '\n', 'A'}), Decode(CP_ACP, "\x81\nA"));
  // A lead byte cut off at the end.
  EXPECT_EQ(Units({'A', 0xFFFD}), Decode(CP_ACP, "A\xD6"));
  // The same cut-off lead byte that was replaced above makes the whole call fail under the strict
  // flag.
  EXPECT_EQ(0, MultiByteToWideChar(CP_ACP, 0x8 /* MB_ERR_INVALID_CHARS */, "A\xD6", 2, nullptr, 0));
  EXPECT_EQ(static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION), GetLastError());
}

TEST_F(AnsiCodePage, FollowsTheSettingAndRefusesUnknownCodePages) {
  ASSERT_TRUE(kel::win32::SetAnsiCodePage(1252));
  EXPECT_EQ(1252u, GetACP());
  // One byte under 1252, where code page 936 needed two, so the new setting is really in use.
  EXPECT_EQ("\xE9", Encode(CP_ACP, Units({0xE9})));
  EXPECT_EQ("\xE9", Encode(CP_THREAD_ACP, Units({0xE9})));
  EXPECT_FALSE(kel::win32::SetAnsiCodePage(54321));
  // CP_ACP stands for the current setting and is no page of its own, so it cannot be the setting.
  // Neither refusal may disturb the 1252 already in place.
  EXPECT_FALSE(kel::win32::SetAnsiCodePage(CP_ACP));
  EXPECT_EQ(1252u, GetACP());
}

TEST(NativePath, IsTheUtf8FormWithBackslashesKept) {
  // The backslash stays an ordinary character and is not turned into a separator; only the
  // encoding changes.
  EXPECT_EQ("/tmp/a\\b/\xE4\xB8\xAD",
            kel::win32::NativePath(
                Units({'/', 't', 'm', 'p', '/', 'a', '\\', 'b', '/', 0x4E2D}).c_str()));
  // A null path gives an empty string.
  EXPECT_EQ("", kel::win32::NativePath(nullptr));
}

}  // namespace
