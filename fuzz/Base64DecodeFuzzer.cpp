// The Base64 decoder on any bytes: measuring and decoding agree, and what it decodes
// encodes and decodes back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "toolkit/AutoBuffer.h"
#include "toolkit/Base64.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  int needed = 0;
  Base64Decode(text.data(), static_cast<int>(text.size()), nullptr, &needed);

  // A buffer one byte short must be refused without writing past it.
  if (needed > 0) {
    std::vector<char> small(static_cast<size_t>(needed - 1));
    int count = needed - 1;
    if (Base64Decode(text.data(), static_cast<int>(text.size()), small.data(), &count) ||
        count != needed)
      __builtin_trap();
  }

  CAutoBuffer buffer;
  const bool decoded = Base64DecodeToBuffer(text, buffer);
  if (decoded != (needed > 0) || (decoded && buffer.size != static_cast<uint32_t>(needed)))
    __builtin_trap();
  if (decoded) {
    for (int flags = 0; flags < 4; ++flags) {
      const std::string again =
          Base64EncodeToString(buffer.data, static_cast<int>(buffer.size), flags);
      CAutoBuffer back;
      if (!Base64DecodeToBuffer(again, back) || back.size != buffer.size ||
          std::memcmp(back.data, buffer.data, buffer.size) != 0)
        __builtin_trap();
    }
  }
  return 0;
}
