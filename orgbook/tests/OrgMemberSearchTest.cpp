// Member matching and ranking, and the bytes of the search-result message.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "orgbook/biz/OrgMemberSearch.h"
#include "platform/hostui/control/OrgViewControl.h"
#include "platform/testkit/HostUiFixture.h"
#include "toolkit/TextConv.h"

namespace {

// Checks how a typed text matches one member's name or mobile, how a member list is ranked from
// such matches, and the exact bytes of the message that carries the results. The case table drives
// MatchMemberTexts with single members, while the ranking tests give whole lists to
// RankMemberTexts and compare the order with fixed lists or with a reference built on
// MatchMemberTexts. MemberMatch records then go through BuildSearchResultPayload, whose output is
// read back at fixed offsets and at last sent to a recording host view. Name keys kept between
// rankings outlive a single test, so their counts are compared only before and after, or against
// bounds.
struct MatchCase {
  const char* label;
  const wchar_t* name;
  const wchar_t* mobile;
  const wchar_t* text;
  int kind;
  int field;
  int first;
  int last;
};

class MatchMemberTest : public testing::TestWithParam<MatchCase> {};

TEST_P(MatchMemberTest, GivesKindFieldAndPositions) {
  const MatchCase& c = GetParam();
  MemberMatch match;
  // No case expects -7, so a position the matcher forgets to set on a match fails the comparison.
  match.field = match.first = match.last = -7;
  const int kind = MatchMemberTexts(c.name, c.mobile, c.text, match);
  EXPECT_EQ(kind, c.kind);
  // Without a match only the kind is checked; the zeros in those rows are fillers.
  if (c.kind == kMatchNone)
    return;
  EXPECT_EQ(match.field, c.field);
  EXPECT_EQ(match.first, c.first);
  EXPECT_EQ(match.last, c.last);
}

// Positions are inclusive character indexes in the matched field, not letter indexes: "angs"
// touches both syllables of 张三 and gives 0 to 1, and "001" sits at digits 3 to 5 of 13800138000. A
// full reading of a polyphone name gives kind 4, where a name with plain readings gives 1. Two
// digits are too few to match a mobile, and a typed 候 also finds the surname 侯.
const MatchCase kMatchCases[] = {
    {"FullPinyin", L"张三", L"", L"zhangsan", 1, 0, 0, 1},
    {"SameName", L"张三", L"", L"张三", 1, 0, 0, 1},
    {"TrimmedAndLowerCased", L"张三", L"", L" \tZhangSan\x3000", 1, 0, 0, 1},
    {"LatinNameAnyCase", L"Tom", L"", L"TOM", 1, 0, 0, 2},
    {"Initials", L"张三", L"", L"zs", 2, 0, 0, 1},
    {"InName", L"张三丰", L"", L"三丰", 3, 0, 1, 2},
    {"InFullPinyinOneSyllable", L"张三", L"", L"san", 4, 0, 1, 1},
    {"InFullPinyinAcrossSyllables", L"张三", L"", L"angs", 4, 0, 0, 1},
    {"PinyinPrefix", L"张三", L"", L"zhang", 4, 0, 0, 0},
    {"PolyphoneFirstReading", L"乐乐", L"", L"lele", 4, 0, 0, 1},
    {"PolyphoneLaterReading", L"乐乐", L"", L"yueyue", 4, 0, 0, 1},
    {"PolyphoneMixedReading", L"乐乐", L"", L"leyue", 4, 0, 0, 1},
    {"PolyphoneInitials", L"乐乐", L"", L"yl", 4, 0, 0, 1},
    {"PolyphoneCharacter", L"乐乐", L"", L"乐", 3, 0, 0, 0},
    {"InInitialsReading", L"王小明", L"", L"xm", 4, 0, 1, 2},
    {"MobileStart", L"张三", L"13800138000", L"138", 9, 2, 0, 2},
    {"MobileLater", L"张三", L"13800138000", L"001", 10, 2, 3, 5},
    {"MobileTwoDigits", L"张三", L"13800138000", L"13", 0, 0, 0, 0},
    {"HouRetriedAsSurname", L"侯明", L"", L"候明", 1, 0, 0, 1},
    {"HouRetryStillNothing", L"王明", L"", L"候", 0, 0, 0, 0},
    {"BlanksOnly", L"张三", L"13800138000", L"  ", 0, 0, 0, 0},
    {"Nothing", L"张三", L"13800138000", L"lisi", 0, 0, 0, 0},
    {"EmptyName", L"", L"", L"a", 0, 0, 0, 0},
};

INSTANTIATE_TEST_SUITE_P(Kinds,
                         MatchMemberTest,
                         testing::ValuesIn(kMatchCases),
                         [](const testing::TestParamInfo<MatchCase>& info) {
                           // The label becomes part of the test's name, so each must be unique and
                           // made of characters GoogleTest accepts there, with no blanks.
                           return std::string(info.param.label);
                         });

TEST(MapPinyinRangeTest, LettersBecomeCharacters) {
  // One letter count per character, so the syllables cover letters 0-4, 5-7 and 8-11. A range of
  // two letters from 4 covers letters 4 and 5 and so touches characters 0 and 1.
  const std::vector<int32_t> zhangSanFeng = {5, 3, 4};  // ZHANG SAN FENG
  struct Case {
    int first, length, wantFirst, wantLast;
  } cases[] = {
      {0, 5, 0, 0},   // zhang
      {4, 2, 0, 1},   // gs
      {5, 7, 1, 2},   // sanfeng
      {11, 1, 2, 2},  // the last letter
      {10, 9, 2, 2},  // past the end: the last character
  };
  for (const Case& c : cases) {
    int first = c.first;
    // The second argument goes in as a length and comes back as the last character's index,
    // inclusive.
    int last = c.length;
    MapPinyinRangeToCharacters(first, last, zhangSanFeng);
    EXPECT_EQ(first, c.wantFirst) << c.first << "+" << c.length;
    EXPECT_EQ(last, c.wantLast) << c.first << "+" << c.length;
  }
  // Letters 3 and 4 both lie in the single five-letter syllable, so the range shrinks to character
  // 0.
  int first = 3;
  int last = 2;
  MapPinyinRangeToCharacters(first, last, {5});
  EXPECT_EQ(first, 0);
  EXPECT_EQ(last, 0);
}

// Drops the match details and keeps each member's index in the list that was ranked, so that an
// order compares as a plain vector.
std::vector<size_t> Order(const std::vector<std::pair<size_t, MemberMatch>>& ranked) {
  std::vector<size_t> order;
  for (const auto& r : ranked)
    order.push_back(r.first);
  return order;
}

TEST(RankMembersTest, OrdersByKindThenPositionThenServerOrder) {
  const std::vector<MemberTexts> members = {
      {"王张三", "", "k0"},           // kind 3 at 1
      {"李四", "13900001380", "k1"},  // kind 10
      {"张三", "", "k2"},             // kind 1
      {"张三丰", "", "k3"},           // kind 3 at 0
      {"孙张三", "", "k4"},           // kind 3 at 1, after k0
      {"赵六", "", "k5"},             // no match
  };
  // The whole name comes first, then the match at position 0, then the two at position 1 in the
  // order they were given; 赵六 is absent rather than last.
  EXPECT_EQ(Order(RankMemberTexts("张三", members, 0)), (std::vector<size_t>{2, 3, 0, 4}));
  const auto mobile = RankMemberTexts("138", members, 0);
  ASSERT_EQ(mobile.size(), 1u);
  EXPECT_EQ(mobile[0].first, 1u);
  // In 13900001380 the digits 138 begin at index 7.
  EXPECT_EQ(mobile[0].second.first, 7);
}

// Scores counted as (server place + kind * 1024 + first * 10) meet whenever places
// differ by ten times the positions; no candidate may push out another.
TEST(RankMembersTest, KeepsEveryCandidateWhateverTheirPlaces) {
  // With such a score this member gets 0 + 3072 + 10 = 3082, and 张十 at place 10 gets 10 + 3072 + 0
  // = 3082. A container keyed by the score would hold only one of them.
  std::vector<MemberTexts> members = {{"王张", "", "late"}};  // "张" at 1
  const char* given[] = {"一", "二", "三", "四", "五", "六", "七", "八", "九", "十"};
  for (int i = 0; i < 10; ++i)
    members.push_back({std::string("张") + given[i], "", "k" + std::to_string(i)});
  const auto ranked = RankMemberTexts("张", members, 0);
  std::vector<size_t> want;
  for (size_t i = 1; i <= 10; ++i)
    want.push_back(i);
  // Position decides before server order, so the member listed first ends up last.
  want.push_back(0);
  EXPECT_EQ(Order(ranked), want);
}

TEST(RankMembersTest, FirstMemberOfAKeyWinsAndFilterSelectsKinds) {
  const std::vector<MemberTexts> members = {
      {"张三", "13800000001", "same"},
      {"张三丰", "13800000002", "other"},
      {"张三", "13800000003", "same"},  // a later copy of the same key
  };
  // Index 2 matches as well as index 0 but shares its key, so only the earlier one stays.
  EXPECT_EQ(Order(RankMemberTexts("张三", members, 0)), (std::vector<size_t>{0, 1}));
  // Only kind 3 passes a filter of 3: the exact names are left out.
  EXPECT_EQ(Order(RankMemberTexts("张三", members, kMatchInName)), (std::vector<size_t>{1}));
  // Each of these mobiles starts with 138, so a filter for later positions leaves nothing. An
  // empty text gives no result even without a filter.
  EXPECT_TRUE(RankMemberTexts("138", members, kMatchMobileLater).empty());
  EXPECT_TRUE(RankMemberTexts("", members, 0).empty());
}

// The ranking as a reference computes it: every candidate matched on its own, the first
// of each key kept, ordered by kind, then first position, then server order.
std::vector<std::pair<size_t, MemberMatch>> ReferenceRanking(
    const std::string& text,
    const std::vector<MemberTexts>& members) {
  const std::wstring typed = Utf8StringToWide(text);
  std::vector<std::tuple<int, int, size_t, MemberMatch>> all;
  std::set<std::string> keys;
  for (size_t i = 0; i < members.size(); ++i) {
    MemberMatch match;
    const int kind = MatchMemberTexts(Utf8StringToWide(members[i].name),
                                      Utf8StringToWide(members[i].mobile), typed, match);
    // The key is inserted only once the member has matched, because the left operand is tested
    // first. A member that does not match therefore leaves its key free for a later one.
    if (kind == kMatchNone || !keys.insert(members[i].key).second)
      continue;
    all.emplace_back(kind, match.first, i, match);
  }
  // The index as third part makes the order total, so std::sort needs no stability; the
  // MemberMatch itself takes no part.
  std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) {
    return std::tie(std::get<0>(a), std::get<1>(a), std::get<2>(a)) <
           std::tie(std::get<0>(b), std::get<1>(b), std::get<2>(b));
  });
  std::vector<std::pair<size_t, MemberMatch>> out;
  for (const auto& entry : all)
    out.emplace_back(std::get<2>(entry), std::get<3>(entry));
  return out;
}

