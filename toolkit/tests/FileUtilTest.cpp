// File utilities: folders with parents, deletion and its refusals, existence, UTF-8
// detection, and the exact bytes of text files in each mode.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/control/Win32Control.h"
#include "platform/win32/testing/TempFolder.h"
#include "toolkit/FileUtil.h"
#include "win32/WinError.h"
#include "win32/WinShell.h"

namespace {

using kel::win32::testing::ReadBytes;
using kel::win32::testing::TempFolder;
using kel::win32::testing::WriteBytes;

// Builds wide text from numbers, one unit for each value, so a surrogate pair stays two separate
// units and no character depends on how the source file is encoded.
std::wstring Units(std::initializer_list<unsigned> units) {
  std::wstring out;
  for (unsigned u : units)
    out.push_back(static_cast<wchar_t>(u));
  return out;
}

class FileUtil : public ::testing::Test {
 protected:
  // Sets the ANSI code page to 936 after each test, so a page chosen by one test does not carry
  // over to the next. The mode 3 cases expect GBK bytes.
  void TearDown() override { ASSERT_TRUE(kel::win32::SetAnsiCodePage(936)); }
  // Only the named entries are in the temporary folder (no sibling left behind).
  std::vector<std::string> Entries() {
    std::vector<std::string> names;
    // Lists the direct entries only; what lies inside a subfolder is not seen. The order of a
    // directory iterator is unspecified, hence the sort before names are compared.
    for (const auto& entry : std::filesystem::directory_iterator(temp_.path()))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  TempFolder temp_;
};

TEST_F(FileUtil, CreateDirectoryRecursiveCreatesEveryMissingLevel) {
  // Paths from Wide go to the functions under test and those from Native to the standard library
  // and POSIX calls, so each result is checked by other means than the code that produced it.
  const std::wstring path = temp_.Wide("one/two/three");
  EXPECT_TRUE(CreateDirectoryRecursive(path.c_str()));
  EXPECT_TRUE(std::filesystem::is_directory(temp_.Native("one/two/three")));
  // Existing folder, and a path ending in a separator.
  EXPECT_TRUE(CreateDirectoryRecursive(path.c_str()));
  EXPECT_TRUE(CreateDirectoryRecursive(temp_.Wide("four/five/").c_str()));
  EXPECT_TRUE(std::filesystem::is_directory(temp_.Native("four/five")));
}

TEST_F(FileUtil, CreateDirectoryRecursiveIsFalseWhenAFileIsInTheWay) {
  WriteBytes(temp_.Native("file"), "keep");
  // The file stands first at the last level and then in the middle of the path. Neither may be
  // answered as an existing folder, and its contents must stay.
  EXPECT_FALSE(CreateDirectoryRecursive(temp_.Wide("file").c_str()));
  EXPECT_FALSE(CreateDirectoryRecursive(temp_.Wide("file/below").c_str()));
  EXPECT_EQ("keep", ReadBytes(temp_.Native("file")));
  EXPECT_FALSE(CreateDirectoryRecursive(nullptr));
  EXPECT_FALSE(CreateDirectoryRecursive(L""));
}

TEST_F(FileUtil, DeletePathRemovesAFolderWithItsContents) {
  std::filesystem::create_directories(temp_.Native("cache/a/b"));
  WriteBytes(temp_.Native("cache/a/b/x.dat"), "x");
  WriteBytes(temp_.Native("single.dat"), "x");
  EXPECT_TRUE(DeletePath(temp_.Wide("cache").c_str()));
  EXPECT_TRUE(DeletePath(temp_.Wide("single.dat").c_str()));
  EXPECT_TRUE(Entries().empty());
  // Deleting what is already gone is a failure, not a silent success.
  EXPECT_FALSE(DeletePath(temp_.Wide("cache").c_str()));
}

TEST_F(FileUtil, DeletePathRefusesUnsafePathsAndTouchesNothing) {
  std::filesystem::create_directories(temp_.Native("d/e"));
  WriteBytes(temp_.Native("d/e/f.txt"), "x");
  // A path of 260 units that exists is refused; one of 259 is accepted.
  const size_t base = temp_.path().size() + 1;
  const std::string name260(260 - base, 'n');
  const std::string name259(259 - base, 'm');
  WriteBytes(temp_.Native(name260), "x");
  WriteBytes(temp_.Native(name259), "x");
  // The rows are patterns with wildcards, relative paths, bare roots, paths with a ".." part and
  // the path that is too long. Several of them, such as "d/../d", lead to a folder that exists, so
  // the refusal comes from the form of the path and not from a missing target.
  const std::wstring refused[] = {
      temp_.Wide("d/*"),
      temp_.Wide("d/e/f.tx?"),
      L"d/e",
      L"./d",
      L"/",
      L"//",
      temp_.Wide("d/e/.."),
      temp_.Wide("d/../d"),
      temp_.Wide(name260),
  };
  for (const std::wstring& path : refused)
    EXPECT_FALSE(DeletePath(path.c_str())) << path.size();
  EXPECT_FALSE(DeletePath(nullptr));
  EXPECT_FALSE(DeletePath(L""));
  // The file at the bottom of the tree is checked because a partial deletion would reach it first,
  // even if the folders above it remained.
  EXPECT_TRUE(std::filesystem::exists(temp_.Native("d/e/f.txt")));
  EXPECT_TRUE(std::filesystem::exists(temp_.Native(name260)));
  EXPECT_TRUE(DeletePath(temp_.Wide(name259).c_str()));
  EXPECT_FALSE(std::filesystem::exists(temp_.Native(name259)));
}

TEST_F(FileUtil, FileExistsOnlyForFiles) {
  // The file is empty on purpose: existence does not depend on contents.
  WriteBytes(temp_.Native("f"), "");
  EXPECT_TRUE(FileExists(temp_.Wide("f").c_str()));
  EXPECT_FALSE(FileExists(temp_.Wide("").c_str()));
  EXPECT_FALSE(FileExists(temp_.Wide("missing").c_str()));
  EXPECT_FALSE(FileExists(nullptr));
}

TEST(IsUtf8Text, CountsContinuationBytesAndNeedsOneMultiByteSequence) {
  struct Case {
    std::string bytes;
    bool utf8;
  };
  // The leading one bits of the first byte tell how many continuation bytes (0x80 to 0xBF) must
  // follow: 0xE4 needs two, 0xF8 four, 0xFF seven. In the GBK row 0xD6 needs one, and 0xD0 is not
  // one. Some literals are split because a hex escape takes in every hex digit after it, so "\xAD"
  // followed by "cd" in one literal would be a single escape.
  const Case cases[] = {
      {"plain ascii", false},
      {"\xE4\xB8\xAD", true},
      {"\xE4\xB8", false},  // cut short
      {"ab\xE4\xB8\xAD"
       "cd",
       true},
      {"\x80", false},  // continuation byte as a lead
      {"\xE4"
       "A\xAD",
       false},                                     // ASCII where a continuation belongs
      {"\xC0\xAF", true},                          // overlong form: leads are not examined further
      {"\xED\xA0\x80", true},                      // surrogate code point, likewise
      {"\xF8\x80\x80\x80\x80", true},              // a lead of count 4
      {"\xFF\x80\x80\x80\x80\x80\x80\x80", true},  // 0xFF needs seven
      {"\xFF\x80\x80\x80\x80\x80\x80", false},
      {"\xD6\xD0\xCE\xC4", false},  // GBK
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.utf8, IsUtf8Text(c.bytes.data(), static_cast<int>(c.bytes.size()))) << c.bytes;
  // The count decides, not the bytes behind the pointer: zero and negative counts answer false
  // even for a valid sequence.
  EXPECT_FALSE(IsUtf8Text("\xE4\xB8\xAD", 0));
  EXPECT_FALSE(IsUtf8Text("\xE4\xB8\xAD", -1));
  EXPECT_FALSE(IsUtf8Text(nullptr, 3));
}

// The modes for writing are 1 for UTF-16 little-endian, 2 for UTF-8 and 3 for the ANSI code page.
struct WriteCase {
  const char* what;
  std::wstring text;
  int mode;
  std::string bytes;
};

// GoogleTest finds this by argument-dependent lookup and prints the label for a parameter; without
// it the struct would be shown as raw bytes.
void PrintTo(const WriteCase& c, std::ostream* os) {
  *os << c.what;
}

// FileUtil is already a test fixture, so only the parameter interface is added here. TestWithParam
// would bring in a second Test base.
class WriteTextFileBytes : public FileUtil, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(WriteTextFileBytes, WritesExactlyTheseBytes) {
  const std::wstring path = temp_.Wide("out.txt");
  ASSERT_TRUE(WriteTextFile(path.c_str(), GetParam().text, GetParam().mode)) << GetParam().what;
  EXPECT_EQ(GetParam().bytes, ReadBytes(temp_.Native("out.txt"))) << GetParam().what;
  // The output must be the only entry, which shows that no temporary sibling outlives a successful
  // write.
  EXPECT_EQ(std::vector<std::string>{"out.txt"}, Entries());
}

// In mode 2 the mark is expected only for text of at least three UTF-8 bytes: "ab" stays bare,
// while one CJK character gets it. Text that starts with U+FEFF does not get a second mark, and
// U+F000, whose encoding also begins with 0xEF, is expected without one. Mode 1 writes the mark
// even for empty text, and each unit low byte first, so 0xD83D becomes 3D D8. Mode 3 has no mark
// and puts '?' for a character the code page lacks. Byte strings holding zeros carry an explicit
// length, since the literal alone would end at the first zero.
INSTANTIATE_TEST_SUITE_P(
    Table,
    WriteTextFileBytes,
    ::testing::Values(
        WriteCase{"utf8 with mark", L"abc", 2,
                  "\xEF\xBB\xBF"
                  "abc"},
        WriteCase{"utf8 under three bytes", L"ab", 2, "ab"},
        WriteCase{"utf8 one CJK char", Units({0x4E2D}), 2, "\xEF\xBB\xBF\xE4\xB8\xAD"},
        WriteCase{"utf8 text starting with U+FEFF", Units({0xFEFF, 'x'}), 2, "\xEF\xBB\xBFx"},
        WriteCase{"utf8 first char in U+F000..", Units({0xF000, 'y'}), 2, "\xEF\x80\x80y"},
        WriteCase{"utf8 empty", L"", 2, ""},
        WriteCase{"utf16 with mark", L"ab", 1,
                  std::string("\xFF\xFE"
                              "a\0b\0",
                              6)},
        WriteCase{"utf16 mark once", Units({0xFEFF, 'a'}), 1,
                  std::string("\xFF\xFE"
                              "a\0",
                              4)},
        WriteCase{"utf16 pair", Units({0xD83D, 0xDE00}), 1,
                  std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6)},
        WriteCase{"utf16 empty", L"", 1, "\xFF\xFE"},
        WriteCase{"ansi", Units({0x4E2D, 0x6587, '!'}), 3, "\xD6\xD0\xCE\xC4!"},
        WriteCase{"ansi unencodable", Units({'a', 0x0E01}), 3, "a?"}));

// Reading takes the same modes 1 to 3 and also mode 0, which works out the encoding from the
// bytes.
struct ReadCase {
  const char* what;
  std::string bytes;
  int mode;
  std::wstring text;
};

void PrintTo(const ReadCase& c, std::ostream* os) {
  *os << c.what;
}

class ReadTextFileText : public FileUtil, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ReadTextFileText, DecodesTheBytes) {
  WriteBytes(temp_.Native("in.txt"), GetParam().bytes);
  // The earlier contents make the empty-file rows meaningful: a successful read has to replace the
  // text even when there is nothing to put in it.
  std::wstring text = L"previous";
  EXPECT_EQ(0, ReadTextFile(temp_.Wide("in.txt").c_str(), text, GetParam().mode))
      << GetParam().what;
  EXPECT_EQ(GetParam().text, text) << GetParam().what;
}

