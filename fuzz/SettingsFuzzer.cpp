// The host's settings reader and checker on any bytes: it answers settings or a
// clear error, never throws or aborts, and an accepted text holds only what the
// checks allow.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/host/runtime/Settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  kelhost::HostSettings settings;
  std::string error;
  const bool ok = kelhost::ParseSettings(text, "the fuzzed settings", &settings, &error);
  if (ok != error.empty())
    __builtin_trap();
  if (!ok)
    return 0;
  if (settings.hasLogonHeader && !kelhost::IsSafeHeaderLine(settings.logonHeader))
    __builtin_trap();
  if (settings.ansiCodePage > 65535)
    __builtin_trap();
  for (const Json::Value* table :
       {&settings.server, &settings.proxy, &settings.client, &settings.owner, &settings.runtime}) {
    for (const std::string& key : table->getMemberNames()) {
      const Json::Value& v = (*table)[key];
      if (!(v.isString() || v.isBool() || v.isInt64() || v.isDouble()))
        __builtin_trap();
      // What the data objects do with each value must not throw.
      if (v.isIntegral())
        (void)v.asInt64();
    }
  }
  for (const kelhost::HostSettings::Plugin& plugin : settings.plugins) {
    if (plugin.library.empty())
      __builtin_trap();
  }
  return 0;
}
