// Keldirs: extensions, folder and file tests, the program's path, normalised paths, folder
// creation and the product version read from a file.
#include <limits.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win32/testing/TempFolder.h"
#include "utility/keldirs/Keldirs.h"
#include "win32/WinVersion.h"

namespace {

using kel::win32::testing::TempFolder;
using kel::win32::testing::WriteBytes;

// Checks the kel::path functions against real files and folders, mostly made in a TempFolder of
// the test's own, and against values obtained without Keldirs, such as the /proc/self/exe link and
// std::filesystem. Wide widens byte by byte, so expected texts built with it are right for ASCII
// paths only. CurrentFolder changes the working folder of the whole process, so a test that uses
// it must not run beside another in the same process. FixedInfo supplies the version bytes, which
// reach the reader through a file or go straight to VerQueryValueW.
std::wstring Wide(const std::string& text) {
  return std::wstring(text.begin(), text.end());
}

std::string OwnExecutable() {
  char buffer[PATH_MAX] = {};
  // readlink writes no terminating zero, so the text is built from the returned length. A failure
  // gives an empty string, which the caller asserts against.
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
  return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

// Runs the test body in `folder` as the current folder and goes back afterwards.
class CurrentFolder {
 public:
  explicit CurrentFolder(const std::string& folder) : saved_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~CurrentFolder() { std::filesystem::current_path(saved_); }

 private:
  // Filled in the initialiser list, before the constructor body changes folder, so it holds the
  // folder to return to.
  std::filesystem::path saved_;
};

// A fixed-info block for the product version a.b.c.d (the file version differs, so a reader
// that took the file version would be caught).
std::string FixedInfo(uint16_t a, uint16_t b, uint16_t c, uint16_t d) {
  uint32_t words[13] = {VS_FFI_SIGNATURE,
                        VS_FFI_STRUCVERSION,
                        0x00090008u,
                        0x00070006u,
                        (uint32_t{a} << 16) | b,
                        (uint32_t{c} << 16) | d,
                        0x3F,
                        0,
                        0x00040004u,
                        1,
                        0,
                        0,
                        0};
  std::string bytes;
  // The lowest byte goes first whatever the host's byte order: 0x00060001 is written as 01 00 06
  // 00.
  for (uint32_t word : words)
    for (int shift = 0; shift < 32; shift += 8)
      bytes.push_back(static_cast<char>((word >> shift) & 0xFF));
  return bytes;
}

// The rows mix both separators because either one ends a folder name: in "mixed\dir.x/file" the
// dot lies before the slash, so it belongs to a folder. A leading or trailing dot still starts an
// extension.
TEST(KeldirsSplitExt, TakesTheExtensionOfTheLastElementOnly) {
  struct Case {
    const wchar_t* path;
    const wchar_t* ext;
  } cases[] = {
      {L"", L""},
      {L"C:\\a.dir\\file", L""},
      {L"C:\\a\\file.tar.gz", L".gz"},
      {L"/home/u/name.", L"."},
      {L"/home/u/.bashrc", L".bashrc"},
      {L"/a.b/c", L""},
      {L"report.txt", L".txt"},
      {L"noext", L""},
      {L"mixed\\dir.x/file", L""},
  };
  // The path is narrowed unit by unit only to name the failing row.
  for (const Case& c : cases)
    EXPECT_EQ(kel::path::SplitExt(c.path), c.ext) << std::string(c.path, c.path + wcslen(c.path));
}

TEST(KeldirsEntries, FolderAndFileTestsTellFoldersFilesAndMissingPathsApart) {
  TempFolder temp;
  std::filesystem::create_directory(temp.Native("empty"));
  std::filesystem::create_directory(temp.Native("0lead"));
  WriteBytes(temp.Native("file.txt"), "x");
  WriteBytes(temp.Native("0file"), "y");
  // Lets the relative rows resolve inside temp. Being declared after temp it is destroyed first,
  // so the process has left the folder before temp goes away.
  CurrentFolder inside(temp.path());

  // Both answers are listed for each row because one is not the opposite of the other: a missing
  // path is neither folder nor file.
  struct Case {
    std::wstring path;
    bool folder;
    bool file;
  } cases[] = {
      {temp.Wide("empty"), true, false},
      {temp.Wide("empty") + L"/", true, false},
      {temp.Wide("file.txt"), false, true},
      {temp.Wide("missing"), false, false},
      {temp.Wide("missing/file.txt"), false, false},
      {L"empty", true, false},  // relative to the current folder
      {L"file.txt", false, true},
      // A leading "0" is an ordinary first character of a name.
      {L"0lead", true, false},
      {L"0file", false, true},
      {L"", false, false},
  };
  for (const Case& c : cases) {
    std::string shown(c.path.begin(), c.path.end());
    EXPECT_EQ(kel::path::Kel_IsFolder(c.path.c_str()), c.folder) << shown;
    EXPECT_EQ(kel::path::is_file(c.path.c_str()), c.file) << shown;
  }
  EXPECT_FALSE(kel::path::Kel_IsFolder(nullptr));
  EXPECT_FALSE(kel::path::is_file(nullptr));
}

TEST(KeldirsProgram, PathAndFolderAreThoseOfTheRunningExecutable) {
  std::string exe = OwnExecutable();
  ASSERT_FALSE(exe.empty());
  // Cut here with rfind rather than with a Keldirs function, so the expected folder is independent
  // of the code under test.
  std::string folder = exe.substr(0, exe.rfind('/'));
  EXPECT_EQ(kel::path::GetCurProcessnPathA(), exe);
  EXPECT_EQ(kel::path::GetCurProcessnPathW(), Wide(exe));
  EXPECT_EQ(kel::path::GetCurProcessnDirA(), folder);
  EXPECT_EQ(kel::path::GetCurProcessnDirW(), Wide(folder));
}

TEST(KeldirsProgram, BufferCopiesNeedRoomForTheTerminatingZero) {
  std::wstring dir = kel::path::GetCurProcessnDirW();
  std::wstring path = kel::path::GetCurProcessnPathW();
  ASSERT_FALSE(dir.empty());
  struct Case {
    bool (*copy)(wchar_t*, unsigned int);
    const std::wstring* text;
  } cases[] = {{kel::path::C_GetCurProcessnDirW, &dir}, {kel::path::C_GetCurProcessnPathW, &path}};
  for (const Case& c : cases) {
    unsigned int length = static_cast<unsigned int>(c.text->size());
    // Four spare units of '#' make stray writes visible, both after a refused copy and beyond the
    // zero of a successful one.
    std::vector<wchar_t> buffer(length + 4, L'#');
    // A count equal to the length leaves no room for the zero, so the copy must fail and, as the
    // next check shows, write nothing.
    EXPECT_FALSE(c.copy(buffer.data(), length));
    EXPECT_EQ(std::wstring(buffer.begin(), buffer.end()), std::wstring(length + 4, L'#'));
    EXPECT_FALSE(c.copy(nullptr, length + 1));
    ASSERT_TRUE(c.copy(buffer.data(), length + 1));
    EXPECT_EQ(std::wstring(buffer.data()), *c.text);
    EXPECT_EQ(buffer[length], L'\0');
    EXPECT_EQ(buffer[length + 1], L'#');
  }
}

TEST(KeldirsSortOut, MakesPathsAbsoluteAndMarksLongOnes) {
  TempFolder temp;
  CurrentFolder inside(temp.path());
  // Asked of the system after entering the folder, so the expected text is spelled as the library
  // will see it even when the temporary path runs through a symbolic link.
  std::wstring cwd = Wide(std::filesystem::current_path().string());

  // A 250-unit absolute path becomes the prefix and the path: 254 units.
  std::wstring longPath = L"/" + std::wstring(249, L'a');
  std::vector<wchar_t> out(300, L'#');
  EXPECT_EQ(kel::path::Kel_SortOut(longPath.c_str(), 250, out.data(), 300), 254u);
  EXPECT_EQ(std::wstring(out.data(), 254), L"\\\\?\\" + longPath);
  EXPECT_EQ(out[254], L'#') << "no terminating zero is written";
  // The bound is strict: the 254 units are refused with an outCount of 254 and accepted with 255.
  EXPECT_EQ(kel::path::Kel_SortOut(longPath.c_str(), 250, out.data(), 254), 0u);
  EXPECT_EQ(kel::path::Kel_SortOut(longPath.c_str(), 250, out.data(), 255), 254u);

  // A prefixed path keeps its one prefix.
  std::wstring prefixed = L"\\\\?\\" + longPath;
  // The path length of 1 is far below the real one: only 0 is refused, and the text is read up to
  // its zero.
  EXPECT_EQ(kel::path::Kel_SortOut(prefixed.c_str(), 1, out.data(), 300), 254u);
  EXPECT_EQ(std::wstring(out.data(), 254), prefixed);

  // A relative path is read against the current folder; 239 units stay without the prefix.
  std::wstring relative = L"sub/x";
  unsigned int n = kel::path::Kel_SortOut(relative.c_str(), 5, out.data(), 300);
  EXPECT_EQ(std::wstring(out.data(), n), cwd + L"/sub/x");
  std::wstring at239 = L"/" + std::wstring(238, L'b');
  EXPECT_EQ(kel::path::Kel_SortOut(at239.c_str(), 1, out.data(), 300), 239u);
  std::wstring at240 = L"/" + std::wstring(239, L'b');
  // One unit above the threshold: 240 and the four of the prefix make 244.
  EXPECT_EQ(kel::path::Kel_SortOut(at240.c_str(), 1, out.data(), 300), 244u);

  // Each row breaks one precondition. In the last, "/a" has two units and outCount is 2, so the
  // result is not shorter than the buffer.
  struct Refused {
    const wchar_t* path;
    unsigned int pathLength;
    wchar_t* out;
    unsigned int outCount;
  } refused[] = {
      {nullptr, 5, out.data(), 300}, {L"", 5, out.data(), 300}, {L"/a", 0, out.data(), 300},
      {L"/a", 2, nullptr, 300},      {L"/a", 2, out.data(), 0}, {L"/a", 2, out.data(), 2},
  };
  for (const Refused& r : refused)
    EXPECT_EQ(kel::path::Kel_SortOut(r.path, r.pathLength, r.out, r.outCount), 0u);
  // A lone surrogate names no file: the normalisation fails.
  const wchar_t lone[] = {L'/', L'a', static_cast<wchar_t>(0xD800), 0};
  EXPECT_EQ(kel::path::Kel_SortOut(lone, 3, out.data(), 300), 0u);
}

TEST(KeldirsEnsureDirectory, CreatesEveryMissingParentAndRefusesAFile) {
  TempFolder temp;
  std::wstring nested = temp.Wide("a/b/c");
  EXPECT_TRUE(kel::path::Kel_EnsureDirectory(nested.c_str(), nullptr));
  EXPECT_TRUE(std::filesystem::is_directory(temp.Native("a/b/c")));
  // The folder exists by now, which still counts as success, and a non-null second argument
  // changes nothing.
  EXPECT_TRUE(kel::path::Kel_EnsureDirectory(nested.c_str(), L"ignored"));

  WriteBytes(temp.Native("plain"), "z");
  EXPECT_FALSE(kel::path::Kel_EnsureDirectory(temp.Wide("plain").c_str(), nullptr));
  // Here a file stands where a parent folder would be needed.
  EXPECT_FALSE(kel::path::Kel_EnsureDirectory(temp.Wide("plain/below").c_str(), nullptr));
  EXPECT_FALSE(kel::path::Kel_EnsureDirectory(nullptr, nullptr));
  EXPECT_FALSE(kel::path::Kel_EnsureDirectory(L"", nullptr));

  // A long path gets the prefix while normalised and is still created where it names.
  std::string longRelative = std::string(120, 'd') + "/" + std::string(120, 'e');
  std::wstring longPath = temp.Wide(longRelative);
  // Guards the premise of this case: the relative part alone has 120 + 1 + 120 = 241 units, so the
  // threshold is passed wherever the temporary folder lies.
  ASSERT_GT(longPath.size(), 239u);
  EXPECT_TRUE(kel::path::Kel_EnsureDirectory(longPath.c_str(), nullptr));
  EXPECT_TRUE(std::filesystem::is_directory(temp.Native(longRelative)));

  // A relative path is created in the current folder.
  CurrentFolder inside(temp.path());
  EXPECT_TRUE(kel::path::Kel_EnsureDirectory(L"rel/one", nullptr));
  EXPECT_TRUE(std::filesystem::is_directory(temp.Native("rel/one")));
}

TEST(KeldirsBinaryVersion, ReadsTheProductVersionOfTheFixedInfoBlock) {
  TempFolder temp;
  // In "chunk-border" the block starts at 65528, which puts 8 of its bytes before the 64 KiB
  // border and 44 behind it. In "decoys" the first block starts at offset 3, the lone signature at
  // 56 and the real block at 64. A reader that accepted the first decoy would answer 9.9.9.9.
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"bare", FixedInfo(6, 1, 2, 3)},
      {"after-junk", std::string(1000, '\x5a') + FixedInfo(6, 1, 2, 3) + std::string(77, 'q')},
      // Across the reader's 64 KiB chunks.
      {"chunk-border", std::string(65536 - 8, '\0') + FixedInfo(6, 1, 2, 3)},
      // A signature at an odd offset and a signature without the structure version are not
      // blocks; the real one after them is read.
      {"decoys", std::string(3, '\0') + FixedInfo(9, 9, 9, 9) + std::string(1, '\0') +
                     std::string("\xBD\x04\xEF\xFE\x00\x00\x02\x00", 8) + FixedInfo(6, 1, 2, 3)},
  };
  for (const Case& c : cases) {
    WriteBytes(temp.Native(c.name), c.bytes);
    // A named variable is needed because GetBinaryVersion takes a non-const reference.
    std::wstring file = temp.Wide(c.name);
    std::vector<int> version;
    ASSERT_TRUE(kel::path::GetBinaryVersion(file, version)) << c.name;
    EXPECT_EQ(version, (std::vector<int>{6, 1, 2, 3})) << c.name;
  }
}

