// The new-friend file's XML: written byte for byte, read back with its defaults, and
// bad texts refused without touching what is held.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <tuple>
#include <vector>

#include "BuddyinFile.h"
#include "BuddyinFixture.h"

namespace {

using buddyin::BuddyinMap;
using buddyin_test::Entry;

TEST(BuddyinFileTest, WritesEntriesInIdOrderWithEveryAttributeInItsPlace) {
  BuddyinMap entries;
  BuddyinData second = Entry("20", true, "1", -5);
  second.phrase = "a<b & \"c\"";
  entries["20"] = second;
  entries["100"] = Entry("100", false, "3", 1700000000);  // "100" < "20" by bytes
  EXPECT_EQ(buddyin::BuildBuddyinXml(entries),
            "<results><contacts>"
            "<buddyin userID=\"100\" mobileNo=\"139100\" name=\"名100\" crc=\"c100\" "
            "phrase=\"我是100\" actionType=\"3\" requestTiem=\"1700000000\" isRead=\"false\" />"
            "<buddyin userID=\"20\" mobileNo=\"13920\" name=\"名20\" crc=\"c20\" "
            "phrase=\"a&lt;b &amp; &quot;c&quot;\" actionType=\"1\" requestTiem=\"-5\" "
            "isRead=\"true\" />"
            "</contacts></results>");
}

TEST(BuddyinFileTest, ReadsBackWhatItWrites) {
  BuddyinMap entries;
  entries["7"] = Entry("7", false, "3", 42);
  entries["8"] = Entry("8", true, "1", -1);
  entries["8"].phrase = "<&>";
  BuddyinMap read;
  ASSERT_TRUE(buddyin::ReadBuddyinXml(buddyin::BuildBuddyinXml(entries), {}, &read));
  ASSERT_EQ(read.size(), 2u);
  for (const auto& item : entries) {
    const BuddyinData& a = item.second;
    const BuddyinData& b = read.at(item.first);
    EXPECT_EQ(std::tie(a.read, a.userID, a.name, a.crc, a.phrase, a.mobileNo, a.actionType,
                       a.requestTime),
              std::tie(b.read, b.userID, b.name, b.crc, b.phrase, b.mobileNo, b.actionType,
                       b.requestTime));
  }
}

// One element read on its own: what the entry becomes and whether it counts as unread.
TEST(BuddyinFileTest, ReadsEachElementWithItsDefaults) {
  struct Case {
    const char* element;
    bool isFriend;
    bool kept;
    bool read;
    const char* action;
    int32_t time;
    const char* name;
    bool counted;
  };
  const Case cases[] = {
      {"<buddyin userID=\"1\" mobileNo=\"m\"/>", false, true, false, "3", 0, "", true},
      {"<buddyin userID=\"1\" mobileNo=\"m\" isRead=\"true\"/>", false, true, true, "3", 0, "",
       false},
      {"<buddyin userID=\"1\" mobileNo=\"m\" isRead=\"TRUE\"/>", false, true, false, "3", 0, "",
       true},
      {"<buddyin userID=\"1\" mobileNo=\"m\" isRead=\"1\"/>", false, true, false, "3", 0, "", true},
      {"<buddyin userID=\"1\" mobileNo=\"m\" actionType=\"1\"/>", false, true, false, "1", 0, "",
       false},
      {"<buddyin userID=\"1\" mobileNo=\"m\" actionType=\"2\"/>", true, true, false, "1", 0, "",
       false},
      {"<buddyin userID=\"1\" mobileNo=\"m\" requestTiem=\"123\" name=\"n\"/>", false, true, false,
       "3", 123, "n", true},
      {"<buddyin userID=\"1\" mobileNo=\"m\" requestTiem=\"x\"/>", false, true, false, "3", 0, "",
       true},
      {"<buddyin userID=\"1\" mobileNo=\"m\" requestTiem=\"99999999999999999999\"/>", false, true,
       false, "3", static_cast<int32_t>(LONG_MAX), "", true},
      {"<buddyin mobileNo=\"m\"/>", false, false, false, "", 0, "", false},
      {"<buddyin userID=\"1\"/>", false, false, false, "", 0, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.element);
    BuddyinMap read;
    auto isFriend = [&](const char* id) { return c.isFriend && std::string(id) == "1"; };
    ASSERT_TRUE(buddyin::ReadBuddyinXml(
        std::string("<results><contacts>") + c.element + "</contacts></results>", isFriend, &read));
    ASSERT_EQ(read.size(), c.kept ? 1u : 0u);
    if (!c.kept)
      continue;
    const BuddyinData& e = read.at("1");
    EXPECT_EQ(e.read, c.read);
    EXPECT_EQ(e.actionType, c.action);
    EXPECT_EQ(e.requestTime, c.time);
    EXPECT_EQ(e.name, c.name);
    EXPECT_EQ(buddyin::CountUnread(read), c.counted ? 1 : 0);
  }
}

// Other elements beside the entries, a later element of one id replacing an earlier, and
// entries already held kept.
TEST(BuddyinFileTest, ReplacesHeldEntriesAndSkipsOtherElements) {
  BuddyinMap held;
  held["0"] = Entry("0", false);
  held["2"] = Entry("2", false);
  ASSERT_TRUE(buddyin::ReadBuddyinXml(
      "<results><contacts><other/><buddyin userID=\"2\" mobileNo=\"a\" name=\"first\"/>"
      "<x/><buddyin userID=\"3\" mobileNo=\"b\"/>"
      "<buddyin userID=\"2\" mobileNo=\"c\" name=\"second\" isRead=\"true\"/></contacts>"
      "</results>",
      {}, &held));
  ASSERT_EQ(held.size(), 3u);
  EXPECT_EQ(held.at("0").name, "名0");
  EXPECT_EQ(held.at("2").name, "second");
  EXPECT_EQ(held.at("2").mobileNo, "c");
  EXPECT_TRUE(held.at("2").read);
  EXPECT_EQ(held.at("3").mobileNo, "b");
}

// Names are found as the XML reader finds them: exactly first, else without regard to
// ASCII case; of two attributes of one name the first wins.
TEST(BuddyinFileTest, FindsNamesAsTheReaderDoes) {
  struct Case {
    const char* contacts;
    std::vector<std::string> ids;
    const char* firstName;
  };
  const Case cases[] = {
      {"<Buddyin USERID=\"1\" MobileNo=\"m\" NAME=\"a\"/>", {"1"}, "a"},
      {"<buddyin userID=\"1\" mobileNo=\"m\" name=\"a\" name=\"b\" NAME=\"c\"/>", {"1"}, "a"},
      {"<buddyin userID=\"1\" mobileNo=\"m\" NAME=\"c\"/><BUDDYIN userID=\"2\" "
       "mobileNo=\"m\"/>",
       {"1"},
       "c"},
      {"<buddyin userid=\"1\" userID=\"2\" mobileNo=\"m\"/>", {"2"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.contacts);
    BuddyinMap read;
    ASSERT_TRUE(buddyin::ReadBuddyinXml(
        std::string("<results><contacts>") + c.contacts + "</contacts></results>", {}, &read));
    std::vector<std::string> ids;
    for (const auto& item : read)
      ids.push_back(item.first);
    EXPECT_EQ(ids, c.ids);
    if (!ids.empty()) {
      EXPECT_EQ(read.begin()->second.name, c.firstName);
    }
  }
}

// Every field is read wherever its attribute stands, and a name held only in another
// case is still found after an exact name elsewhere was taken.
TEST(BuddyinFileTest, ReadsEveryFieldInAnyAttributeOrder) {
  const char* const elements[] = {
      // the order files hold
      "<buddyin userID=\"1\" mobileNo=\"m\" name=\"n\" crc=\"c\" phrase=\"p\" actionType=\"1\" "
      "requestTiem=\"5\" isRead=\"true\"/>",
      // reversed
      "<buddyin isRead=\"true\" requestTiem=\"5\" actionType=\"1\" phrase=\"p\" crc=\"c\" "
      "name=\"n\" mobileNo=\"m\" userID=\"1\"/>",
      // shifted by one, with strangers and a repeated name between them
      "<buddyin x=\"0\" userID=\"1\" mobileNo=\"m\" name=\"n\" crc=\"c\" userID=\"9\" "
      "phrase=\"p\" actionType=\"1\" requestTiem=\"5\" isRead=\"true\"/>",
      // two names only in other cases, one of them before its exact twin of another field
      "<buddyin USERID=\"1\" mobileNo=\"m\" NAME=\"n\" name2=\"z\" crc=\"c\" phrase=\"p\" "
      "actionType=\"1\" requestTiem=\"5\" isRead=\"true\"/>",
  };
  for (const char* element : elements) {
    SCOPED_TRACE(element);
    BuddyinMap read;
    ASSERT_TRUE(buddyin::ReadBuddyinXml(
        std::string("<results><contacts>") + element + "</contacts></results>", {}, &read));
    ASSERT_EQ(read.size(), 1u);
    const BuddyinData& entry = read.begin()->second;
    EXPECT_EQ(std::tie(entry.userID, entry.mobileNo, entry.name, entry.crc, entry.phrase,
                       entry.actionType, entry.requestTime, entry.read),
              std::make_tuple(std::string("1"), std::string("m"), std::string("n"),
                              std::string("c"), std::string("p"), std::string("1"), 5, true));
  }
}

TEST(BuddyinFileTest, RefusesTextsWithoutResultsAndContacts) {
  const char* texts[] = {
      "", "plain words", "<contacts><buddyin userID=\"1\" mobileNo=\"m\"/></contacts>",
      "<results><buddyin userID=\"1\" mobileNo=\"m\"/></results>", "\x01\xff\xfe"};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    BuddyinMap held;
    held["9"] = Entry("9", false);
    EXPECT_FALSE(buddyin::ReadBuddyinXml(text, {}, &held));
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held.at("9").name, "名9");
  }
  // A text cut short keeps the entries before the cut.
  BuddyinMap cut;
  EXPECT_TRUE(buddyin::ReadBuddyinXml(
      "<results><contacts><buddyin userID=\"1\" mobileNo=\"m\"/><buddyin userID=\"2\" mob", {},
      &cut));
  EXPECT_EQ(cut.size(), 1u);
}

TEST(BuddyinFileTest, FolderRefusesIdsThatLeaveTheDataFolder) {
  for (const char* id : {"", "..", ".", "a/b", "a\\b", "c:d"})
    EXPECT_TRUE(buddyin::BuddyinFolder(id).empty()) << id;
  EXPECT_TRUE(buddyin::BuddyinFolder(nullptr).empty());
}

}  // namespace
