// The host's records of people and groups (data objects 102 and 103) and the logon
// publisher's access token: what the embedded defaults give, what the control
// functions change, that records answered once stay readable, and that readers on
// other threads see whole records while tests replace them.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "data/KelData.h"
#include "framework/IKelFramework.h"
#include "framework/KelFrameworkV2.h"
#include "platform/testkit/HostFixture.h"
#include "publishers/IKelLogonBiz.h"

namespace {

IKelData* Data(int id) {
  return kel::globalFrameworkV2()->GetFrameworkV1()->GetDataRegistry()->GetData(id);
}
IKelOwnerInfoFriendListData* Owner() {
  return dynamic_cast<IKelOwnerInfoFriendListData*>(Data(102));
}
IKelGroupData* Groups() {
  return dynamic_cast<IKelGroupData*>(Data(103));
}
IKelLogonBiz* Logon() {
  return dynamic_cast<IKelLogonBiz*>(kel::globalFrameworkV2()->GetBizPublisher("logonV2"));
}
// Building a std::string from null is undefined, so null becomes a visible marker. That also keeps
// a null answer distinct from an empty text in comparisons.
std::string Text(const char* text) {
  return text ? text : "(null)";
}

using ContactGetter = const char* (IKelContactInfo::*)();
struct ContactKey {
  const char* key;
  ContactGetter getter;
};
// Pairs a settings key with the getter that should answer it, so one loop can check them through a
// member pointer. A new contact key needs a row here to be covered.
const ContactKey kContactKeys[] = {
    {"uri", &IKelContactInfo::GetUri},
    {"userId", &IKelContactInfo::GetUserId},
    {"mobile", &IKelContactInfo::GetMobile},
    {"displayName", &IKelContactInfo::GetDisplayName},
    {"nickname", &IKelContactInfo::GetNickname},
    {"memberStatus", &IKelContactInfo::GetMemberStatus},
    {"memberLevel", &IKelContactInfo::GetMemberLevel},
    {"gender", &IKelContactInfo::GetGender},
    {"impresa", &IKelContactInfo::GetImpresa},
    {"birthDate", &IKelContactInfo::GetBirthDate},
    {"localName", &IKelContactInfo::GetLocalName},
    {"profileText", &IKelContactInfo::GetProfileText},
};

// A record with every key set to "<key>-<tag>".
kelhost::RecordFields FullRecord(const std::string& tag, const std::string& mobile) {
  // The key name is part of the value, so a getter wired to the wrong key shows up: GetNickname
  // must answer "nickname-owner", not "displayName-owner".
  kelhost::RecordFields fields;
  for (const ContactKey& k : kContactKeys)
    fields[k.key] = std::string(k.key) + "-" + tag;
  // Overwrites the generated text, because contacts are looked up by this number and the test has
  // to know it.
  fields["mobile"] = mobile;
  return fields;
}

// Leaves Settings() alone, unlike PeopleData below, so these tests run on the embedded defaults.
class EmbeddedDefaults : public kelhost::HostFixture {};

TEST_F(EmbeddedDefaults, GiveEveryRecordTheWebPagesRead) {
  auto* config = dynamic_cast<IKelConfigData*>(Data(101));
  ASSERT_NE(config, nullptr);
  const char* match = config->GetServerConfig()->GetPublicPageMatch();
  ASSERT_NE(match, nullptr);
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test.
  EXPECT_EQ(std::string(match).rfind("https://", 0), 0u) << match;

  IKelContactInfo* owner = Owner()->GetOwnerInfo();
  // Only null is ruled out here; the wording of the defaults may change without breaking the test.
  for (const ContactKey& k : kContactKeys)
    EXPECT_NE((owner->*k.getter)(), nullptr) << "owner " << k.key;
  IKelContactInfo* friendRecord = Owner()->GetContactById("13800000002");
  ASSERT_NE(friendRecord, nullptr);
  for (const ContactKey& k : kContactKeys)
    EXPECT_NE((friendRecord->*k.getter)(), nullptr) << "friend " << k.key;
  EXPECT_NE(Owner()->GetOrgTree(), nullptr);

  std::vector<IKelGroupInfo*> groups;
  Groups()->GetGroupList(&groups);
  int orgGroups = 0;
  int owned = 0;
  for (IKelGroupInfo* group : groups) {
    // The comparison adds 0 or 1. Text() keeps a group without a type from comparing a null
    // pointer.
    orgGroups += Text(group->GetGroupType()) == "OrgGroup";
    owned += Text(group->GetOwnerFlag()) == "true";
  }
  EXPECT_GE(groups.size(), 3u);
  EXPECT_EQ(orgGroups, 1);
  EXPECT_EQ(owned, 1);

  char token[512] = {};
  EXPECT_TRUE(Logon()->GetToken(-1, token));
  EXPECT_NE(std::string(token), "");
}

class PeopleData : public kelhost::HostFixture {
 protected:
  // The records are uneven on purpose: two contacts share a number, one has none, g2 is listed
  // before g1, g2 has members but no count, and g1 has a count but no members. The lookup, sorting
  // and counting tests below depend on these details.
  std::string Settings() override {
    return R"({
      "logonToken": "tok-secret-1",
      "owner": { "userId": "1", "mobile": "13900000001", "nickname": "me" },
      "contacts": [
        { "mobile": "13900000002", "userId": "2", "localName": "本地名" },
        { "mobile": "13900000003", "userId": "3" },
        { "mobile": "13900000002", "userId": "later twin" },
        { "userId": "no mobile" }
      ],
      "orgTree": { "members": ["13900000009"] },
      "groups": [
        { "id": "g2", "name": "二组", "type": "OrgGroup", "ownerFlag": "true",
          "members": [ { "mobile": "13900000002", "displayName": "李", "userId": "2",
                         "groupNickname": "小李" },
                       { "mobile": "13900000003" } ] },
        { "id": "g1", "name": "一组", "type": "NormalGroup", "ownerFlag": "false",
          "memberCount": 40, "members": [] }
      ]
    })";
  }
};

