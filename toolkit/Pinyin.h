// Pinyin search keys for Chinese names: a contact search compares what the user
// types with the full pinyin of a name (zhangsan for 张三) and with its initials (zs).
//
// The two converters take any wide text and a flag word and answer upper-case pinyin.
// A character with several readings (a key of the polyphone table) multiplies the
// candidates: each candidate goes on with each reading. Only the first three such
// characters of a text are expanded (at most 64 candidates); later ones take their
// one index-table reading. The answer is every candidate followed by one space,
// concatenated, and trimmed of white space at both ends. The text is converted
// through its code page 936 form; a text whose form (with its terminating zero) takes
// 100 bytes or more, and an empty text, give the empty string.
//
// The four wrappers shape a contact name (its first 32 UTF-16 units) into the
// lower-case keys that the plug-ins compare with a query.
//
// Nothing is stored between calls and the tables are constant: every function is
// safe from any thread at once. A record sequence handed in belongs to the caller and
// must not be touched by another thread during the call. Nothing reports an error: a
// failure gives an empty or shorter answer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Flag word; its bits are tested separately and other bits are ignored.
// Every syllable is reduced to its first letter (ZHANG to Z).
constexpr int PINYIN_FLAG_INITIALS = 1;
// Every single-byte character of the text passes into the answer, a full-width ASCII
// character only when it is a letter or a digit. Without it, a single-byte character
// passes only when it is a letter or a digit, and a full-width ASCII one always.
constexpr int PINYIN_FLAG_FULL = 4;

// One candidate with the length in UTF-16 units of each reading appended to it, in
// the order of appending (they add up to text's length and mark where each
// character's reading begins).
struct PinyinCandidate {
  std::wstring text;  // upper case, as produced
  std::vector<int32_t> readingLengths;
};

// The joined candidates of `text`.
std::wstring GetPinyin(const std::wstring& text, int flags);
// The same answer as GetPinyin, and one record per candidate, in candidate order,
// appended to `records` (records already there stay as they are). Unlike GetPinyin,
// a double-byte character without a reading (a symbol, a Chinese character the index
// table has no reading for) passes as itself. An empty text or one too long leaves
// `records` untouched.
std::wstring GetPinyinCandidates(const std::wstring& text,
                                 int flags,
                                 std::vector<PinyinCandidate>& records);

// An empty reading changes nothing; into an empty list the reading goes as the first
// candidate; otherwise it is appended to every candidate.
void AppendReadingToCandidates(std::vector<std::wstring>& candidates, const std::wstring& reading);
// The same for records: the reading is appended to each record's text and its length
// to each record's readingLengths; into an empty sequence goes one record holding it.
void AppendReadingToCandidateRecords(std::vector<PinyinCandidate>& records,
                                     const std::wstring& reading);

// The full-pinyin key of a name: its first 32 units, full-width forms folded to ASCII,
// converted with PINYIN_FLAG_FULL, lower-cased (A-Z only).
std::wstring GetFullPinyin(const std::wstring& name);
// The same key; the candidates are appended to `records`, their texts in upper case.
std::wstring GetFullPinyinCandidates(const std::wstring& name,
                                     std::vector<PinyinCandidate>& records);
// The initials key of a name: its first 32 units, converted with
// PINYIN_FLAG_INITIALS, lower-cased.
std::wstring GetPinyinInitials(const std::wstring& name);
// The same key; the candidates are appended to `records`, their texts in upper case.
std::wstring GetPinyinInitialsCandidates(const std::wstring& name,
                                         std::vector<PinyinCandidate>& records);
