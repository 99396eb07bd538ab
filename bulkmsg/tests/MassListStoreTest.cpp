/*
 * Checks MassListStore, the member lookups of MassInfo and JoinNames, all in memory and without a
 * host. MakeList builds the entries, and each test then reads back what a call changed or left
 * alone. Insert and Update split the work: the first adds unknown ids, the second replaces known
 * ones.
 */
#include "MassListStore.h"

#include <gtest/gtest.h>

namespace {

MassInfo MakeList(const char* id, std::vector<MassMember> members) {
  MassInfo info;
  info.id = kel::KelString::FromUTF8(id);
  info.name = kel::KelString::FromUTF8("名单");
  info.members = std::move(members);
  return info;
}

TEST(MassListStoreTest, InsertKeepsFirstUpdateReplacesOnlyKnownIds) {
  MassListStore store;
  MassInfo first = MakeList("list-1", {{"甲", "", "13800000001", ""}});
  store.Insert(first);
  // Same id, but no members and another time, so the reads below tell which of the two entries is
  // stored.
  MassInfo second = MakeList("list-1", {});
  second.lastTime = 7;
  store.Insert(second);  // already present: kept as it was
  MassInfo got;
  ASSERT_TRUE(store.Get("list-1", got));
  EXPECT_EQ(got.members.size(), 1u);
  store.Update(second);
  ASSERT_TRUE(store.Get("list-1", got));
  EXPECT_TRUE(got.members.empty());
  EXPECT_EQ(got.lastTime, 7);
  store.Update(MakeList("list-2", {}));  // unknown id: nothing added
  EXPECT_FALSE(store.Contains("list-2"));
  EXPECT_FALSE(store.Contains(nullptr));
  EXPECT_EQ(store.Find("missing"), nullptr);
  EXPECT_FALSE(store.Get("missing", got));
}

TEST(MassListStoreTest, MembersByNumberRemoveOnlyTheFirst) {
  MassInfo info = MakeList("l", {{"a", "", "1", ""}, {"b", "", "2", ""}, {"c", "", "1", ""}});
  MassMember m;
  EXPECT_TRUE(info.GetMemberByNumber("1", m));
  EXPECT_EQ(m.name, "a");
  EXPECT_FALSE(info.HasMemberWithNumber("3"));
  // Of a and c, which share number 1, the earlier one goes; the next lookup therefore finds c.
  info.RemoveMemberByNumber("1");
  ASSERT_EQ(info.members.size(), 2u);
  EXPECT_EQ(info.members[0].name, "b");
  EXPECT_TRUE(info.GetMemberByNumber("1", m));
  EXPECT_EQ(m.name, "c");
  info.RemoveMemberByNumber(nullptr);  // no member without a number: unchanged
  EXPECT_EQ(info.members.size(), 2u);
}

TEST(MassListStoreTest, JoinNames) {
  EXPECT_EQ(JoinNames({}).ToUTF8(), "");
  EXPECT_EQ(JoinNames({{"甲", "", "", ""}}).ToUTF8(), "甲");
  // An empty name keeps its place between the separators.
  EXPECT_EQ(JoinNames({{"甲", "", "", ""}, {"", "", "", ""}, {"丙", "", "", ""}}).ToUTF8(),
            "甲, , 丙");
}

}  // namespace