TEST_F(PeopleData, ContactGettersAnswerTheirOwnKeyOrNull) {
  ASSERT_TRUE(kelhost::SetOwnerRecord(FullRecord("owner", "13900000001")));
  // The second contact sets nothing but its number, so its other getters have to answer null. Both
  // setters run before the lookups, so the pointers below belong to the new records.
  ASSERT_TRUE(kelhost::SetContacts({FullRecord("friend", "13900000005"), {{"mobile", "139"}}}));
  IKelContactInfo* owner = Owner()->GetOwnerInfo();
  IKelContactInfo* full = Owner()->GetContactById("13900000005");
  IKelContactInfo* bare = Owner()->GetContactById("139");
  ASSERT_NE(full, nullptr);
  ASSERT_NE(bare, nullptr);
  for (const ContactKey& k : kContactKeys) {
    // The number was overridden in the full records and is set in the bare one too, so neither
    // pattern below fits it. The owner's is checked after the loop.
    if (std::string(k.key) == "mobile")
      continue;
    EXPECT_EQ(Text((owner->*k.getter)()), std::string(k.key) + "-owner") << k.key;
    EXPECT_EQ(Text((full->*k.getter)()), std::string(k.key) + "-friend") << k.key;
    EXPECT_EQ((bare->*k.getter)(), nullptr) << k.key << " is not set, so it answers null";
  }
  EXPECT_EQ(Text(owner->GetMobile()), "13900000001");
}

TEST_F(PeopleData, FriendAndPickerLookupsTellKnownPeopleApart) {
  IKelOwnerInfoFriendListData* owner = Owner();
  // The picker answers 1 for a friend or an organisation member and 0 for anyone else, so
  // 13900000009 is known to the picker although GetContactById finds nobody.
  struct Case {
    const char* number;
    const char* friendUserId;  // null: no friend
    int picker;
  } cases[] = {
      {"13900000002", "2", 1},  // the first of two friends with one number wins
      {"13900000003", "3", 1},
      {"13900000009", nullptr, 1},  // organisation member, no friend
      {"13900000001", nullptr, 0},  // the owner is no friend of their own
      {"", nullptr, 0},
      {"1390000000", nullptr, 0},  // a prefix is no match
      {nullptr, nullptr, 0},
  };
  for (const Case& c : cases) {
    IKelContactInfo* contact = owner->GetContactById(c.number);
    // "(none)" stands for no contact at all, while Text() would give "(null)" for a contact
    // without a user id, so the two cases cannot be mistaken for each other.
    EXPECT_EQ(contact ? Text(contact->GetUserId()) : "(none)",
              c.friendUserId ? c.friendUserId : "(none)")
        << Text(c.number);
    EXPECT_EQ(owner->GetContactForPicker(c.number), c.picker) << Text(c.number);
  }
  EXPECT_EQ(Text(owner->GetContactById("13900000002")->GetLocalName()), "本地名");

  // The owner pointer fetched at the top is used on through both tree changes, so the data object
  // itself has to stay in place while its contents are replaced.
  ASSERT_TRUE(kelhost::SetOrgTree(false));
  EXPECT_EQ(owner->GetOrgTree(), nullptr);
  EXPECT_EQ(owner->GetContactForPicker("13900000009"), 0) << "no tree, no member";
  EXPECT_EQ(owner->GetContactForPicker("13900000002"), 1) << "friends stay known";
  ASSERT_TRUE(kelhost::SetOrgTree(true, {"13900000010"}));
  EXPECT_NE(owner->GetOrgTree(), nullptr);
  EXPECT_EQ(owner->GetContactForPicker("13900000010"), 1);
  EXPECT_EQ(owner->GetContactForPicker("13900000009"), 0) << "the new tree replaced the old";
}

