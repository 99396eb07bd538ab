// The template (read report), circles, configuration and contact-version parsers:
// fields read, absent fields, trace lines, and bodies they must refuse.
#include <memory>
#include <string>
#include <vector>

#include "ContentTestKit.h"
#include "messaging/content/public/ContentBufferParserFactory.h"
#include "messaging/content/public/IDisplayNotCommtmplData.h"
#include "messaging/content/public/IRcsCirclesNotifyTextPlainData.h"
#include "messaging/content/public/IRcsConfigChangeNotifyData.h"
#include "messaging/content/public/IRolodeskInfoChangedData.h"

namespace {

using rcs::msg::DisplayedListItem;
using rcs::msg::IDisplayNotCommtmplData;

// Feeds XML, JSON and protobuf bodies to five parsers through the shared content-type table and
// checks the records, the trace lines and the refusals. ParseAs is the common way in: it casts the
// record to the interface a test asks for and returns an owner that releases it, empty when the
// body was refused. The template tests build most of their documents with Template, which wraps a
// report in the elements the parser walks through. Log lines pile up until Lines or LinesOf takes
// them, so tests that count lines inside a loop clear them before each parse.
constexpr char kTemplateFunction[] = "rcs::msg::CommontemplateParser::Parse";

// Gives an empty owner in two cases: the table returned no record, which passes quietly, or the
// record does not have the wanted interface, which fails the test.
template <class Interface>
std::unique_ptr<Interface, contenttest::ReleaseRecord> ParseAs(const char* contentType,
                                                               const std::string& body) {
  rcs::msg::INotifyContentData* record = rcs::msg::ContentBufferParserFactory::Shared().Parse(
      contentType, body.data(), static_cast<int>(body.size()));
  auto* typed = dynamic_cast<Interface*>(record);
  if (record && !typed) {
    ADD_FAILURE() << contentType << " gave a record of another class";
    // The cast gave null, so the owner returned below would hold nothing; the record has to be
    // released by hand here.
    record->Release();
  }
  return std::unique_ptr<Interface, contenttest::ReleaseRecord>(typed);
}

// The read report the public-account plug-in sends when the user read an account.
const char kAccountReport[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<commontemplate><extensionType>ActiveMessage</extensionType>"
    "<extensionVer>V1.0</extensionVer>"
    "<extensionInfo><Forwardable>0</Forwardable><ActMsg>"
    "<Version>1</Version><Status>0</Status>"
    "<Title>已读</Title><ThumbLink>http://thumb/1</ThumbLink><Summary>摘要</Summary>"
    "<Timestamp>2026-12-17T08:00:00Z</Timestamp><MediaType>DisplayNot</MediaType>"
    "<DisplayNot><datetime>2026-12-17T08:00:01Z</datetime><From>pub:9001</From>"
    "<Type>PublicMsg</Type></DisplayNot>"
    "</ActMsg></extensionInfo></commontemplate>";

// Both arguments go in unescaped, so a caller can pass an empty media type or any element in place
// of the report. There is no extensionVer, Title or other optional element, and the parser accepts
// the document without them.
std::string Template(const std::string& mediaType, const std::string& displayNot) {
  return "<commontemplate><extensionType>ActiveMessage</extensionType><extensionInfo><ActMsg>"
         "<MediaType>" +
         mediaType + "</MediaType>" + displayNot + "</ActMsg></extensionInfo></commontemplate>";
}

class TemplateParserTest : public contenttest::ContentTest {
 protected:
  auto Parse(const std::string& body) {
    return ParseAs<IDisplayNotCommtmplData>("text/commontemplate", body);
  }
};

TEST_F(TemplateParserTest, AccountReportFillsTheReportAndTheCommonPart) {
  auto record = Parse(kAccountReport);
  ASSERT_TRUE(record);
  EXPECT_STREQ(record->GetFrom(), "pub:9001");
  EXPECT_STREQ(record->GetType(), "PublicMsg");
  EXPECT_STREQ(record->GetDatetime(), "2026-12-17T08:00:01Z");
  // This report has no message-id element and no DisplayedList; the absent text reads as "" rather
  // than null, and the absent list empties the vector.
  EXPECT_STREQ(record->GetMessageId(), "");
  std::vector<DisplayedListItem> list = {{"stale", "", ""}};
  record->GetDisplayedList(list);
  EXPECT_TRUE(list.empty());

  // The common part is reached through the report and is not released separately, so it must not
  // be used after the record is gone.
  rcs::msg::CommonTemplateMsgData* common = record->GetCommonTemplate();
  ASSERT_NE(common, nullptr);
  EXPECT_STREQ(common->GetExtensionType(), "ActiveMessage");
  EXPECT_STREQ(common->GetExtensionVer(), "V1.0");
  EXPECT_STREQ(common->GetForwardable(), "0");
  EXPECT_STREQ(common->GetMediaType(), "DisplayNot");
  EXPECT_STREQ(common->GetTitle(), "已读");
  EXPECT_STREQ(common->GetThumbLink(), "http://thumb/1");
  EXPECT_STREQ(common->GetSummary(), "摘要");
  EXPECT_STREQ(common->GetTimestamp(), "2026-12-17T08:00:00Z");
  // Nothing in the document sets this value, so it shows what an unset text of the common part
  // answers.
  EXPECT_STREQ(common->GetSpare1(), "");

  // Received only: no display body, no JSON, no wire form.
  EXPECT_TRUE(record->ToXml().IsEmpty());
  // The string is filled beforehand to show that a refused ToJson leaves the caller's text as it
  // was.
  kel::KelString json(L"kept");
  EXPECT_FALSE(record->ToJson(json));
  EXPECT_EQ(json, kel::KelString(L"kept"));
  char* wire = nullptr;
  EXPECT_EQ(record->Serialize(&wire), 0);
  EXPECT_EQ(common->Serialize(&wire), 0);
  EXPECT_FALSE(common->ToJson(json));
}

TEST_F(TemplateParserTest, WritesTheWholeTextAsOneTraceLine) {
  auto record = Parse(kAccountReport);
  ASSERT_TRUE(record);
  const auto lines = LinesOf(kTemplateFunction);
  ASSERT_EQ(lines.size(), 1u);
  // The whole document stands in the line unshortened, between the fixed heading and a closing
  // line break, so a change to the heading or to the line break breaks this comparison.
  EXPECT_EQ(lines[0], std::string("[MQTTClient]-- Recv text/commontemplate:\r\ntext: ") +
                          kAccountReport + "\r\n");
}

TEST_F(TemplateParserTest, BatchReportKeepsEveryListChildWithMissingAttributesEmpty) {
  // The list holds three children that differ on purpose. The second is named Other and has no
  // Type, yet it is kept with an empty Type, so the child's name does not matter. The third also
  // carries a lower-case type attribute, which must not replace the value of Type.
  auto record =
      Parse(Template("DisplayNot",
                     "<DisplayNot><message-id>m-1</message-id><From>Group</From><DisplayedList>"
                     "<Item Address=\"tel:+8613800000002\" Type=\"SingleChat\" datetime=\"t1\"/>"
                     "<Other Address=\"sip:42@gs.example\" datetime=\"t2\"/>"
                     "<Item Address=\"pub:7\" Type=\"PublicMsg\" datetime=\"t3\" type=\"lower\"/>"
                     "</DisplayedList></DisplayNot>"));
  ASSERT_TRUE(record);
  EXPECT_STREQ(record->GetFrom(), "Group");
  EXPECT_STREQ(record->GetMessageId(), "m-1");
  std::vector<DisplayedListItem> list;
  record->GetDisplayedList(list);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].Address, "tel:+8613800000002");
  EXPECT_EQ(list[0].Type, "SingleChat");
  EXPECT_EQ(list[0].datetime, "t1");
  EXPECT_EQ(list[1].Address, "sip:42@gs.example");
  EXPECT_EQ(list[1].Type, "");
  EXPECT_EQ(list[1].datetime, "t2");
  // Still "PublicMsg" and not "lower", as attribute names are matched with their case.
  EXPECT_EQ(list[2].Type, "PublicMsg");
}