// Members of a large enterprise: three-character names from a few surnames (polyphones
// and "侯" among them) and given-name characters, every one distinct; one in 50 repeats an
// earlier member's key.
std::vector<MemberTexts> ManyMembers(size_t count, size_t offset) {
  const std::wstring surnames = L"张王李赵侯乐曾单";
  const std::wstring given =
      L"伟芳娜秀英敏静丽强磊军洋勇艳杰娟涛明超兰霞平刚桂华玉萍红娥玲芬燕彩春菊勤珍贞莉凤"
      L"洁梅琳素云莲真环雪荣爱妹香月莺媛瑞凡佳嘉琼长乐行重朝和调三四五六七八九十";
  std::vector<MemberTexts> out;
  // The index is split like a number with mixed digits: the surname changes fastest, then the
  // first given character, then the second. Index 100 gives surname 4, then 100 / 8 = 12, then 0,
  // which is 侯勇伟. Names repeat only after 8 * 76 * 76 = 46208 indexes, beyond the ranges used
  // here.
  for (size_t i = offset; out.size() < count; ++i) {
    std::wstring name(1, surnames[i % surnames.size()]);
    name += given[(i / surnames.size()) % given.size()];
    name += given[(i / surnames.size() / given.size()) % given.size()];
    char mobile[16];
    // Nine padded digits after "13" make eleven characters, which fit the buffer with the
    // terminator; index 1 gives 13000007919.
    std::snprintf(mobile, sizeof(mobile), "13%09zu", i * 7919 % 1000000000);
    // Index 49 takes the key of index 42. The subtraction cannot wrap, since the smallest index it
    // applies to is 49.
    const size_t key = i % 50 == 49 ? i - 7 : i;
    out.push_back({WideToUtf8(name.c_str()), mobile, "m" + std::to_string(key)});
  }
  return out;
}

