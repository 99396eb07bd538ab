// XmlEscape and XmlUnescape of mixed text (one special character in sixteen) at
// 1 Ki, 64 Ki and 1 Mi units, against a plain single pass over the text.
#include <benchmark/benchmark.h>

#include <map>
#include <string>

#include "toolkit/TextConv.h"

namespace {

// Keeps one text per size, built at first use. References into a std::map survive later
// insertions, so a returned text stays valid when another size is added.
const std::wstring& PlainText(size_t units) {
  static std::map<size_t, std::wstring> texts;
  std::wstring& t = texts[units];
  if (t.empty()) {
    const wchar_t specials[] = L"&\"<>'";
    t.reserve(units);
    for (size_t i = 0; t.size() < units; ++i) {
      // Positions 15, 31, 47, 63 and 79 take the five specials in turn, then the cycle repeats.
      // The remainder by 5 also keeps the array's closing zero out of the text.
      if (i % 16 == 15)
        t.push_back(specials[(i / 16) % 5]);
      else
        t.push_back(i % 3 == 0 ? static_cast<wchar_t>(0x4E00 + i % 500)
                               : static_cast<wchar_t>(L'a' + i % 26));
    }
  }
  return t;
}

// The size names the plain text; the escaped text returned is longer, as its entities take several
// units each.
const std::wstring& EscapedText(size_t units) {
  static std::map<size_t, std::wstring> texts;
  std::wstring& t = texts[units];
  if (t.empty())
    t = XmlEscape(PlainText(units).c_str());
  return t;
}

// Four characters are replaced; an apostrophe goes through the default branch unchanged.
std::wstring EscapeOnePass(const std::wstring& text) {
  std::wstring out;
  // A quarter extra suffices for the bench text: every 80 units hold one of each special, growing
  // by 4 + 5 + 3 + 3 = 15 units.
  out.reserve(text.size() + text.size() / 4);
  for (wchar_t c : text) {
    switch (c) {
      case L'&':
        out.append(L"&amp;");
        break;
      case L'"':
        out.append(L"&quot;");
        break;
      case L'<':
        out.append(L"&lt;");
        break;
      case L'>':
        out.append(L"&gt;");
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

// Tries the five entities at each ampersand and copies the ampersand alone when none fits.
// Replaced text is not scanned again, so &amp;lt; becomes &lt; and not a bare less-than sign.
std::wstring UnescapeOnePass(const std::wstring& text) {
  struct Entity {
    const wchar_t* name;
    size_t length;
    wchar_t c;
  };
  static const Entity entities[] = {{L"&quot;", 6, L'"'},
                                    {L"&lt;", 4, L'<'},
                                    {L"&gt;", 4, L'>'},
                                    {L"&apos;", 6, L'\''},
                                    {L"&amp;", 5, L'&'}};
  std::wstring out;
  // Each entity shrinks to one unit, so the output cannot outgrow the input.
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    if (text[i] == L'&') {
      bool replaced = false;
      for (const Entity& e : entities) {
        // compare cuts the range at the end of the text, so an entity broken off there simply
        // differs. The length must equal that of the name, since the name is compared whole.
        if (text.compare(i, e.length, e.name) == 0) {
          out.push_back(e.c);
          i += e.length;
          // The break leaves only the inner loop; this flag then keeps the outer one from also
          // copying the unit after the entity.
          replaced = true;
          break;
        }
      }
      if (replaced)
        continue;
    }
    out.push_back(text[i++]);
  }
  return out;
}

void EscapeProject(benchmark::State& state) {
  const std::wstring& text = PlainText(static_cast<size_t>(state.range(0)));
  for (auto _ : state)
    benchmark::DoNotOptimize(XmlEscape(text.c_str()));
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

void EscapeBaseline(benchmark::State& state) {
  const std::wstring& text = PlainText(static_cast<size_t>(state.range(0)));
  for (auto _ : state)
    benchmark::DoNotOptimize(EscapeOnePass(text));
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

void UnescapeProject(benchmark::State& state) {
  const std::wstring& text = EscapedText(static_cast<size_t>(state.range(0)));
  for (auto _ : state)
    benchmark::DoNotOptimize(XmlUnescape(text.c_str()));
  // Items are the units read, entities included, so the rate is per escaped unit.
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

void UnescapeBaseline(benchmark::State& state) {
  const std::wstring& text = EscapedText(static_cast<size_t>(state.range(0)));
  for (auto _ : state)
    benchmark::DoNotOptimize(UnescapeOnePass(text));
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

// Sizes in units; the time per unit should stay flat from one to the next.
void Sizes(benchmark::internal::Benchmark* b) {
  // 1 024, 65 536 and 1 048 576 units, which the benches read back through state.range(0).
  b->Arg(1 << 10)->Arg(1 << 16)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);
}

}  // namespace

BENCHMARK(EscapeProject)->Name("XmlEscape/project")->Apply(Sizes);
BENCHMARK(EscapeBaseline)->Name("XmlEscape/baseline")->Apply(Sizes);
BENCHMARK(UnescapeProject)->Name("XmlUnescape/project")->Apply(Sizes);
BENCHMARK(UnescapeBaseline)->Name("XmlUnescape/baseline")->Apply(Sizes);
