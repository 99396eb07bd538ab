// UTF-16 to UTF-8 (the toolkit's WideToUtf8) and back (Utf8ToWide) over 1 MiB of
// UTF-16 text, a third of it Chinese, against simple loops.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/Baselines.h"
#include "toolkit/TextConv.h"

namespace {

const size_t kUnits = 512 * 1024;  // 1 MiB as UTF-16

// Every third unit runs from U+4E00 to U+55CF, the others from a to z. None is zero, so passing
// c_str() to the converters covers the whole text.
const std::wstring& WideText() {
  static const std::wstring text = [] {
    std::wstring t;
    t.reserve(kUnits);
    for (size_t i = 0; i < kUnits; ++i)
      t.push_back(i % 3 == 0 ? static_cast<wchar_t>(0x4E00 + i % 2000)
                             : static_cast<wchar_t>(L'a' + i % 26));
    return t;
  }();
  return text;
}

// Made by the converter under test, once, outside the timed loops. Each Chinese unit becomes three
// bytes and each letter one: 174 763 * 3 + 349 525 = 873 814 bytes.
const std::string& Utf8Text() {
  static const std::string text = WideToUtf8(WideText().c_str());
  return text;
}

// Encodes one code point per step, joining a surrogate pair first. A surrogate without its partner
// is not rejected: it falls through to the three-byte branch like any other unit below 0x10000.
std::string EncodeSimply(const std::wstring& text) {
  std::string out;
  // Enough for UTF-16 input without regrowing: a single unit needs at most three bytes, and a pair
  // needs four for two units.
  out.reserve(text.size() * 3);
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t u = static_cast<uint32_t>(text[i]);
    // The bound on i + 1 keeps a high surrogate at the very end from reading past the text.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size()) {
      uint32_t low = static_cast<uint32_t>(text[i + 1]);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // For example D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written below as
        // F0 9F 98 80.
        u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
        // The low half has been used, so the loop must not encode it again.
        ++i;
      }
    }
    if (u < 0x80) {
      out.push_back(static_cast<char>(u));
    } else if (u < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (u >> 6)));
      out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    } else if (u < 0x10000) {
      // Four, six and six bits: U+4E00 becomes E4 B8 80.
      out.push_back(static_cast<char>(0xE0 | (u >> 12)));
      out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (u >> 18)));
      out.push_back(static_cast<char>(0x80 | ((u >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    }
  }
  return out;
}

void WideToUtf8Project(benchmark::State& state) {
  const std::wstring& text = WideText();
  for (auto _ : state)
    benchmark::DoNotOptimize(WideToUtf8(text.c_str()));
}

void WideToUtf8Baseline(benchmark::State& state) {
  const std::wstring& text = WideText();
  for (auto _ : state)
    benchmark::DoNotOptimize(EncodeSimply(text));
}

// Both decoders read the same cached bytes, fetched before the loop so that building them is not
// timed.
void Utf8ToWideProject(benchmark::State& state) {
  const std::string& text = Utf8Text();
  for (auto _ : state)
    benchmark::DoNotOptimize(Utf8ToWide(text.c_str()));
}

void Utf8ToWideBaseline(benchmark::State& state) {
  const std::string& text = Utf8Text();
  for (auto _ : state)
    benchmark::DoNotOptimize(kelbench::PlainUtf8ToUtf16(text));
}

}  // namespace

BENCHMARK(WideToUtf8Project)->Name("WideToUtf8/project")->Unit(benchmark::kMicrosecond);
BENCHMARK(WideToUtf8Baseline)->Name("WideToUtf8/baseline")->Unit(benchmark::kMicrosecond);
BENCHMARK(Utf8ToWideProject)->Name("Utf8ToWide/project")->Unit(benchmark::kMicrosecond);
BENCHMARK(Utf8ToWideBaseline)->Name("Utf8ToWide/baseline")->Unit(benchmark::kMicrosecond);
