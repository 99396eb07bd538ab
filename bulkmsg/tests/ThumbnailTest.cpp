// Thumbnails of sent pictures: sizes, the centre strip, kept targets, and failures that
// leave no file behind.
#include "Thumbnail.h"

#include <gtest/gtest.h>
#include <stb_image.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/testing/TempFolder.h"
#include "platform/winuser/testing/TestPictures.h"

namespace {

using kel::win32::testing::EncodePng;
using kel::win32::testing::PngHeader;
using kel::win32::testing::ReadBytes;
using kel::win32::testing::TempFolder;
using kel::win32::testing::TestPicture;
using kel::win32::testing::WriteBytes;

// The names in a folder.
std::set<std::string> Entries(const std::string& folder) {
  // The error code keeps a missing folder from throwing; it reads as an empty set. Every name is
  // included, so a temporary file left beside the thumbnail makes a comparison fail.
  std::set<std::string> names;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
    names.insert(entry.path().filename().string());
  return names;
}

// A picture that is green inside the rectangle and red outside it.
TestPicture GreenInside(int width, int height, int left, int top, int right, int bottom) {
  // The right and bottom edges are outside the rectangle. A rectangle from 200 to 800 covers
  // columns 200 to 799, which is 600 columns.
  TestPicture p(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const bool inside = x >= left && x < right && y >= top && y < bottom;
      p.Set(x, y, inside ? 0 : 230, inside ? 200 : 0, 0);
    }
  return p;
}

// Pixels lie row by row, three bytes each. At width 120, pixel (1, 2) starts at byte (2 * 120 + 1)
// * 3 = 723. At does not check its arguments, so callers compare the size first.
struct Decoded {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;
  const uint8_t* At(int x, int y) const { return &rgb[(size_t(y) * width + x) * 3]; }
};

// Uses EXPECT because ASSERT returns without a value and so works only in void functions. On
// failure the pixel data stays empty, and the first failed check is reported along with the
// caller's own.
Decoded DecodeJpeg(const std::string& path) {
  Decoded d;
  const std::string bytes = ReadBytes(path);
  EXPECT_GE(bytes.size(), 2u);
  if (bytes.size() < 2)
    return d;
  EXPECT_EQ(bytes.substr(0, 2), std::string("\xFF\xD8", 2)) << "not a JPEG";
  int n = 0;
  // The last argument asks for three channels whatever the file holds, which the byte offsets in
  // At rely on.
  uint8_t* pixels = stbi_load_from_memory(reinterpret_cast<const uint8_t*>(bytes.data()),
                                          int(bytes.size()), &d.width, &d.height, &n, 3);
  EXPECT_NE(pixels, nullptr);
  if (pixels)
    d.rgb.assign(pixels, pixels + size_t(d.width) * d.height * 3);
  // The pixels were copied above, so the decoder's buffer can go; after a failed decode it is
  // null, which free accepts.
  stbi_image_free(pixels);
  return d;
}

class ThumbnailTest : public ::testing::Test {
 protected:
  // Writes the file under its native path and returns the wide form of the same name, which is
  // what MakeThumbnail takes.
  std::wstring Source(const std::string& name, const std::string& bytes) {
    WriteBytes(temp_.Native(name), bytes);
    return temp_.Wide(name);
  }
  // The thumbnail's folder, made empty for each case.
  std::string OutFolder() {
    std::filesystem::remove_all(temp_.Native("out"));
    std::filesystem::create_directory(temp_.Native("out"));
    return temp_.Native("out");
  }

