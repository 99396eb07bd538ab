// The receiver search of the mass-message composer: which members a keyword finds (name,
// pinyin, initials, polyphone readings, numbers, the "候" retry), the result block the
// view is handed (fields cut on character boundaries), and the road from the UI
// publisher through the worker to the view's command 556.
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "bulkmsg/BulksendBiz.h"
#include "bulkmsg/BulksendUI.h"
#include "platform/host/control/HostControl.h"
#include "platform/hostui/control/BulksendViewControl.h"
#include "platform/testkit/HostUiFixture.h"
#include "toolkit/TextConv.h"

namespace {

using kelhost::BulksendViewRecord;

CBulksendBiz* Biz() {
  return CBulksendBiz::Instance();
}
CBulksendUI* Ui() {
  return CBulksendUI::Instance();
}

// A list's members; 曾 (ceng, zeng) and 单 (chan, dan, shan) have several readings.
std::vector<MassMember> FixtureMembers() {
  // Fields stand in the order name, userId, number, extra. The order of the members matters too:
  // searches are expected to answer in it, and later tests change places 0 and 5 by index. 张三 and
  // 李四 share the number prefix 138, while empty userId, number and extra values let blank fields
  // pass through the search.
  return {
      {"张三", "u-zhang", "13800001111", "销售部"},
      {"曾志伟", "u-zeng", "13900002222", ""},
      {"侯亮", "", "13712345678", ""},
      {"Alice Wong", "u-alice", "", "ext"},
      {"单田芳", "u-shan", "15000004444", ""},
      {"李四", "u-li", "13800003333", ""},
  };
}

// The id comes as UTF-8 and is converted for the store. Members are taken by value and moved in,
// so a caller that passes a named vector keeps its own copy and can go on changing it. Lists
// differ only in id and members, since the name is fixed.
MassInfo MakeList(const std::string& id, std::vector<MassMember> members) {
  MassInfo info;
  info.id = kel::KelString::FromUTF8(id.c_str());
  info.name = L"名单";
  info.members = std::move(members);
  return info;
}

struct SearchCase {
  const char* what;
  const char* keyword;  // UTF-8, as the view sends it
  // Expected names in list order, because the comparison is between whole vectors; an empty vector
  // means that the keyword finds no one.
  std::vector<std::string> names;
};

// Built once, on the first call. Several cases work in pairs to pin a limit: "38" occurs in
// 13800001111 yet finds no one, while "138" finds both owners of such a number. White space is
// dropped around a keyword but counts inside it, as in "alice w" or the two readings joined by a
// space.
const std::vector<SearchCase>& SearchCases() {
  static const std::vector<SearchCase> cases = {
      {"the name as typed", "张三", {"张三"}},
      {"full pinyin", "zhangsan", {"张三"}},
      {"initials", "zs", {"张三"}},
      {"a piece of the name", "三", {"张三"}},
      {"a piece of a Latin name with its space", "alice w", {"Alice Wong"}},
      {"upper case", "ZHANGSAN", {"张三"}},
      {"full-width letters", "ｚｈａｎｇｓａｎ", {"张三"}},
      {"full-width upper case", "ＡＬＩＣＥ", {"Alice Wong"}},
      {"white space around the keyword", " \tzhang\u3000", {"张三"}},
      {"a piece of the second reading", "zengzhi", {"曾志伟"}},
      {"the first reading whole", "cengzhiwei", {"曾志伟"}},
      {"initials of the second reading", "zzw", {"曾志伟"}},
      {"the joined pinyin key", "cengzhiwei zengzhiwei", {"曾志伟"}},
      {"the third of three readings", "shantian", {"单田芳"}},
      {"initials of a middle reading", "dtf", {"单田芳"}},
      {"a later syllable", "wei", {"曾志伟"}},
      {"spaces only", "   ", {}},
      {"ideographic spaces only", "\u3000\u3000", {}},
      {"nothing", "", {}},
      {"two digits search no number", "38", {}},
      {"three digits search numbers", "138", {"张三", "李四"}},
      {"full-width digits", "１３７", {"侯亮"}},
      {"a whole number", "15000004444", {"单田芳"}},
      {"候 finds 侯", "候", {"侯亮"}},
      {"候 within a longer keyword", "候亮", {"侯亮"}},
      {"the pinyin of 侯", "houl", {"侯亮"}},
      {"no one", "xyz", {}},
  };
  return cases;
}

// Gives each test a registered publisher and the list "list-1" with the fixture members. The
// helpers turn result blocks and view records into plain values that can be compared after the
// originals are gone.
class BulksendSearchTest : public kelhost::HostUiFixture {
 protected:
  void SetUp() override {
    HostUiFixture::SetUp();
    // A fatal failure in the base set-up returns only from that function, so it has to be looked
    // for here before the host is used further.
    if (HasFatalFailure())
      return;
    kelhost::RegisterPublisher("Bulksend", Biz(), Ui());
    Biz()->GetListStore()->Insert(MakeList("list-1", FixtureMembers()));
    // The result is thrown away on purpose: records left from the set-up must not be counted among
    // a test's own.
    kelhost::TakeBulksendViewRecords();
  }
  void TearDown() override {
    // The panel goes first, on the queue where the tests also create it. Waiting for idle then
    // lets queued work finish while the publisher is still registered.
    kelhost::RunOnQueue(1, [] { Ui()->DestroyPanel(); });
    Biz()->ClearAccountState();
    kelhost::WaitIdle();
    kelhost::UnregisterPublisher("Bulksend");
    HostUiFixture::TearDown();
  }

