// The host's mass-message view (type 248, "bulk:send"): found only while it lives, its
// view object and window, and the copy it keeps of every command's payload, made during
// the call, with the payloads it takes over freed (AddressSanitizer reports a leak or a
// double free).
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/IKelFramework.h"
#include "framework/IKelUIComponentManager.h"
#include "framework/KelFrameworkV2.h"
#include "platform/hostui/control/BulksendViewControl.h"
#include "platform/testkit/HostUiFixture.h"
#include "views/BulksendView.h"
#include "win32/WinUser.h"

namespace kelhost {
namespace {

// No link of this chain is checked for null, so it may be called only while the host's UI runs, as
// it does inside these tests.
IKelUIComponentManager* Manager() {
  return kel::globalFrameworkV2()->GetFrameworkV1()->GetUIComponentManager();
}

// The key as the panel fills it: the two words are left as they happen to be.
KelComponentKey ViewKey(intptr_t noise = 0x5A5A) {
  KelComponentKey key;
  key.word1 = noise;
  // The complement makes the two words differ from each other: a noise of 7 gives 7 and -8.
  key.word2 = ~noise;
  // strncpy writes at most all but the last byte of the field and pads the rest of that range with
  // zeros.
  strncpy(key.name, kBulksendViewKey, sizeof(key.name) - 1);
  return key;
}

// Fills a fixed-size field: a shorter text is padded with zeros, a longer one is cut at N, and a
// text of N bytes or more leaves no terminating zero. N is deduced from the array, so passing a
// plain pointer does not compile.
template <size_t N>
void Fill(char (&field)[N], const std::string& text) {
  memset(field, 0, N);
  memcpy(field, text.data(), std::min(text.size(), N));
}

class BulksendViewTest : public HostUiFixture {
 protected:
  // Makes the view on the UI thread and answers it.
  IBizUiRouter* MakeView() {
    IBizUiRouter* view = nullptr;
    RunOnQueue(1, [&] {
      const KelComponentKey key = ViewKey();
      // A failed ASSERT inside the lambda leaves only the lambda; the view then stays null, which
      // is why callers check the answer before using it.
      ASSERT_EQ(Manager()->CreateComponent(kBulksendViewType, &key, &view), 0);
    });
    return view;
  }
  // Executes {command; payload; 0; 0; 0} on the UI thread.
  intptr_t Send(IBizUiRouter* view, int command, const void* payload) {
    RouterCommand c;
    c.command = command;
    c.args[0] = reinterpret_cast<intptr_t>(payload);
    intptr_t answer = 0;
    // The lambda borrows c and answer by reference, so this relies on RunOnQueue returning only
    // after the lambda has run.
    RunOnQueue(1, [&] { answer = view->Execute(&c); });
    return answer;
  }
};

TEST_F(BulksendViewTest, LivesFromCreationToReleaseAndHoldsItsWindow) {
  RunOnQueue(1, [&] {
    IBizUiRouter* found = nullptr;
    const KelComponentKey key = ViewKey();
    // Looking a view up must not make one: before creation the lookup fails and hands back null.
    EXPECT_NE(Manager()->FindComponent(kBulksendViewType, &key, &found), 0);
    EXPECT_EQ(found, nullptr);
  });
  EXPECT_FALSE(BulksendViewExists());
  IBizUiRouter* view = MakeView();
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(BulksendViewExists());

  RunOnQueue(1, [&] {
    // Found under the name whatever the other words hold; made once.
    IBizUiRouter* found = nullptr;
    // The words are now 7 and -8 instead of 0x5A5A and its complement, so a comparison of the
    // whole key would miss the view.
    const KelComponentKey other = ViewKey(7);
    EXPECT_EQ(Manager()->FindComponent(kBulksendViewType, &other, &found), 0);
    EXPECT_EQ(found, view);
    IBizUiRouter* again = nullptr;
    // Creating under a name that is already taken succeeds but answers the existing view, so there
    // is still just one to release.
    EXPECT_EQ(Manager()->CreateComponent(kBulksendViewType, &other, &again), 0);
    EXPECT_EQ(again, view);
    KelComponentKey wrong = ViewKey();
    strcpy(wrong.name, "bulk:other");
    EXPECT_NE(Manager()->FindComponent(kBulksendViewType, &wrong, &found), 0);
    // Without a key there is no name to go by, so creation is refused even while the view exists.
    EXPECT_NE(Manager()->CreateComponent(kBulksendViewType, nullptr, &found), 0);
  });

  // The answer of this command is the view object's address carried in an intptr_t.
  const intptr_t answer = Send(view, kBulksendGetView, nullptr);
  auto* object = reinterpret_cast<IKelBulksendView*>(answer);
  ASSERT_NE(object, nullptr);
  HWND window = nullptr;
  RunOnQueue(1, [&] {
    int zero = 0;
    window = object->GetViewWindow(&zero);
    EXPECT_TRUE(IsWindow(window));
    EXPECT_EQ(GetParent(window), HostMainWindow());
    // The int pointer is optional: null gives the same window.
    EXPECT_EQ(object->GetViewWindow(nullptr), window);
  });
  EXPECT_EQ(BulksendViewWindow(), window);
  const auto records = TakeBulksendViewRecords();
  // Only Execute leaves a record; the finds, the creations and the direct GetViewWindow calls
  // above left none.
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].command, kBulksendGetView);
  EXPECT_EQ(records[0].answer, answer);
  // The command carried a zero first argument, which is recorded as having no payload.
  EXPECT_FALSE(records[0].payload);

