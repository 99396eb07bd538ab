// The reader of the key file "key.dat" (CBizMiscHelper::GetDeviceId).
#pragma once

#include <cstddef>
#include <string>

// The length of a GUID text (8-4-4-4-12 hexadecimal digits with hyphens).
constexpr size_t kKeyFileIdentityLength = 36;

// The identity text of the key file's first bytes: when at least 36 bytes were read, the
// first 36 as text up to a NUL, whatever they hold (a GUID text normally; any other bytes
// stay the identity they always were); `fallback` for a shorter file. Any bytes.
std::string KeyFileIdentity(const char* bytes, size_t size, const std::string& fallback);
