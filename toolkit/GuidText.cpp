/*
 * Prints a system UUID's fields as lower-case hex, then upper-cases the caller's string in place
 * if asked.
 */
#include "toolkit/GuidText.h"

#include <cstdio>

#include "win32/Rpc.h"
#include "win32/WinTime.h"

void NewGuidString(std::string& out, bool upperCase) {
  UUID uuid{};
  if (UuidCreate(&uuid) != RPC_S_OK) {
    // Drops anything the failed call wrote, so all fields but Data1 are zero.
    uuid = UUID{};
    uuid.Data1 = GetTickCount();
  }
  // The 36 characters and terminator need 37.
  char text[40];
  std::snprintf(text, sizeof text, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                static_cast<unsigned>(uuid.Data1), static_cast<unsigned>(uuid.Data2),
                static_cast<unsigned>(uuid.Data3), uuid.Data4[0], uuid.Data4[1], uuid.Data4[2],
                uuid.Data4[3], uuid.Data4[4], uuid.Data4[5], uuid.Data4[6], uuid.Data4[7]);
  out = text;
  if (upperCase) {
    for (char& c : out) {
      // Digits and hyphens stay unchanged.
      if (c >= 'a' && c <= 'f')
        c = static_cast<char>(c - 'a' + 'A');
    }
  }
}