TEST(KeldirsBinaryVersion, FailsWithoutABlockAndKeepsTheVector) {
  TempFolder temp;
  // Longer than 64 KiB, so the search has to go beyond one chunk before it gives up.
  WriteBytes(temp.Native("plain"), std::string(70000, 'x'));
  // One byte short of the 52-byte block, with the signature intact: a match on the start alone
  // must not be enough.
  WriteBytes(temp.Native("cut"), FixedInfo(6, 1, 2, 3).substr(0, 51));
  WriteBytes(temp.Native("empty"), "");
  std::filesystem::create_directory(temp.Native("folder"));
  for (const char* name : {"plain", "cut", "empty", "missing", "folder"}) {
    std::wstring file = temp.Wide(name);
    // Two elements rather than four, so a resize ahead of the failure would show as well as
    // changed numbers.
    std::vector<int> version = {7, 7};
    EXPECT_FALSE(kel::path::GetBinaryVersion(file, version)) << name;
    EXPECT_EQ(version, (std::vector<int>{7, 7})) << name;
  }
  std::wstring none;
  std::vector<int> version;
  EXPECT_FALSE(kel::path::GetBinaryVersion(none, version));
}

TEST(KeldirsBinaryVersion, OurBinariesCarryTheProjectVersion) {
  // KELDIRS_FILE has to name the library on disk when the test runs, since the version is read
  // from that file. The revision is expected to be 0.
  std::wstring library = Wide(KELDIRS_FILE);
  std::vector<int> version;
  ASSERT_TRUE(kel::path::GetBinaryVersion(library, version));
  EXPECT_EQ(version, (std::vector<int>{KEL_PROJECT_VERSION_MAJOR, KEL_PROJECT_VERSION_MINOR,
                                       KEL_PROJECT_VERSION_PATCH, 0}));
}

TEST(KeldirsBinaryVersion, RootQueryOnlyAnswersTheFixedInfo) {
  std::string block = FixedInfo(1, 2, 3, 4);
  void* value = nullptr;
  UINT length = 0;
  // The root path and the empty path used by GetBinaryVersion ask for the same fixed block; paths
  // into the string table are refused.
  EXPECT_TRUE(VerQueryValueW(block.data(), L"\\", &value, &length));
  EXPECT_EQ(length, sizeof(VS_FIXEDFILEINFO));
  EXPECT_FALSE(
      VerQueryValueW(block.data(), L"\\StringFileInfo\\040904b0\\ProductVersion", &value, &length));
  // The right size for a block but without a signature, so size alone must not be accepted.
  std::string notBlock(52, '\0');
  EXPECT_FALSE(VerQueryValueW(notBlock.data(), L"", &value, &length));
}

}  // namespace