TEST_F(TemplateParserTest, MediaTypeIsComparedWithoutCase) {
  for (const char* mediaType : {"DisplayNot", "displaynot", "DISPLAYNOT"}) {
    auto record = Parse(Template(mediaType, "<DisplayNot><From>tel:1</From></DisplayNot>"));
    ASSERT_TRUE(record) << mediaType;
    // Case is ignored for the comparison alone; the record keeps the spelling that was sent.
    EXPECT_STREQ(record->GetCommonTemplate()->GetMediaType(), mediaType);
  }
}

TEST_F(TemplateParserTest, OtherMediaTypesGiveNullWithTheirTraceLine) {
  Lines();
  // The document is well formed and does contain a report, so the media type alone causes the
  // refusal.
  EXPECT_FALSE(Parse(Template("Card", "<DisplayNot><From>tel:1</From></DisplayNot>")));
  const auto lines = LinesOf(kTemplateFunction);
  // The first line is the received text, written before the document is examined; the second names
  // the media type that was not recognised.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], "[MQTTClient]--收到模板消息，尝试解析，但MediaType(Card)不识别，返回");
}

// Bodies that carry no usable report: null, never a crash, and no line past the
// first trace line.
TEST_F(TemplateParserTest, RefusesDocumentsThatAreMalformedOrLackElements) {
  const std::string report = "<DisplayNot><From>tel:1</From></DisplayNot>";
  const std::string whole = Template("DisplayNot", report);
  struct Case {
    const char* name;
    std::string body;
  };
  // Each entry breaks one thing in a document that would otherwise do. "Cut short" removes 20
  // characters: the 17 of the last closing tag and 3 of the one before, so the report itself is
  // complete and the document is still refused. An empty MediaType counts as missing and does not
  // get the second line that "Card" gets. The last entry gives its length, 1 + 17 = 18, because
  // the string would otherwise end at its leading zero byte.
  const std::vector<Case> cases = {
      {"not xml", "just text"},
      {"cut short", whole.substr(0, whole.size() - 20)},
      {"cut inside DisplayNot", whole.substr(0, whole.find("</From>"))},
      {"unclosed tag", "<commontemplate><extensionInfo><ActMsg><MediaType>DisplayNot"},
      {"other document element",
       "<template><extensionInfo><ActMsg><MediaType>DisplayNot</MediaType>" + report +
           "</ActMsg></extensionInfo></template>"},
      {"no extensionInfo", "<commontemplate><ActMsg><MediaType>DisplayNot</MediaType>" + report +
                               "</ActMsg></commontemplate>"},
      {"no ActMsg", "<commontemplate><extensionInfo><MediaType>DisplayNot</MediaType>" + report +
                        "</extensionInfo></commontemplate>"},
      {"no MediaType", "<commontemplate><extensionInfo><ActMsg>" + report +
                           "</ActMsg></extensionInfo></commontemplate>"},
      {"empty MediaType", Template("", report)},
      {"no DisplayNot element", Template("DisplayNot", "<Other/>")},
      {"names in other case",
       "<CommonTemplate><ExtensionInfo><actmsg><mediatype>DisplayNot</mediatype>" + report +
           "</actmsg></ExtensionInfo></CommonTemplate>"},
      {"DisplayNot in other case",
       Template("DisplayNot", "<displaynot><From>x</From></displaynot>")},
      {"zero byte first", std::string("\0<commontemplate/>", 18)},
  };
  for (const Case& c : cases) {
    Lines();
    EXPECT_FALSE(Parse(c.body)) << c.name;
    // Exactly one line: the received text is logged before parsing starts, and the refusal adds
    // nothing to it.
    EXPECT_EQ(LinesOf(kTemplateFunction).size(), 1u) << c.name;
  }
  Lines();
  // With no bytes or no buffer there is no text to log, so even the first line is missing, unlike
  // the malformed documents above.
  EXPECT_FALSE(Parse(std::string()));
  EXPECT_EQ(rcs::msg::ContentBufferParserFactory::Shared().Parse("text/commontemplate", nullptr, 9),
            nullptr);
  EXPECT_TRUE(LinesOf(kTemplateFunction).empty());
}

