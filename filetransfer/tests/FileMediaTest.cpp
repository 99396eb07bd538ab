// Thumbnails and size texts of the file transfer.
#include <stb_image.h>
#include <stb_image_write.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "filetransfer/media/FileMedia.h"
#include "platform/winuser/testing/TestPictures.h"
#include "toolkit/AutoBuffer.h"
#include "toolkit/Base64.h"
#include "toolkit/TextConv.h"

namespace {

// Checks how pictures become small base64 JPEG texts and how byte counts become short size texts.
// The pure calculations run as tables of parameters; the picture tests write files into a
// temporary folder, make thumbnails of them and decode the result back to pixels. Comparisons of
// decoded JPEG colours allow a margin because the format is lossy. Input that is damaged or no
// picture must give an empty text.
struct SizeCase {
  int width;
  int height;
  int expectedWidth;
  int expectedHeight;
};

class ThumbnailSizeTest : public ::testing::TestWithParam<SizeCase> {};

// The shorter side is scaled by the same factor and truncated: 129 x 10 gives 10 * 128 / 129 =
// 9.92, so 9. For 1 x 5000 the same sum gives 0, which is raised to 1 because a picture needs at
// least one pixel each way.
TEST_P(ThumbnailSizeTest, ShrinksTheLongerSideTo128AndKeepsSmallPictures) {
  const SizeCase& c = GetParam();
  const ThumbnailSize size = GetThumbnailSize(c.width, c.height);
  EXPECT_EQ(size.width, c.expectedWidth);
  EXPECT_EQ(size.height, c.expectedHeight);
}

INSTANTIATE_TEST_SUITE_P(Sizes,
                         ThumbnailSizeTest,
                         ::testing::Values(SizeCase{1000, 500, 128, 64},
                                           SizeCase{100, 80, 100, 80},
                                           SizeCase{129, 10, 128, 9},
                                           SizeCase{500, 1000, 64, 128},
                                           SizeCase{128, 128, 128, 128},
                                           SizeCase{300, 300, 128, 128},
                                           // A side that would truncate to 0 stays 1.
                                           SizeCase{1, 5000, 1, 128},
                                           SizeCase{5000, 1, 128, 1}));

struct TextCase {
  // 64 bits wide, since the largest row is far above what 32 bits hold.
  uint64_t bytes;
  const wchar_t* text;
};

class SizeTextTest : public ::testing::TestWithParam<TextCase> {};

// The unit is chosen from the raw byte count before rounding, so 1048575 bytes are still KB and
// show as "1024KB". KB has no decimals and rounds, 1536 / 1024 = 1.5 giving "2KB"; MB has one
// decimal and GB two. The last row is 5 * 1024 GB, which shows that GB is the largest unit used.
TEST_P(SizeTextTest, PicksTheUnitByRange) {
  EXPECT_EQ(FormatSizeText(GetParam().bytes), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Ranges,
                         SizeTextTest,
                         ::testing::Values(TextCase{0, L"0B"},
                                           TextCase{1023, L"1023B"},
                                           TextCase{1024, L"1KB"},
                                           TextCase{1536, L"2KB"},
                                           TextCase{1048575, L"1024KB"},
                                           TextCase{1048576, L"1.0MB"},
                                           TextCase{1572864, L"1.5MB"},
                                           TextCase{1073741824, L"1.00GB"},
                                           TextCase{uint64_t{5} << 40, L"5120.00GB"}));

// Gives each test a temporary folder of its own, so file names can repeat between tests.
class ThumbnailFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/ferry-media-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
  }
  void TearDown() override {
    // With an error code passed in, remove_all reports a failure there instead of throwing out of
    // the teardown.
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }

  // A PNG of the size, every pixel the RGBA colour.
  std::wstring WritePng(const std::string& name, int width, int height, uint32_t rgba) {
    // The cast comes first so that the whole product is worked out as size_t and not as int.
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    for (size_t i = 0; i < pixels.size(); i += 4) {
      // The colour is read from its top byte down: 0x2040C0FF gives red 0x20, green 0x40, blue
      // 0xC0 and alpha 0xFF.
      pixels[i] = rgba >> 24;
      pixels[i + 1] = (rgba >> 16) & 0xFF;
      pixels[i + 2] = (rgba >> 8) & 0xFF;
      pixels[i + 3] = rgba & 0xFF;
    }
    const std::string path = folder_ + "/" + name;
    // An ASSERT macro returns without a value and would not compile in a function that returns a
    // string, so a failed write is recorded with EXPECT. The last argument is the length of a row
    // in bytes.
    EXPECT_TRUE(stbi_write_png(path.c_str(), width, height, 4, pixels.data(), width * 4));
    return Utf8ToWide(path.c_str());
  }

