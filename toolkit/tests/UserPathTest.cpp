// User data paths: the registry cases, the Documents fall-back and its write-back, the
// paths below the data folder, the temporary-file search order, and refused names.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/win32/control/Win32Control.h"
#include "platform/win32/testing/TempFolder.h"
#include "toolkit/UserPath.h"
#include "win32/WinReg.h"

namespace {

using kel::win32::Utf8ToUtf16;
using kel::win32::testing::TempFolder;
using kel::win32::testing::WriteBytes;

constexpr wchar_t kKey[] = L"SOFTWARE\\Vorant\\Quillon";
constexpr wchar_t kLegacyKey[] = L"SOFTWARE\\Vorant\\Ombrel";

// A registry store and a Documents folder inside a fresh temporary folder.
class UserPath : public ::testing::Test {
 protected:
  void SetUp() override {
    store_ = temp_.Native("registry.json");
    kel::win32::SetRegistryStorePath(store_);
    kel::win32::SetDocumentsFolder(temp_.Native("Documents"));
  }
  void TearDown() override {
    kel::win32::SetRegistryStorePath(std::string());
    kel::win32::SetDocumentsFolder(std::string());
  }
  void SetString(const wchar_t* key,
                 const wchar_t* name,
                 const std::string& value,
                 DWORD type = REG_SZ) {
    ASSERT_TRUE(kel::win32::RegistrySetValue(key, name, type, value));
  }
  // The value as stored, or "<none>".
  std::string Stored(const wchar_t* key, const wchar_t* name) {
    std::string data;
    return kel::win32::RegistryGetValue(key, name, nullptr, &data) ? data : "<none>";
  }
  std::wstring Documents(const std::string& rest) { return temp_.Wide("Documents/" + rest); }

