// Files and folders: dispositions, reads and writes, sizes, attributes, folders, renames,
// replacements and their permissions, folder listings, and the Win32 errors each failure
// reports.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/Win32Internal.h"
#include "platform/win32/control/Win32Control.h"
#include "platform/win32/testing/TempFolder.h"
#include "win32/WinError.h"
#include "win32/WinFile.h"

namespace {

using kel::win32::testing::ReadBytes;
using kel::win32::testing::TempFolder;
using kel::win32::testing::WriteBytes;

// Drives the Win32 file calls in a temporary folder and checks the results with POSIX and
// std::filesystem calls. Files supplies the folder and an Open helper that shares reading.
// FileModes adds a fixed umask and permission helpers, and FindFiles adds a known set of files and
// a helper that runs a whole search. Last-error checks follow the call they judge closely, because
// a later call may overwrite the value.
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
  // The length is given because the text has a zero byte inside: 3 + 1 + 3 = 7 bytes, where a
  // plain literal would stop after "one".
  const std::string bytes("one\0two", 7);
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(file, bytes.data(), 7, &written, nullptr));
  EXPECT_EQ(7u, written);
  ASSERT_TRUE(FlushFileBuffers(file));
  ASSERT_TRUE(CloseHandle(file));

  file = Open("a.bin", GENERIC_READ, OPEN_EXISTING);
  ASSERT_NE(INVALID_HANDLE_VALUE, file);
  // Starts at a wrong value, so reading 0 afterwards proves that the call wrote the high part.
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
  // Extending with truncate sets the size without writing data. 2^32 + 5 splits into a high part
  // of 1 and a low part of 5.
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
  // The cases share one folder and run in order: the refused CREATE_NEW has to see "old contents"
  // before CREATE_ALWAYS empties the same file.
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
    // A value that no case expects, so a successful open must set the error too: ERROR_SUCCESS for
    // a new file, ERROR_ALREADY_EXISTS when CREATE_ALWAYS emptied an old one.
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
  // Something inside the folder, so the check at the end shows that its contents survived as well.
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
  // Starts at 7, so the 0 expected below shows that a failed read resets the count.
  DWORD done = 7;
  // Three kinds of bad handle: one that was valid and is closed, the invalid value, and null.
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
    // A new thread starts with no error, whatever its creator has set; what it sets itself must
    // not reach the creator either.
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
  // A missing last part gives ERROR_FILE_NOT_FOUND; a missing folder on the way to it, as in
  // none/deeper, gives ERROR_PATH_NOT_FOUND.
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
  // The second deletion finds nothing and must say so rather than succeed quietly.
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

  // The successful move above took the source away, so the same source is now missing.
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
  // EEXIST maps to ERROR_ALREADY_EXISTS, which suits folders and moves. CREATE_NEW over an
  // existing file reports ERROR_FILE_EXISTS instead, so that call cannot use this mapping
  // unchanged.
  for (const Case& c :
       {Case{0, ERROR_SUCCESS}, Case{ENOENT, ERROR_FILE_NOT_FOUND},
        Case{ENOTDIR, ERROR_PATH_NOT_FOUND}, Case{EACCES, ERROR_ACCESS_DENIED},
        Case{EEXIST, ERROR_ALREADY_EXISTS}, Case{ENOSPC, ERROR_DISK_FULL},
        Case{ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE}, Case{EOVERFLOW, ERROR_GEN_FAILURE}}) {
    EXPECT_EQ(c.code, kel::win32::Win32ErrorFromErrno(c.error)) << c.error;
  }
  // A failure code goes into the low 16 bits below 0x8007: 2 gives 0x80070002, and 38 (0x26) gives
  // 0x80070026. Success stays 0 and does not get the failure bit.
  EXPECT_EQ(static_cast<HRESULT>(0x80070002), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(static_cast<HRESULT>(0x80070026), HRESULT_FROM_WIN32(ERROR_HANDLE_EOF));
  EXPECT_EQ(0, HRESULT_FROM_WIN32(ERROR_SUCCESS));
}

// Files created by the stand-in, and the umask the tests of permissions run under.
class FileModes : public Files {
 protected:
  // The umask belongs to the whole process, so the old one is kept and restored in TearDown.
  // Fixing it at 022 makes the expected modes independent of the environment.
  void SetUp() override { oldMask_ = umask(022); }
  void TearDown() override { umask(oldMask_); }
  // Uses lstat, so a link would report its own mode and not that of its target. The mask drops the
  // file type and keeps the permission and special bits.
  mode_t ModeOf(const std::string& relative) {
    struct stat st;
    EXPECT_EQ(0, lstat(temp_.Native(relative).c_str(), &st)) << relative;
    return st.st_mode & 07777;
  }
  void Chmod(const std::string& relative, mode_t mode) {
    ASSERT_EQ(0, chmod(temp_.Native(relative).c_str(), mode));
  }
  // The order matters: the first name is the file that gets new contents, the second is the file
  // that supplies them and disappears.
  BOOL Replace(const std::string& replaced, const std::string& replacement) {
    return ReplaceFileW(temp_.Wide(replaced).c_str(), temp_.Wide(replacement).c_str(), nullptr,
                        REPLACEFILE_WRITE_THROUGH, nullptr, nullptr);
  }
  mode_t oldMask_ = 0;
};

