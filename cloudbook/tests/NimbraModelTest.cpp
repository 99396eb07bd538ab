// The contact model: the start rule, the map's edits, lookups, search order, the change
// notices to the host, list answers and sign-out.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "NimbraModelFixture.h"
#include "cloudbook/NimbracardsUI.h"
#include "framework/KelCompatibleEvent.h"
#include "framework/KelFrameworkV2.h"
#include "toolkit/KelFunctionalRunnable.h"

namespace {

using NimbraModel = NimbraModelFixture;

// ---- The start rule ---------------------------------------------------------------

struct StartCase {
  const char* label;
  // Both "0" and the empty string count as having no version.
  std::string storedVersion;
  const char* hostVersion;  // null: as the settings give it ("v-host")
  bool asksServer;          // the rule's own line that a list is requested
  const char* line;
};

// Runs the rule once per case and reads its decision from the log lines it writes. A stored
// version equal to the host's needs no request; a missing or different one does.
TEST_F(NimbraModel, StartRuleAsksTheServerUnlessTheVersionIsKnown) {
  const StartCase cases[] = {
      {"first start", "0", nullptr, true, "本地初始化失败，获取新的数据"},
      {"no version", "", nullptr, true, "本地初始化失败，获取新的数据"},
      {"host has the same version", "v-host", nullptr, false, "且有版本号：v-host"},
      {"host has another version", "v-old", nullptr, true,
       "文件的版本号和内存的版本号不同，重新获取：v-host"},
      {"host changed its version", "v-host", "v-new", true, "重新获取：v-new"},
  };
  for (const StartCase& c : cases) {
    Biz()->ClearAccountState();
    // Set for each case, so that a changed host version such as "v-new" cannot leak into a case
    // that expects "v-host".
    kelhost::SetAddressBookVersion(c.hostVersion ? c.hostVersion : "v-host");
    Biz()->SetAddrbookVersion(c.storedVersion);
    // Starts as true so that the false expected at the end proves the rule itself switched the
    // prompt off.
    Biz()->SetPromptOnRefresh(true);
    // Drops what the preparation logged; the lines read next come from the rule alone.
    kelhost::TakeLogLines();
    Biz()->InitAddrbookData();
    const auto lines = kelhost::TakeLogLines();
    EXPECT_TRUE(Logged(lines, "[Nimbra通讯录]--[初始化数据]--准备")) << c.label;
    EXPECT_TRUE(Logged(lines, c.line)) << c.label;
    // Either text means that a list is requested. For the known version both must be absent, which
    // the search for the case's own line would not show.
    EXPECT_EQ(Logged(lines, "本地初始化失败，获取新的数据") || Logged(lines, "重新获取："),
              c.asksServer)
        << c.label;
    EXPECT_FALSE(Biz()->PromptOnRefresh()) << c.label << ": the first refresh is silent";
  }
}

TEST_F(NimbraModel, TabStartPostsTheRuleToTheWorker) {
  IRolodeskPlugin* plugin = nullptr;
  // The lambda fills a local by reference and the pointer is used again further down, so the test
  // counts on RunOnQueue having run it before returning.
  kelhost::RunOnQueue(1, [&] {
    plugin = CNimbracardsUI::Instance()->GetContactPlugin();
    EXPECT_EQ(plugin->Notify(kRolodeskNotifyTabInitialized, 0, 0), 0);
  });
  kelhost::WaitIdle();
  const auto lines = kelhost::TakeLogLines();
  bool onWorker = false;
  for (const auto& line : lines) {
    // The function name recorded with the line is what is compared: the rule must have been logged
    // from InitAddrbookData.
    if (line.text.find("[初始化数据]--准备") != std::string::npos)
      onWorker = line.function == "InitAddrbookData";
  }
  EXPECT_TRUE(onWorker);
  // Other codes do nothing.
  kelhost::RunOnQueue(1, [&] {
    EXPECT_EQ(plugin->Notify(kRolodeskNotifyItemSelected, 0, 0), 0);
    EXPECT_EQ(plugin->Notify(kRolodeskNotifyPanelShowing, 0, 0), 0);
  });
  // Lets anything the two notifications might have posted run first; without the wait, a missing
  // log line would prove nothing.
  kelhost::WaitIdle();
  EXPECT_FALSE(Logged(kelhost::TakeLogLines(), "[初始化数据]"));
}

// ---- Edits and lookups ------------------------------------------------------------

TEST_F(NimbraModel, EditsKeepContactsByIdAndNeverUnderAnEmptyOne) {
  // Three contacts go in, but the one with the empty id is dropped, so the count is 2.
  Add({Contact("1", "甲", "13800000001"), Contact("", "无编号", "13800000009"),
       Contact("2", "乙", "13800000002")});
  EXPECT_EQ(Biz()->ContactCount(), 2u);
  // A null output asks only whether the contact exists.
  EXPECT_FALSE(Biz()->FindContactById("", nullptr));

  KelUpdateAddrbookInfoArgs update;
  update.kind = kNimbraEditUpdate;
  update.contacts = {Contact("2", "乙改", "13800000002"), Contact("3", "丙", "13800000003")};
  Biz()->UpdateContacts(update);
  NimbraAddrbookInfo found;
  ASSERT_TRUE(Biz()->FindContactById("2", &found));
  EXPECT_EQ(found.name, "乙改");
  EXPECT_FALSE(Biz()->FindContactById("3", nullptr)) << "an update adds nothing";

  KelUpdateAddrbookInfoArgs remove;
  remove.kind = kNimbraEditDelete;
  // The unknown id 404 is passed over and does not stop the removal of 1, which leaves only
  // contact 2.
  remove.contactIds = {"1", "404"};
  Biz()->UpdateContacts(remove);
  EXPECT_EQ(Biz()->ContactCount(), 1u);

  KelUpdateAddrbookInfoArgs nothing;  // kind 1
  nothing.contacts = {Contact("7", "丁", "13800000007")};
  // The kind is left at its default, so the contacts in the change are ignored and 7 is not
  // stored.
  Biz()->UpdateContacts(nothing);
  EXPECT_EQ(Biz()->ContactCount(), 1u);
}

// What the form sends on save: three numbers tagged "mobile", then the company, job
// title, address and remark, each in a list of one.
NimbraAddrbookInfo FormOf(const std::string& id,
                          const std::vector<std::string>& phones,
                          const std::string& company,
                          const std::string& position,
                          const std::string& address,
                          const std::string& note) {
  NimbraAddrbookInfo form;
  form.contactId = id;
  form.name = "新名";
  // Blank numbers are kept as entries too: the update pairs numbers by place, so skipping one
  // would shift those after it.
  for (const std::string& phone : phones)
    form.tels.emplace_back("mobile", phone);
  form.companys = {{"company", company}};
  form.positions = {{"position", position}};
  form.addresses = {{"address", address}};
  form.notes = {{"note", note}};
  return form;
}

// One save of the form: what the map holds, what the form sends, and the lists that must result
// from laying the second over the first.
struct FormEditCase {
  const char* label;
  NimbraAddrbookInfo stored;
  NimbraAddrbookInfo form;
  NimbraAddrbookInfo expected;  // the lists the update sends (name: the form's)
};

// Builds a contact under the fixed id 5 with an old name and one e-mail. The name must give way to
// the form's, while the e-mail, which the form never sends, must survive.
NimbraAddrbookInfo Lists(NimbraTagValueList tels,
                         NimbraTagValueList companys = {},
                         NimbraTagValueList positions = {},
                         NimbraTagValueList addresses = {},
                         NimbraTagValueList notes = {}) {
  NimbraAddrbookInfo contact;
  contact.contactId = "5";
  contact.name = "旧名";
  contact.tels = std::move(tels);
  contact.companys = std::move(companys);
  contact.positions = std::move(positions);
  contact.addresses = std::move(addresses);
  contact.notes = std::move(notes);
  contact.emails = {{"email", "a@example.org"}};
  return contact;
}

// Form numbers go in order to the stored entries the form showed, which keep their own tags. In
// the first case 11, 33 and 44 replace the first mobile, the homeTel and the otherTel, while the
// workTel and the second mobile stay. In the second, 3 matches the homeTel, the blank empties the
// otherTel, and 9 has no entry left, so it is appended as a mobile.
TEST_F(NimbraModel, AnUpdateChangesOnlyTheEntriesTheFormShowed) {
  // In the third case the first address is tagged "home", so the typed address is appended and
  // both stored ones stay, whereas the job title is replaced under its stored tag "title". The
  // blank note empties the first note but keeps its place. In the fourth case there is nothing
  // stored to empty, so blank fields add no entries.
  const FormEditCase cases[] = {
      {"numbers keep their tags and places; the ones not shown stay",
       Lists({{"mobile", "1"},
              {"workTel", "2"},
              {"homeTel", "3"},
              {"otherTel", "4"},
              {"mobile", "5"}}),
       FormOf("5", {"11", "33", "44"}, "", "", "", ""),
       Lists({{"mobile", "11"},
              {"workTel", "2"},
              {"homeTel", "33"},
              {"otherTel", "44"},
              {"mobile", "5"}},
             {}, {}, {}, {})},
      {"a number typed where none was shown is added; a cleared one stays in place empty",
       Lists({{"homeTel", "3"}, {"otherTel", "4"}}), FormOf("5", {"3", "", "9"}, "", "", "", ""),
       Lists({{"homeTel", "3"}, {"otherTel", ""}, {"mobile", "9"}})},
      {"only the first company, job title and note; an address only when tagged so",
       Lists({{"mobile", "1"}}, {{"company", "甲"}, {"company", "乙"}}, {{"title", "经理"}},
             {{"home", "家"}, {"address", "办公室"}}, {{"note", "旧"}, {"note", "留"}}),
       FormOf("5", {"1", "", ""}, "丙", "总监", "新址", ""),
       Lists({{"mobile", "1"}}, {{"company", "丙"}, {"company", "乙"}}, {{"title", "总监"}},
             {{"home", "家"}, {"address", "办公室"}, {"address", "新址"}},
             {{"note", ""}, {"note", "留"}})},
      {"empty lists take what was typed, and nothing that was not", Lists({}),
       FormOf("5", {"1", "", ""}, "公司", "", "地址", ""),
       Lists({{"mobile", "1"}}, {{"company", "公司"}}, {}, {{"address", "地址"}}, {})},
  };
  for (const FormEditCase& c : cases) {
    SCOPED_TRACE(c.label);
    // The cases share id 5, so each starts from an empty map and cannot inherit lists from the one
    // before.
    Biz()->ClearAccountState();
    Add({c.stored});
    // The second form has an id that was not stored. With no contact to merge into, it must not
    // appear in the result.
    const std::vector<NimbraAddrbookInfo> sent =
        Biz()->CollectContactsForUpdate({c.form, FormOf("404", {"1"}, "", "", "", "")});
    ASSERT_EQ(sent.size(), 1u) << "a contact not in the map is dropped";
    EXPECT_EQ(sent[0].contactId, "5");
    EXPECT_EQ(sent[0].name, "新名");
    EXPECT_EQ(sent[0].tels, c.expected.tels);
    EXPECT_EQ(sent[0].companys, c.expected.companys);
    EXPECT_EQ(sent[0].positions, c.expected.positions);
    EXPECT_EQ(sent[0].addresses, c.expected.addresses);
    EXPECT_EQ(sent[0].notes, c.expected.notes);
    // Compared with the stored contact and not the form, whose e-mail list is empty: copying the
    // form whole would lose the address.
    EXPECT_EQ(sent[0].emails, c.stored.emails);
  }
}

struct LookupCase {
  std::string key;
  bool found;
  // Null where nothing is found; the check then compares with "untouched" and does not read this.
  const char* id;
};

// Numbers match as a whole: for 13800000001, both the key one digit shorter and the key one digit
// longer fail. Numbers beyond the mobile count as well, as the homeTel 0101234567 shows.
TEST_F(NimbraModel, LookupsByIdOrExactTelephoneNumber) {
  Add({Contact("100", "甲", "13800000001", {{"homeTel", "0101234567"}}),
       Contact("200", "乙", "13900000002"), Contact("300", "丙", "100")});
  const LookupCase cases[] = {
      {"", false, nullptr},
      {"100", true, "100"},  // the key of the first contact wins over the third's number
      {"200", true, "200"},
      {"13800000001", true, "100"},
      {"0101234567", true, "100"},
      {"1380000000", false, nullptr},
      {"138000000011", false, nullptr},
      {"13900000002", true, "200"},
      {"999", false, nullptr},
  };
  for (const LookupCase& c : cases) {
    NimbraAddrbookInfo out;
    // Preset so that a miss can be seen to leave the caller's contact as it was.
    out.contactId = "untouched";
    EXPECT_EQ(Biz()->HasContact(c.key), c.found) << c.key;
    EXPECT_EQ(Biz()->GetContact(&out, c.key), c.found) << c.key;
    EXPECT_EQ(out.contactId, c.found ? c.id : "untouched") << c.key;
  }
}

// The result tells whether the book holds contacts, not whether one matched: an empty book gives
// false, while a book with only 13700000001 and a contact without a number gives true and no
// entries. The fixture's range runs from 13800000000 to 13899999999, and 8613800000004 counts
// despite its leading 86.
TEST_F(NimbraModel, RangeContactsAreThoseWithOperatorNumbers) {
  std::map<std::string, NimbraAddrbookInfo> out;
  EXPECT_FALSE(Biz()->GetRangeContacts(&out)) << "an empty book";
  Add({Contact("1", "甲", "13700000001"), Contact("2", "乙", "")});
  EXPECT_TRUE(Biz()->GetRangeContacts(&out));
  EXPECT_TRUE(out.empty());
  Add({Contact("3", "丙", "13800000003"), Contact("4", "丁", "8613800000004")});
  // An entry already in the output must survive, since matches are added to the map: "keep" plus
  // contacts 3 and 4 make three.
  out["keep"] = Contact("keep", "旧", "");
  EXPECT_TRUE(Biz()->GetRangeContacts(&out));
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out["3"].name, "丙");
  EXPECT_EQ(out["4"].name, "丁");
}

