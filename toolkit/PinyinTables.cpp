/*
 * Turns GBK byte pairs and characters into pinyin text by table lookup. A character with several
 * readings is looked up by its UTF-16 unit in the polyphone table. Other characters take two
 * steps: the byte pair gives a syllable number, and that number selects the spelling. Entry
 * position is therefore the key: the syllable list is not strictly alphabetical (JI stands between
 * GE and GEN), and sorting it or inserting an entry would shift what the stored numbers mean. The
 * functions keep no state and hand out pointers into constant data, which callers must not free.
 */
#include "toolkit/PinyinTables.h"

#include <algorithm>

// clang-format off
const wchar_t* const PinyinSyllableTable[kPinyinSyllableCount] = {
    L"A", L"AI", L"AN", L"ANG", L"AO", L"BA", L"BAI", L"BAN", L"BANG", L"BAO",
    L"BEI", L"BEN", L"BENG", L"BI", L"BIAN", L"BIAO", L"BIE", L"BIN", L"BING", L"BO",
    L"BU", L"CA", L"CAI", L"CAN", L"CANG", L"CAO", L"CE", L"CENG", L"CHA", L"CHAI",
    L"CHAN", L"CHANG", L"CHAO", L"CHE", L"CHEN", L"CHENG", L"CHI", L"CHONG", L"CHOU", L"CHU",
    L"CHUAI", L"CHUAN", L"CHUANG", L"CHUI", L"CHUN", L"CHUO", L"CI", L"CONG", L"COU", L"CU",
    L"CUAN", L"CUI", L"CUN", L"CUO", L"DA", L"DAI", L"DAN", L"DANG", L"DAO", L"DE",
    L"DENG", L"DI", L"DIAN", L"DIAO", L"DIE", L"DING", L"DIU", L"DONG", L"DOU", L"DU",
    L"DUAN", L"DUI", L"DUN", L"DUO", L"E", L"EN", L"ER", L"FA", L"FAN", L"FANG",
    L"FEI", L"FEN", L"FENG", L"FU", L"FOU", L"GA", L"GAI", L"GAN", L"GANG", L"GAO",
    L"GE", L"JI", L"GEN", L"GENG", L"GONG", L"GOU", L"GU", L"GUA", L"GUAI", L"GUAN",
    L"GUANG", L"GUI", L"GUN", L"GUO", L"HA", L"HAI", L"HAN", L"HANG", L"HAO", L"HE",
    L"HEI", L"HEN", L"HENG", L"HONG", L"HOU", L"HU", L"HUA", L"HUAI", L"HUAN", L"HUANG",
    L"HUI", L"HUN", L"HUO", L"JIA", L"JIAN", L"JIANG", L"QIAO", L"JIAO", L"JIE", L"JIN",
    L"JING", L"JIONG", L"JIU", L"JU", L"JUAN", L"JUE", L"JUN", L"KA", L"KAI", L"KAN",
    L"KANG", L"KAO", L"KE", L"KEN", L"KENG", L"KONG", L"KOU", L"KU", L"KUA", L"KUAI",
    L"KUAN", L"KUANG", L"KUI", L"KUN", L"KUO", L"LA", L"LAI", L"LAN", L"LANG", L"LAO",
    L"LE", L"LEI", L"LENG", L"LI", L"LIA", L"LIAN", L"LIANG", L"LIAO", L"LIE", L"LIN",
    L"LING", L"LIU", L"LONG", L"LOU", L"LU", L"LUAN", L"LUE", L"LUN", L"LUO", L"MA",
    L"MAI", L"MAN", L"MANG", L"MAO", L"ME", L"MEI", L"MEN", L"MENG", L"MI", L"MIAN",
    L"MIAO", L"MIE", L"MIN", L"MING", L"MIU", L"MO", L"MOU", L"MU", L"NA", L"NAI",
    L"NAN", L"NANG", L"NAO", L"NE", L"NEI", L"NEN", L"NENG", L"NI", L"NIAN", L"NIANG",
    L"NIAO", L"NIE", L"NIN", L"NING", L"NIU", L"NONG", L"NU", L"NUAN", L"NUE", L"YAO",
    L"NUO", L"O", L"OU", L"PA", L"PAI", L"PAN", L"PANG", L"PAO", L"PEI", L"PEN",
    L"PENG", L"PI", L"PIAN", L"PIAO", L"PIE", L"PIN", L"PING", L"PO", L"POU", L"PU",
    L"QI", L"QIA", L"QIAN", L"QIANG", L"QIE", L"QIN", L"QING", L"QIONG", L"QIU", L"QU",
    L"QUAN", L"QUE", L"QUN", L"RAN", L"RANG", L"RAO", L"RE", L"REN", L"RENG", L"RI",
    L"RONG", L"ROU", L"RU", L"RUAN", L"RUI", L"RUN", L"RUO", L"SA", L"SAI", L"SAN",
    L"SANG", L"SAO", L"SE", L"SEN", L"SENG", L"SHA", L"SHAI", L"SHAN", L"SHANG", L"SHAO",
    L"SHE", L"SHEN", L"SHENG", L"SHI", L"SHOU", L"SHU", L"SHUA", L"SHUAI", L"SHUAN", L"SHUANG",
    L"SHUI", L"SHUN", L"SHUO", L"SI", L"SONG", L"SOU", L"SU", L"SUAN", L"SUI", L"SUN",
    L"SUO", L"TA", L"TAI", L"TAN", L"TANG", L"TAO", L"TE", L"TENG", L"TI", L"TIAN",
    L"TIAO", L"TIE", L"TING", L"TONG", L"TOU", L"TU", L"TUAN", L"TUI", L"TUN", L"TUO",
    L"WA", L"WAI", L"WAN", L"WANG", L"WEI", L"WEN", L"WENG", L"WO", L"WU", L"XI",
    L"XIA", L"XIAN", L"XIANG", L"XIAO", L"XIE", L"XIN", L"XING", L"XIONG", L"XIU", L"XU",
    L"XUAN", L"XUE", L"XUN", L"YA", L"YAN", L"YANG", L"YE", L"YI", L"YIN", L"YING",
    L"YO", L"YONG", L"YOU", L"YU", L"YUAN", L"YUE", L"YUN", L"ZA", L"ZAI", L"ZAN",
    L"ZANG", L"ZAO", L"ZE", L"ZEI", L"ZEN", L"ZENG", L"ZHA", L"ZHAI", L"ZHAN", L"ZHANG",
    L"ZHAO", L"ZHE", L"ZHEN", L"ZHENG", L"ZHI", L"ZHONG", L"ZHOU", L"ZHU", L"ZHUA", L"ZHUAI",
    L"ZHUAN", L"ZHUANG", L"ZHUI", L"ZHUN", L"ZHUO", L"ZI", L"ZONG", L"ZOU", L"ZU", L"ZUAN",
    L"ZUI", L"ZUN", L"ZUO", L"", L"EI", L"M", L"N", L"DIA", L"CEN", L"NOU",
    L"JV", L"QV", L"XV", L"LV", L"NV",
};

