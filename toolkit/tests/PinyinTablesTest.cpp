// The pinyin tables against the values they must hold: the whole syllable and number
// tables, the cells and entries that are fixed, the cells that must stay empty, and
// the round trip of every index byte pair through the ANSI code page.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "toolkit/PinyinTables.h"
#include "toolkit/TextConv.h"

namespace {

// The code page 936 bytes of one character.
std::string Gbk(wchar_t c) {
  // The length 1 is passed because c is a lone character with no terminating zero after it.
  return WideToCodePage(936, &c, 1);
}

// Splits text at white space. Stream extraction cannot yield an empty word, so "-" stands for one
// and keeps its place in the list: "ZUO - EI" gives ZUO, an empty string and EI.
std::vector<std::wstring> Words(const wchar_t* text) {
  std::wistringstream in(text);
  std::vector<std::wstring> out;
  std::wstring word;
  while (in >> word)
    out.push_back(word == L"-" ? std::wstring() : word);
  return out;
}

// The place of a word is its syllable number, counted from 1, and the index cells store these
// numbers. A word put in the middle would therefore shift the meaning of every number after it.
// The order is not alphabetical throughout: JI is 92, between GE and GEN, and the tail from 395 on
// holds syllables such as EI, LV and NV. The "-" is number 394, whose text is empty.
const wchar_t kSyllables[] =
    L"A AI AN ANG AO BA BAI BAN BANG BAO BEI BEN BENG BI BIAN BIAO BIE BIN BING BO "
    L"BU CA CAI CAN CANG CAO CE CENG CHA CHAI CHAN CHANG CHAO CHE CHEN CHENG CHI CHONG CHOU CHU "
    L"CHUAI CHUAN CHUANG CHUI CHUN CHUO CI CONG COU CU CUAN CUI CUN CUO DA DAI DAN DANG DAO DE "
    L"DENG DI DIAN DIAO DIE DING DIU DONG DOU DU DUAN DUI DUN DUO E EN ER FA FAN FANG "
    L"FEI FEN FENG FU FOU GA GAI GAN GANG GAO GE JI GEN GENG GONG GOU GU GUA GUAI GUAN "
    L"GUANG GUI GUN GUO HA HAI HAN HANG HAO HE HEI HEN HENG HONG HOU HU HUA HUAI HUAN HUANG "
    L"HUI HUN HUO JIA JIAN JIANG QIAO JIAO JIE JIN JING JIONG JIU JU JUAN JUE JUN KA KAI KAN "
    L"KANG KAO KE KEN KENG KONG KOU KU KUA KUAI KUAN KUANG KUI KUN KUO LA LAI LAN LANG LAO "
    L"LE LEI LENG LI LIA LIAN LIANG LIAO LIE LIN LING LIU LONG LOU LU LUAN LUE LUN LUO MA "
    L"MAI MAN MANG MAO ME MEI MEN MENG MI MIAN MIAO MIE MIN MING MIU MO MOU MU NA NAI "
    L"NAN NANG NAO NE NEI NEN NENG NI NIAN NIANG NIAO NIE NIN NING NIU NONG NU NUAN NUE YAO "
    L"NUO O OU PA PAI PAN PANG PAO PEI PEN PENG PI PIAN PIAO PIE PIN PING PO POU PU "
    L"QI QIA QIAN QIANG QIE QIN QING QIONG QIU QU QUAN QUE QUN RAN RANG RAO RE REN RENG RI "
    L"RONG ROU RU RUAN RUI RUN RUO SA SAI SAN SANG SAO SE SEN SENG SHA SHAI SHAN SHANG SHAO "
    L"SHE SHEN SHENG SHI SHOU SHU SHUA SHUAI SHUAN SHUANG SHUI SHUN SHUO SI SONG SOU SU SUAN SUI "
    L"SUN SUO TA TAI TAN TANG TAO TE TENG TI TIAN TIAO TIE TING TONG TOU TU TUAN TUI TUN TUO "
    L"WA WAI WAN WANG WEI WEN WENG WO WU XI XIA XIAN XIANG XIAO XIE XIN XING XIONG XIU XU "
    L"XUAN XUE XUN YA YAN YANG YE YI YIN YING YO YONG YOU YU YUAN YUE YUN ZA ZAI ZAN "
    L"ZANG ZAO ZE ZEI ZEN ZENG ZHA ZHAI ZHAN ZHANG ZHAO ZHE ZHEN ZHENG ZHI ZHONG ZHOU ZHU ZHUA "
    L"ZHUAI ZHUAN ZHUANG ZHUI ZHUN ZHUO ZI ZONG ZOU ZU ZUAN ZUI ZUN ZUO - EI M N DIA CEN NOU "
    L"JV QV XV LV NV";

TEST(PinyinTablesTest, SyllableTableHoldsTheNumberingInOrder) {
  const std::vector<std::wstring> expected = Words(kSyllables);
  // Must stop the test on a mismatch, because the loop below indexes expected by syllable number.
  ASSERT_EQ(expected.size(), static_cast<size_t>(kPinyinSyllableCount));
  std::set<std::wstring> seen;
  for (int n = 1; n <= kPinyinSyllableCount; ++n) {
    // Numbers start at 1 and the vector at 0, so syllable 405 is compared with expected[404].
    EXPECT_EQ(PinyinSyllable(n), expected[n - 1]) << "syllable " << n;
    // insert reports false for a text already in the set. The empty text of 394 may thus occur
    // once, but a second empty entry would fail.
    EXPECT_TRUE(seen.insert(PinyinSyllable(n)).second) << "twice: syllable " << n;
  }
  EXPECT_STREQ(PinyinSyllable(1), L"A");
  EXPECT_STREQ(PinyinSyllable(394), L"");
  EXPECT_STREQ(PinyinSyllable(405), L"NV");
  for (int outside : {-1, 0, 406, 100000})
    EXPECT_STREQ(PinyinSyllable(outside), L"") << outside;
}

// Walks the trail bytes 0xA1 to 0xFE as runs in which the number grows by one per byte. A run
// starts again at 1 where the next style of numbered symbol begins.
TEST(PinyinTablesTest, NumberTableGivesTheNumberEachSymbolShows) {
  struct Range {
    unsigned first, last;
    int firstNumber;  // 0: no character, empty strings
  };
  // The runs join without a gap, so no byte from 0xA1 to 0xFE goes unchecked. The run 0xB1 to 0xC4
  // has 20 bytes and shows 1 to 20; 0xD9 to 0xE2 has ten and shows 1 to 10.
  const Range ranges[] = {{0xA1, 0xAA, 1}, {0xAB, 0xB0, 0}, {0xB1, 0xC4, 1}, {0xC5, 0xD8, 1},
                          {0xD9, 0xE2, 1}, {0xE3, 0xE4, 0}, {0xE5, 0xEE, 1}, {0xEF, 0xF0, 0},
                          {0xF1, 0xFC, 1}, {0xFD, 0xFE, 0}};
  for (const Range& r : ranges) {
    for (unsigned t = r.first; t <= r.last; ++t) {
      // For t = 0xB5 in the run from 0xB1 this is 1 + 4, so the table must hold "5".
      const std::wstring expected =
          r.firstNumber ? std::to_wstring(r.firstNumber + (t - r.first)) : std::wstring();
      // t itself stays a plain unsigned so that std::hex prints it as a number; an unsigned char
      // would be written as a character.
      EXPECT_EQ(PinyinNumberString(static_cast<unsigned char>(t)), expected) << std::hex << t;
    }
  }
  for (unsigned t : {0x00u, 0x40u, 0xA0u, 0xFFu})
    EXPECT_STREQ(PinyinNumberString(static_cast<unsigned char>(t)), L"") << std::hex << t;
}

// The table goes by letter position, so texts may repeat: E stands for both epsilon and eta, O for
// both omicron and omega. That is why uniqueness is not checked here.
TEST(PinyinTablesTest, GreekTableTransliteratesAlphaToOmega) {
  const std::vector<std::wstring> expected =
      Words(L"A B G D E Z E TH I K L M N X O P R S T U PH KH PS O");
  ASSERT_EQ(expected.size(), static_cast<size_t>(kPinyinGreekCount));
  for (int i = 0; i < kPinyinGreekCount; ++i)
    EXPECT_EQ(PinyinGreekTable[i], expected[i]) << i;
}

TEST(PinyinTablesTest, TellingCellsHoldTheirSyllables) {
  struct Cell {
    // Lead byte in the high half and trail byte in the low half: 0xD6D0 is lead 0xD6, trail 0xD0.
    unsigned code;
    wchar_t character;
    // 0 means that the cell holds no reading.
    int number;
    const wchar_t* syllable;
  };
  const Cell cells[] = {
      {0x8140, L'丂', 354, L"YU"},    {0x8648, L'咹', 397, L"N"},
      {0x8760, L'嘸', 396, L"M"},     {0xB0A1, L'啊', 1, L"A"},
      {0xB3A4, L'长', 370, L"ZHANG"}, {0xB5C4, L'的', 60, L"DE"},
      {0xB7F1, L'否', 85, L"FOU"},    {0xBCAA, L'吉', 92, L"JI"},
      {0xC1CB, L'了', 161, L"LE"},    {0xC2CC, L'绿', 404, L"LV"},
      {0xC5AE, L'女', 405, L"NV"},    {0xC7C5, L'桥', 127, L"QIAO"},
      {0xD0D0, L'行', 108, L"HANG"},  {0xD2AA, L'要', 220, L"YAO"},
      {0xD6D0, L'中', 376, L"ZHONG"}, {0xD6D8, L'重', 376, L"ZHONG"},
      {0xDAC0, L'诶', 395, L"EI"},    {0xE0C5, L'嗯', 76, L"EN"},
      {0xE0C7, L'嗲', 398, L"DIA"},   {0xE1AF, L'岑', 399, L"CEN"},
      {0xF1F1, L'耨', 400, L"NOU"},   {0xB7F0, L'佛', 0, L""},
      {0xB8F8, L'给', 0, L""},        {0xF7D4, L'髟', 0, L""},
      {0xFD9B, L'龥', 356, L"YUE"},
  };
  for (const Cell& c : cells) {
    const auto lead = static_cast<unsigned char>(c.code >> 8);
    const auto trail = static_cast<unsigned char>(c.code & 0xFF);
    // Checks the row against itself first: if character and code do not belong together, the
    // failure shows here and not as a wrong table cell.
    EXPECT_EQ(Gbk(c.character), std::string({static_cast<char>(lead), static_cast<char>(trail)}))
        << std::hex << c.code;
    EXPECT_EQ(GbkSyllableIndex(lead, trail), c.number) << std::hex << c.code;
    // A cell without a reading is looked up as 394, the number whose text is empty, to match the
    // empty syllable in its row.
    EXPECT_STREQ(PinyinSyllable(c.number ? c.number : 394), c.syllable) << std::hex << c.code;
  }
  // The last cell that holds a reading.
  for (unsigned code = 0xFD9C; code <= 0xFEFE; ++code) {
    // code counts through every integer, so it also passes low bytes below 0x40 and 0xFF, which
    // are no trail bytes of the table. After 0xFDFE the next cell tested is 0xFE40.
    if ((code & 0xFF) >= 0x40 && (code & 0xFF) != 0xFF) {
      ASSERT_EQ(GbkSyllableIndex(code >> 8, code & 0xFF), 0) << std::hex << code;
    }
  }
}

// Characters whose oldest dictionary reading fell out of use hold the one people type;
// none of them has a polyphone entry, so the cell is all a search sees.
TEST(PinyinTablesTest, CellsHoldTheUsualReading) {
  const struct {
    unsigned code;
    wchar_t character;
    const wchar_t* syllable;
  } cells[] = {
      {0xD6A1, L'帧', L"ZHEN"}, {0xF5E7, L'蹒', L"PAN"}, {0xF4F9, L'豉', L"CHI"},
      {0xF1F8, L'聒', L"GUO"},  {0xE6D6, L'嬷', L"MO"},  {0xDCBA, L'芎', L"XIONG"},
      {0xEDD8, L'碡', L"ZHOU"}, {0xDFE9, L'唛', L"MAI"}, {0xDFB9, L'吖', L"A"},
      {0xEBA2, L'擘', L"BO"},   {0xDDCF, L'菹', L"ZU"},  {0xEAC9, L'晟', L"SHENG"},
  };
  for (const auto& c : cells) {
    const auto lead = static_cast<unsigned char>(c.code >> 8);
    const auto trail = static_cast<unsigned char>(c.code & 0xFF);
    EXPECT_EQ(Gbk(c.character), std::string({static_cast<char>(lead), static_cast<char>(trail)}))
        << std::hex << c.code;
    // Compared by text and not by number, so these rows state only what a user would type.
    EXPECT_STREQ(PinyinSyllable(GbkSyllableIndex(lead, trail)), c.syllable) << std::hex << c.code;
    EXPECT_EQ(PolyphoneReadings(std::wstring(1, c.character)), nullptr) << std::hex << c.code;
  }
}

// True for the regions of the table that must stay empty whatever the pair decodes to: symbol
// rows, user-defined areas and unassigned pairs. The bounds matter: 0xAAA1 lies in such an area,
// while 0xAA40 does not and may hold a character with a reading.
bool InZeroBlock(unsigned lead, unsigned trail) {
  const unsigned code = lead << 8 | trail;
  return (lead >= 0xA1 && lead <= 0xA9) || lead == 0xFE || trail == 0x7F ||
         (lead >= 0xA1 && lead <= 0xA7 && trail <= 0xA0) ||
         (((lead >= 0xAA && lead <= 0xAF) || lead >= 0xF8) && trail >= 0xA1) ||
         (code >= 0xD7FA && code <= 0xD7FE) || (code >= 0xFD9C && code <= 0xFDA0) ||
         (code >= 0xFE40 && code <= 0xFE4F);
}

// Chinese characters that would otherwise have to own a reading. An empty cell does not always
// mean that none is known: 佛, 给 and 髟 are listed here and get their readings from the polyphone
// table. A character whose cell gains a reading must leave this list, and the count 157 below must
// follow.
const wchar_t kNoReading[] =
    L"丆乊乤乥乧乫乬乭乮乯乲乶乺乻乽亽仏仒兙兛兝兞兡兣兺剋勀勊匁厑厼叾哛唜唞唟唨啱啹喐喸喼"
    L"嗧嗭嗰嚸囍囕囖坲垈夞夻婩尅屗岃岾巪巼廤徚怾扥扽揼斏旀旕曢曱朑朩朰栍桛梻椧櫷欍歚毜毝"
    L"毮洜浌烪焑焽焾燞燶猠猤獤瓧瓩瓰瓱瓸瓼甅畓瘧癷皼硛硳磗祍稥穒佛给縇罖耂聁聓聣膶膸艈艍"
    L"茒莻萡蒊蓞藔虄虲蝊螦袰裇襨覅贘踎躼辪這鈪銰鍂鎼鐢閪闏闧霻鞥鞰髟鶑黁";

// A cell holds a reading exactly when its pair is a Chinese character of code page
// 936 outside the blocks and characters that keep none; that pair decodes through
// the ANSI code page into one character that encodes back into the same pair.
TEST(PinyinTablesTest, EveryCellWithAReadingIsAChineseCharacterThatRoundTrips) {
  // The - 1 leaves out the terminating zero of the literal, which would otherwise count as a 158th
  // character.
  std::set<wchar_t> noReading(std::begin(kNoReading), std::end(kNoReading) - 1);
  // The set merges duplicates, so a character listed twice makes the count fall short.
  ASSERT_EQ(noReading.size(), 157u);
  std::set<std::string> noReadingCodes;
  for (wchar_t c : noReading)
    noReadingCodes.insert(Gbk(c));
  ASSERT_EQ(noReadingCodes.size(), 157u);  // every one of them is a code page 936 character

  std::set<int> used;
  int withReading = 0;
  for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
    for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
      const int number = GbkSyllableIndex(lead, trail);
      // The range is asserted before anything else, since a number outside it names no syllable.
      ASSERT_GE(number, 0);
      ASSERT_LE(number, kPinyinSyllableCount);
      used.insert(number);
      const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
      // pair has no terminating zero, so it goes through a string of length 2 to get one. The
      // decoding follows the ANSI code page, which has to be 936 here; under a single-byte page a
      // pair would give two characters and no cell would count as Chinese.
      const std::wstring decoded = AnsiToWide(std::string(pair, 2).c_str());
      // The way back is tested too, so a pair that merely decodes to a character whose proper code
      // is another pair is not taken as Chinese.
      const bool chinese = decoded.size() == 1 && decoded[0] >= 0x4E00 && decoded[0] <= 0x9FFF &&
                           WideToAnsi(decoded.c_str()) == std::string(pair, 2);
      const bool mustBeZero =
          InZeroBlock(lead, trail) || !chinese || noReadingCodes.count(std::string(pair, 2)) != 0;
      // Both branches check, which makes the rule exact: a reading where none belongs fails, and
      // so does a missing one.
      if (mustBeZero) {
        EXPECT_EQ(number, 0) << std::hex << lead << " " << trail;
      } else {
        EXPECT_NE(number, 0) << std::hex << lead << " " << trail;
        ++withReading;
      }
    }
  }
  // Guards against a run in which nothing decodes and the table is empty, where every comparison
  // above would hold without testing a reading.
  EXPECT_GT(withReading, 20000);
  // These numbers have a place in the syllable table but no cell refers to them: LIA, the empty
  // entry, JV, QV and XV.
  for (int unused : {165, 394, 401, 402, 403})
    EXPECT_EQ(used.count(unused), 0u) << unused;
  // Lead bytes just outside 0x81 to 0xFE give 0 even with a valid trail byte.
  for (int lead : {0x00, 0x80, 0xFF})
    EXPECT_EQ(GbkSyllableIndex(static_cast<unsigned char>(lead), 0x80), 0);
  // Here the lead byte is valid and the trail byte lies one below 0x40, then one above 0xFE.
  EXPECT_EQ(GbkSyllableIndex(0xB0, 0x3F), 0);
  EXPECT_EQ(GbkSyllableIndex(0xB0, 0xFF), 0);
}