TEST_F(TemplateParserTest, ChildNamesAreMatchedExactly) {
  // "from" and "type" are other elements than "From" and "Type".
  auto record =
      Parse(Template("DisplayNot",
                     "<DisplayNot><from>tel:9</from><type>GroupChat</type><Type>SingleChat</Type>"
                     "<DATETIME>x</DATETIME></DisplayNot>"));
  ASSERT_TRUE(record);
  EXPECT_STREQ(record->GetFrom(), "");
  // The lower-case type element comes first in the document, so a lookup that ignored case would
  // find "GroupChat" here.
  EXPECT_STREQ(record->GetType(), "SingleChat");
  EXPECT_STREQ(record->GetDatetime(), "");
}

TEST_F(TemplateParserTest, ExtensionValuesAnswerEmptyAndNullForNullName) {
  auto record = Parse(kAccountReport);
  ASSERT_TRUE(record);
  rcs::msg::CommonTemplateMsgData* common = record->GetCommonTemplate();
  // An unknown name gives an empty text and a null name gives null, so a caller that passes null
  // must be ready for a null result.
  EXPECT_STREQ(common->GetExtensionValue("any"), "");
  EXPECT_EQ(common->GetExtensionValue(nullptr), nullptr);
  std::string text = "abc";
  record->SetFrom(text.c_str());
  // The source text changes after the call; the record still answers "abc" because the setter made
  // its own copy.
  text = "xyz";
  EXPECT_STREQ(record->GetFrom(), "abc");
}

