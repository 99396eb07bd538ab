// GDI+ images with pixels: loading, the limits of what is loaded, scaling, JPEG saving,
// texture brushes and drawing on an image.
#include <gtest/gtest.h>
#include <stb_image.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32/testing/TempFolder.h"
#include "platform/winuser/testing/TestPictures.h"
#include "win32/GdiPlus.h"

namespace {

using kel::win32::testing::EncodeBmp;
using kel::win32::testing::EncodeJpeg;
using kel::win32::testing::EncodePng;
using kel::win32::testing::PngHeader;
using kel::win32::testing::ReadBytes;
using kel::win32::testing::RedGif;
using kel::win32::testing::TempFolder;
using kel::win32::testing::TestPicture;
using kel::win32::testing::WriteBytes;

// A picture whose pixel (x, y) is (x * 16, y * 16, 100, 255 - x - y): every pixel tells
// where it came from.
TestPicture Numbered(int width, int height) {
  TestPicture p(width, height);
  // The casts wrap at 256, so a picture both wider and higher than 16 has twins: (16, 0) and (0,
  // 16) both come out as (0, 0, 100, 239). Tests that compare pixels keep to smaller sizes.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      p.Set(x, y, uint8_t(x * 16), uint8_t(y * 16), 100, uint8_t(255 - x - y));
  return p;
}

// A failed read is recorded with its coordinates but does not stop the test, so the caller still
// gets a colour and goes on to compare it.
Gdiplus::Color PixelOf(Gdiplus::Bitmap& bitmap, int x, int y) {
  Gdiplus::Color color;
  EXPECT_EQ(bitmap.GetPixel(x, y, &color), Gdiplus::Ok) << x << "," << y;
  return color;
}

bool Near(int a, int b, int tolerance) {
  return std::abs(a - b) <= tolerance;
}

// Finds the encoder by its MIME type in two calls: the first gives the count and the byte size,
// the second fills an array of that size. Without a match the test is marked failed and the caller
// goes on with a zero CLSID.
CLSID JpegEncoder() {
  UINT count = 0;
  UINT size = 0;
  EXPECT_EQ(Gdiplus::GetImageEncodersSize(&count, &size), Gdiplus::Ok);
  std::vector<Gdiplus::ImageCodecInfo> codecs(count);
  EXPECT_EQ(size, count * sizeof(Gdiplus::ImageCodecInfo));
  EXPECT_EQ(Gdiplus::GetImageEncoders(count, size, codecs.data()), Gdiplus::Ok);
  for (const auto& codec : codecs)
    if (std::wstring(codec.MimeType) == L"image/jpeg")
      return codec.Clsid;
  ADD_FAILURE() << "no image/jpeg encoder";
  return CLSID{};
}

// Owns the one quality value that its params point to. A copy's params would still point into the
// object copied from, so each is made as a named local and its params are passed by address.
struct Quality {
  explicit Quality(Gdiplus::ULONG value) : value(value) {
    params.Count = 1;
    params.Parameter[0].Guid = Gdiplus::EncoderQuality;
    params.Parameter[0].NumberOfValues = 1;
    params.Parameter[0].Type = Gdiplus::EncoderParameterValueTypeLong;
    // The this-> matters: the plain name is the constructor's argument, whose address is dead once
    // the constructor returns.
    params.Parameter[0].Value = &this->value;
  }
  Gdiplus::ULONG value;
  Gdiplus::EncoderParameters params;
};

TEST(GdiPlusImageTest, LoadsEachFormatWithItsPixels) {
  TempFolder temp;
  const TestPicture numbered = Numbered(6, 4);
  TestPicture grey(8, 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      grey.Set(x, y, 90, 90, 90);
  // One file and one pixel to look at in it. The tolerance is for JPEG, which does not keep exact
  // values; the other rows demand equality.
  struct Case {
    const char* name;
    std::string bytes;
    UINT width;
    UINT height;
    int x, y;
    Gdiplus::Color expected;
    int tolerance;
  };
  // Color takes alpha first. Pixel (5, 3) of the numbered picture has alpha 255 - 5 - 3 = 247, red
  // 5 * 16 = 80 and green 3 * 16 = 48; the BMP row expects its alpha of 252 to survive as well.
  const std::vector<Case> cases = {
      {"a.png", EncodePng(numbered), 6, 4, 5, 3, Gdiplus::Color(247, 80, 48, 100), 0},
      {"a.bmp", EncodeBmp(numbered), 6, 4, 2, 1, Gdiplus::Color(252, 32, 16, 100), 0},
      {"a.jpg", EncodeJpeg(grey, 95), 8, 8, 7, 7, Gdiplus::Color(255, 90, 90, 90), 3},
      {"a.gif", RedGif(), 1, 1, 0, 0, Gdiplus::Color(255, 255, 0, 0), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(temp.Native(c.name), c.bytes);
    std::unique_ptr<Gdiplus::Bitmap> bitmap(Gdiplus::Bitmap::FromFile(temp.Wide(c.name).c_str()));
    ASSERT_NE(bitmap, nullptr);
    ASSERT_EQ(bitmap->GetLastStatus(), Gdiplus::Ok);
    EXPECT_EQ(bitmap->GetWidth(), c.width);
    EXPECT_EQ(bitmap->GetHeight(), c.height);
    const Gdiplus::Color got = PixelOf(*bitmap, c.x, c.y);
    EXPECT_TRUE(Near(got.GetA(), c.expected.GetA(), c.tolerance) &&
                Near(got.GetR(), c.expected.GetR(), c.tolerance) &&
                Near(got.GetG(), c.expected.GetG(), c.tolerance) &&
                Near(got.GetB(), c.expected.GetB(), c.tolerance))
        << std::hex << got.GetValue() << " against " << c.expected.GetValue();
  }
  // The same file through Image.
  std::unique_ptr<Gdiplus::Image> image(Gdiplus::Image::FromFile(temp.Wide("a.png").c_str()));
  EXPECT_EQ(image->GetLastStatus(), Gdiplus::Ok);
  EXPECT_EQ(image->GetWidth(), 6u);
}

TEST(GdiPlusImageTest, RefusesWhatCannotOrMustNotBeLoaded) {
  TempFolder temp;
  const std::string png = EncodePng(Numbered(40, 30));
  struct Case {
    const char* name;
    const char* file;  // null: not written
    std::string bytes;
    Gdiplus::Status status;
  };
  // 8000 x 6251 is 50,008,000 pixels, one row above the limit of 50,000,000. The status tells the
  // refusals apart: OutOfMemory for a size over the limit, UnknownImageFormat for what does not
  // decode.
  const std::vector<Case> cases = {
      {"missing", nullptr, "", Gdiplus::FileNotFound},
      {"empty", "empty.png", "", Gdiplus::UnknownImageFormat},
      {"not a picture", "text.png", "hello, this is no picture at all",
       Gdiplus::UnknownImageFormat},
      {"truncated", "cut.png", png.substr(0, png.size() / 2), Gdiplus::UnknownImageFormat},
      {"header only", "header.png", PngHeader(40, 30), Gdiplus::UnknownImageFormat},
      // Over 50 megapixels: refused from the header, before any pixel memory is taken.
      {"over the pixel limit", "huge.png", PngHeader(8000, 6251), Gdiplus::OutOfMemory},
      {"far over the pixel limit", "wide.png", PngHeader(16000, 16000), Gdiplus::OutOfMemory},
      // Sizes the decoder itself calls too large never get as far as the limit.
      {"beyond the decoder", "wider.png", PngHeader(1u << 24, 1u << 24),
       Gdiplus::UnknownImageFormat},
      {"zero size", "zero.png", PngHeader(0, 30), Gdiplus::UnknownImageFormat},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.file)
      WriteBytes(temp.Native(c.file), c.bytes);
    // A constructor cannot return null, so failure shows in the status, and a failed bitmap must
    // answer with size 0 and no thumbnail rather than with what its header claimed.
    Gdiplus::Bitmap bitmap(temp.Wide(c.file ? c.file : "none.png").c_str());
    EXPECT_EQ(bitmap.GetLastStatus(), c.status);
    EXPECT_EQ(bitmap.GetWidth(), 0u);
    EXPECT_EQ(bitmap.GetHeight(), 0u);
    EXPECT_EQ(bitmap.GetThumbnailImage(10, 10), nullptr);
  }
  // Exactly 50 megapixels passes the header check (the data is missing, so it then fails
  // as an undecodable picture).
  WriteBytes(temp.Native("limit.png"), PngHeader(10000, 5000));
  // 10000 * 5000 is exactly 50,000,000, so the limit itself is allowed. UnknownImageFormat instead
  // of OutOfMemory is the proof that the size check was passed.
  EXPECT_EQ(Gdiplus::Bitmap(temp.Wide("limit.png").c_str()).GetLastStatus(),
            Gdiplus::UnknownImageFormat);

  // A file over 64 MiB is not read at all, whatever it begins with.
  const std::string big = temp.Native("big.png");
  WriteBytes(big, png);
  // truncate lengthens the file with zero bytes, so it still begins with a good PNG and only its
  // length, one byte over the limit, can be the cause of the refusal.
  ASSERT_EQ(truncate(big.c_str(), off_t(Gdiplus::kMaxImageFileBytes) + 1), 0);
  EXPECT_EQ(Gdiplus::Bitmap(temp.Wide("big.png").c_str()).GetLastStatus(), Gdiplus::OutOfMemory);
  // Cut back to exactly the limit it loads: the limit is inclusive, and the zeros after the end of
  // the picture do not disturb the decoder.
  ASSERT_EQ(truncate(big.c_str(), off_t(Gdiplus::kMaxImageFileBytes)), 0);
  EXPECT_EQ(Gdiplus::Bitmap(temp.Wide("big.png").c_str()).GetLastStatus(), Gdiplus::Ok);
}

TEST(GdiPlusImageTest, ThumbnailIsTheWholePictureScaled) {
  // Left half red, right half blue, top to bottom.
  Gdiplus::Bitmap source(8, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x)
      ASSERT_EQ(
          source.SetPixel(x, y, x < 4 ? Gdiplus::Color(255, 0, 0) : Gdiplus::Color(0, 0, 255)),
          Gdiplus::Ok);
  std::unique_ptr<Gdiplus::Image> thumb(source.GetThumbnailImage(2, 1));
  ASSERT_NE(thumb, nullptr);
  EXPECT_EQ(thumb->GetWidth(), 2u);
  EXPECT_EQ(thumb->GetHeight(), 1u);
  // Each half keeps its colour (the filter blends a little across the edge).
  auto* scaled = static_cast<Gdiplus::Bitmap*>(thumb.get());
  const Gdiplus::Color left = PixelOf(*scaled, 0, 0);
  const Gdiplus::Color right = PixelOf(*scaled, 1, 0);
  // Green must be exactly 0 because neither half has any; red and blue get a margin of about 50
  // for the blending.
  EXPECT_TRUE(left.GetA() == 255 && left.GetR() > 200 && left.GetG() == 0 && left.GetB() < 50)
      << std::hex << left.GetValue();
  EXPECT_TRUE(right.GetA() == 255 && right.GetR() < 50 && right.GetG() == 0 && right.GetB() > 200)
      << std::hex << right.GetValue();

  // Transparent pixels lend no colour to their neighbours, whatever colour they hold.
  Gdiplus::Bitmap glass(8, 4);
  // Even columns are fully transparent red, odd ones opaque blue. Half the area is covered, so
  // alpha comes to about 255 / 2, while the colour must be weighted by alpha and stay blue; a
  // plain average would give red near 128.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x)
      glass.SetPixel(x, y, x % 2 ? Gdiplus::Color(255, 0, 0, 255) : Gdiplus::Color(0, 255, 0, 0));
  std::unique_ptr<Gdiplus::Image> glassThumb(glass.GetThumbnailImage(1, 1));
  ASSERT_NE(glassThumb, nullptr);
  const Gdiplus::Color mixed = PixelOf(*static_cast<Gdiplus::Bitmap*>(glassThumb.get()), 0, 0);
  EXPECT_TRUE(Near(mixed.GetA(), 128, 8) && mixed.GetR() < 8 && mixed.GetB() > 247)
      << std::hex << mixed.GetValue();

  // Up, and to sizes that cannot be made.
  std::unique_ptr<Gdiplus::Image> larger(source.GetThumbnailImage(80, 40));
  ASSERT_NE(larger, nullptr);
  // The last pixel maps to the blue corner, far from the red edge, so no blending is allowed for:
  // 0xFF0000FF is opaque blue in ARGB order.
  EXPECT_EQ(PixelOf(*static_cast<Gdiplus::Bitmap*>(larger.get()), 79, 39).GetValue(), 0xFF0000FFu);
  EXPECT_EQ(source.GetThumbnailImage(0, 5), nullptr);
  EXPECT_EQ(source.GetThumbnailImage(10000, 5001), nullptr);  // over 50 megapixels
  // 2^31 is one more than a signed int holds, so a width converted without a check would turn
  // negative.
  EXPECT_EQ(source.GetThumbnailImage(0x80000000u, 1), nullptr);
}

TEST(GdiPlusImageTest, SavesJpegWithTheQualityAsked) {
  TempFolder temp;
  // Noise, which the quality shows in the file size.
  Gdiplus::Bitmap noise(64, 48);
  uint32_t seed = 7;
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) {
      // Unsigned arithmetic wraps at 2^32, which the generator needs. Its lowest bits repeat after
      // short periods, so the channels are taken from bit 8 upwards.
      seed = seed * 1103515245u + 12345u;
      noise.SetPixel(x, y, Gdiplus::Color(BYTE(seed >> 8), BYTE(seed >> 16), BYTE(seed >> 24)));
    }
  const CLSID jpeg = JpegEncoder();
  Quality low(10);
  Quality high(95);
  ASSERT_EQ(noise.Save(temp.Wide("low.jpg").c_str(), &jpeg, &low.params), Gdiplus::Ok);
  ASSERT_EQ(noise.Save(temp.Wide("high.jpg").c_str(), &jpeg, &high.params), Gdiplus::Ok);
  // Without parameters the encoder picks its own quality; the test fixes only that the file lies
  // between those for 10 and 95 in size.
  ASSERT_EQ(noise.Save(temp.Wide("default.jpg").c_str(), &jpeg), Gdiplus::Ok);
  const size_t lowSize = ReadBytes(temp.Native("low.jpg")).size();
  const size_t highSize = ReadBytes(temp.Native("high.jpg")).size();
  const size_t defaultSize = ReadBytes(temp.Native("default.jpg")).size();
  EXPECT_LT(lowSize, defaultSize);
  EXPECT_LT(defaultSize, highSize);
  int w = 0, h = 0, n = 0;
  ASSERT_TRUE(stbi_info(temp.Native("high.jpg").c_str(), &w, &h, &n));
  EXPECT_EQ(w, 64);
  EXPECT_EQ(h, 48);

  // A saved picture loads back with its colours (alpha dropped).
  Gdiplus::Bitmap flat(16, 16);
  Gdiplus::Graphics graphics(&flat);
  Gdiplus::SolidBrush teal(Gdiplus::Color(255, 0, 128, 128));
  ASSERT_EQ(graphics.FillRectangle(&teal, 0, 0, 16, 16), Gdiplus::Ok);
  ASSERT_EQ(flat.Save(temp.Wide("flat.jpg").c_str(), &jpeg, &high.params), Gdiplus::Ok);
  Gdiplus::Bitmap back(temp.Wide("flat.jpg").c_str());
  ASSERT_EQ(back.GetLastStatus(), Gdiplus::Ok);
  const Gdiplus::Color c = PixelOf(back, 8, 8);
  EXPECT_TRUE(Near(c.GetR(), 0, 3) && Near(c.GetG(), 128, 3) && Near(c.GetB(), 128, 3))
      << std::hex << c.GetValue();

  // What the encoder does not understand is refused before any file is made.
  Quality over(101);
  // 70 is a quality that would pass, so each of the next three objects is refused for the one
  // field changed in it.
  Quality wrongGuid(70);
  wrongGuid.params.Parameter[0].Guid = jpeg;
  Quality wrongType(70);
  wrongType.params.Parameter[0].Type = 3;
  Quality noValue(70);
  noValue.params.Parameter[0].Value = nullptr;
  const CLSID other{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
  struct Refused {
    const char* name;
    const CLSID* encoder;
    const Gdiplus::EncoderParameters* params;
  };
  for (const Refused& r : std::vector<Refused>{{"quality over 100", &jpeg, &over.params},
                                               {"another parameter", &jpeg, &wrongGuid.params},
                                               {"another value type", &jpeg, &wrongType.params},
                                               {"no value", &jpeg, &noValue.params},
                                               {"another encoder", &other, nullptr},
                                               {"no encoder", nullptr, nullptr}}) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(noise.Save(temp.Wide("refused.jpg").c_str(), r.encoder, r.params),
              Gdiplus::InvalidParameter);
    EXPECT_FALSE(std::filesystem::exists(temp.Native("refused.jpg")));
  }
  EXPECT_EQ(noise.Save(temp.Wide("no/such/folder.jpg").c_str(), &jpeg), Gdiplus::FileNotFound);
  EXPECT_EQ(Gdiplus::Bitmap(temp.Wide("none").c_str()).Save(temp.Wide("x.jpg").c_str(), &jpeg),
            Gdiplus::FileNotFound);

  UINT count = 0;
  UINT size = 0;
  ASSERT_EQ(Gdiplus::GetImageEncodersSize(&count, &size), Gdiplus::Ok);
  // One entry more than needed keeps data() from being null and leaves room, so the first refusal
  // comes from the size one byte short and the second from the null pointer.
  std::vector<Gdiplus::ImageCodecInfo> codecs(count + 1);
  EXPECT_EQ(Gdiplus::GetImageEncoders(count, size - 1, codecs.data()), Gdiplus::InvalidParameter);
  EXPECT_EQ(Gdiplus::GetImageEncoders(count, size, nullptr), Gdiplus::InvalidParameter);
}

TEST(GdiPlusDrawingTest, TextureBrushTilesAPartOfTheImage) {
  TempFolder temp;
  WriteBytes(temp.Native("n.png"), EncodePng(Numbered(6, 5)));
  Gdiplus::Bitmap source(temp.Wide("n.png").c_str());
  ASSERT_EQ(source.GetLastStatus(), Gdiplus::Ok);
  Gdiplus::TextureBrush brush(&source, Gdiplus::Rect(2, 1, 3, 2));
  ASSERT_EQ(brush.GetLastStatus(), Gdiplus::Ok);

  // 7 x 5 is no multiple of the 3 x 2 tile, so the right column and the bottom row show cut tiles.
  // The graphics is declared after its target and therefore destroyed before it.
  std::unique_ptr<Gdiplus::Bitmap> target(new Gdiplus::Bitmap(7, 5, PixelFormat32bppARGB));
  std::unique_ptr<Gdiplus::Graphics> graphics(Gdiplus::Graphics::FromImage(target.get()));
  ASSERT_EQ(graphics->FillRectangle(&brush, Gdiplus::Rect(0, 0, 7, 5)), Gdiplus::Ok);
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 7; ++x) {
      // The tiles start at the drawing's origin: (x, y) shows the part's (x % 3, y % 2).
      const int sx = 2 + x % 3;
      const int sy = 1 + y % 2;
      // Target pixel (4, 3) must show source (3, 2), which is alpha 250 and colour (48, 32, 100).
      // Exact equality holds for such alphas only because the target was transparent before.
      EXPECT_EQ(PixelOf(*target, x, y).GetValue(), PixelOf(source, sx, sy).GetValue())
          << x << "," << y;
    }
  }

  // Parts not inside the image make a failed brush, which draws nothing.
  for (const Gdiplus::Rect& outside :
       {Gdiplus::Rect(4, 0, 3, 1), Gdiplus::Rect(-1, 0, 2, 2), Gdiplus::Rect(0, 4, 1, 2),
        Gdiplus::Rect(0, 0, 0, 1), Gdiplus::Rect(0x7FFFFFFF, 0, 2, 1)}) {
    // Column 4 plus width 3 ends at 7, beyond 6; row 4 plus height 2 ends at 6, beyond 5. In the
    // last part x + width exceeds a signed int, so a plain sum would overflow.
    Gdiplus::TextureBrush bad(&source, outside);
    EXPECT_EQ(bad.GetLastStatus(), Gdiplus::InvalidParameter);
    EXPECT_EQ(graphics->FillRectangle(&bad, 0, 0, 7, 5), Gdiplus::InvalidParameter);
  }
  EXPECT_EQ(Gdiplus::TextureBrush(nullptr, Gdiplus::Rect(0, 0, 1, 1)).GetLastStatus(),
            Gdiplus::InvalidParameter);
  EXPECT_EQ(PixelOf(*target, 0, 0).GetValue(), PixelOf(source, 2, 1).GetValue());
}