TEST_F(FileModes, NewFilesArePrivateToTheirOwner) {
  HANDLE file = Open("new.txt", GENERIC_WRITE, CREATE_NEW);
  ASSERT_NE(INVALID_HANDLE_VALUE, file);
  CloseHandle(file);
  // With umask 022 a request for 0666 would give 0644, so 0600 has to come from the mode requested
  // at creation.
  EXPECT_EQ(0600u, ModeOf("new.txt"));
}

TEST_F(FileModes, ReplaceKeepsThePermissionsOfTheReplacedFile) {
  // Includes 0400, a target that its owner may not write, which must still be replaceable and stay
  // read-only.
  for (mode_t mode : {0600, 0640, 0644, 0400}) {
    WriteBytes(temp_.Native("target"), "old");
    Chmod("target", mode);
    WriteBytes(temp_.Native("new"), "new");
    // Differs from the target's mode in three of the four rounds, so a mode carried over from the
    // replacement would be noticed.
    Chmod("new", 0600);
    ASSERT_TRUE(Replace("target", "new")) << std::oct << mode;
    EXPECT_EQ("new", ReadBytes(temp_.Native("target")));
    EXPECT_EQ(mode, ModeOf("target")) << std::oct << mode;
    EXPECT_FALSE(std::filesystem::exists(temp_.Native("new")));
    // Makes the target writable again, so WriteBytes can refill it in a following round whatever
    // the order of the modes.
    Chmod("target", 0600);
  }
}

TEST_F(FileModes, ReplaceThroughALinkReplacesTheFileItLeadsTo) {
  std::filesystem::create_directory(temp_.Native("real"));
  WriteBytes(temp_.Native("real/settings"), "old");
  Chmod("real/settings", 0640);
  // A relative link target is resolved from the link's own folder, so this leads to real/settings
  // beside it.
  std::filesystem::create_symlink("real/settings", temp_.Native("link"));
  WriteBytes(temp_.Native("new"), "new");
  ASSERT_TRUE(Replace("link", "new"));
  // The link must survive: renaming over the link itself would leave a plain file here and the old
  // contents in real/settings.
  EXPECT_TRUE(std::filesystem::is_symlink(temp_.Native("link")));
  EXPECT_EQ("new", ReadBytes(temp_.Native("real/settings")));
  EXPECT_EQ(0640u, ModeOf("real/settings"));
}

TEST_F(FileModes, RefusedReplacementsLeaveBothFilesAsTheyWere) {
  std::filesystem::create_symlink("nowhere", temp_.Native("dangling"));
  std::filesystem::create_directory(temp_.Native("dir"));
  WriteBytes(temp_.Native("target"), "old");
  struct Case {
    const char* what;
    const char* replaced;
    const char* replacement;
    DWORD error;
  };
  const Case cases[] = {
      {"missing replaced file", "missing", "new", ERROR_FILE_NOT_FOUND},
      {"missing replacement", "target", "absent", ERROR_FILE_NOT_FOUND},
      {"link that leads nowhere", "dangling", "new", ERROR_CANT_RESOLVE_FILENAME},
      {"folder", "dir", "new", ERROR_ACCESS_DENIED},
  };
  for (const Case& c : cases) {
    // Written anew each round, so a replacement lost in one case cannot disturb the next.
    WriteBytes(temp_.Native("new"), "new");
    EXPECT_FALSE(Replace(c.replaced, c.replacement)) << c.what;
    EXPECT_EQ(c.error, GetLastError()) << c.what;
    // The replacement must still be there after the failure, not already moved or deleted.
    EXPECT_EQ("new", ReadBytes(temp_.Native("new"))) << c.what;
  }
  EXPECT_EQ("old", ReadBytes(temp_.Native("target")));
  EXPECT_TRUE(std::filesystem::is_symlink(temp_.Native("dangling")));
  EXPECT_FALSE(std::filesystem::exists(temp_.Native("missing")));
  EXPECT_TRUE(std::filesystem::is_directory(temp_.Native("dir")));
  // A backup file is not offered.
  EXPECT_FALSE(ReplaceFileW(temp_.Wide("target").c_str(), temp_.Wide("new").c_str(),
                            temp_.Wide("backup").c_str(), 0, nullptr, nullptr));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
  EXPECT_EQ("old", ReadBytes(temp_.Native("target")));
}