// ---- Search -----------------------------------------------------------------------

std::vector<std::string> Names(const std::vector<NimbraMatchInfo>& results) {
  std::vector<std::string> names;
  for (const auto& result : results)
    names.push_back(result.info.name);
  return names;
}

// The query is trimmed and its case ignored. The name equal to the query comes first, although its
// id is higher than that of "zhang wei", which only starts with it. Names holding the letters
// further in follow, and names matched by the pinyin of 张 come last, again the start before the
// inside. Contact 6 has no number and contact 7 no name, and neither is listed.
TEST_F(NimbraModel, SearchRanksByKindThenStartThenArrival) {
  Add({Contact("1", "小张", "13800000001"), Contact("2", "张三", "13800000002"),
       Contact("3", "老zhang", "13800000003"), Contact("4", "zhang wei", "13800000004"),
       Contact("5", "zhang", "13800000005"), Contact("6", "张无号", ""),
       Contact("7", "", "13800000007"), Contact("8", "老张zhang", "13800000008")});
  std::vector<NimbraMatchInfo> results;
  ASSERT_TRUE(Biz()->SearchContacts(CStringW(L"  Zhang "), &results));
  const std::vector<std::string> expected = {"zhang",     "zhang wei", "老zhang",
                                             "老张zhang", "张三",      "小张"};
  EXPECT_EQ(Names(results), expected);
  ASSERT_EQ(results.size(), expected.size());
  // Positions count characters from 0 and the end is inclusive: in 老zhang the five letters take
  // places 1 to 5.
  EXPECT_EQ(results[2].matchStart, 1);
  EXPECT_EQ(results[2].matchEnd, 5);
  // A pinyin match is reported in characters of the name, not letters typed: all of "zhang" falls
  // on the one character at place 1.
  EXPECT_EQ(results[5].matchStart, 1);
  EXPECT_EQ(results[5].matchEnd, 1);

  // A number matches from three digits on, at the start before inside.
  std::vector<NimbraMatchInfo> numbers;
  // Seven contacts have a number containing 0000, but the one without a name is left out, which
  // gives six.
  ASSERT_TRUE(Biz()->SearchContacts(CStringW(L"0000"), &numbers));
  EXPECT_EQ(numbers.size(), 6u);
  for (const auto& result : numbers)
    EXPECT_EQ(result.matchField, kNimbraMatchMobile);
}

