// Search keys of names: single readings, polyphone expansion and its order, mixed
// scripts, symbols, the limits, and bad input.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/win32/control/Win32Control.h"
#include "toolkit/Pinyin.h"

namespace {

std::wstring Repeat(const std::wstring& part, size_t times) {
  std::wstring out;
  for (size_t i = 0; i < times; ++i)
    out += part;
  return out;
}

struct KeyCase {
  const wchar_t* name;
  const wchar_t* full;      // GetFullPinyin
  const wchar_t* initials;  // GetPinyinInitials
};

TEST(PinyinTest, KeysOfNames) {
  const KeyCase cases[] = {
      {L"张三", L"zhangsan", L"zs"},
      {L"快乐", L"kuaile kuaiyue", L"kl ky"},
      {L"乐乐", L"lele yuele leyue yueyue", L"ll yl ly yy"},
      {L"侥", L"jia jiao yao", L"j j y"},  // equal candidates are not merged
      {L"中国abc", L"zhongguoabc", L"zgabc"},
      {L"张 三", L"zhang san", L"zs"},
      {L"李!", L"li!", L"l"},
      {L"⑴", L"1", L"1"},
      {L"ⅹ", L"10", L"10"},
      {L"Ⅻ号", L"12hao", L"12h"},
      {L"ＺＳ", L"zs", L"zs"},
      {L"！", L"!", L"!"},
      {L"α", L"", L""},
      {L"あ", L"", L""},
      {L"ก", L"?", L""},  // not in code page 936
      {L"", L"", L""},
      {L"  张三\t", L"zhangsan", L"zs"},
      {L"Ab1", L"ab1", L"ab1"},
      {L"吕女", L"lvnv", L"ln"},
      {L"嗯", L"n ng", L"n n"},
      {L"一二三四五六七八九十", L"yiersansiwuliuqibajiushi yiersansiwuluqibajiushi",
       L"yesswlqbjs yesswlqbjs"},
      // Characters whose oldest dictionary reading fell out of use: what a user types.
      {L"晟", L"sheng", L"s"},
      {L"王晟阳", L"wangshengyang", L"wsy"},
      {L"孙帧", L"sunzhen", L"sz"},
      {L"张嬷嬷", L"zhangmomo", L"zmm"},
      {L"川芎", L"chuanxiong", L"cx"},
      {L"豆豉", L"douchi", L"dc"},
      {L"蹒跚", L"panshan", L"ps"},
  };
  for (const KeyCase& c : cases) {
    EXPECT_EQ(GetFullPinyin(c.name), c.full) << c.name;
    EXPECT_EQ(GetPinyinInitials(c.name), c.initials) << c.name;
  }
}

// Among a few contacts, typing "sheng" or "s" finds the names holding 晟, by the
// reading names use for it, and no other.
TEST(PinyinTest, NamesAreFoundByTheUsualReading) {
  const wchar_t* const contacts[] = {L"李晟", L"陈成", L"王晟阳", L"周帧"};
  std::vector<std::wstring> byFull;
  std::vector<std::wstring> byInitial;
  for (const wchar_t* name : contacts) {
    if (GetFullPinyin(name).find(L"sheng") != std::wstring::npos)
      byFull.push_back(name);
    if (GetPinyinInitials(name).find(L's') != std::wstring::npos)
      byInitial.push_back(name);
  }
  EXPECT_EQ(byFull, (std::vector<std::wstring>{L"李晟", L"王晟阳"}));
  EXPECT_EQ(byInitial, (std::vector<std::wstring>{L"李晟", L"王晟阳"}));
}

TEST(PinyinTest, ConvertersPassSingleBytesAndFullWidthFormsByTheFullFlag) {
  struct Case {
    const wchar_t* text;
    int flags;
    const wchar_t* expected;
  };
  const Case cases[] = {
      {L"！", PINYIN_FLAG_FULL, L""},  // full-width: only letters and digits pass
      {L"！", PINYIN_FLAG_INITIALS, L"!"},
      {L"ａ１", PINYIN_FLAG_FULL, L"a1"},
      {L"李!", 0, L"LI"},  // single bytes: only letters and digits without the flag
      {L"李!", PINYIN_FLAG_FULL, L"LI!"},
      {L"zhang", 0, L"ZHANG"},
      {L"张三", PINYIN_FLAG_FULL | PINYIN_FLAG_INITIALS | 0x100, L"ZS"},
      {L"€", PINYIN_FLAG_FULL, L"€"},
      {L"€", 0, L""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(GetPinyin(c.text, c.flags), c.expected) << c.text << " flags " << c.flags;
}

TEST(PinyinTest, CandidateRecordsFollowTheExpansionOrder) {
  std::vector<PinyinCandidate> records;
  EXPECT_EQ(GetFullPinyinCandidates(L"乐乐", records), L"lele yuele leyue yueyue");
  const struct {
    const wchar_t* text;
    std::vector<int32_t> lengths;
  } expected[] = {{L"LELE", {2, 2}}, {L"YUELE", {3, 2}}, {L"LEYUE", {2, 3}}, {L"YUEYUE", {3, 3}}};
  ASSERT_EQ(records.size(), 4u);
  for (size_t i = 0; i < records.size(); ++i) {
    EXPECT_EQ(records[i].text, expected[i].text);
    EXPECT_EQ(records[i].readingLengths, expected[i].lengths) << i;
  }

  // A plain reading before and after: c0 c1 -> c0r0 c1r0, c0r1, c1r1.
  records.clear();
  EXPECT_EQ(GetPinyinInitialsCandidates(L"乐长张", records), L"lcz ycz lzz yzz");
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[1].text, L"YCZ");
  EXPECT_EQ(records[2].text, L"LZZ");
  for (const PinyinCandidate& record : records)
    EXPECT_EQ(record.readingLengths, (std::vector<int32_t>{1, 1, 1}));
}

TEST(PinyinTest, OnlyTheFirstThreePolyphonesAreExpanded) {
  // The fourth polyphone takes its index-table reading; 给 has none.
  EXPECT_EQ(GetPinyin(L"乐乐乐长", PINYIN_FLAG_FULL),
            L"LELELEZHANG YUELELEZHANG LEYUELEZHANG YUEYUELEZHANG LELEYUEZHANG "
            L"YUELEYUEZHANG LEYUEYUEZHANG YUEYUEYUEZHANG");
  EXPECT_EQ(GetPinyin(L"乐乐乐给", PINYIN_FLAG_INITIALS), L"LLL YLL LYL YYL LLY YLY LYY YYY");
  std::vector<PinyinCandidate> records;
  EXPECT_EQ(GetPinyinCandidates(L"乐乐乐给", PINYIN_FLAG_INITIALS, records),
            L"LLL给 YLL给 LYL给 YYL给 LLY给 YLY给 LYY给 YYY给");
  ASSERT_EQ(records.size(), 8u);
  EXPECT_EQ(records[7].readingLengths, (std::vector<int32_t>{1, 1, 1, 1}));

  // A name made only of polyphones of four readings stays at 64 candidates.
  records.clear();
  const std::wstring joined = GetFullPinyinCandidates(Repeat(L"伽", 40), records);
  ASSERT_EQ(records.size(), 64u);
  EXPECT_EQ(records[0].text, L"GAGAGA" + Repeat(L"JIA", 29));
  EXPECT_EQ(records[0].readingLengths.size(), 32u);
  EXPECT_EQ(records[63].text, L"QIEQIEQIE" + Repeat(L"JIA", 29));
}

TEST(PinyinTest, CharactersWithoutAReadingPassOnlyAsCandidates) {
  const struct {
    const wchar_t* text;
    const wchar_t* pinyin;     // GetPinyin
    const wchar_t* candidate;  // GetPinyinCandidates
  } cases[] = {
      {L"あ", L"", L"あ"},  // row 0xA4
      {L"α", L"", L""},     // Greek letters give nothing in both
      {L"★王", L"WANG", L"★WANG"},
      {L"囍", L"", L"囍"},          // a Chinese character that keeps no reading
      {L"\xF92C", L"", L"\xF92C"},  // compatibility ideograph FD9C
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GetPinyin(c.text, PINYIN_FLAG_FULL), c.pinyin) << c.text;
    std::vector<PinyinCandidate> records;
    EXPECT_EQ(GetPinyinCandidates(c.text, PINYIN_FLAG_FULL, records), c.candidate) << c.text;
    EXPECT_EQ(records.size(), *c.candidate ? 1u : 0u) << c.text;
  }
}

TEST(PinyinTest, LimitsOnLength) {
  // The wrappers take the first 32 units of a name.
  EXPECT_EQ(GetFullPinyin(Repeat(L"张", 32) + Repeat(L"李", 8)), Repeat(L"zhang", 32));
  EXPECT_EQ(GetPinyinInitials(Repeat(L"a", 40)), Repeat(L"a", 32));
  // The converters take a code page 936 form of up to 98 bytes.
  EXPECT_EQ(GetPinyin(Repeat(L"张", 49), PINYIN_FLAG_INITIALS), Repeat(L"Z", 49));
  EXPECT_EQ(GetPinyin(Repeat(L"张", 49) + L"a", PINYIN_FLAG_INITIALS), L"");
  EXPECT_EQ(GetPinyin(Repeat(L"a", 98), 0), Repeat(L"A", 98));
  EXPECT_EQ(GetPinyin(Repeat(L"a", 99), 0), L"");
  std::vector<PinyinCandidate> records;
  EXPECT_EQ(GetPinyinCandidates(Repeat(L"a", 99), 0, records), L"");
  EXPECT_TRUE(records.empty());
  EXPECT_EQ(GetPinyinCandidates(L"", PINYIN_FLAG_FULL, records), L"");
  EXPECT_TRUE(records.empty());
  // A very long text is refused without being converted.
  EXPECT_EQ(GetPinyin(Repeat(L"张", 1000000), PINYIN_FLAG_FULL), L"");
  EXPECT_EQ(GetFullPinyin(Repeat(L"张", 1000000)), Repeat(L"zhang", 32));
}

TEST(PinyinTest, BadUnitsBecomeQuestionMarks) {
  const std::wstring loneHigh = std::wstring(1, static_cast<wchar_t>(0xD800)) + L"张";
  const std::wstring loneLow = L"张" + std::wstring(1, static_cast<wchar_t>(0xDC00));
  const std::wstring pair =
      L"李" + std::wstring({static_cast<wchar_t>(0xD83D), static_cast<wchar_t>(0xDE00)});
  const std::wstring notUtf16 = std::wstring(1, static_cast<wchar_t>(0x1F600)) + L"王";
  EXPECT_EQ(GetFullPinyin(loneHigh), L"?zhang");
  EXPECT_EQ(GetPinyinInitials(loneHigh), L"z");
  EXPECT_EQ(GetFullPinyin(loneLow), L"zhang?");
  EXPECT_EQ(GetFullPinyin(pair), L"li?");
  EXPECT_EQ(GetFullPinyin(notUtf16), L"?wang");
  // A pair cut by the 32-unit limit.
  const std::wstring cut = Repeat(L"a", 31) + pair.substr(1);
  EXPECT_EQ(GetFullPinyin(cut), Repeat(L"a", 31) + L"?");
  // The text ends at its first zero unit.
  EXPECT_EQ(GetFullPinyin(std::wstring(L"张\0三", 3)), L"zhang");
}

TEST(PinyinTest, ReadingAppendHelpers) {
  std::vector<std::wstring> list;
  AppendReadingToCandidates(list, L"");
  EXPECT_TRUE(list.empty());
  AppendReadingToCandidates(list, L"ZHANG");
  EXPECT_EQ(list, (std::vector<std::wstring>{L"ZHANG"}));
  list.push_back(L"LI");
  AppendReadingToCandidates(list, L"SAN");
  EXPECT_EQ(list, (std::vector<std::wstring>{L"ZHANGSAN", L"LISAN"}));

  std::vector<PinyinCandidate> records;
  AppendReadingToCandidateRecords(records, L"");
  EXPECT_TRUE(records.empty());
  AppendReadingToCandidateRecords(records, L"ZHANG");
  AppendReadingToCandidateRecords(records, L"SAN");
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].text, L"ZHANGSAN");
  EXPECT_EQ(records[0].readingLengths, (std::vector<int32_t>{5, 3}));
}

