// Text conversion, XML escaping, full-width folding, the key-value list and CAutoBuffer.

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "platform/win32/control/Win32Control.h"
#include "toolkit/AutoBuffer.h"
#include "toolkit/KeyValueList.h"
#include "toolkit/TextConv.h"
#include "win32/WinText.h"

namespace {

// Builds a wide string from code unit numbers, so that lone surrogates and values such as 0xFFFF
// can be written as plainly as letters. A value above 0xFFFF is not split: callers give both
// halves of a surrogate pair themselves.
std::wstring Units(std::initializer_list<unsigned> units) {
  std::wstring out;
  for (unsigned u : units)
    out.push_back(static_cast<wchar_t>(u));
  return out;
}

// Null counts as empty text in the pointer overloads, so callers need no check of their own.
TEST(TextConversion, NullAndEmptyGiveEmptyText) {
  EXPECT_EQ("", WideToUtf8(nullptr));
  EXPECT_EQ("", WideToUtf8(L""));
  EXPECT_EQ(L"", Utf8ToWide(nullptr));
  EXPECT_EQ(L"", Utf8ToWide(""));
  EXPECT_EQ(L"", Utf8StringToWide(std::string()));
}

// Both decoders must undo the encoder exactly. The six units become 14 bytes: one for Q, three for
// each of the next three characters, and four for the surrogate pair, which has to be joined
// before it is encoded.
TEST(TextConversion, RoundTripsBmpAndSurrogatePairs) {
  // U+4E2D U+6587, full-width A, and U+1F600 as its surrogate pair.
  const std::wstring text = Units({'Q', 0x4E2D, 0x6587, 0xFF21, 0xD83D, 0xDE00});
  const std::string utf8 = "Q\xE4\xB8\xAD\xE6\x96\x87\xEF\xBC\xA1\xF0\x9F\x98\x80";
  EXPECT_EQ(utf8, WideToUtf8(text.c_str()));
  EXPECT_EQ(text, Utf8ToWide(utf8.c_str()));
  EXPECT_EQ(text, Utf8StringToWide(utf8));
}

TEST(TextConversion, IllFormedInputBecomesReplacementCharacters) {
  // The literal is split because a hex escape takes in each hex digit after it: written as one
  // piece, the b would become part of the escape.
  EXPECT_EQ(Units({'a', 0xFFFD, 'b'}), Utf8ToWide("a\xFF"
                                                  "b"));
  // E4 announces three bytes and B8 is a valid second one, so the two together give one U+FFFD.
  // The c that breaks the sequence is kept.
  EXPECT_EQ(Units({0xFFFD, 'c'}), Utf8ToWide("\xE4\xB8"
                                             "c"));
  // After ED the second byte may be at most 9F, so A0 does not belong to it. ED, A0 and 80
  // therefore fail one by one and give three replacements.
  EXPECT_EQ(Units({0xFFFD, 0xFFFD, 0xFFFD}), Utf8ToWide("\xED\xA0\x80"));  // encoded surrogate
  EXPECT_EQ("x\xEF\xBF\xBD", WideToUtf8(Units({'x', 0xD800}).c_str()));    // lone surrogate
}

// Each ill-formed subpart (a byte that starts nothing, or a lead byte with the
// continuation bytes that were right so far) becomes one U+FFFD; the bytes after it are
// read afresh. Placed at every offset of a run of ASCII, so that each case also meets the
// eight-byte ASCII steps at both of its ends.
TEST(TextConversion, DecodesEachFormAndIllFormedSubpartAtEveryPlace) {
  struct Case {
    const char* utf8;
    std::wstring units;
  };
  // The well-formed rows sit at the edges of the encoded lengths and of the surrogate gap: 7F is
  // the last one-byte form, C2 80 the first of two bytes, E0 A0 80 the first of three, and F0 90
  // 80 80 the first that needs a surrogate pair.
  const Case cases[] = {
      {"\x7F", Units({0x7F})},
      {"\xC2\x80", Units({0x80})},
      {"\xDF\xBF", Units({0x7FF})},
      {"\xE0\xA0\x80", Units({0x800})},
      {"\xEF\xBF\xBF", Units({0xFFFF})},
      {"\xED\x9F\xBF", Units({0xD7FF})},
      {"\xEE\x80\x80", Units({0xE000})},
      {"\xF0\x90\x80\x80", Units({0xD800, 0xDC00})},
      {"\xF4\x8F\xBF\xBF", Units({0xDBFF, 0xDFFF})},
      {"\xF0\x9F\x98\x80", Units({0xD83D, 0xDE00})},
      // Overlong forms.
      {"\xC0\xAF", Units({0xFFFD, 0xFFFD})},
      {"\xC1\xBF", Units({0xFFFD, 0xFFFD})},
      {"\xE0\x9F\xBF", Units({0xFFFD, 0xFFFD, 0xFFFD})},
      {"\xF0\x8F\xBF\xBF", Units({0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD})},
      // Encoded surrogates and what lies above U+10FFFF.
      {"\xED\xA0\x80", Units({0xFFFD, 0xFFFD, 0xFFFD})},
      {"\xED\xBF\xBF", Units({0xFFFD, 0xFFFD, 0xFFFD})},
      {"\xF4\x90\x80\x80", Units({0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD})},
      {"\xF5\x80", Units({0xFFFD, 0xFFFD})},
      {"\xFE\xFF", Units({0xFFFD, 0xFFFD})},
      // Stray continuation bytes and sequences cut short, at the end or by another byte.
      {"\x80", Units({0xFFFD})},
      {"\xBF\x80", Units({0xFFFD, 0xFFFD})},
      {"\xC3", Units({0xFFFD})},
      {"\xE4\xB8", Units({0xFFFD})},
      {"\xF0\x9F\x98", Units({0xFFFD})},
      {"\xE4Z", Units({0xFFFD, 'Z'})},
      {"\xF0\x9F\xC3\xA9", Units({0xFFFD, 0xE9})},
      {"\xC3\xC3\xA9", Units({0xFFFD, 0xE9})},
      {"\xE4\xB8\xAD\xE4\xB8", Units({0x4E2D, 0xFFFD})},
  };
  for (const Case& c : cases) {
    // Zero to seven letters put the sequence at each offset of an eight-byte step; eight and nine
    // put it behind a full step.
    for (size_t before = 0; before <= 9; ++before) {
      // With nothing after it a cut sequence meets the end of the text, with one letter it is
      // broken by a b, and with eight it is followed by a run long enough for a whole step.
      for (size_t after : {size_t{0}, size_t{1}, size_t{8}}) {
        const std::string utf8 = std::string(before, 'a') + c.utf8 + std::string(after, 'b');
        const std::wstring units = std::wstring(before, L'a') + c.units + std::wstring(after, L'b');
        // The case number in the message comes from pointer arithmetic, so c has to stay a
        // reference into the array; a copy would have an unrelated address.
        EXPECT_EQ(units, Utf8ToWide(utf8.c_str()))
            << "case " << &c - cases << " with " << before << " before, " << after << " after";
      }
    }
  }
}

// Utf8ToWide and the code-page conversion decode alike, whatever the bytes: every byte
// value at each place of short texts, and long mixed texts.
TEST(TextConversion, Utf8ToWideAgreesWithTheCodePageConversion) {
  // The code-page call gets a length while Utf8ToWide stops at the first zero, so the texts given
  // to this check must not contain a zero byte. A failed ASSERT inside the lambda leaves the
  // lambda alone, and the loops go on to the next text.
  auto check = [](const std::string& utf8) {
    const std::wstring expected = CodePageToWide(CP_UTF8, utf8.data(), utf8.size());
    ASSERT_EQ(expected, Utf8ToWide(utf8.c_str())) << testing::PrintToString(utf8);
  };
  const std::string pieces[] = {"\xE4\xB8\xAD", "\xF0\x9F\x98\x80", "\xC3\xA9", "abcdefgh"};
  // Starts at 1 because a zero byte would end the text for one of the two decoders and not for the
  // other.
  for (int b = 1; b < 256; ++b) {
    for (const std::string& piece : pieces) {
      for (size_t at = 0; at <= 9; ++at) {
        std::string text = std::string(at, 'x') + piece + piece;
        // The byte lands behind the first byte of the piece and so splits a multi-byte sequence.
        // With at = 2 and the first piece, the text is x x E4, the byte, B8 AD, then the piece
        // again whole.
        text.insert(at + 1, 1, static_cast<char>(b));
        check(text);
        // Undoes the insertion, so that the second variant starts from the whole text and replaces
        // the lead byte, leaving its continuation bytes stray.
        text.erase(at + 1, 1);
        text[at] = static_cast<char>(b);
        check(text);
      }
    }
  }
  // A fixed pseudo-random mix of every byte value, ASCII runs and well-formed sequences.
  uint32_t seed = 12345;
  // The seed is fixed and unsigned arithmetic wraps, so each run checks the same texts. The upper
  // 16 bits are used because the low bits of such a generator repeat after short periods.
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 16;
  };
  for (int round = 0; round < 200; ++round) {
    std::string text;
    while (text.size() < 300) {
      // Values 0 to 3 append a piece, 4 appends one byte from 1 to 255, and 5 to 7 append f, g or
      // h. Half of the choices are thus whole pieces, and random bytes are rare enough to leave
      // well-formed stretches between them.
      const uint32_t pick = next() % 8;
      if (pick < 4)
        text += pieces[pick];
      else if (pick == 4)
        text += static_cast<char>(1 + next() % 255);
      else
        text += static_cast<char>('a' + pick);
    }
    check(text);
  }
}

