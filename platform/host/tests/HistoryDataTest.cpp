// The host's chat history (data object 106): mass conversations as stored and listed,
// message look-ups around an anchor, deletions, sent messages with their states and
// times, delivery reports, held completions, a refusing or absent history, and stores
// from several threads at once.
#include <gtest/gtest.h>

#include <time.h>

#include <atomic>
#include <list>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "data/KelHistoryData.h"
#include "framework/IKelFramework.h"
#include "framework/KelFrameworkV2.h"
#include "messaging/transport/public/SendMessageInfo.h"
#include "platform/host/control/HistoryControl.h"
#include "platform/testkit/HostFixture.h"

namespace {

// Looks the history up in the registry on each call, so a test sees at once when the host takes
// the object away or puts it back. The cast gives null when nothing is registered or the object
// has another type. Most tests use the result unchecked, so they need the history to be present.
IKelHistoryData* History() {
  return dynamic_cast<IKelHistoryData*>(
      kel::globalFrameworkV2()->GetFrameworkV1()->GetDataRegistry()->GetData(106));
}

// Fills the three receiver lists from the same number in one pass, so an index means the same
// receiver in each: "13900000001" also yields the user id "u13900000001" and a name ending in that
// number. Tests that look up members by index depend on this.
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
  // A starting state that differs from the values tests set later, so that a change to 0 shows up.
  record.status = -1;
  record.contentType = L"text/plain";
  record.content = kel::KelString::FromUTF8(content.c_str());
  record.time = time;
  return record;
}

int Save(const KelMassMessageRecord& record) {
  return History()->SaveMassMessage(&record);
}

// Counts the calls as well as keeping the data, so a test can tell a completion that never ran
// from one that brought an empty list. The context is kept to check that the pointer comes back
// unchanged.
struct ListsAnswer {
  int calls = 0;
  std::vector<KelMassHistoryEntry> lists;
  void* context = nullptr;
};
// Copies the list into the answer, so tests can examine it after the completion has returned. The
// context must point to a ListsAnswer that is still alive at that moment.
void OnLists(const std::vector<KelMassHistoryEntry>* lists, void* context) {
  auto* answer = static_cast<ListsAnswer*>(context);
  ++answer->calls;
  answer->lists = *lists;
  answer->context = context;
}

// Both numbers start at -1, which keeps a completion that never ran apart from one that reported 0
// messages.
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

// One entry is added per call, so comparing with a vector holding a single value checks both the
// result and that the completion ran exactly once.
struct DeletedAnswer {
  std::vector<bool> results;
};
void OnDeleted(bool deleted, void* context) {
  static_cast<DeletedAnswer*>(context)->results.push_back(deleted);
}

// Usable only while completions are not held: the query carries the address of the local answer,
// so the completion has to run before this returns. Tests that hold completions build their own
// query around an answer that lives longer. A refused call fails the check but still returns, with
// calls at 0 and both numbers at -1.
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

// Gives an acknowledgement with fixed values that tests compare against later or change before
// storing. The uuid decides which stored message it belongs to.
rcs::msg::SendMessageAck Ack(const std::string& uuid, const std::string& peer) {
  rcs::msg::SendMessageAck ack;
  ack.code = 200;
  ack.reason = "OK";
  ack.msgId = 77;
  // Becomes the time of the stored message, which the tests read back to see whether it has been
  // altered.
  ack.msgTime = 16000000000000000;
  ack.uuid = uuid;
  ack.peer = peer;
  ack.text = "大家好";
  ack.contentType = "text/plain";
  ack.kind = 0;
  return ack;
}

std::vector<kel::KelString> Texts(const std::vector<std::string>& texts) {
  std::vector<kel::KelString> out;
  for (const std::string& t : texts)
    out.push_back(kel::KelString::FromUTF8(t.c_str()));
  return out;
}

// Stores for two receivers whose numbers, user ids and names match by position, so index 1 is
// "13900000002", "u2" and "乙". The acknowledgement is passed on as a pointer so that a test can
// also hand in null.
int SaveSent(const rcs::msg::SendMessageAck* ack,
             const std::string& listId,
             int flags = 1,
             int value = 0) {
  return History()->SaveSentMassMessage(ack, Texts({"13900000001", "13900000002"}),
                                        Texts({"u1", "u2"}), Texts({"甲", "乙"}), flags, value,
                                        kel::KelString::FromUTF8(listId.c_str()), 0);
}