// Fills the folder with names chosen for matching: abc.txt and ABC.TXT differ in case alone, so
// the tests need a file system that keeps them apart.
class FindFiles : public Files {
 protected:
  void SetUp() override {
    WriteBytes(temp_.Native("abc.txt"), "12345");
    WriteBytes(temp_.Native("abd.txt"), "");
    WriteBytes(temp_.Native("ABC.TXT"), "");
    WriteBytes(temp_.Native("notes.md"), "");
    std::filesystem::create_directory(temp_.Native("sub"));
  }
  // The names found for a pattern below the folder, sorted; the error when none.
  std::vector<std::string> Find(const std::string& pattern, DWORD* error) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW data;
    SetLastError(ERROR_SUCCESS);
    HANDLE find = FindFirstFileW(temp_.Wide(pattern).c_str(), &data);
    *error = find == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
    // A failed search has no handle, so there is nothing to step through or close.
    if (find == INVALID_HANDLE_VALUE)
      return names;
    // FindFirstFileW has already filled in the first entry, so it is recorded before the next one
    // is asked for.
    do
      names.push_back(kel::win32::Utf16ToUtf8(data.cFileName));
    while (FindNextFileW(find, &data));
    // Tells the end of the listing from another failure, and must come before FindClose can change
    // the error.
    EXPECT_EQ(static_cast<DWORD>(ERROR_NO_MORE_FILES), GetLastError());
    EXPECT_TRUE(FindClose(find));
    // The order of a folder listing is not fixed. Sorting goes by byte value, so the dot entries
    // come first, then capitals, then small letters, as the expected lists are written.
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(FindFiles, PatternsMatchTheLastPartWithWildcards) {
  using Names = std::vector<std::string>;
  struct Case {
    const char* pattern;
    Names names;
    DWORD error;
  };
  const Case cases[] = {
      {"*", {".", "..", "ABC.TXT", "abc.txt", "abd.txt", "notes.md", "sub"}, ERROR_SUCCESS},
      {"*.txt", {"abc.txt", "abd.txt"}, ERROR_SUCCESS},
      {"ab?.txt", {"abc.txt", "abd.txt"}, ERROR_SUCCESS},
      {"a*c.*", {"abc.txt"}, ERROR_SUCCESS},
      {"abc.txt", {"abc.txt"}, ERROR_SUCCESS},
      {"sub", {"sub"}, ERROR_SUCCESS},
      {"sub/*", {".", ".."}, ERROR_SUCCESS},
      {"*.doc", {}, ERROR_FILE_NOT_FOUND},
      {"sub/", {}, ERROR_FILE_NOT_FOUND},
      {"missing/*", {}, ERROR_PATH_NOT_FOUND},
      {"abc.txt/*", {}, ERROR_PATH_NOT_FOUND},
      {"s*/x", {}, ERROR_INVALID_NAME},
  };
  for (const Case& c : cases) {
    DWORD error = 0;
    EXPECT_EQ(c.names, Find(c.pattern, &error)) << c.pattern;
    EXPECT_EQ(c.error, error) << c.pattern;
  }
}

TEST_F(FindFiles, EntriesDescribeAttributesSizeAndWriteTime) {
  const std::string path = temp_.Native("abc.txt");
  // 2020-01-02 03:04:05.5 UTC.
  struct timespec times[2] = {{1577934245, 500000000}, {1577934245, 500000000}};
  // Sets the access and write times to the same fixed moment, so the expected value below can be
  // worked out by hand.
  ASSERT_EQ(0, utimensat(AT_FDCWD, path.c_str(), times, 0));
  // Removing write permission is what should turn the attribute into FILE_ATTRIBUTE_READONLY.
  ASSERT_EQ(0, chmod(temp_.Native("abd.txt").c_str(), 0400));
  struct Case {
    const char* name;
    DWORD attributes;
  };
  for (const Case& c :
       {Case{"abc.txt", FILE_ATTRIBUTE_NORMAL}, Case{"abd.txt", FILE_ATTRIBUTE_READONLY},
        Case{"sub", FILE_ATTRIBUTE_DIRECTORY}}) {
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW(temp_.Wide(c.name).c_str(), &data);
    ASSERT_NE(INVALID_HANDLE_VALUE, find) << c.name;
    EXPECT_EQ(c.attributes, data.dwFileAttributes) << c.name;
    if (std::string(c.name) == "abc.txt") {
      EXPECT_EQ(0u, data.nFileSizeHigh);
      EXPECT_EQ(5u, data.nFileSizeLow);
      // The time comes in two 32-bit halves; the high one is widened before the shift so that its
      // bits are not lost.
      const uint64_t written = (static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                               data.ftLastWriteTime.dwLowDateTime;
      // File times count 100 ns steps from 1601. The first number is the distance to 1970, the
      // second is 1577934245.5 seconds times 10,000,000, so the half second is checked too.
      EXPECT_EQ(116444736000000000ull + 15779342455000000ull, written);
    }
    FindClose(find);
  }
  // A search handle is closed once; other handles are not search handles.
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW(temp_.Wide("*").c_str(), &data);
  ASSERT_NE(INVALID_HANDLE_VALUE, find);
  EXPECT_TRUE(FindClose(find));
  EXPECT_FALSE(FindClose(find));
  EXPECT_FALSE(FindNextFileW(find, &data));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
  // An ordinary file handle must be refused by FindClose and left open, which the successful
  // CloseHandle confirms.
  HANDLE file = Open("abc.txt", GENERIC_READ, OPEN_EXISTING);
  EXPECT_FALSE(FindClose(file));
  EXPECT_TRUE(CloseHandle(file));
}

}  // namespace
