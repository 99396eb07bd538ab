// The receiver search of the mass-message composer over a list of 5 000 members.
//
// BulksendSearch: the keywords a user types one after another, each searched in the
// list (the list's keys kept from the search before, as while typing), beside a plain
// scan of keys made once beforehand (lower-cased name, full pinyin, initials, the
// readings of both, number) doing the same comparisons and writing the same block.
// BulksendSearchFirst: the first search of a list, whose keys are made during the
// search, beside the same keys made with the toolkit and scanned.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/ContactNames.h"
#include "bulkmsg/BulksendBiz.h"
#include "bulkmsg/BulksendUI.h"
#include "toolkit/AsciiCase.h"
#include "toolkit/Pinyin.h"
#include "toolkit/TextConv.h"

namespace {

constexpr size_t kMembers = 5000;

// What a user types while looking for receivers (UTF-8).
const std::vector<std::string>& Keywords() {
  static const std::vector<std::string> keywords = {"z",  "zh", "zha", "zhan",    "zhang", "ZS",
                                                    "曾", "候", "138", "1380001", "ｌｉ",  "xyz"};
  return keywords;
}

// Members named like an address book, one in 50 with the surname 侯, with mobile
// numbers; `variant` changes every name.
std::vector<MassMember> Members(int variant) {
  std::vector<std::wstring> names = kelbench::ContactNames(kMembers);
  std::vector<MassMember> members;
  members.reserve(kMembers);
  for (size_t i = 0; i < kMembers; ++i) {
    std::wstring& name = names[i];
    if (i % 50 == 0)
      name[0] = L'\x4FAF';  // 侯
    if (variant)
      name += L"乙";
    char number[16];
    std::snprintf(number, sizeof(number), "138%08zu", i * 7919 % 100000000);
    members.push_back({WideToUtf8(name.c_str()), "uid-" + std::to_string(i), number, ""});
  }
  return members;
}

void FillStore(const char* id, const std::vector<MassMember>& members) {
  MassInfo list;
  list.id = kel::KelString::FromUTF8(id);
  list.members = members;
  MassListStore* store = CBulksendBiz::Instance()->GetListStore();
  store->Insert(list);
  store->Update(list);
}

// ---- The baseline: keys made once, then scanned ----

struct PlainKeys {
  std::wstring name, full, initials, number;
  std::vector<std::wstring> readings;
};

PlainKeys MakePlainKeys(const MassMember& m) {
  PlainKeys keys;
  const std::wstring name = Utf8StringToWide(m.name);
  keys.name = name;
  FullWidthToHalfWidth(keys.name);
  keys.name = AsciiLowerCopy(keys.name);
  keys.full = GetFullPinyin(name);
  keys.initials = GetPinyinInitials(name);
  std::vector<PinyinCandidate> candidates;
  GetFullPinyinCandidates(name, candidates);
  GetPinyinInitialsCandidates(name, candidates);
  for (const PinyinCandidate& c : candidates)
    keys.readings.push_back(AsciiLowerCopy(c.text));
  keys.number = Utf8StringToWide(m.number);
  return keys;
}

std::vector<PlainKeys> MakeAllKeys(const std::vector<MassMember>& members) {
  std::vector<PlainKeys> keys;
  keys.reserve(members.size());
  for (const MassMember& m : members)
    keys.push_back(MakePlainKeys(m));
  return keys;
}

bool PlainMatch(const PlainKeys& keys, const std::wstring& k) {
  if (keys.name == k || keys.full == k || keys.initials == k ||
      keys.name.find(k) != std::wstring::npos)
    return true;
  for (const std::wstring& r : keys.readings) {
    if (r.find(k) != std::wstring::npos)
      return true;
  }
  return k.size() > 2 && !keys.number.empty() && keys.number.find(k) != std::wstring::npos;
}

void CopyField(char* field, size_t size, const std::string& text) {
  const size_t length = std::min(text.size(), size - 1);
  std::memcpy(field, text.data(), length);
  field[length] = '\0';
}

RCSMassReceiversSearchRstArgs* PlainSearch(const std::vector<MassMember>& members,
                                           const std::vector<PlainKeys>& keys,
                                           const std::string& keyword) {
  std::wstring k = Utf8StringToWide(keyword);
  const auto space = [](wchar_t c) { return c == L' ' || c == L'\x3000'; };
  while (!k.empty() && space(k.back()))
    k.pop_back();
  k.erase(0, std::find_if_not(k.begin(), k.end(), space) - k.begin());
  FullWidthToHalfWidth(k);
  k = AsciiLowerCopy(k);
  std::wstring retry = k;
  std::replace(retry.begin(), retry.end(), L'\x5019', L'\x4FAF');
  std::vector<size_t> found;
  for (size_t i = 0; !k.empty() && i < keys.size(); ++i) {
    if (PlainMatch(keys[i], k) || (retry != k && PlainMatch(keys[i], retry)))
      found.push_back(i);
  }
  const auto count = static_cast<int32_t>(found.size());
  char* block = new char[RCSMassReceiversSearchRstArgs::BlockSize(count)]();
  auto* result = reinterpret_cast<RCSMassReceiversSearchRstArgs*>(block);
  CopyField(result->keyword, sizeof(result->keyword), keyword);
  result->count = count;
  for (int32_t i = 0; i < count; ++i) {
    const MassMember& m = members[found[i]];
    RCSMassReceiverEntry& e = result->entries[i];
    CopyField(e.name, sizeof(e.name), m.name);
    CopyField(e.userId, sizeof(e.userId), m.userId);
    CopyField(e.number, sizeof(e.number), m.number);
    CopyField(e.extra, sizeof(e.extra), m.extra);
  }
  return result;
}

void Free(RCSMassReceiversSearchRstArgs* block) {
  delete[] reinterpret_cast<char*>(block);
}

// Both sides find the same members for every keyword (and find some).
bool SameResults(const char* id,
                 const std::vector<MassMember>& members,
                 const std::vector<PlainKeys>& keys,
                 size_t* total) {
  *total = 0;
  for (const std::string& keyword : Keywords()) {
    RCSMassReceiversSearchRstArgs* a = CBulksendBiz::Instance()->FindReceivers(id, keyword);
    RCSMassReceiversSearchRstArgs* b = PlainSearch(members, keys, keyword);
    const size_t bytes = RCSMassReceiversSearchRstArgs::kEntriesOffset +
                         sizeof(RCSMassReceiverEntry) * static_cast<size_t>(a->count);
    const bool same = a->count == b->count && std::memcmp(a, b, bytes) == 0;
    *total += static_cast<size_t>(a->count);
    Free(a);
    Free(b);
    if (!same)
      return false;
  }
  return *total > 0;
}

void SearchProject(benchmark::State& state) {
  const std::vector<MassMember> members = Members(0);
  FillStore("bench-list", members);
  size_t total = 0;
  if (!SameResults("bench-list", members, MakeAllKeys(members), &total)) {
    state.SkipWithError("the search and the baseline find different members");
    return;
  }
  for (auto _ : state) {
    for (const std::string& keyword : Keywords())
      Free(CBulksendBiz::Instance()->FindReceivers("bench-list", keyword));
  }
  state.counters["found"] = static_cast<double>(total);
}

void SearchBaseline(benchmark::State& state) {
  const std::vector<MassMember> members = Members(0);
  const std::vector<PlainKeys> keys = MakeAllKeys(members);
  for (auto _ : state) {
    for (const std::string& keyword : Keywords())
      Free(PlainSearch(members, keys, keyword));
  }
}

// Two lists whose every name differs, searched in turn: no key of one serves the other.
void FirstSearchProject(benchmark::State& state) {
  const std::vector<MassMember> first = Members(0);
  const std::vector<MassMember> second = Members(1);
  FillStore("bench-first", first);
  FillStore("bench-second", second);
  for (auto _ : state) {
    Free(CBulksendBiz::Instance()->FindReceivers("bench-first", "zhang"));
    Free(CBulksendBiz::Instance()->FindReceivers("bench-second", "zhang"));
  }
}

void FirstSearchBaseline(benchmark::State& state) {
  const std::vector<MassMember> first = Members(0);
  const std::vector<MassMember> second = Members(1);
  for (auto _ : state) {
    Free(PlainSearch(first, MakeAllKeys(first), "zhang"));
    Free(PlainSearch(second, MakeAllKeys(second), "zhang"));
  }
}

}  // namespace

BENCHMARK(SearchProject)->Name("BulksendSearch/project")->Unit(benchmark::kMillisecond);
BENCHMARK(SearchBaseline)->Name("BulksendSearch/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(FirstSearchProject)->Name("BulksendSearchFirst/project")->Unit(benchmark::kMillisecond);
BENCHMARK(FirstSearchBaseline)->Name("BulksendSearchFirst/baseline")->Unit(benchmark::kMillisecond);
