// The usage counter: one count of a named feature the user opened, reported to the host
// as its usage message (module 149, message 101) on queue 2.
//
// Any thread may call SendUsageCount; the name is copied before it returns. Nothing is
// reported (and nothing fails towards the caller) when the host's framework, message
// center or layer registry is missing or the name is null or empty.
#pragma once

#include <cstddef>
#include <cstdint>

// The host's usage message and its 68-byte payload.
constexpr int kUsageCountModule = 149;
constexpr int kUsageCountMessage = 101;

struct UsageCountPayload {
  char name[64];  // zero-filled, NUL-terminated: at most 63 bytes of the name
  int32_t count;
};
static_assert(sizeof(UsageCountPayload) == 68, "the host reads a 68-byte payload");
static_assert(offsetof(UsageCountPayload, name) == 0, "the name comes first");
static_assert(offsetof(UsageCountPayload, count) == 64, "the count follows the name field");

// Posts one use of `name` (UTF-8; longer names keep their first 63 bytes) with count 1.
void SendUsageCount(const char* name);
// The same with the count given (a feature's failures report their error code as count).
void SendUsageCount(const char* name, int32_t count);
