// The device id: key file, volume serials, computer name, MD5 text and its failures.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

#include "cloudbook/public/BizMiscHelper.h"
#include "platform/host/control/HostControl.h"
#include "platform/testkit/HostFixture.h"
#include "platform/win32/control/Win32Control.h"
#include "win32/WinCrypt.h"

namespace {

// A failed digest comes back as "null:" plus whatever the helper left in the buffer, so one string
// comparison checks both the null answer and the error name. The 33 bytes hold 32 hex digits and
// the NUL.
std::string Md5(CBizMiscHelper& helper, const std::string& text) {
  char out[33] = {};
  const char* answer = helper.Md5Hex(reinterpret_cast<const unsigned char*>(text.data()),
                                     static_cast<unsigned>(text.size()), out);
  return answer ? std::string(answer) : std::string("null:") + out;
}

// The cast to unsigned char matters because toupper is undefined for negative values, which a
// plain char can hold.
std::string Upper(std::string text) {
  for (char& c : text)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

TEST(OrgMd5Hex, GivesTheStandardDigestsInLowerCase) {
  struct Case {
    const char* text;
    const char* digest;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  CBizMiscHelper helper;
  for (const Case& c : cases)
    EXPECT_EQ(Md5(helper, c.text), c.digest) << c.text;
  EXPECT_EQ(helper.Md5Hex(nullptr, 0, nullptr), nullptr);
}

// A pointer to member selects the step that fails. The switches are built anew in each round, so
// only one step fails at a time and the name in the buffer must come from that step.
TEST(OrgMd5Hex, EachFailingStepLeavesItsName) {
  struct Case {
    DWORD kel::win32::CryptSwitches::*step;
    const char* name;
  } cases[] = {
      {&kel::win32::CryptSwitches::acquireContextError, "Error acquiring context"},
      {&kel::win32::CryptSwitches::createHashError, "Error creating hash"},
      {&kel::win32::CryptSwitches::hashDataError, "Error hashing data"},
      {&kel::win32::CryptSwitches::getHashParamError, "Error getting hash param"},
  };
  CBizMiscHelper helper;
  for (const Case& c : cases) {
    kel::win32::CryptSwitches switches;
    switches.*(c.step) = NTE_BAD_UID;
    kel::win32::SetCryptSwitches(switches);
    EXPECT_EQ(Md5(helper, "abc"), std::string("null:") + c.name);
  }
  // The last round leaves its failure switched on. After the reset the same helper must succeed,
  // which shows that an earlier failure does not stick to it.
  kel::win32::SetCryptSwitches({});
  EXPECT_EQ(Md5(helper, "abc"), "900150983cd24fb0d6963f7d28e17f72");
}

class DeviceIdentityTest : public kelhost::HostFixture {
 protected:
  // The serials are decimal in JSON: 4660 is 0x1234 and 3735928559 is 0xdeadbeef, the two halves
  // of the text the serial tests expect.
  std::string Settings() override {
    return R"({"volumeSerials": {"C": 4660, "E": 3735928559}, "computerName": "DESK-7",
               "config": {"client": {"defaultDeviceIdentity": "11111111-2222-3333-4444-555555555555"}}})";
  }
  // The switches are set through a free function and outlive the fixture, so they are cleared here
  // even when a test stops early with a failure still on.
  void TearDown() override {
    kel::win32::SetCryptSwitches({});
    kelhost::HostFixture::TearDown();
  }
  std::string KeyFile() { return dataRoot() + "/common/Ombrel/key.dat"; }
  // Binary mode keeps CR, LF and NUL bytes as given. The temporary stream closes at the end of the
  // statement, so the file is complete before a helper reads it; an earlier file is replaced.
  void WriteKeyFile(const std::string& bytes) {
    std::filesystem::create_directories(dataRoot() + "/common/Ombrel");
    std::ofstream(KeyFile(), std::ios::binary) << bytes;
  }
  CBizMiscHelper helper_;
};

TEST_F(DeviceIdentityTest, KeyFolderIsUnderTheCommonDataFolder) {
  EXPECT_EQ(helper_.GetKeyFileFolder(), kel::win32::Utf8ToUtf16(dataRoot() + "/common/Ombrel/"));
}

TEST_F(DeviceIdentityTest, KeyFileGivesUpperCaseDigestOfItsGuidStableAcrossRuns) {
  const std::string guid = "0F8FAD5B-D9CB-469F-A165-70867728950E";
  // The GUID fills the first 36 bytes, so the line break and the text after it must not change the
  // digest.
  WriteKeyFile(guid + "\r\nextra");
  CBizMiscHelper scratch;
  const std::string expected = Upper(Md5(scratch, guid));
  EXPECT_EQ(helper_.GetDeviceId(), expected);
  EXPECT_EQ(helper_.GetDeviceId(), expected);
  CBizMiscHelper nextRun;
  EXPECT_EQ(nextRun.GetDeviceId(), expected);
}

// An existing key file keeps the identity it always had: its first 36 bytes (up to a
// NUL) are hashed whatever they hold, and the file is left as it is. Only a file too
// short to hold an identity falls back to the default one.
TEST_F(DeviceIdentityTest, KeyFileKeepsItsIdentityWhateverItsBytesAndIsNeverRewritten) {
  const std::string fallback = "11111111-2222-3333-4444-555555555555";
  // 43 bytes, of which the first 36 count: the three leading bytes and 33 of the 'z' characters.
  const std::string binary = std::string("\x01\xff\x7f", 3) + std::string(40, 'z');
  struct Case {
    const char* name;
    std::string bytes;
    std::string identity;  // the text whose digest is the id
  };
  // Length is judged on the raw bytes, before the cut at a NUL: "abc\0" plus 40 'q' is 44 bytes,
  // long enough, yet only "abc" is hashed. With 35 bytes the default identity is used instead.
  const Case cases[] = {
      {"empty", "", fallback},
      {"a GUID cut short", "0F8FAD5B", fallback},
      {"35 bytes", std::string(35, 'a'), fallback},
      {"36 characters that are no GUID", "my-own-device-key-0000000000000000!!",
       "my-own-device-key-0000000000000000!!"},
      {"a GUID in lower case with more after it", "0f8fad5b-d9cb-469f-a165-70867728950e\n",
       "0f8fad5b-d9cb-469f-a165-70867728950e"},
      {"binary bytes", binary, binary.substr(0, 36)},
      {"a NUL inside", std::string("abc\0", 4) + std::string(40, 'q'), "abc"},
      {"36 NULs", std::string(36, '\0'), ""},
  };
  CBizMiscHelper scratch;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteKeyFile(c.bytes);
    CBizMiscHelper helper;
    // Upper case is expected for the fallback too: a key file that exists but is too short still
    // gives an upper-case id, unlike the ids made without a key file.
    EXPECT_EQ(helper.GetDeviceId(), Upper(Md5(scratch, c.identity)));
    CBizMiscHelper nextRun;
    EXPECT_EQ(nextRun.GetDeviceId(), Upper(Md5(scratch, c.identity)));
    std::ifstream file(KeyFile(), std::ios::binary);
    const std::string kept((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
    EXPECT_EQ(kept, c.bytes) << "the key file is left as it was";
  }
}

TEST_F(DeviceIdentityTest, WithoutKeyFileSerialsThenComputerNameThenDefault) {
  CBizMiscHelper scratch;
  char serials[260];
  // The answer is false when serials were found and true when there are none, as the second half
  // of this test shows.
  EXPECT_FALSE(helper_.GetVolumeSerials(serials));
  // Each serial is written as eight lower-case hex digits with leading zeros, C before E, with no
  // separator.
  EXPECT_STREQ(serials, "00001234deadbeef");
  EXPECT_EQ(helper_.GetDeviceId(), Md5(scratch, "00001234deadbeef"));

  kel::win32::SetVolumeSerials({});
  CBizMiscHelper byName;
  EXPECT_TRUE(byName.GetVolumeSerials(serials));
  EXPECT_STREQ(serials, "");
  EXPECT_EQ(byName.GetDeviceId(), Md5(scratch, "DESK-7"));
}

TEST_F(DeviceIdentityTest, HashFailureGivesEmptyIdAndTheNextCallRetries) {
  kel::win32::CryptSwitches switches;
  switches.hashDataError = NTE_BAD_HASH;
  kel::win32::SetCryptSwitches(switches);
  EXPECT_EQ(helper_.GetDeviceId(), "");
  // The key file appears while hashing still fails, so the empty id is checked first for the
  // serials and then for the key file.
  WriteKeyFile("0F8FAD5B-D9CB-469F-A165-70867728950E");
  EXPECT_EQ(helper_.GetDeviceId(), "");
  kel::win32::SetCryptSwitches({});
  CBizMiscHelper scratch;
  // The same helper now answers from the key file, so neither the empty id nor the earlier choice
  // of serials was kept.
  EXPECT_EQ(helper_.GetDeviceId(), Upper(Md5(scratch, "0F8FAD5B-D9CB-469F-A165-70867728950E")));
}

TEST_F(DeviceIdentityTest, UnreadableKeyFileGivesEmptyIdForThatCall) {
  // Permission bits do not stop root from reading, so the failure could not be produced.
  if (geteuid() == 0)
    GTEST_SKIP() << "root reads any file";
  WriteKeyFile("0F8FAD5B-D9CB-469F-A165-70867728950E");
  std::filesystem::permissions(KeyFile(), std::filesystem::perms::none);
  // A key file that exists but cannot be opened gives no id at all. Falling back to the serials
  // here would give the machine a different identity for a passing error.
  EXPECT_EQ(helper_.GetDeviceId(), "");
  std::filesystem::permissions(KeyFile(), std::filesystem::perms::owner_read);
  EXPECT_EQ(helper_.GetDeviceId().size(), 32u);
}

}  // namespace

namespace {

TEST_F(DeviceIdentityTest, FolderNamedLikeTheKeyFileIsNoKeyFile) {
  // This makes key.dat itself a directory. It counts as absent, so the id is the lower-case digest
  // of the serials, not the empty id of an unreadable file.
  std::filesystem::create_directories(KeyFile());
  CBizMiscHelper scratch;
  EXPECT_EQ(helper_.GetDeviceId(), Md5(scratch, "00001234deadbeef"));
}

}  // namespace