// Mode 0 goes by a mark first, then takes text with valid multi-byte sequences as UTF-8, and
// otherwise falls back to the code page, as the GBK row shows. Bytes FE FF also select UTF-16 but
// are not swapped: FE FF 00 61 reads as 0xFFFE, 0x6100. An odd last byte of UTF-16 is dropped, and
// a cut-off UTF-8 sequence becomes one U+FFFD. In each encoding the text ends at the first zero
// character, which for UTF-16 means a zero unit, not a zero byte.
INSTANTIATE_TEST_SUITE_P(
    Table,
    ReadTextFileText,
    ::testing::Values(ReadCase{"empty, mode 0", "", 0, L""},
                      ReadCase{"empty, mode 1", "", 1, L""},
                      ReadCase{"empty, mode 2", "", 2, L""},
                      ReadCase{"empty, mode 3", "", 3, L""},
                      ReadCase{"utf8 mark, mode 0",
                               "\xEF\xBB\xBF"
                               "a",
                               0, L"a"},
                      ReadCase{"utf8 mark, mode 2",
                               "\xEF\xBB\xBF"
                               "a",
                               2, L"a"},
                      ReadCase{"utf8 mark, mode 3 keeps it",
                               "\xEF\xBB\xBF"
                               "a",
                               3, Units({0xFEFF, 'a'})},
                      ReadCase{"only the mark", "\xEF\xBB\xBF", 2, L""},
                      ReadCase{"half a mark", "\xEF\xBB", 2, Units({0xFFFD})},
                      ReadCase{"utf16 mark, mode 0",
                               std::string("\xFF\xFE"
                                           "a\0",
                                           4),
                               0, L"a"},
                      ReadCase{"utf16 without mark", std::string("a\0b\0", 4), 1, L"ab"},
                      ReadCase{"FE first is little-endian too", std::string("\xFE\xFF\0a", 4), 0,
                               Units({0xFFFE, 0x6100})},
                      ReadCase{"utf16 odd size",
                               std::string("\xFF\xFE"
                                           "a\0b",
                                           5),
                               1, L"ab"},
                      ReadCase{"ascii, mode 0", "abc", 0, L"abc"},
                      ReadCase{"utf8 without mark, mode 0", "\xE4\xB8\xAD", 0, Units({0x4E2D})},
                      ReadCase{"gbk, mode 0", "\xD6\xD0\xCE\xC4", 0, Units({0x4E2D, 0x6587})},
                      ReadCase{"gbk, mode 3", "\xD6\xD0\xCE\xC4", 3, Units({0x4E2D, 0x6587})},
                      ReadCase{"zero byte cuts utf8", std::string("ab\0cd", 5), 2, L"ab"},
                      ReadCase{"zero unit cuts utf16", std::string("a\0\0\0b\0", 6), 1, L"a"},
                      ReadCase{"zero byte cuts ansi", std::string("\xD6\xD0\0\xCE\xC4", 5), 3,
                               Units({0x4E2D})}));

