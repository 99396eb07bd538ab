// Platform message documents to display markup and record fields, byte for byte.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "pubaccount/biz/PlatformMarkup.h"

namespace agorix {
namespace {

// The article carries both a thumbnail and an original link, so a test can tell which one becomes
// the picture: code 51 takes or.jpg when a single message is rendered, while the card of code 53
// and the message list take th.jpg. The spaces around the thumbnail link have to be trimmed away.
const char kArticle[] =
    "<item><media_uuid>f1</media_uuid><title>T</title><main_text>M</main_text>"
    "<thumb_link> http://h/th.jpg </thumb_link><original_link>http://h/or.jpg</original_link>"
    "<body_link>http://h/b</body_link></item>";

// The default time lies in 2020, a year other than the current one in Settings, so dates keep
// their year unless a row passes its own time. The account address has to come out reduced to abc.
std::string Message(const std::string& mediaType,
                    const std::string& inner,
                    const std::string& createTime = "2020-03-04 10:00:00") {
  return "<msg_content><create_time>" + createTime +
         "</create_time><activeStatus>3</activeStatus><pa_uuid>sip:PUB:AbC@x.com</pa_uuid>"
         "<media_type>" +
         mediaType + "</media_type>" + inner + "</msg_content>";
}

// A fixed current year keeps the expected dates independent of the day the test runs. The error
// text becomes the body when a text message has no text element.
MarkupSettings Settings() {
  MarkupSettings settings;
  settings.receiveErrorText = "[无法显示]";
  settings.currentYear = 2026;
  return settings;
}

// The msgUuid is set before rendering, because vcard and location bodies take it as their object
// id, here u1.
KelPublicMsgStruct Render(const std::string& text) {
  KelPublicMsgStruct record;
  record.msgUuid = L"u1";
  RenderPlatformBody(text.c_str(), record, Settings());
  return record;
}

struct SingleCase {
  const char* what;
  std::string text;
  const char* mediaType;
  std::string body;
};

// The rows with missing content still get their media type; the body is then the error text for
// code 10, an empty objects element for code 52, and nothing for codes 17, 18, 51 and 53. An
// unknown code such as 99 is itself kept as the media type and leaves no body.
TEST(PlatformMarkupTest, SingleMessagesRenderByMediaType) {
  // The links have spaces around them, which must not reach the attributes. The picture's file
  // name is what follows the last slash, so h/d/a.jpg gives a.jpg, and a link without a slash is
  // the name as a whole.
  const std::string media =
      "<media_uuid>p1</media_uuid><thumb_link> http://h/t.jpg </thumb_link>"
      "<original_link>http://h/d/a.jpg </original_link><filesize>123</filesize>"
      "<title>Ti</title><duration>12</duration>";
  // These are the attributes the focus rows have in common; the picture and the date follow in
  // each row. The date drops its year when it falls in the current one: 2026-11-05 gives only
  // month 11 and day 5, while 2020-03-04 keeps its year.
  const std::string focus = "<object type=\"FOCUS_PICTEXT\" picid=\"f1\" name=\"T\" desc=\"M\" ";
  // Audio time is the duration times 1000, so 12 becomes 12000, and it is held at the 64-bit
  // limits: 9223372036854775 still fits as 9223372036854775000, while 9999999999999999 would
  // overflow and gives 9223372036854775807. A missing duration counts as 0. A T-form create time
  // is moved 8 hours on before its year is compared: 2025-12-31T20:00:00 becomes 04:00 on 1
  // January 2026 and is shown without a year.
  const std::vector<SingleCase> cases = {
      {"text", Message("10", "<text>hi &amp; bye</text>"), "text/plain", "hi &amp; bye"},
      {"text missing", Message("10", ""), "text/plain", "[无法显示]"},
      {"picture", Message("20", "<pic>" + media + "</pic>"), "text/pic",
       "<object type=\"img\" id=\"p1\" thumb=\"http://h/t.jpg\" url=\"http://h/d/a.jpg\" "
       "name=\"a.jpg\" size=\"123\" ></object>"},
      {"picture link without a slash",
       Message("20", "<pic><media_uuid>p1</media_uuid><original_link>a.jpg</original_link></pic>"),
       "text/pic",
       "<object type=\"img\" id=\"p1\" thumb=\"\" url=\"a.jpg\" name=\"a.jpg\" size=\"\" "
       "></object>"},
      {"video", Message("30", "<video>" + media + "</video>"), "text/video",
       "<object type=\"video\" id=\"p1\" thumb=\"http://h/t.jpg\" url=\"http://h/d/a.jpg\" "
       "name=\"a.jpg\" size=\"123\" name=\"Ti\" time=\"12\" ></object>"},
      {"audio time in milliseconds", Message("40", "<audio>" + media + "</audio>"), "text/audio",
       "<object type=\"audio\" id=\"p1\" url=\"http://h/d/a.jpg\" name=\"a.jpg\" size=\"123\" "
       "name=\"Ti\" time=\"12000\" ></object>"},
      {"audio without duration", Message("40", "<audio><media_uuid>p1</media_uuid></audio>"),
       "text/audio",
       "<object type=\"audio\" id=\"p1\" url=\"\" name=\"\" size=\"\" name=\"\" time=\"0\" "
       "></object>"},
      // A duration of any size stays a number: the milliseconds stop at the 64-bit limits.
      {"audio duration beyond the milliseconds' range",
       Message("40",
               "<audio><media_uuid>p1</media_uuid><duration>9999999999999999</duration>"
               "</audio>"),
       "text/audio",
       "<object type=\"audio\" id=\"p1\" url=\"\" name=\"\" size=\"\" name=\"\" "
       "time=\"9223372036854775807\" ></object>"},
      {"negative audio duration beyond the milliseconds' range",
       Message("40",
               "<audio><media_uuid>p1</media_uuid><duration>-9999999999999999</duration>"
               "</audio>"),
       "text/audio",
       "<object type=\"audio\" id=\"p1\" url=\"\" name=\"\" size=\"\" name=\"\" "
       "time=\"-9223372036854775808\" ></object>"},
      {"audio duration beyond any 64-bit number",
       Message("40",
               "<audio><media_uuid>p1</media_uuid><duration>99999999999999999999999"
               "</duration></audio>"),
       "text/audio",
       "<object type=\"audio\" id=\"p1\" url=\"\" name=\"\" size=\"\" name=\"\" "
       "time=\"9223372036854775807\" ></object>"},
      {"audio duration at the last whole second",
       Message("40",
               "<audio><media_uuid>p1</media_uuid><duration>9223372036854775</duration>"
               "</audio>"),
       "text/audio",
       "<object type=\"audio\" id=\"p1\" url=\"\" name=\"\" size=\"\" name=\"\" "
       "time=\"9223372036854775000\" ></object>"},
      {"focus of another year", Message("51", std::string("<article>") + kArticle + "</article>"),
       "text/singlepictext",
       focus + "picurl=\"http://h/or.jpg\" url=\"http://h/b\" picname=\"or.jpg\" picsize=\"1024\" "
               "createtime=\"2020年3月4日\" ></object>"},
      {"focus of this year",
       Message("51", std::string("<article>") + kArticle + "</article>", "2026-11-05 08:00:00"),
       "text/singlepictext",
       focus + "picurl=\"http://h/or.jpg\" url=\"http://h/b\" picname=\"or.jpg\" picsize=\"1024\" "
               "createtime=\"11月5日\" ></object>"},
      {"focus whose T-form time carries into the new year",
       Message("51", std::string("<article>") + kArticle + "</article>", "2025-12-31T20:00:00"),
       "text/singlepictext",
       focus + "picurl=\"http://h/or.jpg\" url=\"http://h/b\" picname=\"or.jpg\" picsize=\"1024\" "
               "createtime=\"1月1日\" ></object>"},
      {"focus without article", Message("51", ""), "text/singlepictext", ""},
      {"card missing", Message("53", ""), "text/singlepictext", ""},
      {"unknown type", Message("99", "<text>x</text>"), "99", ""},
      {"group without article", Message("52", ""), "text/multpictext",
       "<objects type=\"multi_pictext\"></objects>"},
      {"vcard", Message("18", "<text>BEGIN:VCARD\nFN:A;B\nTEL;CELL:1\nEND:VCARD</text>"),
       "text/vcard", "<object type=\"PHONE_CARD\" name=\"AB\" phone=\"1\" id=\"u1\" />"},
      {"vcard without text", Message("18", ""), "text/vcard", ""},
      {"location",
       Message("19",
               "<text><![CDATA[x]]><rcsenvelope><rcspushlocation label=\"L\"><gp:geopriv>"
               "<gp:location-info><gml:Point><gml:pos>1.5 2.5</gml:pos></gml:Point>"
               "</gp:location-info></gp:geopriv></rcspushlocation></rcsenvelope></text>"),
       "text/location", "<object type=\"LOCATION\" name=\"1.5,2.5\" id=\"u1\" desc=\"L\" />"},
      {"template", Message("17", "<template id=\"1\"><title>x</title></template>"), "text/notify",
       "<template id=\"1\"><title>x</title></template>"},
      {"template that is no element shown as text",
       Message("17", "<text><![CDATA[<template><b></template>]]></text>"), "text/notify",
       "&lt;template&gt;&lt;b&gt;&lt;/template&gt;"},
      {"template missing", Message("17", "<text>x</text>"), "text/notify", ""},
      {"values cannot leave their attribute",
       Message("20",
               "<pic><media_uuid>p\"1</media_uuid><original_link>http://h/x\" onload=\"y&lt;"
               "</original_link></pic>"),
       "text/pic",
       "<object type=\"img\" id=\"p&quot;1\" thumb=\"\" url=\"http://h/x&quot; onload=&quot;y"
       "&lt;\" name=\"x&quot; onload=&quot;y&lt;\" size=\"\" ></object>"},
  };
  for (const SingleCase& c : cases) {
    SCOPED_TRACE(c.what);
    KelPublicMsgStruct record = Render(c.text);
    EXPECT_EQ(record.mediaType.ToUTF8(), c.mediaType);
    EXPECT_EQ(record.body.ToUTF8(), c.body);
    EXPECT_EQ(record.accountId.ToUTF8(), "abc");
    EXPECT_EQ(record.activeStatus, 3);
    // The code is the two characters behind the 12 characters of the opening tag, so each row
    // needs a two-digit code. Codes 51 to 53 set isPicText even when their body stays empty.
    const std::string type = c.text.substr(c.text.find("<media_type>") + 12, 2);
    EXPECT_EQ(record.isPicText != 0, type == "51" || type == "52" || type == "53");
  }
}

// A card differs from code 51 in two ways: it takes the thumbnail although an original link is
// there, and it writes no createtime.
TEST(PlatformMarkupTest, CardTakesItsThumbnailAsPicture) {
  std::string card = std::string(kArticle);
  card.replace(0, 6, "<card>");
  card.replace(card.size() - 7, 7, "</card>");
  KelPublicMsgStruct record = Render(Message("53", card));
  EXPECT_EQ(record.body.ToUTF8(),
            "<object type=\"FOCUS_PICTEXT\" picid=\"f1\" name=\"T\" desc=\"M\" "
            "picurl=\"http://h/th.jpg\" url=\"http://h/b\" picname=\"th.jpg\" picsize=\"1024\" "
            "></object>");
}

// Only the first article becomes a FOCUS_PICTEXT; those after it are SUB_PICTEXT. The second has
// no thumbnail and falls back to its original link, 2.jpg. The third names the same link and so
// gets the id i2 of the article before it, while its own i3 goes unused.
TEST(PlatformMarkupTest, GroupSharesOneIdPerPicture) {
  const std::string articles =
      "<article>"
      "<a><media_uuid>i1</media_uuid><title>A</title><main_text>a</main_text>"
      "<thumb_link>http://h/1.jpg</thumb_link><body_link>u1</body_link></a>"
      "<a><media_uuid>i2</media_uuid><title>B</title><original_link>http://h/2.jpg"
      "</original_link><body_link>u2</body_link></a>"
      "<a><media_uuid>i3</media_uuid><title>C</title><thumb_link>http://h/2.jpg</thumb_link></a>"
      "</article>";
  KelPublicMsgStruct record = Render(Message("52", articles));
  EXPECT_EQ(record.body.ToUTF8(),
            "<objects type=\"multi_pictext\">"
            "<object type=\"FOCUS_PICTEXT\" picurl=\"http://h/1.jpg\" picid=\"i1\" name=\"A\" "
            "desc=\"a\" url=\"u1\" picname=\"1.jpg\" picsize=\"1024\" ></object>"
            "<object type=\"SUB_PICTEXT\" picurl=\"http://h/2.jpg\" picid=\"i2\" name=\"B\" "
            "desc=\"\" url=\"u2\" picname=\"2.jpg\" picsize=\"1024\" ></object>"
            "<object type=\"SUB_PICTEXT\" picurl=\"http://h/2.jpg\" picid=\"i2\" name=\"C\" "
            "desc=\"\" url=\"\" picname=\"2.jpg\" picsize=\"1024\" ></object>"
            "</objects>");
}

TEST(PlatformMarkupTest, PictureWithoutIdGetsFreshGuid) {
  const std::string text =
      Message("20", "<pic><original_link>http://h/a.jpg</original_link></pic>");
  const std::regex guid(
      "<object type=\"img\" id=\"([0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-"
      "[0-9a-f]{4}-[0-9a-f]{12})\" .*");
  std::smatch first, second;
  // The results are kept in named strings because smatch holds iterators into them: first and
  // second are valid only while a and b live.
  const std::string a = Render(text).body.ToUTF8();
  const std::string b = Render(text).body.ToUTF8();
  ASSERT_TRUE(std::regex_match(a, first, guid)) << a;
  ASSERT_TRUE(std::regex_match(b, second, guid)) << b;
  EXPECT_NE(first[1].str(), second[1].str());
}

TEST(PlatformMarkupTest, DocumentsWithoutMessageLeaveNoBody) {
  // An empty text, one that is no XML, a document cut off before its end and one with another root
  // element all end the same way: neither media type nor body is set, so a caller can recognise
  // them by the empty fields.
  for (const char* text : {"", "not xml", "<msg_content><media_type>10</media_type>",
                           "<other><media_type>10</media_type></other>"}) {
    KelPublicMsgStruct record = Render(text);
    EXPECT_TRUE(record.body.IsEmpty()) << text;
    EXPECT_TRUE(record.mediaType.IsEmpty()) << text;
  }
  // Without a media type there is no body, but the other fields are still taken: the time text as
  // it stands, even though t is no time, and the account reduced to x.
  KelPublicMsgStruct record = Render(
      "<msg_content><create_time>t</create_time><pa_uuid>pub:X</pa_uuid><text>a</text>"
      "</msg_content>");
  EXPECT_TRUE(record.body.IsEmpty());
  EXPECT_EQ(record.timeText.ToUTF8(), "t");
  EXPECT_EQ(record.accountId.ToUTF8(), "x");
  RenderPlatformBody(nullptr, record, Settings());
}

// Markup a sender writes into a text or into a card that does not parse is shown as
// text: it reaches the chat view escaped, never as an element of its own.
TEST(PlatformMarkupTest, SenderMarkupStaysText) {
  struct Case {
    const char* what;
    std::string inner;
    const char* mediaType;
    std::string body;
  };
  // The XML parser decodes the sender's entities, and the renderer then escapes the result again,
  // quotes included. In the third row the parser undoes one level of escaping and the renderer
  // puts it back, so the body equals the input and the view shows the entities as the sender
  // spelled them. A card that is shown as text also gets its line ends turned into CR LF.
  const std::vector<Case> cases = {
      {"object element in a text",
       "<text>&lt;object type=\"file\" url=\"http://e/x.exe\"&gt;&lt;/object&gt;</text>",
       "text/plain",
       "&lt;object type=&quot;file&quot; url=&quot;http://e/x.exe&quot;&gt;&lt;/object&gt;"},
      {"object element in a text as character data",
       "<text><![CDATA[a<object type=\"IMG\" />b]]></text>", "text/plain",
       "a&lt;object type=&quot;IMG&quot; /&gt;b"},
      {"ampersand entity spelled out", "<text>&amp;lt;b&amp;gt;</text>", "text/plain",
       "&amp;lt;b&amp;gt;"},
      {"object element in a card without its end",
       "<text>BEGIN:VCARD\nFN:&lt;object type=\"file\"&gt;</text>", "text/vcard",
       "BEGIN:VCARD\r\nFN:&lt;object type=&quot;file&quot;&gt;"},
      {"object element in text that is no card", "<text>&lt;object type=\"AUDIO\"/&gt;</text>",
       "text/vcard", "&lt;object type=&quot;AUDIO&quot;/&gt;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const bool card = std::string(c.mediaType) == "text/vcard";
    KelPublicMsgStruct record = Render(Message(card ? "18" : "10", c.inner));
    EXPECT_EQ(record.mediaType.ToUTF8(), c.mediaType);
    EXPECT_EQ(record.body.ToUTF8(), c.body);
    EXPECT_EQ(record.body.ToUTF8().find('<'), std::string::npos);
  }
}

// The list reader fills less than RenderPlatformBody: audio time stays in seconds, 12 and not
// 12000; code 51 takes the thumbnail and gets no date; text and vcard messages get no body; the
// account keeps its full address and its case; and isPicText stays 0 even for code 51.
TEST(PlatformMarkupTest, ListRendersTheReducedSet) {
  const std::string media =
      "<media_uuid>p1</media_uuid><original_link>http://h/a.amr</original_link>"
      "<filesize>9</filesize><title>Ti</title><duration>12</duration>";
  auto item = [](const std::string& type, const std::string& inner) {
    return "<m><create_time>2020-01-02T03:04:05</create_time><pa_uuid>PUB:Keep@x</pa_uuid>"
           "<media_type>" +
           type + "</media_type>" + inner + "</m>";
  };
  const std::string reply = "<body><msglist>" + item("40", "<audio>" + media + "</audio>") +
                            item("51", std::string("<article>") + kArticle + "</article>") +
                            item("10", "") + item("18", "<text>BEGIN:VCARD\nEND:VCARD</text>") +
                            "</msglist></body>";
  std::vector<KelPublicMsgStruct> out;
  ParseMessageList(reply.c_str(), out);
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[0].body.ToUTF8(),
            "<object type=\"audio\" id=\"p1\" url=\"http://h/a.amr\" name=\"a.amr\" size=\"9\" "
            "name=\"Ti\" time=\"12\" ></object>");
  EXPECT_EQ(out[1].body.ToUTF8(),
            "<object type=\"FOCUS_PICTEXT\" picid=\"f1\" name=\"T\" desc=\"M\" "
            "picurl=\"http://h/th.jpg\" url=\"http://h/b\" picname=\"th.jpg\" picsize=\"1024\" "
            "></object>");
  EXPECT_TRUE(out[2].body.IsEmpty());
  EXPECT_TRUE(out[3].body.IsEmpty());
  const char* types[] = {"text/audio", "text/singlepictext", "text/plain", "text/vcard"};
  for (size_t i = 0; i < out.size(); ++i) {
    EXPECT_EQ(out[i].mediaType.ToUTF8(), types[i]);
    EXPECT_EQ(out[i].accountId.ToUTF8(), "PUB:Keep@x");
    EXPECT_EQ(out[i].timeText.ToUTF8(), "2020-01-02T03:04:05");
    EXPECT_EQ(out[i].isPicText, 0);
  }
  // Replies without a message leave the list as it was: the four records are still there, so its
  // size alone does not show a caller that the reply held nothing.
  for (const char* bad : {"", "<body/>", "<body><msglist></msglist></body>", "<x"}) {
    ParseMessageList(bad, out);
    EXPECT_EQ(out.size(), 4u) << bad;
  }
  ParseMessageList(nullptr, out);
  EXPECT_EQ(out.size(), 4u);
}

struct TimeCase {
  const char* text;
  bool ok;
  PlatformTime time;
};

TEST(ParseTimeTextTest, SplitsAndCarriesTheTForm) {
  // Only the T form is moved, by 8 hours, with a carry into day, month and year: 20:30 on 1 May
  // becomes 28:30, so 04:30 on 2 May. From 18:00 on 28 February it reaches the 29th in the leap
  // year 2024 but 1 March in 2023. The form with a space keeps its hours, and a date alone gets
  // midnight. Month 13 or a missing day is refused.
  const std::vector<TimeCase> cases = {
      {"2024-05-01 20:30:15", true, {2024, 5, 1, 20, 30, 15}},
      {"2024-05-01T10:30:15", true, {2024, 5, 1, 18, 30, 15}},
      {"2024-05-01T20:30:00", true, {2024, 5, 2, 4, 30, 0}},
      {"2024-04-30T16:00:00", true, {2024, 5, 1, 0, 0, 0}},
      {"2024-02-28T18:00:00", true, {2024, 2, 29, 2, 0, 0}},
      {"2023-02-28T18:00:00", true, {2023, 3, 1, 2, 0, 0}},
      {"2025-12-31T23:59:59", true, {2026, 1, 1, 7, 59, 59}},
      {"2024-05-01", true, {2024, 5, 1, 0, 0, 0}},
      {"2024-13-01 00:00:00", false, {}},
      {"2024-05", false, {}},
      {"", false, {}},
      {"x-y-z", false, {}},
  };
  for (const TimeCase& c : cases) {
    PlatformTime time;
    ASSERT_EQ(ParseTimeText(c.text, time), c.ok) << c.text;
    // After a refusal the fields are not compared, so this test promises nothing about what they
    // hold.
    if (!c.ok)
      continue;
    EXPECT_EQ(time.year, c.time.year) << c.text;
    EXPECT_EQ(time.month, c.time.month) << c.text;
    EXPECT_EQ(time.day, c.time.day) << c.text;
    EXPECT_EQ(time.hour, c.time.hour) << c.text;
    EXPECT_EQ(time.minute, c.time.minute) << c.text;
    EXPECT_EQ(time.second, c.time.second) << c.text;
  }
}

}  // namespace
}  // namespace agorix
