// XmlEscape and XmlUnescape of 1 Mi units of mixed text (one special character in
// sixteen) against a plain single pass over the text.
#include <benchmark/benchmark.h>

#include <string>

#include "toolkit/TextConv.h"

namespace {

const size_t kUnits = 1 << 20;

const std::wstring& PlainText() {
  static const std::wstring text = [] {
    const wchar_t specials[] = L"&\"<>'";
    std::wstring t;
    t.reserve(kUnits);
    for (size_t i = 0; t.size() < kUnits; ++i) {
      if (i % 16 == 15)
        t.push_back(specials[(i / 16) % 5]);
      else
        t.push_back(i % 3 == 0 ? static_cast<wchar_t>(0x4E00 + i % 500)
                               : static_cast<wchar_t>(L'a' + i % 26));
    }
    return t;
  }();
  return text;
}

const std::wstring& EscapedText() {
  static const std::wstring text = XmlEscape(PlainText().c_str());
  return text;
}

std::wstring EscapeOnePass(const std::wstring& text) {
  std::wstring out;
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
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    if (text[i] == L'&') {
      bool replaced = false;
      for (const Entity& e : entities) {
        if (text.compare(i, e.length, e.name) == 0) {
          out.push_back(e.c);
          i += e.length;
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
  const std::wstring& text = PlainText();
  for (auto _ : state)
    benchmark::DoNotOptimize(XmlEscape(text.c_str()));
}

void EscapeBaseline(benchmark::State& state) {
  const std::wstring& text = PlainText();
  for (auto _ : state)
    benchmark::DoNotOptimize(EscapeOnePass(text));
}

void UnescapeProject(benchmark::State& state) {
  const std::wstring& text = EscapedText();
  for (auto _ : state)
    benchmark::DoNotOptimize(XmlUnescape(text.c_str()));
}

void UnescapeBaseline(benchmark::State& state) {
  const std::wstring& text = EscapedText();
  for (auto _ : state)
    benchmark::DoNotOptimize(UnescapeOnePass(text));
}

}  // namespace

BENCHMARK(EscapeProject)->Name("XmlEscape/project")->Unit(benchmark::kMicrosecond);
BENCHMARK(EscapeBaseline)->Name("XmlEscape/baseline")->Unit(benchmark::kMicrosecond);
BENCHMARK(UnescapeProject)->Name("XmlUnescape/project")->Unit(benchmark::kMicrosecond);
BENCHMARK(UnescapeBaseline)->Name("XmlUnescape/baseline")->Unit(benchmark::kMicrosecond);
