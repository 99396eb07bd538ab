// Free-form date texts: any bytes must give an answer, never a crash or a hang.
#include <cstddef>
#include <cstdint>
#include <string>

#include "toolkit/MicroTime.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  int64_t out = 0;
  ParseDateString(text.c_str(), &out);
  CMicroTime parsed;
  if (CMicroTime::FromString(text, &parsed)) {
    ExplodedTime fields;
    parsed.ExplodeUtc(&fields);
    parsed.ExplodeLocal(&fields);
    parsed.LocalMidnight();
  }
  return 0;
}