KelMassStatusRecord Status(const std::string& uuid,
                           const std::string& receiver,
                           const std::string& json) {
  KelMassStatusRecord record;
  record.messageUuid = kel::KelString::FromUTF8(uuid.c_str());
  record.receiver = kel::KelString::FromUTF8(receiver.c_str());
  record.json = kel::KelString::FromUTF8(json.c_str());
  return record;
}

// The states are keyed by receiver. Being an ordered map, they can be compared whole with an
// expected map, whatever order the reports were stored in.
struct ConversationAnswer {
  int calls = 0;
  std::string uuid;
  std::map<std::string, std::string> states;
};
// Converts the uuid and each state into strings the answer owns, so they stay readable after the
// call. Entries are added to what the answer already holds, so each query needs a fresh answer.
void OnConversation(const kel::KelString* uuid,
                    const std::map<kel::KelString, kel::KelString>* states,
                    void* context) {
  auto* answer = static_cast<ConversationAnswer*>(context);
  ++answer->calls;
  answer->uuid = uuid->ToUTF8();
  for (const auto& entry : *states)
    answer->states[entry.first.ToUTF8()] = entry.second.ToUTF8();
}

// Returns whether the query was accepted, which is separate from whether the completion has run.
// The answer must outlive the completion: while completions are held it is filled at the release,
// after this has returned.
bool LoadConversation(const std::string& uuid, ConversationAnswer* answer) {
  KelMassConversationQuery query;
  query.messageUuid = kel::KelString::FromUTF8(uuid.c_str());
  query.completion = OnConversation;
  query.context = answer;
  return History()->LoadMassConversation(&query);
}

class HistoryDataTest : public kelhost::HostFixture {};

// Stores into mass-1, then mass-2, then mass-1 again, so the entry for mass-1 must combine two
// messages and show the later one. The result is checked twice, through the list completion and
// through the host's own view of what is stored.
TEST_F(HistoryDataTest, ListsEachConversationWithItsReceiversAndLastMessage) {
  // 2026-03-04 05:06:07.089 UTC in 100 ns units.
  const int64_t when = (int64_t{1772600767} * 1000 + 89) * 10000;
  // Values are kept as given: quotes and statement syntax included.
  const std::string tricky = "it's \"quoted\"'); DROP TABLE mass; --";
  // One second earlier than the last message, as 10000000 units of 100 ns make a second. An entry
  // that took its time from this message would show second 6 instead of 7.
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
  // The expected fields come from the local time zone, so the test holds wherever it runs. tm_year
  // counts from 1900 and tm_mon from 0, hence the additions below. The 89 milliseconds are checked
  // on their own because struct tm has no such field.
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

  // The list shows only the last message of a conversation. This view shows that the earlier one
  // is still stored and that the last one kept its direction and status.
  const auto stored = kelhost::MassHistory();
  ASSERT_EQ(stored.size(), 2u);
  ASSERT_EQ(stored[0].messages.size(), 2u);
  EXPECT_EQ(stored[0].messages[1].content, tricky);
  EXPECT_EQ(stored[0].messages[1].direction, 1);
  EXPECT_EQ(stored[0].messages[1].status, -1);
}

// The replacement also moves the message to the end: storing a, b and then a again leaves b
// followed by a, with two messages and not three.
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