TEST_F(NimbraModel, SearchKeepsEveryMatchOfTheSameRank) {
  // Eleven names matched at position 1, then one at position 0: none replaces another.
  std::vector<NimbraAddrbookInfo> contacts;
  for (int i = 0; i < 11; ++i)
    contacts.push_back(Contact("1" + std::to_string(10 + i), "老王" + std::to_string(i),
                               "1380000" + std::to_string(1000 + i)));
  contacts.push_back(Contact("200", "王五", "13800002000"));
  Add(contacts);
  std::vector<NimbraMatchInfo> results;
  results.push_back(NimbraMatchInfo());  // results are appended
  ASSERT_TRUE(Biz()->SearchContacts(CStringW(L"王"), &results));
  // The placeholder put in beforehand plus twelve matches. It keeps index 0, so the ranked results
  // start at index 1.
  ASSERT_EQ(results.size(), 13u);
  EXPECT_EQ(results[1].info.name, "王五");
  // Matches of equal rank keep their order, so 老王0 to 老王10 fill indexes 2 to 12.
  for (int i = 0; i < 11; ++i)
    EXPECT_EQ(results[2 + i].info.name, "老王" + std::to_string(i));
}

// The query "zs" stands for the first letters of the pinyin, which fit 张三, 赵四 and 周顺 alike. A
// rename therefore still matches but must show the new name, so results kept from an earlier
// search would be caught here.
TEST_F(NimbraModel, SearchFollowsEditsBetweenSearches) {
  Add({Contact("1", "张三", "13800000001"), Contact("3", "王五", "13800000003")});
  std::vector<NimbraMatchInfo> results;
  ASSERT_TRUE(Biz()->SearchContacts(CStringW(L"zs"), &results));
  ASSERT_EQ(Names(results), std::vector<std::string>{"张三"});
  // A renamed contact, one added before it and one removed: each search sees the book
  // as it is.
  KelUpdateAddrbookInfoArgs rename;
  rename.kind = kNimbraEditUpdate;
  rename.contacts = {Contact("1", "赵四", "13800000001")};
  Biz()->UpdateContacts(rename);
  // Added last, yet expected first: its id 0 sorts before 1, and equal matches follow the ids
  // rather than the time of adding.
  Add({Contact("0", "周顺", "13800000000")});
  // Searches append, so without this the earlier hits would still be in the list.
  results.clear();
  ASSERT_TRUE(Biz()->SearchContacts(CStringW(L"zs"), &results));
  EXPECT_EQ(Names(results), (std::vector<std::string>{"周顺", "赵四"}));
  KelUpdateAddrbookInfoArgs remove;
  remove.kind = kNimbraEditDelete;
  remove.contactIds = {"0"};
  Biz()->UpdateContacts(remove);
  results.clear();
  ASSERT_TRUE(Biz()->SearchContacts(CStringW(L"zs"), &results));
  EXPECT_EQ(Names(results), std::vector<std::string>{"赵四"});
}