TEST(GdiPlusDrawingTest, FillsAreClippedAndBlendOverWhatIsThere) {
  Gdiplus::Bitmap canvas(4, 4);
  EXPECT_EQ(PixelOf(canvas, 3, 3).GetValue(), 0u);  // transparent black until drawn on
  Gdiplus::Graphics graphics(&canvas);
  Gdiplus::SolidBrush white(Gdiplus::Color(255, 255, 255, 255));
  Gdiplus::SolidBrush halfBlack(Gdiplus::Color(128, 0, 0, 0));
  ASSERT_EQ(graphics.FillRectangle(&white, -10, -10, 12, 12), Gdiplus::Ok);  // (0,0)-(1,1)
  EXPECT_EQ(PixelOf(canvas, 1, 1).GetValue(), 0xFFFFFFFFu);
  EXPECT_EQ(PixelOf(canvas, 2, 1).GetValue(), 0u);
  ASSERT_EQ(graphics.FillRectangle(&halfBlack, 1, 1, 100, 100), Gdiplus::Ok);
  const Gdiplus::Color grey = PixelOf(canvas, 1, 1);
  EXPECT_EQ(grey.GetA(), 255);
  // Black at alpha 128 leaves 255 - 128 = 127 of the white beneath; the tolerance is for rounding.
  EXPECT_TRUE(Near(grey.GetR(), 127, 1)) << int(grey.GetR());
  EXPECT_EQ(PixelOf(canvas, 3, 3).GetValue(), 0x80000000u);  // over transparent: the colour
  EXPECT_EQ(graphics.FillRectangle(&white, 0, 0, -1, 2), Gdiplus::InvalidParameter);
  EXPECT_EQ(graphics.FillRectangle(nullptr, 0, 0, 1, 1), Gdiplus::InvalidParameter);
  EXPECT_EQ(graphics.FillRectangle(&white, 50, 50, 5, 5), Gdiplus::Ok);  // nothing inside

  // Over a failed image or a missing device context nothing is drawn.
  Gdiplus::Bitmap failed(0, 3);
  EXPECT_EQ(Gdiplus::Graphics(&failed).FillRectangle(&white, 0, 0, 1, 1),
            Gdiplus::InvalidParameter);
  // The cast chooses the device context constructor; a bare nullptr would also fit the one that
  // takes an image.
  EXPECT_EQ(Gdiplus::Graphics(static_cast<HDC>(nullptr)).GetLastStatus(),
            Gdiplus::InvalidParameter);
  // Drawing is where the pixels of a large bitmap are taken: over the limit it fails.
  Gdiplus::Bitmap huge(10000, 5001);
  // Constructing does not yet need the pixels, so 50,010,000 of them are accepted until the first
  // call that does.
  EXPECT_EQ(huge.GetLastStatus(), Gdiplus::Ok);
  EXPECT_EQ(Gdiplus::Graphics(&huge).FillRectangle(&white, 0, 0, 1, 1), Gdiplus::OutOfMemory);
  EXPECT_EQ(huge.SetPixel(0, 0, Gdiplus::Color()), Gdiplus::OutOfMemory);
}

TEST(GdiPlusDrawingTest, CloneCopiesThePixelsOfThePart) {
  Gdiplus::Bitmap source(5, 5);
  ASSERT_EQ(source.SetPixel(3, 4, Gdiplus::Color(1, 2, 3, 4)), Gdiplus::Ok);
  // Asks for 10 x 10 but gets 3 x 2: unlike the texture brush, Clone cuts the part to the source,
  // 5 - 2 columns and 5 - 3 rows. Source (3, 4) becomes (1, 1).
  std::unique_ptr<Gdiplus::Bitmap> part(source.Clone(2, 3, 10, 10, PixelFormat32bppARGB));
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(part->GetWidth(), 3u);
  EXPECT_EQ(part->GetHeight(), 2u);
  EXPECT_EQ(PixelOf(*part, 1, 1).GetValue(), 0x01020304u);
  EXPECT_EQ(PixelOf(*part, 0, 0).GetValue(), 0u);
  Gdiplus::Color unused;
  EXPECT_EQ(part->GetPixel(3, 0, &unused), Gdiplus::InvalidParameter);
  EXPECT_EQ(part->GetPixel(0, -1, &unused), Gdiplus::InvalidParameter);
}

}  // namespace