TEST_F(PeopleData, GroupsAreListedByIdAndFoundByIdAndMember) {
  IKelGroupData* data = Groups();
  ASSERT_NE(data, nullptr);
  std::vector<IKelGroupInfo*> list = {nullptr, nullptr, nullptr};  // replaced, not appended
  data->GetGroupList(&list);
  ASSERT_EQ(list.size(), 2u);
  // The settings name g2 first, so finding g1 at the front shows that the list is sorted by id
  // rather than kept in settings order.
  EXPECT_EQ(Text(list[0]->GetGroupId()), "g1");
  EXPECT_EQ(Text(list[1]->GetGroupId()), "g2");
  // A null list has to be tolerated; there is nothing to compare, so the check is that the call
  // returns.
  data->GetGroupList(nullptr);

  std::map<std::string, IKelGroupInfo*> map = data->GetGroupMap();
  ASSERT_EQ(map.size(), 2u);
  // Pointers are compared, not texts: the list, the map and FindGroup must all lead to the same
  // record object.
  EXPECT_EQ(map["g1"], list[0]);
  EXPECT_EQ(map.begin()->first, "g1");

  IKelGroupInfo* g2 = data->FindGroup("g2");
  ASSERT_EQ(g2, list[1]);
  EXPECT_EQ(Text(g2->GetGroupName()), "二组");
  EXPECT_EQ(Text(g2->GetGroupType()), "OrgGroup");
  EXPECT_EQ(Text(g2->GetOwnerFlag()), "true");
  EXPECT_EQ(g2->GetMemberCount(), 2) << "without a count, the members listed";
  EXPECT_EQ(data->FindGroup("g1")->GetMemberCount(), 40) << "a given count wins";
  EXPECT_EQ(data->FindGroup("g3"), nullptr);
  EXPECT_EQ(data->FindGroup(nullptr), nullptr);

  IKelGroupMemberInfo* li = g2->FindMember("13900000002");
  ASSERT_NE(li, nullptr);
  EXPECT_EQ(Text(li->GetMobile()), "13900000002");
  EXPECT_EQ(Text(li->GetDisplayName()), "李");
  EXPECT_EQ(Text(li->GetUserId()), "2");
  EXPECT_EQ(Text(li->GetGroupNickname()), "小李");
  IKelGroupMemberInfo* bare = g2->FindMember("13900000003");
  ASSERT_NE(bare, nullptr);
  EXPECT_EQ(bare->GetGroupNickname(), nullptr);
  EXPECT_EQ(g2->FindMember("13900000001"), nullptr);
  EXPECT_EQ(g2->FindMember(nullptr), nullptr);
}