  // The test framework builds a new fixture for each test, so no test sees another's files.
  TempFolder temp_;
};

// A picture more than three times as long as it is wide, or the other way round, is first cut to
// its 3:1 centre; then the longer side is brought down to 120 if it is above that. Smaller
// pictures are not enlarged. The shorter side is rounded down: 124 x 100 gives 100 * 120 / 124 =
// 96.7, so 96.
TEST_F(ThumbnailTest, SizesFollowTheLongerSideAndLongPicturesKeepTheirCentre) {
  struct Case {
    int width, height;
    int thumbWidth, thumbHeight;
  };
  const std::vector<Case> cases = {
      {1000, 200, 120, 40},  // a 600 x 200 strip, then scaled
      {100, 80, 100, 80},    // small enough as it is
      {360, 240, 120, 80},  {120, 120, 120, 120},
      {121, 40, 120, 40},                         // a 120 x 40 strip, small enough
      {40, 400, 40, 120},                         // tall: a 40 x 120 strip
      {1, 1, 1, 1},         {124, 100, 120, 96},  // the longer side is 120 exactly
      {360, 120, 120, 40},                        // a ratio of 3 is scaled whole
      {1000, 301, 120, 40}, {130, 10, 30, 10},
      {20, 1000, 20, 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    // The part that must be kept: the 3:1 centre strip of a longer picture, else all.
    int left = 0, top = 0, right = c.width, bottom = c.height;
    // For 1000 x 200 the strip is 600 wide, left is (1000 - 600) / 2 = 200 and right is 800. The
    // comparison is strict, so 360 x 120, at exactly 3, is kept whole.
    if (c.width > 3 * c.height) {
      left = (c.width - 3 * c.height) / 2;
      right = left + 3 * c.height;
    } else if (c.height > 3 * c.width) {
      top = (c.height - 3 * c.width) / 2;
      bottom = top + 3 * c.width;
    }
    // Only the expected part is green, so a strip that is shifted or too wide brings red to a
    // corner.
    const std::wstring source =
        Source("source.png", EncodePng(GreenInside(c.width, c.height, left, top, right, bottom)));
    const std::string out = OutFolder();
    ASSERT_TRUE(MakeThumbnail(source, temp_.Wide("out/thumb.jpg")));
    EXPECT_EQ(Entries(out), std::set<std::string>{"thumb.jpg"});
    const Decoded d = DecodeJpeg(out + "/thumb.jpg");
    ASSERT_EQ(d.width, c.thumbWidth);
    ASSERT_EQ(d.height, c.thumbHeight);
    // Nothing of what lies outside the strip: corners and centre are green.
    for (auto [x, y] : {std::pair<int, int>{0, 0},
                        {d.width - 1, 0},
                        {0, d.height - 1},
                        {d.width - 1, d.height - 1},
                        {d.width / 2, d.height / 2}}) {
      const uint8_t* px = d.At(x, y);
      // The limits lie well away from the source's green of 200 and red of 0, because JPEG is
      // lossy and does not return exact colours.
      EXPECT_TRUE(px[1] > 120 && px[0] < 110) << "(" << x << "," << y << ") is " << int(px[0])
                                              << "," << int(px[1]) << "," << int(px[2]);
    }
  }
}

// Each pixel's colour encodes its position, so a shift by one row or column shows. Alpha varies
// too and stays below 255, which shows that the crop copies values and does not blend them.
TEST_F(ThumbnailTest, CropKeepsThePixelsOfThePart) {
  TestPicture p(9, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 9; ++x)
      p.Set(x, y, uint8_t(x * 20), uint8_t(y * 40), 7, uint8_t(200 + x));
  std::unique_ptr<Gdiplus::Bitmap> source(
      Gdiplus::Bitmap::FromFile(Source("p.png", EncodePng(p)).c_str()));
  ASSERT_EQ(source->GetLastStatus(), Gdiplus::Ok);
  std::unique_ptr<Gdiplus::Bitmap> strip(CropBitmap(source.get(), 3, 1, 4, 2));
  ASSERT_NE(strip, nullptr);
  EXPECT_EQ(strip->GetWidth(), 4u);
  EXPECT_EQ(strip->GetHeight(), 2u);
  EXPECT_EQ(strip->GetPixelFormat(), PixelFormat32bppARGB);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) {
      Gdiplus::Color got;
      ASSERT_EQ(strip->GetPixel(x, y, &got), Gdiplus::Ok);
      // Strip pixel (0, 0) is source pixel (3, 1): alpha 203, red 3 * 20 = 60, green 1 * 40 = 40,
      // blue 7. Color takes alpha first, while the picture's Set takes it last.
      EXPECT_EQ(got.GetValue(),
                Gdiplus::Color(BYTE(203 + x), BYTE((3 + x) * 20), BYTE((1 + y) * 40), 7).GetValue())
          << x << "," << y;
    }
  // Parts that are empty or not inside the picture, and pictures that are not there.
  Gdiplus::Bitmap failed(temp_.Wide("none.png").c_str());
  struct Refused {
    Gdiplus::Bitmap* bitmap;
    int x, y, width, height;
  };
  // The picture is 9 x 4. Columns 6 to 9 go one past the right edge (6 + 4 = 10), and rows 3 to 4
  // one past the bottom (3 + 2 = 5).
  for (const Refused& r : std::vector<Refused>{{source.get(), 0, 0, 0, 2},
                                               {source.get(), 0, 0, 3, -1},
                                               {source.get(), 6, 0, 4, 2},
                                               {source.get(), -1, 0, 2, 2},
                                               {source.get(), 0, 3, 2, 2},
                                               {nullptr, 0, 0, 1, 1},
                                               {&failed, 0, 0, 1, 1}}) {
    EXPECT_EQ(CropBitmap(r.bitmap, r.x, r.y, r.width, r.height), nullptr)
        << r.x << "," << r.y << " " << r.width << "x" << r.height;
  }
}

// An existing file counts as success before the source matters: even a missing source answers
// true. The content is not examined either, since the kept bytes are no picture at all.
TEST_F(ThumbnailTest, AnExistingTargetIsKeptAsItIs) {
  const std::wstring source = Source("s.png", EncodePng(GreenInside(300, 200, 0, 0, 300, 200)));
  OutFolder();
  WriteBytes(temp_.Native("out/thumb.jpg"), "made earlier");
  EXPECT_TRUE(MakeThumbnail(source, temp_.Wide("out/thumb.jpg")));
  EXPECT_TRUE(MakeThumbnail(temp_.Wide("missing.png"), temp_.Wide("out/thumb.jpg")));
  EXPECT_EQ(ReadBytes(temp_.Native("out/thumb.jpg")), "made earlier");
  EXPECT_EQ(Entries(temp_.Native("out")), std::set<std::string>{"thumb.jpg"});
}

TEST_F(ThumbnailTest, SourcesThatCannotBeReadLeaveNoFile) {
  const std::string png = EncodePng(GreenInside(200, 100, 0, 0, 200, 100));
  std::filesystem::create_directory(temp_.Native("folder.png"));
  struct Case {
    const char* name;
    std::wstring source;
  };
  // The sources lie beside the output folder, not in it, so emptying that folder for each case
  // leaves them in place and the check below sees only what MakeThumbnail left.
  const std::vector<Case> cases = {
      {"corrupt", Source("corrupt.png", std::string(png.size(), '\x5A'))},
      {"truncated", Source("truncated.png", png.substr(0, png.size() * 2 / 3))},
      {"empty", Source("empty.png", "")},
      {"missing", temp_.Wide("missing.png")},
      {"a folder", temp_.Wide("folder.png")},
      {"over the pixel limit", Source("huge.png", PngHeader(9000, 9000))},
      {"no name", L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = OutFolder();
    EXPECT_FALSE(MakeThumbnail(c.source, temp_.Wide("out/thumb.jpg")));
    EXPECT_TRUE(Entries(out).empty());
  }
}

// A folder standing where the thumbnail should go is a failure, unlike an existing file, which is
// kept and counts as success. The folder must still be there afterwards, and missing parent
// folders must not be created.
TEST_F(ThumbnailTest, TargetsThatCannotBeWrittenLeaveNoFile) {
  const std::wstring source = Source("s.png", EncodePng(GreenInside(300, 200, 0, 0, 300, 200)));
  WriteBytes(temp_.Native("plain"), "a file, not a folder");
  struct Case {
    const char* name;
    const char* target;
    const char* folder;  // what must be left as it was (null: nothing to check)
  };
  std::vector<Case> cases = {
      {"missing folder", "nowhere/thumb.jpg", nullptr},
      {"a file as its folder", "plain/thumb.jpg", nullptr},
      {"a folder in its place", "out/thumb.jpg", "out"},
      {"empty name", "", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = OutFolder();
    // Has to come after OutFolder, which wipes everything under the output folder.
    if (c.folder)
      std::filesystem::create_directory(temp_.Native(c.target));
    // An empty target is passed as an empty string; joined to the temporary folder it would no
    // longer be an empty name.
    EXPECT_FALSE(MakeThumbnail(source, *c.target ? temp_.Wide(c.target) : std::wstring()));
    if (c.folder) {
      EXPECT_EQ(Entries(out), std::set<std::string>{"thumb.jpg"});
      EXPECT_TRUE(std::filesystem::is_directory(temp_.Native(c.target)));
    }
  }
  EXPECT_EQ(ReadBytes(temp_.Native("plain")), "a file, not a folder");
  EXPECT_FALSE(std::filesystem::exists(temp_.Native("nowhere")));

  // A folder its owner may not write to (permissions hold for anyone but root).
  if (geteuid() != 0) {
    const std::string out = OutFolder();
    // 0500 lets the owner list and enter the folder but not create anything in it.
    ASSERT_EQ(chmod(out.c_str(), 0500), 0);
    EXPECT_FALSE(MakeThumbnail(source, temp_.Wide("out/thumb.jpg")));
    // Write permission comes back so that the folder's content can be removed later. The check
    // before it is an EXPECT, so this step runs even when that check fails.
    chmod(out.c_str(), 0700);
    EXPECT_TRUE(Entries(out).empty());
  }
}

// Four threads make the same thumbnail. Each must report success, whichever one's file ends up in
// place, and the result must decode as one whole picture: 600 x 400 divided by 5 is 120 x 80.
TEST_F(ThumbnailTest, WritersOfOneTargetLeaveOneWholeThumbnail) {
  const std::wstring source = Source("s.png", EncodePng(GreenInside(600, 400, 0, 0, 600, 400)));
  const std::string out = OutFolder();
  const std::wstring target = temp_.Wide("out/thumb.jpg");
  // Each thread writes its own int. A vector of bool packs its values into shared words, so
  // neighbouring writes would race.
  std::vector<int> made(4, 0);
  std::vector<std::thread> writers;
  for (size_t i = 0; i < made.size(); ++i)
    writers.emplace_back([&, i] { made[i] = MakeThumbnail(source, target) ? 1 : 0; });
  for (std::thread& t : writers)
    t.join();
  EXPECT_EQ(made, std::vector<int>(4, 1));
  EXPECT_EQ(Entries(out), std::set<std::string>{"thumb.jpg"});
  const Decoded d = DecodeJpeg(out + "/thumb.jpg");
  EXPECT_EQ(d.width, 120);
  EXPECT_EQ(d.height, 80);
}

}  // namespace
