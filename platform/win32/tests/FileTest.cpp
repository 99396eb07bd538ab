// Files and folders: dispositions, reads and writes, sizes, attributes, folders, renames,
// and the Win32 errors each failure reports.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>

#include "platform/win32/testing/TempFolder.h"
#include "win32/WinError.h"
#include "win32/WinFile.h"

namespace {

using kel::win32::testing::ReadBytes;
using kel::win32::testing::TempFolder;
using kel::win32::testing::WriteBytes;

class Files : public ::testing::Test {
 protected:
  HANDLE Open(const std::string& relative, DWORD access, DWORD disposition) {
    return CreateFileW(temp_.Wide(relative).c_str(), access, FILE_SHARE_READ, nullptr, disposition,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  TempFolder temp_;
};

TEST_F(Files, WriteThenReadGivesTheBytesAndTheSize) {
  HANDLE file = Open("a.bin", GENERIC_WRITE, CREATE_NEW);
  ASSERT_NE(INVALID_HANDLE_VALUE, file);
  const std::string bytes("one\0two", 7);
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(file, bytes.data(), 7, &written, nullptr));
  EXPECT_EQ(7u, written);
  ASSERT_TRUE(FlushFileBuffers(file));
  ASSERT_TRUE(CloseHandle(file));

  file = Open("a.bin", GENERIC_READ, OPEN_EXISTING);
  ASSERT_NE(INVALID_HANDLE_VALUE, file);
  DWORD high = 99;
  EXPECT_EQ(7u, GetFileSize(file, &high));
  EXPECT_EQ(0u, high);
  LARGE_INTEGER size;
  ASSERT_TRUE(GetFileSizeEx(file, &size));
  EXPECT_EQ(7, size.QuadPart);
  char buffer[16] = {};
  DWORD read = 0;
  ASSERT_TRUE(ReadFile(file, buffer, sizeof(buffer), &read, nullptr));
  EXPECT_EQ(bytes, std::string(buffer, read));
  // At the end a synchronous read succeeds with nothing.
  ASSERT_TRUE(ReadFile(file, buffer, sizeof(buffer), &read, nullptr));
  EXPECT_EQ(0u, read);
  // Written with read access only: refused.
  EXPECT_FALSE(WriteFile(file, "x", 1, &written, nullptr));
  EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());
  EXPECT_TRUE(CloseHandle(file));
}

TEST_F(Files, SizeAbove4GiBIsSplitIntoLowAndHighParts) {
  const std::string path = temp_.Native("sparse.bin");
  WriteBytes(path, "");
  ASSERT_EQ(0, truncate(path.c_str(), (int64_t{1} << 32) + 5));
  HANDLE file = Open("sparse.bin", GENERIC_READ, OPEN_EXISTING);
  ASSERT_NE(INVALID_HANDLE_VALUE, file);
  DWORD high = 0;
  EXPECT_EQ(5u, GetFileSize(file, &high));
  EXPECT_EQ(1u, high);
  CloseHandle(file);
}

TEST_F(Files, DispositionsAndTheErrorsTheyReport) {
  WriteBytes(temp_.Native("old.txt"), "old contents");
  struct Case {
    const char* what;
    const char* name;
    DWORD disposition;
    bool opens;
    DWORD lastError;
    const char* contentsAfter;  // null: the file does not exist afterwards
  };
  const Case cases[] = {
      {"open a missing file", "missing.txt", OPEN_EXISTING, false, ERROR_FILE_NOT_FOUND, nullptr},
      {"open in a missing folder", "nofolder/x.txt", OPEN_EXISTING, false, ERROR_PATH_NOT_FOUND,
       nullptr},
      {"create new over an existing file", "old.txt", CREATE_NEW, false, ERROR_FILE_EXISTS,
       "old contents"},
      {"create always over an existing file", "old.txt", CREATE_ALWAYS, true, ERROR_ALREADY_EXISTS,
       ""},
      {"create always a new file", "new.txt", CREATE_ALWAYS, true, ERROR_SUCCESS, ""},
      {"open always a missing file", "other.txt", OPEN_ALWAYS, true, ERROR_SUCCESS, ""},
      {"create in a missing folder", "nofolder/x.txt", CREATE_ALWAYS, false, ERROR_PATH_NOT_FOUND,
       nullptr},
  };
  for (const Case& c : cases) {
    SetLastError(12345);
    HANDLE file = Open(c.name, GENERIC_READ | GENERIC_WRITE, c.disposition);
    EXPECT_EQ(c.opens, file != INVALID_HANDLE_VALUE) << c.what;
    EXPECT_EQ(c.lastError, GetLastError()) << c.what;
    if (file != INVALID_HANDLE_VALUE)
      CloseHandle(file);
    const std::string path = temp_.Native(c.name);
    if (c.contentsAfter)
      EXPECT_EQ(c.contentsAfter, ReadBytes(path)) << c.what;
    else
      EXPECT_FALSE(std::filesystem::exists(path)) << c.what;
  }
}

TEST_F(Files, AFolderIsNeverOpenedOrTruncated) {
  std::filesystem::create_directory(temp_.Native("dir"));
  std::filesystem::create_directory(temp_.Native("dir/inner"));
  for (DWORD disposition : {OPEN_EXISTING, CREATE_ALWAYS, OPEN_ALWAYS}) {
    EXPECT_EQ(INVALID_HANDLE_VALUE, Open("dir", GENERIC_READ, disposition));
    EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());
  }
  EXPECT_TRUE(std::filesystem::is_directory(temp_.Native("dir/inner")));
}