TEST_F(PeopleData, PublicAccountListReplacesAnEntryOfTheSameIdInItsPlace) {
  IKelOwnerInfoFriendListData* owner = Owner();
  // Kind 5 yields no item, while kind 1, used by the helper below, yields an entry that can go
  // into the public account list.
  EXPECT_EQ(nullptr, owner->CreateItem(5));
  IKelPublicAccountList* list = owner->GetPublicAccountList();
  ASSERT_NE(nullptr, list);
  // Creating an entry does not list it; that takes AddItem. The name set here is read back below
  // through both GetNickname and GetDisplayName, and the null that follows must not wipe it.
  auto make = [&](const char* id, const char* name) {
    IKelFriendInfo* item = owner->CreateItem(1);
    item->SetUserId(id);
    item->SetName(name);
    item->SetName(nullptr);  // null stores nothing
    return item;
  };
  IKelFriendInfo* first = make("news", "新闻");
  IKelFriendInfo* other = make("weather", "天气");
  IKelFriendInfo* again = make("news", "新闻二");
  EXPECT_TRUE(list->AddItem(first));
  EXPECT_TRUE(list->AddItem(other));
  EXPECT_TRUE(list->AddItem(again));
  // Three additions with two different ids leave two entries. The second "news" takes position 0
  // from the first, and "weather" keeps position 1.
  ASSERT_EQ(2, list->GetCount());
  EXPECT_EQ(again, list->GetItem(0));
  EXPECT_EQ(other, list->GetItem(1));
  EXPECT_EQ(nullptr, list->GetItem(2));
  EXPECT_EQ(nullptr, list->GetItem(-1));
  EXPECT_EQ("新闻", Text(first->GetNickname()));  // a replaced entry stays readable
  EXPECT_EQ("新闻二", Text(again->GetDisplayName()));

  // Only entries the host made are taken.
  EXPECT_FALSE(list->AddItem(nullptr));
  // This is the address of a local pointer variable, not an entry. The list has to refuse it
  // without calling a method on it, since there is no object behind the address.
  IKelFriendInfo* foreign = reinterpret_cast<IKelFriendInfo*>(&list);
  EXPECT_FALSE(list->AddItem(foreign));
  EXPECT_EQ(2, list->GetCount());

  IKelAddressBookInfo* book = owner->GetAddressBookInfo();
  // The timestamp is null until one is set, and setting null afterwards keeps the earlier value.
  EXPECT_EQ(nullptr, book->GetPublicListTimestamp());
  book->SetPublicListTimestamp("20261201");
  book->SetPublicListTimestamp(nullptr);
  EXPECT_EQ("20261201", Text(book->GetPublicListTimestamp()));
}

TEST_F(PeopleData, PublicAccountListReplacesInPlaceAcrossRepeatedLists) {
  IKelOwnerInfoFriendListData* owner = Owner();
  IKelPublicAccountList* list = owner->GetPublicAccountList();
  auto make = [&](const std::string& id) {
    IKelFriendInfo* item = owner->CreateItem(1);
    if (!id.empty())
      item->SetUserId(id.c_str());
    return item;
  };
  constexpr int kAccounts = 300;
  // The same accounts three times over, the later lists in another order: every entry
  // lands in the place its id took first.
  std::vector<IKelFriendInfo*> latest(kAccounts);
  for (int round = 0; round < 3; ++round) {
    for (int k = 0; k < kAccounts; ++k) {
      // 7 and 300 share no factor, so k * 7 modulo 300 reaches each account once per round. Round
      // 0 starts with acc0, acc7, acc14; round 1 runs from acc299 down to acc0; round 2 is round
      // 0's order shifted by 2.
      const int n = round == 1 ? kAccounts - 1 - k : (k * 7 + round) % kAccounts;
      latest[n] = make("acc" + std::to_string(n));
      ASSERT_TRUE(list->AddItem(latest[n]));
    }
  }
  // 900 additions with 300 distinct ids leave 300 entries.
  ASSERT_EQ(kAccounts, list->GetCount());
  // Round 0 fixed the places, so place n belongs to account n * 7 modulo 300 and must hold the
  // entry made for it last. For example, place 43 belongs to acc1, because 301 modulo 300 is 1.
  for (int n = 0; n < kAccounts; ++n)
    EXPECT_EQ(latest[(n * 7) % kAccounts], list->GetItem(n)) << n;

  // The same entry added again keeps its place; entries without an id are each kept.
  IKelFriendInfo* first = list->GetItem(0);
  EXPECT_TRUE(list->AddItem(first));
  EXPECT_EQ(first, list->GetItem(0));
  IKelFriendInfo* bare = make("");
  EXPECT_TRUE(list->AddItem(bare));
  EXPECT_TRUE(list->AddItem(make("")));
  EXPECT_TRUE(list->AddItem(bare));
  // Of the three additions without an id two count: the same object added twice stays one entry,
  // while a second object is kept beside it. They take places 300 and 301.
  ASSERT_EQ(kAccounts + 2, list->GetCount());
  EXPECT_EQ(bare, list->GetItem(kAccounts));

  // An entry given a new id and added again stays where it was; the next entry of its
  // old id is a new one at the end, and one of its new id replaces it.
  first->SetUserId("renamed");
  EXPECT_TRUE(list->AddItem(first));
  EXPECT_EQ(first, list->GetItem(0));
  IKelFriendInfo* oldId = make("acc0");
  EXPECT_TRUE(list->AddItem(oldId));
  // acc0 no longer names place 0, so the new entry is appended: 300 accounts, two entries without
  // an id and this one make 303, and its index is 302.
  ASSERT_EQ(kAccounts + 3, list->GetCount());
  EXPECT_EQ(oldId, list->GetItem(kAccounts + 2));
  IKelFriendInfo* newId = make("renamed");
  EXPECT_TRUE(list->AddItem(newId));
  EXPECT_EQ(newId, list->GetItem(0));
  // The entry with the new id took over place 0, so the count stays at 303.
  EXPECT_EQ(kAccounts + 3, list->GetCount());
}

