// The event-name hash.
#include <gtest/gtest.h>

#include "filetransfer/component/CKelDocferry.h"

namespace {

// The hash as it is specified, written out step by step for reference values.
uint32_t ReferenceHash(const std::vector<int>& bytes) {
  int64_t h = 0;
  int s = 0;
  for (int c : bytes) {
    h ^= static_cast<int64_t>(static_cast<uint32_t>(c) << s);
    if (s > 24)
      h ^= (c >> (32 - s)) & 0x7F;
    s = (s + 5) & 31;
  }
  return static_cast<uint32_t>(h);
}

struct HashCase {
  const char* name;
  uint32_t expected;
};

class EventNameHash : public ::testing::TestWithParam<HashCase> {};

TEST_P(EventNameHash, MatchesTheTable) {
  EXPECT_EQ(GetParam().expected, KelEventNameHash(GetParam().name)) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Names,
    EventNameHash,
    ::testing::Values(HashCase{"", 0u},
                      HashCase{"a", 0x61u},
                      HashCase{"ab", 0x61u ^ (0x62u << 5)},
                      HashCase{"abc", 0x61u ^ (0x62u << 5) ^ (0x63u << 10)},
                      // Seven bytes reach shift 30: the high bits fold back in.
                      HashCase{"abcdefg", 0x61u ^ (0x62u << 5) ^ (0x63u << 10) ^ (0x64u << 15) ^
                                              (0x65u << 20) ^ (0x66u << 25) ^ (0x67u << 30) ^
                                              ((0x67u >> 2) & 0x7F) ^ ((0x66u >> 7) & 0x7F)}));

TEST(EventNameHashBytes, NullIsZero) {
  EXPECT_EQ(0u, KelEventNameHash(nullptr));
}

TEST(EventNameHashBytes, HighBytesCountAsNegative) {
  // 0xC8 is -56: its sign bits spread over the whole word.
  const char name[] = {static_cast<char>(0xC8), 0};
  EXPECT_EQ(0xFFFFFFC8u, KelEventNameHash(name));
  const char longer[] = {'x', 'y', static_cast<char>(0xC8), 'z', 'w', 'v', static_cast<char>(0xE4),
                         'q', 0};
  EXPECT_EQ(ReferenceHash({'x', 'y', -56, 'z', 'w', 'v', -28, 'q'}), KelEventNameHash(longer));
  // The same bytes taken unsigned would differ.
  EXPECT_NE(0xC8u, KelEventNameHash(name));
}

}  // namespace