class SmallNotifyParsersTest : public contenttest::ContentTest {};

TEST_F(SmallNotifyParsersTest, CirclesBodyIsKeptVerbatimUpToAZeroByte) {
  struct Case {
    std::string body;
    const char* stored;
  };
  // The body is not checked as JSON, so the broken second one is stored as it came. The third is
  // five bytes long with a zero in the middle, and what is stored ends there, as "ab".
  const std::vector<Case> cases = {
      {"{\"circle\":1}", "{\"circle\":1}"},
      {"not json {", "not json {"},
      {std::string("ab\0cd", 5), "ab"},
  };
  for (const Case& c : cases) {
    Lines();
    auto record =
        ParseAs<rcs::msg::IRcsCirclesNotifyTextPlainData>("application/circles+json", c.body);
    ASSERT_TRUE(record) << c.stored;
    EXPECT_STREQ(record->GetText(), c.stored);
    const auto lines = LinesOf("rcs::msg::CirclesNotifyParser::Parse");
    ASSERT_EQ(lines.size(), 1u);
    // The line is compared with the stored text, so for the body with the zero byte it also ends
    // after "ab".
    EXPECT_EQ(lines[0],
              std::string("[MQTTClient]-- Recv text/plain:\r\ntext: ") + c.stored + "\r\n");
  }
  // An empty body gives no record, although a body that is not JSON does.
  EXPECT_FALSE(ParseAs<rcs::msg::IRcsCirclesNotifyTextPlainData>("application/circles+json", ""));
}

TEST_F(SmallNotifyParsersTest, ConfigUpdateReadsItsFieldsAndZeroForAbsentNumbers) {
  auto full = ParseAs<rcs::msg::IRcsConfigChangeNotifyData>(
      "notify/ConfigUpdatedNotify", contenttest::Encode("ConfigUpdatedNotify", [](rly_proto* m) {
        rly_proto_put_string(m, "epid", "ep-1");
        rly_proto_put_string(m, "itemName", "theme");
        // 5000000000 does not fit in 32 bits, so a version narrowed on its way into the record
        // would come out changed.
        rly_proto_put_long(m, "version", 5000000000LL);
        // A negative time is passed on as it is, neither refused nor turned into 0.
        rly_proto_put_long(m, "updateTime", -7);
      }));
  ASSERT_TRUE(full);
  EXPECT_STREQ(full->GetEpid(), "ep-1");
  EXPECT_STREQ(full->GetItemName(), "theme");
  EXPECT_EQ(full->GetVersion(), 5000000000LL);
  EXPECT_EQ(full->GetUpdateTime(), -7);

  Lines();
  auto bare = ParseAs<rcs::msg::IRcsConfigChangeNotifyData>(
      "notify/ConfigUpdatedNotify", contenttest::Encode("ConfigUpdatedNotify", [](rly_proto* m) {
        // An empty itemName is enough to make a body that parses; the three fields left out then
        // read as "" and 0.
        rly_proto_put_string(m, "itemName", "");
      }));
  ASSERT_TRUE(bare);
  EXPECT_STREQ(bare->GetEpid(), "");
  EXPECT_STREQ(bare->GetItemName(), "");
  EXPECT_EQ(bare->GetVersion(), 0);
  EXPECT_EQ(bare->GetUpdateTime(), 0);
  // The parse above succeeded, so this parser writes no line under its name for a message it
  // accepts, unlike the contact parsers below.
  EXPECT_TRUE(LinesOf("rcs::msg::ConfigUpdatedNotifyParser::Parse").empty());
}

