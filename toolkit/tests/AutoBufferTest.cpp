// CAutoBuffer's copying operations: SetData and AppendData, also from the buffer's own
// bytes.
#include "toolkit/AutoBuffer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Bytes(const CAutoBuffer& buffer) {
  std::string out;
  buffer.ToString(out);
  return out;
}

// Every row starts from a buffer that already holds "old", so the two refused rows show that a
// null source or a zero count drops the earlier bytes instead of keeping them.
TEST(AutoBufferSetData, CopiesOrEmpties) {
  struct Case {
    const char* label;
    const char* from;
    uint32_t count;
    bool answer;
    std::string after;
  };
  const Case cases[] = {
      {"bytes", "abc", 3, true, "abc"},
      {"with zero bytes", "a\0b", 3, true, std::string("a\0b", 3)},
      {"null data", nullptr, 3, false, ""},
      {"no bytes", "abc", 0, false, ""},
  };
  for (const Case& c : cases) {
    CAutoBuffer buffer;
    ASSERT_TRUE(buffer.SetData("old", 3));
    EXPECT_EQ(buffer.SetData(c.from, c.count), c.answer) << c.label;
    EXPECT_EQ(Bytes(buffer), c.after) << c.label;
    // The pointer is compared as well as the size: an emptied buffer must have a null `data`, not
    // merely a zero count.
    EXPECT_EQ(buffer.data == nullptr, c.after.empty()) << c.label;
  }
}

TEST(AutoBufferSetData, SourceInsideTheBufferStaysIntact) {
  CAutoBuffer buffer;
  ASSERT_TRUE(buffer.SetData("abcdef", 6));
  EXPECT_TRUE(buffer.SetData(buffer.data, buffer.size));
  EXPECT_EQ(Bytes(buffer), "abcdef");
  // The source lies two bytes inside the block being replaced, so "cde" comes out only if those
  // bytes survive until they are copied.
  EXPECT_TRUE(buffer.SetData(buffer.data + 2, 3));
  EXPECT_EQ(Bytes(buffer), "cde");
}

TEST(AutoBufferAppendData, AppendsOrLeavesUnchanged) {
  struct Case {
    const char* label;
    std::string start;
    const char* from;
    uint32_t count;
    std::string after;
  };
  const Case cases[] = {
      {"to bytes", "ab", "cd", 2, "abcd"},     {"to an empty buffer", "", "cd", 2, "cd"},
      {"no bytes", "ab", "cd", 0, "ab"},       {"null data", "ab", nullptr, 2, "ab"},
      {"nothing to nothing", "", "cd", 0, ""},
  };
  for (const Case& c : cases) {
    CAutoBuffer buffer;
    // Rows with an empty start make this call answer false and leave the buffer empty, which is
    // the state they need, so the answer is not asserted.
    buffer.SetData(c.start.data(), static_cast<uint32_t>(c.start.size()));
    buffer.AppendData(c.from, c.count);
    EXPECT_EQ(Bytes(buffer), c.after) << c.label;
  }
}

TEST(AutoBufferAppendData, OwnBytesAndOversizedTotals) {
  CAutoBuffer buffer;
  ASSERT_TRUE(buffer.SetData("abc", 3));
  buffer.AppendData(buffer.data, buffer.size);
  EXPECT_EQ(Bytes(buffer), "abcabc");
  // A total past 32 bits is refused before anything is read.
  buffer.AppendData(buffer.data, UINT32_MAX);
  // 6 + 4294967295 wraps to 5 in 32 bits, which would look like a size that fits.
  EXPECT_EQ(Bytes(buffer), "abcabc");
}

}  // namespace
