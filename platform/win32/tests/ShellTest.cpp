// Shell calls: the Documents folder and the delete operation.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/win32/control/Win32Control.h"
#include "platform/win32/testing/TempFolder.h"
#include "win32/WinShell.h"

namespace {

using kel::win32::testing::TempFolder;
using kel::win32::testing::WriteBytes;

// Runs SHGetFolderPathW and SHFileOperationW against real files in a temporary folder. The
// Documents tests put a folder into the process-wide setting, read it back, and rely on TearDown
// to clear it for the next test. The delete tests build files under temp_, go through Delete, and
// then look at the disk, because a return code does not show what was removed.
class Shell : public ::testing::Test {
 protected:
  void TearDown() override { kel::win32::SetDocumentsFolder(std::string()); }

  // Deletes one path through the shell.
  int Delete(const std::wstring& path) {
    std::wstring list = path;
    // c_str() supplies the other zero, so "/a" goes out as '/', 'a', 0, 0. The push has to come
    // before pFrom is taken, since growing the string may move its buffer.
    list.push_back(L'\0');  // the list ends in a second zero
    SHFILEOPSTRUCTW operation = {};
    operation.wFunc = FO_DELETE;
    operation.pFrom = list.c_str();
    operation.fFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOCONFIRMMKDIR | FOF_NOERRORUI;
    return SHFileOperationW(&operation);
  }

  TempFolder temp_;
};

TEST_F(Shell, DocumentsFolderIsTheSettingWithoutATrailingSeparator) {
  kel::win32::SetDocumentsFolder(temp_.Native("Docs/"));
  wchar_t path[MAX_PATH];
  ASSERT_EQ(S_OK, SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, path));
  EXPECT_EQ(temp_.Wide("Docs"), std::wstring(path));
  // Asking for the path alone must not create the folder; only CSIDL_FLAG_CREATE below does.
  EXPECT_FALSE(std::filesystem::exists(temp_.Native("Docs")));

  ASSERT_EQ(S_OK, SHGetFolderPathW(nullptr, CSIDL_PERSONAL | CSIDL_FLAG_CREATE, nullptr,
                                   SHGFP_TYPE_CURRENT, path));
  EXPECT_TRUE(std::filesystem::is_directory(temp_.Native("Docs")));

  EXPECT_EQ(E_INVALIDARG, SHGetFolderPathW(nullptr, 0x001a, nullptr, SHGFP_TYPE_CURRENT, path));
}

TEST_F(Shell, DocumentsFolderThatCannotBeAnsweredFails) {
  wchar_t path[MAX_PATH];
  kel::win32::SetDocumentsFolder("relative/Docs");
  EXPECT_EQ(E_FAIL, SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, path));
  // The buffer was never initialised, so this zero must come from the failing call.
  EXPECT_EQ(L'\0', path[0]);
  // The slash and MAX_PATH letters make MAX_PATH + 1 characters, too long for the buffer even
  // without a terminator.
  kel::win32::SetDocumentsFolder("/" + std::string(MAX_PATH, 'd'));
  EXPECT_EQ(E_FAIL, SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, path));
}

TEST_F(Shell, DocumentsFolderDefaultsToTheEnvironment) {
  kel::win32::SetDocumentsFolder(std::string());
  const char* saved = std::getenv("XDG_DOCUMENTS_DIR");
  // Copied because setenv and unsetenv may invalidate the pointer from getenv; afterwards `saved`
  // is only tested for null.
  std::string savedValue = saved ? saved : "";
  setenv("XDG_DOCUMENTS_DIR", "/srv/docs", 1);
  EXPECT_EQ("/srv/docs", kel::win32::DocumentsFolder());
  unsetenv("XDG_DOCUMENTS_DIR");
  const char* home = std::getenv("HOME");
  if (home && *home) {
    EXPECT_EQ(std::string(home) + "/Documents", kel::win32::DocumentsFolder());
  }
  if (saved)
    setenv("XDG_DOCUMENTS_DIR", savedValue.c_str(), 1);
}

TEST_F(Shell, DeleteRemovesAFolderWithItsContents) {
  std::filesystem::create_directories(temp_.Native("tree/a/b"));
  WriteBytes(temp_.Native("tree/a/b/f.txt"), "x");
  WriteBytes(temp_.Native("file.txt"), "x");
  EXPECT_EQ(0, Delete(temp_.Wide("tree")));
  EXPECT_FALSE(std::filesystem::exists(temp_.Native("tree")));
  EXPECT_EQ(0, Delete(temp_.Wide("file.txt")));
  EXPECT_FALSE(std::filesystem::exists(temp_.Native("file.txt")));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, Delete(temp_.Wide("tree")));
}

TEST_F(Shell, DeleteRemovesALinkButNotWhatItPointsTo) {
  std::filesystem::create_directories(temp_.Native("target"));
  WriteBytes(temp_.Native("target/keep.txt"), "keep");
  std::filesystem::create_directory_symlink(temp_.Native("target"), temp_.Native("link"));
  EXPECT_EQ(0, Delete(temp_.Wide("link")));
  // is_symlink looks at the link itself, while exists would follow it to the target.
  EXPECT_FALSE(std::filesystem::is_symlink(temp_.Native("link")));
  EXPECT_TRUE(std::filesystem::exists(temp_.Native("target/keep.txt")));
}

TEST_F(Shell, DeleteRefusesPathsItMustNotActOn) {
  std::filesystem::create_directories(temp_.Native("d"));
  WriteBytes(temp_.Native("d/f.txt"), "x");
  // Wildcards, a relative path, the root in two spellings, and paths with a ".." part. "d/../d" is
  // refused although it leads back to an existing folder.
  const std::wstring refused[] = {
      temp_.Wide("d/*"),  temp_.Wide("d/f.tx?"), L"relative/d", L"/", L"///",
      temp_.Wide("d/.."), temp_.Wide("d/../d"),
  };
  for (const std::wstring& path : refused)
    EXPECT_EQ(ERROR_INVALID_NAME, Delete(path)) << kel::win32::Utf16ToUtf8(path);
  EXPECT_TRUE(std::filesystem::exists(temp_.Native("d/f.txt")));

  SHFILEOPSTRUCTW operation = {};
  operation.wFunc = FO_DELETE;
  EXPECT_EQ(ERROR_INVALID_PARAMETER, SHFileOperationW(&operation));
  EXPECT_EQ(ERROR_INVALID_PARAMETER, SHFileOperationW(nullptr));
  // The written zero and the literal's own make a proper list, so only the operation code is at
  // fault.
  const wchar_t list[] = L"/tmp/x\0";
  operation.pFrom = list;
  operation.wFunc = FO_COPY;
  EXPECT_EQ(ERROR_INVALID_FUNCTION, SHFileOperationW(&operation));
}

}  // namespace
