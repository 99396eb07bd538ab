#include "toolkit/GzipCodec.h"

#include <gtest/gtest.h>

#include <ctime>
#include <random>
#include <string>

namespace {

CGzipCodec MakeCodec() {
  return CGzipCodec(-1, -15, 9, 0, 8);
}

uint32_t Le32(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i)
    v = (v << 8) | static_cast<uint8_t>(s[at + static_cast<size_t>(i)]);
  return v;
}

std::string RandomBytes(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (char& c : s)
    c = static_cast<char>(rng());
  return s;
}

std::string Inflated(const std::string& frame) {
  CGzipCodec codec = MakeCodec();
  std::string out;
  return codec.Decompress(frame, out) ? out : "<fail>";
}

TEST(GzipCodecTest, FrameOfAbcHasHeaderSyncFlushAndTrailer) {
  const uint32_t before = static_cast<uint32_t>(std::time(nullptr));
  CGzipCodec codec = MakeCodec();
  std::string frame;
  ASSERT_TRUE(codec.CompressString("abc", frame));
  const uint32_t after = static_cast<uint32_t>(std::time(nullptr));

  ASSERT_GT(frame.size(), 18u);
  EXPECT_EQ(frame.substr(0, 4), std::string("\x1F\x8B\x08\x00", 4));
  EXPECT_GE(Le32(frame, 4), before);
  EXPECT_LE(Le32(frame, 4), after);
  EXPECT_EQ(frame.substr(8, 2), std::string("\x04\x00", 2));
  const std::string deflated = frame.substr(10, frame.size() - 18);
  ASSERT_GE(deflated.size(), 4u);
  EXPECT_EQ(deflated.substr(deflated.size() - 4), std::string("\x00\x00\xFF\xFF", 4));
  EXPECT_EQ(frame.substr(frame.size() - 8), std::string("\x00\x00\x00\x00\x03\x00\x00\x00", 8));
  EXPECT_EQ(Inflated(frame), "abc");
}

TEST(GzipCodecTest, EmptyInputGivesBareFrameThatDoesNotDecompress) {
  CGzipCodec codec = MakeCodec();
  std::string frame;
  ASSERT_TRUE(codec.Compress("", 0, frame));
  ASSERT_EQ(frame.size(), 18u);
  EXPECT_EQ(frame.substr(10), std::string(8, '\0'));
  EXPECT_EQ(Inflated(frame), "<fail>");
}

TEST(GzipCodecTest, ShortOrCorruptFramesFail) {
  CGzipCodec codec = MakeCodec();
  std::string out = "kept";
  EXPECT_FALSE(codec.Decompress(std::string(17, '\x1F'), out));
  EXPECT_EQ(out, "kept");  // refused before anything is touched
  EXPECT_FALSE(codec.Decompress("", out));

  std::string frame;
  ASSERT_TRUE(codec.CompressString(RandomBytes(1000, 1), frame));
  // Block type 3 does not exist in deflate.
  frame[10] = '\xFF';
  EXPECT_FALSE(codec.Decompress(frame, out));
}

TEST(GzipCodecTest, OneCodecServesManyFramesEachReadableAlone) {
  CGzipCodec codec = MakeCodec();
  const std::string first = std::string(5000, 'x') + "first";
  const std::string second = std::string(5000, 'x') + "second";
  std::string frame1, frame2, alone;
  ASSERT_TRUE(codec.CompressString(first, frame1));
  ASSERT_TRUE(codec.CompressString(second, frame2));
  CGzipCodec fresh = MakeCodec();
  ASSERT_TRUE(fresh.CompressString(second, alone));
  EXPECT_EQ(frame2.substr(10), alone.substr(10));  // no reference to the first frame

  std::string out;
  ASSERT_TRUE(codec.Decompress(frame1, out));
  EXPECT_EQ(out, first);
  ASSERT_TRUE(codec.Decompress(frame2, out));
  EXPECT_EQ(out, second);
}

