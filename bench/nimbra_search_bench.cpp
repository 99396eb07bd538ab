// The address book's search (CNimbracardsBiz::SearchContacts) over 5 000 contacts,
// against a plain scan of pinyin keys computed beforehand that finds the same kinds of
// match (whole name, full pinyin, initials, inside any of them, inside the mobile
// number), ranks them the same way and copies the found contacts out. Three texts: a
// syllable many names hold, the initials of a few, and the start of many numbers.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

#include "cloudbook/NimbracardsBiz.h"
#include "toolkit/Pinyin.h"
#include "toolkit/TextConv.h"

namespace {

constexpr int kContacts = 5000;
const wchar_t* const kTexts[] = {L"zhang", L"lxm", L"1380012"};

// Surname and given names come from the digits of i: 213 gives surname 3, then given names 21 % 20
// = 1 and 213 / 200 = 1. That makes 4000 different names, so contacts 4000 to 4999 repeat the
// names of the first 1000 and the search meets equal names.
std::vector<NimbraAddrbookInfo> MakeContacts() {
  const char* const surnames[] = {"张", "李", "王", "刘", "陈", "杨", "赵", "黄", "周", "吴"};
  const char* const given[] = {"小", "明", "华", "伟", "芳", "娜", "敏", "静", "丽", "强",
                               "磊", "军", "洋", "勇", "艳", "杰", "娟", "涛", "超", "霞"};
  std::vector<NimbraAddrbookInfo> contacts;
  for (int i = 0; i < kContacts; ++i) {
    NimbraAddrbookInfo contact;
    contact.contactId = std::to_string(100000 + i);
    contact.name = std::string(surnames[i % 10]) + given[(i / 10) % 20] + given[(i / 200) % 20];
    char mobile[16];
    // The factor spreads the numbers out while keeping them repeatable: i = 16 gives 126704 and so
    // 13800126704, which starts with the third search text. Eleven digits and the terminator fit
    // the 16 characters.
    std::snprintf(mobile, sizeof(mobile), "138%08d", (i * 7919) % 100000000);
    contact.mobile = mobile;
    contact.tels.emplace_back("mobile", contact.mobile);
    contact.tels.emplace_back("homeTel", "010" + std::to_string(6000000 + i));
    contact.groupName = "同事";
    contacts.push_back(std::move(contact));
  }
  return contacts;
}

const std::vector<NimbraAddrbookInfo>& Contacts() {
  static const std::vector<NimbraAddrbookInfo> contacts = MakeContacts();
  return contacts;
}

// The contacts are added once per process, however often the library calls the benchmark function.
CNimbracardsBiz* FilledBiz() {
  static CNimbracardsBiz* biz = [] {
    CNimbracardsBiz* b = CNimbracardsBiz::Instance();
    KelUpdateAddrbookInfoArgs add;
    add.kind = kNimbraEditAdd;
    add.contacts = Contacts();
    b->UpdateContacts(add);
    return b;
  }();
  return biz;
}

// The baseline's keys, computed once.
struct PlainKeys {
  std::wstring name;
  std::wstring full;
  std::wstring initials;
  std::wstring mobile;
  // Points into the vector held by Contacts(), which is built once, not changed afterwards and
  // kept until exit.
  const NimbraAddrbookInfo* contact;
};

const std::vector<PlainKeys>& Keys() {
  static const std::vector<PlainKeys> keys = [] {
    std::vector<PlainKeys> out;
    for (const NimbraAddrbookInfo& contact : Contacts()) {
      PlainKeys k;
      k.name = Utf8StringToWide(contact.name);
      k.full = GetFullPinyin(k.name);
      k.initials = GetPinyinInitials(k.name);
      k.mobile = Utf8StringToWide(contact.mobile);
      k.contact = &contact;
      out.push_back(std::move(k));
    }
    return out;
  }();
  return keys;
}

std::vector<NimbraMatchInfo> PlainSearch(const std::wstring& text) {
  // A lower kind ranks higher, then an earlier match position. The arrival index differs for every
  // hit, so no two compare equal and std::sort, which is not stable, still gives one fixed order.
  struct Hit {
    int kind;
    size_t start;
    size_t arrival;
    const PlainKeys* keys;
  };
  std::vector<Hit> hits;
  const std::vector<PlainKeys>& keys = Keys();
  for (size_t i = 0; i < keys.size(); ++i) {
    const PlainKeys& k = keys[i];
    // Set inside the conditions below and read only in the branch whose find succeeded.
    size_t at;
    // The chain runs from the best kind to the weakest and stops at the first that fits, so a
    // contact gives at most one hit. Mobile numbers are tried last and need at least three
    // characters: 1380012 is found at 0 in 13800126704, which makes kind 9, while a later position
    // would make it 10.
    if (k.name == text || k.full == text)
      hits.push_back({1, 0, i, &k});
    else if (k.initials == text)
      hits.push_back({2, 0, i, &k});
    else if ((at = k.name.find(text)) != std::wstring::npos)
      hits.push_back({3, at, i, &k});
    else if ((at = k.full.find(text)) != std::wstring::npos ||
             (at = k.initials.find(text)) != std::wstring::npos)
      hits.push_back({4, at, i, &k});
    else if (text.size() >= 3 && (at = k.mobile.find(text)) != std::wstring::npos)
      hits.push_back({at == 0 ? 9 : 10, at, i, &k});
  }
  std::sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) {
    return std::tie(a.kind, a.start, a.arrival) < std::tie(b.kind, b.start, b.arrival);
  });
  std::vector<NimbraMatchInfo> out;
  out.reserve(hits.size());
  for (const Hit& hit : hits) {
    NimbraMatchInfo match;
    // Copies the whole contact, as the results are meant to stand on their own; this copying is
    // part of the measured work.
    match.info = *hit.keys->contact;
    // The position counts within the key that matched, so for kind 4 it is an offset in the pinyin
    // or the initials, not in the name.
    match.matchStart = static_cast<int32_t>(hit.start);
    out.push_back(std::move(match));
  }
  return out;
}