TEST_F(FileUtil, WrittenTextReadsBackInTheModesThatAcceptIt) {
  // The text mixes ASCII, CJK, a fullwidth letter and a surrogate pair. Code page 936 cannot hold
  // the pair, so mode 3 gets a simpler text below.
  const std::wstring text = Units({'Q', 0x4E2D, 0x6587, 0xFF21, 0xD83D, 0xDE00, '\n'});
  const std::wstring path = temp_.Wide("round.txt");
  struct Case {
    int writeMode;
    int readMode;
  };
  // Both write modes here leave a mark, and that is what lets read mode 0 choose correctly between
  // them.
  for (const Case& c : {Case{2, 0}, Case{2, 2}, Case{1, 0}, Case{1, 1}}) {
    ASSERT_TRUE(WriteTextFile(path.c_str(), text, c.writeMode));
    std::wstring read;
    ASSERT_EQ(0, ReadTextFile(path.c_str(), read, c.readMode));
    EXPECT_EQ(text, read) << c.writeMode << " " << c.readMode;
  }
  const std::wstring chinese = Units({0x4E2D, 0x6587, ' ', 'a'});
  ASSERT_TRUE(WriteTextFile(path.c_str(), chinese, 3));
  std::wstring read;
  // No mark was written this time. The bytes begin D6 D0, which is not valid UTF-8, so mode 0
  // arrives at the code page.
  ASSERT_EQ(0, ReadTextFile(path.c_str(), read, 0));
  EXPECT_EQ(chinese, read);
}