  // The names in a search result, in block order.
  static std::vector<std::string> Names(const RCSMassReceiversSearchRstArgs* block) {
    // Copies the text out of the block, so the names stay valid once the block is deleted.
    std::vector<std::string> names;
    for (int i = 0; i < block->count; ++i)
      names.emplace_back(block->entries[i].name);
    return names;
  }
  static std::vector<std::string> Search(const std::string& massId, const std::string& keyword) {
    // The caller owns the block that FindReceivers returns and hands it back through
    // DeleteViewPayload. The names have to be read before that.
    RCSMassReceiversSearchRstArgs* block = Biz()->FindReceivers(massId, keyword);
    std::vector<std::string> names = Names(block);
    DeleteViewPayload(block);
    return names;
  }
  // Takes the records gathered so far and leaves out the kBulksendGetView ones, so tests can
  // compare exact counts of the remaining commands. Called with its result unused, it serves to
  // discard earlier records.
  static std::vector<BulksendViewRecord> ViewCommands() {
    std::vector<BulksendViewRecord> out;
    for (BulksendViewRecord& r : kelhost::TakeBulksendViewRecords()) {
      if (r.command != kBulksendGetView)
        out.push_back(std::move(r));
    }
    return out;
  }
};

// ---- Which members a keyword finds ----

TEST_F(BulksendSearchTest, KeywordsFindTheirMembersInListOrder) {
  const std::vector<MassMember> members = FixtureMembers();
  for (const SearchCase& c : SearchCases()) {
    SCOPED_TRACE(c.what);
    // Member by member, and as a search of the list (twice: the second reuses the
    // keys the first made).
    std::vector<std::string> matched;
    for (const MassMember& m : members) {
      // MatchReceiver wants a wide keyword, whereas FindReceivers takes the UTF-8 text; both roads
      // must give the same names.
      if (CBulksendBiz::MatchReceiver(m, Utf8StringToWide(c.keyword)))
        matched.push_back(m.name);
    }
    EXPECT_EQ(matched, c.names);
    EXPECT_EQ(Search("list-1", c.keyword), c.names);
    EXPECT_EQ(Search("list-1", c.keyword), c.names);
  }
}

TEST_F(BulksendSearchTest, ChangedMembersAreSearchedByTheirNewNames) {
  // These first searches matter beyond their results: they let search keys be made for the old
  // names, so a key that outlived the update would show up below as a hit for "zhangsan".
  ASSERT_EQ(Search("list-1", "zhangsan"), std::vector<std::string>{"张三"});
  ASSERT_EQ(Search("list-1", "138"), (std::vector<std::string>{"张三", "李四"}));
  // The member at the first place is renamed and the last gets another number.
  std::vector<MassMember> members = FixtureMembers();
  // Only the name changes here, so 王五 keeps 13800001111 and is still found by "138". 李四 keeps the
  // name but leaves that result for "159".
  members[0].name = "王五";
  members[5].number = "15912345678";
  Biz()->GetListStore()->Update(MakeList("list-1", members));
  EXPECT_TRUE(Search("list-1", "zhangsan").empty());
  EXPECT_EQ(Search("list-1", "wangwu"), std::vector<std::string>{"王五"});
  EXPECT_EQ(Search("list-1", "138"), std::vector<std::string>{"王五"});
  EXPECT_EQ(Search("list-1", "159"), std::vector<std::string>{"李四"});
  // A shorter list searched between, then members added in front: every place shifts.
  Biz()->GetListStore()->Insert(MakeList("list-2", {{"赵六", "", "", ""}}));
  EXPECT_EQ(Search("list-2", "zl"), std::vector<std::string>{"赵六"});
  EXPECT_EQ(Search("list-1", "wangwu"), std::vector<std::string>{"王五"});
  // 王五 moves from place 0 to 1 and 侯亮 from 2 to 3. Keys tied to a place without a check of the
  // member would now answer for the wrong one.
  members.insert(members.begin(), {"侯亮平", "", "", ""});
  Biz()->GetListStore()->Update(MakeList("list-1", members));
  // 候 is retried as 侯, and both matching members come back in list order, the new first member
  // ahead of the old one.
  EXPECT_EQ(Search("list-1", "候亮"), (std::vector<std::string>{"侯亮平", "侯亮"}));
  EXPECT_EQ(Search("list-1", "ww"), std::vector<std::string>{"王五"});
}

// ---- The result block ----

TEST_F(BulksendSearchTest, BlockCarriesKeywordCountAndEveryField) {
  RCSMassReceiversSearchRstArgs* block = Biz()->FindReceivers("list-1", "138");
  ASSERT_NE(block, nullptr);
  EXPECT_STREQ(block->keyword, "138");
  // Has to be a fatal check, since the lines below index entries 0 and 1.
  ASSERT_EQ(block->count, 2);
  EXPECT_STREQ(block->entries[0].name, "张三");
  EXPECT_STREQ(block->entries[0].userId, "u-zhang");
  EXPECT_STREQ(block->entries[0].number, "13800001111");
  EXPECT_STREQ(block->entries[0].extra, "销售部");
  EXPECT_STREQ(block->entries[1].name, "李四");
  EXPECT_STREQ(block->entries[1].userId, "u-li");
  EXPECT_STREQ(block->entries[1].number, "13800003333");
  EXPECT_STREQ(block->entries[1].extra, "");
  DeleteViewPayload(block);

  // A list the store does not hold: no entries, the keyword still copied.
  block = Biz()->FindReceivers("no-such-list", "zhang");
  ASSERT_NE(block, nullptr);
  EXPECT_STREQ(block->keyword, "zhang");
  EXPECT_EQ(block->count, 0);
  DeleteViewPayload(block);
}

std::string Repeat(const std::string& piece, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i)
    out += piece;
  return out;
}