  TempFolder temp_;
  std::string store_;
};

TEST_F(UserPath, CurrentValueGivesTheFolderWithOneTrailingSeparator) {
  struct Case {
    std::string value;
    std::wstring expected;
  };
  for (const Case& c : {Case{"/data/Data", L"/data/Data/"}, Case{"/data/Data/", L"/data/Data/"},
                        Case{"/data//Data//", L"/data/Data/"}}) {
    SetString(kKey, L"UserPathV5", c.value);
    SetString(kKey, L"UserPath", "/ignored");
    EXPECT_EQ(c.expected, GetUserDataPath()) << c.value;
  }
  EXPECT_EQ(GetUserDataPath(), GetUserPath());
  EXPECT_EQ(GetUserDataPath(), GetUserPathWrapper());
}

TEST_F(UserPath, PreviousGenerationValueGivesItsV5Sibling) {
  struct Case {
    std::string value;
    std::wstring expected;
  };
  for (const Case& c : {Case{"/old/Old/", L"/old/OldV5/"}, Case{"/old/Old", L"/old/OldV5/"}}) {
    SetString(kKey, L"UserPath", c.value);
    EXPECT_EQ(c.expected, GetUserDataPath()) << c.value;
  }
  // An empty current value counts as absent.
  SetString(kKey, L"UserPathV5", "");
  EXPECT_EQ(L"/old/OldV5/", GetUserDataPath());
  // The expandable type is read as it is.
  SetString(kKey, L"UserPath", "%DATA%/Old", REG_EXPAND_SZ);
  EXPECT_EQ(L"%DATA%/OldV5/", GetUserDataPath());
  EXPECT_EQ("", Stored(kKey, L"UserPathV5"));  // nothing written back
}

TEST_F(UserPath, KeyWithoutValuesFallsBackToDocumentsAndWritesItBack) {
  ASSERT_TRUE(kel::win32::RegistryCreateKey(kKey));
  const std::wstring expected = Documents("Quillon/");
  EXPECT_EQ(expected, GetUserDataPath());
  EXPECT_EQ(kel::win32::Utf16ToUtf8(expected), Stored(kKey, L"UserPathV5"));
  // Later calls find the value written back.
  kel::win32::SetDocumentsFolder(temp_.Native("Elsewhere"));
  EXPECT_EQ(expected, GetUserDataPath());
}

TEST_F(UserPath, ValuesOfAnotherTypeOrTooLongCountAsAbsent) {
  SetString(kKey, L"UserPathV5", std::string("\x01\0\0\0", 4), REG_DWORD);
  SetString(kKey, L"UserPath", "/old/Old");
  EXPECT_EQ(L"/old/OldV5/", GetUserDataPath());

  // 1023 characters and the terminator fit the 1024-character buffer; 1024 do not.
  const std::string fits = "/" + std::string(1022, 'f');
  SetString(kKey, L"UserPathV5", fits);
  EXPECT_EQ(Utf8ToUtf16(fits + "/"), GetUserDataPath());
  kel::win32::RegistryDeleteKey(kKey);
  SetString(kKey, L"UserPathV5", "/" + std::string(1023, 'l'));
  EXPECT_EQ(Documents("Quillon/"), GetUserDataPath());
}

TEST_F(UserPath, NoKeyFallsBackToDocumentsAndWritesNothing) {
  EXPECT_EQ(Documents("Quillon/"), GetUserDataPath());
  EXPECT_EQ(Documents("Ombrel/"), GetLegacyUserDataPath());
  EXPECT_FALSE(std::filesystem::exists(store_));
  EXPECT_FALSE(std::filesystem::exists(temp_.Native("Documents")));  // nothing created on disk
}

TEST_F(UserPath, LegacyLookupReadsOnlyTheOlderProductsCurrentValue) {
  SetString(kLegacyKey, L"UserPathV5", "/legacy/Data");
  EXPECT_EQ(L"/legacy/Data/", GetLegacyUserDataPath());

  kel::win32::RegistryDeleteKey(kLegacyKey);
  SetString(kLegacyKey, L"UserPath", "/legacy/Old");
  EXPECT_EQ(Documents("Ombrel/"), GetLegacyUserDataPath());
  EXPECT_EQ(kel::win32::Utf16ToUtf8(Documents("Ombrel/")), Stored(kLegacyKey, L"UserPathV5"));
  EXPECT_EQ("<none>", Stored(kKey, L"UserPathV5"));
}

TEST_F(UserPath, NoDocumentsFolderGivesNoPathsAndWritesNothing) {
  ASSERT_TRUE(kel::win32::RegistryCreateKey(kKey));
  kel::win32::SetDocumentsFolder("not/absolute");
  EXPECT_EQ(L"", GetUserDataPath());
  EXPECT_EQ(L"", GetAccountDataPath("alice"));
  EXPECT_EQ(L"", GetThumbnailPath(L"a.jpg"));
  EXPECT_EQ(L"", FindTempFile(L"a.jpg", "alice"));
  EXPECT_EQ("<none>", Stored(kKey, L"UserPathV5"));
}

TEST_F(UserPath, PathsBelowTheDataFolder) {
  SetString(kKey, L"UserPathV5", "/data/D");
  EXPECT_EQ(L"/data/D/alice/", GetAccountDataPath("alice"));
  // The account comes in the ANSI code page (GBK here): U+5F20 U+4E09.
  EXPECT_EQ(std::wstring(L"/data/D/\x5F20\x4E09/"), GetAccountDataPath("\xD5\xC5\xC8\xFD"));
  // A GBK trail byte 0x5C is part of a character (U+661E), not a separator.
  EXPECT_EQ(std::wstring(L"/data/D/\x661E/"), GetAccountDataPath("\x95\x5C"));
  EXPECT_EQ(L"/data/D/temp/a.jpg.thumb", GetThumbnailPath(L"a.jpg"));
  EXPECT_EQ(L"/data/D/temp/a.jpg.thumb", GetThumbnailPath(L"a.jpg", false));
  EXPECT_EQ(L"/data/D/temp/a.jpglow.thumb", GetThumbnailPath(L"a.jpg", true));
}

TEST_F(UserPath, NamesThatWouldLeaveTheirFolderAreRefused) {
  SetString(kKey, L"UserPathV5", temp_.Native("data"));
  std::filesystem::create_directories(temp_.Native("data/temp"));
  WriteBytes(temp_.Native("secret"), "x");
  WriteBytes(temp_.Native("data/temp/ok.jpg"), "x");
  const char* badAccounts[] = {"../x", "a/b", "a\\b", "c:", "..", ".", "", "a\nb"};
  for (const char* account : badAccounts) {
    EXPECT_EQ(L"", GetAccountDataPath(account)) << account;
    EXPECT_EQ(L"", FindTempFile(L"ok.jpg", account[0] ? account : "/")) << account;
  }
  EXPECT_EQ(L"", GetAccountDataPath(nullptr));
  const std::wstring badNames[] = {L"../../secret", L"a/b", L"a\\b", L"c:x",
                                   L"..",           L".",   L"",     std::wstring(L"a\0b", 3),
                                   L"tab\there"};
  for (const std::wstring& name : badNames) {
    EXPECT_EQ(L"", GetThumbnailPath(name)) << name.size();
    EXPECT_EQ(L"", FindTempFile(name.c_str(), "alice"));
  }
  EXPECT_EQ(L"", FindTempFile(nullptr, "alice"));
  EXPECT_EQ(L"", FindTempFile(L"ok.jpg", nullptr));
  // Names with dots inside stay usable.
  EXPECT_EQ(temp_.Wide("data/temp/a..b.jpg.thumb"), GetThumbnailPath(L"a..b.jpg"));
}

TEST_F(UserPath, FindTempFileSearchesAccountThenSharedThenTheOlderProduct) {
  SetString(kKey, L"UserPathV5", temp_.Native("new"));
  SetString(kLegacyKey, L"UserPathV5", temp_.Native("old"));
  const std::string places[] = {"new/alice/temp/p.jpg", "new/temp/p.jpg", "old/alice/temp/p.jpg",
                                "old/temp/p.jpg"};
  for (const std::string& place : places) {
    std::filesystem::create_directories(std::filesystem::path(temp_.Native(place)).parent_path());
    WriteBytes(temp_.Native(place), "x");
  }
  // A folder of that name is not a file.
  std::filesystem::create_directories(temp_.Native("new/bob/temp/p.jpg"));

  EXPECT_EQ(temp_.Wide(places[0]), FindUserTempFile(L"p.jpg", "alice"));
  EXPECT_EQ(temp_.Wide(places[1]), FindUserTempFile(L"p.jpg", "bob"));
  EXPECT_EQ(temp_.Wide(places[1]), FindUserTempFile(L"p.jpg", ""));  // data folder only
  EXPECT_EQ(temp_.Wide(places[2]), FindLegacyTempFile(L"p.jpg", "alice"));
  for (const std::string& place : places) {
    EXPECT_EQ(temp_.Wide(place), FindTempFile(L"p.jpg", "alice"));
    std::filesystem::remove(temp_.Native(place));
  }
  EXPECT_EQ(L"", FindTempFile(L"p.jpg", "alice"));
}

TEST(UserPathHelpers, IsBackslashMeansExactlyOneSeparator) {
  EXPECT_TRUE(IsBackslash(L"/"));
  EXPECT_FALSE(IsBackslash(L"//"));
  EXPECT_FALSE(IsBackslash(L""));
  EXPECT_FALSE(IsBackslash(L"a"));
  std::wstring folder = L"/data/Old";
  AppendV5Suffix(folder);
  EXPECT_EQ(L"/data/OldV5", folder);
}

}  // namespace