  RunOnQueue(1, [&] {
    const KelComponentKey key = ViewKey(3);
    // Release needs the router as well as the key. The refused call must leave the view alive, or
    // the correct release on the next line could not succeed.
    EXPECT_NE(Manager()->ReleaseComponent(kBulksendViewType, &key, nullptr), 0);
    EXPECT_EQ(Manager()->ReleaseComponent(kBulksendViewType, &key, view), 0);
    // The window goes with the view, within the release call itself.
    EXPECT_FALSE(IsWindow(window));
    IBizUiRouter* found = nullptr;
    EXPECT_NE(Manager()->FindComponent(kBulksendViewType, &key, &found), 0);
  });
  EXPECT_FALSE(BulksendViewExists());
  EXPECT_EQ(BulksendViewWindow(), nullptr);
}

TEST_F(BulksendViewTest, CopiesBorrowedRecordsDuringTheCall) {
  IBizUiRouter* view = MakeView();
  ASSERT_NE(view, nullptr);
  BulksendSendResult result{};
  // The 70 characters are cut to the 64 bytes of the field, so a reader that looks for a
  // terminating zero would run on into the next member.
  Fill(result.uuid, std::string(70, 'u'));  // a full field: no terminating zero
  result.code = 499;
  result.flag = 1;
  Fill(result.text, "服务器拒绝");
  // The same record goes out under two commands, which read the same layout; the loop below
  // therefore expects equal contents in records 0 and 1.
  Send(view, kBulksendSendResult, &result);
  Send(view, kBulksendScheduleResult, &result);
  BulksendScheduleEntry entry{};
  Fill(entry.uuid, "sched-1");
  entry.code = 200;
  Send(view, kBulksendScheduleDeleted, &entry);
  BulksendSmsStates states;
  states.messageUuid = L"msg-1";
  // The higher number is put in first, while the record is expected in ascending order. The
  // doubled quotes must come through unchanged: the state text is copied, not parsed.
  states.states[L"13900000002"] = L"{\"\"status\"\":1}";
  states.states[L"13900000001"] = L"{}";
  BulksendSmsStates* statesPointer = &states;
  // This command takes the address of a pointer to the record, one level more than the commands
  // before it. The sender keeps both the pointer and the record.
  Send(view, kBulksendSmsStates, &statesPointer);
  // The sender changes or frees its records once the call returned.
  memset(&result, 0, sizeof(result));
  memset(&entry, 0, sizeof(entry));
  states.states.clear();

  const auto records = TakeBulksendViewRecords();
  ASSERT_EQ(records.size(), 4u);
  for (int i : {0, 1}) {
    EXPECT_EQ(records[i].id, std::string(64, 'u'));  // never read past the field
    EXPECT_EQ(records[i].code, 499);
    EXPECT_EQ(records[i].value, 1);
    EXPECT_EQ(records[i].text, "服务器拒绝");
    // Besides the decoded fields, the record keeps the raw bytes of the whole structure.
    EXPECT_EQ(records[i].bytes.size(), sizeof(BulksendSendResult));
  }
  EXPECT_EQ(records[0].command, kBulksendSendResult);
  EXPECT_EQ(records[1].command, kBulksendScheduleResult);
  EXPECT_EQ(records[2].id, "sched-1");
  EXPECT_EQ(records[2].code, 200);
  EXPECT_EQ(records[3].id, "msg-1");
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"13900000001", "{}"}, {"13900000002", "{\"\"status\"\":1}"}};
  EXPECT_EQ(records[3].states, expected);
}