TEST_F(FileUtil, EmbeddedZeroCutsTheTextOnReading) {
  // The explicit length of 5 keeps the zero and "cd" in the string; built from the pointer alone
  // it would end after "ab".
  const std::wstring text(L"ab\0cd", 5);
  const std::wstring path = temp_.Wide("zero.txt");
  for (int mode : {1, 2, 3}) {
    ASSERT_TRUE(WriteTextFile(path.c_str(), text, mode));
    std::wstring read;
    ASSERT_EQ(0, ReadTextFile(path.c_str(), read, mode));
    EXPECT_EQ(L"ab", read) << mode;
  }
  // The bytes themselves are read whole; an empty file gives none.
  WriteBytes(temp_.Native("zero.bin"), std::string("\xEF\xBB\xBF"
                                                   "ab\0cd",
                                                   8));
  // Old contents are put in first so that a successful read must replace them. The same string is
  // reused for the empty file, which has to clear it.
  std::string bytes = "stale";
  ASSERT_EQ(0, ReadFileBytes(temp_.Wide("zero.bin").c_str(), bytes));
  // Three bytes of mark and five of text: unlike ReadTextFile, this function keeps the mark and
  // does not stop at the zero.
  EXPECT_EQ(std::string("\xEF\xBB\xBF"
                        "ab\0cd",
                        8),
            bytes);
  WriteBytes(temp_.Native("empty.bin"), "");
  ASSERT_EQ(0, ReadFileBytes(temp_.Wide("empty.bin").c_str(), bytes));
  EXPECT_EQ("", bytes);
}

