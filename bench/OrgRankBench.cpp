// Member ranking of the enterprise address book over 10 000 search candidates.
//
// OrgRank: the texts a user types, each matched against every candidate (name, full
// pinyin and initials readings, mobile number), ranked and the best ten put into the
// search-result message, beside a plain scan of the same names and numbers (a
// lower-cased substring search) that writes the same message for what it finds.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/ContactNames.h"
#include "orgbook/biz/OrgMemberSearch.h"
#include "toolkit/AsciiCase.h"
#include "toolkit/TextConv.h"

namespace {

constexpr size_t kCandidates = 10000;

const std::vector<std::string>& Texts() {
  static const std::vector<std::string> texts = {"z",  "zh",  "zhang", "ZS",      "张",
                                                 "乐", "138", "li",    "1380001", "xyz"};
  return texts;
}

std::vector<MemberTexts> Candidates() {
  const std::vector<std::wstring> names = kelbench::ContactNames(kCandidates);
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

void RankProject(benchmark::State& state) {
  const auto candidates = Candidates();
  size_t found = 0;
  for (auto _ : state) {
    found = 0;
    for (const std::string& text : Texts())
      found += Rank(candidates, text);
  }
  state.counters["found"] = static_cast<double>(found);
}

void RankBaseline(benchmark::State& state) {
  const auto candidates = Candidates();
  size_t found = 0;
  for (auto _ : state) {
    found = 0;
    for (const std::string& text : Texts())
      found += PlainScan(candidates, text);
  }
  state.counters["found"] = static_cast<double>(found);
}

}  // namespace

BENCHMARK(RankProject)->Name("OrgRank/project")->Unit(benchmark::kMillisecond);
BENCHMARK(RankBaseline)->Name("OrgRank/baseline")->Unit(benchmark::kMillisecond);
