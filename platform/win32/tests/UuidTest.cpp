// UuidCreate: random (version 4, RFC 4122 variant) UUIDs that differ from call to call.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "win32/Rpc.h"

namespace {

TEST(Uuid, CreatesDistinctRandomUuids) {
  std::set<std::string> seen;
  for (int i = 0; i < 64; ++i) {
    UUID uuid;
    memset(&uuid, 0xFF, sizeof(uuid));
    ASSERT_EQ(UuidCreate(&uuid), RPC_S_OK);
    EXPECT_EQ(uuid.Data3 >> 12, 4);         // version 4
    EXPECT_EQ(uuid.Data4[0] & 0xC0, 0x80);  // RFC 4122 variant
    seen.insert(std::string(reinterpret_cast<const char*>(&uuid), sizeof(uuid)));
  }
  EXPECT_EQ(seen.size(), 64u);
  EXPECT_EQ(UuidCreate(nullptr), RPC_S_INVALID_ARG);
}

}  // namespace
