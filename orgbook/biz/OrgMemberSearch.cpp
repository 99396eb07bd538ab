#include "orgbook/biz/OrgMemberSearch.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "data/KelOrgTree.h"
#include "toolkit/AsciiCase.h"
#include "toolkit/Pinyin.h"
#include "toolkit/TextConv.h"

namespace {

constexpr wchar_t kHouTyped = L'\x5019';    // 候
constexpr wchar_t kHouSurname = L'\x4FAF';  // 侯

// White space a typed text is trimmed of: the C library's ASCII set and the
// ideographic space of a Chinese input method.
bool IsTextSpace(wchar_t c) {
  return c == L' ' || (c >= L'\t' && c <= L'\r') || c == L'\x3000';
}

std::wstring_view Trim(std::wstring_view text) {
  size_t end = text.size();
  while (end > 0 && IsTextSpace(text[end - 1]))
    --end;
  size_t start = 0;
  while (start < end && IsTextSpace(text[start]))
    ++start;
  return text.substr(start, end - start);
}

// A pinyin reading holds ASCII and, for a character without a reading, that character
// of the name itself. So a text with a character that is neither ASCII nor in the name
// occurs in no reading, and the readings need not be made.
bool ReadingsMayHold(const std::wstring& lowerName, const std::wstring& k) {
  for (wchar_t c : k) {
    if (c >= 0x80 && lowerName.find(c) == std::wstring::npos)
      return false;
  }
  return true;
}

// Letters and digits as bits (a-z 0 to 25, 0-9 26 to 35), for a quick test that a text
// cannot occur in any reading of a name.
constexpr uint64_t kNoLetterMask = ~uint64_t{0};  // a text the test cannot judge
constexpr uint64_t kMaskKnown = uint64_t{1} << 63;

uint64_t LetterBit(wchar_t c) {
  if (c >= L'a' && c <= L'z')
    return uint64_t{1} << (c - L'a');
  if (c >= L'A' && c <= L'Z')
    return uint64_t{1} << (c - L'A');
  if (c >= L'0' && c <= L'9')
    return uint64_t{1} << (26 + (c - L'0'));
  return 0;
}

// The letters and digits of every reading a character gives on its own; a name's
// readings are made of its characters' readings (or shortened), so they hold no letter
// outside the union of its characters' ones. Kept per UTF-16 unit, filled as they come
// (the same value from any thread).
uint64_t CharacterLetters(wchar_t c) {
  static std::array<std::atomic<uint64_t>, 0x10000> table{};
  std::atomic<uint64_t>& slot = table[static_cast<uint16_t>(c)];
  uint64_t mask = slot.load(std::memory_order_relaxed);
  if (mask != 0)
    return mask;
  mask = kMaskKnown;
  const std::wstring text(1, c);
  std::vector<PinyinCandidate> readings;
  mask |= LetterBit(c);
  for (wchar_t u : GetFullPinyinCandidates(text, readings))
    mask |= LetterBit(u);
  for (wchar_t u : GetPinyinInitialsCandidates(text, readings))
    mask |= LetterBit(u);
  for (const PinyinCandidate& reading : readings) {
    for (wchar_t u : reading.text)
      mask |= LetterBit(u);
  }
  slot.store(mask, std::memory_order_relaxed);
  return mask;
}

// Whether a text made only of lower-case letters and digits (mask `typed`) may occur
// in a reading of `name`. A name holding surrogates is not judged.
bool LettersMayHold(const std::wstring& name, uint64_t typed) {
  if (typed == kNoLetterMask)
    return true;
  uint64_t letters = 0;
  for (wchar_t c : name) {
    if (c >= 0xD800 && c <= 0xDFFF)
      return true;
    letters |= CharacterLetters(c);
  }
  return (typed & ~letters) == 0;
}

uint64_t TypedLetters(const std::wstring& k) {
  uint64_t mask = 0;
  for (wchar_t c : k) {
    if (!(c >= L'a' && c <= L'z') && !(c >= L'0' && c <= L'9'))
      return kNoLetterMask;
    mask |= LetterBit(c);
  }
  return mask;
}

// The pinyin keys of a name: they depend on the name alone, and a search is repeated
// over the same candidates as the user types, so they are kept between searches.
struct NameKeys {
  std::wstring full;      // full-pinyin key (polyphone readings joined by spaces)
  std::wstring initials;  // initials key
  std::vector<PinyinCandidate> fullReadings;   // texts lower-cased
  std::vector<std::wstring> initialsReadings;  // lower-cased
};

std::unique_ptr<NameKeys> MakeNameKeys(const std::wstring& name) {
  auto keys = std::make_unique<NameKeys>();
  keys->full = GetFullPinyinCandidates(name, keys->fullReadings);
  for (PinyinCandidate& reading : keys->fullReadings)
    reading.text = AsciiLowerCopy(reading.text);
  std::vector<PinyinCandidate> initials;
  keys->initials = GetPinyinInitialsCandidates(name, initials);
  for (const PinyinCandidate& reading : initials)
    keys->initialsReadings.push_back(AsciiLowerCopy(reading.text));
  return keys;
}

// Names whose keys are kept whatever the searches: up to this count nothing is let go.
constexpr size_t kKeptNames = 20000;

// The kept keys, by name, each with the number of the last ranking pass that read it.
// The store holds at most twice the candidates of the largest of the last few passes
// (and at least kKeptNames names); past that, the end of a pass lets go of the names
// read longest ago, down to three quarters of that, never of one a running pass read.
// So the names of a search over any number of members stay kept for the next searches
// (typing repeats a search over the same candidates), and what is kept is bounded by
// the size of the recent searches. A renamed member simply reads its new name.
//
// Safe from any thread: one lock guards the map, the pass numbers and the counts; keys
// are made outside it and never changed once kept. The keys a pass reads stay where
// they are until that pass ends.
class NameKeyStore {
 public:
  static NameKeyStore& Get() {
    static NameKeyStore store;
    return store;
  }