// Records the caller already holds stay as they are; the new ones come after them.
TEST(PinyinTest, RecordsAlreadyHeldAreKept) {
  std::vector<PinyinCandidate> records = {PinyinCandidate{L"KEEP", {4}}};
  EXPECT_EQ(GetFullPinyinCandidates(L"乐张", records), L"lezhang yuezhang");
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].text, L"KEEP");
  EXPECT_EQ(records[0].readingLengths, (std::vector<int32_t>{4}));
  EXPECT_EQ(records[1].text, L"LEZHANG");
  EXPECT_EQ(records[2].text, L"YUEZHANG");
  EXPECT_EQ(records[2].readingLengths, (std::vector<int32_t>{3, 5}));
}

// The keys do not depend on the host's ANSI code page: byte pairs decode through
// the code page the text was encoded with.
class PinyinOtherAnsiTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(kel::win32::SetAnsiCodePage(1252)); }
  void TearDown() override { ASSERT_TRUE(kel::win32::SetAnsiCodePage(936)); }
};

TEST_F(PinyinOtherAnsiTest, KeysStayTheSame) {
  EXPECT_EQ(GetFullPinyin(L"乐乐"), L"lele yuele leyue yueyue");
  EXPECT_EQ(GetPinyinInitials(L"张三！"), L"zs!");
  std::vector<PinyinCandidate> records;
  EXPECT_EQ(GetPinyinCandidates(L"囍王", PINYIN_FLAG_FULL, records), L"囍WANG");
}

TEST(PinyinTest, ThreadsConvertAtOnce) {
  const std::wstring name = L"乐长行张三";
  std::vector<PinyinCandidate> expected;
  const std::wstring key = GetFullPinyinCandidates(name, expected);
  std::vector<std::thread> threads;
  std::vector<int> mismatches(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        std::vector<PinyinCandidate> records;
        if (GetFullPinyinCandidates(name, records) != key || records.size() != expected.size())
          ++mismatches[t];
      }
    });
  }
  for (std::thread& thread : threads)
    thread.join();
  EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

}  // namespace
