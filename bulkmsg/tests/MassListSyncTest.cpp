/*
 * Checks how list documents are read, applied and written: JSON texts whose listItems array holds
 * items with an id and a value that is itself JSON inside a string. Value, Item and Document build
 * such texts, which the tests then parse into items or apply to a MassListStore or to the host's
 * history. Items take effect in order, and a bad value ends the run but keeps what came before it.
 * The remaining tests cover member uris, uuid texts, and version strings as they are compared,
 * found in headers and kept in a small file.
 */
#include "MassListSync.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/KelHistoryData.h"
#include "framework/KelFrameworkV2.h"
#include "platform/host/control/HistoryControl.h"
#include "platform/testkit/HostFixture.h"

namespace {

// A list value as the server writes it.
std::string Value(const std::string& json) {
  std::string escaped;
  for (char c : json) {
    // Quotes and backslashes get a backslash, so {"a":1} turns into "{\"a\":1}" and reads back as
    // one string. Control characters aren't escaped, so the JSON passed in must stay on one line.
    if (c == '"' || c == '\\')
      escaped += '\\';
    escaped += c;
  }
  return "\"" + escaped + "\"";
}

// The id goes in unescaped and must be free of quotes and backslashes; the value is escaped by
// Value.
std::string Item(const std::string& id, const std::string& value) {
  return "{\"id\":\"" + id + "\",\"value\":" + Value(value) + "}";
}

// Takes each item as raw JSON, which lets a test mix in entries that Item can't build, such as a
// bare 1 or a deleted item without a value.
std::string Document(const std::vector<std::string>& items) {
  std::string text = "{\"listItems\":[";
  for (size_t i = 0; i < items.size(); ++i)
    text += (i ? "," : "") + items[i];
  return text + "]}";
}

// One member with a number alone and one with a user id as well, so both uri forms are read. The
// time is in milliseconds.
const std::string kTwoMembers =
    R"({"lastMsgTime":1700000000123,"massName":"甲,乙","members":[)"
    R"({"name":"甲","uri":"tel:+8613800000011"},{"name":"乙","uri":"uid:42;tel=+8613800000012"}]})";

TEST(MemberUriTest, ReadsUserIdAndNumber) {
  struct Case {
    const char* uri;
    const char* userId;
    const char* number;
  };
  // Either uid: or id: leads in the user id, and the first one wins, so uid:1;id:2 gives 1. The
  // number may follow tel: or tel= and comes back without its +86.
  const std::vector<Case> cases = {
      {"tel:+8613800000011", "", "13800000011"},
      {"uid:42;tel=+8613800000012", "42", "13800000012"},  // the form this client writes
      {"id:7;tel:+8613800000013", "7", "13800000013"},
      {"uid:1;id:2", "1", ""},
      {"tel:1234567890", "", "1234567890"},  // 10 characters: used whole
      {"tel:", "", ""},
      {"", "", ""},
      {";;:;=", "", ""},
      {"name-only", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uri);
    EXPECT_EQ(GetUserIdFromUri(c.uri), c.userId);
    EXPECT_EQ(GetNumberFromUri(c.uri), c.number);
  }
  // Writing puts the +86 back, and a member without a user id gets the tel: form alone.
  EXPECT_EQ(MakeMemberUri({"a", "42", "13800000012", ""}), "uid:42;tel=+8613800000012");
  EXPECT_EQ(MakeMemberUri({"a", "", "13800000011", ""}), "tel:+8613800000011");
}

// Separates three outcomes: kUnusable when there is no listItems array to read, kStopped when an
// item's value is bad, and kComplete otherwise, even if entries were left out on the way.
TEST(ListDocumentTest, ParseOutcomes) {
  struct Case {
    const char* name;
    std::string text;
    MassListParse outcome;
    size_t items;
  };
  // In "second value not json" the count is 1: a was read before the bad b, and c is never
  // reached. An item without a usable id is merely passed over and doesn't stop the run.
  const std::vector<Case> cases = {
      {"not json", "listItems", MassListParse::kUnusable, 0},
      {"empty", "", MassListParse::kUnusable, 0},
      {"root array", "[]", MassListParse::kUnusable, 0},
      {"no listItems", "{}", MassListParse::kUnusable, 0},
      {"null listItems", R"({"listItems":null})", MassListParse::kUnusable, 0},
      {"listItems an object", R"({"listItems":{"id":"a"}})", MassListParse::kUnusable, 0},
      {"listItems a string", R"({"listItems":"x"})", MassListParse::kUnusable, 0},
      {"empty list", R"({"listItems":[]})", MassListParse::kComplete, 0},
      {"comments kept", "{/* c */\"listItems\":[] // d\n}", MassListParse::kComplete, 0},
      {"two good", Document({Item("a", kTwoMembers), Item("b", kTwoMembers)}),
       MassListParse::kComplete, 2},
      {"second value not json",
       Document({Item("a", kTwoMembers), R"({"id":"b","value":"{oops"})", Item("c", kTwoMembers)}),
       MassListParse::kStopped, 1},
      {"value a number", Document({R"({"id":"b","value":5})"}), MassListParse::kStopped, 0},
      {"value a json array", Document({Item("b", "[1]")}), MassListParse::kStopped, 0},
      {"value missing", Document({R"({"id":"b"})"}), MassListParse::kStopped, 0},
      {"deleted needs no value", Document({R"({"id":"b","deleted":true})"}),
       MassListParse::kComplete, 1},
      {"items without id or not objects left out",
       Document({"1", "null", R"({"value":"{}"})", R"({"id":5,"value":"{}"})"}),
       MassListParse::kComplete, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<MassListItem> items;
    EXPECT_EQ(ParseListDocument(c.text, items), c.outcome);
    EXPECT_EQ(items.size(), c.items);
  }
}

TEST(ListDocumentTest, TimesAndMembers) {
  struct Case {
    const char* value;
    bool hasTime;
    int64_t time;
  };
  // Fractions are cut toward zero, so -12.9 gives -12. The upper limit comes from the later
  // scaling by 10000: 922337203685477 becomes 9223372036854770000, which still fits a signed
  // 64-bit integer, while one more would pass 9223372036854775807. A time that can't be used
  // leaves the item in place with hasTime false.
  const std::vector<Case> cases = {
      {R"({"lastMsgTime":1700000000})", true, 1700000000},
      {R"({"lastMsgTime":12.9})", true, 12},
      {R"({"lastMsgTime":-12.9})", true, -12},
      {R"({"lastMsgTime":null})", false, 0},
      {R"({})", false, 0},
      {R"({"lastMsgTime":"12"})", false, 0},
      {R"({"lastMsgTime":1e300})", false, 0},
      {R"({"lastMsgTime":922337203685477})", true, 922337203685477},
      {R"({"lastMsgTime":922337203685478})", false, 0},  // times 10000 leaves 64 bits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    std::vector<MassListItem> items;
    ASSERT_EQ(ParseListDocument(Document({Item("a", c.value)}), items), MassListParse::kComplete);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].hasTime, c.hasTime);
    // In rows without a time, the 0 in the table is only a filler and isn't compared.
    if (c.hasTime) {
      EXPECT_EQ(items[0].lastMsgTime, c.time);
    }
  }
  std::vector<MassListItem> items;
  // Values of the wrong kind don't spoil the item: the numeric massName and the object used as a
  // name read as empty, the 5 among the members is left out, and the member without a uri stays
  // with an empty number.
  ParseListDocument(
      Document({Item("a", R"({"lastMsgTime":1,"massName":7,"members":[{"name":"无号"},)"
                          R"(5,{"uri":"tel:+8613800000011","name":{"x":1}}]})")}),
      items);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].massName, "");
  ASSERT_EQ(items[0].members.size(), 2u);
  EXPECT_EQ(items[0].members[0].name, "无号");
  EXPECT_EQ(items[0].members[0].number, "");
  EXPECT_EQ(items[0].members[1].name, "");
  EXPECT_EQ(items[0].members[1].number, "13800000011");
}

