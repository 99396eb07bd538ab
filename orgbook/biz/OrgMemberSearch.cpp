#include "orgbook/biz/OrgMemberSearch.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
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

// The pinyin keys of a name: they depend on the name alone, and a search is repeated
// over the same candidates as the user types, so they are kept between searches.
struct NameKeys {
  std::wstring full;      // full-pinyin key (polyphone readings joined by spaces)
  std::wstring initials;  // initials key
  std::vector<PinyinCandidate> fullReadings;   // texts lower-cased
  std::vector<std::wstring> initialsReadings;  // lower-cased
};

std::shared_ptr<const NameKeys> MakeNameKeys(const std::wstring& name) {
  auto keys = std::make_shared<NameKeys>();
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

// The kept keys, by name. Each ranking pass is numbered and stamps the names it reads,
// and a pass keeps the keys it made: once more than kKeptNames names are kept, the
// end of a pass lets go of the names that neither it nor the pass before read. So the
// names of a search over any number of members stay kept for the next search (typing
// repeats it over the same candidates), and what is kept is bounded by the names of the
// last two searches (at least kKeptNames). A renamed member simply reads its new name.
//
// Safe from any thread: one lock guards the map and the pass number; keys are made
// outside it, and the keys handed out are shared and never changed.
class NameKeyStore {
 public:
  static NameKeyStore& Get() {
    static NameKeyStore store;
    return store;
  }

  uint64_t BeginPass() {
    std::lock_guard<std::mutex> lock(mutex_);
    return ++pass_;
  }

  // Names read outside a pass are kept only while there is room.
  std::shared_ptr<const NameKeys> KeysOutsidePass(const std::wstring& name) {
    uint64_t pass = 0;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      pass = pass_;
      if (kept_.size() >= kKeptNames) {
        auto found = kept_.find(name);
        if (found != kept_.end())
          return found->second.keys;
        pass = 0;
      }
    }
    if (pass == 0) {
      Counted();
      return MakeNameKeys(name);
    }
    return Keys(name, pass);
  }

  std::shared_ptr<const NameKeys> Keys(const std::wstring& name, uint64_t pass) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      auto found = kept_.find(name);
      if (found != kept_.end()) {
        found->second.pass = std::max(found->second.pass, pass);
        return found->second.keys;
      }
    }
    std::shared_ptr<const NameKeys> keys = MakeNameKeys(name);
    std::lock_guard<std::mutex> lock(mutex_);
    ++made_;
    auto [at, added] = kept_.try_emplace(name, Entry{keys, pass});
    if (!added)
      at->second.pass = std::max(at->second.pass, pass);
    return at->second.keys;
  }

  void EndPass(uint64_t pass) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (kept_.size() <= kKeptNames)
      return;
    for (auto it = kept_.begin(); it != kept_.end();) {
      if (it->second.pass + 1 < pass)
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
  void Counted() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++made_;
  }

  struct Entry {
    std::shared_ptr<const NameKeys> keys;
    uint64_t pass = 0;  // the last pass that read it
  };
  std::mutex mutex_;
  std::unordered_map<std::wstring, Entry> kept_;
  uint64_t pass_ = 0;
  size_t made_ = 0;
};

// The ranking pass a match belongs to (0: a match on its own).
std::shared_ptr<const NameKeys> KeysOfName(const std::wstring& name, uint64_t pass) {
  if (pass == 0)
    return NameKeyStore::Get().KeysOutsidePass(name);
  return NameKeyStore::Get().Keys(name, pass);
}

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
  uint64_t pass;  // the ranking pass, 0 for a match on its own
};

// One pass over the name, its readings and (when the text holds no "候") the mobile
// number; `k` is not empty.
int MatchPass(const std::wstring& name,
              const std::wstring& lowerName,
              const std::wstring& mobile,
              const std::wstring& k,
              const std::wstring& retry,
              uint64_t pass,
              MemberMatch& out) {
  const size_t length = k.size();
  const size_t lastChar = name.empty() ? 0 : name.size() - 1;

  if (Trim(lowerName) == k) {
    SetMatch(out, kMatchFieldName, 0, lastChar);
    return kMatchWhole;
  }

  const bool readings = ReadingsMayHold(lowerName, k);
  std::shared_ptr<const NameKeys> keys;
  if (readings) {
    keys = KeysOfName(name, pass);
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
    return MatchPass(name, lowerName, mobile, retry, std::wstring(), pass, out);

  if (length >= 3) {
    const size_t m = mobile.find(k);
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
               const std::wstring& mobile,
               const TypedText& typed,
               MemberMatch& out) {
  if (typed.k.empty())
    return kMatchNone;
  return MatchPass(name, AsciiLowerCopy(name), mobile, typed.k, typed.retry, typed.pass, out);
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
  return MatchTyped(name, mobile, TypedText(text, 0), out);
}

int MatchMember(IKelEnterpriseMemberInfo* member, const std::wstring& text, MemberMatch& out) {
  if (!member)
    return kMatchNone;
  return MatchTyped(Utf8StringToWide(member->GetName()), Utf8StringToWide(member->GetMobile()),
                    TypedText(text, 0), out);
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
  NameKeyStore& store = NameKeyStore::Get();
  const TypedText typed(Utf8StringToWide(text), store.BeginPass());
  struct Ranked {
    int kind;
    size_t index;
    MemberMatch match;
  };
  std::vector<Ranked> ranked;
  std::unordered_set<std::string> keys;
  keys.reserve(candidates.size());
  for (size_t i = 0; i < candidates.size(); ++i) {
    const MemberTexts& candidate = candidates[i];
    MemberMatch match;
    const int kind = MatchTyped(Utf8StringToWide(candidate.name),
                                Utf8StringToWide(candidate.mobile), typed, match);
    if (!FilterAccepts(filter, kind))
      continue;
    if (!keys.insert(candidate.key).second)
      continue;  // the first member of a key wins
    ranked.push_back({kind, i, match});
  }
  store.EndPass(typed.pass);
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