TEST_F(Files, UnknownAndClosedHandlesAreRefusedWithoutHarm) {
  HANDLE file = Open("a.txt", GENERIC_WRITE, CREATE_NEW);
  ASSERT_NE(INVALID_HANDLE_VALUE, file);
  ASSERT_TRUE(CloseHandle(file));
  char buffer[4];
  DWORD done = 7;
  for (HANDLE bad : {file, INVALID_HANDLE_VALUE, static_cast<HANDLE>(nullptr)}) {
    EXPECT_FALSE(CloseHandle(bad));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
    EXPECT_FALSE(ReadFile(bad, buffer, 4, &done, nullptr));
    EXPECT_EQ(0u, done);
    EXPECT_FALSE(WriteFile(bad, "x", 1, &done, nullptr));
    EXPECT_EQ(INVALID_FILE_SIZE, GetFileSize(bad, nullptr));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
  }
  EXPECT_EQ(INVALID_HANDLE_VALUE,
            CreateFileW(nullptr, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
}

TEST_F(Files, LastErrorBelongsToEachThread) {
  SetLastError(ERROR_ACCESS_DENIED);
  DWORD seen = 0;
  std::thread other([&] {
    seen = GetLastError();
    SetLastError(ERROR_FILE_NOT_FOUND);
  });
  other.join();
  EXPECT_EQ(0u, seen);
  EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());
}

TEST_F(Files, AttributesTellFoldersFromFiles) {
  WriteBytes(temp_.Native("f.txt"), "x");
  EXPECT_EQ(FILE_ATTRIBUTE_DIRECTORY, GetFileAttributesW(temp_.Wide("").c_str()));
  DWORD attributes = GetFileAttributesW(temp_.Wide("f.txt").c_str());
  EXPECT_NE(INVALID_FILE_ATTRIBUTES, attributes);
  EXPECT_EQ(0u, attributes & FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(temp_.Wide("none").c_str()));
  EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(temp_.Wide("none/deeper").c_str()));
  EXPECT_EQ(static_cast<DWORD>(ERROR_PATH_NOT_FOUND), GetLastError());
}