// False means that the query was blank, not that nothing matched: "nobody" finds no contact and
// still gives true. The two entries put in beforehand show that no call clears or extends the
// output.
TEST_F(NimbraModel, BlankSearchAnswersFalseAndLeavesTheOutputAlone) {
  Add({Contact("1", "甲", "13800000001")});
  std::vector<NimbraMatchInfo> results(2);
  EXPECT_FALSE(Biz()->SearchContacts(CStringW(L" \t "), &results));
  EXPECT_FALSE(Biz()->SearchContacts(CStringW(), &results));
  EXPECT_EQ(results.size(), 2u);
  EXPECT_TRUE(Biz()->SearchContacts(CStringW(L"nobody"), &results));
  EXPECT_EQ(results.size(), 2u);
}

// ---- Change notices ---------------------------------------------------------------

struct NoticeRecord {
  int32_t kind;
  std::string mobile;
  std::string name;
  bool tailZero;
};

// Takes the fixed layout apart: the kind in bytes 0 to 3, the mobile in 4 to 19, the name in 20 to
// 275 and zeros in 276 to 339, so 4 + 16 + 256 + 64 = 340.
NoticeRecord ReadNotice(const kelhost::RecordedMessage& message) {
  NoticeRecord record{};
  EXPECT_EQ(message.payload.size(), 340u);
  // A failed EXPECT does not stop the function, so this return keeps the reads below inside the
  // payload. The record then still has tailZero false, which fails the caller's check too.
  if (message.payload.size() != 340)
    return record;
  const char* bytes = message.payload.data();
  std::memcpy(&record.kind, bytes, 4);
  // Both text fields must end in a zero byte, because the strings below are read up to their
  // terminator.
  EXPECT_EQ(bytes[4 + 15], '\0');
  EXPECT_EQ(bytes[20 + 255], '\0');
  record.mobile = std::string(bytes + 4);
  record.name = std::string(bytes + 20);
  record.tailZero = true;
  for (int i = 276; i < 340; ++i)
    record.tailZero = record.tailZero && bytes[i] == 0;
  return record;
}