TEST(TextConversion, ByteStringConvertsUpToItsFirstZero) {
  // The length 5 is needed to get the zero and the cd into the string at all; without it the
  // constructor would stop at the zero and the test would prove nothing.
  EXPECT_EQ(L"ab", Utf8StringToWide(std::string("ab\0cd", 5)));
}

// The ANSI conversions follow the host's code page; each test leaves the default.
class AnsiConversion : public ::testing::Test {
 protected:
  // The code page outlives a test, so it is set back here even when an assertion ended the test
  // early. Otherwise a test that runs later would convert with the wrong page.
  void TearDown() override { ASSERT_TRUE(kel::win32::SetAnsiCodePage(936)); }
};

TEST_F(AnsiConversion, RoundTripsChineseTextThroughTheDefaultCodePage) {
  const std::wstring text = Units({'a', 0x4E2D, 0x6587, 0x3002});
  // In this code page a Chinese character or its full stop takes two bytes, so four units become
  // seven bytes.
  const std::string bytes = "a\xD6\xD0\xCE\xC4\xA1\xA3";
  EXPECT_EQ(bytes, WideToAnsi(text.c_str()));
  EXPECT_EQ(text, AnsiToWide(bytes.c_str()));
  EXPECT_EQ("", WideToAnsi(nullptr));
  EXPECT_EQ("", WideToAnsi(L""));
  EXPECT_EQ(L"", AnsiToWide(nullptr));
  EXPECT_EQ(L"", AnsiToWide(""));
}

