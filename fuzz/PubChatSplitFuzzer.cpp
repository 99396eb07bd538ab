// Outgoing chat markup on any bytes through the split into plain text and the "PCTEXT"
// template: the split must not fail, and a template it answers must give the old body
// back when the new body is put in place of its first "%s" (when the old body held no
// "%s" of its own before the text).
#include <cstddef>
#include <cstdint>
#include <string>

#include "pubaccount/biz/AgorixOutgoing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string body(reinterpret_cast<const char*>(data), size);
  const std::string before = body;
  const std::string pattern = agorix::SplitRichTextForSend(body);
  if (pattern.empty())
    return 0;
  const size_t at = pattern.find("%s");
  if (at == std::string::npos)
    __builtin_trap();
  if (before.find("%s") >= before.find(body)) {
    std::string rebuilt = pattern;
    rebuilt.replace(at, 2, body);
    if (rebuilt != before)
      __builtin_trap();
  }
  return 0;
}