// Each text field gives up one byte to its terminator. The mobile is cut to 15 characters, so
// 1380000000123456789 becomes 138000000012345, and the name to 255 bytes. A 名 takes three bytes in
// UTF-8, so 85 whole characters fit.
TEST_F(NimbraModel, ChangeNoticesCarryTheFirstContactIn340Bytes) {
  // The delete notices carry only ids, and the mobile for id 9 comes from this stored contact. The
  // lookup can succeed only while the contact is still in the map; for 404 the notice goes out
  // with an empty mobile.
  Add({Contact("9", "已存", "13800000009")});
  const std::string longName(300, 'n');
  std::string chineseName;
  for (int i = 0; i < 100; ++i)
    chineseName += "名";  // 300 bytes: cut before a character that does not fit
  struct Case {
    int kind;
    std::vector<NimbraAddrbookInfo> contacts;
    std::vector<std::string> ids;
    NoticeRecord expected;
  };
  const Case cases[] = {
      {kNimbraEditAdd,
       {Contact("1", "张三", "13800000001"), Contact("2", "李四", "1")},
       {},
       {2, "13800000001", "张三", true}},
      {kNimbraEditUpdate,
       {Contact("1", longName, "1380000000123456789")},
       {},
       {3, "138000000012345", std::string(255, 'n'), true}},
      {kNimbraEditUpdate,
       {Contact("1", chineseName, "")},
       {},
       {3, "", std::string(chineseName, 0, 255), true}},
      {kNimbraEditAdd, {}, {}, {2, "", "", true}},
      {kNimbraEditDelete, {}, {"9", "404"}, {4, "13800000009", "", true}},
      {kNimbraEditDelete, {}, {"404"}, {4, "", "", true}},
  };
  for (const Case& c : cases) {
    // True even when there is no contact to describe: the notice is still sent, with its text
    // fields empty.
    EXPECT_TRUE(Biz()->NotifyHostOfChange(c.kind, c.contacts, c.ids));
    const auto messages = kelhost::TakeHostMessages();
    // Must stop the test on failure, since the first message is read right after.
    ASSERT_EQ(messages.size(), 1u) << c.kind;
    EXPECT_EQ(messages[0].targetModule, 106);
    EXPECT_EQ(messages[0].messageId, 402);
    EXPECT_TRUE(messages[0].extra.empty());
    const NoticeRecord record = ReadNotice(messages[0]);
    EXPECT_EQ(record.kind, c.expected.kind);
    EXPECT_EQ(record.mobile, c.expected.mobile) << c.kind;
    EXPECT_EQ(record.name, c.expected.name) << c.kind;
    EXPECT_TRUE(record.tailZero);
  }
  // A loaded list is one message without payload; kind 1 is nothing.
  EXPECT_TRUE(Biz()->NotifyHostOfChange(kNimbraListLoaded, {}, {}));
  EXPECT_FALSE(Biz()->NotifyHostOfChange(kNimbraEditNone, {Contact("1", "x", "1")}, {}));
  const auto messages = kelhost::TakeHostMessages();
  // Two calls but one message: the refused kind must not reach the host even though it came with a
  // contact.
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].targetModule, 106);
  EXPECT_EQ(messages[0].messageId, 401);
  EXPECT_TRUE(messages[0].payload.empty());
}