TEST(ListDocumentTest, StoreTakesTimedItemsAndReportsChanges) {
  MassListStore store;
  MassInfo kept;
  kept.id = L"gone";
  kept.name = L"留下";
  store.Insert(kept);
  // An older entry for a, with another name and member, shows that applying the document replaces
  // it.
  MassInfo old;
  old.id = L"a";
  old.name = L"旧";
  old.members = {{"旧", "", "13900000000", ""}};
  store.Insert(old);

  // Five members come down to three: 甲2 repeats the number of 甲, and 无1 and 无2 share the empty
  // number, so the first of each pair stays.
  const std::string members =
      R"({"lastMsgTime":1700000000123,"massName":"名单","members":[)"
      R"({"name":"甲","uri":"tel:+8613800000011"},{"name":"甲2","uri":"tel:+8613800000011"},)"
      R"({"name":"乙","uri":"uid:42;tel=+8613800000012"},{"name":"无1"},{"name":"无2"}]})";
  std::map<std::string, bool> changes;
  ASSERT_TRUE(
      ApplyListDocumentToStore(store,
                               Document({Item("a", members), R"({"id":"gone","deleted":true})",
                                         Item("b", "{}"), Item("c", members)}),
                               changes));
  // The flag is true for a deletion. The replaced a and the new c both give false, so the map
  // doesn't tell them apart, and the skipped b isn't in it.
  EXPECT_EQ(changes, (std::map<std::string, bool>{{"a", false}, {"c", false}, {"gone", true}}));
  MassInfo got;
  ASSERT_TRUE(store.Get("a", got));
  EXPECT_EQ(got.name.ToUTF8(), "名单");
  EXPECT_EQ(got.lastTime, 1700000000123);  // unscaled
  EXPECT_EQ(got.origin, -1);
  ASSERT_EQ(got.members.size(), 3u);  // repeated number and the second numberless collapse
  EXPECT_EQ(got.members[0].name, "甲");
  EXPECT_EQ(got.members[1].userId, "42");
  EXPECT_EQ(got.members[1].number, "13800000012");
  EXPECT_EQ(got.members[2].name, "无1");
  EXPECT_TRUE(store.Contains("c"));
  EXPECT_TRUE(store.Contains("gone"));  // deleted on the server: the entry stays
  EXPECT_FALSE(store.Contains("b"));    // no time: skipped

  // A bad value: the items before it are applied, nothing is to be posted.
  changes.clear();
  EXPECT_FALSE(ApplyListDocumentToStore(
      store, Document({Item("d", members), R"({"id":"e","value":"nope"})", Item("f", members)}),
      changes));
  EXPECT_TRUE(store.Contains("d"));
  EXPECT_FALSE(store.Contains("f"));
  // Unusable documents change nothing.
  const size_t size = store.Size();
  for (const char* bad : {"", "{", "[]", R"({"listItems":3})"}) {
    // Cleared for each document, so the check for emptiness speaks of this call alone.
    changes.clear();
    EXPECT_FALSE(ApplyListDocumentToStore(store, bad, changes));
    EXPECT_TRUE(changes.empty());
  }
  EXPECT_EQ(store.Size(), size);
  changes.clear();
  // An empty list counts as success, unlike the unusable documents above, though neither reports a
  // change.
  EXPECT_TRUE(ApplyListDocumentToStore(store, R"({"listItems":[]})", changes));
  EXPECT_TRUE(changes.empty());
}