// The four messages share one time, so "older" can only follow from the order in which they were
// stored. The remaining number is what lies before the anchor minus what was loaded: m3 has m1 and
// m2 before it, so a count of 1 loads one and leaves one.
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
    // Adds the conversation, anchor and count to any failure message, since the checks below are
    // the same lines for every case.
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
  // One call covers messages from two conversations and an unknown uuid, yet gives a single
  // result. The unknown uuid does not turn that result into a failure.
  ASSERT_TRUE(History()->DeleteMessages({L"a", L"c", L"unknown"}, OnDeleted, &answer));
  EXPECT_EQ(answer.results, std::vector<bool>{true});
  auto stored = kelhost::MassHistory();
  ASSERT_EQ(stored.size(), 2u);
  ASSERT_EQ(stored[0].messages.size(), 1u);
  EXPECT_EQ(stored[0].messages[0].uuid, "b");
  // Losing its last message does not remove a conversation; mass-2 stays listed with no messages
  // until it is deleted itself.
  EXPECT_TRUE(stored[1].messages.empty());

  EXPECT_TRUE(History()->DeleteMassConversation(L"mass-1"));
  // The conversation went with the call before, so deleting it again reports that there was
  // nothing to delete.
  EXPECT_FALSE(History()->DeleteMassConversation(L"mass-1"));
  EXPECT_FALSE(History()->DeleteMassConversation(nullptr));
  stored = kelhost::MassHistory();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].listId, "mass-2");
}

// A store refuses with a nonzero code, the other calls with false. A query or deletion without a
// completion is turned down at the call, as there would be nobody to answer. The last check shows
// that no refused call left anything behind.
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

// Failures arrive in two ways. Storing, both loads and deleting a conversation fail in their
// return value, and the list completion is not run. DeleteMessages still accepts the call and
// reports the failure through its completion.
TEST_F(HistoryDataTest, ARefusingHistoryAnswersTheFailureAndKeepsWhatItHolds) {
  ASSERT_EQ(Save(Record("mass-1", "a", "a", 1)), 0);
  kelhost::SetHistoryRefusing(true);
  EXPECT_NE(Save(Record("mass-1", "b", "b", 2)), 0);
  ListsAnswer lists;
  EXPECT_FALSE(History()->LoadMassLists(OnLists, &lists));
  // No argument is set, because the refused call is not expected to reach OnMessages, which would
  // write through it.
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

  // Accepting the same message now shows that the refusal was a passing state and did not harm the
  // stored conversation.
  kelhost::SetHistoryRefusing(false);
  EXPECT_EQ(Save(Record("mass-1", "b", "b", 2)), 0);
}

// The two loads are asked before the deletion, so they must still report the conversation and its
// one message although all three completions run afterwards. The answers are locals of the test
// and have to stay alive until the release fills them.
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
  // Three calls were accepted, so three completions wait, and none has touched its answer yet.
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

  // With holding off, a completion runs before its call returns again, which the immediate check
  // on the new answer shows.
  kelhost::HoldHistoryCompletions(false);
  ListsAnswer now;
  ASSERT_TRUE(History()->LoadMassLists(OnLists, &now));
  EXPECT_EQ(now.calls, 1);
}

// Each store leaves two traces: a record of the send, and a message in the conversation. Two
// stores under uuid m-1 therefore give two records, with message ids 77 and 78, but a single
// stored message that carries 78.
TEST_F(HistoryDataTest, StoresASentMessageWithItsAcknowledgementReceiversAndWords) {
  rcs::msg::SendMessageAck ack = Ack("m-1", "mass-1");
  ack.kind = 1;
  // 192 and 12 differ from the helper's defaults of 1 and 0, so finding them again shows that the
  // given values were passed through.
  ASSERT_EQ(SaveSent(&ack, "mass-1", 192, 12), 0);
  ack.text = "changed";  // copied during the call
  // A further batch of the same message adds a record and replaces the stored message.
  ack.msgId = 78;
  ASSERT_EQ(SaveSent(&ack, "mass-1", 192, 12), 0);

  // Taking the records also empties them, which is why the second take below finds none. The
  // stored conversation is not affected and is read separately.
  const auto sent = kelhost::TakeSentMassMessages();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].code, 200);
  EXPECT_EQ(sent[0].reason, "OK");
  EXPECT_EQ(sent[0].uuid, "m-1");
  EXPECT_EQ(sent[0].peer, "mass-1");
  EXPECT_EQ(sent[0].text, "大家好");
  EXPECT_EQ(sent[0].contentType, "text/plain");
  EXPECT_EQ(sent[0].kind, 1);
  EXPECT_EQ(sent[0].msgId, 77);
  EXPECT_EQ(sent[0].msgTime, 16000000000000000);
  EXPECT_EQ(sent[0].numbers, (std::vector<std::string>{"13900000001", "13900000002"}));
  EXPECT_EQ(sent[0].userIds, (std::vector<std::string>{"u1", "u2"}));
  EXPECT_EQ(sent[0].names, (std::vector<std::string>{"甲", "乙"}));
  EXPECT_EQ(sent[0].flags, 192);
  EXPECT_EQ(sent[0].value, 12);
  EXPECT_EQ(sent[0].listId, "mass-1");
  EXPECT_EQ(sent[1].msgId, 78);
  EXPECT_EQ(sent[1].text, "changed");
  EXPECT_TRUE(kelhost::TakeSentMassMessages().empty());

  // The receivers of the send have become the members of the conversation, with name, user id and
  // number still matching by position.
  const auto stored = kelhost::MassHistory();
  ASSERT_EQ(stored.size(), 1u);
  ASSERT_EQ(stored[0].members.size(), 2u);
  EXPECT_EQ(stored[0].members[1].name, "乙");
  EXPECT_EQ(stored[0].members[1].userId, "u2");
  EXPECT_EQ(stored[0].members[1].number, "13900000002");
  ASSERT_EQ(stored[0].messages.size(), 1u);
  const kelhost::MassHistoryMessage& m = stored[0].messages[0];
  EXPECT_EQ(m.uuid, "m-1");
  EXPECT_EQ(m.messageId, 78);
  EXPECT_EQ(m.content, "changed");
  EXPECT_TRUE(m.sent);
  EXPECT_EQ(m.flags, 192);
  EXPECT_EQ(m.value, 12);
}