  std::wstring WriteBytes(const std::string& name, const std::string& bytes) {
    const std::string path = folder_ + "/" + name;
    // The stream is a temporary that closes at the end of this statement, so the bytes are on file
    // before the path is handed out. Binary mode keeps them unchanged.
    std::ofstream(path, std::ios::binary) << bytes;
    return Utf8ToWide(path.c_str());
  }

  // The thumbnail text decoded back to pixels (RGB).
  struct Decoded {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
  };
  // A text that cannot be decoded gives a result with no pixels, so callers check the size or the
  // pixels before they index into them.
  static Decoded Decode(const std::wstring& base64) {
    Decoded out;
    CAutoBuffer jpeg;
    if (!Base64DecodeToBuffer(WideToUtf8(base64.c_str()), jpeg))
      return out;
    int channels = 0;
    // The final 3 asks for RGB whatever the picture holds, which makes the copied length below
    // width * height * 3. The picture's own channel count lands in "channels" and is not used.
    stbi_uc* pixels = stbi_load_from_memory(jpeg.data, static_cast<int>(jpeg.size), &out.width,
                                            &out.height, &channels, 3);
    if (pixels) {
      // The pixels are copied because the decoder's buffer has to be given back with
      // stbi_image_free.
      out.rgb.assign(pixels, pixels + out.width * out.height * 3);
      stbi_image_free(pixels);
    }
    return out;
  }

  std::string folder_;
};

// The colour is opaque, so no white background mixes into the values checked at the end.
TEST_F(ThumbnailFileTest, LargePictureBecomesA128WideJpegInOneBase64Line) {
  const std::wstring text = MakeJpegThumbnail(WritePng("wide.png", 1000, 500, 0x2040C0FF));
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.find_first_of(L"\r\n"), std::wstring::npos);
  const Decoded thumb = Decode(text);
  EXPECT_EQ(thumb.width, 128);
  EXPECT_EQ(thumb.height, 64);
  ASSERT_FALSE(thumb.rgb.empty());
  // JPEG at quality 50 keeps a flat colour close.
  EXPECT_NEAR(thumb.rgb[0], 0x20, 12);
  EXPECT_NEAR(thumb.rgb[1], 0x40, 12);
  EXPECT_NEAR(thumb.rgb[2], 0xC0, 12);
}

// The hidden colour is black, so ignoring the alpha would give values near 0 instead of 255. The
// limit of 245 leaves room for JPEG loss.
TEST_F(ThumbnailFileTest, TransparentPictureIsDrawnOnWhite) {
  const Decoded thumb = Decode(MakeJpegThumbnail(WritePng("clear.png", 40, 30, 0x00000000)));
  ASSERT_EQ(thumb.width, 40);
  ASSERT_EQ(thumb.height, 30);
  for (uint8_t value : thumb.rgb)
    ASSERT_GE(value, 245);
}

TEST_F(ThumbnailFileTest, NearestNeighbourSamplesEachPixelCentre) {
  // Four columns (red, green, blue, white) halved: the target pixel centres fall into the
  // second and the fourth source column.
  Picture source;
  source.width = 4;
  source.height = 1;
  source.rgba = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
  // Target pixel x samples the source at (x + 0.5) * 4 / 2: pixel 0 gives 1.0, the green column,
  // and pixel 1 gives 3.0, the white one.
  const Picture half = DrawOnWhite(source, 2, 1);
  ASSERT_EQ(half.rgba.size(), 8u);
  EXPECT_EQ(std::vector<uint8_t>(half.rgba.begin(), half.rgba.begin() + 4),
            (std::vector<uint8_t>{0, 255, 0, 255}));
  EXPECT_EQ(std::vector<uint8_t>(half.rgba.begin() + 4, half.rgba.end()),
            (std::vector<uint8_t>{255, 255, 255, 255}));
}

TEST_F(ThumbnailFileTest, WhatIsNoPictureGivesAnEmptyText) {
  EXPECT_TRUE(MakeJpegThumbnail(WriteBytes("text.png", "not a picture at all")).empty());
  EXPECT_TRUE(MakeJpegThumbnail(WriteBytes("empty.jpg", "")).empty());
  // A PNG header that claims a width of 0.
  const std::string zeroWide("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\0\0\0\0\x10\x08\x06\0\0\0", 29);
  // The header text was built with its length of 29 given, because it contains zero bytes that
  // would otherwise end the string early.
  EXPECT_TRUE(MakeJpegThumbnail(WriteBytes("zero.png", zeroWide)).empty());
  EXPECT_TRUE(MakeJpegThumbnail(Utf8ToWide((folder_ + "/missing.png").c_str())).empty());
  EXPECT_TRUE(MakeJpegThumbnail(Utf8ToWide(folder_.c_str())).empty());  // a folder
  EXPECT_TRUE(MakeJpegThumbnailFromBytes(nullptr, 0).empty());
}