TEST_F(Files, CreateDirectoryReportsWhatIsInTheWay) {
  EXPECT_TRUE(CreateDirectoryW(temp_.Wide("d").c_str(), nullptr));
  EXPECT_FALSE(CreateDirectoryW(temp_.Wide("d").c_str(), nullptr));
  EXPECT_EQ(static_cast<DWORD>(ERROR_ALREADY_EXISTS), GetLastError());
  // A file of that name is reported the same way, as on Windows.
  WriteBytes(temp_.Native("f"), "x");
  EXPECT_FALSE(CreateDirectoryW(temp_.Wide("f").c_str(), nullptr));
  EXPECT_EQ(static_cast<DWORD>(ERROR_ALREADY_EXISTS), GetLastError());
  EXPECT_FALSE(CreateDirectoryW(temp_.Wide("a/b").c_str(), nullptr));
  EXPECT_EQ(static_cast<DWORD>(ERROR_PATH_NOT_FOUND), GetLastError());
}

TEST_F(Files, DeleteFileRemovesFilesOnly) {
  WriteBytes(temp_.Native("f"), "x");
  std::filesystem::create_directory(temp_.Native("d"));
  EXPECT_TRUE(DeleteFileW(temp_.Wide("f").c_str()));
  EXPECT_FALSE(std::filesystem::exists(temp_.Native("f")));
  EXPECT_FALSE(DeleteFileW(temp_.Wide("f").c_str()));
  EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());
  EXPECT_FALSE(DeleteFileW(temp_.Wide("d").c_str()));
  EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());
  EXPECT_TRUE(std::filesystem::is_directory(temp_.Native("d")));
}

TEST_F(Files, MoveReplacesOnlyWhenAsked) {
  WriteBytes(temp_.Native("new"), "new");
  WriteBytes(temp_.Native("target"), "old");
  EXPECT_FALSE(MoveFileExW(temp_.Wide("new").c_str(), temp_.Wide("target").c_str(), 0));
  EXPECT_EQ(static_cast<DWORD>(ERROR_ALREADY_EXISTS), GetLastError());
  EXPECT_EQ("old", ReadBytes(temp_.Native("target")));

  EXPECT_TRUE(MoveFileExW(temp_.Wide("new").c_str(), temp_.Wide("target").c_str(),
                          MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
  EXPECT_EQ("new", ReadBytes(temp_.Native("target")));
  EXPECT_FALSE(std::filesystem::exists(temp_.Native("new")));

  EXPECT_FALSE(MoveFileExW(temp_.Wide("new").c_str(), temp_.Wide("x").c_str(), 0));
  EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());

  // A folder is never replaced by a file.
  std::filesystem::create_directory(temp_.Native("dir"));
  EXPECT_FALSE(MoveFileExW(temp_.Wide("target").c_str(), temp_.Wide("dir").c_str(),
                           MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());
  EXPECT_TRUE(std::filesystem::is_directory(temp_.Native("dir")));
}

TEST(Win32Errors, PosixErrorsMapToTheirWin32Codes) {
  struct Case {
    int error;
    DWORD code;
  };
  for (const Case& c :
       {Case{0, ERROR_SUCCESS}, Case{ENOENT, ERROR_FILE_NOT_FOUND},
        Case{ENOTDIR, ERROR_PATH_NOT_FOUND}, Case{EACCES, ERROR_ACCESS_DENIED},
        Case{EEXIST, ERROR_ALREADY_EXISTS}, Case{ENOSPC, ERROR_DISK_FULL},
        Case{ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE}, Case{EOVERFLOW, ERROR_GEN_FAILURE}}) {
    EXPECT_EQ(c.code, kel::win32::Win32ErrorFromErrno(c.error)) << c.error;
  }
  EXPECT_EQ(static_cast<HRESULT>(0x80070002), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(static_cast<HRESULT>(0x80070026), HRESULT_FROM_WIN32(ERROR_HANDLE_EOF));
  EXPECT_EQ(0, HRESULT_FROM_WIN32(ERROR_SUCCESS));
}

}  // namespace