TEST_F(SmallNotifyParsersTest, ContactVersionsAreStoredAsSignedDecimalText) {
  // (A message without its version is an empty body, which the push SDK reads as no
  // message at all.)
  struct Case {
    int64_t version;
    const char* text;
  };
  // The lowest 64-bit value is included because its magnitude has no positive int64_t counterpart,
  // so text made by negating the number would go wrong. Zero is put as a field and therefore gives
  // "0", not an empty text.
  const std::vector<Case> cases = {
      {12, "12"},
      {-9, "-9"},
      {INT64_MIN, "-9223372036854775808"},
      {0, "0"},
  };
  for (const Case& c : cases) {
    // Both notifications carry a single number and differ in schema and field name, so one helper
    // encodes either.
    auto fill = [&c](const char* schema, const char* field) {
      return contenttest::Encode(
          schema, [&c, field](rly_proto* m) { rly_proto_put_long(m, field, c.version); });
    };
    Lines();
    auto group = ParseAs<rcs::msg::IRolodeskGroupInfoChangedData>(
        "notify/ContactGroupInfoChanged",
        fill("ContactGroupInfoChanged", "contactGroupInfoVersion"));
    ASSERT_TRUE(group) << c.text;
    EXPECT_STREQ(group->GetContactGroupInfoVersion(), c.text);
    // Taking the lines here leaves the log empty for the list parser, whose own line is counted
    // next.
    auto groupLines = LinesOf("rcs::msg::ContactGroupInfoChangedParser::Parse");
    ASSERT_EQ(groupLines.size(), 1u);
    EXPECT_EQ(groupLines[0], std::string("ContactGroupInfoChanged Body: contactGroupInfoVersion=") +
                                 c.text + "\r\n");

    auto list = ParseAs<rcs::msg::IRolodeskListInfoChangedData>(
        "notify/ContactListInfoChanged", fill("ContactListInfoChanged", "contactListInfoVersion"));
    ASSERT_TRUE(list) << c.text;
    EXPECT_STREQ(list->GetContactListInfoVersion(), c.text);
    auto listLines = LinesOf("rcs::msg::ContactListInfoChangedParser::Parse");
    ASSERT_EQ(listLines.size(), 1u);
    EXPECT_EQ(listLines[0], std::string("ContactListInfoChanged Body: contactListInfoVersion=") +
                                c.text + "\r\n");
  }
}

// Bodies cut short or no protobuf at all: null and no line; another schema's bytes parse.
TEST_F(SmallNotifyParsersTest, ProtobufParsersRefuseBodiesThatAreNotTheirMessage) {
  const std::string config = contenttest::Encode("ConfigUpdatedNotify", [](rly_proto* m) {
    rly_proto_put_string(m, "epid", "ep-1");
    rly_proto_put_string(m, "itemName", "theme");
  });
  // The last body loses two bytes from its final text, so that field's length reaches past the
  // end. It is refused by the contact parsers too, since a broken structure matters even where the
  // fields are not theirs.
  const std::vector<std::string> bodies = {std::string(), std::string("\xff\xff\xff", 3),
                                           config.substr(0, config.size() - 2)};
  for (const char* type : {"notify/ConfigUpdatedNotify", "notify/ContactGroupInfoChanged",
                           "notify/ContactListInfoChanged"}) {
    for (size_t i = 0; i < bodies.size(); ++i) {
      Lines();
      EXPECT_EQ(rcs::msg::ContentBufferParserFactory::Shared().Parse(
                    type, bodies[i].data(), static_cast<int>(bodies[i].size())),
                nullptr)
          << type << " body " << i;
      // All lines are looked at here, not just those of one parser, so a line under another
      // function's name would also be noticed.
      EXPECT_TRUE(Lines().empty()) << type << " body " << i;
    }
  }

  const std::string other = contenttest::Encode("ScheduleMsgNotify", [](rly_proto* m) {
    rly_proto_put_string(m, "scheduleId", "s-1");
    rly_proto_put_string(m, "uuid", "u-1");
  });
  // Another notification's bytes parse (its fields that do not fit are kept as unknown,
  // as protobuf keeps them), so they give a record of what fits; only bytes that do not
  // parse give none.
  for (const char* type : {"notify/ConfigUpdatedNotify", "notify/ContactGroupInfoChanged",
                           "notify/ContactListInfoChanged"}) {
    // A record is expected this time, so it needs an owner; the refused bodies above gave null and
    // had nothing to release.
    std::unique_ptr<rcs::msg::INotifyContentData, contenttest::ReleaseRecord> record(
        rcs::msg::ContentBufferParserFactory::Shared().Parse(type, other.data(),
                                                             static_cast<int>(other.size())));
    EXPECT_NE(record, nullptr) << type;
  }
}

}  // namespace
