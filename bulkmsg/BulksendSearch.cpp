// The receiver search of the mass-message composer: which members of a mass list match
// what the user typed, and the flat result block the view gets with command 556.
//
// A member matches when one of these holds for the keyword k (trimmed, full-width forms
// folded to ASCII, lower-cased): the member's name (folded and lower-cased the same
// way) equals k; the name's full pinyin or its initials equal k; the name contains k;
// one of the name's full-pinyin or initials readings (a polyphone gives several)
// contains k; k has more than two characters and the member's number contains k. When
// none holds and k holds "候", the same tests run once more with every "候" written "侯".
//
// The keys of a name (its folded form, pinyin, initials and readings) depend on the name
// alone; the search keeps those of the list it searched last, so that a search repeated
// as the user types converts only the names that changed since.
#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "bulkmsg/BulksendBiz.h"
#include "bulkmsg/BulksendUI.h"
#include "toolkit/AsciiCase.h"
#include "toolkit/Pinyin.h"
#include "toolkit/TextConv.h"

namespace {

// The keyword's retry: "候" written as "侯".
constexpr wchar_t kHouTyped = L'\x5019';    // 候
constexpr wchar_t kHouSurname = L'\x4FAF';  // 侯

// White space that a keyword is trimmed of: the C library's ASCII set and the
// ideographic space a Chinese input method types.
bool IsKeywordSpace(wchar_t c) {
  return c == L' ' || (c >= L'\t' && c <= L'\r') || c == L'\x3000';
}

// The keyword as the tests compare it; empty when nothing but white space was typed.
std::wstring FoldKeyword(const std::wstring& keyword) {
  size_t end = keyword.size();
  while (end > 0 && IsKeywordSpace(keyword[end - 1]))
    --end;
  size_t start = 0;
  while (start < end && IsKeywordSpace(keyword[start]))
    ++start;
  std::wstring folded = keyword.substr(start, end - start);
  FullWidthToHalfWidth(folded);
  return AsciiLowerCopy(folded);
}

// The keys of one member that the tests compare with the keyword.
struct ReceiverKeys {
  std::wstring name;        // folded to half width, lower case
  std::wstring fullPinyin;  // GetFullPinyin of the name
  std::wstring initials;    // GetPinyinInitials of the name
  // Every full-pinyin candidate, then every initials candidate, lower case.
  std::vector<std::wstring> readings;
  std::wstring number;  // as stored
};

// The keys that depend on the name alone.
void MakeNameKeys(const std::string& utf8Name, ReceiverKeys& keys) {
  const std::wstring name = Utf8StringToWide(utf8Name);
  keys.name = name;
  FullWidthToHalfWidth(keys.name);
  keys.name = AsciiLowerCopy(keys.name);
  keys.fullPinyin = GetFullPinyin(name);
  keys.initials = GetPinyinInitials(name);
  std::vector<PinyinCandidate> candidates;
  GetFullPinyinCandidates(name, candidates);
  GetPinyinInitialsCandidates(name, candidates);
  keys.readings.clear();
  keys.readings.reserve(candidates.size());
  for (const PinyinCandidate& candidate : candidates)
    keys.readings.push_back(AsciiLowerCopy(candidate.text));
}

bool Contains(const std::wstring& text, const std::wstring& piece) {
  return text.find(piece) != std::wstring::npos;
}

// One pass of the tests; k is folded and not empty.
bool MatchesFolded(const ReceiverKeys& keys, const std::wstring& k) {
  if (keys.name == k || keys.fullPinyin == k || keys.initials == k || Contains(keys.name, k))
    return true;
  for (const std::wstring& reading : keys.readings) {
    if (Contains(reading, k))
      return true;
  }
  return k.size() > 2 && !keys.number.empty() && Contains(keys.number, k);
}

// The keyword folded once per search, with its retry form when it holds "候".
struct FoldedKeyword {
  explicit FoldedKeyword(const std::wstring& keyword) : text(FoldKeyword(keyword)) {
    if (text.find(kHouTyped) != std::wstring::npos) {
      retry = text;
      std::replace(retry.begin(), retry.end(), kHouTyped, kHouSurname);
    }
  }
  bool Matches(const ReceiverKeys& keys) const {
    return !text.empty() &&
           (MatchesFolded(keys, text) || (!retry.empty() && MatchesFolded(keys, retry)));
  }

