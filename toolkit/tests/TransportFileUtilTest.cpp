// The transport's file and URL helpers.
#include <signal.h>
#include <sys/resource.h>

#include <cctype>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/win32/control/Win32Control.h"
#include "platform/win32/testing/TempFolder.h"
#include "toolkit/TransportFileUtil.h"
#include "win32/WinReg.h"

namespace {

using kel::win32::Utf8ToUtf16;
using kel::win32::testing::ReadBytes;
using kel::win32::testing::TempFolder;
using kel::win32::testing::WriteBytes;

// Whitespace of each tested kind is removed and not encoded, so uid:1 2 becomes uid%3A12. Other
// characters are encoded byte by byte from their UTF-8 form with upper-case hex digits: 中 is E4 B8
// AD and gives three escapes. Null gives empty text.
TEST(UrlEncodeDropSpace, Cases) {
  struct Case {
    const wchar_t* text;
    const wchar_t* expected;
  };
  const Case cases[] = {
      {L"a b", L"ab"},
      {L"a+b", L"a%2Bb"},
      {L"a~b", L"a%7Eb"},
      {L"A-Z_0.9!*'()", L"A-Z_0.9!*'()"},
      {L"uid:1 2", L"uid%3A12"},
      {L"\t\n\v\f\r x", L"x"},
      {L"中", L"%E4%B8%AD"},
      {L"%/;=", L"%25%2F%3B%3D"},
      {L"", L""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(UrlEncodeDropSpace(c.text), c.expected) << kel::win32::Utf16ToUtf8(c.text);
  EXPECT_EQ(UrlEncodeDropSpace(nullptr), L"");
}

TEST(IsUrlSafeChar, ExactlyAlphanumericsAndEightMarks) {
  std::string safe;
  // Walks through the whole byte range, so a mark that is wrongly added or lost changes the
  // collected string. The marks come out in byte order, which is why the expected text is ordered
  // that way.
  for (int c = 0; c < 256; ++c) {
    if (IsUrlSafeChar(static_cast<unsigned char>(c)) &&
        !std::isalnum(static_cast<unsigned char>(c))) {
      safe.push_back(static_cast<char>(c));
    }
  }
  EXPECT_EQ(safe, "!'()*-._");
  // The loop above passes over letters and digits without judging them, so the ends of their three
  // ranges are checked here.
  for (unsigned char c : {'0', '9', 'A', 'Z', 'a', 'z'})
    EXPECT_TRUE(IsUrlSafeChar(c));
  EXPECT_FALSE(IsUrlSafeChar(0xE4));
}

// A data folder (named by the registry) inside a fresh temporary folder.
class TempFiles : public ::testing::Test {
 protected:
  // The registry store must be redirected before the value is written, or the write would go to
  // whatever store was set before. The folders come next, because abc.jpg needs data/temp to
  // exist. The folder named folder.jpg is there to be mistaken for a file.
  void SetUp() override {
    kel::win32::SetRegistryStorePath(temp_.Native("registry.json"));
    kel::win32::SetDocumentsFolder(temp_.Native("Documents"));
    ASSERT_TRUE(kel::win32::RegistrySetValue(L"SOFTWARE\\Vorant\\Quillon", L"UserPathV5", REG_SZ,
                                             temp_.Native("data")));
    std::filesystem::create_directories(temp_.Native("data/temp/folder.jpg"));
    WriteBytes(temp_.Native("data/temp/abc.jpg"), "x");
  }
  // The two settings live outside the fixture, so they are emptied here; a later test would
  // otherwise still work with paths of this one.
  void TearDown() override {
    kel::win32::SetRegistryStorePath(std::string());
    kel::win32::SetDocumentsFolder(std::string());
  }
  std::wstring Data(const std::string& rest) { return temp_.Wide("data/" + rest); }

  // GoogleTest makes a new fixture object for each test, so no test sees files left by another.
  TempFolder temp_;
};

// The extension starts at the last dot, so a.b.png with base x gives x.png. A name without a dot
// is appended whole: abc and noext give abcnoext. An empty result means refusal, and callers have
// to check for it before they open the path.
TEST_F(TempFiles, PathWithExtension) {
  struct Case {
    const wchar_t* source;
    const wchar_t* base;
    std::wstring expected;
  };
  const Case cases[] = {
      {L"photo.jpg", L"abc", Data("temp/abc.jpg")},
      {L"noext", L"abc", Data("temp/abcnoext")},
      {L"a.b.png", L"x", Data("temp/x.png")},
      {L"dir.d/photo.jpg", L"abc", Data("temp/abc.jpg")},
      // Names from outside never leave the temporary folder.
      {L"x.jpg/../../../evil", L"abc", L""},
      {L"/etc/passwd", L"abc", L""},
      {L"photo.jpg", L"../abc", L""},
      {L"photo.jpg", L"a\\b", L""},
      {L"..", L"", L""},
      {L".", L"", L""},
      {L"", L"", L""},
      {L"a.j\npg", L"abc", L""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TempPathWithExtension(c.source, c.base), c.expected)
        << kel::win32::Utf16ToUtf8(c.source) << " " << kel::win32::Utf16ToUtf8(c.base);
  }
}

TEST_F(TempFiles, FileExists) {
  struct Case {
    const wchar_t* name;
    const wchar_t* suffix;
    bool expected;
  };
  // This file really exists one level above the temporary folder, so the false expected for
  // ../outside proves a refusal and not mere absence.
  WriteBytes(temp_.Native("data/outside.jpg"), "x");
  // Name and suffix are simply joined, so abc with .jpg and abc.jpg with no suffix find the same
  // file. A folder of the right name does not count.
  const Case cases[] = {
      {L"abc", L".jpg", true},     {L"abc.jpg", L"", true},         {L"abc", L".png", false},
      {L"folder", L".jpg", false}, {L"../outside", L".jpg", false}, {L"", L"", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TempFileExists(c.name, c.suffix), c.expected) << kel::win32::Utf16ToUtf8(c.name);
}

class Files : public ::testing::Test {
 protected:
  TempFolder temp_;
};

TEST_F(Files, WriteBinaryFileCreatesAndReplacesWholly) {
  std::wstring path = temp_.Wide("out.bin");
  // The explicit length keeps the zero inside the bytes, which a write based on string length
  // would cut off.
  const std::string bytes("a\0b\xff", 4);
  ASSERT_TRUE(WriteBinaryFile(path.c_str(), bytes.data(), 4));
  EXPECT_EQ(ReadBytes(temp_.Native("out.bin")), bytes);
  ASSERT_TRUE(WriteBinaryFile(path.c_str(), "z", 1));
  // The second content is shorter, so any rest of the first would show up here.
  EXPECT_EQ(ReadBytes(temp_.Native("out.bin")), "z");
  // Null data is accepted when the length is 0 and still creates a file, so the separate existence
  // check tells an empty file from a missing one.
  ASSERT_TRUE(WriteBinaryFile(path.c_str(), nullptr, 0));
  EXPECT_TRUE(std::filesystem::exists(temp_.Native("out.bin")));
  EXPECT_EQ(ReadBytes(temp_.Native("out.bin")), "");
  // Nothing is left beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temp_.path()), {}), 1);
}

// Each refusal must come before the old file is touched: a negative length, null data with a
// length above 0, and a null or empty path.
TEST_F(Files, WriteBinaryFileRefusalsKeepTheOldFile) {
  std::wstring path = temp_.Wide("keep.bin");
  WriteBytes(temp_.Native("keep.bin"), "old");
  EXPECT_FALSE(WriteBinaryFile(path.c_str(), "new", -1));
  EXPECT_FALSE(WriteBinaryFile(path.c_str(), nullptr, 3));
  EXPECT_FALSE(WriteBinaryFile(nullptr, "new", 3));
  EXPECT_FALSE(WriteBinaryFile(L"", "new", 3));
  EXPECT_EQ(ReadBytes(temp_.Native("keep.bin")), "old");
  // A folder in the way, or a missing parent folder.
  std::filesystem::create_directory(temp_.Native("dir"));
  EXPECT_FALSE(WriteBinaryFile(temp_.Wide("dir").c_str(), "new", 3));
  EXPECT_TRUE(std::filesystem::is_directory(temp_.Native("dir")));
  EXPECT_FALSE(WriteBinaryFile(temp_.Wide("missing/x.bin").c_str(), "new", 3));
  // Two entries, keep.bin and dir, show that the failed calls left no partial file and did not
  // create the missing parent.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temp_.path()), {}), 2);
}

TEST_F(Files, WriteBinaryFileThatCannotFinishKeepsTheOldFile) {
  WriteBytes(temp_.Native("keep.bin"), "old");
  // A file size limit makes the write fail part way, as a full disk would.
  struct rlimit saved {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // The hard limit is left as it was, because a process without privileges could not raise it
  // again afterwards.
  struct rlimit limited = saved;
  limited.rlim_cur = 1024;
  // Going over the limit raises SIGXFSZ, which by default ends the process. It must be ignored
  // before the limit is set, so that the write reports an error instead.
  auto previous = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  const std::string bytes(4096, 'n');
  // The limit is 1024 bytes and the data 4096, so the write cannot complete. The answer is stored
  // and checked further down, after the limit and the signal handler are back in place, so that
  // they are restored whatever it is.
  bool written = WriteBinaryFile(temp_.Wide("keep.bin").c_str(), bytes.data(), 4096);
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, previous);

  EXPECT_FALSE(written);
  EXPECT_EQ(ReadBytes(temp_.Native("keep.bin")), "old");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temp_.path()), {}), 1);
}

TEST_F(Files, ReadFileToString) {
  const std::string bytes(3000, '\x7f');
  // The file has 3004 bytes with a zero near its end, so the reader must go by the file's length
  // and not stop at the zero.
  WriteBytes(temp_.Native("big.bin"), bytes + std::string("\0end", 4));
  WriteBytes(temp_.Native("empty.bin"), "");
  std::filesystem::create_directory(temp_.Native("dir"));

  std::string out = "previous";
  ASSERT_TRUE(ReadFileToString(temp_.Wide("big.bin").c_str(), out));
  EXPECT_EQ(out, bytes + std::string("\0end", 4));
  // An empty file is a success that clears the output, whereas the failures below leave the
  // previous text; the return value is what tells the cases apart.
  ASSERT_TRUE(ReadFileToString(temp_.Wide("empty.bin").c_str(), out));
  EXPECT_EQ(out, "");

  out = "previous";
  EXPECT_FALSE(ReadFileToString(temp_.Wide("dir").c_str(), out));
  EXPECT_FALSE(ReadFileToString(temp_.Wide("missing").c_str(), out));
  EXPECT_FALSE(ReadFileToString(nullptr, out));
  EXPECT_EQ(out, "previous");
}

TEST_F(Files, PathAndDirectorySizes) {
  std::filesystem::create_directories(temp_.Native("tree/a/b"));
  std::filesystem::create_directory(temp_.Native("empty"));
  WriteBytes(temp_.Native("tree/one.bin"), std::string(10, 'x'));
  WriteBytes(temp_.Native("tree/a/two.bin"), std::string(200, 'x'));
  // The files lie at three depths and sum to 10 + 200 + 3000 + 4 = 3214. The last one also has a
  // name outside ASCII, which must survive the path conversion to be counted.
  WriteBytes(temp_.Native("tree/a/b/three.bin"), std::string(3000, 'x'));
  WriteBytes(temp_.Native("tree/a/b/名字.bin"), std::string(4, 'x'));

  EXPECT_EQ(GetDirectorySize(temp_.Wide("empty").c_str()), 0u);
  EXPECT_EQ(GetDirectorySize(temp_.Wide("tree").c_str()), 3214u);
  EXPECT_EQ(GetDirectorySize(temp_.Wide("missing").c_str()), 0u);
  EXPECT_EQ(GetDirectorySize(nullptr), 0u);

  // The 7 marks an untouched output: a missing or null path must leave it. A folder is different,
  // for its size is stored although the answer is false, so false alone does not mean that size is
  // unchanged.
  uint64_t size = 7;
  EXPECT_TRUE(GetPathSize(temp_.Wide("tree/a/two.bin").c_str(), &size));
  EXPECT_EQ(size, 200u);
  EXPECT_FALSE(GetPathSize(temp_.Wide("tree").c_str(), &size));  // a folder: size, answer false
  EXPECT_EQ(size, 3214u);
  size = 7;
  EXPECT_FALSE(GetPathSize(temp_.Wide("missing").c_str(), &size));
  EXPECT_FALSE(GetPathSize(nullptr, &size));
  EXPECT_EQ(size, 7u);
}

TEST_F(Files, DirectorySizeCountsLinkedFilesAndEndsAtLinkLoops) {
  std::filesystem::create_directories(temp_.Native("tree/sub"));
  WriteBytes(temp_.Native("tree/sub/file.bin"), std::string(5, 'x'));
  WriteBytes(temp_.Native("outside.bin"), std::string(40, 'x'));
  // Both links lead from inside the tree back to its root. With two of them, a walk that followed
  // links would double its paths at each level instead of merely going round, so it must not enter
  // them again.
  std::filesystem::create_directory_symlink(temp_.Native("tree"), temp_.Native("tree/sub/up"));
  std::filesystem::create_directory_symlink(temp_.Native("tree"), temp_.Native("tree/sub/up2"));
  std::filesystem::create_symlink(temp_.Native("outside.bin"), temp_.Native("tree/link.bin"));
  std::filesystem::create_symlink(temp_.Native("nowhere"), temp_.Native("tree/dangling"));
  // The 5 bytes of file.bin count once despite the loops, link.bin adds the 40 bytes of its
  // target, and the dangling link adds nothing and does not stop the walk.
  EXPECT_EQ(GetDirectorySize(temp_.Wide("tree").c_str()), 45u);
}

}  // namespace
