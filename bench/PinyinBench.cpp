// The search keys of a whole address book: full pinyin, initials and both candidate
// lists for 10 000 contact names (a surname and one or two given-name characters,
// polyphones among them, some with Latin letters or digits). The aim is the whole
// book in under 100 ms on one core; the program prints the milliseconds it takes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "toolkit/Pinyin.h"

namespace {

const size_t kNames = 10000;

const std::vector<std::wstring>& AddressBook() {
  static const std::vector<std::wstring> names = [] {
    const std::wstring surnames =
        L"王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗郑梁谢宋唐许韩冯邓曹彭曾"
        L"肖田董袁潘于蒋蔡余杜叶程苏魏吕丁任沈姚卢姜崔钟谭陆汪范金石廖贾单";
    const std::wstring given =
        L"伟芳娜秀英敏静丽强磊军洋勇艳杰娟涛明超兰霞平刚桂英华玉萍红娥玲芬"
        L"芳燕彩春菊勤珍贞莉兰凤洁梅琳素云莲真环雪荣爱妹霞香月莺媛艳瑞凡佳"
        L"嘉琼勤珍长乐行重朝和调单曾";
    std::vector<std::wstring> out;
    out.reserve(kNames);
    unsigned seed = 12345;
    auto next = [&seed](size_t range) {
      seed = seed * 1103515245u + 12345u;
      return static_cast<size_t>((seed >> 16) % range);
    };
    for (size_t i = 0; i < kNames; ++i) {
      std::wstring name(1, surnames[next(surnames.size())]);
      name += given[next(given.size())];
      if (next(3) != 0)
        name += given[next(given.size())];
      if (next(20) == 0)
        name += L"(Sales)";
      if (next(25) == 0)
        name += L"2";
      out.push_back(std::move(name));
    }
    return out;
  }();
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