  uint64_t BeginPass() {
    std::lock_guard<std::mutex> lock(mutex_);
    running_.insert(++pass_);
    return pass_;
  }

  // The keys of `name` for a running pass; they stay valid until that pass ends.
  const NameKeys* Keys(const std::wstring& name, uint64_t pass) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      auto found = kept_.find(name);
      if (found != kept_.end()) {
        found->second.pass = std::max(found->second.pass, pass);
        return found->second.keys.get();
      }
    }
    std::unique_ptr<NameKeys> keys = MakeNameKeys(name);
    std::lock_guard<std::mutex> lock(mutex_);
    ++made_;
    auto [at, added] = kept_.try_emplace(name, Entry{std::move(keys), pass});
    if (!added)
      at->second.pass = std::max(at->second.pass, pass);
    return at->second.keys.get();
  }

  // The keys of `name` outside a pass, copied into `scratch`; names are added only
  // while there is room.
  const NameKeys* KeysOutsidePass(const std::wstring& name, NameKeys& scratch) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      auto found = kept_.find(name);
      if (found != kept_.end()) {
        scratch = *found->second.keys;
        return &scratch;
      }
      ++made_;
    }
    std::unique_ptr<NameKeys> keys = MakeNameKeys(name);
    scratch = *keys;
    std::lock_guard<std::mutex> lock(mutex_);
    if (kept_.size() < kKeptNames)
      kept_.try_emplace(name, Entry{std::move(keys), pass_});
    return &scratch;
  }

  void EndPass(uint64_t pass, size_t candidates) {
    std::lock_guard<std::mutex> lock(mutex_);
    running_.erase(pass);
    recent_[pass % recent_.size()] = candidates;
    size_t bound = kKeptNames;
    for (size_t count : recent_)
      bound = std::max(bound, 2 * count);
    if (kept_.size() <= bound)
      return;
    // The pass number from which names stay: the newest three quarters of the bound,
    // and every name a running pass read.
    std::vector<uint64_t> reads;
    reads.reserve(kept_.size());
    for (const auto& [name, entry] : kept_)
      reads.push_back(entry.pass);
    const size_t keep = bound / 4 * 3;
    std::nth_element(reads.begin(), reads.begin() + (reads.size() - keep), reads.end());
    uint64_t from = reads[reads.size() - keep];
    // Names read by the same pass as the oldest kept one go too while there are more
    // than that many, unless a running pass may hold them.
    const bool tiesMayGo = running_.empty() || from < *running_.begin();
    if (!running_.empty())
      from = std::min(from, *running_.begin());
    for (auto it = kept_.begin(); it != kept_.end();) {
      if (it->second.pass < from)
        it = kept_.erase(it);
      else
        ++it;
    }
    for (auto it = kept_.begin(); tiesMayGo && kept_.size() > keep && it != kept_.end();) {
      if (it->second.pass == from)
        it = kept_.erase(it);
      else
        ++it;
    }
  }

  NameKeyStats Stats() {
    std::lock_guard<std::mutex> lock(mutex_);
    return {made_, kept_.size()};
  }

 private:
  struct Entry {
    std::unique_ptr<const NameKeys> keys;
    uint64_t pass = 0;  // the last pass that read it
  };
  std::mutex mutex_;
  std::unordered_map<std::wstring, Entry> kept_;
  std::set<uint64_t> running_;
  std::array<size_t, 8> recent_{};  // candidates of the last passes
  uint64_t pass_ = 0;
  size_t made_ = 0;
};

