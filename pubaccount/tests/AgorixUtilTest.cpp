// The plug-in's text, id, folder, time and cache-file helpers.
#include "pubaccount/util/AgorixUtil.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/win32/control/Win32Control.h"
#include "platform/win32/testing/TempFolder.h"
#include "toolkit/AutoBuffer.h"
#include "toolkit/Base64.h"
#include "toolkit/MicroTime.h"

namespace {

using kel::win32::testing::ReadBytes;
using kel::win32::testing::TempFolder;
using kel::win32::testing::WriteBytes;

struct NormalizeCase {
  const char* address;
  const char* prefix;
  const char* id;
};

TEST(NormalizePubIdTest, ReducesAddressesToIds) {
  // The part pub: is removed before sip:, as sippub::x shows: taking out pub: leaves sip:x, and
  // then sip: goes too; the other order would stop at sip:x. The address is cut at its first @,
  // and the caller's prefix goes wherever it stands, so 12599news12599 becomes news.
  const NormalizeCase cases[] = {
      {"sip:PUB:NewsDesk@agorix.example.com", "", "newsdesk"},
      {"sip:Pub:AbC", "", "abc"},
      {"sip:12599NewsDesk@svc.example", "12599", "newsdesk"},
      {"pub:sip:12599news12599@a@b", "12599", "news"},
      // Removing one prefix may join the pieces of another: each is removed once, in order.
      {"sippub::x", "", "x"},
      {"@domain", "", ""},
      {"", "", ""},
      {"NEWS", "", "news"},
      // Only A-Z are folded; other characters stay as they are.
      {"sip:\xC3\x84rger@x", "", "\xC3\x84rger"},
      {"SIP:\xC3\x84RGER12599@x", "12599", "\xC3\x84rger"},
      {"sip:12599Sub@x", "\xC3\x84", "12599sub"},
      // The prefix is looked for in the folded text as it is given.
      {"sip:NEWS12599ABC@x", "ABC", "news12599abc"},
      {"sip:news12599abc@x", "abc", "news12599"},
  };
  for (const NormalizeCase& c : cases) {
    EXPECT_EQ(agorix::NormalizePubId(c.address, c.prefix), c.id) << c.address;
  }
  // A zero byte ends either text.
  EXPECT_EQ("ab", agorix::NormalizePubId(std::string("sip:AB\0CD@x", 11), ""));
  // The explicit lengths keep the zero byte inside the strings; the seven bytes here act as the
  // prefix 12599.
  EXPECT_EQ("news", agorix::NormalizePubId("sip:news12599", std::string("12599\0x", 7)));
}

TEST(AccountIdTest, OnlyPlainIdsMayNameCacheFolders) {
  struct Case {
    std::string id;
    bool cacheable;
  };
  // The ids that pass have 1 to 64 bytes and hold lower-case letters, digits, dots, hyphens or
  // underscores. One or two dots alone would name the current or the parent folder in a path and
  // are refused, while three dots pass.
  const Case cases[] = {
      {"newsdesk", true},
      {"a.b-c_9", true},
      {"...", true},
      {std::string(64, 'a'), true},
      {std::string(65, 'a'), false},
      {"", false},
      {".", false},
      {"..", false},
      {"../x", false},
      {"/x", false},
      {"a\\b", false},
      {"a:b", false},
      {"News", false},
      {"a b", false},
      {std::string("a\0b", 3), false},
      {"\xC3\x84", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(agorix::IsCacheableAccountId(c.id), c.cacheable) << c.id;
  }
}

// The user's data folder falls back to a Documents folder inside a temporary folder.
class AgorixFiles : public ::testing::Test {
 protected:
  // Both paths are settings outside the fixture object, so TearDown has to reset them or the tests
  // that follow would still point into this folder.
  void SetUp() override {
    kel::win32::SetRegistryStorePath(temp_.Native("registry.json"));
    kel::win32::SetDocumentsFolder(temp_.Native("Documents"));
  }
  void TearDown() override {
    kel::win32::SetRegistryStorePath(std::string());
    kel::win32::SetDocumentsFolder(std::string());
  }

  TempFolder temp_;
};

// The folder comes back with a closing slash, so a file name can be appended directly. A refused
// owner or id gives an empty text and no partial path.
TEST_F(AgorixFiles, AccountFolderIsBuiltOnlyForCacheableIds) {
  EXPECT_EQ(agorix::GetAgorixAccountFolder("alice", "newsdesk"),
            temp_.Wide("Documents/Quillon/alice/Agorix/newsdesk/"));
  for (const char* id : {"../x", "/x", "a\\b", "..", ""}) {
    EXPECT_EQ(agorix::GetAgorixAccountFolder("alice", id), L"") << id;
  }
  // An owner that cannot be one path component gives no folder either.
  EXPECT_EQ(agorix::GetAgorixAccountFolder("../bob", "newsdesk"), L"");
}

// The payload of a compressed text file as the format describes it, made with zlib
// directly: header, sync-flushed raw deflate without a final block, zero, length.
std::string HandMadeFile(const std::string& utf8) {
  // Window bits of -15 make zlib write raw deflate, without its own header and checksum, so the
  // frame can be put around it by hand.
  z_stream stream{};
  EXPECT_EQ(deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY),
            Z_OK);
  std::string deflated(deflateBound(&stream, utf8.size()) + 16, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(utf8.data()));
  stream.avail_in = static_cast<uInt>(utf8.size());
  stream.next_out = reinterpret_cast<Bytef*>(&deflated[0]);
  stream.avail_out = static_cast<uInt>(deflated.size());
  EXPECT_EQ(deflate(&stream, Z_SYNC_FLUSH), Z_OK);
  deflated.resize(stream.total_out);
  deflateEnd(&stream);
  // The length 10 keeps the zero bytes of the header, where a bare literal would stop at the
  // first. Bytes 4 to 7 can hold anything here: the save test below compares only bytes 0 to 3 and
  // 8 to 9 of the header.
  std::string payload("\x1F\x8B\x08\x00\x01\x02\x03\x04\x04\x00", 10);
  payload += deflated;
  payload.append(4, '\0');
  // The length counts UTF-8 bytes and is stored low byte first: the 16 bytes of the Chinese sample
  // give 10 00 00 00 in hexadecimal.
  uint32_t n = static_cast<uint32_t>(utf8.size());
  for (int i = 0; i < 4; ++i)
    payload += static_cast<char>((n >> (8 * i)) & 0xFF);
  std::string base64 = Base64EncodeToString(reinterpret_cast<const uint8_t*>(payload.data()),
                                            static_cast<int>(payload.size()), kBase64NoLineBreaks);
  return "\xEF\xBB\xBF\x01" + base64;
}

TEST_F(AgorixFiles, SavedFileHasTheCacheFormAndLoadsBack) {
  const std::wstring folder = temp_.Wide("cache/deep/");
  ASSERT_TRUE(agorix::SaveCompressedTextFile(folder, L"RCS_AgorixList", L"abc"));
  const std::string bytes = ReadBytes(temp_.Native("cache/deep/RCS_AgorixList"));
  ASSERT_GE(bytes.size(), 4u);
  EXPECT_EQ(bytes.substr(0, 4), "\xEF\xBB\xBF\x01");
  EXPECT_EQ(bytes.find_first_of("\r\n"), std::string::npos);

  CAutoBuffer payload;
  ASSERT_TRUE(Base64DecodeToBuffer(bytes.substr(4), payload));
  // Ten bytes of header and eight of trailer make 18, the least a frame can have. The check also
  // guards the substr near the end, whose start would wrap around for a frame under 8 bytes.
  ASSERT_GE(payload.size, 18u);
  std::string frame;
  payload.ToString(frame);
  EXPECT_EQ(frame.substr(0, 4), std::string("\x1F\x8B\x08\x00", 4));
  EXPECT_EQ(frame.substr(8, 2), std::string("\x04\x00", 2));
  EXPECT_EQ(frame.substr(frame.size() - 8), std::string("\0\0\0\0\x03\0\0\0", 8));

  EXPECT_EQ(agorix::LoadCompressedTextFile(folder + L"RCS_AgorixList"), L"abc");
}

TEST_F(AgorixFiles, FilesLoadByTheirForm) {
  struct Case {
    const char* label;
    std::string bytes;
    std::wstring text;
  };
  const std::string chinese = "\xE5\x85\xAC\xE4\xBC\x97\xE5\x8F\xB7<list/>";
  // The signature followed by 01 selects the compressed form; otherwise the text is read as plain,
  // with the signature dropped if there is one. The cut frame keeps 4 lead bytes and 16 Base64
  // characters, which make 12 bytes, fewer than the 18 of header and trailer. Damaged and missing
  // files both load as an empty text, so a caller cannot tell them from an empty one.
  const Case cases[] = {
      {"made as the format says", HandMadeFile(chinese), L"\u516C\u4F17\u53F7<list/>"},
      {"plain with signature", "\xEF\xBB\xBFplain <a/>", L"plain <a/>"},
      {"plain without signature", "plain", L"plain"},
      {"marker only", "\xEF\xBB\xBF\x01", L""},
      {"broken Base64", "\xEF\xBB\xBF\x01@@@@!!", L""},
      {"frame cut short", HandMadeFile(chinese).substr(0, 20), L""},
      {"Base64 of no frame",
       "\xEF\xBB\xBF\x01"
       "QUJDREVGR0hJSktMTU5PUFFSU1RVVldY",
       L""},
  };
  for (const Case& c : cases) {
    WriteBytes(temp_.Native("f"), c.bytes);
    EXPECT_EQ(agorix::LoadCompressedTextFile(temp_.Wide("f")), c.text) << c.label;
  }
  EXPECT_EQ(agorix::LoadCompressedTextFile(temp_.Wide("missing")), L"");
}

TEST_F(AgorixFiles, SaveIntoAPlaceThatIsAFileFails) {
  WriteBytes(temp_.Native("blocker"), "x");
  EXPECT_FALSE(agorix::SaveCompressedTextFile(temp_.Wide("blocker/"), L"PubMenu", L"abc"));
}

TEST(SplitStringTest, SplitsAtEverySeparatorAndDropsEmptyPieces) {
  struct Case {
    std::wstring text;
    std::wstring separator;
    bool answer;
    std::vector<std::wstring> pieces;
  };
  const Case cases[] = {
      {L"a,b,c", L",", true, {L"a", L"b", L"c"}},
      {L"a", L",", true, {L"a"}},
      {L",,,", L",", true, {}},
      {L",,one,,two", L",", true, {L"one", L"two"}},
      {L"one,", L",", true, {L"one"}},
      {L"", L",", true, {}},
      {L"l1\r\nl2\r\n\r\nl3", L"\r\n", true, {L"l1", L"l2", L"l3"}},
      {L"a\r\nb", L"\n", true, {L"a\r", L"b"}},
      {L"abc", L"", false, {}},
  };
  for (const Case& c : cases) {
    // The stale piece shows that the output is cleared first, even when an empty separator makes
    // the answer false.
    std::vector<std::wstring> out = {L"stale"};
    EXPECT_EQ(agorix::SplitString(c.text, c.separator, out), c.answer) << c.text.size();
    EXPECT_EQ(out, c.pieces) << c.text.size();
  }
}

TEST(SplitStringTest, StopsAfterItsRoundLimitKeepingThePieces) {
  std::wstring text;
  // With 500001 pieces the input is one past the limit: the first 500000 are kept, and false tells
  // the caller that the list is incomplete.
  for (int i = 0; i < 500001; ++i)
    text += L"x,";
  std::vector<std::wstring> out;
  EXPECT_FALSE(agorix::SplitString(text, L",", out));
  EXPECT_EQ(out.size(), 500000u);
}

TEST(XmlUnescapeUtf8Test, DecodesTheFiveEntitiesOnce) {
  EXPECT_EQ(agorix::XmlUnescapeUtf8(nullptr), "");
  // The last entity gives an ampersand followed by lt; and that result must not be decoded again
  // into a less-than sign.
  EXPECT_EQ(agorix::XmlUnescapeUtf8("a&lt;b&gt;&quot;&apos;&amp;lt;"), "a<b>\"'&lt;");
  EXPECT_EQ(agorix::XmlUnescapeUtf8("\xE8\x8F\x9C\xE5\x8D\x95&amp;1"),
            "\xE8\x8F\x9C\xE5\x8D\x95&1");
}

TEST(FromUnix100nsTest, KeepsTheMilliseconds) {
  constexpr int64_t kEpoch = 11644473600LL * 1000000;
  struct Case {
    int64_t count;
    int64_t micros;
  };
  // A count of 0 stays 0 and does not become the epoch, while 1 does, because it holds no whole
  // millisecond. In 17662032001234567 the last four digits are below a millisecond: 1766203200123
  // ms remain, and times 1000 they give the microseconds added to kEpoch.
  const Case cases[] = {
      {0, 0},
      {15000000, kEpoch + 1500000},
      {1, kEpoch},
      {9999, kEpoch},
      {10000, kEpoch + 1000},
      {17662032001234567LL, kEpoch + 1766203200123000LL},
      {-15000000, kEpoch - 1500000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CMicroTime::FromUnix100ns(c.count).Value(), c.micros) << c.count;
  }
  // The messaging client's times come back unchanged to the millisecond.
  EXPECT_EQ(CMicroTime::FromUnix100ns(17662032001230000LL).ToUnix100ns(), 17662032001230000LL);
}

TEST(FormatExplodedTimeTest, PadsEveryField) {
  ExplodedTime t{};
  t.year = 2026;
  t.month = 1;
  t.dayOfMonth = 2;
  t.hour = 3;
  t.minute = 4;
  t.second = 5;
  EXPECT_EQ(agorix::FormatExplodedTime(t), "2026-01-02 03:04:05");
}

}  // namespace