TEST_F(PeopleData, RecordsAnsweredBeforeAReplacementStayReadable) {
  // These pointers are taken before the replacement, at several depths: a contact, a group, a
  // member inside it and the bare text of its name. Each must outlive the records that are current
  // now.
  IKelContactInfo* oldFriend = Owner()->GetContactById("13900000003");
  IKelGroupInfo* oldGroup = Groups()->FindGroup("g2");
  IKelGroupMemberInfo* oldMember = oldGroup->FindMember("13900000002");
  const char* oldName = oldGroup->GetGroupName();
  ASSERT_NE(oldFriend, nullptr);
  ASSERT_NE(oldMember, nullptr);

  // Setting contacts or groups replaces the whole list instead of merging. The empty list removes
  // the friends, and a list holding just g2 makes g1 disappear.
  ASSERT_TRUE(kelhost::SetContacts({}));
  kelhost::GroupSetting renamed;
  renamed.fields = {{"id", "g2"}, {"name", "改名"}};
  ASSERT_TRUE(kelhost::SetGroups({renamed}));

  EXPECT_EQ(Owner()->GetContactById("13900000003"), nullptr);
  EXPECT_EQ(Text(Groups()->FindGroup("g2")->GetGroupName()), "改名");
  EXPECT_EQ(Groups()->FindGroup("g1"), nullptr);
  // What a plug-in still holds reads as it was (AddressSanitizer checks the memory).
  EXPECT_EQ(Text(oldFriend->GetUserId()), "3");
  EXPECT_STREQ(oldName, "二组");
  EXPECT_EQ(Text(oldMember->GetGroupNickname()), "小李");
}

TEST_F(PeopleData, GroupListsWithoutOrWithTwiceTheSameIdAreRefused) {
  kelhost::GroupSetting noId;
  noId.fields = {{"name", "x"}};
  kelhost::GroupSetting emptyId;
  emptyId.fields = {{"id", ""}};
  kelhost::GroupSetting a;
  a.fields = {{"id", "same"}};
  // The three refused lists are one without an id, one with an empty id, and one where two groups
  // share an id. Groups are found by id, so it has to be present and unique.
  const std::vector<std::vector<kelhost::GroupSetting>> bad = {{noId}, {emptyId}, {a, a}};
  for (const auto& groups : bad) {
    // Declared inside the loop so that a message left by one refusal cannot satisfy the check for
    // the next.
    std::string error;
    EXPECT_FALSE(kelhost::SetGroups(groups, &error));
    EXPECT_NE(error, "");
  }
  EXPECT_NE(Groups()->FindGroup("g2"), nullptr) << "a refused list changes nothing";
}