// Pictures from outside that are cut short or damaged give no thumbnail at all, rather
// than one of made-up pixels.
TEST_F(ThumbnailFileTest, DamagedPicturesGiveNoThumbnail) {
  using kel::win32::testing::EncodeBmp;
  using kel::win32::testing::EncodeJpeg;
  using kel::win32::testing::EncodePng;
  using kel::win32::testing::JpegSegmentAt;
  using kel::win32::testing::TestPicture;
  using kel::win32::testing::WithoutJpegSegments;
  // A pattern that changes with both x and y. The largest values, 63 * 4 = 252 and 47 * 5 = 235,
  // still fit a byte.
  TestPicture source(64, 48);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x)
      source.Set(x, y, uint8_t(x * 4), uint8_t(y * 5), uint8_t(x ^ y));
  const std::string jpeg = EncodeJpeg(source, 90);
  const std::string png = EncodePng(source);
  const std::string bmp = EncodeBmp(source);
  // 0xDA is the JPEG marker that starts the scan. Its position lets the cases below damage the
  // compressed data and leave the headers whole.
  const size_t scan = JpegSegmentAt(jpeg, 0xDA);
  ASSERT_NE(scan, std::string::npos);
  // The undamaged picture must work first; otherwise the empty results below would prove nothing.
  ASSERT_FALSE(
      MakeJpegThumbnailFromBytes(reinterpret_cast<const uint8_t*>(jpeg.data()), jpeg.size())
          .empty());
  std::string marked = jpeg;
  // Overwrites two bytes inside the scan with the end-of-image marker. The length stays the same,
  // so the file is not short but its picture data stops early.
  marked.replace(scan + 60, 2, "\xFF\xD9");
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"jpeg cut in the scan", jpeg.substr(0, scan + (jpeg.size() - scan) / 2)},
      {"jpeg scan broken by an end marker", marked},
      {"jpeg without quantisation tables", WithoutJpegSegments(jpeg, 0xDB)},
      {"png cut in the data", png.substr(0, png.size() - 30)},
      {"bmp cut in the rows", bmp.substr(0, bmp.size() - 100)},
      {"gif cut in the frame", kel::win32::testing::RedGif().substr(0, 30)},
  };
  // Each case goes through both entry points, bytes in memory and a file on disk, which must
  // agree. The trace adds the case's name to a failure.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(
        MakeJpegThumbnailFromBytes(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size())
            .empty());
    EXPECT_TRUE(MakeJpegThumbnail(WriteBytes("damaged", c.bytes)).empty());
  }
}

// A picture's thumbnail is the same whatever picture was made into one before it.
TEST_F(ThumbnailFileTest, ThumbnailDoesNotDependOnTheFileBefore) {
  using kel::win32::testing::EncodeJpeg;
  using kel::win32::testing::TestPicture;
  using kel::win32::testing::WithoutJpegSegments;
  // Both pictures have the same size, so one mistaken for the other would show in the pixels and
  // not in the dimensions.
  TestPicture one(40, 30);
  TestPicture two(40, 30);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) {
      one.Set(x, y, uint8_t(x * 6), uint8_t(y * 8), 50);
      two.Set(x, y, 200, uint8_t(x * 3), uint8_t(y * 7));
    }
  const std::string first = EncodeJpeg(one, 90);
  const std::string whole = EncodeJpeg(two, 90);
  // Without its tables of codes: the standard ones it was written with are used.
  const std::string second = WithoutJpegSegments(whole, 0xC4);
  // Makes sure the table segments really were taken out; otherwise the comparison below would test
  // the same bytes twice.
  ASSERT_LT(second.size(), whole.size());
  auto thumbnail = [](const std::string& bytes) {
    return MakeJpegThumbnailFromBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  };
  const std::wstring expected = thumbnail(whole);
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(thumbnail(second), expected);
  // Decoding another picture in between must leave nothing behind that changes the second result.
  EXPECT_FALSE(thumbnail(first).empty());
  EXPECT_EQ(thumbnail(second), expected);
}

TEST_F(ThumbnailFileTest, LoadFileReadsEveryChunk) {
  // Two full pieces of 51200 bytes and a rest of 7, so the loader has to go on after a full read
  // and also keep a short last one.
  std::string bytes(51200 * 2 + 7, '\0');
  for (size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<char>(i * 31);
  std::vector<uint8_t> read;
  ASSERT_TRUE(LoadFileToStream(WriteBytes("chunks.bin", bytes), &read));
  EXPECT_EQ(std::string(read.begin(), read.end()), bytes);
}

}  // namespace
