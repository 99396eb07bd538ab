// Base64 decoding of 64 KiB (encoded with line breaks, as the packed files keep it)
// against a plain table-driven loop that skips every byte outside the alphabet.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "toolkit/AutoBuffer.h"
#include "toolkit/Base64.h"

namespace {

// 65536 is 3 * 21845 + 1, so the last group holds a single byte and the decoders' tail handling is
// exercised too.
const int kBytes = 64 * 1024;

const std::string& EncodedText() {
  static const std::string text = [] {
    // The fixed seed gives the same bytes in every run, so results can be compared.
    std::mt19937 random(7);
    std::vector<uint8_t> bytes(kBytes);
    for (uint8_t& b : bytes)
      b = static_cast<uint8_t>(random());
    return Base64EncodeToString(bytes.data(), kBytes, 0);
  }();
  return text;
}

// The baseline: one pass, a 256-entry table, groups of four.
int DecodeWithTable(const std::string& text, uint8_t* out) {
  static const auto table = [] {
    // -1 marks bytes outside the alphabet. Line breaks and "=" both fall there, so padding is
    // skipped like any other stray byte.
    std::vector<int8_t> t(256, -1);
    const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i)
      t[static_cast<unsigned char>(alphabet[i])] = static_cast<int8_t>(i);
    return t;
  }();
  uint32_t bits = 0;
  int count = 0;
  uint8_t* p = out;
  // Read as unsigned char, so bytes above 127 do not become negative indexes.
  for (unsigned char c : text) {
    int v = table[c];
    if (v < 0)
      continue;
    // Four values of 6 bits fill 24 bits, which are three bytes: "TWFu" gives 19, 22, 5, 46 and
    // decodes to "Man".
    bits = (bits << 6) | static_cast<uint32_t>(v);
    if (++count == 4) {
      *p++ = static_cast<uint8_t>(bits >> 16);
      *p++ = static_cast<uint8_t>(bits >> 8);
      *p++ = static_cast<uint8_t>(bits);
      bits = 0;
      count = 0;
    }
  }
  // Moves an unfinished group to the top of the 24 bits. Two characters left over are shifted by
  // 12 and give 12 / 8 = 1 byte, three give 2, and one alone gives none.
  bits <<= 6 * (4 - count);
  for (int k = 0; k < 6 * count / 8; ++k)
    *p++ = static_cast<uint8_t>(bits >> (16 - 8 * k));
  return static_cast<int>(p - out);
}

void DecodeProject(benchmark::State& state) {
  const std::string& text = EncodedText();
  std::vector<char> out(kBytes);
  for (auto _ : state) {
    // Set anew in each pass, since the decoder gets it by pointer and may change it.
    int size = kBytes;
    bool ok = Base64Decode(text.data(), static_cast<int>(text.size()), out.data(), &size);
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(out.data());
  }
  // Counts encoded characters, not decoded bytes, as the other three benchmarks do.
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

void DecodeBaseline(benchmark::State& state) {
  const std::string& text = EncodedText();
  std::vector<uint8_t> out(kBytes);
  for (auto _ : state) {
    int size = DecodeWithTable(text, out.data());
    benchmark::DoNotOptimize(size);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

void DecodeToBufferProject(benchmark::State& state) {
  const std::string& text = EncodedText();
  for (auto _ : state) {
    // Created inside the loop, so each pass starts with a fresh buffer, as the baseline does with
    // its block.
    CAutoBuffer buffer;
    bool ok = Base64DecodeToBuffer(text, buffer);
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(buffer.data);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

void DecodeToBufferBaseline(benchmark::State& state) {
  const std::string& text = EncodedText();
  for (auto _ : state) {
    // Room for every full group plus a partial one: 10 characters reserve 9 bytes and decode to at
    // most 7. Plain new leaves the block unzeroed, so no clearing is timed.
    std::unique_ptr<uint8_t[]> block(new uint8_t[text.size() / 4 * 3 + 3]);
    int size = DecodeWithTable(text, block.get());
    benchmark::DoNotOptimize(size);
    benchmark::DoNotOptimize(block.get());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

}  // namespace

BENCHMARK(DecodeProject)->Name("Base64Decode/project");
BENCHMARK(DecodeBaseline)->Name("Base64Decode/baseline");
BENCHMARK(DecodeToBufferProject)->Name("Base64DecodeToBuffer/project");
BENCHMARK(DecodeToBufferBaseline)->Name("Base64DecodeToBuffer/baseline");
