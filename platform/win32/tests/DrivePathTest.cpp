// Drive-letter paths: fixed Windows places mapped below the drive root, and refused when
// they would leave it or when no root is set.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/win32/control/Win32Control.h"
#include "platform/win32/testing/TempFolder.h"
#include "win32/WinError.h"
#include "win32/WinFile.h"

namespace {

using kel::win32::testing::TempFolder;

// Runs the file calls on drive-letter paths and checks with plain POSIX calls where the files
// really end up. The drive root is shared state outside the fixture, so SetUp saves it and points
// it at a folder inside the temporary one, and TearDown puts it back. The root lies one level down
// so that a path climbing out of it would still land in the temporary folder, where a test can
// look for it.
class DrivePaths : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = kel::win32::DriveRoot();
    kel::win32::SetDriveRoot(root_.Native("root"));
    std::filesystem::create_directories(root_.Native("root"));
  }
  void TearDown() override { kel::win32::SetDriveRoot(saved_); }
  // Uses stat directly, so the answer does not depend on the path mapping being tested.
  bool Exists(const std::string& native) const {
    struct stat st;
    return stat(native.c_str(), &st) == 0;
  }
  TempFolder root_;
  std::string saved_;
};

TEST_F(DrivePaths, MapBelowTheRootByLetter) {
  struct Case {
    const wchar_t* path;
    std::string place;  // below the root
  };
  const std::vector<Case> cases = {
      {L"C:\\stat.txt", "C/stat.txt"},
      {L"c:\\lower.txt", "C/lower.txt"},
      {L"D:/tmp/slash.txt", "D/tmp/slash.txt"},
      {L"D:\\tmp\\image\\0000.png", "D/tmp/image/0000.png"},
      {L"E:\\\\double\\\\sep.txt", "E/double/sep.txt"},
      {L"F:\\mixed/sep.txt", "F/mixed/sep.txt"},
  };
  for (const Case& c : cases) {
    // Opening a file does not create its folders, so the parent is made first: for C/stat.txt that
    // is root/C.
    std::filesystem::create_directories(
        std::filesystem::path(root_.Native("root/" + c.place)).parent_path());
    // CREATE_NEW fails if the file is already there, so success means this call made it.
    HANDLE file = CreateFileW(c.path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file) << c.place;
    CloseHandle(file);
    EXPECT_TRUE(Exists(root_.Native("root/" + c.place))) << c.place;
    EXPECT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL), GetFileAttributesW(c.path)) << c.place;
    EXPECT_TRUE(DeleteFileW(c.path)) << c.place;
    EXPECT_FALSE(Exists(root_.Native("root/" + c.place))) << c.place;
  }
  // Folders and listings go through the same place.
  EXPECT_FALSE(CreateDirectoryW(L"G:\\made", nullptr));  // no folder G yet
  EXPECT_EQ(static_cast<DWORD>(ERROR_PATH_NOT_FOUND), GetLastError());
  // With the letter's folder in place, the call that was just refused succeeds; the mapping does
  // not create that folder itself.
  std::filesystem::create_directories(root_.Native("root/G"));
  EXPECT_TRUE(CreateDirectoryW(L"G:\\made", nullptr));
  EXPECT_TRUE(std::filesystem::is_directory(root_.Native("root/G/made")));
  // A trailing separator still names the folder.
  EXPECT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY), GetFileAttributesW(L"G:\\made\\"));
}

TEST_F(DrivePaths, NeverLeaveTheRoot) {
  std::filesystem::create_directories(root_.Native("root/C/sub"));
  const std::vector<const wchar_t*> refused = {
      L"C:\\..\\escape.txt",
      L"C:\\sub\\..\\..\\escape.txt",
      L"C:\\.\\here.txt",
      L"C:/sub/../x.txt",
      L"C:\\..",
  };
  // Two of these, .\here.txt and sub/../x.txt, would stay below the root and are refused all the
  // same: a dot part is enough. CREATE_ALWAYS would leave a file behind if one got through, which
  // the checks after the loop look for.
  for (const wchar_t* path : refused) {
    HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    EXPECT_EQ(INVALID_HANDLE_VALUE, file);
    EXPECT_EQ(static_cast<DWORD>(ERROR_PATH_NOT_FOUND), GetLastError());
  }
  EXPECT_FALSE(Exists(root_.Native("escape.txt")));
  EXPECT_FALSE(Exists(root_.Native("root/escape.txt")));
  EXPECT_FALSE(Exists(root_.Native("root/C/here.txt")));
  EXPECT_FALSE(Exists(root_.Native("root/C/x.txt")));
}

TEST_F(DrivePaths, NameNoFileWithoutARoot) {
  std::filesystem::create_directories(root_.Native("root/C"));
  kel::win32::testing::WriteBytes(root_.Native("root/C/stat.txt"), "");
  // Shows that the file can be found while the root is set, so the failure below comes from
  // clearing the root.
  ASSERT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(L"C:\\stat.txt"));
  kel::win32::SetDriveRoot(std::string());
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(L"C:\\stat.txt"));
  EXPECT_EQ(static_cast<DWORD>(ERROR_PATH_NOT_FOUND), GetLastError());
}

TEST_F(DrivePaths, OtherPathsStayNative) {
  // Not drive-letter paths: a native absolute path, and letters without the separator.
  const std::wstring native = kel::win32::Utf8ToUtf16(root_.Native("plain.txt"));
  HANDLE file = CreateFileW(native.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, file);
  CloseHandle(file);
  EXPECT_TRUE(Exists(root_.Native("plain.txt")));
  // The colon is inside the last part of a full native path, so it is an ordinary character of the
  // file name.
  const std::wstring driveRelative = kel::win32::Utf8ToUtf16(root_.Native("C:name"));
  file = CreateFileW(driveRelative.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, file);
  CloseHandle(file);
  EXPECT_TRUE(Exists(root_.Native("C:name")));
}

}  // namespace