TEST_F(FileUtil, BadModeAnswersWithoutTouchingTheFile) {
  WriteBytes(temp_.Native("keep.txt"), "old contents");
  const std::wstring path = temp_.Wide("keep.txt");
  // Mode 0 is refused for writing, since detecting an encoding has a meaning only when reading.
  for (int mode : {0, 4, 7, -1})
    EXPECT_FALSE(WriteTextFile(path.c_str(), L"new", mode)) << mode;
  EXPECT_EQ("old contents", ReadBytes(temp_.Native("keep.txt")));
  // A refused mode must not create a file either, which the entry list confirms.
  EXPECT_FALSE(WriteTextFile(temp_.Wide("other.txt").c_str(), L"new", 0));
  EXPECT_EQ(std::vector<std::string>{"keep.txt"}, Entries());

  std::wstring text = L"unchanged";
  // A bad mode answers 1, distinct both from 0 for success and from the negative HRESULT values of
  // failed reads.
  EXPECT_EQ(1, ReadTextFile(path.c_str(), text, 7));
  EXPECT_EQ(1, ReadTextFile(path.c_str(), text, -1));
  EXPECT_EQ(L"unchanged", text);
}

TEST_F(FileUtil, FailedReadsAnswerTheSystemErrorAndLeaveTheText) {
  std::filesystem::create_directory(temp_.Native("folder"));
  struct Case {
    const char* what;
    const wchar_t* path;
    int status;
  };
  // The table holds bare pointers, so these strings need names that outlive the loop.
  const std::wstring missing = temp_.Wide("missing.txt");
  const std::wstring missingFolder = temp_.Wide("nofolder/x.txt");
  const std::wstring folder = temp_.Wide("folder");
  // The values are HRESULTs that wrap a Win32 error in their low 16 bits: 2 is file not found, 3
  // path not found and 5 access denied. They exceed the positive int range, hence the casts.
  for (const Case& c : {Case{"missing file", missing.c_str(), static_cast<int>(0x80070002)},
                        Case{"missing folder", missingFolder.c_str(), static_cast<int>(0x80070003)},
                        Case{"a folder", folder.c_str(), static_cast<int>(0x80070005)},
                        Case{"null path", nullptr, static_cast<int>(E_INVALIDARG)}}) {
    std::wstring text = L"unchanged";
    EXPECT_EQ(c.status, ReadTextFile(c.path, text, 2)) << c.what;
    EXPECT_EQ(L"unchanged", text) << c.what;
    std::string bytes = "unchanged";
    EXPECT_EQ(c.status, ReadFileBytes(c.path, bytes)) << c.what;
    EXPECT_EQ("unchanged", bytes) << c.what;
  }
}