// Messages are found by uuid alone, whichever conversation holds them and whether they came from
// SaveSentMassMessage or SaveMassMessage. An unknown, empty or null uuid is answered with false.
TEST_F(HistoryDataTest, SetsTheStateAndTimeOfAStoredMessageByUuid) {
  const rcs::msg::SendMessageAck ack = Ack("m-1", "mass-1");
  ASSERT_EQ(SaveSent(&ack, "mass-1"), 0);
  ASSERT_EQ(Save(Record("mass-2", "r-1", "收到", 5)), 0);
  EXPECT_TRUE(History()->SetMassMessageState(L"m-1", 2));
  EXPECT_TRUE(History()->SetMassMessageTime(L"m-1", 17000000000000000));
  EXPECT_TRUE(History()->SetMassMessageState(L"r-1", 0));
  EXPECT_FALSE(History()->SetMassMessageState(L"unknown", 2));
  EXPECT_FALSE(History()->SetMassMessageTime(L"", 1));
  EXPECT_FALSE(History()->SetMassMessageState(nullptr, 2));
  EXPECT_FALSE(History()->SetMassMessageTime(nullptr, 1));

  const auto stored = kelhost::MassHistory();
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0].messages[0].status, 2);
  EXPECT_EQ(stored[0].messages[0].time, 17000000000000000);
  EXPECT_EQ(stored[1].messages[0].status, 0);
  // Only the state of r-1 was set, so its time must still be the 5 it was stored with.
  EXPECT_EQ(stored[1].messages[0].time, 5);
}