TEST_F(NimbraModel, NoticesNeedTheHostsMessageCenter) {
  // With the framework absent the post must fail. The single message counted at the end also shows
  // that the failed one was not kept for later.
  kelhost::SetFrameworkV1Absent(true);
  EXPECT_FALSE(Biz()->PostHostMessage(106, 401, nullptr, 0, nullptr, 0));
  kelhost::SetFrameworkV1Absent(false);
  // Three bytes without a terminator, so the extra data has to be taken by its length.
  const char extra[3] = {'a', 'b', 'c'};
  EXPECT_TRUE(Biz()->PostHostMessage(106, 999, nullptr, 0, extra, 3));
  const auto messages = kelhost::TakeHostMessages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].extra, "abc");
}

// ---- List answers -----------------------------------------------------------------

TEST_F(NimbraModel, ListAnswersThatCarryNoListLeaveTheMapAsItWas) {
  Add({Contact("1", "甲", "13800000001")});
  Biz()->SetAddrbookVersion("v1");
  // The last three are well-formed XML that fail on the root's name, on status 500 and on a
  // missing status. They carry version v9, so a version stored before these checks would show up.
  const char* refused[] = {
      nullptr,
      "",
      "not xml",
      "<Other><statusCode>200</statusCode><version>v9</version></Other>",
      "<AddressBookLists><statusCode>500</statusCode><version>v9</version></AddressBookLists>",
      "<AddressBookLists><version>v9</version><list/></AddressBookLists>",
  };
  for (const char* text : refused) {
    EXPECT_FALSE(Biz()->LoadAddrbookListFromServer(text)) << (text ? text : "null");
    EXPECT_EQ(Biz()->GetAddrbookVersion(), "v1") << (text ? text : "null");
  }
  // Clears the lines of the refused answers, so the one looked for next belongs to the call below.
  kelhost::TakeLogLines();
  // The status is good, but it is the root's only child, and an answer needs at least two nodes.
  EXPECT_FALSE(Biz()->LoadAddrbookListFromServer(
      "<AddressBookLists><statusCode>200</statusCode></AddressBookLists>"));
  EXPECT_TRUE(Logged(kelhost::TakeLogLines(), "节点少于2，返回"));
  // A list whose contact has no id with a digit adds nothing for it.
  EXPECT_TRUE(Biz()->LoadAddrbookListFromServer(
      "<AddressBookLists><statusCode>200</statusCode><version>v2</version>"
      "<list><nb_ContactId>abc</nb_ContactId><name>无</name></list></AddressBookLists>"));
  // The version moves on although the answer's only contact was skipped, and contact 1, which the
  // answer does not mention, stays in the map.
  EXPECT_EQ(Biz()->GetAddrbookVersion(), "v2");
  EXPECT_EQ(Biz()->ContactCount(), 1u);
  EXPECT_TRUE(Biz()->FindContactById("1", nullptr));
}