TEST_F(AnsiConversion, WhatTheCodePageCannotCarryBecomesAPlaceholder) {
  // A Thai letter and a character outside the BMP (one "?" for its surrogate pair).
  EXPECT_EQ("x?y?z", WideToAnsi(Units({'x', 0x0E01, 'y', 0xD83D, 0xDE00, 'z'}).c_str()));
  // A lead byte cut short, and one before a byte that cannot follow it.
  EXPECT_EQ(Units({'A', 0xFFFD}), AnsiToWide("A\xD6"));
  // The exclamation mark must not be swallowed as the second half of a character: the lead byte is
  // replaced alone and the mark is read afresh.
  EXPECT_EQ(Units({0xFFFD, '!'}), AnsiToWide("\xD6!"));
}

TEST_F(AnsiConversion, FollowsTheHostCodePage) {
  ASSERT_TRUE(kel::win32::SetAnsiCodePage(1252));
  // The same functions now read each byte as one character: 80 is the euro sign here, whereas page
  // 936 has no such reading of E9 80. The Chinese character has no place in this page and turns
  // into a question mark.
  EXPECT_EQ(Units({0xE9, 0x20AC}), AnsiToWide("\xE9\x80"));
  EXPECT_EQ("\xE9?", WideToAnsi(Units({0xE9, 0x4E2D}).c_str()));
}

// Text that already looks escaped is escaped again, so &amp; becomes &amp;amp;. If the ampersand
// were handled after the others, the one in a fresh &lt; would be escaped too and < would end up
// as &amp;lt;.
TEST(XmlEscaping, EscapesAmpersandFirstAndLeavesTheApostrophe) {
  EXPECT_EQ(L"&lt;&amp;&gt;", XmlEscape(L"<&>"));
  EXPECT_EQ(L"it's &quot;x&quot; &amp;amp;", XmlEscape(L"it's \"x\" &amp;"));
  EXPECT_EQ(L"", XmlEscape(nullptr));
  // The UTF-8 variant works on bytes, and the three bytes of the Chinese character must come
  // through unchanged between the replacements.
  EXPECT_EQ("a&lt;\xE4\xB8\xAD'&quot;", XmlEscapeUtf8("a<\xE4\xB8\xAD'\""));
  EXPECT_EQ("", XmlEscapeUtf8(nullptr));
}