class ListHistoryTest : public kelhost::HostFixture {
 protected:
  // Gives null when there is no data registry or when entry 106 isn't a history.
  static IKelHistoryData* History() {
    IKelDataRegistry* data = kel::globalFrameworkV2()->GetFrameworkV1()->GetDataRegistry();
    return data ? dynamic_cast<IKelHistoryData*>(data->GetData(106)) : nullptr;
  }
  // Passes History as a function, so the lookup is left to the call being tested. The counter
  // starts anew on every Apply, which makes uuid-1 the first id of each document.
  void Apply(const std::string& text) {
    int n = 0;
    ApplyListDocumentToHistory(text, History, [&n] { return "uuid-" + std::to_string(++n); });
  }
};

TEST_F(ListHistoryTest, SavesOneMessagePerTimedItemAndDeletesDeletedOnes) {
  Apply(Document({Item("x", kTwoMembers)}));
  // Saves a, deletes the x saved by the call before, and saves nothing for b, which has no time;
  // only a is left.
  Apply(Document({Item("a", kTwoMembers), R"({"id":"x","deleted":true})", Item("b", "{}")}));
  const auto history = kelhost::MassHistory();
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0].listId, "a");
  ASSERT_EQ(history[0].members.size(), 2u);
  EXPECT_EQ(history[0].members[0].name, "甲");
  EXPECT_EQ(history[0].members[0].userId, "");
  EXPECT_EQ(history[0].members[0].number, "13800000011");
  EXPECT_EQ(history[0].members[1].userId, "42");
  EXPECT_EQ(history[0].members[1].number, "13800000012");
  ASSERT_EQ(history[0].messages.size(), 1u);
  const auto& message = history[0].messages[0];
  EXPECT_EQ(message.uuid, "uuid-1");
  // The history counts in units of 100 ns, so the milliseconds are multiplied by 10000:
  // 1700000000123 becomes 17000000001230000. The store keeps the same time unscaled.
  EXPECT_EQ(message.time, 1700000000123LL * 10000);
  EXPECT_EQ(message.contentType, "text/plain");
  // A list item carries no message text, so the saved message holds a single space.
  EXPECT_EQ(message.content, " ");
  EXPECT_EQ(message.messageId, 0);
  EXPECT_EQ(message.direction, 1);
  EXPECT_EQ(message.status, -1);
}

