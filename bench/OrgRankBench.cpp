// Member ranking of the enterprise address book.
//
// The texts a user types, each matched against every candidate (name, full pinyin and
// initials readings, mobile number), ranked and the best ten put into the search-result
// message, beside a plain scan of the same names and numbers (a lower-cased substring
// search) that writes the same message for what it finds:
//   OrgRank               10 000 candidates, the address-book names (about 6 000 distinct)
//   OrgRankManyNames      30 000 candidates with about 24 000 distinct names
//   OrgRankLarge         100 000 candidates with about 70 000 distinct names
// The counter "names" is the number of distinct names. Each search is one pass over
// every candidate, so the time per iteration should grow in proportion to the count.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unordered_set>
#include <vector>

#include "bench/ContactNames.h"
#include "orgbook/biz/OrgMemberSearch.h"
#include "toolkit/AsciiCase.h"
#include "toolkit/TextConv.h"

namespace {

const std::vector<std::string>& Texts() {
  static const std::vector<std::string> texts = {"z",  "zh",  "zhang", "ZS",      "张",
                                                 "乐", "138", "li",    "1380001", "xyz"};
  return texts;
}

// Names of a large enterprise: the address-book surnames and given-name characters,
// two thirds of them with two given-name characters, so that most names are distinct.
std::vector<std::wstring> ManyNames(size_t count) {
  const std::vector<std::wstring> pool = kelbench::ContactNames(2000, 777u);
  std::wstring surnames;
  std::wstring given;
  for (const std::wstring& name : pool) {
    if (surnames.find(name[0]) == std::wstring::npos)
      surnames += name[0];
    for (size_t i = 1; i < name.size() && i < 3; ++i) {
      if (name[i] >= 0x4E00 && given.find(name[i]) == std::wstring::npos)
        given += name[i];
    }
  }
  unsigned seed = 4242u;
  auto next = [&seed](size_t range) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<size_t>((seed >> 8) % range);
  };
  std::vector<std::wstring> out;
  out.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    std::wstring name(1, surnames[next(surnames.size())]);
    name += given[next(given.size())];
    if (next(3) != 0)
      name += given[next(given.size())];
    out.push_back(std::move(name));
  }
  return out;
}

enum class NameSet { AddressBook, Many };

std::vector<MemberTexts> Candidates(size_t count, NameSet set) {
  const std::vector<std::wstring> names =
      set == NameSet::AddressBook ? kelbench::ContactNames(count) : ManyNames(count);
  std::vector<MemberTexts> out;
  out.reserve(names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    char mobile[16];
    std::snprintf(mobile, sizeof(mobile), "138%08zu", i * 7919 % 100000000);
    out.push_back({WideToUtf8(names[i].c_str()), mobile, "c" + std::to_string(i)});
  }
  return out;
}

void FillRecord(const MemberTexts& member, OrgSearchRecordFields& texts) {
  texts.id = member.key;
  texts.name = member.name;
  texts.mobile = member.mobile;
  texts.key = member.key;
}

size_t Rank(const std::vector<MemberTexts>& candidates, const std::string& text) {
  const auto ranked = RankMemberTexts(text, candidates, 0);
  std::vector<MemberMatch> matches;
  std::vector<size_t> places;
  for (size_t i = 0; i < ranked.size() && i < kSearchResultMaxRecords; ++i) {
    matches.push_back(ranked[i].second);
    places.push_back(ranked[i].first);
  }
  size_t next = 0;
  const auto payload =
      BuildSearchResultPayload(text, matches, [&](const MemberMatch&, OrgSearchRecordFields& t) {
        FillRecord(candidates[places[next++]], t);
      });
  benchmark::DoNotOptimize(payload.data());
  return ranked.size();
}

size_t PlainScan(const std::vector<MemberTexts>& candidates, const std::string& text) {
  const std::wstring k = AsciiLowerCopy(Utf8StringToWide(text));
  std::vector<MemberMatch> matches;
  std::vector<size_t> places;
  for (size_t i = 0; i < candidates.size(); ++i) {
    const std::wstring name = AsciiLowerCopy(Utf8StringToWide(candidates[i].name));
    const std::wstring mobile = Utf8StringToWide(candidates[i].mobile);
    const size_t at = name.find(k);
    if (at != std::wstring::npos || mobile.find(k) != std::wstring::npos) {
      places.push_back(i);
      MemberMatch m;
      m.first = at == std::wstring::npos ? 0 : static_cast<int>(at);
      matches.push_back(m);
    }
  }
  const size_t found = places.size();
  if (matches.size() > kSearchResultMaxRecords)
    matches.resize(kSearchResultMaxRecords);
  size_t next = 0;
  const auto payload =
      BuildSearchResultPayload(text, matches, [&](const MemberMatch&, OrgSearchRecordFields& t) {
        FillRecord(candidates[places[next++]], t);
      });
  benchmark::DoNotOptimize(payload.data());
  return found;
}

double DistinctNames(const std::vector<MemberTexts>& candidates) {
  std::unordered_set<std::string> names;
  for (const MemberTexts& candidate : candidates)
    names.insert(candidate.name);
  return static_cast<double>(names.size());
}

template <size_t Count, NameSet Set>
void RankProject(benchmark::State& state) {
  const auto candidates = Candidates(Count, Set);
  size_t found = 0;
  for (auto _ : state) {
    found = 0;
    for (const std::string& text : Texts())
      found += Rank(candidates, text);
  }
  state.counters["found"] = static_cast<double>(found);
  state.counters["names"] = DistinctNames(candidates);
}

template <size_t Count, NameSet Set>
void RankBaseline(benchmark::State& state) {
  const auto candidates = Candidates(Count, Set);
  size_t found = 0;
  for (auto _ : state) {
    found = 0;
    for (const std::string& text : Texts())
      found += PlainScan(candidates, text);
  }
  state.counters["found"] = static_cast<double>(found);
  state.counters["names"] = DistinctNames(candidates);
}

}  // namespace

BENCHMARK(RankProject<10000, NameSet::AddressBook>)
    ->Name("OrgRank/project")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(RankBaseline<10000, NameSet::AddressBook>)
    ->Name("OrgRank/baseline")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(RankProject<30000, NameSet::Many>)
    ->Name("OrgRankManyNames/project")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(RankBaseline<30000, NameSet::Many>)
    ->Name("OrgRankManyNames/baseline")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(RankProject<100000, NameSet::Many>)
    ->Name("OrgRankLarge/project")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(RankBaseline<100000, NameSet::Many>)
    ->Name("OrgRankLarge/baseline")
    ->Unit(benchmark::kMillisecond);