size_t DistinctNames(const std::vector<MemberTexts>& members) {
  std::set<std::string> names;
  for (const MemberTexts& member : members)
    names.insert(member.name);
  return names.size();
}

// Past 20 000 distinct names the ranking still gives what the reference gives, and a
// repeated search reads the keys it kept instead of making them again; what is kept
// follows the recent searches, not every name ever read.
TEST(RankMembersTest, ManyDistinctNamesRankAsTheReferenceAndKeepTheirKeys) {
  const std::vector<MemberTexts> members = ManyMembers(24000, 0);
  ASSERT_GT(DistinctNames(members), 20000u);
  // The texts mix pinyin, initials, characters, polyphones, the 候 retry, mobile digits and a blank
  // inside, so the reference is compared along different matching paths.
  const char* texts[] = {"zh",   "zhang", "ZS",  "张",  "乐",  "yue",    "le",
                         "候伟", "hou",   "138", "913", "xyz", "张伟芳", "zhang wei"};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    const auto ranked = RankMemberTexts(text, members, 0);
    const auto reference = ReferenceRanking(text, members);
    // This must stop the test on a difference, because the loop below indexes the reference by the
    // ranking's size.
    ASSERT_EQ(ranked.size(), reference.size());
    for (size_t i = 0; i < ranked.size(); ++i) {
      ASSERT_EQ(ranked[i].first, reference[i].first) << "at " << i;
      EXPECT_EQ(ranked[i].second.field, reference[i].second.field);
      EXPECT_EQ(ranked[i].second.first, reference[i].second.first);
      EXPECT_EQ(ranked[i].second.last, reference[i].second.last);
    }
  }

  // The same searches again read only kept keys.
  const size_t madeBefore = GetNameKeyStats().made;
  for (const char* text : texts)
    RankMemberTexts(text, members, 0);
  EXPECT_EQ(GetNameKeyStats().made, madeBefore);
  EXPECT_GE(GetNameKeyStats().kept, DistinctNames(members) / 2);

  // Searches over few members let the many names go.
  const std::vector<MemberTexts> few = ManyMembers(100, 30000);
  for (int i = 0; i < 10; ++i)
    RankMemberTexts("zh", few, 0);
  // Fewer than the 24000 distinct names read before, so keeping all of them would fail here.
  EXPECT_LE(GetNameKeyStats().kept, 20000u);
}