TEST_F(BulksendSearchTest, LongFieldsAreCutOnCharacterBoundaries) {
  const std::string zhang = "张";          // 3 bytes
  const std::string smile = "\U0001F600";  // 4 bytes
  struct Case {
    const char* what;
    MassMember member;
    MassMember expected;
  };
  // The expected texts show the room in each field, closing zero included: 256 bytes for the name,
  // 64 for userId, 32 for the number and 64 for the extra text. For example, "u" and 15 four-byte
  // characters take 61 bytes; a sixteenth would reach 65, past the 63 usable ones, so it is
  // dropped whole. In the last case there is no lead byte to step back to, and the cut stays at
  // 255 bytes.
  const std::vector<Case> cases = {
      {"a 301-byte name loses its last whole character before byte 256",
       {"a" + Repeat(zhang, 100), "uid", "1", ""},
       {"a" + Repeat(zhang, 84), "uid", "1", ""}},
      {"fields that fit with their zero are copied whole",
       {"a" + Repeat("b", 254), Repeat("u", 63), Repeat("7", 31), Repeat(zhang, 20) + "bbb"},
       {"a" + Repeat("b", 254), Repeat("u", 63), Repeat("7", 31), Repeat(zhang, 20) + "bbb"}},
      {"one byte too many cuts an ASCII field by one byte",
       {"a" + Repeat("b", 255), Repeat("u", 64), Repeat("7", 32), Repeat("e", 64)},
       {"a" + Repeat("b", 254), Repeat("u", 63), Repeat("7", 31), Repeat("e", 63)}},
      {"four-byte characters in the short fields",
       {"a", "u" + Repeat(smile, 16), Repeat(smile, 8), "ab" + Repeat(smile, 16)},
       {"a", "u" + Repeat(smile, 15), Repeat(smile, 7), "ab" + Repeat(smile, 15)}},
      {"three-byte characters in the extra text",
       {"a", "", "", "a" + Repeat(zhang, 21)},
       {"a", "", "", "a" + Repeat(zhang, 20)}},
      {"a four-byte character across the limit",
       {"a" + Repeat("b", 251) + smile, "", "", ""},
       {"a" + Repeat("b", 251), "", "", ""}},
      {"a stray continuation run is cut where it falls",
       {"a" + Repeat("\x80", 300), "", "", ""},
       {"a" + Repeat("\x80", 254), "", "", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Biz()->GetListStore()->Insert(MakeList("long", {c.member}));
    // The keyword "a" works for every case because each member's name begins with that letter.
    RCSMassReceiversSearchRstArgs* block = Biz()->FindReceivers("long", "a");
    ASSERT_EQ(block->count, 1);
    const RCSMassReceiverEntry& e = block->entries[0];
    // Building a string from the field reads up to the first zero, so equality covers both the
    // text and where it ends.
    EXPECT_EQ(std::string(e.name), c.expected.name);
    EXPECT_EQ(std::string(e.userId), c.expected.userId);
    EXPECT_EQ(std::string(e.number), c.expected.number);
    EXPECT_EQ(std::string(e.extra), c.expected.extra);
    DeleteViewPayload(block);
    // Clears the list before the next case inserts another under the same id. The fixture's
    // "list-1" goes with it and is therefore inserted again after the loop.
    Biz()->ClearAccountState();
  }

  // The keyword field is cut the same way: 90 characters of 3 bytes leave 85.
  Biz()->GetListStore()->Insert(MakeList("list-1", FixtureMembers()));
  RCSMassReceiversSearchRstArgs* block = Biz()->FindReceivers("list-1", Repeat(zhang, 90));
  // 85 characters of 3 bytes fill 255 bytes and leave one for the zero. With a leading "x", 84
  // characters end at byte 253 and the next would end at 256, so one fewer fits.
  EXPECT_EQ(std::string(block->keyword), Repeat(zhang, 85));
  EXPECT_EQ(block->count, 0);
  DeleteViewPayload(block);
  block = Biz()->FindReceivers("list-1", "x" + Repeat(zhang, 90));
  EXPECT_EQ(std::string(block->keyword), "x" + Repeat(zhang, 84));
  DeleteViewPayload(block);
}

// ---- From the UI publisher to the view ----

TEST_F(BulksendSearchTest, SearchReachesTheViewAsCommand556) {
  UI::IObject* window = nullptr;
  kelhost::RunOnQueue(
      1, [&] { window = Ui()->CreatePanel(kelhost::HostMainPlatformInfo().contentRoot); });
  ASSERT_NE(window, nullptr);
  // Discards what creating the panel sent to the view, so that the count below covers the two
  // searches alone.
  ViewCommands();

  kelhost::RunOnQueue(1, [] {
    Ui()->SearchReceivers({"list-1", "138"});
    Ui()->SearchReceivers({"list-9", "138"});
  });
  // The searches are answered through the worker, so the records are complete only once the queues
  // are idle.
  kelhost::WaitIdle();
  std::vector<BulksendViewRecord> records = ViewCommands();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].command, 556);
  // The record's id carries the keyword and its code the number of receivers found.
  EXPECT_EQ(records[0].id, "138");
  EXPECT_EQ(records[0].code, 2);
  ASSERT_EQ(records[0].receivers.size(), 2u);
  EXPECT_EQ(records[0].receivers[0].name, "张三");
  EXPECT_EQ(records[0].receivers[0].userId, "u-zhang");
  EXPECT_EQ(records[0].receivers[0].number, "13800001111");
  EXPECT_EQ(records[0].receivers[0].extra, "销售部");
  EXPECT_EQ(records[0].receivers[1].name, "李四");
  // The block holds the keyword, the count and the two entries.
  EXPECT_EQ(records[0].bytes.size(), 260u + 2 * 416u);
  // A search in an unknown list still reaches the view, with a count of zero, and is not silently
  // dropped.
  EXPECT_EQ(records[1].command, 556);
  EXPECT_EQ(records[1].code, 0);
  EXPECT_TRUE(records[1].receivers.empty());

  // Without a panel the result is dropped (and freed).
  kelhost::RunOnQueue(1, [] { Ui()->DestroyPanel(); });
  ViewCommands();
  // "zs" would find 张三, so an empty record list comes from the absent panel and not from a search
  // without hits.
  kelhost::RunOnQueue(1, [] { Ui()->SearchReceivers({"list-1", "zs"}); });
  kelhost::WaitIdle();
  EXPECT_TRUE(ViewCommands().empty());
}