// Reports are kept per message uuid and receiver. The four reports for m-1 name three receivers,
// so three remain. No message is stored under these uuids here, so a report does not depend on its
// message being in the history.
TEST_F(HistoryDataTest, KeepsDeliveryReportsAsTheyCameAndAnswersThemByMessage) {
  // Texts that would break a statement or a JSON reader are kept byte for byte.
  const std::vector<std::pair<std::string, std::string>> reports = {
      {"13900000001", "{\"\"status\"\":1,\"\"code\"\":200,\"\"reason\"\":\"\"\"\"}"},
      {"13900000002", "'); DROP TABLE messages; --"},
      {"13900000003", "{not json"},
      {"13900000001", "{\"\"status\"\":2}"},  // replaces the first report of this receiver
  };
  for (const auto& r : reports) {
    const KelMassStatusRecord record = Status("m-1", r.first, r.second);
    ASSERT_EQ(History()->SaveMassStatus(&record), 0);
  }
  // A report for a second message, which must not show up among those of m-1.
  const KelMassStatusRecord other = Status("m-2", "13900000009", "{}");
  ASSERT_EQ(History()->SaveMassStatus(&other), 0);

  const std::map<std::string, std::string> expected = {
      {"13900000001", "{\"\"status\"\":2}"},
      {"13900000002", "'); DROP TABLE messages; --"},
      {"13900000003", "{not json"},
  };
  EXPECT_EQ(kelhost::MassStatuses("m-1"), expected);
  ConversationAnswer answer;
  ASSERT_TRUE(LoadConversation("m-1", &answer));
  EXPECT_EQ(answer.calls, 1);
  EXPECT_EQ(answer.uuid, "m-1");
  EXPECT_EQ(answer.states, expected);
  // An unknown message answers an empty map.
  ConversationAnswer unknown;
  ASSERT_TRUE(LoadConversation("m-9", &unknown));
  EXPECT_EQ(unknown.calls, 1);
  EXPECT_EQ(unknown.uuid, "m-9");
  EXPECT_TRUE(unknown.states.empty());

  // Held like the other completions, answering what was stored when asked.
  kelhost::HoldHistoryCompletions(true);
  ConversationAnswer held;
  ASSERT_TRUE(LoadConversation("m-2", &held));
  // Stored between the question and the release. The held answer must leave this receiver out and
  // contain only 13900000009.
  const KelMassStatusRecord later = Status("m-2", "13900000010", "{}");
  ASSERT_EQ(History()->SaveMassStatus(&later), 0);
  EXPECT_EQ(held.calls, 0);
  EXPECT_EQ(kelhost::ReleaseHistoryCompletions(), 1u);
  EXPECT_EQ(held.calls, 1);
  EXPECT_EQ(held.states, (std::map<std::string, std::string>{{"13900000009", "{}"}}));
  kelhost::HoldHistoryCompletions(false);

  // Clearing the conversations drops the delivery reports as well.
  kelhost::ClearMassHistory();
  EXPECT_TRUE(kelhost::MassStatuses("m-1").empty());
}

// First come inputs that are refused for what they lack, then valid ones that are refused only
// because the history is set to refuse. Both parts end by checking that nothing was added or
// changed.
TEST_F(HistoryDataTest, RefusesSentMessagesAndReportsItCannotStore) {
  const rcs::msg::SendMessageAck ack = Ack("m-1", "mass-1");
  EXPECT_NE(SaveSent(nullptr, "mass-1"), 0);
  EXPECT_NE(SaveSent(&ack, ""), 0);
  const KelMassStatusRecord noUuid = Status("", "13900000001", "{}");
  const KelMassStatusRecord noReceiver = Status("m-1", "", "{}");
  EXPECT_NE(History()->SaveMassStatus(nullptr), 0);
  EXPECT_NE(History()->SaveMassStatus(&noUuid), 0);
  EXPECT_NE(History()->SaveMassStatus(&noReceiver), 0);
  EXPECT_FALSE(History()->LoadMassConversation(nullptr));
  KelMassConversationQuery noCompletion;
  noCompletion.messageUuid = L"m-1";
  EXPECT_FALSE(History()->LoadMassConversation(&noCompletion));
  EXPECT_TRUE(kelhost::MassHistory().empty());
  EXPECT_TRUE(kelhost::TakeSentMassMessages().empty());

  // A refusing history answers the failure for each and keeps what it holds.
  ASSERT_EQ(SaveSent(&ack, "mass-1"), 0);
  const KelMassStatusRecord stored = Status("m-1", "13900000001", "{}");
  ASSERT_EQ(History()->SaveMassStatus(&stored), 0);
  // Discards the record of the accepted send, so that an empty take further down proves the
  // refused send left none.
  kelhost::TakeSentMassMessages();
  kelhost::SetHistoryRefusing(true);
  const rcs::msg::SendMessageAck second = Ack("m-2", "mass-1");
  EXPECT_NE(SaveSent(&second, "mass-1"), 0);
  const KelMassStatusRecord refused = Status("m-1", "13900000002", "{}");
  EXPECT_NE(History()->SaveMassStatus(&refused), 0);
  ConversationAnswer answer;
  EXPECT_FALSE(LoadConversation("m-1", &answer));
  EXPECT_FALSE(History()->SetMassMessageState(L"m-1", 2));
  EXPECT_FALSE(History()->SetMassMessageTime(L"m-1", 1));
  EXPECT_EQ(answer.calls, 0);
  kelhost::SetHistoryRefusing(false);
  EXPECT_TRUE(kelhost::TakeSentMassMessages().empty());
  EXPECT_EQ(kelhost::MassStatuses("m-1"),
            (std::map<std::string, std::string>{{"13900000001", "{}"}}));
  const auto history = kelhost::MassHistory();
  ASSERT_EQ(history.size(), 1u);
  ASSERT_EQ(history[0].messages.size(), 1u);
  // The state and time are still those from the accepted send, so neither refused setter reached
  // the message.
  EXPECT_EQ(history[0].messages[0].status, 0);
  EXPECT_EQ(history[0].messages[0].time, ack.msgTime);
}

