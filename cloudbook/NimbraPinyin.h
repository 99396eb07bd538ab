// Pinyin grouping and matching of address-book contacts: the letter a name is grouped
// under, and whether (and where) a search text matches a contact by its name, the
// pinyin of its name, the initials of that pinyin or its mobile number.
//
// Threads: GetFirstLetter and MapPinyinRangeToChars keep nothing and are safe from any
// thread. A NimbraPinyinConverter keeps the keys of the names it has seen: one thread
// at a time (the biz uses its one converter under the contact lock). Ownership: every
// argument is borrowed for the call; the converter owns its keys.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "cloudbook/public/NimbraAddrbook.h"
#include "win32/AtlStr.h"

// Match kinds (lower ranks first).
constexpr int kNimbraMatchNone = 0;
constexpr int kNimbraMatchWhole = 1;          // whole name or its full pinyin
constexpr int kNimbraMatchInitials = 2;       // the pinyin initials
constexpr int kNimbraMatchInName = 3;         // the name contains the text
constexpr int kNimbraMatchInPinyin = 4;       // a pinyin or initials reading contains it
constexpr int kNimbraMatchMobileStart = 9;    // the mobile number begins with it
constexpr int kNimbraMatchMobileInside = 10;  // the mobile number contains it further on

// One reading of a name: its lower-case text and the length of each character's part.
struct NimbraPinyinReading {
  std::wstring text;
  std::vector<int32_t> lengths;
};

// The search keys of one name.
struct NimbraNameKeys {
  std::wstring wideName;    // the name as wide text (N0)
  std::wstring foldedName;  // half-width, lower case (N)
  std::wstring fullPinyin;  // GetFullPinyin of the name
  std::wstring initials;    // GetPinyinInitials of the name
  std::vector<NimbraPinyinReading> fullReadings;
  std::vector<NimbraPinyinReading> initialsReadings;
};

// Keeps the keys of the names it has converted, so that a search over the address book
// converts each name once. Bounded: it forgets everything when it holds more than
// Limit() names.
//
// For walks over the address book in key order it also keeps one slot per contact
// tried: slot i remembers the name of the i-th contact of the last walk and its keys
// (which depend on the name alone), so that an unchanged book is searched without
// looking names up.
class NimbraPinyinConverter {
 public:
  // The keys of a UTF-8 name, made on first use.
  const NimbraNameKeys& Keys(const std::string& name);
  // The keys of the name of the index-th contact of a walk; looked up again when the
  // slot held another name.
  const NimbraNameKeys& Slot(size_t index, const std::string& name);
  // Ends a walk that tried `count` contacts: later slots are dropped.
  void TrimSlots(size_t count);
  // Forgets every name (the address book changed wholesale).
  void Clear();
  size_t Size() const { return keys_.size(); }
  // Names kept at most before everything is forgotten.
  void SetLimit(size_t limit) { limit_ = limit; }
  size_t Limit() const { return limit_; }

  static NimbraNameKeys MakeKeys(const std::string& name);

 private:
  struct SlotEntry {
    std::string name;
    const NimbraNameKeys* keys = nullptr;  // into keys_, whose nodes stay in place
  };
  std::unordered_map<std::string, NimbraNameKeys> keys_;
  std::vector<SlotEntry> slots_;
  size_t limit_ = 8192;
};

// The group letter of a text: one upper-case letter, "#" or empty (empty text).
CStringW GetFirstLetter(const CStringW& text);

// The kind of match of `text` on the contact (0 none); writes the match fields of *out
// when it is not 0. Null contact or empty text: 0.
int MatchContact(NimbraPinyinConverter* converter,
                 const NimbraAddrbookInfo* contact,
                 CStringW* text,
                 NimbraMatchInfo* out);

// MatchContact for a text already made half-width and lower case.
int MatchContactFolded(NimbraPinyinConverter* converter,
                       const NimbraAddrbookInfo* contact,
                       const std::wstring& foldedText,
                       NimbraMatchInfo* out);
// The same with the keys of the contact's name at hand.
int MatchNameKeys(const NimbraNameKeys& keys,
                  const std::string& mobile,
                  const std::wstring& foldedText,
                  NimbraMatchInfo* out);
// A search text made half-width and lower case, as MatchContact compares it.
std::wstring FoldSearchText(const std::wstring& text);

// Turns a range of positions in a reading into character positions: on entry *start is
// the first matched position and *end the matched length; on return both are character
// indexes (inclusive).
void MapPinyinRangeToChars(int* start, int* end, const std::vector<int32_t>& lengths);