// The empty strings are placeholders for trail bytes without a number. Removing one would shift
// every later group: the parenthesised ideographic numbers start at 0xE5 - 0xA1 = 68, which is 10
// + 6 + 20 + 20 + 10 + 2 entries in.
const wchar_t* const PinyinNumberTable[kPinyinNumberCount] = {
    // A2A1-A2AA: small roman numerals; A2AB-A2B0: none
    L"1", L"2", L"3", L"4", L"5", L"6", L"7", L"8", L"9", L"10",
    L"", L"", L"", L"", L"", L"",
    // A2B1-A2C4: numbers with a full stop
    L"1", L"2", L"3", L"4", L"5", L"6", L"7", L"8", L"9", L"10",
    L"11", L"12", L"13", L"14", L"15", L"16", L"17", L"18", L"19", L"20",
    // A2C5-A2D8: parenthesised numbers
    L"1", L"2", L"3", L"4", L"5", L"6", L"7", L"8", L"9", L"10",
    L"11", L"12", L"13", L"14", L"15", L"16", L"17", L"18", L"19", L"20",
    // A2D9-A2E2: circled numbers; A2E3-A2E4: none
    L"1", L"2", L"3", L"4", L"5", L"6", L"7", L"8", L"9", L"10",
    L"", L"",
    // A2E5-A2EE: parenthesised ideographic numbers; A2EF-A2F0: none
    L"1", L"2", L"3", L"4", L"5", L"6", L"7", L"8", L"9", L"10",
    L"", L"",
    // A2F1-A2FC: roman numerals; A2FD-A2FE: none
    L"1", L"2", L"3", L"4", L"5", L"6", L"7", L"8", L"9", L"10", L"11", L"12",
    L"", L"",
};

// In alphabet order. Epsilon and eta share E, and omicron and omega share O, so an entry does not
// identify its letter.
const wchar_t* const PinyinGreekTable[kPinyinGreekCount] = {
    L"A", L"B", L"G", L"D", L"E", L"Z", L"E", L"TH", L"I", L"K", L"L", L"M",
    L"N", L"X", L"O", L"P", L"R", L"S", L"T", L"U", L"PH", L"KH", L"PS", L"O",
};
// clang-format on

const wchar_t* PinyinSyllable(int number) {
  // Number 0 is the index table's "no reading" and would otherwise read the entry before the
  // table.
  if (number < 1 || number > kPinyinSyllableCount)
    return L"";
  // Numbers count from 1, so 92 reads entry 91, JI.
  return PinyinSyllableTable[number - 1];
}

const wchar_t* PinyinNumberString(unsigned char trail) {
  // The caller's pair test admits trail bytes from 0x40, so the low ones have to be turned away
  // before the subtraction.
  if (trail < 0xA1 || trail > 0xFE)
    return L"";
  // For example, 0xB1 gives entry 16, the "1" that opens the full-stop group.
  return PinyinNumberTable[trail - 0xA1];
}

int GbkSyllableIndex(unsigned char lead, unsigned char trail) {
  // These bounds match the table's 126 by 191 cells exactly; widening them means regenerating the
  // table with new dimensions.
  if (lead < 0x81 || lead > 0xFE || trail < 0x40 || trail > 0xFE)
    return 0;
  // Lead 0xB0 with trail 0xA1 reads cell [47][97]; the last pair, 0xFE 0xFE, reads [125][190].
  return GbkSyllableIndexTable[lead - 0x81][trail - 0x40];
}

// A null answer sends the conversion on to the single reading of the index table.
const wchar_t* PolyphoneReadings(const std::wstring& character) {
  // Decoding a byte pair may yield no unit or several; past this test character[0] is the whole
  // key.
  if (character.size() != 1)
    return nullptr;
  const PolyphoneEntry* end = PolyphoneTable + kPolyphoneCount;
  // Binary search, about ten comparisons for 560 entries. It relies on the table's ascending keys:
  // an entry out of order could make existing keys unfindable.
  const PolyphoneEntry* found =
      std::lower_bound(PolyphoneTable, end, character[0],
                       [](const PolyphoneEntry& entry, wchar_t key) { return entry.key < key; });
  // The search stops at the first key not below the wanted one, so a missing character lands on
  // its next higher neighbour or on end. The end test must come first, since end points past the
  // last entry and cannot be read.
  return found != end && found->key == character[0] ? found->readings : nullptr;
}
