// The key file's reader on any bytes: the identity is the fallback for fewer than 36
// bytes, else the first 36 bytes up to a NUL; nothing throws or aborts.
#include <cstddef>
#include <cstdint>
#include <cstring>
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
  const char* bytes = reinterpret_cast<const char*>(data);
  const std::string identity = KeyFileIdentity(bytes, size, fallback);
  if (size < kKeyFileIdentityLength) {
    Check(identity == fallback);
    return 0;
  }
  Check(identity.size() == strnlen(bytes, kKeyFileIdentityLength));
  Check(identity.compare(0, identity.size(), bytes, identity.size()) == 0);
  return 0;
}
