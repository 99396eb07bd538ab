// The constant tables behind the pinyin search keys (toolkit/Pinyin.h): the syllable
// table, the number table, the Greek table, the GBK syllable-index table and the
// polyphone table.
//
// Every table is constant data, complete before any code of the library runs (no
// start-up work, no order of initialisation to keep) and never written: any number
// of threads may read them at once without a lock. The index and polyphone tables
// are written by scripts/gen-pinyin.py into PinyinTableData.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

constexpr int kPinyinSyllableCount = 405;
constexpr int kPinyinNumberCount = 94;
constexpr int kPinyinGreekCount = 24;
constexpr int kGbkLeadCount = 126;   // lead bytes 0x81 to 0xFE
constexpr int kGbkTrailCount = 191;  // trail bytes 0x40 to 0xFE
constexpr size_t kPolyphoneCount = 560;

// Syllable number n (1 to 405) is entry n - 1: upper-case ASCII pinyin without tones;
// number 394 is the empty string.
extern const wchar_t* const PinyinSyllableTable[kPinyinSyllableCount];
// The number that the symbol of GBK code A2xx shows, for trail bytes 0xA1 + k; empty
// where the row has no character.
extern const wchar_t* const PinyinNumberTable[kPinyinNumberCount];
// Latin transliterations of alpha to omega. Greek letters give no pinyin, so no
// conversion reads it.
extern const wchar_t* const PinyinGreekTable[kPinyinGreekCount];
// Cell [lead - 0x81][trail - 0x40]: the syllable number of one Mandarin reading of
// the character, or 0 (no character, or no reading).
extern const int16_t GbkSyllableIndexTable[kGbkLeadCount][kGbkTrailCount];

// One polyphone character and its readings: upper-case syllables separated by one
// space.
struct PolyphoneEntry {
  wchar_t key;
  const wchar_t* readings;
};
// The polyphone characters in ascending code-unit order (keys are unique).
extern const PolyphoneEntry PolyphoneTable[kPolyphoneCount];

// Lookups. None allocates or fails; an argument outside the table's range answers
// the empty string, 0 or null.
//
// The syllable of number n (1 to 405).
const wchar_t* PinyinSyllable(int number);
// The number string of trail byte 0xA1 to 0xFE under lead byte 0xA2.
const wchar_t* PinyinNumberString(unsigned char trail);
// The syllable number of a GBK byte pair (lead 0x81 to 0xFE, trail 0x40 to 0xFE).
int GbkSyllableIndex(unsigned char lead, unsigned char trail);
// The readings of a one-character key, compared unit by unit; null when the text is
// not one of the keys.
const wchar_t* PolyphoneReadings(const std::wstring& character);