// The keys of a name for the ranking pass a match belongs to (0: a match on its own,
// whose keys are copied into `scratch`).
const NameKeys* KeysOfName(const std::wstring& name, uint64_t pass, NameKeys& scratch) {
  if (pass == 0)
    return NameKeyStore::Get().KeysOutsidePass(name, scratch);
  return NameKeyStore::Get().Keys(name, pass);
}

// A member's mobile number, converted only when a match reaches it.
class MobileText {
 public:
  explicit MobileText(const std::wstring& wide) : wide_(&wide) {}
  explicit MobileText(const std::string& utf8) : utf8_(&utf8) {}
  const std::wstring& Wide() {
    if (!wide_) {
      converted_ = Utf8StringToWide(*utf8_);
      wide_ = &converted_;
    }
    return *wide_;
  }

 private:
  const std::wstring* wide_ = nullptr;
  const std::string* utf8_ = nullptr;
  std::wstring converted_;
};

void SetMatch(MemberMatch& out, int field, size_t first, size_t last) {
  out.field = field;
  out.first = static_cast<int>(first);
  out.last = static_cast<int>(last);
}

// The typed text as it is compared: trimmed and lower-cased (empty: nothing typed),
// and its second form with every "候" written "侯" (empty when it holds none).
struct TypedText {
  TypedText(const std::wstring& text, uint64_t pass) : k(AsciiLowerCopy(Trim(text))), pass(pass) {
    if (k.find(kHouTyped) != std::wstring::npos) {
      retry = k;
      std::replace(retry.begin(), retry.end(), kHouTyped, kHouSurname);
    }
  }
  std::wstring k;
  std::wstring retry;
  uint64_t pass;                       // the ranking pass, 0 for a match on its own
  uint64_t letters = TypedLetters(k);  // the retry form always holds "侯"
};

