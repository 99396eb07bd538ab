// The chat bodies' files in the temporary folder: names that may not leave it, and
// thumbnails stored once, whole.
#include <string>
#include <thread>
#include <vector>

#include "ChatBodyTestKit.h"
#include "messaging/content/msg_parsers/ChatMediaFiles.h"
#include "platform/winuser/testing/TestPictures.h"
#include "toolkit/TextConv.h"

namespace {

using rcs::msg::ChatTempPath;
using rcs::msg::ChatThumbnailPath;
using rcs::msg::PictureSize;
using rcs::msg::StoreThumbnailOnce;

class ChatMediaFilesTest : public contenttest::ChatBodyTest {};

TEST_F(ChatMediaFilesTest, NamesFromBodiesStayInTheTemporaryFolder) {
  // "..." is an ordinary name here, unlike "." and "..". The name with the delete character is
  // split into two literals because b is a hex digit and would otherwise become part of the
  // escape.
  struct Case {
    std::string name;
    bool accepted;
  } cases[] = {
      {"abc", true},
      {"a.b", true},
      {"中文", true},
      {"...", true},
      {"", false},
      {".", false},
      {"..", false},
      {"../x", false},
      {"a/b", false},
      {"a\\b", false},
      {"c:x", false},
      {"a\tb", false},
      {"a\x7f"
       "b",
       false},
      {std::string("a\0b", 3), false},
  };
  // A refused name shows as an empty path, and both path functions have to agree on which names
  // they refuse.
  for (const Case& c : cases) {
    const std::wstring gif = ChatTempPath(c.name, L".gif");
    const std::wstring thumb = ChatThumbnailPath(c.name);
    EXPECT_EQ(!gif.empty(), c.accepted) << c.name;
    EXPECT_EQ(!thumb.empty(), c.accepted) << c.name;
    if (c.accepted) {
      // The extension is added to the whole name and does not replace an ending it already has:
      // "a.b" gives a.b.gif and a.b.thumb.
      EXPECT_EQ(WideToUtf8(gif.c_str()), Temp(c.name + ".gif"));
      EXPECT_EQ(WideToUtf8(thumb.c_str()), Temp(c.name + ".thumb"));
    }
  }
}

TEST_F(ChatMediaFilesTest, ThumbnailIsStoredOnceAndNeverReplaced) {
  // The length is given so that the zero byte in the middle counts; a store that stopped there
  // would keep 4 bytes of the 9.
  const std::string bytes("\x89PNG\0data", 9);
  EXPECT_TRUE(StoreThumbnailOnce("id1", bytes.data(), bytes.size()));
  EXPECT_EQ(Get(Temp("id1.thumb")), bytes);
  EXPECT_FALSE(StoreThumbnailOnce("id1", "other", 5));
  EXPECT_EQ(Get(Temp("id1.thumb")), bytes);

  for (const char* name : {"", "..", "../escape", "a/b"})
    EXPECT_FALSE(StoreThumbnailOnce(name, "x", 1)) << name;
  // The place "../escape" leads to when followed from the temporary folder.
  EXPECT_FALSE(std::filesystem::exists(data() + "escape.thumb"));
  EXPECT_FALSE(StoreThumbnailOnce("nobytes", nullptr, 3));

  // Nothing is left behind but the thumbnails themselves.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(Temp("")))
    names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"id1.thumb"});
}

// The size of a picture being sent comes from its header, whatever the file is called and
// however far into the file the header is.
TEST_F(ChatMediaFilesTest, PictureSizeComesFromTheHeader) {
  using kel::win32::testing::EncodeJpeg;
  using kel::win32::testing::EncodePng;
  using kel::win32::testing::PngHeader;
  using kel::win32::testing::TestPicture;
  const std::string jpeg = EncodeJpeg(TestPicture(24, 16), 80);
  // Two metadata segments of 64 KiB before the frame header.
  std::string metadata = jpeg.substr(0, 2);
  // The segment length 0xFFFF counts its own two bytes, which leaves 0xFFFD for the filler. With
  // the marker a segment takes 65537 bytes, so after the two start bytes the second one runs from
  // offset 65539 to 131076. The case cut at 100000 bytes therefore ends inside it, before the
  // frame header.
  for (int i = 0; i < 2; ++i)
    metadata += std::string("\xFF\xE1\xFF\xFF", 4) + std::string(0xFFFD, 'm');
  metadata += jpeg.substr(2);
  const struct {
    const char* name;
    std::string bytes;
    bool read;
    int32_t width;
    int32_t height;
  } cases[] = {
      {"png named .jpg", EncodePng(TestPicture(24, 16)), true, 24, 16},
      {"jpeg", jpeg, true, 24, 16},
      {"jpeg after 128 KiB of metadata", metadata, true, 24, 16},
      {"gif", kel::win32::testing::RedGif(), true, 1, 1},
      {"header over the pixel limit", PngHeader(8000, 6251), true, 8000, 6251},
      {"jpeg cut before its frame header", metadata.substr(0, 100000), false, 7, 7},
      {"no picture", "plain text", false, 7, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Put(Temp("size.jpg"), c.bytes);
    // No picture above measures 7, so finding 7 afterwards shows that a failed read left both
    // outputs alone.
    int32_t width = 7;
    int32_t height = 7;
    EXPECT_EQ(PictureSize(Utf8StringToWide(Temp("size.jpg")), &width, &height), c.read);
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(height, c.height);
  }
  int32_t width = 7;
  int32_t height = 7;
  EXPECT_FALSE(PictureSize(Utf8StringToWide(Temp("missing.jpg")), &width, &height));
}

// Writers racing for one name: exactly one wins and the file is one writer's whole bytes.
TEST_F(ChatMediaFilesTest, RacingWritersLeaveOneWholeThumbnail) {
  const int kWriters = 8;
  std::vector<std::string> contents;
  // Each writer has a letter of its own, 'a' to 'h', so a file mixed from two writers would match
  // none of the contents.
  for (int i = 0; i < kWriters; ++i)
    contents.push_back(std::string(4096, static_cast<char>('a' + i)));
  // Ints rather than bools: a vector of bool packs its elements into shared bytes, and threads
  // writing neighbouring ones would race.
  std::vector<int> won(kWriters, 0);
  std::vector<std::thread> threads;
  for (int i = 0; i < kWriters; ++i) {
    // The index is copied because the loop goes on changing it; the vectors are shared by
    // reference and outlive the threads, which are joined below.
    threads.emplace_back([&, i] {
      won[i] = StoreThumbnailOnce("race", contents[i].data(), contents[i].size()) ? 1 : 0;
    });
  }
  for (std::thread& t : threads)
    t.join();
  int winners = 0, winner = -1;
  for (int i = 0; i < kWriters; ++i) {
    winners += won[i];
    if (won[i])
      winner = i;
  }
  // Has to stop the test on failure, since winner is still -1 when nobody won and is used as an
  // index next.
  ASSERT_EQ(winners, 1);
  EXPECT_EQ(Get(Temp("race.thumb")), contents[static_cast<size_t>(winner)]);
}

}  // namespace
