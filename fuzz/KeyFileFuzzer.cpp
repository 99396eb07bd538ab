// The key file's reader on any bytes: the identity is either the fallback or a 36-character
// GUID text taken from the first bytes; nothing throws or aborts.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>

#include "orgbook/biz/DeviceIdentity.h"

namespace {

void Check(bool condition) {
  if (!condition)
    __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string fallback = "6F9619FF-8B86-D011-B42D-00C04FC964FF";
  const std::string identity = KeyFileIdentity(reinterpret_cast<const char*>(data), size, fallback);
  if (identity == fallback)
    return 0;
  Check(identity.size() == kKeyFileIdentityLength && size >= kKeyFileIdentityLength);
  Check(identity.compare(0, identity.size(), reinterpret_cast<const char*>(data),
                         identity.size()) == 0);
  for (size_t i = 0; i < identity.size(); ++i) {
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    Check(dash ? identity[i] == '-' : std::isxdigit(static_cast<unsigned char>(identity[i])) != 0);
  }
  return 0;
}