  std::wstring text;
  std::wstring retry;  // empty without "候"
};

}  // namespace

// The keys of the names of the list searched last, by member place (the worker; a
// search from another thread waits for the lock). Bounded by the longest list searched.
struct CBulksendBiz::ReceiverKeyCache {
  struct Entry {
    bool made = false;
    // The member texts the keys were made from.
    std::string name;
    std::string number;
    ReceiverKeys keys;
  };
  std::mutex mutex;
  std::vector<Entry> entries;
};

std::shared_ptr<CBulksendBiz::ReceiverKeyCache> CBulksendBiz::MakeReceiverKeyCache() {
  return std::make_shared<ReceiverKeyCache>();
}

void CBulksendBiz::ForgetReceiverKeys() {
  std::lock_guard<std::mutex> lock(receiverKeys_->mutex);
  std::vector<ReceiverKeyCache::Entry>().swap(receiverKeys_->entries);
}

bool CBulksendBiz::MatchReceiver(const MassMember& member, const std::wstring& keyword) {
  const FoldedKeyword folded(keyword);
  if (folded.text.empty())
    return false;
  ReceiverKeys keys;
  MakeNameKeys(member.name, keys);
  keys.number = Utf8StringToWide(member.number);
  return folded.Matches(keys);
}

RCSMassReceiversSearchRstArgs* CBulksendBiz::FindReceivers(const std::string& massId,
                                                           const std::string& keyword) {
  // The members are copied out under the store's lock and matched without it.
  std::vector<MassMember> members;
  {
    std::lock_guard<std::recursive_mutex> lock(Mutex());
    if (const MassInfo* list = store_.Find(massId.c_str()))
      members = list->members;
  }

  std::vector<const MassMember*> found;
  const FoldedKeyword folded(Utf8StringToWide(keyword));
  if (!folded.text.empty() && !members.empty()) {
    std::lock_guard<std::mutex> lock(receiverKeys_->mutex);
    // Keys are made again only where the member at a place has another name (or
    // number) than the one they were made from; the cache then holds this list's keys.
    std::vector<ReceiverKeyCache::Entry>& cache = receiverKeys_->entries;
    cache.resize(members.size());
    for (size_t i = 0; i < members.size(); ++i) {
      ReceiverKeyCache::Entry& entry = cache[i];
      const MassMember& member = members[i];
      if (!entry.made || entry.name != member.name) {
        MakeNameKeys(member.name, entry.keys);
        entry.name = member.name;
      }
      if (!entry.made || entry.number != member.number) {
        entry.keys.number = Utf8StringToWide(member.number);
        entry.number = member.number;
      }
      entry.made = true;
      if (folded.Matches(entry.keys))
        found.push_back(&members[i]);
    }
  }

  const auto count = static_cast<int32_t>(found.size());
  char* block = new char[RCSMassReceiversSearchRstArgs::BlockSize(count)]();
  auto* result = reinterpret_cast<RCSMassReceiversSearchRstArgs*>(block);
  CopyUtf8Field(result->keyword, sizeof(result->keyword), keyword);
  result->count = count;
  for (int32_t i = 0; i < count; ++i) {
    const MassMember& member = *found[i];
    RCSMassReceiverEntry& entry = result->entries[i];
    CopyUtf8Field(entry.name, sizeof(entry.name), member.name);
    CopyUtf8Field(entry.userId, sizeof(entry.userId), member.userId);
    CopyUtf8Field(entry.number, sizeof(entry.number), member.number);
    CopyUtf8Field(entry.extra, sizeof(entry.extra), member.extra);
  }
  return result;
}

void CBulksendBiz::SearchReceivers(SEARCH_INFO args) {
  PostResult(&CBulksendUI::OnReceiversFound,
             ViewPayload<RCSMassReceiversSearchRstArgs>(FindReceivers(args.massId, args.keyword)));
}
