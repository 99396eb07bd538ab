// The host's chat history (data object 106): mass conversations as stored and listed,
// message look-ups around an anchor, deletions, held completions, a refusing or absent
// history, and stores from several threads at once.
#include <gtest/gtest.h>

#include <time.h>

#include <atomic>
#include <list>
#include <string>
#include <thread>
#include <vector>

#include "data/KelHistoryData.h"
#include "framework/IKelFramework.h"
#include "framework/KelFrameworkV2.h"
#include "platform/host/control/HistoryControl.h"
#include "platform/testkit/HostFixture.h"

namespace {

IKelHistoryData* History() {
  return dynamic_cast<IKelHistoryData*>(
      kel::globalFrameworkV2()->GetFrameworkV1()->GetDataRegistry()->GetData(106));
}

KelMassMessageRecord Record(const std::string& listId,
                            const std::string& uuid,
                            const std::string& content,
                            int64_t time,
                            const std::vector<std::string>& numbers = {"13900000001"}) {
  KelMassMessageRecord record;
  for (const std::string& number : numbers) {
    record.numbers.push_back(kel::KelString::FromUTF8(number.c_str()));
    record.userIds.push_back(kel::KelString::FromUTF8(("u" + number).c_str()));
    record.names.push_back(kel::KelString::FromUTF8(("名" + number).c_str()));
  }
  record.listId = kel::KelString::FromUTF8(listId.c_str());
  record.messageUuid = kel::KelString::FromUTF8(uuid.c_str());
  record.direction = 1;
  record.status = -1;
  record.contentType = L"text/plain";
  record.content = kel::KelString::FromUTF8(content.c_str());
  record.time = time;
  return record;
}

int Save(const KelMassMessageRecord& record) {
  return History()->SaveMassMessage(&record);
}

struct ListsAnswer {
  int calls = 0;
  std::vector<KelMassHistoryEntry> lists;
  void* context = nullptr;
};
void OnLists(const std::vector<KelMassHistoryEntry>* lists, void* context) {
  auto* answer = static_cast<ListsAnswer*>(context);
  ++answer->calls;
  answer->lists = *lists;
  answer->context = context;
}

struct MessagesAnswer {
  int calls = 0;
  int loaded = -1;
  int remaining = -1;
};
void OnMessages(int loaded, int remaining, void* argument) {
  auto* answer = static_cast<MessagesAnswer*>(argument);
  ++answer->calls;
  answer->loaded = loaded;
  answer->remaining = remaining;
}

struct DeletedAnswer {
  std::vector<bool> results;
};
void OnDeleted(bool deleted, void* context) {
  static_cast<DeletedAnswer*>(context)->results.push_back(deleted);
}

MessagesAnswer LoadMessages(const std::string& massId, const std::string& anchor, int count) {
  MessagesAnswer answer;
  KelMassMessagesQuery query;
  query.massId = massId;
  query.anchor = anchor;
  query.count = count;
  query.argument = &answer;
  query.kind = 2;
  query.completion = OnMessages;
  EXPECT_TRUE(History()->LoadMassMessages(&query));
  return answer;
}

class HistoryDataTest : public kelhost::HostFixture {};

TEST_F(HistoryDataTest, ListsEachConversationWithItsReceiversAndLastMessage) {
  // 2026-03-04 05:06:07.089 UTC in 100 ns units.
  const int64_t when = (int64_t{1772600767} * 1000 + 89) * 10000;
  // Values are kept as given: quotes and statement syntax included.
  const std::string tricky = "it's \"quoted\"'); DROP TABLE mass; --";
  ASSERT_EQ(Save(Record("mass-1", "a", "first", when - 10000000)), 0);
  ASSERT_EQ(Save(Record("mass-2", "b", "other", when)), 0);
  ASSERT_EQ(Save(Record("mass-1", "c", tricky, when, {"13900000001", "13900000002"})), 0);

  ListsAnswer answer;
  ASSERT_TRUE(History()->LoadMassLists(OnLists, &answer));
  ASSERT_EQ(answer.calls, 1);
  EXPECT_EQ(answer.context, &answer);
  ASSERT_EQ(answer.lists.size(), 2u);
  const KelMassHistoryEntry& first = answer.lists[0];
  EXPECT_EQ(first.listId.ToUTF8(), "mass-1");
  EXPECT_EQ(first.memberCount, 2);  // the receivers of the last message stored
  ASSERT_EQ(first.members.size(), 2u);
  EXPECT_EQ(first.members[1].name, "名13900000002");
  EXPECT_EQ(first.members[1].userId, "u13900000002");
  EXPECT_EQ(first.members[1].number, "13900000002");
  EXPECT_EQ(first.lastBody, tricky);
  time_t seconds = 1772600767;
  struct tm local = {};
  ASSERT_NE(localtime_r(&seconds, &local), nullptr);
  EXPECT_EQ(first.lastTime.year, local.tm_year + 1900);
  EXPECT_EQ(first.lastTime.month, local.tm_mon + 1);
  EXPECT_EQ(first.lastTime.day, local.tm_mday);
  EXPECT_EQ(first.lastTime.dayOfWeek, local.tm_wday);
  EXPECT_EQ(first.lastTime.hour, local.tm_hour);
  EXPECT_EQ(first.lastTime.minute, local.tm_min);
  EXPECT_EQ(first.lastTime.second, local.tm_sec);
  EXPECT_EQ(first.lastTime.milliseconds, 89);
  EXPECT_EQ(answer.lists[1].listId.ToUTF8(), "mass-2");

  const auto stored = kelhost::MassHistory();
  ASSERT_EQ(stored.size(), 2u);
  ASSERT_EQ(stored[0].messages.size(), 2u);
  EXPECT_EQ(stored[0].messages[1].content, tricky);
  EXPECT_EQ(stored[0].messages[1].direction, 1);
  EXPECT_EQ(stored[0].messages[1].status, -1);
}

TEST_F(HistoryDataTest, AMessageStoredAgainUnderItsUuidReplacesTheEarlierOne) {
  ASSERT_EQ(Save(Record("mass-1", "a", "one", 1)), 0);
  ASSERT_EQ(Save(Record("mass-1", "b", "two", 2)), 0);
  ASSERT_EQ(Save(Record("mass-1", "a", "again", 3)), 0);
  const auto stored = kelhost::MassHistory();
  ASSERT_EQ(stored.size(), 1u);
  ASSERT_EQ(stored[0].messages.size(), 2u);
  EXPECT_EQ(stored[0].messages[0].uuid, "b");
  EXPECT_EQ(stored[0].messages[1].content, "again");
}

TEST_F(HistoryDataTest, AnswersTheMessagesOlderThanTheAnchor) {
  for (const char* uuid : {"m1", "m2", "m3", "m4"})
    ASSERT_EQ(Save(Record("mass-1", uuid, uuid, 1)), 0);
  struct Case {
    const char* massId;
    const char* anchor;
    int count;
    int loaded;
    int remaining;
  };
  const Case cases[] = {
      {"mass-1", "", 10, 4, 0},      // no anchor: every message
      {"mass-1", "", 3, 3, 1},       // at most the count
      {"mass-1", "m3", 10, 2, 0},    // only those before the anchor
      {"mass-1", "m3", 1, 1, 1},     //
      {"mass-1", "m1", 10, 0, 0},    // nothing before the oldest
      {"mass-1", "none", 10, 4, 0},  // an anchor the history does not hold
      {"mass-1", "", 0, 0, 4},       //
      {"mass-1", "", -5, 0, 4},      // a negative count loads nothing
      {"other", "", 10, 0, 0},       // an unknown conversation
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.massId) + "/" + c.anchor + "/" + std::to_string(c.count));
    const MessagesAnswer answer = LoadMessages(c.massId, c.anchor, c.count);
    EXPECT_EQ(answer.calls, 1);
    EXPECT_EQ(answer.loaded, c.loaded);
    EXPECT_EQ(answer.remaining, c.remaining);
  }
}