TEST_F(FileUtil, AbsurdlyLargeFileIsRefusedUnread) {
  const std::string path = temp_.Native("huge.txt");
  WriteBytes(path, "");
  // truncate extends the file without writing any data, so a file one byte over the limit can be
  // made without supplying its contents.
  ASSERT_EQ(0, truncate(path.c_str(), kMaxTextFileSize + 1));
  std::wstring text = L"unchanged";
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE),
            ReadTextFile(temp_.Wide("huge.txt").c_str(), text, 0));
  EXPECT_EQ(L"unchanged", text);
  // A size whose low 32 bits are small must not be taken for that size.
  ASSERT_EQ(0, truncate(path.c_str(), (int64_t{1} << 32) + 2));
  // 2^32 + 2 cut to 32 bits is 2, which would pass a size check and give a two-byte text.
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE),
            ReadTextFile(temp_.Wide("huge.txt").c_str(), text, 0));
  EXPECT_EQ(L"unchanged", text);
  std::string bytes = "unchanged";
  // Reading raw bytes is held to the same size limit as reading text.
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE),
            ReadFileBytes(temp_.Wide("huge.txt").c_str(), bytes));
  EXPECT_EQ("unchanged", bytes);
}

TEST_F(FileUtil, FailedWriteKeepsWhatWasThereAndLeavesNoSibling) {
  std::filesystem::create_directories(temp_.Native("folder/inner"));
  // The three failures are a folder as the target, a parent folder that does not exist and a null
  // path.
  EXPECT_FALSE(WriteTextFile(temp_.Wide("folder").c_str(), L"text", 2));
  EXPECT_TRUE(std::filesystem::is_directory(temp_.Native("folder/inner")));
  EXPECT_FALSE(WriteTextFile(temp_.Wide("nofolder/x.txt").c_str(), L"text", 2));
  EXPECT_FALSE(WriteTextFile(nullptr, L"text", 2));
  // This covers two things: no temporary file stays behind after a failure, and the missing parent
  // was not created on the way.
  EXPECT_EQ(std::vector<std::string>{"folder"}, Entries());
}

TEST_F(FileUtil, WriteReplacesAnExistingFileWhole) {
  // The old contents are far longer than the eight new bytes, so a tail left by overwriting in
  // place would show.
  WriteBytes(temp_.Native("list.dat"), std::string(100000, 'o'));
  ASSERT_TRUE(WriteTextFile(temp_.Wide("list.dat").c_str(), L"short", 2));
  EXPECT_EQ(
      "\xEF\xBB\xBF"
      "short",
      ReadBytes(temp_.Native("list.dat")));
  EXPECT_EQ(std::vector<std::string>{"list.dat"}, Entries());
}

TEST_F(FileUtil, ReadersSeeOnlyWholeTextsWhileTwoWritersReplaceTheFile) {
  const std::wstring path = temp_.Wide("shared.dat");
  // The two texts differ in letter and in length, so a mixture shows in the characters and a
  // partly written file in the size.
  const std::wstring first(20000, L'a');
  const std::wstring second(30000, L'b');
  // The file has to exist before the threads start; otherwise the reader's first read could fail
  // with file not found.
  ASSERT_TRUE(WriteTextFile(path.c_str(), first, 2));
  std::atomic<bool> done{false};
  auto writer = [&](const std::wstring& text) {
    for (int i = 0; i < 40; ++i)
      EXPECT_TRUE(WriteTextFile(path.c_str(), text, 2));
  };
  std::thread a(writer, first);
  std::thread b(writer, second);
  std::thread reader([&] {
    while (!done) {
      std::wstring text;
      // A failed ASSERT inside the lambda returns from the lambda alone, so it ends the reader
      // while the writers go on and can still be joined.
      ASSERT_EQ(0, ReadTextFile(path.c_str(), text, 2));
      ASSERT_TRUE(text == first || text == second) << text.size();
    }
  });
  a.join();
  b.join();
  // Set only after both writers are joined, so the reader can keep reading for as long as
  // replacements are going on.
  done = true;
  reader.join();
  EXPECT_EQ(std::vector<std::string>{"shared.dat"}, Entries());
}

