// The biz publisher on the host: the unread count through every change, the user's
// file written at each change and read back, bad files, and command 244 of the host's
// contact list.
#include <gtest/gtest.h>

#include <cstring>

#include "BuddyinFixture.h"
#include "basekit/KelString.h"
#include "framework/KelCompatibleEvent.h"
#include "toolkit/PackedText.h"

namespace {

using buddyin::CBuddyinBiz;
using buddyin_test::Entry;

class BuddyinBizTest : public buddyin_test::BuddyinFixture {};

// Each step's count afterwards and what the contacts tab was told by it.
TEST_F(BuddyinBizTest, UnreadCountFollowsEveryChange) {
  struct Step {
    const char* what;
    std::function<void(CBuddyinBiz*)> run;
    int count;
    std::vector<int> told;
  };
  const BuddyinData a = Entry("a", false), b = Entry("b", true), bUnread = Entry("b", false);
  const BuddyinData friendAlready = Entry("c", false, "1");
  const std::vector<Step> steps = {
      {"unread entry", [&](CBuddyinBiz* z) { z->UpdateBuddyin(&a); }, 1, {1}},
      {"unread over unread", [&](CBuddyinBiz* z) { z->UpdateBuddyin(&a); }, 1, {}},
      {"read entry", [&](CBuddyinBiz* z) { z->UpdateBuddyin(&b); }, 1, {}},
      {"unread over read", [&](CBuddyinBiz* z) { z->UpdateBuddyin(&bUnread); }, 2, {2}},
      {"added", [](CBuddyinBiz* z) { z->MarkBuddyinAdded("b"); }, 1, {1}},
      {"added again, uncounted", [](CBuddyinBiz* z) { z->MarkBuddyinAdded("b"); }, 1, {}},
      {"added, unknown id", [](CBuddyinBiz* z) { z->MarkBuddyinAdded("zz"); }, 1, {}},
      {"unread friend", [&](CBuddyinBiz* z) { z->UpdateBuddyin(&friendAlready); }, 1, {}},
      {"null entry", [](CBuddyinBiz* z) { z->UpdateBuddyin(nullptr); }, 1, {}},
      {"all read", [](CBuddyinBiz* z) { z->MarkAllBuddyinRead(); }, 0, {0}},
      {"all read again", [](CBuddyinBiz* z) { z->MarkAllBuddyinRead(); }, 0, {0}},
      {"unread again", [&](CBuddyinBiz* z) { z->UpdateBuddyin(&a); }, 1, {1}},
      {"removed", [](CBuddyinBiz* z) { z->RemoveBuddyin("a"); }, 0, {0}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    rolodesk_.counts.clear();
    OnBiz(step.run);
    EXPECT_EQ(biz_->UnreadCount(), step.count);
    EXPECT_EQ(rolodesk_.counts, step.told);
  }
  OnBiz([](CBuddyinBiz* z) {
    EXPECT_EQ(z->Entries().size(), 2u);
    EXPECT_EQ(z->Entries().at("b").actionType, "1");
  });
}

// The file after a change is the packed XML of every entry, byte for byte; a new pair
// of publishers reads it back, counts its unread entries and leaves the file as it was.
TEST_F(BuddyinBizTest, EveryChangeIsWrittenAndReadBackByANewPair) {
  BuddyinData first = Entry("30002", false, "3", 1700000001);
  first.phrase = "你好 &amp; 欢迎";
  const BuddyinData second = Entry("30001", true, "1", 1700000000);
  const BuddyinData third = Entry("30003", false, "3", 7);
  OnBiz([&](CBuddyinBiz* z) {
    z->UpdateBuddyin(&first);
    z->UpdateBuddyin(&second);
    z->UpdateBuddyin(&third);
  });
  buddyin::BuddyinMap expected;
  expected[first.userID] = first;
  expected[second.userID] = second;
  expected[third.userID] = third;
  const std::string xml = buddyin::BuildBuddyinXml(expected);
  const std::string bytes = ReadFileBytes();
  EXPECT_EQ(bytes, "\xEF\xBB\xBF" + WideToUtf8(PackText(Utf8StringToWide(xml)).c_str()));
  EXPECT_EQ(WideToUtf8(LoadCompressedTextFile(Utf8ToWide(FilePath().c_str())).c_str()), xml);

  MakePublishers();
  rolodesk_.counts.clear();
  OnBiz([](CBuddyinBiz* z) { z->LoadBuddyinList(); });
  EXPECT_EQ(biz_->UnreadCount(), 2);
  EXPECT_EQ(rolodesk_.counts, std::vector<int>{2});
  OnBiz([&](CBuddyinBiz* z) { EXPECT_EQ(buddyin::BuildBuddyinXml(z->Entries()), xml); });
  EXPECT_EQ(ReadFileBytes(), bytes);

  // Loading again keeps the count: it is worked out anew from the entries.
  OnBiz([](CBuddyinBiz* z) { z->LoadBuddyinList(); });
  EXPECT_EQ(biz_->UnreadCount(), 2);
}

// A person who became a friend meanwhile loads as added and does not count.
TEST_F(BuddyinBizTest, LoadingMarksPeopleWhoAreFriendsNowAsAdded) {
  ASSERT_TRUE(kelhost::SetContacts(
      {{{"userId", "30001"}, {"friendFlag", "1"}}, {{"userId", "30002"}, {"friendFlag", "0"}}}));
  OnBiz([](CBuddyinBiz* z) {
    const BuddyinData a = Entry("30001", false), b = Entry("30002", false);
    z->UpdateBuddyin(&a);
    z->UpdateBuddyin(&b);
  });
  MakePublishers();
  OnBiz([](CBuddyinBiz* z) {
    z->LoadBuddyinList();
    EXPECT_EQ(z->Entries().at("30001").actionType, "1");
    EXPECT_EQ(z->Entries().at("30002").actionType, "3");
    EXPECT_EQ(z->UnreadCount(), 1);
  });
}

// Bad files: nothing is loaded and the file stays as it was; a plain XML file is read
// as it stands.
TEST_F(BuddyinBizTest, BadFilesLoadNothingAndStayAsTheyWere) {
  const std::string xml =
      "<results><contacts><buddyin userID=\"5\" mobileNo=\"m\" /></contacts></results>";
  const std::string packed = "\xEF\xBB\xBF" + WideToUtf8(PackText(Utf8StringToWide(xml)).c_str());
  std::string corrupt = packed;
  corrupt[corrupt.size() / 2] = corrupt[corrupt.size() / 2] == 'A' ? 'B' : 'A';
  struct Case {
    const char* what;
    std::string bytes;
    size_t entries;
  };
  const Case cases[] = {
      {"empty", "", 0},
      {"truncated", packed.substr(0, packed.size() - 6), 0},
      {"corrupt", corrupt, 0},
      {"marker only", "\xEF\xBB\xBF\x01", 0},
      {"binary", std::string("\x00\x01\x02\xff", 4), 0},
      {"plain XML", xml, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFileBytes(c.bytes);
    MakePublishers();
    OnBiz([](CBuddyinBiz* z) { z->LoadBuddyinList(); });
    EXPECT_EQ(biz_->Entries().size(), c.entries);
    EXPECT_EQ(ReadFileBytes(), c.bytes);
  }
}

// Without the owner's user id nothing is read or written.
TEST_F(BuddyinBizTest, WithoutAUserIdNothingIsReadOrWritten) {
  for (const char* id : {"", "../x"}) {
    SCOPED_TRACE(id);
    ASSERT_TRUE(kelhost::SetOwnerRecord({{"userId", id}}));
    MakePublishers();
    OnBiz([](CBuddyinBiz* z) {
      const BuddyinData a = Entry("1", false);
      z->UpdateBuddyin(&a);
      z->LoadBuddyinList();
      EXPECT_EQ(z->Entries().size(), 1u);
    });
    EXPECT_FALSE(std::filesystem::exists(dataRoot() + "/Documents/Quillon/x"));
  }
}

// Command 244 to the host's contact list: the contact's record when the host knows the
// person (friend first), else the entry's own; texts cut to their fields on a character
// boundary and always terminated.
TEST_F(BuddyinBizTest, OpeningAnEntrySendsItsContactToTheContactList) {
  const std::string longName(200 / 3 * 3, 'x');
  std::string wideName;
  for (int i = 0; i < 60; ++i)
    wideName += "好";  // 180 bytes
  const std::string longId(70, '7');
  ASSERT_TRUE(kelhost::SetContacts({
      {{"userId", "41"}, {"friendFlag", "1"}, {"contactUri", "sip:41@x"}, {"nickname", "甲"}},
      {{"userId", "42"}, {"friendFlag", "0"}, {"contactUri", "sip:42@x"}, {"nickname", "乙"}},
      {{"userId", "44"}, {"friendFlag", "1"}, {"contactUri", "sip:44"}, {"nickname", wideName}},
  }));
  struct Case {
    std::string id;
    std::string entryName;
    std::string uri;
    std::string userId;
    std::string name;
  };
  const std::vector<Case> cases = {
      {"41", "e41", "sip:41@x", "41", "甲"},
      {"42", "e42", "sip:42@x", "42", "乙"},
      {"43", "e43", "uid:43", "43", "e43"},
      {"44", "e44", "sip:44", "44", wideName.substr(0, 126)},  // 42 characters
      {longId, "e", "uid:" + longId, longId.substr(0, 64), "e"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    BuddyinData entry = Entry(c.id, false);
    entry.name = c.entryName;
    OnBiz([&](CBuddyinBiz* z) {
      z->UpdateBuddyin(&entry);
      z->OpenBuddyin(c.id);
    });
    const auto records = kelhost::TakeOpenContactRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].uri, c.uri);
    EXPECT_EQ(records[0].userId, c.userId);
    EXPECT_EQ(records[0].name, c.name);
    EXPECT_EQ(records[0].zero, 0);
    EXPECT_EQ(records[0].extra, 0);
    EXPECT_TRUE(records[0].uriTerminated && records[0].userIdTerminated &&
                records[0].nameTerminated);
  }
  // An entry gone meanwhile and a host without its contact list: no command.
  OnBiz([](CBuddyinBiz* z) { z->OpenBuddyin("nobody"); });
  kelhost::SetContactListAbsent(true);
  OnBiz([](CBuddyinBiz* z) { z->OpenBuddyin("41"); });
  kelhost::SetContactListAbsent(false);
  EXPECT_TRUE(kelhost::TakeOpenContactRecords().empty());
}

// The host's first-generation events: each is given back; kind 4 with sub-kind 8 or 0
// closes the window.
TEST_F(BuddyinBizTest, GivesBackTheHostsEventsAndClosesTheWindowOnSignOut) {
  class Event : public IKelCompatibleEvent {
   public:
    void Release() override { ++releases; }
    int releases = 0;
  };
  const struct {
    int kind;
    int sub;
    bool closes;
  } events[] = {{2, 4, false}, {4, 1, false}, {4, 8, true}, {4, 0, true}};
  for (const auto& e : events) {
    SCOPED_TRACE(e.kind * 100 + e.sub);
    OnUi([&] { ui_->ShowDialog(); });
    ASSERT_NE(ui_->Dialog(), nullptr);
    Event event;
    event.kind = e.kind;
    event.sub = e.sub;
    kel::KelCommandObjectV2 command(kCompatibleEventCommandId, kCompatibleEventCommandName, &event);
    EXPECT_TRUE(biz_->OnCommandObjExecute(&command));
    EXPECT_EQ(event.releases, 1);
    kelhost::WaitIdle();
    EXPECT_EQ(ui_->Dialog() == nullptr, e.closes);
  }
  OnUi([&] { ui_->CloseDialog(); });
  EXPECT_EQ(ui_->Dialog(), nullptr);
  Event event;
  kel::KelCommandObjectV2 other(2, kCompatibleEventCommandName, &event);
  EXPECT_FALSE(biz_->OnCommandObjExecute(&other));
  EXPECT_EQ(event.releases, 0);
}

}  // namespace