TEST_F(HistoryDataTest, DeletesMessagesAndConversations) {
  ASSERT_EQ(Save(Record("mass-1", "a", "a", 1)), 0);
  ASSERT_EQ(Save(Record("mass-1", "b", "b", 2)), 0);
  ASSERT_EQ(Save(Record("mass-2", "c", "c", 3)), 0);

  DeletedAnswer answer;
  ASSERT_TRUE(History()->DeleteMessages({L"a", L"c", L"unknown"}, OnDeleted, &answer));
  EXPECT_EQ(answer.results, std::vector<bool>{true});
  auto stored = kelhost::MassHistory();
  ASSERT_EQ(stored.size(), 2u);
  ASSERT_EQ(stored[0].messages.size(), 1u);
  EXPECT_EQ(stored[0].messages[0].uuid, "b");
  EXPECT_TRUE(stored[1].messages.empty());

  EXPECT_TRUE(History()->DeleteMassConversation(L"mass-1"));
  EXPECT_FALSE(History()->DeleteMassConversation(L"mass-1"));
  EXPECT_FALSE(History()->DeleteMassConversation(nullptr));
  stored = kelhost::MassHistory();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].listId, "mass-2");
}

TEST_F(HistoryDataTest, RefusesWhatCannotBeDone) {
  KelMassMessageRecord noList = Record("", "a", "a", 1);
  EXPECT_NE(History()->SaveMassMessage(&noList), 0);
  EXPECT_NE(History()->SaveMassMessage(nullptr), 0);
  EXPECT_FALSE(History()->LoadMassLists(nullptr, nullptr));
  EXPECT_FALSE(History()->LoadMassMessages(nullptr));
  KelMassMessagesQuery noCompletion;
  EXPECT_FALSE(History()->LoadMassMessages(&noCompletion));
  EXPECT_FALSE(History()->DeleteMessages({L"a"}, nullptr, nullptr));
  EXPECT_TRUE(kelhost::MassHistory().empty());
}