// One pass over the name, its readings and (when the text holds no "候") the mobile
// number; `k` is not empty.
int MatchPass(const std::wstring& name,
              const std::wstring& lowerName,
              MobileText& mobile,
              const std::wstring& k,
              const std::wstring& retry,
              uint64_t pass,
              uint64_t letters,
              MemberMatch& out) {
  const size_t length = k.size();
  const size_t lastChar = name.empty() ? 0 : name.size() - 1;

  if (Trim(lowerName) == k) {
    SetMatch(out, kMatchFieldName, 0, lastChar);
    return kMatchWhole;
  }

  const bool readings = ReadingsMayHold(lowerName, k) && LettersMayHold(name, letters);
  NameKeys scratch;
  const NameKeys* keys = nullptr;
  if (readings) {
    keys = KeysOfName(name, pass, scratch);
    if (keys->full == k) {
      SetMatch(out, kMatchFieldName, 0, lastChar);
      return kMatchWhole;
    }
    if (keys->initials == k) {
      SetMatch(out, kMatchFieldName, 0, lastChar);
      return kMatchInitials;
    }
  }

  const size_t h = lowerName.find(k);
  if (h != std::wstring::npos) {
    SetMatch(out, kMatchFieldName, h, h + length - 1);
    return kMatchInName;
  }

  if (readings) {
    for (const PinyinCandidate& candidate : keys->fullReadings) {
      const size_t m = candidate.text.find(k);
      if (m == std::wstring::npos)
        continue;
      int first = static_cast<int>(m);
      int last = static_cast<int>(length);
      MapPinyinRangeToCharacters(first, last, candidate.readingLengths);
      out.field = kMatchFieldName;
      out.first = first;
      out.last = last;
      return kMatchInReading;
    }
    for (const std::wstring& reading : keys->initialsReadings) {
      const size_t u = reading.find(k);
      if (u == std::wstring::npos)
        continue;
      SetMatch(out, kMatchFieldName, u, u + length - 1);
      return kMatchInReading;
    }
  }

  // A text with "候" is matched once more with "侯" in its place, mobile number included.
  if (!retry.empty())
    return MatchPass(name, lowerName, mobile, retry, std::wstring(), pass, kNoLetterMask, out);

  if (length >= 3) {
    const size_t m = mobile.Wide().find(k);
    if (m == 0) {
      SetMatch(out, kMatchFieldMobile, 0, length - 1);
      return kMatchMobileStart;
    }
    if (m != std::wstring::npos) {
      SetMatch(out, kMatchFieldMobile, m, m + length - 1);
      return kMatchMobileLater;
    }
  }
  return kMatchNone;
}

int MatchTyped(const std::wstring& name,
               MobileText& mobile,
               const TypedText& typed,
               MemberMatch& out) {
  if (typed.k.empty())
    return kMatchNone;
  return MatchPass(name, AsciiLowerCopy(name), mobile, typed.k, typed.retry, typed.pass,
                   typed.letters, out);
}

bool FilterAccepts(int filter, int kind) {
  return filter == 0 ? kind != kMatchNone : kind == filter;
}

void PutInt(char* at, int32_t value) {
  std::memcpy(at, &value, sizeof(value));
}

}  // namespace

int MatchMemberTexts(const std::wstring& name,
                     const std::wstring& mobile,
                     const std::wstring& text,
                     MemberMatch& out) {
  MobileText mobileText(mobile);
  return MatchTyped(name, mobileText, TypedText(text, 0), out);
}

int MatchMember(IKelEnterpriseMemberInfo* member, const std::wstring& text, MemberMatch& out) {
  if (!member)
    return kMatchNone;
  const std::string mobile = member->GetMobile();
  MobileText mobileText(mobile);
  return MatchTyped(Utf8StringToWide(member->GetName()), mobileText, TypedText(text, 0), out);
}

NameKeyStats GetNameKeyStats() {
  return NameKeyStore::Get().Stats();
}

void MapPinyinRangeToCharacters(int& first, int& last, const std::vector<int32_t>& syllables) {
  last = first + last - 1;
  if (syllables.size() < 2) {
    first = last = 0;
    return;
  }
  const auto character = [&syllables](int letter) {
    int64_t end = static_cast<int64_t>(syllables[0]) - 1;
    for (size_t i = 0; i < syllables.size(); ++i) {
      if (i > 0)
        end += syllables[i];
      if (end >= letter)
        return static_cast<int>(i);
    }
    return static_cast<int>(syllables.size() - 1);
  };
  first = character(first);
  last = character(last);
}