// ---- The UI thread's members ---------------------------------------------------------

TEST_F(NimbraModel, PostedContactsAreFreedWithoutAPanel) {
  // The biz hands heap vectors over; the member frees them whether or not it shows them.
  NimbraAddrData data;
  // The vector is on the heap and handed over with the posted call: the member that runs on queue
  // 1 frees it, so the test must not. An empty list gives null instead of an empty vector.
  data.contacts = CNimbracardsBiz::ToContactVector({Contact("1", "甲", "13800000001")});
  data.kind = kNimbraEditAdd;
  ASSERT_NE(data.contacts, nullptr);
  EXPECT_EQ(CNimbracardsBiz::ToContactVector({}), nullptr);
  ASSERT_TRUE(
      kel::PostMemberCall(1, CNimbracardsUI::Instance(), &CNimbracardsUI::OnContactsChanged, data));
  kel::PostMemberCall(1, CNimbracardsUI::Instance(), &CNimbracardsUI::OnContactsRemoved,
                      std::vector<std::string>{"1"}, true, kNimbraEditDelete);
  // The posted calls must have run before the test ends, or the hand-over would go unexercised.
  kelhost::WaitIdle();
  // Confirms on the UI queue that there was no panel, so the calls above took the path that has
  // nothing to show.
  kelhost::RunOnQueue(1, [] { EXPECT_EQ(CNimbracardsUI::Instance()->Panel(), nullptr); });
}

