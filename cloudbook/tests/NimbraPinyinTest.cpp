// Group letters, match kinds with their positions, and the mapping of pinyin positions
// to characters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cloudbook/NimbraPinyin.h"
#include "toolkit/TextConv.h"

namespace {

// Runs tables of names and search texts through the grouping, matching and position-mapping
// functions and compares each result with its row; no host or panel is involved. Positions count
// characters, not bytes, and both ends are included, so the three characters of 李小明 matched whole
// give 0 to 2. A converter keeps the pinyin keys of names between calls, so each successful match
// is repeated without one and must give the same kind.
struct LetterCase {
  const wchar_t* text;
  const wchar_t* letter;
};

TEST(NimbraFirstLetter, GroupsByLetterDigitSymbolAndReading) {
  // Full-width letters count as plain ones, while a leading digit, symbol or space leads to "#",
  // even with a letter after it. Empty text gives an empty result and not "#".
  const LetterCase cases[] = {
      {L"Tom", L"T"},    {L"tom", L"T"},    {L"1abc", L"#"}, {L"@home", L"#"}, {L" x", L"#"},
      {L"ａｂｃ", L"A"}, {L"Ｚｏｅ", L"Z"}, {L"１２", L"#"}, {L"张三", L"Z"},  {L"李四", L"L"},
      {L"王", L"W"},     {L"翟明", L"Z"},  // DI ZHAI: the initial that sorts second
      {L"单田芳", L"D"},                   // CHAN DAN SHAN
      {L"①号", L"#"},                      // row A2
      {L"ぁ", L"#"},                       // outside the rows with readings
      {L"", L""},
  };
  for (const LetterCase& c : cases)
    EXPECT_EQ(GetFirstLetter(CStringW(c.text)).Std(), c.letter) << WideToUtf8(c.text);
}

// Field 0 is the name and 2 the mobile number. For kNimbraMatchNone the last three values are not
// compared.
struct MatchCase {
  const char* name;
  const char* mobile;
  const wchar_t* text;
  int kind;
  int field;
  int start;
  int end;
};

TEST(NimbraMatchContact, KindsAndPositions) {
  // Positions found in the reading are turned into characters: "xiaom" covers 2 to 6 of
  // lixiaoming, where xiao takes 2 to 5 and ming starts at 6, so characters 1 to 2 are marked. In
  // the mobile number they are plain digit positions: "2345" lies at 4 to 7 of 13812345678.
  const MatchCase cases[] = {
      // Whole name or its full pinyin.
      {"李小明", "13812345678", L"李小明", kNimbraMatchWhole, 0, 0, 2},
      {"李小明", "13812345678", L"lixiaoming", kNimbraMatchWhole, 0, 0, 2},
      {"李小明", "13812345678", L"LiXiaoMing", kNimbraMatchWhole, 0, 0, 2},
      {"Tom", "13812345678", L"tom", kNimbraMatchWhole, 0, 0, 2},
      // The initials.
      {"李小明", "13812345678", L"lxm", kNimbraMatchInitials, 0, 0, 2},
      {"李小明", "13812345678", L"ｌｘｍ", kNimbraMatchInitials, 0, 0, 2},
      // Inside the name.
      {"李小明", "13812345678", L"小明", kNimbraMatchInName, 0, 1, 2},
      {"老zhang", "13812345678", L"ZHANG", kNimbraMatchInName, 0, 1, 5},
      // Inside a reading: the pinyin of the second character marks it alone.
      {"李小明", "13812345678", L"xiao", kNimbraMatchInPinyin, 0, 1, 1},
      {"李小明", "13812345678", L"xiaom", kNimbraMatchInPinyin, 0, 1, 2},
      {"李小明", "13812345678", L"aomi", kNimbraMatchInPinyin, 0, 1, 2},
      {"单田芳", "13812345678", L"shantian", kNimbraMatchInPinyin, 0, 0, 1},
      // Inside the initials.
      {"李小明", "13812345678", L"xm", kNimbraMatchInPinyin, 0, 1, 2},
      // The mobile number: three characters at least.
      {"李小明", "13812345678", L"138", kNimbraMatchMobileStart, 2, 0, 2},
      {"李小明", "13812345678", L"2345", kNimbraMatchMobileInside, 2, 4, 7},
      {"李小明", "13812345678", L"38", kNimbraMatchNone, 0, 0, 0},
      {"李小明", "", L"138", kNimbraMatchNone, 0, 0, 0},
      // 候 is tried again as 侯.
      {"侯亮", "13812345678", L"候亮", kNimbraMatchWhole, 0, 0, 1},
      {"侯亮", "13812345678", L"候", kNimbraMatchInName, 0, 0, 0},
      {"李小明", "13812345678", L"王", kNimbraMatchNone, 0, 0, 0},
      {"", "13812345678", L"lxm", kNimbraMatchNone, 0, 0, 0},
  };
  NimbraPinyinConverter converter;
  for (const MatchCase& c : cases) {
    NimbraAddrbookInfo contact;
    contact.name = c.name;
    contact.mobile = c.mobile;
    CStringW text(c.text);
    NimbraMatchInfo out;
    // No match sets -1, so an untouched result can be told from field 0, the name.
    out.matchField = -1;
    const int kind = MatchContact(&converter, &contact, &text, &out);
    const std::string label = std::string(c.name) + " / " + WideToUtf8(c.text);
    EXPECT_EQ(kind, c.kind) << label;
    if (c.kind == kNimbraMatchNone) {
      EXPECT_EQ(out.matchField, -1) << label << ": fields left alone";
      continue;
    }
    EXPECT_EQ(out.matchField, c.field) << label;
    EXPECT_EQ(out.matchStart, c.start) << label;
    EXPECT_EQ(out.matchEnd, c.end) << label;
    // The answer is the same without a converter's kept keys.
    NimbraMatchInfo fresh;
    EXPECT_EQ(MatchContact(nullptr, &contact, &text, &fresh), c.kind) << label;
  }
}

// An empty search text matches nothing rather than everything, and a null contact or text is
// answered with kNimbraMatchNone.
TEST(NimbraMatchContact, NothingToMatch) {
  NimbraAddrbookInfo contact;
  contact.name = "李小明";
  CStringW empty;
  CStringW text(L"lxm");
  NimbraMatchInfo out;
  EXPECT_EQ(MatchContact(nullptr, &contact, &empty, &out), kNimbraMatchNone);
  EXPECT_EQ(MatchContact(nullptr, nullptr, &text, &out), kNimbraMatchNone);
  EXPECT_EQ(MatchContact(nullptr, &contact, nullptr, &out), kNimbraMatchNone);
}

TEST(NimbraPinyinConverter, KeepsAtMostItsLimitOfNames) {
  NimbraPinyinConverter converter;
  // Ten different names against a limit of 3, so the converter has to let some go. Which ones is
  // left open; the lookup after it shows that new keys are still right once names have been
  // dropped.
  converter.SetLimit(3);
  for (int i = 0; i < 10; ++i)
    converter.Keys("name" + std::to_string(i));
  EXPECT_LE(converter.Size(), 3u);
  const NimbraNameKeys& keys = converter.Keys("张三");
  EXPECT_EQ(keys.fullPinyin, L"zhangsan");
  EXPECT_EQ(keys.initials, L"zs");
}

// Holds the length of each character's reading, a range in the joined reading as start and length,
// and the expected first and last character, both included.
struct RangeMapCase {
  std::vector<int32_t> lengths;
  int start;
  int length;
  int charStart;
  int charEnd;
};

TEST(NimbraPinyinRange, MapsReadingPositionsToCharacters) {
  // With lengths 2, 4 and 4, li takes 0 to 1 and xiao 2 to 5. Start 1 with length 3 covers 1 to 3,
  // which touches both, so the result is characters 0 to 1.
  const RangeMapCase cases[] = {
      {{2, 4, 4}, 0, 2, 0, 0},   // "li"
      {{2, 4, 4}, 2, 4, 1, 1},   // "xiao"
      {{2, 4, 4}, 1, 3, 0, 1},   // "ixi"
      {{2, 4, 4}, 6, 4, 2, 2},   // "ming"
      {{2, 4, 4}, 0, 10, 0, 2},  // the whole reading
      {{5}, 1, 3, 0, 0},         // one character
      {{1, 1, 1}, 1, 2, 1, 2},   // initials
  };
  for (const RangeMapCase& c : cases) {
    int start = c.start;
    // Goes in as a length and comes back as the index of the last character; start is likewise
    // overwritten.
    int end = c.length;
    MapPinyinRangeToChars(&start, &end, c.lengths);
    EXPECT_EQ(start, c.charStart) << c.start << "+" << c.length;
    EXPECT_EQ(end, c.charEnd) << c.start << "+" << c.length;
  }
  int start = 3;
  int end = 2;
  // Without any lengths there is no character to map to, and both values come back as 0 whatever
  // went in.
  MapPinyinRangeToChars(&start, &end, {});
  EXPECT_EQ(start, 0);
  EXPECT_EQ(end, 0);
}

}  // namespace
