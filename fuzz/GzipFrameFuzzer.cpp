// The frame decoder on any bytes (never a crash, a hang or a leak), and the input
// itself compressed and read back.
#include <cstddef>
#include <cstdint>
#include <string>

#include "toolkit/GzipCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  CGzipCodec reader(-1, -15, 9, 0, 8);
  std::string out;
  reader.Decompress(input, out);
  reader.Decompress(input, out);  // a codec object serves more than one frame

  CGzipCodec writer(-1, -15, 9, 0, 8);
  std::string frame;
  if (!writer.CompressString(input, frame))
    __builtin_trap();
  if (!input.empty() && (!reader.Decompress(frame, out) || out != input))
    __builtin_trap();
  return 0;
}