TEST_F(HistoryDataTest, ARefusingHistoryAnswersTheFailureAndKeepsWhatItHolds) {
  ASSERT_EQ(Save(Record("mass-1", "a", "a", 1)), 0);
  kelhost::SetHistoryRefusing(true);
  EXPECT_NE(Save(Record("mass-1", "b", "b", 2)), 0);
  ListsAnswer lists;
  EXPECT_FALSE(History()->LoadMassLists(OnLists, &lists));
  KelMassMessagesQuery query;
  query.massId = "mass-1";
  query.completion = OnMessages;
  EXPECT_FALSE(History()->LoadMassMessages(&query));
  EXPECT_FALSE(History()->DeleteMassConversation(L"mass-1"));
  DeletedAnswer deleted;
  ASSERT_TRUE(History()->DeleteMessages({L"a"}, OnDeleted, &deleted));
  EXPECT_EQ(deleted.results, std::vector<bool>{false});
  EXPECT_EQ(lists.calls, 0);
  const auto stored = kelhost::MassHistory();
  ASSERT_EQ(stored.size(), 1u);
  ASSERT_EQ(stored[0].messages.size(), 1u);
  EXPECT_EQ(stored[0].messages[0].uuid, "a");

  kelhost::SetHistoryRefusing(false);
  EXPECT_EQ(Save(Record("mass-1", "b", "b", 2)), 0);
}

TEST_F(HistoryDataTest, HeldCompletionsRunInCallOrderWhenReleased) {
  ASSERT_EQ(Save(Record("mass-1", "a", "a", 1)), 0);
  kelhost::HoldHistoryCompletions(true);
  ListsAnswer lists;
  MessagesAnswer messages;
  DeletedAnswer deleted;
  ASSERT_TRUE(History()->LoadMassLists(OnLists, &lists));
  KelMassMessagesQuery query;
  query.massId = "mass-1";
  query.count = 10;
  query.argument = &messages;
  query.completion = OnMessages;
  ASSERT_TRUE(History()->LoadMassMessages(&query));
  ASSERT_TRUE(History()->DeleteMessages({L"a"}, OnDeleted, &deleted));
  EXPECT_EQ(kelhost::HeldHistoryCompletionCount(), 3u);
  EXPECT_EQ(lists.calls, 0);
  EXPECT_EQ(messages.calls, 0);
  EXPECT_TRUE(deleted.results.empty());

  EXPECT_EQ(kelhost::ReleaseHistoryCompletions(), 3u);
  EXPECT_EQ(kelhost::HeldHistoryCompletionCount(), 0u);
  // Each answers what the history held when it was asked.
  ASSERT_EQ(lists.calls, 1);
  EXPECT_EQ(lists.lists.size(), 1u);
  EXPECT_EQ(messages.loaded, 1);
  EXPECT_EQ(deleted.results, std::vector<bool>{true});

  kelhost::HoldHistoryCompletions(false);
  ListsAnswer now;
  ASSERT_TRUE(History()->LoadMassLists(OnLists, &now));
  EXPECT_EQ(now.calls, 1);
}

TEST_F(HistoryDataTest, AnAbsentHistoryIsNotFound) {
  ASSERT_NE(History(), nullptr);
  kelhost::SetHistoryAbsent(true);
  EXPECT_EQ(History(), nullptr);
  kelhost::SetHistoryAbsent(false);
  EXPECT_NE(History(), nullptr);
}

TEST_F(HistoryDataTest, ThreadsStoreAndListAtOnce) {
  IKelHistoryData* history = History();
  std::atomic<int> listed{0};
  auto writer = [history](const std::string& list) {
    for (int i = 0; i < 200; ++i) {
      const KelMassMessageRecord record = Record(list, list + std::to_string(i), "x", i);
      history->SaveMassMessage(&record);
    }
  };
  std::thread a(writer, "mass-a");
  std::thread b(writer, "mass-b");
  std::thread reader([&] {
    for (int i = 0; i < 50; ++i) {
      ListsAnswer answer;
      if (history->LoadMassLists(OnLists, &answer))
        listed += answer.calls;
    }
  });
  a.join();
  b.join();
  reader.join();
  EXPECT_EQ(listed.load(), 50);
  const auto stored = kelhost::MassHistory();
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0].messages.size(), 200u);
  EXPECT_EQ(stored[1].messages.size(), 200u);
}

}  // namespace