// One character per table entry, in ascending order of character code; the character at position i
// is the key of PolyphoneTable[i]. A new entry needs its character at the same position here.
const wchar_t kPolyphoneKeys[] =
    L"丁万且么乐乘乜乾了亟亡亲什仇仔仡价会传伧伯伺似伽佃佚佛佴佼侗侥侧便俊俞俟俩倘偈偻傀六其"
    L"兹冒冯凹凿划刨券刹削剡剥剿努劲勒勺匙匹区卒单南卜卡厂厕厦参句叨召叶吁合吓吡否吭吱呆呐"
    L"呔呗员呢呱呲呵咀咋和咖咯咱咳咽哗哦哪哼唔唬啁啜喋喏喔喳嗄嗌嗒嗟嗨嗯嘏嘘嘬嘲嘿噌噱嚓嚣"
    L"嚼囝囤圈圜圩地圻均坏坻垌埋埔埤堆堕堡塔塞壳大夯夹奇契奘姥娜娩孛孱家宿寻将尉尢尺尾尿屏"
    L"属屯屹峒峙峤崴嵌差巷帱幢广底度廑弄弹强彷徊得徵徼忒忪思恁恫恶悝慊慝戆戌戏扁扎扒扛扳折"
    L"抹拂拆拓拗拚择括拶拽挝挟挢挲捋掰掴掸掺提搅摩撮攒敦敫数於无暴曝曳曾朝期术朴杉杓枞枸柁"
    L"柏柜柞查栅栎栖栝校核桔桧梢棱椎椹楂楷槛槟模橙欹歙殖殷氏氓汤沈沌沓没泊泌泷泺洗派浅浍浒"
    L"浚涌涡渑湫湮溃溱溺漯潦澄澹瀑炅炔炮烙烟焘焯熟熨爪牟犍狡率玢珩珲琢町畜番疋疟疸瘕瘥百的"
    L"皎盖盛盟省着瞧瞿矜矫石砉砌硌碌磅祢祭禅种秘秤称稽窨笮筠粘粥糁糜系綮繁繇红纤纥约纶给络"
    L"绞绨绰综绿缉缏缩缪缲缴翟耙肋育胖胳脉脚脯腊腌膀臂臭般舵色艾芒芘芥芫芾苎苕苣若苹茄茈茜"
    L"荑荠荤荥莎莞莨莩菀萆落著葚蓝蓼蔓蔚蕉薄藉藏藓虹虾蚌蚵蛇蛤蛸蛾蜡蝤血行衰袷裨裳褚褪覃见"
    L"觉角觜解识诘说读谁调谜谷豁貉贲贾赚趄趵踮蹊蹲车轧转辟还这迫适遗那邪郇都酢酾酿重钥钯钿"
    L"铅铊铛铣铤铫铰锗镐镡镦长阏阚阽阿陂陆降陶隗隹隽雀霰露靓革鞘顿颈颉颌颤食饧饺驮骀骠髟鬈"
    L"鬲魄鲭鸟鹄鹘麇麽黾鼽齐龈龟";