TEST(GzipCodecTest, RoundTripsAcrossInflateBlockBoundaries) {
  for (size_t n : {1u, 4095u, 4096u, 4097u, 8192u, 100000u}) {
    for (const std::string& data :
         {RandomBytes(n, static_cast<unsigned>(n)), std::string(n, 'z')}) {
      CGzipCodec codec = MakeCodec();
      std::string frame;
      ASSERT_TRUE(codec.CompressString(data, frame));
      EXPECT_EQ(Le32(frame, frame.size() - 4), n);
      EXPECT_EQ(Inflated(frame), data) << n;
    }
  }
  // Highly compressible data inflates through many 4096-byte blocks.
  const std::string big(5u << 20, 'a');
  CGzipCodec codec = MakeCodec();
  std::string frame;
  ASSERT_TRUE(codec.CompressString(big, frame));
  EXPECT_LT(frame.size(), big.size() / 100);
  EXPECT_EQ(Inflated(frame), big);
}

TEST(GzipCodecTest, RawStepsContinueOneStream) {
  CGzipCodec codec = MakeCodec();
  std::string deflated;
  ASSERT_TRUE(codec.Deflate("hello ", 6, deflated));
  ASSERT_TRUE(codec.Deflate("hello world", 11, deflated));
  EXPECT_TRUE(codec.Deflate("", 0, deflated));

  std::string inflated;
  ASSERT_TRUE(codec.Inflate(deflated.data(), static_cast<int>(deflated.size()), inflated));
  EXPECT_EQ(inflated, "hello hello world");
  EXPECT_FALSE(codec.Inflate(deflated.data(), 0, inflated));
}

TEST(GzipCodecTest, InflatingMoreThanTheLimitFailsWithNothingKept) {
  const size_t kLimit = 64 * 1024;
  std::string bomb;  // 16 MiB of zeros in a frame of some kilobytes
  {
    CGzipCodec codec = MakeCodec();
    ASSERT_TRUE(codec.CompressString(std::string(16u << 20, '\0'), bomb));
    ASSERT_LT(bomb.size(), 32u * 1024);
  }
  std::string lying = bomb;  // the trailer claims a small size
  lying[lying.size() - 4] = 10;
  lying[lying.size() - 3] = lying[lying.size() - 2] = lying[lying.size() - 1] = 0;

  struct Case {
    const char* what;
    std::string data;
    bool fits;
  } cases[] = {
      {"exactly the limit", RandomBytes(kLimit, 5), true},
      {"one byte over", RandomBytes(kLimit + 1, 6), false},
      {"compressible, just under", std::string(kLimit - 1, 'q'), true},
      {"compressible, far over", std::string(kLimit * 3, 'q'), false},
  };
  for (const Case& c : cases) {
    CGzipCodec writer = MakeCodec();
    std::string frame;
    ASSERT_TRUE(writer.CompressString(c.data, frame));
    CGzipCodec reader = MakeCodec();
    std::string out = "stale";
    EXPECT_EQ(reader.Decompress(frame, out, kLimit), c.fits) << c.what;
    EXPECT_EQ(out, c.fits ? c.data : std::string()) << c.what;
    // The same codec reads an ordinary frame afterwards.
    EXPECT_TRUE(reader.Decompress(frame, out)) << c.what;
    EXPECT_EQ(out, c.data) << c.what;
  }
  for (const std::string& frame : {bomb, lying}) {
    CGzipCodec reader = MakeCodec();
    std::string out = "stale";
    EXPECT_FALSE(reader.Decompress(frame, out, kLimit));
    EXPECT_EQ(out, "");
  }
  // The raw step keeps what out held before it.
  CGzipCodec reader = MakeCodec();
  std::string out = "kept";
  EXPECT_FALSE(reader.Inflate(bomb.data() + CGzipCodec::kHeaderSize,
                              static_cast<int>(bomb.size()) - 18, out, kLimit));
  EXPECT_EQ(out, "kept");
}

TEST(GzipCodecTest, TheRecordedSizeOnlyHintsWhatToExpect) {
  const std::string data = RandomBytes(20000, 9) + std::string(20000, 'r');
  CGzipCodec writer = MakeCodec();
  std::string frame;
  ASSERT_TRUE(writer.CompressString(data, frame));
  for (uint32_t claim : {0u, 1u, 4096u, 39999u, 40001u, 0xFFFFFFFFu}) {
    std::string told = frame;
    for (int i = 0; i < 4; ++i)
      told[told.size() - 4 + static_cast<size_t>(i)] = static_cast<char>(claim >> (8 * i));
    EXPECT_EQ(Inflated(told), data) << claim;
  }
}

}  // namespace