TEST(XmlEscaping, EscapeReplacesItsFourCharactersAtAnyPlaceAndNothingElse) {
  struct Case {
    const wchar_t* text;
    const wchar_t* escaped;
  };
  const Case cases[] = {
      {L"", L""},
      {L"plain text \x4E2D", L"plain text \x4E2D"},
      // Every ASCII neighbour of the four (and the apostrophe) stays.
      {L"!#$%'()=;?@[]", L"!#$%'()=;?@[]"},
      {L"<", L"&lt;"},
      {L"ab>", L"ab&gt;"},
      {L"\"ab", L"&quot;ab"},
      {L"a&b", L"a&amp;b"},
      {L"&&", L"&amp;&amp;"},
      {L"x=\"1\">y</x>", L"x=&quot;1&quot;&gt;y&lt;/x&gt;"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.escaped, XmlEscape(c.text)) << WideToUtf8(c.text);
}

// Handling &amp; last means that the ampersand it yields is not read as the start of another
// entity: &amp;quot; gives &quot; and not a quotation mark. Numeric references and other names
// stay as text. &apos; is accepted although the escaping side does not produce it.
TEST(XmlEscaping, UnescapesFiveEntitiesWithAmpersandLast) {
  EXPECT_EQ(L"\"<>'&", XmlUnescape(L"&quot;&lt;&gt;&apos;&amp;"));
  EXPECT_EQ(L"&quot;", XmlUnescape(L"&amp;quot;"));
  EXPECT_EQ(L"&lt;", XmlUnescape(L"&amp;lt;"));
  EXPECT_EQ(L"&#60;&nbsp;", XmlUnescape(L"&#60;&nbsp;"));
  EXPECT_EQ(L"", XmlUnescape(nullptr));
}

TEST(XmlEscaping, UnescapeLeavesBrokenAndUnknownEntitiesAsTheyAre) {
  struct Case {
    const wchar_t* text;
    const wchar_t* unescaped;
  };
  // An ampersand that starts no entity must not hide one that follows it: in &&lt;; the first
  // stays, &lt; becomes < and the last semicolon stays, giving &<;. Names match by exact case, and
  // the semicolon is required.
  const Case cases[] = {
      {L"&", L"&"},
      {L"a&", L"a&"},
      {L"&lt", L"&lt"},
      {L"&LT;&Amp;", L"&LT;&Amp;"},
      {L"&&lt;;", L"&<;"},
      {L"&amp;amp;", L"&amp;"},
      {L"&amp;&amp;", L"&&"},
      {L"&am&amp;p;", L"&am&p;"},
      {L"&quot&quot;", L"&quot\""},
      {L"x&apos;y&apos", L"x'y&apos"},
      {L"&gt;&gt;&gt;", L">>>"},
      {L"plain text", L"plain text"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.unescaped, XmlUnescape(c.text)) << WideToUtf8(c.text);
}

TEST(XmlEscaping, EscapeAndUnescapeCarryUnitsOutsideAsciiUntouched) {
  // A surrogate pair, a lone low surrogate and U+FFFF stand next to the special characters,
  // because escaping works by unit and must not validate or repair the text.
  const std::wstring text = Units({0x4E2D, '<', 0xD83D, 0xDE00, '&', 0xDC00, 0xFFFF, '"', 0x1});
  const std::wstring escaped =
      Units({0x4E2D, '&',    'l',    't', ';', 0xD83D, 0xDE00, '&', 'a', 'm', 'p',
             ';',    0xDC00, 0xFFFF, '&', 'q', 'u',    'o',    't', ';', 0x1});
  EXPECT_EQ(escaped, XmlEscape(text.c_str()));
  EXPECT_EQ(text, XmlUnescape(escaped.c_str()));
  // Long text: every special character is replaced wherever it stands.
  std::wstring longText;
  std::wstring longEscaped;
  // Each round adds 8 units to the plain text and 23 to the escaped one, so 40,000 units grow to
  // 115,000. This exercises a result far larger than its input.
  for (int i = 0; i < 5000; ++i) {
    longText += L"ab<c>&\"'";
    longEscaped += L"ab&lt;c&gt;&amp;&quot;'";
  }
  EXPECT_EQ(longEscaped, XmlEscape(longText.c_str()));
  EXPECT_EQ(longText, XmlUnescape(longEscaped.c_str()));
}

// Folding happens in place and takes 0xFEE0 off the units from FF01 to FF5E, so FF21 becomes 41,
// the letter A. FF00 and FF5F lie just outside that range and stay; the ideographic space needs
// its own rule.
TEST(FullWidthFolding, FoldsTheFullWidthBlockAndIdeographicSpaceOnly) {
  std::wstring text =
      Units({0xFF21, 0xFF41, 0xFF10, 0x3000, 0xFF01, 0xFF5E, 0xFF00, 0xFF5F, 0x4E2D, 'z'});
  FullWidthToHalfWidth(text);
  EXPECT_EQ(Units({'A', 'a', '0', ' ', '!', '~', 0xFF00, 0xFF5F, 0x4E2D, 'z'}), text);
}

// One row of the parsing table: the expected answer of Parse and the whole map it must leave
// behind, so that surplus pairs fail as well as absent ones.
struct ListCase {
  const char* what;
  const char* text;
  bool parsed;
  std::map<std::string, std::string> pairs;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ListCase. Without it a failing row would be shown as raw bytes.
void PrintTo(const ListCase& c, std::ostream* os) {
  *os << c.what;
}

class KeyValueListParsing : public ::testing::TestWithParam<ListCase> {};

// Parse has to run before pairs is compared, since it is the call under test that fills the map.
TEST_P(KeyValueListParsing, GivesThePairsOfEachToken) {
  CKeyValueList list(GetParam().text);
  EXPECT_EQ(GetParam().parsed, list.Parse()) << GetParam().text;
  EXPECT_EQ(GetParam().pairs, list.pairs) << GetParam().text;
}

// A token that holds both characters is split at each of them: a:b=c gives a with b=c, and also
// a:b with c. A token with neither adds no pair, yet parsing still succeeds; false is the answer
// for empty text.
INSTANTIATE_TEST_SUITE_P(
    Table,
    KeyValueListParsing,
    ::testing::Values(ListCase{"identity with both separators",
                               "uid:123;tel=+8613800000000",
                               true,
                               {{"uid", "123"}, {"tel", "+8613800000000"}}},
                      ListCase{"leading doubled and trailing separators",
                               ";;uid:1;;tel:2;",
                               true,
                               {{"uid", "1"}, {"tel", "2"}}},
                      ListCase{"colon before equals", "a:b=c", true, {{"a", "b=c"}, {"a:b", "c"}}},
                      ListCase{"equals before colon", "a=b:c", true, {{"a", "b:c"}, {"a=b", "c"}}},
                      ListCase{"token without either character", "plain", true, {}},
                      ListCase{"later value wins", "k:1;k:2", true, {{"k", "2"}}},
                      ListCase{"empty value and empty key", "k:;:v", true, {{"k", ""}, {"", "v"}}},
                      ListCase{"empty text", "", false, {}}));

TEST(KeyValueList, NullTextIsEmptyAndParsesToNothing) {
  CKeyValueList list(nullptr);
  EXPECT_EQ("", list.text);
  EXPECT_FALSE(list.Parse());
  std::string out = "kept";
  EXPECT_FALSE(list.GetValue("tel", out));
  EXPECT_FALSE(list.GetValue(nullptr, out));
  EXPECT_EQ("kept", out);
}

// No Parse call comes first, so GetValue must find the pair by itself. A failed lookup leaves the
// output as it was, which lets callers put a default there beforehand.
TEST(KeyValueList, GetValueIsCaseSensitiveAndLeavesOutputWhenMissing) {
  CKeyValueList list("uid:7");
  std::string out = "kept";
  EXPECT_FALSE(list.GetValue("UID", out));
  EXPECT_EQ("kept", out);
  EXPECT_TRUE(list.GetValue("uid", out));
  EXPECT_EQ("7", out);
}

// Keeping the last eleven bytes strips a country prefix of whatever form: +8613800000000 has 14
// bytes and loses +86, while 008613800000000 has 15 and loses 0086. Values of ten or eleven bytes
// stay whole.
TEST(KeyValueList, GetTelKeepsTheLastElevenBytesOfLongValues) {
  struct Case {
    const char* text;
    const char* tel;
  };
  for (const Case& c :
       {Case{"tel:1380000000", "1380000000"}, Case{"tel:13800000000", "13800000000"},
        Case{"uid:1;tel=+8613800000000", "13800000000"},
        Case{"tel:008613800000000", "13800000000"}}) {
    std::string out;
    EXPECT_TRUE(CKeyValueList(c.text).GetTel(out)) << c.text;
    EXPECT_EQ(c.tel, out) << c.text;
  }
  std::string out;
  EXPECT_FALSE(CKeyValueList("uid:1").GetTel(out));
  EXPECT_EQ("", out);
}

TEST(AutoBuffer, AllocOfZeroEmptiesTheBufferAndAnswersFalse) {
  CAutoBuffer buffer;
  EXPECT_EQ(0u, buffer.size);
  EXPECT_EQ(nullptr, buffer.data);
  ASSERT_TRUE(buffer.Alloc(4));
  // False here does not mean that the old contents are still there: the four-byte block is gone,
  // so a caller must not go on using an earlier data pointer.
  EXPECT_FALSE(buffer.Alloc(0));
  EXPECT_EQ(0u, buffer.size);
  EXPECT_EQ(nullptr, buffer.data);
  std::string out = "old";
  // ToString replaces the old text even when the buffer is empty, unlike the lookups above, which
  // leave their output alone.
  buffer.ToString(out);
  EXPECT_EQ("", out);
}

// Asking again for the same size reuses the block, but its contents do not survive, so Alloc
// cannot be used to keep data.
TEST(AutoBuffer, SameSizeKeepsTheBlockAndZeroFillsItAgain) {
  CAutoBuffer buffer;
  ASSERT_TRUE(buffer.Alloc(16));
  uint8_t* block = buffer.data;
  for (uint32_t i = 0; i < 16; ++i)
    EXPECT_EQ(0, buffer.data[i]);
  // Dirties one byte, so that the zero found after the second Alloc proves a new fill and not a
  // leftover from the first.
  buffer.data[3] = 'x';
  ASSERT_TRUE(buffer.Alloc(16));
  EXPECT_EQ(block, buffer.data);
  EXPECT_EQ(0, buffer.data[3]);

  ASSERT_TRUE(buffer.Alloc(5));
  EXPECT_EQ(5u, buffer.size);
  // The zeros inside the data show that ToString goes by size and does not stop at the first zero.
  std::memcpy(buffer.data, "a\0b\0c", 5);
  std::string out;
  buffer.ToString(out);
  EXPECT_EQ(std::string("a\0b\0c", 5), out);
  buffer.Release();
  EXPECT_EQ(0u, buffer.size);
  EXPECT_EQ(nullptr, buffer.data);
}

// The members are open, so a caller may hand over a block by setting data and size together;
// ToString reads size bytes from data. The block is made with new[], and the Release before it
// shows that an empty buffer may be released.
TEST(AutoBuffer, TakesOverABlockHandedToIt) {
  CAutoBuffer buffer;
  buffer.Release();
  buffer.data = new uint8_t[3]{'x', 'y', 'z'};
  buffer.size = 3;
  std::string out;
  buffer.ToString(out);
  EXPECT_EQ("xyz", out);
  // Freed by the destructor (the sanitizer reports a leak otherwise).
}

// A zero size writes nothing; every other field ends with its zero inside `size`.
TEST(CopyUtf8FieldTest, CutsAtCharacterBoundaries) {
  // Here size is the whole field with its closing zero, so at most size - 1 bytes of text fit. For
  // ab and a three-byte character in a field of 4, one byte of the character would still fit, so
  // the cut moves back to 2. Six continuation bytes offer no boundary to move back to, and the
  // field is simply filled with three.
  struct Case {
    std::string text;
    size_t size;
    std::string want;
  } cases[] = {
      {"abc", 4, "abc"},
      {"abcd", 4, "abc"},
      {"ab\xE5\xBC\xA0", 4, "ab"},            // 张 would need bytes 2..4
      {"a\xE5\xBC\xA0", 5, "a\xE5\xBC\xA0"},  // fits exactly
      {"\xE5\xBC\xA0\xE5\xBC\xA0", 6, "\xE5\xBC\xA0"},
      {"\x80\x80\x80\x80\x80\x80", 4, "\x80\x80\x80"},  // no character to keep whole
      {"", 1, ""},
  };
  for (const Case& c : cases) {
    // The field is one byte longer than the size passed on, and the extra # must survive, which
    // exposes a write one past the end.
    std::vector<char> field(c.size + 1, '#');
    CopyUtf8Field(field.data(), c.size, c.text);
    EXPECT_EQ(std::string(field.data()), c.want) << c.text.size() << " in " << c.size;
    EXPECT_EQ(field[c.size], '#');
  }
  char untouched = '#';
  // With size 0 there is no room even for the closing zero, so the byte must stay untouched.
  CopyUtf8Field(&untouched, 0, "abc");
  EXPECT_EQ(untouched, '#');
}

}  // namespace