// Keys for which the pronunciation source knows a single reading only.
const wchar_t kSingleReadingKeys[] = L"努匹哗挢掰搅曳皎瞧矫绞绨舵苎藓踮酿铰锗饺鬈鼽";

TEST(PinyinTablesTest, PolyphoneTableHoldsTheKeysInOrderWithWellFormedReadings) {
  const std::wstring keys(kPolyphoneKeys);
  // Must stop the test on a mismatch, because keys is indexed by table position below.
  ASSERT_EQ(keys.size(), kPolyphoneCount);
  const std::wstring single(kSingleReadingKeys);
  // Readings that have no syllable number, so no index cell can hold them. They reach a search key
  // only through the polyphone table, as FO does for 佛.
  const std::set<std::wstring> extra = {L"FO",  L"LO",  L"HNG",  L"NG",  L"DEI",
                                        L"TEI", L"GEI", L"SHEI", L"ZHEI"};
  std::set<std::wstring> syllables;
  for (int n = 1; n <= kPinyinSyllableCount; ++n)
    syllables.insert(PinyinSyllable(n));
  for (size_t i = 0; i < kPolyphoneCount; ++i) {
    const PolyphoneEntry& entry = PolyphoneTable[i];
    ASSERT_EQ(entry.key, keys[i]) << i;
    if (i > 0) {
      // Strictly ascending, which also rules out a key that appears twice.
      EXPECT_LT(PolyphoneTable[i - 1].key, entry.key);
    }
    // Always a GB 2312 Chinese character.
    const std::string code = Gbk(entry.key);
    // Must hold before the two bytes are read below.
    ASSERT_EQ(code.size(), 2u);
    // The cast is needed because plain char may be signed, and 0xB0 would then compare as a
    // negative number.
    EXPECT_GE(static_cast<unsigned char>(code[0]), 0xB0);
    EXPECT_LE(static_cast<unsigned char>(code[0]), 0xF7);
    EXPECT_GE(static_cast<unsigned char>(code[1]), 0xA1);
    // Compares pointers, not text: the lookup has to return the string of this very entry.
    EXPECT_EQ(PolyphoneReadings(std::wstring(1, entry.key)), entry.readings);

    const std::wstring value = entry.readings;
    // Checked on the raw string, because Words skips surplus spaces and would hide them.
    EXPECT_EQ(value.find(L"  "), std::wstring::npos) << value;
    // front and back below are undefined on an empty string, so this one must stop the test.
    ASSERT_FALSE(value.empty());
    EXPECT_NE(value.front(), L' ');
    EXPECT_NE(value.back(), L' ');
    const std::vector<std::wstring> readings = Words(entry.readings);
    const size_t least = single.find(entry.key) != std::wstring::npos ? 1 : 2;
    // Tests both directions: a key from the single list must have exactly one reading, and any
    // other key at least two.
    EXPECT_EQ(readings.size() >= 2, least == 2) << value;
    // Bounds the expansion of a name: three polyphones of four readings each give 4 * 4 * 4 = 64
    // candidates.
    EXPECT_LE(readings.size(), 4u) << value;
    for (size_t r = 0; r < readings.size(); ++r) {
      EXPECT_TRUE(syllables.count(readings[r]) || extra.count(readings[r])) << readings[r];
      // Readings are in alphabetical order without repeats. 捋 is exempt because its entry reads
      // "LV LUO", with LV ahead of LUO.
      if (r > 0 && entry.key != L'捋') {
        EXPECT_LT(readings[r - 1], readings[r]) << value;
      }
    }
  }
}