std::vector<std::pair<size_t, MemberMatch>>
RankMemberTexts(const std::string& text, const std::vector<MemberTexts>& candidates, int filter) {
  // The pass ends however the ranking leaves.
  struct Pass {
    explicit Pass(size_t candidates)
        : number(NameKeyStore::Get().BeginPass()), candidates(candidates) {}
    ~Pass() { NameKeyStore::Get().EndPass(number, candidates); }
    Pass(const Pass&) = delete;
    Pass& operator=(const Pass&) = delete;
    const uint64_t number;
    const size_t candidates;
  } pass(candidates.size());
  const TypedText typed(Utf8StringToWide(text), pass.number);
  struct Ranked {
    int kind;
    size_t index;
    MemberMatch match;
  };
  std::vector<Ranked> ranked;
  std::unordered_set<std::string_view> keys;
  for (size_t i = 0; i < candidates.size(); ++i) {
    const MemberTexts& candidate = candidates[i];
    MemberMatch match;
    MobileText mobile(candidate.mobile);
    const int kind = MatchTyped(Utf8StringToWide(candidate.name), mobile, typed, match);
    if (!FilterAccepts(filter, kind))
      continue;
    if (!keys.insert(candidate.key).second)
      continue;  // the first member of a key wins
    ranked.push_back({kind, i, match});
  }
  // Server order breaks ties: the vector is in server order and the sort is stable.
  std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
    if (a.kind != b.kind)
      return a.kind < b.kind;
    return a.match.first < b.match.first;
  });
  std::vector<std::pair<size_t, MemberMatch>> out;
  out.reserve(ranked.size());
  for (const Ranked& r : ranked)
    out.emplace_back(r.index, r.match);
  return out;
}

std::vector<MemberMatch> RankMembers(const std::string& text,
                                     const std::vector<IKelEnterpriseMemberInfo*>& candidates,
                                     int filter) {
  std::vector<MemberTexts> texts;
  texts.reserve(candidates.size());
  for (IKelEnterpriseMemberInfo* member : candidates) {
    if (member)
      texts.push_back({member->GetName(), member->GetMobile(), member->GetKey()});
    else
      texts.push_back({});
  }
  std::vector<MemberMatch> out;
  for (auto& [index, match] : RankMemberTexts(text, texts, filter)) {
    if (!candidates[index])
      continue;
    match.member = candidates[index];
    out.push_back(match);
  }
  return out;
}

std::vector<char> BuildSearchResultPayload(const std::string& text,
                                           const std::vector<MemberMatch>& matches,
                                           const OrgSearchRecordFiller& filler) {
  const size_t n = std::min(matches.size(), kSearchResultMaxRecords);
  std::vector<char> payload(kSearchResultHeaderSize + kSearchResultRecordSize * n, '\0');
  char* base = payload.data();
  PutInt(base + 4, static_cast<int32_t>(n));
  CopyUtf8Field(base + 8, 256, text);
  for (size_t i = 0; i < n; ++i) {
    char* record = base + kSearchResultFirstRecord + kSearchResultRecordSize * i;
    OrgSearchRecordFields texts;
    if (filler)
      filler(matches[i], texts);
    CopyUtf8Field(record + 0, 64, texts.id);
    CopyUtf8Field(record + 64, 256, texts.name);
    CopyUtf8Field(record + 320, 256, texts.enterpriseName);
    CopyUtf8Field(record + 576, 256, texts.departmentNames);
    CopyUtf8Field(record + 832, 256, texts.position);
    CopyUtf8Field(record + 1088, 64, texts.mobile);
    CopyUtf8Field(record + 1344, 64, texts.key);
    PutInt(record + 1408, 6);
    PutInt(record + 1412, matches[i].field);
    PutInt(record + 1416, matches[i].first);
    PutInt(record + 1420, matches[i].last);
  }
  return payload;
}
