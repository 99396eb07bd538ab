// Frames: own buffers, caller's shared memory, shared handles, and the kit log.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "platform/testkit/HostFixture.h"
#include "webrtc/DesktopFrame.h"
#include "webrtc/Logging.h"

namespace {

using webrtc::BasicDesktopFrame;
using webrtc::DesktopRect;
using webrtc::DesktopSize;
using webrtc::DesktopVector;
using webrtc::SharedDesktopFrame;
using webrtc::SharedMemory;
using webrtc::SharedMemoryDesktopFrame;

// Heap memory standing in for the caller's shared block; counts the blocks alive.
class TestMemory : public SharedMemory {
 public:
  // Shows the tests when a block is freed. It is static and outlives each test, so tests that use
  // it set it to 0 first.
  static int alive;
  // Creates the bytes before delegating, because the base class needs their address and is
  // initialised before any member.
  explicit TestMemory(size_t size) : TestMemory(std::make_unique<std::vector<uint8_t>>(size, 0)) {}
  ~TestMemory() override { --alive; }

 private:
  // Moving the unique_ptr into the member leaves the vector where it is, so the address given to
  // the base stays valid. The 42 is what id() is expected to return.
  explicit TestMemory(std::unique_ptr<std::vector<uint8_t>> bytes)
      : SharedMemory(bytes->data(), bytes->size(), 7, 42), bytes_(std::move(bytes)) {
    ++alive;
  }
  std::unique_ptr<std::vector<uint8_t>> bytes_;
};
int TestMemory::alive = 0;

TEST(DesktopFrame, BasicFrameOwnsAZeroedBuffer) {
  BasicDesktopFrame frame(DesktopSize(33, 5));
  EXPECT_EQ(frame.stride(), 33 * 4);
  ASSERT_NE(frame.data(), nullptr);
  EXPECT_EQ(frame.shared_memory(), nullptr);
  std::vector<uint8_t> zero(33 * 4 * 5, 0);
  EXPECT_EQ(std::memcmp(frame.data(), zero.data(), zero.size()), 0);
  // Zero width and negative height both count as empty; the frame is still built, and its
  // destructor must cope with null data.
  for (DesktopSize empty : {DesktopSize(0, 5), DesktopSize(5, -1)}) {
    BasicDesktopFrame none(empty);
    EXPECT_EQ(none.data(), nullptr);
  }
}

TEST(DesktopFrame, CopiesPixelsOnlyIntoItsOwnRectangle) {
  BasicDesktopFrame frame(DesktopSize(8, 4));
  // That is 32 bytes: a full stride of 20 plus the 12 pixel bytes of the last row, which needs no
  // padding after it.
  std::vector<uint8_t> source(3 * 4 * 2 + 8, 0xAB);  // 2 rows of 3 pixels, stride 20
  // The rectangle ends exactly at the frame's corner, (8,4). Starting at x 6 instead, as tried
  // below, would end at 9 and be refused.
  EXPECT_TRUE(frame.CopyPixelsFrom(source.data(), 20, DesktopRect::MakeXYWH(5, 2, 3, 2)));
  EXPECT_EQ(frame.GetFrameDataAtPos(DesktopVector(5, 2))[0], 0xAB);
  EXPECT_EQ(frame.GetFrameDataAtPos(DesktopVector(7, 3))[3], 0xAB);
  // The byte just left of the rectangle must remain zero.
  EXPECT_EQ(frame.GetFrameDataAtPos(DesktopVector(4, 2))[3], 0);
  EXPECT_FALSE(frame.CopyPixelsFrom(source.data(), 20, DesktopRect::MakeXYWH(6, 2, 3, 2)));
  // A source stride of 8 is shorter than the 12 bytes of a row.
  EXPECT_FALSE(frame.CopyPixelsFrom(source.data(), 8, DesktopRect::MakeXYWH(0, 0, 3, 2)));
  EXPECT_FALSE(frame.CopyPixelsFrom(nullptr, 20, DesktopRect::MakeXYWH(0, 0, 3, 2)));
}

TEST(DesktopFrame, SharedMemoryFrameUsesAndOwnsTheCallersBlock) {
  TestMemory::alive = 0;
  {
    // Three rows of 16 bytes fill the 48-byte block exactly. The inner scope ends the frame before
    // the count is checked again.
    auto frame =
        SharedMemoryDesktopFrame::Create(DesktopSize(4, 3), 16, std::make_unique<TestMemory>(48));
    ASSERT_NE(frame, nullptr);
    ASSERT_NE(frame->shared_memory(), nullptr);
    EXPECT_EQ(frame->data(), frame->shared_memory()->data());
    EXPECT_EQ(frame->shared_memory()->id(), 42);
    EXPECT_EQ(TestMemory::alive, 1);
  }
  EXPECT_EQ(TestMemory::alive, 0);
  // Too small a block, or none, makes no frame (and the block ends).
  EXPECT_EQ(
      SharedMemoryDesktopFrame::Create(DesktopSize(4, 3), 16, std::make_unique<TestMemory>(47)),
      nullptr);
  // The block would be large enough at 45 bytes, but a stride of 15 cannot hold four pixels of 4
  // bytes.
  EXPECT_EQ(
      SharedMemoryDesktopFrame::Create(DesktopSize(4, 3), 15, std::make_unique<TestMemory>(48)),
      nullptr);
  EXPECT_EQ(SharedMemoryDesktopFrame::Create(DesktopSize(4, 3), 16, nullptr), nullptr);
  EXPECT_EQ(TestMemory::alive, 0);
}

TEST(DesktopFrame, SharedHandlesSharePixelsNotMetadata) {
  TestMemory::alive = 0;
  auto first = SharedDesktopFrame::Wrap(
      SharedMemoryDesktopFrame::Create(DesktopSize(2, 2), 8, std::make_unique<TestMemory>(16)));
  ASSERT_NE(first, nullptr);
  EXPECT_FALSE(first->IsShared());
  // Set after wrapping, so the second handle can get these values only if Share() reads them from
  // the handle rather than from the wrapped frame.
  first->mutable_updated_region()->SetRect(DesktopRect::MakeWH(2, 2));
  first->set_dpi(DesktopVector(96, 96));
  first->set_capture_time_ms(12);
  std::unique_ptr<SharedDesktopFrame> second = first->Share();
  EXPECT_TRUE(first->IsShared());
  EXPECT_TRUE(second->ShareFrameWith(*first));
  EXPECT_EQ(second->data(), first->data());
  EXPECT_EQ(second->shared_memory(), first->shared_memory());
  EXPECT_TRUE(second->updated_region().Equals(first->updated_region()));
  EXPECT_EQ(second->dpi().x(), 96);
  EXPECT_EQ(second->capture_time_ms(), 12);
  // Clearing one handle's region must leave the other's alone, whereas the byte written below must
  // show through both.
  second->mutable_updated_region()->Clear();
  EXPECT_FALSE(first->updated_region().is_empty());
  first->data()[5] = 9;
  EXPECT_EQ(second->data()[5], 9);
  // With the first handle gone, the second is the sole owner and no longer reports itself as
  // shared.
  first.reset();
  EXPECT_FALSE(second->IsShared());
  EXPECT_EQ(TestMemory::alive, 1);  // the pixels live while a handle does
  second.reset();
  EXPECT_EQ(TestMemory::alive, 0);
  EXPECT_EQ(SharedDesktopFrame::Wrap(nullptr), nullptr);
}

class KitLog : public kelhost::HostFixture {};

TEST_F(KitLog, WritesOneLineAtTheMappedSeverityUnderTheFunctionName) {
  struct Case {
    webrtc::LoggingSeverity severity;
    int level;
  };
  // Verbose and info share level 1, as LogMessage raises the level only for warnings and errors.
  const std::vector<Case> cases = {{webrtc::LS_VERBOSE, 1},
                                   {webrtc::LS_INFO, 1},
                                   {webrtc::LS_WARNING, 2},
                                   {webrtc::LS_ERROR, 3}};
  for (const Case& c : cases) {
    // The temporary is destroyed at the end of this statement and writes its line then, so the
    // line is ready to be taken next.
    webrtc::LogMessage(__FILE__, __LINE__, c.severity, "webrtc::Kit::Op").stream() << "code: " << 5;
    std::vector<kelhost::LogLine> lines = kelhost::TakeLogLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, c.level);
    EXPECT_EQ(lines[0].function, "webrtc::Kit::Op");
    EXPECT_EQ(lines[0].text, "code: 5");
  }
}

}  // namespace