// The order within a string counts as well as its content, since candidates are built in that
// order: with "LE YUE" the name 乐乐 gives lele before yuele.
TEST(PinyinTablesTest, TellingPolyphoneEntries) {
  const struct {
    const wchar_t* key;
    const wchar_t* readings;
  } entries[] = {
      {L"丁", L"DING ZHENG"},     {L"万", L"MO WAN"},        {L"了", L"LE LIAO"},
      {L"乐", L"LE YUE"},         {L"长", L"CHANG ZHANG"},   {L"重", L"CHONG ZHONG"},
      {L"行", L"HANG HENG XING"}, {L"单", L"CHAN DAN SHAN"}, {L"和", L"HE HU HUO"},
      {L"着", L"ZHAO ZHE ZHUO"},  {L"说", L"SHUI SHUO YUE"}, {L"伽", L"GA JIA QIA QIE"},
      {L"咯", L"GE KA LO LUO"},   {L"哪", L"NA NAI NE NEI"}, {L"嗯", L"N NG"},
      {L"唔", L"N NG WU"},        {L"哼", L"HENG HNG"},      {L"佛", L"FO FU"},
      {L"给", L"GEI JI"},         {L"谁", L"SHEI SHUI"},     {L"这", L"ZHE ZHEI"},
      {L"得", L"DE DEI"},         {L"忒", L"TE TEI TUI"},    {L"髟", L"BIAO SHAN"},
      {L"捋", L"LV LUO"},         {L"龟", L"GUI JUN QIU"},   {L"侥", L"JIA JIAO YAO"},
  };
  for (const auto& e : entries) {
    const wchar_t* found = PolyphoneReadings(e.key);
    ASSERT_NE(found, nullptr) << e.key;
    EXPECT_STREQ(found, e.readings);
  }
  // The key is matched as a whole: 乐 has an entry, yet 乐乐 must find nothing, and neither may the
  // empty string.
  for (const wchar_t* absent : {L"中", L"", L"乐乐", L"张", L"a"})
    EXPECT_EQ(PolyphoneReadings(absent), nullptr);
}

}  // namespace
