// The reader of the key file "key.dat" (CBizMiscHelper::GetDeviceId).
#pragma once

#include <cstddef>
#include <string>

// The length of a GUID text (8-4-4-4-12 hexadecimal digits with hyphens).
constexpr size_t kKeyFileIdentityLength = 36;

// The identity text of the key file's first bytes: those 36 bytes when they are a GUID
// text, else `fallback` (a short file, a NUL inside, other characters). Any bytes.
std::string KeyFileIdentity(const char* bytes, size_t size, const std::string& fallback);
