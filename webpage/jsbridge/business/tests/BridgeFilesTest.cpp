// URL encoding, Base64 text, folder creation and portrait file paths.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/testkit/HostFixture.h"
#include "toolkit/TextConv.h"
#include "toolkit/UserPath.h"
#include "webpage/jsbridge/business/BridgeFiles.h"

namespace {

namespace fs = std::filesystem;

std::wstring W(const std::string& utf8) {
  return Utf8ToWide(utf8.c_str());
}

// Escapes are made from the UTF-8 bytes, not from the wide units: U+00E9 becomes C3 A9. The last
// case is a surrogate pair, which has to be joined into one character (F0 9F 98 80) before it is
// encoded. The tilde is escaped too, so a general URL encoder that leaves it alone is no
// replacement.
TEST(UrlEncode, KeepsSafeBytesTurnsBlanksToPlusAndEscapesTheRest) {
  struct Case {
    std::wstring text;
    std::wstring encoded;
  } cases[] = {
      {L"", L""},
      {L"abcXYZ019", L"abcXYZ019"},
      {L"!'()*-._", L"!'()*-._"},
      {L"a b", L"a+b"},
      {L"\t\n\v\f\r", L"+++++"},
      {L"a/b", L"a%2Fb"},
      {L"\u00e9", L"%C3%A9"},
      {L"~%&=?#+", L"%7E%25%26%3D%3F%23%2B"},
      {L"\u7fa4", L"%E7%BE%A4"},
      {std::wstring(L"\xD83D\xDE00"), L"%F0%9F%98%80"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.encoded, UrlEncode(CStringW(c.text)).Std()) << WideToUtf8(c.text.c_str());
}

class BridgeFiles : public kelhost::HostFixture {
 protected:
  // Ends in a separator, so the tests append names directly.
  std::wstring Root() const { return W(dataRoot()) + L"/"; }
};

// A path with a final separator counts as no folder even when the folder is there, so a caller has
// to cut the separator before asking.
TEST_F(BridgeFiles, DirectoryExistsOnlyForFoldersWithoutTrailingSeparator) {
  const std::wstring folder = Root() + L"there";
  fs::create_directory(fs::path(WideToUtf8(folder.c_str())));
  std::ofstream(WideToUtf8((Root() + L"file").c_str())) << "x";
  EXPECT_TRUE(DirectoryExists(folder.c_str()));
  EXPECT_FALSE(DirectoryExists((folder + L"/").c_str()));
  EXPECT_FALSE(DirectoryExists((Root() + L"file").c_str()));
  EXPECT_FALSE(DirectoryExists((Root() + L"missing").c_str()));
  EXPECT_FALSE(DirectoryExists(L""));
  EXPECT_FALSE(DirectoryExists(nullptr));
}

TEST_F(BridgeFiles, CreateDirectoryPathMakesEveryMissingFolder) {
  const std::wstring deep = Root() + L"a/b/c";
  EXPECT_TRUE(CreateDirectoryPath(CStringW(deep)));
  EXPECT_TRUE(DirectoryExists(deep.c_str()));
  // All there already, with or without a final separator: nothing to do, true.
  EXPECT_TRUE(CreateDirectoryPath(CStringW(deep)));
  EXPECT_TRUE(CreateDirectoryPath(CStringW(deep + L"/")));
  // Unlike the call before, these folders are new, so the final separator must not keep the last
  // one from being made.
  EXPECT_TRUE(CreateDirectoryPath(CStringW(Root() + L"x/y/")));
  EXPECT_TRUE(DirectoryExists((Root() + L"x/y").c_str()));
}

// A plain file in the middle of the path makes the call fail.
TEST_F(BridgeFiles, CreateDirectoryPathFailsWhereAFileHasTheName) {
  std::ofstream(WideToUtf8((Root() + L"plain").c_str())) << "x";
  EXPECT_FALSE(CreateDirectoryPath(CStringW(Root() + L"plain/below")));
  EXPECT_FALSE(DirectoryExists((Root() + L"plain/below").c_str()));
}

// Kinds 0, 1 and 32 name the file by the Base64 of the key, so 13900000001 becomes
// MTM5MDAwMDAwMDE=. The other kinds here use the key as it is. The unknown kind 77 shares the
// Portraits folder with kinds 0 and 8.
TEST_F(BridgeFiles, PortraitPathHasTheKindsFolderAndName) {
  const std::wstring account = GetAccountDataPath("20001");
  ASSERT_FALSE(account.empty());
  struct Case {
    int kind;
    const char* key;
    std::wstring file;
  } cases[] = {
      {0, "13900000001", L"Portraits/MTM5MDAwMDAwMDE=.dat"},
      {1, "13900000001", L"MyPortraits/MTM5MDAwMDAwMDE=.dat"},
      {2, "pa-uuid-1", L"AgorixPortraits/pa-uuid-1.dat"},
      {8, "group7", L"Portraits/group7.dat"},
      {32, "13900000001", L"HDPortraits/MTM5MDAwMDAwMDE=.dat"},
      {8192, "robot", L"RobotPortraits/robot.dat"},
      {77, "other", L"Portraits/other.dat"},
  };
  for (const Case& c : cases) {
    const std::wstring path = GetPortraitFolder("20001", c.key, c.kind).Std();
    // The account path must bring its own final separator, as the file part is joined to it
    // directly.
    EXPECT_EQ(account + c.file, path) << c.kind;
    // The folder is there afterwards; the file is not made.
    const std::wstring folder = path.substr(0, path.rfind(L'/'));
    EXPECT_TRUE(DirectoryExists(folder.c_str())) << c.kind;
    EXPECT_FALSE(fs::exists(fs::path(WideToUtf8(path.c_str())))) << c.kind;
  }
}

// The refusal does not depend on the kind: ../x fails for kind 0 as well, although that kind would
// write the key as Base64. Two dots are refused even inside a name such as a..b, and the account
// is held to the same rule as the key.
TEST_F(BridgeFiles, PortraitPathRefusesKeysAndAccountsThatLeaveTheFolder) {
  struct Case {
    const char* account;
    const char* key;
    int kind;
  } cases[] = {
      {nullptr, "k", 8},    {"", "k", 8},         {"20001", nullptr, 8}, {"20001", "", 8},
      {"20001", "../x", 8}, {"20001", "..", 8},   {"20001", "a..b", 2},  {"20001", "a/b", 8192},
      {"20001", "a\\b", 8}, {"20001", "c:x", 2},  {"20001", "a\nb", 8},  {"20001", "../x", 0},
      {"20001", "a/b", 1},  {"../20001", "k", 8}, {"a/b", "k", 0},       {"a:b", "k", 8},
      {"..", "k", 2},       {"a\x01", "k", 32},
  };
  for (const Case& c : cases) {
    // A null pointer must not be streamed as text, so the message names it in words.
    EXPECT_EQ(L"", GetPortraitFolder(c.account, c.key, c.kind).Std())
        << (c.account ? c.account : "(null)") << " " << (c.key ? c.key : "(null)") << " " << c.kind;
  }
  EXPECT_FALSE(fs::exists(fs::path(dataRoot()) / "Documents" / "Quillon" / "x.dat"));
}

}  // namespace
