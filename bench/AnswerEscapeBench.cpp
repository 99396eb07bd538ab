// The escaping of a page answer into the page's script (EscapeAnswer), against a plain
// single pass that only escapes backslashes and double quotes and drops line breaks: an
// answer made only of double quotes and backslashes (every unit doubles) and a JSON-like
// answer (one special unit in sixteen), at 64 Ki and 1 Mi units. The time per unit
// should stay flat from one size to the next.
#include <benchmark/benchmark.h>

#include <map>
#include <string>

#include "webpage/jsbridge/AnswerEscape.h"

namespace {

// kind 0: quotes and backslashes only; kind 1: JSON-like text.
const std::wstring& Answer(int kind, size_t units) {
  static std::map<std::pair<int, size_t>, std::wstring> answers;
  std::wstring& t = answers[{kind, units}];
  if (t.empty()) {
    t.reserve(units);
    for (size_t i = 0; t.size() < units; ++i) {
      if (kind == 0)
        t.push_back(i % 3 ? L'"' : L'\\');
      else if (i % 16 == 15)
        t.push_back(L'"');
      else
        t.push_back(i % 3 == 0 ? static_cast<wchar_t>(0x4E00 + i % 500)
                               : static_cast<wchar_t>(L'a' + i % 26));
    }
  }
  return t;
}

std::wstring PlainEscape(const std::wstring& text) {
  std::wstring out;
  out.reserve(text.size() + text.size() / 8 + 16);
  for (wchar_t c : text) {
    if (c == L'\n' || c == L'\r')
      continue;
    if (c == L'\\' || c == L'"')
      out.push_back(L'\\');
    out.push_back(c);
  }
  return out;
}

void EscapeProject(benchmark::State& state) {
  const std::wstring& text = Answer(static_cast<int>(state.range(0)), state.range(1));
  for (auto _ : state)
    benchmark::DoNotOptimize(EscapeAnswer(text));
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

void EscapeBaseline(benchmark::State& state) {
  const std::wstring& text = Answer(static_cast<int>(state.range(0)), state.range(1));
  for (auto _ : state)
    benchmark::DoNotOptimize(PlainEscape(text));
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

void Sizes(benchmark::internal::Benchmark* b) {
  b->ArgNames({"json", "units"});
  for (int kind : {0, 1})
    for (int64_t units : {int64_t{1} << 16, int64_t{1} << 20})
      b->Args({kind, units});
  b->Unit(benchmark::kMicrosecond);
}

}  // namespace

BENCHMARK(EscapeProject)->Name("EscapeAnswer/project")->Apply(Sizes);
BENCHMARK(EscapeBaseline)->Name("EscapeAnswer/baseline")->Apply(Sizes);