TEST_F(ListHistoryTest, StopsAtBadValueOrDeletionWithoutHistory) {
  // The value of b is a lone bracket and not valid JSON, so a is saved and c is never reached.
  Apply(Document({Item("a", kTwoMembers), R"({"id":"b","value":"]"})", Item("c", kTwoMembers)}));
  ASSERT_EQ(kelhost::MassHistory().size(), 1u);
  EXPECT_EQ(kelhost::MassHistory()[0].listId, "a");

  kelhost::SetHistoryAbsent(true);
  Apply(Document({Item("d", kTwoMembers), R"({"id":"a","deleted":true})", Item("e", kTwoMembers)}));
  kelhost::SetHistoryAbsent(false);
  // With the history back, deleting a leaves it empty, which shows that neither d nor e was saved
  // while it was absent.
  Apply(R"({"listItems":[{"id":"a","deleted":true}]})");
  EXPECT_TRUE(kelhost::MassHistory().empty());

  // A refusing history changes nothing and nothing breaks.
  Apply(Document({Item("f", kTwoMembers)}));
  kelhost::SetHistoryRefusing(true);
  // Both kinds of change are refused: g isn't saved and f isn't deleted, so f alone is found
  // afterwards.
  Apply(Document({Item("g", kTwoMembers), R"({"id":"f","deleted":true})"}));
  kelhost::SetHistoryRefusing(false);
  ASSERT_EQ(kelhost::MassHistory().size(), 1u);
  EXPECT_EQ(kelhost::MassHistory()[0].listId, "f");
}

TEST(LocalListDocumentTest, RoundTripsThroughTheReader) {
  MassInfo entry;
  entry.lastTime = 1700000000123;
  entry.members = {{"甲", "", "13800000011", ""}, {"乙", "42", "13800000012", ""}};
  const std::string text = BuildLocalListDocument("list-1", entry);
  // The entry's own name is left unset: massName is joined from the member names, with a bare
  // comma and no space, unlike JoinNames. The inner JSON has its quotes escaped once, as it is
  // stored as a string.
  EXPECT_EQ(
      text,
      R"({"listItems":[{"id":"list-1","value":"{\"lastMsgTime\":1700000000123,)"
      R"(\"massName\":\"甲,乙\",\"members\":[{\"name\":\"甲\",\"uri\":\"tel:+8613800000011\"},)"
      R"({\"name\":\"乙\",\"uri\":\"uid:42;tel=+8613800000012\"}]}"}]})");
  std::vector<MassListItem> items;
  ASSERT_EQ(ParseListDocument(text, items), MassListParse::kComplete);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].massName, "甲,乙");
  ASSERT_EQ(items[0].members.size(), 2u);
  EXPECT_EQ(items[0].members[1].userId, "42");
  EXPECT_EQ(items[0].members[1].number, "13800000012");  // read back with its number

  // An entry with nothing set still gets all three fields, with time 0, an empty name and an empty
  // array.
  MassInfo empty;
  EXPECT_EQ(BuildLocalListDocument("e", empty),
            R"({"listItems":[{"id":"e","value":"{\"lastMsgTime\":0,\"massName\":\"\",)"
            R"(\"members\":[]}"}]})");
}

TEST(UuidTextTest, HasTheFixedShape) {
  const std::string a = MakeUuidText();
  const std::string b = MakeUuidText();
  EXPECT_NE(a, b);
  ASSERT_EQ(a.size(), 36u);
  for (size_t i = 0; i < a.size(); ++i) {
    // The hyphens split the 32 hex digits into groups of 8, 4, 4, 4 and 12.
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      EXPECT_EQ(a[i], '-');
    } else {
      // Lowercase a to f would pass isxdigit, so islower rules them out. The cast keeps a negative
      // char from reaching isxdigit, where it would be undefined.
      EXPECT_TRUE(isxdigit(static_cast<unsigned char>(a[i])) && !islower(a[i])) << a;
    }
  }
}