TEST_F(FileUtil, WritesAFileWhoseNameIsAsLongAsTheFileSystemAllows) {
  // 255 bytes is the usual limit for one name on Linux file systems. A temporary name made by
  // adding something to the target's name would exceed it, so this write works only if the
  // sibling's name does not grow with the target's.
  const std::string name(255, 'n');
  ASSERT_TRUE(WriteTextFile(temp_.Wide(name).c_str(), L"abc", 2));
  EXPECT_EQ(
      "\xEF\xBB\xBF"
      "abc",
      ReadBytes(temp_.Native(name)));
}

// Permissions, links and leftovers of the replacing write, under a known umask.
class FileUtilReplace : public FileUtil {
 protected:
  // The mask belongs to the whole process, so the old value is kept and put back in TearDown.
  void SetUp() override { oldMask_ = umask(022); }
  void TearDown() override {
    umask(oldMask_);
    // This override hides the base version, so it has to be called explicitly or the code page
    // would not be reset.
    FileUtil::TearDown();
  }
  mode_t ModeOf(const std::string& relative) {
    struct stat st;
    // lstat reports on the entry itself, so for a symbolic link it would give the link's own mode
    // and not its target's. The mask below drops the file type bits and keeps the permissions.
    EXPECT_EQ(0, lstat(temp_.Native(relative).c_str(), &st)) << relative;
    return st.st_mode & 07777;
  }
  // Sets the last write time of an entry to `secondsAgo` before now.
  void Age(const std::string& relative, int secondsAgo) {
    struct timespec times[2];
    clock_gettime(CLOCK_REALTIME, &times[0]);
    // The first element is the access time and the second the modification time; both get the same
    // value. A link would be aged itself, not the file it leads to.
    times[0].tv_sec -= secondsAgo;
    times[1] = times[0];
    ASSERT_EQ(0, utimensat(AT_FDCWD, temp_.Native(relative).c_str(), times, AT_SYMLINK_NOFOLLOW));
  }
  mode_t oldMask_ = 0;
};

TEST_F(FileUtilReplace, WriteKeepsTheFilesPermissionsAndMakesNewFilesPrivate) {
  // A new file gets 0600, so the group bit of 0640 and the other bit of 0604 survive only if the
  // old file's mode is carried over to its replacement.
  for (mode_t mode : {0600, 0640, 0604}) {
    WriteBytes(temp_.Native("list.dat"), "old");
    // The mode is set with chmod because that, unlike the mode given when a file is created, is
    // not filtered by the umask.
    ASSERT_EQ(0, chmod(temp_.Native("list.dat").c_str(), mode));
    ASSERT_TRUE(WriteTextFile(temp_.Wide("list.dat").c_str(), L"new", 2));
    EXPECT_EQ(mode, ModeOf("list.dat")) << std::oct << mode;
  }
  ASSERT_TRUE(WriteTextFile(temp_.Wide("fresh.dat").c_str(), L"new", 2));
  // With a mask of 022 an ordinary creation with 0666 would give 0644, so 0600 must come from the
  // writer itself.
  EXPECT_EQ(0600u, ModeOf("fresh.dat"));
  EXPECT_EQ((std::vector<std::string>{"fresh.dat", "list.dat"}), Entries());
}