TEST_F(PeopleData, AccessTokenIsHandedOutForItsKindOnlyAndNeverLogged) {
  IKelLogonBiz* logon = Logon();
  ASSERT_NE(logon, nullptr);
  char buffer[512];
  // The fill leaves no terminator in the buffer, so the comparison holds only if GetToken writes
  // the token and ends it. In the refused case below it must write an empty string over the fill.
  std::memset(buffer, 'x', sizeof(buffer));
  EXPECT_TRUE(logon->GetToken(-1, buffer));
  EXPECT_STREQ(buffer, "tok-secret-1");
  std::memset(buffer, 'x', sizeof(buffer));
  EXPECT_FALSE(logon->GetToken(0, buffer)) << "the host issues no other kind";
  EXPECT_STREQ(buffer, "");
  EXPECT_FALSE(logon->GetToken(-1, nullptr));

  // The second string is given its length, 5, because the constructor would otherwise stop at the
  // embedded zero. The last has 512 characters and would need 513 bytes with its terminator, one
  // more than the 512-byte buffers used here.
  const std::string refused[] = {"sec\r\nX-Evil: 1", std::string("sec\0x", 5), "sec\x7f",
                                 std::string(512, 's')};
  for (const std::string& token : refused)
    EXPECT_FALSE(kelhost::SetLogonToken(token));
  EXPECT_TRUE(logon->GetToken(-1, buffer));
  EXPECT_STREQ(buffer, "tok-secret-1") << "a refused token leaves the old one";
  auto lines = kelhost::TakeLogLines();
  // One line is expected for each refused token, four in all, and none may quote it. The search
  // for "sec" also covers the token in force, "tok-secret-1".
  EXPECT_EQ(lines.size(), std::size(refused));
  for (const kelhost::LogLine& line : lines) {
    EXPECT_EQ(line.text.find("sec"), std::string::npos) << line.text;
    EXPECT_EQ(line.text.find("sss"), std::string::npos) << line.text;
  }

  // The longest token accepted: 511 characters and the terminator fill the 512 bytes exactly.
  EXPECT_TRUE(kelhost::SetLogonToken(std::string(511, 't')));
  EXPECT_TRUE(logon->GetToken(-1, buffer));
  EXPECT_EQ(std::strlen(buffer), 511u);
  // An empty token is accepted, unlike the malformed ones, and clears the old one. GetToken then
  // reports failure and leaves an empty string.
  EXPECT_TRUE(kelhost::SetLogonToken(""));
  EXPECT_FALSE(logon->GetToken(-1, buffer)) << "no token: nobody logged on";
  EXPECT_STREQ(buffer, "");
}

// Plug-ins read the records on queue 2 and on their own threads while the host's
// records change; every read sees one whole record (ThreadSanitizer checks it).
TEST_F(PeopleData, ReadersOnOtherThreadsSeeWholeRecordsWhileTheyAreReplaced) {
  std::atomic<bool> stop{false};
  std::atomic<int> reads{0};
  // The reader takes nothing for granted between two lookups, since a record may be replaced at
  // any moment. It uses the pointers it was given without a lock, which works because replaced
  // records stay readable.
  auto reader = [&] {
    while (!stop.load()) {
      IKelContactInfo* contact = Owner()->GetContactById("13900000002");
      if (contact) {
        const std::string id = Text(contact->GetUserId());
        // These are the two user ids the writer alternates between, and "2" is also what the
        // settings start with, so a different text would mean a mixed or damaged record.
        EXPECT_TRUE(id == "2" || id == "v") << id;
      }
      Owner()->GetContactForPicker("13900000009");
      for (const auto& entry : Groups()->GetGroupMap())
        EXPECT_EQ(Text(entry.second->GetGroupId()), entry.first);
      // g2 exists in the settings and after odd rounds only, so null is an ordinary answer here.
      if (IKelGroupInfo* group = Groups()->FindGroup("g2"))
        group->FindMember("13900000002");
      reads.fetch_add(1);
    }
  };
  std::thread other(reader);
  // Odd rounds set user id "2", no tree and group g2; even rounds set "v", a tree and group g3.
  // Each round therefore changes all three kinds of record under the reader.
  for (int i = 0; i < 50; ++i) {
    kelhost::SetContacts({{{"mobile", "13900000002"}, {"userId", i % 2 ? "2" : "v"}}});
    kelhost::SetOrgTree(i % 2 == 0, {"13900000009"});
    kelhost::GroupSetting group;
    group.fields = {{"id", i % 2 ? "g2" : "g3"}};
    kelhost::SetGroups({group});
    // Adds a read from queue 2 between the writes, so the reader thread is not the only one beside
    // the writer.
    kelhost::RunOnQueue(2, [] { Groups()->GetGroupMap(); });
  }
  // The 50 rounds could end before the other thread has done much, so this waits for ten full
  // passes before stopping it.
  while (reads.load() < 10)
    std::this_thread::yield();
  // The flag has to be set before the join, or the reader would loop on and the join would never
  // return.
  stop = true;
  other.join();
}

}  // namespace