TEST(VersionTest, CompareAsNumbersWhenBothAreDigits) {
  struct Case {
    const char* a;
    const char* b;
    int sign;
  };
  // With digits on both sides the value counts, so 9 is below 10 and 007 equals 7. Otherwise the
  // texts are compared, which puts v9 above v10 and an empty text below 0. The last row is 2 to
  // the power of 64: it must stay above 2 although it doesn't fit 64 bits and would sort lower as
  // text.
  const std::vector<Case> cases = {
      {"9", "10", -1},  {"10", "9", 1},  {"10", "10", 0},   {"007", "7", 0},
      {"0", "1", -1},   {"", "0", -1},   {"0", "", 1},      {"", "", 0},
      {"v9", "v10", 1}, {"9a", "10", 1}, {"ab", "abc", -1}, {"18446744073709551616", "2", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    const int r = CompareVersions(c.a, c.b);
    // Reduces the result to -1, 0 or 1, so that only its sign is tested and not its size.
    EXPECT_EQ((r > 0) - (r < 0), c.sign);
  }
}

TEST(VersionTest, HeaderValue) {
  struct Case {
    const char* name;
    std::string headers;
    const char* value;
  };
  // These two sit on either side of the length limit: 255 characters are accepted, while 256 give
  // an empty result and not a shortened one.
  const std::string long255(255, '7');
  const std::string long256(256, '7');
  // A value counts only if its line ends in CRLF, and the spaces and tabs around it are dropped. A
  // bare line feed, a control character or a high byte inside voids the whole value. The literal
  // with \x01 is split because a hex escape would otherwise take in the 2 that follows.
  const std::vector<Case> cases = {
      {"plain", "A: b\r\nX-Config-Version: 12\r\nC: d\r\n", "12"},
      {"trimmed", "X-Config-Version:   12 \t\r\n", "12"},
      {"first occurrence", "X-Config-Version: 1\r\nX-Config-Version: 2\r\n", "1"},
      {"no line end", "X-Config-Version: 12", ""},
      {"missing", "A: b\r\n", ""},
      {"empty value", "X-Config-Version:\r\n", ""},
      {"blank value", "X-Config-Version:   \r\n", ""},
      {"255 characters", "X-Config-Version:" + long255 + "\r\n", nullptr},
      {"256 characters", "X-Config-Version:" + long256 + "\r\n", ""},
      {"bare LF inside", "X-Config-Version: 1\n2\r\n", ""},
      {"control inside",
       "X-Config-Version: 1\x01"
       "2\r\n",
       ""},
      {"high bytes", "X-Config-Version: \xE7\x89\x88\r\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A null value in the table stands for long255, which isn't a literal the table could hold.
    EXPECT_EQ(FindVersionHeader(c.headers.c_str(), "X-Config-Version:"),
              c.value ? std::string(c.value) : long255);
  }
  EXPECT_EQ(FindVersionHeader(nullptr, "X-Config-Version:"), "");
  EXPECT_EQ(FindVersionHeader("X-Config-Version: 1\r\n", ""), "");
}

TEST(VersionTest, FileTextBothWays) {
  EXPECT_EQ(BuildVersionFileText("12"), "<bulksend-list version=\"12\" />");
  EXPECT_EQ(BuildVersionFileText("a\"<&"), "<bulksend-list version=\"a&quot;&lt;&amp;\" />");
  struct Case {
    const char* name;
    std::string text;
    bool found;
    const char* version;
  };
  // Reading is lenient about the end of the text, so an element cut off after its attribute still
  // gives its version. An empty version counts as found. The entity &#10; decodes to a line feed,
  // and a control character makes the read fail.
  const std::vector<Case> cases = {
      {"written form", "<bulksend-list version=\"12\" />", true, "12"},
      {"escaped", "<bulksend-list version=\"a&quot;&lt;&amp;\" />", true, "a\"<&"},
      {"empty attribute", "<bulksend-list version=\"\" />", true, ""},
      {"empty text", "", false, ""},
      {"other element", "<other version=\"3\" />", false, ""},
      {"no attribute", "<bulksend-list />", false, ""},
      {"cut short after the attribute", "<bulksend-list version=\"4\"", true, "4"},
      {"garbage", "\x01\x02 not xml", false, ""},
      {"control in version", "<bulksend-list version=\"1&#10;2\" />", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The starting text shows that a failed read leaves the output as it was.
    std::string out = "before";
    EXPECT_EQ(ReadVersionFileText(c.text, out), c.found);
    EXPECT_EQ(out, c.found ? std::string(c.version) : std::string("before"));
  }
}

}  // namespace
