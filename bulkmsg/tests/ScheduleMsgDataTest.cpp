// The list of scheduled messages: its operations, the pending map, its account file
// (document, packing, round trip, bad files) and its use from several threads.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "BulksendTestKit.h"
#include "bulkmsg/ScheduleMsgData.h"
#include "platform/host/control/HostControl.h"
#include "platform/testkit/HostFixture.h"
#include "toolkit/PackedText.h"
#include "toolkit/TextConv.h"
#include "toolkit/UserPath.h"

namespace {

constexpr char kUserId[] = "10001";  // the embedded settings' owner

using bulksendtest::ScheduleEntry;

// Compares field by field and returns one bool, so a failed check does not tell which field
// differs.
bool Same(const ScheduleMsgInfo& a, const ScheduleMsgInfo& b) {
  return a.uuid == b.uuid && a.scheduleId == b.scheduleId && a.status == b.status &&
         a.scheduleTimestamp == b.scheduleTimestamp && a.msgType == b.msgType;
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return "<none>";
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The parent folders may not exist yet, so they are made first. The stream is a temporary that
// closes at the end of its statement, so the bytes are written out before the caller goes on to
// load them.
void WriteBytes(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// The file's bytes for a text in the packed form.
std::string PackedFile(const std::string& text) {
  // The file starts with the UTF-8 byte order mark; the packed text follows, also as UTF-8.
  return "\xEF\xBB\xBF" + WideToUtf8(PackText(Utf8StringToWide(text)).c_str());
}

// What a file holds: "packed: <text>" for a packed text (the frame carries the time it
// was packed, so files are compared by what they unpack to), else "plain: <bytes>".
std::string FileContent(const std::string& path) {
  std::string bytes = ReadBytes(path);
  // Searching backwards from position 0 can only match at the start, so this is a prefix test. The
  // \x01 is the first character of the packed text itself, which is why only the three mark bytes
  // are cut off before unpacking.
  if (bytes.rfind("\xEF\xBB\xBF\x01", 0) != 0)
    return "plain: " + bytes;
  std::wstring text;
  if (!UnpackText(Utf8StringToWide(bytes.substr(3)), text))
    return "broken";
  return "packed: " + WideToUtf8(text.c_str());
}

// Walks one uuid through its life. Changing the status of a missing entry fails, while removing
// one succeeds, and setting the same uuid twice replaces every field but leaves the size at 1.
TEST(ScheduleMsgDataOps, SetFindRemoveAndStatusKeepOneEntryPerUuid) {
  ScheduleMsgData data;
  ScheduleMsgInfo out;
  EXPECT_FALSE(data.Find("u-1", out));
  EXPECT_FALSE(data.SetStatus("u-1", 2)) << "no entry to change";
  EXPECT_TRUE(data.Remove("u-1")) << "removing a missing entry is no error";

  EXPECT_TRUE(data.Set(ScheduleEntry("u-1", "1001", 12, 1766021400, 1)));
  EXPECT_TRUE(data.Set(ScheduleEntry("u-1", "1002", 11, 5, 0)));  // overwrites
  EXPECT_EQ(data.Size(), 1u);
  ASSERT_TRUE(data.Find("u-1", out));
  EXPECT_TRUE(Same(out, ScheduleEntry("u-1", "1002", 11, 5, 0)));

  EXPECT_TRUE(data.SetStatus("u-1", 2));
  ASSERT_TRUE(data.Find("u-1", out));
  EXPECT_EQ(out.status, 2);
  EXPECT_EQ(out.scheduleId, "1002") << "only the status changes";

  EXPECT_TRUE(data.Remove("u-1"));
  EXPECT_FALSE(data.Find("u-1", out));
  data.Set(ScheduleEntry("a", "1", 12));
  data.Set(ScheduleEntry("b", "2", 12));
  data.Clear();
  EXPECT_EQ(data.Size(), 0u);

  // A default entry has status -1, not 0, with the timestamp and type at 0.
  const ScheduleMsgInfo fresh;
  EXPECT_TRUE(Same(fresh, ScheduleEntry("", "", -1, 0, 0))) << "a new entry";
}

// The result maps schedule id to uuid. Entries are visited in uuid order, not in the order they
// were set: u-b is set before u-a, yet u-b is the one left for s-1 because it is visited last.
// Neighbouring statuses such as 2 and 13 are there to show that nothing else gets in.
TEST(ScheduleMsgDataOps, CollectPendingTakesStatus11And12InUuidOrder) {
  ScheduleMsgData data;
  for (const ScheduleMsgInfo& entry : {
           ScheduleEntry("u-b", "s-1", 12),
           ScheduleEntry("u-a", "s-1", 11),  // the same schedule id: the later uuid wins
           ScheduleEntry("u-c", "s-2", 2),
           ScheduleEntry("u-d", "s-3", 1),
           ScheduleEntry("u-e", "s-4", -1),
           ScheduleEntry("u-f", "s-5", 11),
           ScheduleEntry("u-g", "s-6", 13),
       })
    data.Set(entry);
  // The stale pair must be gone afterwards, so the call replaces the map's content instead of
  // adding to it.
  std::map<std::string, std::string> pending = {{"stale", "x"}};
  EXPECT_TRUE(data.CollectPending(pending));
  const std::map<std::string, std::string> expected = {{"s-1", "u-b"}, {"s-5", "u-f"}};
  EXPECT_EQ(pending, expected);
}

class ScheduleMsgFileTest : public kelhost::HostFixture {
 protected:
  std::string FilePath() const {
    return WideToUtf8((GetAccountDataPath(kUserId) + ScheduleMsgData::FileName()).c_str());
  }
  // Taking the lines also empties the log, so each call returns only what was logged since the one
  // before.
  std::vector<std::string> LogTexts() {
    std::vector<std::string> texts;
    for (const kelhost::LogLine& line : kelhost::TakeLogLines())
      texts.push_back(line.text);
    return texts;
  }
};

// Entries are set in the order 2, 1, 3 but written sorted by uuid, which makes the document the
// same for the same content. Quotes, ampersands and angle brackets in ids must come back unchanged
// after escaping.
TEST_F(ScheduleMsgFileTest, TheAccountFileHoldsThePackedDocumentAndRoundTripsByteForByte) {
  ScheduleMsgData data;
  data.Set(ScheduleEntry("u-2", "1002", -1, 0, 0));
  data.Set(ScheduleEntry("u-1", "1001", 12, 1766021400, 1));
  data.Set(ScheduleEntry("u-3&<\"", "10\"03", 2, -7, 0));
  const std::string document =
      "<schedule_msg_list><schedule_msg uuid=\"u-1\" schedule_id=\"1001\" "
      "schedule_timestamp=\"1766021400\" status=\"12\" msg_type=\"1\" /><schedule_msg "
      "uuid=\"u-2\" schedule_id=\"1002\" schedule_timestamp=\"0\" status=\"-1\" msg_type=\"0\" "
      "/><schedule_msg uuid=\"u-3&amp;&lt;&quot;\" schedule_id=\"10&quot;03\" "
      "schedule_timestamp=\"-7\" status=\"2\" msg_type=\"0\" /></schedule_msg_list>";
  EXPECT_EQ(data.ToDocument(), document);

  // Throws away what setup has logged, so that the save's own line is the only one counted below.
  LogTexts();
  data.SaveToFile();
  const std::vector<std::string> logged = LogTexts();
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0], "[群发]--[定时]--保存内容如下：\r\n" + document);
  EXPECT_EQ(FileContent(FilePath()), "packed: " + document);

  ScheduleMsgData loaded;
  ASSERT_TRUE(loaded.LoadFromFile());
  EXPECT_EQ(LogTexts(),
            std::vector<std::string>{"[群发]--[定时]--[加载定时消息]--内容如下：\r\n" + document});
  ScheduleMsgInfo out;
  ASSERT_TRUE(loaded.Find("u-2", out));
  EXPECT_TRUE(Same(out, ScheduleEntry("u-2", "1002", -1, 0, 0))) << "status -1 survives";
  ASSERT_TRUE(loaded.Find("u-3&<\"", out));
  EXPECT_EQ(out.scheduleId, "10\"03");
  // The first file is removed so that the next check can only pass on what the loaded copy wrote.
  std::filesystem::remove(FilePath());
  loaded.SaveToFile();
  EXPECT_EQ(FileContent(FilePath()), "packed: " + document);

  // An account with no scheduled messages keeps the empty root.
  ScheduleMsgData empty;
  empty.SaveToFile();
  EXPECT_EQ(FileContent(FilePath()), "packed: <schedule_msg_list />");
  ScheduleMsgData none;
  EXPECT_TRUE(none.LoadFromFile());
  EXPECT_EQ(none.Size(), 0u);
}

// Of the five elements only u-1 and u-5 are taken: one has no uuid, one has no schedule id and one
// has another element name. With u-0, held beforehand, that makes three. Missing attributes become
// status -1, timestamp 0 and type 0.
TEST_F(ScheduleMsgFileTest, LoadingFillsDefaultsSkipsIncompleteEntriesAndAddsToWhatIsHeld) {
  WriteBytes(FilePath(),
             PackedFile("<schedule_msg_list>"
                        "<schedule_msg uuid=\"u-1\" schedule_id=\"1001\" />"
                        "<schedule_msg schedule_id=\"1002\" status=\"12\" />"
                        "<schedule_msg uuid=\"u-3\" status=\"12\" />"
                        "<other uuid=\"u-4\" schedule_id=\"1004\" />"
                        "<schedule_msg uuid=\"u-5\" schedule_id=\"1005\" schedule_timestamp="
                        "\"1766021400\" status=\"11\" msg_type=\"1\" />"
                        "</schedule_msg_list>"));
  ScheduleMsgData data;
  data.Set(ScheduleEntry("u-0", "1000", 2));
  ASSERT_TRUE(data.LoadFromFile());
  EXPECT_EQ(data.Size(), 3u);
  ScheduleMsgInfo out;
  ASSERT_TRUE(data.Find("u-1", out));
  EXPECT_TRUE(Same(out, ScheduleEntry("u-1", "1001", -1, 0, 0)));
  ASSERT_TRUE(data.Find("u-5", out));
  EXPECT_TRUE(Same(out, ScheduleEntry("u-5", "1005", 11, 1766021400, 1)));
  EXPECT_TRUE(data.Find("u-0", out)) << "loading adds; the reload clears first";
}

// The answer is not a measure of whether anything was loaded. A missing, empty or damaged packed
// file answers true with no entries; false is for text that is read but does not have the expected
// root.
TEST_F(ScheduleMsgFileTest, BadFilesLoadNothingAndNeverCrash) {
  const std::string packed = PackedFile(
      "<schedule_msg_list><schedule_msg uuid=\"u-1\" "
      "schedule_id=\"1001\" status=\"12\" /></schedule_msg_list>");
  struct Case {
    const char* name;
    std::string bytes;
    bool answer;
    size_t entries;
  };
  // The binary case gives its length because the bytes begin with a zero, which would otherwise
  // end the string at once. In the changed packed text, byte 10 lies behind the mark and the
  // leading \x01, so the file still looks packed but no longer unpacks. For numbers that are too
  // large only the entry's presence is checked, not the values it gets.
  const std::vector<Case> cases = {
      {"missing", "<none>", true, 0},
      {"empty", "", true, 0},
      {"packed, cut short", packed.substr(0, packed.size() / 2), true, 0},
      {"packed, one character changed", packed.substr(0, 10) + "!" + packed.substr(11), true, 0},
      {"plain XML (read as it stands)",
       "<schedule_msg_list><schedule_msg uuid=\"u-1\" schedule_id=\"1\" /></schedule_msg_list>",
       true, 1},
      {"plain XML, cut inside an entry", "<schedule_msg_list><schedule_msg uuid=\"u-1\" sche", true,
       0},
      {"another document", "<bulksend-list/>", false, 0},
      {"not XML", "status=12", false, 0},
      {"binary (reads as no text)", std::string("\x00\xff\xfe\x01\x80", 5), true, 0},
      {"a number too large",
       PackedFile("<schedule_msg_list><schedule_msg uuid=\"u\" schedule_id="
                  "\"1\" status=\"99999999999999999999\" schedule_timestamp="
                  "\"99999999999999999999999\"/></schedule_msg_list>"),
       true, 1},
  };
  for (const Case& c : cases) {
    // The cases share one path, so the file of the case before has to go first; for the missing
    // case nothing takes its place.
    std::filesystem::remove(FilePath());
    if (c.bytes != "<none>")
      WriteBytes(FilePath(), c.bytes);
    ScheduleMsgData data;
    EXPECT_EQ(data.LoadFromFile(), c.answer) << c.name;
    EXPECT_EQ(data.Size(), c.entries) << c.name;
    EXPECT_EQ(ReadBytes(FilePath()), c.bytes) << c.name << ": loading never writes";
  }
}

// The ids are empty, a parent folder and a name with a separator, none of which can serve as a
// single folder name. Saving then writes nothing, and loading answers true and leaves the held
// entry alone.
TEST_F(ScheduleMsgFileTest, WithoutAUsableAccountNothingIsReadOrWritten) {
  ScheduleMsgData data;
  data.Set(ScheduleEntry("u-1", "1001", 12));
  for (const char* userId : {"", "..", "a/b"}) {
    ASSERT_TRUE(kelhost::SetOwnerRecord({{"userId", userId}}));
    data.SaveToFile();
    EXPECT_TRUE(data.LoadFromFile()) << userId;
  }
  EXPECT_EQ(data.Size(), 1u);
  std::error_code ec;
  size_t files = 0;
  // The whole tree is searched, not just one account's folder, since an id such as ".." could put
  // the file somewhere else under the root.
  for (auto it = std::filesystem::recursive_directory_iterator(dataRoot(), ec);
       it != std::filesystem::recursive_directory_iterator(); ++it) {
    if (it->path().filename() == "RCS_ScheduleMsgList.dat")
      ++files;
  }
  EXPECT_EQ(files, 0u);
}

// Several threads change and read the list at once (run under ThreadSanitizer too).
TEST_F(ScheduleMsgFileTest, ConcurrentUseKeepsEveryEntry) {
  ScheduleMsgData data;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // The thread number is captured by value because the loop variable changes while the threads
    // run. The list is shared by reference and outlives them, as they are joined below.
    threads.emplace_back([&data, t] {
      for (int i = 0; i < 50; ++i) {
        const std::string uuid = "u-" + std::to_string(t) + "-" + std::to_string(i);
        data.Set(ScheduleEntry(uuid, "s-" + uuid, 12));
        // Odd entries leave the pending state and even ones stay in it: 25 of 50 per thread, so
        // 100 of 200 at the end. Each schedule id contains its uuid, so no two entries fall
        // together in the pending map.
        data.SetStatus(uuid, i % 2 ? 2 : 12);
        std::map<std::string, std::string> pending;
        data.CollectPending(pending);
        ScheduleMsgInfo out;
        data.Find(uuid, out);
        if (i % 10 == 0)
          data.SaveToFile();
      }
    });
  }
  for (std::thread& thread : threads)
    thread.join();
  std::map<std::string, std::string> pending;
  data.CollectPending(pending);
  EXPECT_EQ(data.Size(), 200u);
  EXPECT_EQ(pending.size(), 100u);
  // Saves made while the threads ran may hold only part of the entries, so the full list is
  // written once more before it is compared with a loaded copy.
  data.SaveToFile();
  ScheduleMsgData loaded;
  ASSERT_TRUE(loaded.LoadFromFile());
  EXPECT_EQ(loaded.ToDocument(), data.ToDocument());
}

}  // namespace