TEST_F(BulksendSearchTest, SearchOnTheWorkerWhileTheListChanges) {
  // The worker searches while another thread changes the list; every search sees one
  // whole state of the list.
  std::vector<MassMember> renamed = FixtureMembers();
  // Adding a character at the end keeps "zhang" matching exactly one member in both states of the
  // list, so any other count would reveal a mixed state.
  for (MassMember& m : renamed)
    m.name += "甲";
  // Atomic because the writer thread sets it while this thread polls it.
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int i = 0; i < 50; ++i) {
      // Odd rounds write the renamed members. The last round is 49, so the list ends up renamed,
      // which the final search for 甲 relies on.
      Biz()->GetListStore()->Update(MakeList("list-1", i % 2 ? renamed : FixtureMembers()));
    }
    done = true;
  });
  std::vector<int> counts;
  while (!done) {
    // The lambda fills a local vector without a lock; this works because RunOnQueue returns only
    // after the lambda has run. The counts are checked later, on the test's own thread.
    kelhost::RunOnQueue(2, [&] {
      RCSMassReceiversSearchRstArgs* block = Biz()->FindReceivers("list-1", "zhang");
      counts.push_back(block->count);
      DeleteViewPayload(block);
    });
  }
  // The writer uses this function's locals by reference, so it must have ended before they go out
  // of scope.
  writer.join();
  for (int count : counts)
    EXPECT_EQ(count, 1);
  EXPECT_EQ(Search("list-1", "甲").size(), FixtureMembers().size());
}

}  // namespace
