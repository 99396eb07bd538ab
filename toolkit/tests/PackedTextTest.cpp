#include "toolkit/PackedText.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "toolkit/AutoBuffer.h"
#include "toolkit/Base64.h"
#include "toolkit/FileUtil.h"
#include "toolkit/GzipCodec.h"
#include "toolkit/TextConv.h"

namespace {

// A folder of its own for each test, removed afterwards.
class PackedTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/packedtext-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    folder_ = Utf8ToWide((dir_ + "/cache/").c_str());
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string Bytes(const std::wstring& name) {
    std::ifstream in(WideToUtf8((folder_ + name).c_str()), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void SetBytes(const std::wstring& name, const std::string& bytes) {
    std::ofstream out(WideToUtf8((folder_ + name).c_str()), std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  std::wstring Load(const std::wstring& name) { return LoadCompressedTextFile(folder_ + name); }

  std::string dir_;
  std::wstring folder_;
};

// Chinese text with characters outside the BMP (surrogate pairs), cycled to length n.
std::wstring MixedText(size_t n) {
  const std::wstring piece = std::wstring(L"\x4E2D\x6587\x6D4B\x8BD5 abc <x a=\"1\"/> ") +
                             wchar_t(0xD83D) + wchar_t(0xDE00) + L"\x00E9\x3000" + wchar_t(0xD840) +
                             wchar_t(0xDC00) + L"\r\n";
  std::wstring text;
  std::mt19937 rng(3);
  while (text.size() < n) {
    text += piece;
    text += std::to_wstring(rng());
  }
  // Cut between units, never inside a surrogate pair.
  if (text.size() > n && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF)
    --n;
  text.resize(n);
  return text;
}

TEST_F(PackedTextTest, LongMixedTextRoundTripsThroughAPackedFile) {
  const std::wstring text = MixedText(100000);
  ASSERT_TRUE(SaveCompressedTextFile(folder_, L"RCS_List.dat", text));

  const std::string bytes = Bytes(L"RCS_List.dat");
  ASSERT_GT(bytes.size(), 4u);
  EXPECT_EQ(bytes.substr(0, 4), "\xEF\xBB\xBF\x01");
  EXPECT_EQ(bytes.find_first_not_of(
                "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=", 4),
            std::string::npos);

  EXPECT_EQ(Load(L"RCS_List.dat"), text);
  // Without decoding the packed text comes back as stored.
  EXPECT_EQ(LoadCompressedTextFile(folder_ + L"RCS_List.dat", false)[0], kPackedTextMarker);
}

TEST_F(PackedTextTest, PackedFormIsMarkerAndBase64OfTheFrame) {
  const std::wstring packed = PackText(L"abc");
  ASSERT_FALSE(packed.empty());
  ASSERT_EQ(packed[0], kPackedTextMarker);
  CAutoBuffer frame;
  ASSERT_TRUE(Base64DecodeToBuffer(WideToUtf8(packed.c_str() + 1), frame));
  std::string bytes;
  frame.ToString(bytes);
  EXPECT_EQ(bytes.substr(0, 4), std::string("\x1F\x8B\x08\x00", 4));
  EXPECT_EQ(bytes.substr(bytes.size() - 8), std::string("\0\0\0\0\x03\0\0\0", 8));
  CGzipCodec codec(-1, -15, 9, 0, 8);
  std::string inflated;
  ASSERT_TRUE(codec.Decompress(bytes, inflated));
  EXPECT_EQ(inflated, "abc");
}

TEST_F(PackedTextTest, PlainFilesReadBackUnchanged) {
  const std::wstring xml = L"<AddressBookLists><version>3</version></AddressBookLists>";
  ASSERT_TRUE(SaveCompressedTextFile(folder_, L"plain.dat", xml, false));
  EXPECT_EQ(Bytes(L"plain.dat"), "\xEF\xBB\xBF" + WideToUtf8(xml.c_str()));
  EXPECT_EQ(Load(L"plain.dat"), xml);

  SetBytes(L"nobom.dat", "no mark at all");
  EXPECT_EQ(Load(L"nobom.dat"), L"no mark at all");
  EXPECT_EQ(Load(L"missing.dat"), L"");
}

TEST_F(PackedTextTest, CutPackedFilesNeverReadAsAShorterText) {
  const std::wstring text = MixedText(300);
  ASSERT_TRUE(SaveCompressedTextFile(folder_, L"f.dat", text));
  const std::string whole = Bytes(L"f.dat");
  for (size_t keep = 4; keep < whole.size(); ++keep) {
    SetBytes(L"cut.dat", whole.substr(0, keep));
    const std::wstring read = Load(L"cut.dat");
    // Dropping only "=" padding loses nothing; any real cut reads as no text.
    EXPECT_TRUE(read.empty() || read == text) << "kept " << keep << " of " << whole.size();
  }
}

TEST_F(PackedTextTest, CorruptPackedTextsReadAsNoText) {
  const std::wstring text = MixedText(2000);
  const std::wstring packed = PackText(text);
  std::wstring back;
  ASSERT_TRUE(UnpackText(packed, back));
  ASSERT_EQ(back, text);

  // Rebuild the frame with one part damaged at a time.
  CAutoBuffer decoded;
  ASSERT_TRUE(Base64DecodeToBuffer(WideToUtf8(packed.c_str() + 1), decoded));
  std::string frame;
  decoded.ToString(frame);
  auto repack = [](const std::string& bytes) {
    return kPackedTextMarker +
           Utf8ToWide(Base64EncodeToString(reinterpret_cast<const uint8_t*>(bytes.data()),
                                           static_cast<int>(bytes.size()), kBase64NoLineBreaks)
                          .c_str());
  };
  std::string badSize = frame;
  badSize[badSize.size() - 4] ^= 1;
  std::string badChecksum = frame;
  badChecksum[badChecksum.size() - 8] = 1;
  std::string badBlock = frame;
  badBlock[10] = '\xFF';  // deflate block type 3 does not exist
  std::string headerOnly = frame.substr(0, 17);

  for (const std::wstring& damaged :
       {repack(badSize), repack(badChecksum), repack(badBlock), repack(headerOnly),
        std::wstring(1, kPackedTextMarker), std::wstring(1, kPackedTextMarker) + L"!!!!",
        PackText(L"")}) {
    back = L"stale";
    EXPECT_FALSE(UnpackText(damaged, back));
    EXPECT_EQ(back, L"");
  }
  // A damaged header is not looked at.
  std::string oddHeader = frame;
  oddHeader[4] = '\x7F';
  EXPECT_TRUE(UnpackText(repack(oddHeader), back));
  EXPECT_EQ(back, text);

  ASSERT_TRUE(SaveCompressedTextFile(folder_, L"bad.dat", repack(badBlock), false));
  EXPECT_EQ(Load(L"bad.dat"), L"");
}

TEST_F(PackedTextTest, InnerBytesReadAsTheToolkitConvertsThem) {
  // Frames written from bytes rather than text: ill-formed UTF-8 needs more units than
  // well-formed text of its length would, and a zero byte ends the text.
  const std::string cases[] = {
      "\x80\x80\x80",                     // stray continuation bytes only
      "ab\x80\xBF\xC0\xAF\xED\xA0\x80z",  // stray, overlong, encoded surrogate
      "\xF0\x9F\x98\x80\xF0\x9F\x98",     // a pair, then a cut four-byte form
      "\xE4\xB8\xAD\xE6\x96\x87",         // well formed
      std::string("left\0right", 10),
  };
  for (const std::string& bytes : cases) {
    CGzipCodec codec(-1, -15, 9, 0, 8);
    std::string frame;
    ASSERT_TRUE(codec.CompressString(bytes, frame));
    const std::wstring packed =
        kPackedTextMarker +
        Utf8ToWide(Base64EncodeToString(reinterpret_cast<const uint8_t*>(frame.data()),
                                        static_cast<int>(frame.size()), kBase64NoLineBreaks)
                       .c_str());
    std::wstring back;
    EXPECT_TRUE(UnpackText(packed, back));
    EXPECT_EQ(back, Utf8StringToWide(bytes));
  }
}

TEST_F(PackedTextTest, UnitsOutsideTheAlphabetAreSkippedAndAZeroUnitEndsTheText) {
  const std::wstring packed = PackText(L"abc");
  ASSERT_GT(packed.size(), 8u);
  // Units whose low byte is of the alphabet must not count as its characters.
  std::wstring noisy = packed.substr(0, 5) + L"\x0141\x4E2D \r\n" + packed.substr(5);
  std::wstring back;
  EXPECT_TRUE(UnpackText(noisy, back));
  EXPECT_EQ(back, L"abc");
  std::wstring cut = packed;
  cut[6] = L'\0';
  EXPECT_FALSE(UnpackText(cut, back));
  EXPECT_TRUE(UnpackText(packed + std::wstring(1, L'\0') + L"AAAA", back));
  EXPECT_EQ(back, L"abc");
}

// The UTF-8 loader answers, for every kind of file, what the wide loader answers written
// as UTF-8: packed and plain, well-formed or not, cut, damaged, with zero bytes and
// characters outside the Base64 alphabet.
TEST_F(PackedTextTest, TheUtf8LoaderReadsWhatTheWideLoaderReads) {
  auto packBytes = [](const std::string& bytes) {
    CGzipCodec codec(-1, -15, 9, 0, 8);
    std::string frame;
    EXPECT_TRUE(codec.CompressString(bytes, frame));
    return "\x01" + Base64EncodeToString(reinterpret_cast<const uint8_t*>(frame.data()),
                                         static_cast<int>(frame.size()), kBase64NoLineBreaks);
  };
  const std::string bom = "\xEF\xBB\xBF";
  const std::string mixed = WideToUtf8(MixedText(5000).c_str());
  const std::string packed = packBytes(mixed);
  struct Case {
    const char* what;
    std::string bytes;  // the file; "-" none
  };
  const Case cases[] = {
      {"packed", bom + packed},
      {"packed without the mark", packed},
      {"packed, ill-formed inside", bom + packBytes("ab\x80\xBF\xC0\xAF\xED\xA0\x80z\xF0\x9F\x98")},
      {"packed, a zero byte inside", bom + packBytes(std::string("left\0right", 10))},
      {"packed, only a zero byte inside", bom + packBytes(std::string("\0x", 2))},
      {"packed, characters outside ASCII among the Base64",
       bom + packed.substr(0, 5) + "\xC5\x81\xE4\xB8\xAD \r\n" + packed.substr(5)},
      {"packed, an ill-formed byte among the Base64",
       bom + packed.substr(0, 9) + "\xFF" + packed.substr(9)},
      {"packed, then a zero byte and more", bom + packed + std::string("\0AAAA", 5)},
      {"packed, cut", bom + packed.substr(0, packed.size() / 2)},
      {"packed, damaged", bom + packed.substr(0, 20) + "!!!!" + packed.substr(24)},
      {"marker only", bom + "\x01"},
      {"plain", bom + "<a>\xE4\xB8\xAD\xE6\x96\x87</a>"},
      {"plain without the mark", "no mark at all"},
      {"plain, ill-formed", bom + "a\xC0\xAFz\xED\xA0\x80"},
      {"plain, a zero byte inside", bom + std::string("ab\0cd", 5)},
      {"mark only", bom},
      {"empty", ""},
      {"missing", "-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::wstring path = folder_ + L"f.dat";
    std::filesystem::create_directories(WideToUtf8(folder_.c_str()));
    std::filesystem::remove(WideToUtf8(path.c_str()));
    if (c.bytes != "-")
      SetBytes(L"f.dat", c.bytes);
    for (bool decode : {true, false}) {
      EXPECT_EQ(LoadCompressedTextFileUtf8(path, decode),
                WideToUtf8(LoadCompressedTextFile(path, decode).c_str()))
          << "decode " << decode;
    }
  }
  // The two named cases that matter most read as their text.
  SetBytes(L"f.dat", bom + packed);
  EXPECT_EQ(LoadCompressedTextFileUtf8(folder_ + L"f.dat"), mixed);
  SetBytes(L"f.dat", bom + packBytes("a\xC0z"));
  EXPECT_EQ(LoadCompressedTextFileUtf8(folder_ + L"f.dat"), "a\xEF\xBF\xBDz");
}

}  // namespace