// ---- Sign-out ---------------------------------------------------------------------

class RecordingEvent : public IKelCompatibleEvent {
 public:
  RecordingEvent(int k, int s) {
    kind = k;
    sub = s;
  }
  // Only counts: the test keeps the event on the stack, so a Release that deleted it would be
  // wrong here.
  void Release() override { ++releases; }
  int releases = 0;
};

// Sends one command per case and checks contacts, version, prompt flag and search together. Kind 4
// with sub 8 or 0 clears them; kind 4 with sub 3, and kind 2, leave all four as they were.
TEST_F(NimbraModel, SignOutForgetsTheAccount) {
  struct Case {
    int kind;
    int sub;
    bool clears;
  };
  const Case cases[] = {{4, 8, true}, {4, 0, true}, {4, 3, false}, {2, 4, false}};
  for (const Case& c : cases) {
    // Filled again for each case, because a clearing case leaves nothing for the next one to lose
    // or keep.
    Add({Contact("1", "甲", "13800000001")});
    Biz()->SetAddrbookVersion("v5");
    // Set to false so that a sign-out is seen to turn it back to true.
    Biz()->SetPromptOnRefresh(false);
    RecordingEvent event(c.kind, c.sub);
    kel::KelCommandObjectV2 command(kCompatibleEventCommandId,
                                    kel::KelString(kCompatibleEventCommandName), &event);
    // True says that the command was handled, not that anything was cleared.
    EXPECT_TRUE(Biz()->OnCommandObjExecute(&command));
    // The event is released exactly once, whether or not it signs the account out; a second
    // release would be as wrong as none.
    EXPECT_EQ(event.releases, 1);
    EXPECT_EQ(Biz()->ContactCount(), c.clears ? 0u : 1u) << c.kind << "/" << c.sub;
    // Clearing puts the version back to "0", which the start rule treats as a first start.
    EXPECT_EQ(Biz()->GetAddrbookVersion(), c.clears ? "0" : "v5");
    EXPECT_EQ(Biz()->PromptOnRefresh(), c.clears);
    // Searched as well as counted, so that search data outliving the map would be noticed.
    std::vector<NimbraMatchInfo> results;
    Biz()->SearchContacts(CStringW(L"甲"), &results);
    EXPECT_EQ(results.size(), c.clears ? 0u : 1u);
  }
  // The name is the right one but the id is not, so the id alone is enough to turn the command
  // away.
  kel::KelCommandObjectV2 other(2, kel::KelString(kCompatibleEventCommandName), nullptr);
  EXPECT_FALSE(Biz()->OnCommandObjExecute(&other));
  // A matching command without an event is still accepted, so the handler has to cope with a null
  // event.
  kel::KelCommandObjectV2 empty(kCompatibleEventCommandId,
                                kel::KelString(kCompatibleEventCommandName), nullptr);
  EXPECT_TRUE(Biz()->OnCommandObjExecute(&empty));
}

}  // namespace