// Absence differs from refusing: the lookup itself gives null, so there is no object to call. The
// pointer is found again once the history is put back.
TEST_F(HistoryDataTest, AnAbsentHistoryIsNotFound) {
  ASSERT_NE(History(), nullptr);
  kelhost::SetHistoryAbsent(true);
  EXPECT_EQ(History(), nullptr);
  kelhost::SetHistoryAbsent(false);
  EXPECT_NE(History(), nullptr);
}

// Two writers fill a conversation each while a reader lists both. The uuids join the list name and
// the counter, such as "mass-a0" to "mass-a199", so no message replaces another and each
// conversation must end with exactly 200.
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
      // Lives for one round only, so the completion must have run by the time LoadMassLists
      // returns. That also makes the total of 50 exact, one call per round.
      ListsAnswer answer;
      if (history->LoadMassLists(OnLists, &answer))
        listed += answer.calls;
    }
  });
  // The counts are final only once all three threads have ended, so the joins come before any
  // check.
  a.join();
  b.join();
  reader.join();
  EXPECT_EQ(listed.load(), 50);
  const auto stored = kelhost::MassHistory();
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0].messages.size(), 200u);
  EXPECT_EQ(stored[1].messages.size(), 200u);
}

// Three threads meet on message m-1: the sender stores it in its second round, the reporter adds
// 200 receivers to it, and the reader queries and changes it. The totals at the end do not depend
// on how the threads interleave.
TEST_F(HistoryDataTest, ThreadsStoreSentMessagesAndReportsWhileOthersReadAndSet) {
  IKelHistoryData* history = History();
  std::thread sender([history] {
    for (int i = 0; i < 200; ++i) {
      const rcs::msg::SendMessageAck ack = Ack("m-" + std::to_string(i), "mass-1");
      const std::vector<kel::KelString> numbers = Texts({"13900000001"});
      history->SaveSentMassMessage(&ack, numbers, numbers, numbers, 1, 0, L"mass-1", 0);
    }
  });
  std::thread reporter([history] {
    for (int i = 0; i < 200; ++i) {
      const KelMassStatusRecord record = Status("m-1", std::to_string(i), "{}");
      history->SaveMassStatus(&record);
    }
  });
  std::atomic<int> answered{0};
  std::thread reader([&] {
    for (int i = 0; i < 100; ++i) {
      ConversationAnswer answer;
      // An unknown message is answered with an empty map, so each of the 100 rounds counts even
      // when m-1 has no report yet.
      if (LoadConversation("m-1", &answer))
        answered += answer.calls;
      // The results of both setters are ignored, because m-1 may not have been stored yet and
      // false is then the right answer.
      history->SetMassMessageState(L"m-1", 2);
      history->SetMassMessageTime(L"m-1", i);
    }
  });
  sender.join();
  reporter.join();
  reader.join();
  EXPECT_EQ(answered.load(), 100);
  // Each report names its own receiver, "0" to "199", so a missing entry would mean a lost store.
  EXPECT_EQ(kelhost::MassStatuses("m-1").size(), 200u);
  EXPECT_EQ(kelhost::TakeSentMassMessages().size(), 200u);
  const auto stored = kelhost::MassHistory();
  ASSERT_EQ(stored.size(), 1u);
  // One message per uuid from m-0 to m-199; setting the state and time of m-1 must not have added
  // or removed any.
  EXPECT_EQ(stored[0].messages.size(), 200u);
}

}  // namespace