void SearchProject(benchmark::State& state) {
  CNimbracardsBiz* biz = FilledBiz();
  const CStringW text(kTexts[state.range(0)]);
  std::vector<NimbraMatchInfo> warm;
  biz->SearchContacts(text, &warm);  // the names' keys are made on first use
  size_t found = 0;
  for (auto _ : state) {
    // A new vector for each search, as in the baseline, so both sides pay for allocating and
    // freeing their results.
    std::vector<NimbraMatchInfo> results;
    biz->SearchContacts(text, &results);
    found = results.size();
    benchmark::DoNotOptimize(results.data());
  }
  state.counters["found"] = static_cast<double>(found);
}

void SearchBaseline(benchmark::State& state) {
  const std::wstring text(kTexts[state.range(0)]);
  // Builds the keys before the loop, so the first measured search does not pay for the pinyin
  // conversion.
  Keys();
  size_t found = 0;
  for (auto _ : state) {
    std::vector<NimbraMatchInfo> results = PlainSearch(text);
    found = results.size();
    benchmark::DoNotOptimize(results.data());
  }
  // Shown beside the time, so a differing number of hits between the two sides can be seen in the
  // report.
  state.counters["found"] = static_cast<double>(found);
}

// The arguments are indexes into kTexts, so the loop bound has to follow the length of that array.
void Texts(benchmark::internal::Benchmark* b) {
  b->ArgName("text");
  for (int i = 0; i < 3; ++i)
    b->Arg(i);
  b->Unit(benchmark::kMicrosecond);
}

}  // namespace

BENCHMARK(SearchProject)->Name("NimbraSearch/project")->Apply(Texts);
BENCHMARK(SearchBaseline)->Name("NimbraSearch/baseline")->Apply(Texts);