// Reads four bytes in the host's byte order. Copying them avoids reading through a cast pointer,
// which would depend on alignment; the offset must leave four bytes in the vector.
int32_t IntAt(const std::vector<char>& bytes, size_t offset) {
  int32_t value = 0;
  std::memcpy(&value, bytes.data() + offset, sizeof(value));
  return value;
}

// Reads up to the first zero byte, so a text that filled its field without a terminator would run
// into the next field and fail the comparison.
std::string TextAt(const std::vector<char>& bytes, size_t offset) {
  return std::string(bytes.data() + offset);
}

TEST(SearchResultPayloadTest, TwelveMatchesSendTenRecordsInRankOrder) {
  std::vector<MemberMatch> matches(12);
  for (int i = 0; i < 12; ++i) {
    // Alternating the field makes the stored value differ between neighbouring records, 0 for the
    // name and 2 for the mobile.
    matches[i].field = i % 2 == 0 ? kMatchFieldName : kMatchFieldMobile;
    matches[i].first = i;
    matches[i].last = i + 2;
  }
  int filled = 0;
  const auto payload = BuildSearchResultPayload(
      "zs", matches, [&filled](const MemberMatch& m, OrgSearchRecordFields& t) {
        ++filled;
        const std::string n = std::to_string(m.first);
        t.id = "id" + n;
        t.name = "name" + n;
        t.enterpriseName = "ent" + n;
        t.departmentNames = "depts" + n;
        t.position = "pos" + n;
        t.mobile = "mob" + n;
        t.key = "key" + n;
      });
  // The 1756 bytes already include room for one record: 332 + 1424. Ten records end at 14572 of
  // 15996 bytes, which leaves 1424 zero bytes at the end.
  ASSERT_EQ(payload.size(), 1756u + 1424u * 10);
  // The callback runs only for records that are sent, not for the two matches cut off.
  EXPECT_EQ(filled, 10);
  EXPECT_EQ(IntAt(payload, 0), 0);
  EXPECT_EQ(IntAt(payload, 4), 10);
  EXPECT_EQ(TextAt(payload, 8), "zs");
  for (size_t i = 0; i < 10; ++i) {
    // Records follow each other without gaps from offset 332, so record 1 starts at 1756.
    const size_t r = 332 + 1424 * i;
    const std::string n = std::to_string(i);
    EXPECT_EQ(TextAt(payload, r + 0), "id" + n);
    EXPECT_EQ(TextAt(payload, r + 64), "name" + n);
    EXPECT_EQ(TextAt(payload, r + 320), "ent" + n);
    EXPECT_EQ(TextAt(payload, r + 576), "depts" + n);
    EXPECT_EQ(TextAt(payload, r + 832), "pos" + n);
    EXPECT_EQ(TextAt(payload, r + 1088), "mob" + n);
    // The callback sets no text that lands at this offset, so it stays empty.
    EXPECT_EQ(payload[r + 1152], '\0');
    EXPECT_EQ(TextAt(payload, r + 1344), "key" + n);
    EXPECT_EQ(IntAt(payload, r + 1408), 6);
    EXPECT_EQ(IntAt(payload, r + 1412), i % 2 == 0 ? 0 : 2);
    EXPECT_EQ(IntAt(payload, r + 1416), static_cast<int32_t>(i));
    EXPECT_EQ(IntAt(payload, r + 1420), static_cast<int32_t>(i + 2));
  }
  // Nothing after the last record.
  for (size_t at = 332 + 1424 * 10; at < payload.size(); ++at)
    ASSERT_EQ(payload[at], '\0') << at;
}