TEST_F(FileUtilReplace, WriteThroughALinkReplacesTheFileItLeadsToAndKeepsTheLink) {
  std::filesystem::create_directory(temp_.Native("store"));
  WriteBytes(temp_.Native("store/list.dat"), "old");
  ASSERT_EQ(0, chmod(temp_.Native("store/list.dat").c_str(), 0640));
  // The link's target is relative, so it has to be resolved from the folder that holds the link
  // and not from the working directory.
  std::filesystem::create_symlink("store/list.dat", temp_.Native("list.dat"));
  ASSERT_TRUE(WriteTextFile(temp_.Wide("list.dat").c_str(), L"abc", 2));
  // Renaming a new file onto the link's own path would replace the link with a plain file and
  // leave the old text in the store folder.
  EXPECT_TRUE(std::filesystem::is_symlink(temp_.Native("list.dat")));
  EXPECT_EQ(
      "\xEF\xBB\xBF"
      "abc",
      ReadBytes(temp_.Native("store/list.dat")));
  EXPECT_EQ(0640u, ModeOf("store/list.dat"));
  EXPECT_EQ((std::vector<std::string>{"list.dat", "store"}), Entries());

  // A link that leads nowhere is refused and stays as it is.
  std::filesystem::create_symlink("store/missing.dat", temp_.Native("dangling.dat"));
  EXPECT_FALSE(WriteTextFile(temp_.Wide("dangling.dat").c_str(), L"abc", 2));
  EXPECT_TRUE(std::filesystem::is_symlink(temp_.Native("dangling.dat")));
  // Refusing the write also means that the file the link names is not created.
  EXPECT_FALSE(std::filesystem::exists(temp_.Native("store/missing.dat")));
  EXPECT_EQ((std::vector<std::string>{"dangling.dat", "list.dat", "store"}), Entries());
}

TEST_F(FileUtilReplace, WriteRemovesOnlyStaleLeftoversOfItsOwnKind) {
  struct Leftover {
    const char* name;
    int secondsAgo;
    bool removed;
  };
  // A leftover is removed only if its whole name is ".~", 16 lower-case hex digits and ".tmp", and
  // it is old enough: two hours is, 60 seconds is not. The other rows each break the name in one
  // place, by a suffix, a prefix, a missing digit or a 'g', and are old enough that only the name
  // can save them.
  const Leftover leftovers[] = {
      {".~0123456789abcdef.tmp", 2 * 3600, true},   // a writer killed two hours ago
      {".~fedcba9876543210.tmp", 3 * 86400, true},  // and one three days ago
      {".~00000000000000aa.tmp", 60, false},        // a writer that may still run
      {".~0123456789ABCDEF.tmp", 2 * 3600, false},  // upper case: not a name it makes
      {".~0123456789abcde.tmp", 2 * 3600, false},   // a digit short
      {".~0123456789abcdef.tmp.bak", 2 * 3600, false}, {"x.~0123456789abcdef.tmp", 2 * 3600, false},
      {".~0123456789abcdeg.tmp", 2 * 3600, false},     {"notes.tmp", 2 * 3600, false},
  };
  for (const Leftover& l : leftovers) {
    WriteBytes(temp_.Native(l.name), std::string(1000, 'x'));
    // The age is set after the contents, since writing would move the modification time back to
    // now.
    Age(l.name, l.secondsAgo);
  }
  // A folder of that shape is never removed.
  std::filesystem::create_directory(temp_.Native(".~1111111111111111.tmp"));
  Age(".~1111111111111111.tmp", 2 * 3600);

  // There is no separate cleanup call: writing any file into the folder is what clears the stale
  // leftovers beside it.
  ASSERT_TRUE(WriteTextFile(temp_.Wide("list.dat").c_str(), L"abc", 2));
  for (const Leftover& l : leftovers)
    EXPECT_EQ(l.removed, !std::filesystem::exists(temp_.Native(l.name))) << l.name;
  // The folder has a matching name and a sufficient age, so its type is all that keeps it.
  EXPECT_TRUE(std::filesystem::is_directory(temp_.Native(".~1111111111111111.tmp")));
  EXPECT_TRUE(std::filesystem::exists(temp_.Native("list.dat")));
}

}  // namespace
