// Unpacking a packed text of 100 000 characters, against its parts done directly: a
// plain Base64 decode, one raw inflate with zlib and a plain UTF-8 to UTF-16 copy.
#include <zlib.h>

#include <cstdint>
#include <random>
#include <string>

#include "bench/Baselines.h"
#include "bench/Ratio.h"
#include "toolkit/PackedText.h"

namespace {

// Chinese and ASCII text with surrogate pairs, as the plug-ins' list files hold.
std::wstring ListText(size_t n) {
  const std::wstring piece = std::wstring(L"\x4E2D\x6587\x5217\x8868 name=\"abc\" <item id=\"") +
                             wchar_t(0xD83D) + wchar_t(0xDE00) + L"\"/>\r\n";
  std::wstring text;
  std::mt19937 rng(7);
  while (text.size() < n) {
    text += piece;
    text += std::to_wstring(rng() % 100000);
  }
  text.resize(n);
  if (text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF)
    text[n - 1] = L'x';
  return text;
}

const std::wstring& Packed() {
  static const std::wstring packed = PackText(ListText(100000));
  return packed;
}

// The baseline's Base64 decode: the packed text is well formed, so every character
// after the marker is of the alphabet or "=".
std::string PlainBase64Decode(const std::wstring& text, size_t from) {
  static int8_t table[256];
  static bool ready = false;
  if (!ready) {
    const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 256; ++i)
      table[i] = -1;
    for (int i = 0; i < 64; ++i)
      table[static_cast<unsigned char>(alphabet[i])] = static_cast<int8_t>(i);
    ready = true;
  }
  std::string out;
  out.reserve(text.size() / 4 * 3);
  uint32_t bits = 0;
  int count = 0;
  for (size_t i = from; i < text.size(); ++i) {
    const wchar_t c = text[i];
    const int v = c < 256 ? table[c] : -1;
    if (v < 0)
      continue;
    bits = (bits << 6) | static_cast<uint32_t>(v);
    if (++count == 4) {
      out.push_back(static_cast<char>(bits >> 16));
      out.push_back(static_cast<char>(bits >> 8));
      out.push_back(static_cast<char>(bits));
      count = 0;
    }
  }
  if (count >= 2)
    out.push_back(static_cast<char>(bits >> (6 * count - 8)));
  if (count == 3)
    out.push_back(static_cast<char>(bits >> 2));
  return out;
}

void UnpackProject(benchmark::State& state) {
  const std::wstring& packed = Packed();
  for (auto _ : state) {
    std::wstring out;
    if (!UnpackText(packed, out))
      state.SkipWithError("unpack failed");
    benchmark::DoNotOptimize(out.data());
  }
}

void UnpackBaseline(benchmark::State& state) {
  const std::wstring& packed = Packed();
  for (auto _ : state) {
    const std::string frame = PlainBase64Decode(packed, 1);
    size_t size = 0;
    for (size_t i = 1; i <= 4; ++i)
      size = (size << 8) | static_cast<unsigned char>(frame[frame.size() - i]);
    std::string utf8(size, '\0');
    z_stream z{};
    inflateInit2(&z, -15);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(frame.data() + 10));
    z.avail_in = static_cast<uInt>(frame.size() - 18);
    z.next_out = reinterpret_cast<Bytef*>(&utf8[0]);
    z.avail_out = static_cast<uInt>(size);
    inflate(&z, Z_SYNC_FLUSH);
    inflateEnd(&z);
    std::wstring out = kelbench::PlainUtf8ToUtf16(utf8);
    benchmark::DoNotOptimize(out.data());
  }
}

BENCHMARK(UnpackProject)->Name("UnpackText100k/project");
BENCHMARK(UnpackBaseline)->Name("UnpackText100k/baseline");

}  // namespace
