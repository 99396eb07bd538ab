/*
 * Checks what the list view of mass messages shows: the wording of a time, the text taken out of a
 * message body, the exact JSON, and the filling of a store from history lists. Expected texts and
 * seconds are fixed, so tests that depend on local time first pin the zone with a guard, and the
 * current time is passed in instead of being read from a clock. The history tests build their
 * input through one helper, so each list's member count agrees with its members.
 */
#include "MassListView.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <string>
#include <vector>

namespace {

// Pins the process's time zone for a test and puts the old one back.
class ZoneGuard {
 public:
  // The old value is copied into a string because the pointer from getenv may stop being valid
  // once setenv changes the variable. An unset variable is remembered apart from an empty one, so
  // the destructor can unset it again. TZ belongs to the whole process, so guards must not overlap
  // between threads.
  explicit ZoneGuard(const char* zone) {
    const char* old = getenv("TZ");
    had_ = old != nullptr;
    if (had_)
      old_ = old;
    setenv("TZ", zone, 1);
    // The C library takes up the changed variable here; local time conversions need not reread TZ
    // by themselves.
    tzset();
  }
  ~ZoneGuard() {
    if (had_)
      setenv("TZ", old_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  bool had_ = false;
  std::string old_;
};

// Stands in for the string library. An unknown key gives "?", which makes a wrong key visible in
// the compared text.
std::string Labels(const std::string& key) {
  if (key == kTodayLabelKey)
    return "今天";
  if (key == kYesterdayLabelKey)
    return "昨天";
  if (key == kBeforeYesterdayLabelKey)
    return "前天";
  return "?";
}

CMicroTime AtSeconds(int64_t seconds) {
  return CMicroTime::FromUnixSeconds(seconds);
}

// The label depends on calendar days, not on elapsed hours. Today, yesterday and the day before
// get a word and a time with seconds; older times in the same year get month, day, hour and
// minute; times in another year get the full date with seconds. A future time counts as today,
// whatever its date.
TEST(ListTimeLabelTest, ByLocalCalendarDay) {
  // POSIX zone strings count hours west of Greenwich as positive, so -8 means eight hours ahead of
  // UTC.
  ZoneGuard zone("CST-8");  // UTC+8, no daylight saving
  // 2024-01-01 00:00:00 local is 2023-12-31 16:00:00 UTC.
  const int64_t newYearMidnight = 1704038400;
  // 2024-03-15 00:00:00 local.
  const int64_t midMarchMidnight = 1710432000;
  struct Case {
    const char* name;
    int64_t now;
    int64_t t;
    const char* label;
  };
  // Both sides of each day boundary are covered. With now at 01:00 on 15 March, two days back at
  // 00:00:00 is still 13 March and gets a word, while one second earlier is 12 March and reads
  // "03-12 23:59", its seconds dropped.
  const std::vector<Case> cases = {
      {"one second after midnight", midMarchMidnight + 3600, midMarchMidnight + 1, "今天 00:00:01"},
      {"exactly midnight", midMarchMidnight + 3600, midMarchMidnight, "今天 00:00:00"},
      {"one second before midnight", midMarchMidnight + 3600, midMarchMidnight - 1,
       "昨天 23:59:59"},
      {"yesterday's midnight", midMarchMidnight + 3600, midMarchMidnight - 86400, "昨天 00:00:00"},
      {"a day and a second before", midMarchMidnight + 3600, midMarchMidnight - 86401,
       "前天 23:59:59"},
      {"two days before midnight", midMarchMidnight + 3600, midMarchMidnight - 2 * 86400,
       "前天 00:00:00"},
      {"two days and a second before", midMarchMidnight + 3600, midMarchMidnight - 2 * 86400 - 1,
       "03-12 23:59"},
      {"future", midMarchMidnight + 3600, midMarchMidnight + 5 * 86400 + 7, "今天 00:00:07"},
      {"now just before midnight", midMarchMidnight - 1, midMarchMidnight - 2, "今天 23:59:58"},
      {"across the year: yesterday", newYearMidnight + 60, newYearMidnight - 60, "昨天 23:59:00"},
      {"across the year: two days back", newYearMidnight + 60, newYearMidnight - 86400 - 60,
       "前天 23:59:00"},
      {"across the year: older", newYearMidnight + 60, newYearMidnight - 2 * 86400 - 55,
       "2023-12-29 23:59:05"},
      {"same year older", newYearMidnight + 40 * 86400, newYearMidnight + 3 * 86400 + 65,
       "01-04 00:01"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FormatListTimeAt(c.t, AtSeconds(c.now), Labels), c.label);
  }
  // Without texts (no string library) a label time reads as a blank and the time.
  EXPECT_EQ(FormatListTimeAt(midMarchMidnight + 1, AtSeconds(midMarchMidnight + 9), nullptr),
            " 00:00:01");
  // Out-of-range times give a text, never a fault.
  EXPECT_FALSE(FormatListTimeAt(INT64_MAX, AtSeconds(midMarchMidnight), Labels).empty());
  // The result is not looked at, so this line only requires that the call returns.
  FormatListTimeAt(INT64_MIN, AtSeconds(midMarchMidnight), Labels);
}

// The last day of March is 82800 seconds long here. Taking 86400 seconds off 1 April's midnight
// gives 23:00 on 30 March, which would wrongly count 23:59:59 of that day as yesterday; the second
// check catches this.
TEST(ListTimeLabelTest, DaylightSavingDaysCountAsOneDay) {
  ZoneGuard zone("CET-1CEST,M3.5.0,M10.5.0/3");
  // 2024-03-31 has 23 hours here; 2024-04-01 00:00:00 CEST is 2024-03-31 22:00:00 UTC.
  const int64_t aprilFirst = 1711922400;
  const int64_t marchThirtyFirst = 1711839600;  // 00:00:00 CET
  EXPECT_EQ(FormatListTimeAt(marchThirtyFirst, AtSeconds(aprilFirst + 60), Labels),
            "昨天 00:00:00");
  EXPECT_EQ(FormatListTimeAt(marchThirtyFirst - 1, AtSeconds(aprilFirst + 60), Labels),
            "前天 23:59:59");
}

// The shown text lies between the first '> and the </Font> that follows it. If either mark is
// missing, or they come in the wrong order, the body is shown whole; marks with nothing between
// them give an empty text.
TEST(ShownLastMessageTest, TakesTheFontText) {
  struct Case {
    const char* body;
    const char* shown;
  };
  const std::vector<Case> cases = {
      {"<Font color='red'>你好</Font>", "你好"},
      {"a'>b</Font>c'>d</Font>", "b"},
      {"plain text", "plain text"},
      {"only '> here", "only '> here"},
      {"only </Font> here", "only </Font> here"},
      {"</Font> before '>", "</Font> before '>"},
      {"'></Font>", ""},
      {"", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ShownLastMessage(c.body), c.shown) << c.body;
}

KelMassHistoryEntry Entry(const char* id,
                          std::vector<KelMassHistoryMember> members,
                          const char* body,
                          KelHistoryTime time) {
  KelMassHistoryEntry entry;
  entry.listId = kel::KelString::FromUTF8(id);
  // The size is read before the members are moved out on the next step.
  entry.memberCount = static_cast<int>(members.size());
  entry.members = std::move(members);
  entry.lastBody = body;
  entry.lastTime = time;
  return entry;
}

// Pins the text character by character: three-space indent, keys in alphabetical order, escaped
// quotes, and time_sort as a string. Members with the same number are all named and counted here,
// so the first list has three receivers.
TEST(ListViewJsonTest, ExactText) {
  ZoneGuard zone("CST-8");
  std::vector<KelMassHistoryEntry> lists = {
      Entry("list-1",
            {{"Ann", "", "13800000011"}, {"Bob", "42", "13800000012"}, {"Bob2", "", "13800000012"}},
            "<Font color='#000'>hi</Font>", {2024, 3, 5, 15, 8, 30, 5, 0}),
      Entry("list-2", {}, "plain \"q\"", {2024, 1, 1, 1, 0, 0, 0, 0}),
  };
  std::vector<int64_t> seen;
  // Records the raw seconds passed to the formatter and answers T1, T2, which shows that it runs
  // once per list, in list order.
  const std::string json = BuildListViewJson(lists, [&seen](int64_t t) {
    seen.push_back(t);
    return std::string("T") + std::to_string(seen.size());
  });
  // The history time is local, and its fourth number is the day of the month: 15 March 08:30:05 is
  // 1710432000 + 30605 = 1710462605.
  EXPECT_EQ(seen, (std::vector<int64_t>{1710462605, 1704038400}));
  EXPECT_EQ(json,
            "[\n"
            "   {\n"
            "      \"last_msg\" : \"hi\",\n"
            "      \"last_msg_status\" : \"success\",\n"
            "      \"last_msg_time\" : \"T1\",\n"
            "      \"mass_id\" : \"list-1\",\n"
            "      \"mass_name\" : \"Ann, Bob, Bob2\",\n"
            "      \"mass_portrait\" : \"\",\n"
            "      \"receivers_count\" : 3,\n"
            "      \"time_sort\" : \"1710462605\"\n"
            "   },\n"
            "   {\n"
            "      \"last_msg\" : \"plain \\\"q\\\"\",\n"
            "      \"last_msg_status\" : \"success\",\n"
            "      \"last_msg_time\" : \"T2\",\n"
            "      \"mass_id\" : \"list-2\",\n"
            "      \"mass_name\" : \"\",\n"
            "      \"mass_portrait\" : \"\",\n"
            "      \"receivers_count\" : 0,\n"
            "      \"time_sort\" : \"1704038400\"\n"
            "   }\n"
            "]\n");
}

// An id already in the store keeps its name and time even when the history has other values for
// it.
TEST(ListViewStoreTest, FillInsertsOnlyNewIds) {
  ZoneGuard zone("CST-8");
  MassListStore store;
  MassInfo held;
  held.id = L"held";
  held.name = L"原名";
  held.lastTime = 5;
  held.origin = -1;
  store.Insert(held);
  FillStoreFromHistoryLists(
      store, {Entry("held", {{"X", "", "1"}}, "", {2024, 1, 1, 1, 0, 0, 0, 0}),
              Entry("new", {{"甲", "", "13800000011"}, {"乙", "", "13800000011"}, {"丙", "", ""}},
                    "", {2024, 1, 1, 1, 0, 0, 0, 0})});
  MassInfo got;
  ASSERT_TRUE(store.Get("held", got));
  EXPECT_EQ(got.name.ToUTF8(), "原名");
  EXPECT_EQ(got.lastTime, 5);
  ASSERT_TRUE(store.Get("new", got));
  EXPECT_EQ(got.name.ToUTF8(), "甲, 乙, 丙");
  EXPECT_EQ(got.origin, 2);
  // The store holds milliseconds: 1704038400 seconds times 1000.
  EXPECT_EQ(got.lastTime, 1704038400000);
  EXPECT_TRUE(got.lastText.str().empty());
  // The name lists all three members, but the member list keeps only the first of the two that
  // share a number. The member without a number stays.
  ASSERT_EQ(got.members.size(), 2u);
  EXPECT_EQ(got.members[0].name, "甲");
  EXPECT_EQ(got.members[1].name, "丙");
}

}  // namespace
