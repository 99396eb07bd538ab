// The search keys of a whole address book: full pinyin, initials and both candidate
// lists for 10 000 contact names (a surname and one or two given-name characters,
// polyphones among them, some with Latin letters or digits). The aim is the whole
// book in under 100 ms on one core; the program prints the milliseconds it takes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/ContactNames.h"
#include "toolkit/Pinyin.h"

namespace {

const size_t kNames = 10000;

const std::vector<std::wstring>& AddressBook() {
  static const std::vector<std::wstring> names = kelbench::ContactNames(kNames);
  return names;
}

void PinyinKeysOfAddressBook(benchmark::State& state) {
  const std::vector<std::wstring>& names = AddressBook();
  size_t total = 0;
  for (auto _ : state) {
    for (const std::wstring& name : names) {
      std::vector<PinyinCandidate> full;
      std::vector<PinyinCandidate> initials;
      total += GetFullPinyin(name).size();
      total += GetPinyinInitials(name).size();
      total += GetFullPinyinCandidates(name, full).size();
      total += GetPinyinInitialsCandidates(name, initials).size();
    }
  }
  benchmark::DoNotOptimize(total);
  state.counters["names"] = static_cast<double>(names.size());
}

}  // namespace

BENCHMARK(PinyinKeysOfAddressBook)->Name("PinyinKeysOfAddressBook")->Unit(benchmark::kMillisecond);