TEST(SearchResultPayloadTest, NoMatchesGiveTheBareHeader) {
  // With no match there is no record to fill, so the callback may be null.
  const auto payload = BuildSearchResultPayload("nobody", {}, nullptr);
  ASSERT_EQ(payload.size(), 1756u);
  EXPECT_EQ(IntAt(payload, 4), 0);
  EXPECT_EQ(TextAt(payload, 8), "nobody");
}

TEST(SearchResultPayloadTest, TextsAreCutWithoutSplittingACharacter) {
  // One single-byte letter shifts the three-byte characters, so the field's limit falls inside one
  // of them.
  std::string longName = "a";
  for (int i = 0; i < 100; ++i)
    longName += "张";  // three bytes each
  std::string longText(300, 'x');
  const std::vector<MemberMatch> one(1);
  const auto payload =
      BuildSearchResultPayload(longText, one, [&](const MemberMatch&, OrgSearchRecordFields& t) {
        t.name = longName;
        t.id = std::string(63, 'i') + "\xF0\x9F\x98\x80";  // a four-byte character at 63
        t.mobile = std::string(61, '1') + "\xC3\xA9";      // a two-byte character that fits
      });
  EXPECT_EQ(TextAt(payload, 8), std::string(255, 'x'));
  const size_t r = 332;
  // The name field is 256 bytes wide, 255 without the terminator. The letter and 84 characters
  // take 253 bytes; one more character would need 256, so it is dropped whole.
  EXPECT_EQ(TextAt(payload, r + 64), longName.substr(0, 1 + 3 * 84));
  // The four-byte character would begin at the byte kept for the terminator, so none of it is
  // written.
  EXPECT_EQ(TextAt(payload, r + 0), std::string(63, 'i'));
  // 61 + 2 = 63 bytes fill the 64-byte field exactly up to its terminator.
  EXPECT_EQ(TextAt(payload, r + 1088), std::string(61, '1') + "\xC3\xA9");
}

class SearchResultSendTest : public kelhost::HostUiFixture {};

TEST_F(SearchResultSendTest, ReachesTheContactViewWithItsBytes) {
  kelhost::WaitIdle();
  // Clears messages left from the start of the host, so the single one counted below comes from
  // this send.
  kelhost::TakeOrgViewMessages();
  std::vector<MemberMatch> matches(12);
  // A null callback is accepted with matches too: the ten records are still there, with their
  // texts unfilled.
  const auto payload = BuildSearchResultPayload("zs", matches, nullptr);
  EXPECT_EQ(SendSearchPayload(payload), 0);
  kelhost::WaitIdle();
  const auto sent = kelhost::TakeOrgViewMessages();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].viewType, 106);
  EXPECT_EQ(sent[0].messageId, 379);
  EXPECT_EQ(sent[0].componentType, 106);
  // Built from iterators because the payload holds zero bytes from its very start; a C string
  // would end at once.
  EXPECT_EQ(sent[0].payload, std::string(payload.begin(), payload.end()));
  EXPECT_EQ(sent[0].payload.size(), 1756u + 14240u);

  // With no view to receive it, sending answers 1 and records nothing, both for the search call
  // and for a null target.
  kelhost::SetOrgViewsPresent(false);
  EXPECT_EQ(SendSearchResult("zs", matches, nullptr), 1);
  EXPECT_EQ(SendSearchPayloadTo(nullptr, payload), 1);
  kelhost::WaitIdle();
  EXPECT_TRUE(kelhost::TakeOrgViewMessages().empty());
  // Puts the host's views back, so this test does not leave them absent.
  kelhost::SetOrgViewsPresent(true);
}

}  // namespace
