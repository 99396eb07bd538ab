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
#include "toolkit/AutoBuffer.h"
#include "toolkit/Base64.h"
#include "toolkit/TextConv.h"

namespace {

struct SizeCase {
  int width;
  int height;
  int expectedWidth;
  int expectedHeight;
};

class ThumbnailSizeTest : public ::testing::TestWithParam<SizeCase> {};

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
  uint64_t bytes;
  const wchar_t* text;
};

class SizeTextTest : public ::testing::TestWithParam<TextCase> {};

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

class ThumbnailFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/ferry-media-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }

  // A PNG of the size, every pixel the RGBA colour.
  std::wstring WritePng(const std::string& name, int width, int height, uint32_t rgba) {
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    for (size_t i = 0; i < pixels.size(); i += 4) {
      pixels[i] = rgba >> 24;
      pixels[i + 1] = (rgba >> 16) & 0xFF;
      pixels[i + 2] = (rgba >> 8) & 0xFF;
      pixels[i + 3] = rgba & 0xFF;
    }
    const std::string path = folder_ + "/" + name;
    EXPECT_TRUE(stbi_write_png(path.c_str(), width, height, 4, pixels.data(), width * 4));
    return Utf8ToWide(path.c_str());
  }

  std::wstring WriteBytes(const std::string& name, const std::string& bytes) {
    const std::string path = folder_ + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return Utf8ToWide(path.c_str());
  }

  // The thumbnail text decoded back to pixels (RGB).
  struct Decoded {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
  };
  static Decoded Decode(const std::wstring& base64) {
    Decoded out;
    CAutoBuffer jpeg;
    if (!Base64DecodeToBuffer(WideToUtf8(base64.c_str()), jpeg))
      return out;
    int channels = 0;
    stbi_uc* pixels = stbi_load_from_memory(jpeg.data, static_cast<int>(jpeg.size), &out.width,
                                            &out.height, &channels, 3);
    if (pixels) {
      out.rgb.assign(pixels, pixels + out.width * out.height * 3);
      stbi_image_free(pixels);
    }
    return out;
  }

  std::string folder_;
};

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
  EXPECT_TRUE(MakeJpegThumbnail(WriteBytes("zero.png", zeroWide)).empty());
  EXPECT_TRUE(MakeJpegThumbnail(Utf8ToWide((folder_ + "/missing.png").c_str())).empty());
  EXPECT_TRUE(MakeJpegThumbnail(Utf8ToWide(folder_.c_str())).empty());  // a folder
  EXPECT_TRUE(MakeJpegThumbnailFromBytes(nullptr, 0).empty());
}

TEST_F(ThumbnailFileTest, LoadFileReadsEveryChunk) {
  std::string bytes(51200 * 2 + 7, '\0');
  for (size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<char>(i * 31);
  std::vector<uint8_t> read;
  ASSERT_TRUE(LoadFileToStream(WriteBytes("chunks.bin", bytes), &read));
  EXPECT_EQ(std::string(read.begin(), read.end()), bytes);
}

}  // namespace
