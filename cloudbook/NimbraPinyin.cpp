// Pinyin grouping and matching of address-book contacts.
#include "cloudbook/NimbraPinyin.h"

#include <algorithm>

#include "toolkit/Pinyin.h"
#include "toolkit/PinyinTables.h"
#include "toolkit/TextConv.h"

namespace {

constexpr unsigned kGbkCodePage = 936;
// MatchNameKeys swaps the first of these for the second in the search text only; the stored name
// keys are left as they are.
constexpr wchar_t kHouWait = 0x5019;  // 候
constexpr wchar_t kHouName = 0x4FAF;  // 侯

bool IsAsciiLetter(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Both cases of a letter fall into one upper-case group; a digit, a sign or a stray byte goes
// under "#".
CStringW LetterOrHash(unsigned char c) {
  if (!IsAsciiLetter(c))
    return CStringW(L"#");
  if (c >= 'a' && c <= 'z')
    c = static_cast<unsigned char>(c - 'a' + 'A');
  return CStringW(static_cast<wchar_t>(c));
}

// Half-width and lower case, as the search compares.
std::wstring Fold(std::wstring text) {
  FullWidthToHalfWidth(text);
  CStringW folded(text);
  folded.MakeLower();
  return folded.Std();
}

// The search text arrives folded to lower case and is compared exactly, so the readings must be
// lowered too.
void AsciiLower(std::wstring& text) {
  for (wchar_t& c : text) {
    if (c >= L'A' && c <= L'Z')
      c = static_cast<wchar_t>(c - L'A' + L'a');
  }
}

// Keeps the candidates' order, which matters because MatchKeys stops at the first reading that
// hits and reports that one's range.
std::vector<NimbraPinyinReading> Readings(std::vector<PinyinCandidate>&& candidates) {
  std::vector<NimbraPinyinReading> out;
  out.reserve(candidates.size());
  for (PinyinCandidate& candidate : candidates) {
    NimbraPinyinReading reading;
    reading.text = std::move(candidate.text);
    AsciiLower(reading.text);
    reading.lengths = std::move(candidate.readingLengths);
    out.push_back(std::move(reading));
  }
  return out;
}

// Both ends are inclusive. A null `out` is for callers that want only the kind; without a match
// nothing is written.
void SetMatch(NimbraMatchInfo* out, int32_t field, int32_t start, int32_t end) {
  if (!out)
    return;
  out->matchField = field;
  out->matchStart = start;
  out->matchEnd = end;
}

// Where the text occurs in the mobile number taken as wide text (ANSI code page). An
// ASCII number is compared unit by unit without converting it.
size_t FindInMobile(const std::string& mobile, const std::wstring& text) {
  bool ascii = true;
  for (char c : mobile)
    ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (!ascii)
    return AnsiToWide(mobile.c_str()).find(text);
  if (text.size() > mobile.size())
    return std::wstring::npos;
  for (size_t at = 0; at + text.size() <= mobile.size(); ++at) {
    size_t i = 0;
    while (i < text.size() && static_cast<wchar_t>(mobile[at + i]) == text[i])
      ++i;
    if (i == text.size())
      return at;
  }
  return std::wstring::npos;
}

// Where `text` first occurs in `hay`; a plain loop, faster than the library's search on
// the short texts of names and readings.
size_t Find(const std::wstring& hay, const std::wstring& text) {
  const size_t n = text.size();
  // Empty text is found at 0. Text longer than `hay` must leave here, or the unsigned hay.size() -
  // n below would wrap.
  if (n == 0 || n > hay.size())
    return n == 0 ? 0 : std::wstring::npos;
  const wchar_t first = text[0];
  const wchar_t* h = hay.data();
  const wchar_t* t = text.data();
  for (size_t at = 0, last = hay.size() - n; at <= last; ++at) {
    if (h[at] != first)
      continue;
    size_t i = 1;
    while (i < n && h[at + i] == t[i])
      ++i;
    if (i == n)
      return at;
  }
  return std::wstring::npos;
}

// The tests run from the strongest kind to the weakest and the first hit wins, so a name hit hides
// a hit in the number. The text must not be empty, which MatchNameKeys ensures.
int MatchKeys(const NimbraNameKeys& keys,
              const std::string& mobile,
              const std::wstring& text,
              NimbraMatchInfo* out) {
  const int32_t length = static_cast<int32_t>(text.size());
  if (keys.foldedName == text || keys.fullPinyin == text) {
    // The whole name is marked, even if pinyin was typed: a name of three characters gives 0 to 2.
    SetMatch(out, kNimbraMatchName, 0, static_cast<int32_t>(keys.wideName.size()) - 1);
    return kNimbraMatchWhole;
  }
  if (keys.initials == text) {
    SetMatch(out, kNimbraMatchName, 0, static_cast<int32_t>(keys.wideName.size()) - 1);
    return kNimbraMatchInitials;
  }
  size_t at = Find(keys.foldedName, text);
  if (at != std::wstring::npos) {
    // The offset in the folded name is used as an offset in the name itself, so folding has to
    // keep one character for one.
    SetMatch(out, kNimbraMatchName, static_cast<int32_t>(at),
             static_cast<int32_t>(at) + length - 1);
    return kNimbraMatchInName;
  }
  for (const NimbraPinyinReading& reading : keys.fullReadings) {
    at = Find(reading.text, text);
    if (at == std::wstring::npos)
      continue;
    int start = static_cast<int>(at);
    // Goes in as a letter count, not a position, and comes back as the index of the last
    // character.
    int end = length;
    MapPinyinRangeToChars(&start, &end, reading.lengths);
    SetMatch(out, kNimbraMatchName, start, end);
    return kNimbraMatchInPinyin;
  }
  for (const NimbraPinyinReading& reading : keys.initialsReadings) {
    at = Find(reading.text, text);
    if (at == std::wstring::npos)
      continue;
    // An initials reading is taken as one letter per character, so the offset needs no mapping
    // through the lengths.
    SetMatch(out, kNimbraMatchName, static_cast<int32_t>(at),
             static_cast<int32_t>(at) + length - 1);
    return kNimbraMatchInPinyin;
  }
  // One or two characters are not looked up in the number, so "13" finds nobody by mobile.
  if (length >= 3 && !mobile.empty()) {
    at = FindInMobile(mobile, text);
    if (at != std::wstring::npos) {
      SetMatch(out, kNimbraMatchMobile, static_cast<int32_t>(at),
               static_cast<int32_t>(at) + length - 1);
      return at == 0 ? kNimbraMatchMobileStart : kNimbraMatchMobileInside;
    }
  }
  return kNimbraMatchNone;
}

}  // namespace

const NimbraNameKeys& NimbraPinyinConverter::Keys(const std::string& name) {
  auto found = keys_.find(name);
  if (found != keys_.end())
    return found->second;
  // A full cache is emptied whole, before the insert so that the new entry survives. With a limit
  // of 2, the third distinct name ends up alone. References handed out earlier are dead after
  // that.
  if (keys_.size() >= limit_)
    Clear();
  return keys_.emplace(name, MakeKeys(name)).first->second;
}

// Remembers the keys per list position to spare the lookup by name. The name is compared as well,
// so a position that now holds another contact is refreshed.
const NimbraNameKeys& NimbraPinyinConverter::Slot(size_t index, const std::string& name) {
  if (index < slots_.size()) {
    const SlotEntry& slot = slots_[index];
    if (slot.keys && slot.name == name)
      return *slot.keys;
  }
  const NimbraNameKeys* keys = &Keys(name);  // may forget every slot
  // Sized only after Keys has run, because that call may have emptied the slots.
  if (index >= slots_.size())
    slots_.resize(index + 1);
  slots_[index] = SlotEntry{name, keys};
  return *keys;
}

void NimbraPinyinConverter::TrimSlots(size_t count) {
  if (slots_.size() > count)
    slots_.resize(count);
}

// Slots hold pointers into keys_, so the two are dropped together.
void NimbraPinyinConverter::Clear() {
  slots_.clear();
  keys_.clear();
}

NimbraNameKeys NimbraPinyinConverter::MakeKeys(const std::string& name) {
  NimbraNameKeys keys;
  keys.wideName = Utf8StringToWide(name);
  keys.foldedName = Fold(keys.wideName);
  if (keys.wideName.empty())
    return keys;
  // Pinyin is built from the unfolded name, so the reading lengths count that name's characters.
  keys.fullPinyin = GetFullPinyin(keys.wideName);
  keys.initials = GetPinyinInitials(keys.wideName);
  std::vector<PinyinCandidate> full;
  GetFullPinyinCandidates(keys.wideName, full);
  keys.fullReadings = Readings(std::move(full));
  std::vector<PinyinCandidate> initials;
  GetPinyinInitialsCandidates(keys.wideName, initials);
  keys.initialsReadings = Readings(std::move(initials));
  return keys;
}

// Judges only the first character, by its GBK bytes. Empty or unconvertible text gives an empty
// string, and a character without a known reading gives "#".
CStringW GetFirstLetter(const CStringW& text) {
  if (text.IsEmpty())
    return CStringW();
  CStringW upper = text;
  upper.MakeUpper();
  const std::string gbk =
      WideToCodePage(kGbkCodePage, upper.GetString(), static_cast<size_t>(upper.GetLength()));
  if (gbk.empty())
    return CStringW();
  const unsigned char b1 = static_cast<unsigned char>(gbk[0]);
  const unsigned char b2 = gbk.size() > 1 ? static_cast<unsigned char>(gbk[1]) : 0;
  // A second byte under 0x40, or none (0), means the first stands alone: "A1" gives "A", "1" gives
  // "#".
  if (b1 < 0x81 || b2 < 0x40)
    return LetterOrHash(b1);
  // Full-width ASCII lies in this row with 0x80 added to the second byte: A3 C1 becomes 0x41, "A".
  if (b1 == 0xA3)
    return LetterOrHash(static_cast<unsigned char>(b2 - 0x80));
  if (b1 == 0xA2 || b1 == 0xA6 || b1 == 0xFF || b2 == 0xFF)
    return CStringW(L"#");
  // A double-byte character: a polyphone groups under the initial that sorts second.
  if (const wchar_t* readings = PolyphoneReadings(std::wstring(1, upper.GetAt(0)))) {
    std::vector<wchar_t> initials;
    bool atWordStart = true;
    for (const wchar_t* p = readings; *p; ++p) {
      if (*p == L' ') {
        atWordStart = true;
      } else if (atWordStart) {
        initials.push_back(*p);
        atWordStart = false;
      }
    }
    if (initials.empty())
      return CStringW(L"#");
    std::sort(initials.begin(), initials.end());
    // Repeated initials are kept: Z, C, Z sorts to C, Z, Z and gives Z. A single one gives itself.
    return CStringW(initials.size() > 1 ? initials[1] : initials[0]);
  }
  const int syllable = GbkSyllableIndex(b1, b2);
  if (syllable == 0)
    return CStringW(L"#");
  const wchar_t* reading = PinyinSyllable(syllable);
  if (!reading || !*reading)
    return CStringW(L"#");
  return CStringW(reading[0]);
}

// Lets a caller fold the text once and match it against many contacts.
std::wstring FoldSearchText(const std::wstring& text) {
  return Fold(text);
}

// `foldedText` must come from FoldSearchText, since the comparisons are exact.
int MatchNameKeys(const NimbraNameKeys& keys,
                  const std::string& mobile,
                  const std::wstring& foldedText,
                  NimbraMatchInfo* out) {
  if (foldedText.empty())
    return kNimbraMatchNone;
  int kind = MatchKeys(keys, mobile, foldedText, out);
  if (kind != kNimbraMatchNone)
    return kind;
  // A name written with 侯 is often typed with 候: try once more.
  if (foldedText.find(kHouWait) == std::wstring::npos)
    return kNimbraMatchNone;
  std::wstring retry = foldedText;
  // One character replaces one, so the ranges found with the retry text still fit the name.
  std::replace(retry.begin(), retry.end(), kHouWait, kHouName);
  return MatchKeys(keys, mobile, retry, out);
}

int MatchContactFolded(NimbraPinyinConverter* converter,
                       const NimbraAddrbookInfo* contact,
                       const std::wstring& foldedText,
                       NimbraMatchInfo* out) {
  if (!contact || foldedText.empty())
    return kNimbraMatchNone;
  if (converter)
    return MatchNameKeys(converter->Keys(contact->name), contact->mobile, foldedText, out);
  // Without a converter the keys are built for this call alone, so a search over many contacts
  // should pass one.
  NimbraPinyinConverter local;
  return MatchNameKeys(local.Keys(contact->name), contact->mobile, foldedText, out);
}

int MatchContact(NimbraPinyinConverter* converter,
                 const NimbraAddrbookInfo* contact,
                 CStringW* text,
                 NimbraMatchInfo* out) {
  if (!contact || !text || text->IsEmpty())
    return kNimbraMatchNone;
  return MatchContactFolded(converter, contact, Fold(text->Std()), out);
}

// Takes a start and a letter count, and leaves the inclusive indices of the first and last
// characters touched.
void MapPinyinRangeToChars(int* start, int* end, const std::vector<int32_t>& lengths) {
  if (!start || !end)
    return;
  // Worked out first, because *start is overwritten below.
  const int last = *start + *end - 1;
  auto charAt = [&lengths](int position) {
    const size_t n = lengths.size();
    if (n == 0)
      return 0;
    // `sum` is the last letter position covered so far. With lengths 4 and 3, start 3 and count 3
    // cover letters 3 to 5: position 3 falls in character 0, position 5 in character 1. A position
    // past the end gives the last character.
    long long sum = static_cast<long long>(lengths[0]) - 1;
    size_t i = 1;
    while (sum < position && i < n) {
      sum += lengths[i];
      ++i;
    }
    return static_cast<int>(i - 1);
  };
  *start = charAt(*start);
  *end = charAt(last);
}