TEST_F(BulksendViewTest, CopiesAndFreesTheRecordsItTakesOver) {
  IBizUiRouter* view = MakeView();
  ASSERT_NE(view, nullptr);
  // make allocates a payload on the heap and gives up ownership of it; check sees only the record,
  // because the payload is gone once the command returns.
  struct Case {
    int command;
    std::function<void*()> make;
    std::function<void(const BulksendViewRecord&)> check;
  };
  const std::vector<Case> cases = {
      {kBulksendListSaved,
       [] {
         // There is no delete on this side: the view frees what it is sent under this command.
         auto* p = new RCSCreateBulksendArgs();
         Fill(p->massId, "mass-1");
         p->context = 0x1234;
         return p;
       },
       [](const BulksendViewRecord& r) {
         EXPECT_EQ(r.id, "mass-1");
         EXPECT_EQ(r.value, 0x1234);
         EXPECT_EQ(r.bytes.size(), sizeof(RCSCreateBulksendArgs));
       }},
      {kBulksendListsLoaded,
       [] {
         auto* p = new RCSBulksendLoadListResultArgs();
         p->context1 = 3;
         p->context2 = 4;
         // The wide text is expected back as UTF-8, so the non-ASCII character shows that it is
         // converted and not narrowed byte by byte.
         p->listJson = L"[{\"mass_id\":\"群\"}]";
         return p;
       },
       [](const BulksendViewRecord& r) {
         EXPECT_EQ(r.code, 3);
         EXPECT_EQ(r.value, 4);
         EXPECT_EQ(r.text, "[{\"mass_id\":\"群\"}]");
       }},
      {kBulksendMessagesLoaded,
       [] {
         auto* p = new RCSBulksendLoadMSGResultArgs();
         p->first = 7;
         p->second = 8;
         return p;
       },
       [](const BulksendViewRecord& r) {
         EXPECT_EQ(r.code, 7);
         EXPECT_EQ(r.value, 8);
       }},
      {kBulksendReceiversFound,
       [] {
         // A header followed by count entries in one block, allocated as a char array, so it has
         // to be released as one too. For 2 entries the size is 260 + 2 * 416 = 1092 bytes.
         char* block = new char[RCSMassReceiversSearchRstArgs::BlockSize(2)];
         memset(block, 0, RCSMassReceiversSearchRstArgs::BlockSize(2));
         auto* p = reinterpret_cast<RCSMassReceiversSearchRstArgs*>(block);
         Fill(p->keyword, "zh");
         // The count tells the view how many entries follow the header; it must agree with the
         // size allocated above.
         p->count = 2;
         Fill(p->entries[0].name, "张三");
         Fill(p->entries[0].number, "13900000001");
         // 300 characters are cut to the field's 256 bytes, leaving no terminating zero before the
         // next field.
         Fill(p->entries[1].name, std::string(300, 'n'));  // full field
         Fill(p->entries[1].userId, "u2");
         Fill(p->entries[1].extra, "备注");
         return block;
       },
       [](const BulksendViewRecord& r) {
         EXPECT_EQ(r.id, "zh");
         EXPECT_EQ(r.code, 2);
         ASSERT_EQ(r.receivers.size(), 2u);
         EXPECT_EQ(r.receivers[0].name, "张三");
         EXPECT_EQ(r.receivers[0].number, "13900000001");
         EXPECT_EQ(r.receivers[1].name, std::string(256, 'n'));
         EXPECT_EQ(r.receivers[1].userId, "u2");
         EXPECT_EQ(r.receivers[1].extra, "备注");
         EXPECT_EQ(r.bytes.size(), 260u + 2 * 416u);
       }},
      {kBulksendListsChanged,
       [] {
         auto* p = new RcsUpdateMassListUiArgs();
         p->lists = {{"a", true}, {"b", false}};
         return p;
       },
       [](const BulksendViewRecord& r) {
         EXPECT_EQ(r.lists, (std::map<std::string, bool>{{"a", true}, {"b", false}}));
       }},
      {kBulksendMessageReceived,
       [] {
         auto* p = new KelBulksendInfo();
         // Five of the texts are set and two are left empty.
         p->peerUri = L"mass:1";
         p->displayText = L"你好";
         p->contentType = L"text/plain";
         p->messageUuid = L"uuid-1";
         p->mediaId = L"media";
         return p;
       },
       [](const BulksendViewRecord& r) {
         // Unset texts keep their place as empty strings, so a position always means the same
         // field: the third and fourth stay empty and the content type is still the fifth.
         EXPECT_EQ(r.texts, (std::vector<std::string>{"mass:1", "你好", "", "", "text/plain",
                                                      "uuid-1", "media"}));
       }},
      {kBulksendObjectStatus,
       [] {
         auto* p = new KelUpdateObjStatusInfo();
         p->texts[0] = L"a";
         p->texts[3] = L"d";
         p->word = 9;
         return p;
       },
       [](const BulksendViewRecord& r) {
         // All four slots are recorded, including the two in the middle that were never set.
         EXPECT_EQ(r.texts, (std::vector<std::string>{"a", "", "", "d"}));
         EXPECT_EQ(r.value, 9);
       }},
      {kBulksendMembersChanged,
       [] {
         auto* p = new KelMassInfoChangedUiArgs();
         Fill(p->massId, "mass-2");
         p->kind = 1;
         // A second heap object hangs off the record and is handed over with it; freeing the
         // record alone would leak the vector.
         p->names = new std::vector<std::string>{"甲", "乙"};
         return p;
       },
       [](const BulksendViewRecord& r) {
         EXPECT_EQ(r.id, "mass-2");
         EXPECT_EQ(r.code, 1);
         EXPECT_EQ(r.texts, (std::vector<std::string>{"甲", "乙"}));
       }},
      {kBulksendMembersChanged,
       [] {
         auto* p = new KelMassInfoChangedUiArgs();  // without a names vector
         Fill(p->massId, "mass-3");
         return p;
       },
       [](const BulksendViewRecord& r) {
         EXPECT_EQ(r.id, "mass-3");
         // A record without names is valid and yields an empty list.
         EXPECT_TRUE(r.texts.empty());
       }},
      {kBulksendListDeleted,
       [] {
         auto* p = new KelDeleteMassGroupSuccessArgs();
         // An identifier that fills all 64 bytes must be read to exactly that length.
         Fill(p->massId, std::string(64, 'm'));
         return p;
       },
       [](const BulksendViewRecord& r) { EXPECT_EQ(r.id, std::string(64, 'm')); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    // The payload is made here on the test thread, then copied and freed by the view on the UI
    // thread; c.make() must not be called again for the same send.
    Send(view, c.command, c.make());
    // Taking the records also empties the list, so each case finds exactly its own one.
    const auto records = TakeBulksendViewRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].command, c.command);
    EXPECT_TRUE(records[0].payload);
    c.check(records[0]);
  }

  // 573: the record pointed at is taken over, the pointer to it stays the sender's.
  auto* sent = new ScheduleBulksendSendedResultArgs();
  sent->messageUuid = L"uuid-9";
  sent->scheduleId = L"s-9";
  sent->senderUri = L"tel:+8613900000000";
  sent->peerUri = L"mass:9";
  // Again a vector owned through the record. Its one entry comes back as the pair of number and
  // code, here 451.
  sent->receivers = new std::vector<ScheduleReceiverStatus>{{L"tel:+8613900000001", 451}};
  // Shaped like the states command, a pointer to a pointer, but with the opposite ownership: here
  // the record behind it is freed by the view.
  Send(view, kBulksendScheduleSent, &sent);
  const auto records = TakeBulksendViewRecords();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].id, "uuid-9");
  EXPECT_EQ(records[0].texts, (std::vector<std::string>{"s-9", "tel:+8613900000000", "mass:9"}));
  EXPECT_EQ(records[0].statuses,
            (std::vector<std::pair<std::string, int>>{{"tel:+8613900000001", 451}}));
}

TEST_F(BulksendViewTest, CommandsWithoutPayloadAreRecordedByTheirWords) {
  IBizUiRouter* view = MakeView();
  ASSERT_NE(view, nullptr);
  // 560 is given as a bare number: a command needs no named constant to be recorded.
  const int commands[] = {kBulksendSaveFailed,        kBulksendListsDeleted,
                          kBulksendDeleteListsFailed, kBulksendListChangeFailed,
                          kBulksendMessageDeleted,    560};
  for (int command : commands) {
    // All of these answer 0, unlike the view command, whose answer is an address.
    EXPECT_EQ(Send(view, command, nullptr), 0);
  }
  const auto records = TakeBulksendViewRecords();
  ASSERT_EQ(records.size(), 6u);
  EXPECT_EQ(records[0].command, kBulksendSaveFailed);
  EXPECT_EQ(records[5].command, 560);
  for (const auto& r : records) {
    EXPECT_FALSE(r.payload);
    // With a null payload nothing is read, so no raw bytes are kept either.
    EXPECT_TRUE(r.bytes.empty());
  }
}

}  // namespace
}  // namespace kelhost
