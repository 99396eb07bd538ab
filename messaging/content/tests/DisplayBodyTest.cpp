// The display body of the chat records: the markup each record writes, what reading
// markup fills, and the files of the temporary folder a picture body looks at.
#include <stb_image_write.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "ChatBodyTestKit.h"

namespace {

using namespace rcs::msg;
using contenttest::Make;
using contenttest::Owned;

// Takes chat records through their display markup in both directions: Xml() gives a record's
// markup and FromXml() fills a record from one. The tests compare exact strings when writing,
// single fields when reading, and markup with markup for a full round trip. Case tables hold
// functions that create the records, and the loops put each result under an owner that ends it.
// Pictures have a second fixture, because reading them also depends on files that a test has to
// place in the temporary folder first.
class DisplayBodyTest : public contenttest::ChatBodyTest {};

// Compares the markup byte for byte, so attribute order, letter case and spacing count too, down
// to the long run of spaces before ID in the emoticon.
TEST_F(DisplayBodyTest, RecordsWriteTheirTemplates) {
  struct Case {
    const char* name;
    std::function<IChatMsgContentData*()> make;
    const char* markup;
  };
  const Case cases[] = {
      {"html fragment",
       [] {
         auto* r = new ChatMsgTextHtmlFragmentData;
         // The text is already markup and goes into the FONT element unescaped; escaping would
         // show the tags to the reader.
         r->SetText("hi <b>x</b>");
         return r;
       },
       "<FONT Face='微软雅黑' Color='-16777216' Size='10'>hi <b>x</b></Font>"},
      {"plain text is its text",
       [] {
         auto* r = new ChatMsgTextPlainData;
         // Plain text has no element around it, so "<" stays as it is.
         r->SetText("a < b");
         return r;
       },
       "a < b"},
      {"vcard is its text",
       [] {
         auto* r = new ChatMsgTextVcardData;
         r->SetText("BEGIN:VCARD");
         return r;
       },
       "BEGIN:VCARD"},
      {"recall is its uuid",
       [] {
         auto* r = new ChatMsgRecallData;
         r->SetUuid("abc");
         return r;
       },
       "abc"},
      {"empty card", [] { return new ChatMsgCardData; },
       "<object type=\"OUT_CARD\" title=\"\" author=\"\" thumbLink=\"\" originalLink=\"\" "
       "bodyLink=\"\" sourceLink=\"\" mainText=\"\" mediaUuid=\"\"></object>"},
      {"card values are escaped, links too",
       [] {
         auto* r = new ChatMsgCardData;
         // Double quotes, "&", "<" and ">" are escaped because they would end or break an
         // attribute. The apostrophe in "m'1" stays, as the values stand between double quotes.
         r->SetTitle("say \"hi\"");
         r->SetAuthor("A&B");
         r->SetBodyLink("http://h/b?x=1&y=2");
         r->SetMainText("<i>");
         r->SetMediaUuid("m'1");
         return r;
       },
       "<object type=\"OUT_CARD\" title=\"say &quot;hi&quot;\" author=\"A&amp;B\" thumbLink=\"\" "
       "originalLink=\"\" bodyLink=\"http://h/b?x=1&amp;y=2\" sourceLink=\"\" "
       "mainText=\"&lt;i&gt;\" mediaUuid=\"m'1\"></object>"},
      {"location",
       [] {
         auto* r = new ChatMsgLocationData;
         // Latitude comes first in the combined name, "39.9,116.3", although the setters do not
         // suggest an order; reading splits it the same way.
         r->SetLatitude("39.9");
         r->SetLongitude("116.3");
         r->SetLabel("A&B");
         // The zoom is written with six decimals, so 16 becomes "16.000000".
         r->SetZoom(16);
         r->SetText("t");
         return r;
       },
       "<object type=\"LOCATION\" name=\"39.9,116.3\" desc=\"A&amp;B\" "
       "zoom=\"16.000000\">t</object>"},
      {"emoticon",
       [] {
         auto* r = new ChatMsgVemotionData;
         // The id is used twice: as ID and, with ".fce" added, as the name. Without an id the name
         // is just ".fce", as the next case shows.
         r->SetEid("e1");
         r->SetSize("2048");
         r->SetSuitID("s1");
         r->SetText("[smile]");
         r->SetMd5("ignored");
         return r;
       },
       "<OBJECT TYPE=\"OUT_CE\" url=\"\" name=\"e1.fce\" size=\"2048\"             ID=\"e1\" "
       "WIDTH=\"0\" HEIGHT=\"0\" suitid=\"s1\">[smile]</OBJECT>"},
      {"emoticon size text is read like atoi",
       [] {
         auto* r = new ChatMsgVemotionData;
         // The leading space is skipped, the sign and digits are taken, and reading stops at "k",
         // which leaves -12.
         r->SetSize(" -12kb");
         return r;
       },
       "<OBJECT TYPE=\"OUT_CE\" url=\"\" name=\".fce\" size=\"-12\"             ID=\"\" "
       "WIDTH=\"0\" HEIGHT=\"0\" suitid=\"\"></OBJECT>"},
      {"image without full-size file",
       [] {
         auto* r = new ChatMsgImageData;
         r->SetUrl("http://f/1?t=k&u=2");
         r->SetFile("a.jpg");
         // Larger than 32 bits can hold, so a narrower conversion on the way to the text would
         // show.
         r->SetSize(INT64_C(5000000000));
         r->SetId("h1");
         r->SetWidth(640);
         r->SetHeight(-1);
         // The element's text is the fixed "[图片]", whatever the record's own text says.
         r->SetText("not written");
         return r;
       },
       "<OBJECT TYPE=\"IMG\" url=\"http://f/1?t=k&amp;u=2\" compressUrl=\"\" compressMd5=\"\" "
       "compressSize=\"0\" name=\"a.jpg\" size=\"5000000000\" ID=\"h1\" WIDTH=\"640\" "
       "HEIGHT=\"-1\">[图片]</OBJECT>"},
      {"image as the compressed copy of its full-size file",
       [] {
         auto* r = new ChatMsgImageData;
         r->SetUrl("http://f/small");
         r->SetId("m5");
         r->SetSize(300);
         r->SetFile("m5.jpg");
         r->SetWidth(10);
         r->SetHeight(20);
         // With a full-size file attached, url, name, size and ID describe that file, and the
         // image's own url, id and size move to compressUrl, compressMd5 and compressSize. Width
         // and height stay those of the image; its file name "m5.jpg" is not written.
         auto* hd = new LargeMessage;
         hd->SetFileUrl("http://f/big");
         hd->SetFileName("big.png");
         hd->SetFileSize(9000);
         hd->SetFileHash("h9");
         r->SetHdFile(hd);
         return r;
       },
       "<OBJECT TYPE=\"IMG\" url=\"http://f/big\" compressUrl=\"http://f/small\" "
       "compressMd5=\"m5\" compressSize=\"300\" name=\"big.png\" size=\"9000\" ID=\"h9\" "
       "WIDTH=\"10\" HEIGHT=\"20\">[图片]</OBJECT>"},
      {"image whose full-size file has no address",
       [] {
         auto* r = new ChatMsgImageData;
         r->SetUrl("u");
         r->SetFile("f.png");
         r->SetId("i");
         // An attached file without an address counts as none: the image's own values stay in the
         // main attributes and the compress attributes are empty.
         r->SetHdFile(new LargeMessage);
         return r;
       },
       "<OBJECT TYPE=\"IMG\" url=\"u\" compressUrl=\"\" compressMd5=\"\" compressSize=\"0\" "
       "name=\"f.png\" size=\"0\" ID=\"i\" WIDTH=\"0\" HEIGHT=\"0\">[图片]</OBJECT>"},
      {"audio",
       [] {
         auto* r = new ChatMsgAudioData;
         r->SetUrl("http://a");
         r->SetFile("v.amr");
         r->SetSize(12);
         r->SetTimelen(7);
         r->SetId("a1");
         return r;
       },
       "<OBJECT TYPE=\"AUDIO\" url=\"http://a\" name=\"v.amr\" size=\"12\" time=\"7\" "
       "ID=\"a1\"></OBJECT>"},
      {"video",
       [] {
         auto* r = new ChatMsgVideoData;
         r->SetId("v1");
         r->SetUrl("http://v");
         r->SetFile("c.mp4");
         r->SetSize(99);
         // Written as stored, 15 for 15, while reading multiplies by 1000. Video markup therefore
         // does not survive a round trip unchanged, which is why the reading test below expects
         // 5000 for 5.
         r->SetTimelen(15);
         r->SetBitrate("7400");
         r->SetText("[视频]");
         return r;
       },
       "<object type=\"VIDEO\" id=\"v1\" url=\"http://v\" name=\"c.mp4\" size=\"99\" time=\"15\" "
       "bitrate=\"7400\">[视频]</object>"},
      {"cloud file",
       [] {
         auto* r = new ChatMsgFileData;
         r->SetId("f1");
         r->SetUrl("http://n");
         // The name is escaped like other attribute values. desc and source are written empty, and
         // the element's text is fixed.
         r->SetFileName("R&D.doc");
         r->SetSize(5);
         r->SetType("doc");
         return r;
       },
       "<objects><object fileid=\"f1\" linkUrl=\"http://n\" filename=\"R&amp;D.doc\" "
       "filesize=\"5\" filetype=\"doc\" desc=\"\" source=\"\">[Nimbra文件]</object></objects>"},
      {"file downloaded notice",
       [] {
         auto* r = new ChatMsgSetFileDownloadedData;
         r->SetActionType("t");
         r->SetEvent("e");
         r->SetUserId(42);
         r->SetId("i");
         r->SetFilename("n");
         r->SetFilesize(3);
         // The markup carries desc="" even though the record has a description.
         r->SetDesc("never written");
         r->SetXi("x");
         r->SetSender("s");
         return r;
       },
       "<action type=\"t\" event=\"e\"><file userId=\"42\" id=\"i\" filename=\"n\" filesize=\"3\" "
       "desc=\"\" xi=\"x\" sender=\"s\"/></action>"},
      {"red packet",
       [] {
         auto* r = new ChatMsgRedbagData;
         r->SetServiceType("st");
         r->SetTitle("t");
         r->SetMediaUuid("m");
         return r;
       },
       "<object type=\"RED_BAG\" serviceType=\"st\" title=\"t\" author=\"\" thumbLink=\"\" "
       "originalLink=\"\" sourceLink=\"\" mainText=\"\" mediaUuid=\"m\"></object>"},
      {"replyable card",
       [] {
         auto* r = new ChatMsgReplyableData;
         // One value fills two attributes, replyType and typeName.
         r->SetType("vote");
         r->SetTitle("T");
         r->SetAuthorName("N");
         r->SetAuthorUri("tel:1");
         r->SetThumbLink("th");
         r->SetMainText("M");
         r->SetMediaUuid("mu");
         r->SetLink("http://l");
         return r;
       },
       "<object type=\"REPLYABLE_CARD\" replyType=\"vote\" title=\"T\" authorName=\"N\" "
       "authorUri=\"tel:1\" thumbLink=\"th\" mainText=\"M\" mediaUuid=\"mu\" typeName=\"vote\" "
       "htmlUrl=\"http://l\"></object>"},
      {"reply card keeps its type as typeName",
       [] {
         auto* r = new ChatMsgReplyData;
         // The value goes into both type and typeName. The link set below does not appear in the
         // markup at all.
         r->SetType("vote");
         r->SetTitle("T");
         r->SetAuthorName("N");
         r->SetAuthorUri("tel:1");
         r->SetReplierName("R");
         r->SetReplierUri("tel:2");
         r->SetReplyText("yes");
         r->SetMediaUuid("mu");
         r->SetLink("not written");
         return r;
       },
       "<object type=\"REPLY_CARD\" type=\"vote\" title=\"T\" authorName=\"N\" "
       "authorUri=\"tel:1\" replierName=\"R\" replierUri=\"tel:2\" replyText=\"yes\" "
       "mediaUuid=\"mu\" typeName=\"vote\"></object>"},
      {"read report",
       [] {
         auto* r = new ChatMsgDisplayedStatusData;
         r->SetPeerUri("tel:+861");
         // This is 2^53 + 1, which a double cannot hold; a detour through double would write
         // ...992.
         r->SetDisplayedMsgId(INT64_C(9007199254740993));
         r->SetTotalUnreadCount(0);
         return r;
       },
       "<report type=\"displayed-status\" peeruri=\"tel:+861\" lastMsgId=\"9007199254740993\" "
       "totalUnreadCount=\"0\"></report>"},
  };
  for (const Case& c : cases) {
    Owned<IChatMsgContentData> record(c.make());
    EXPECT_EQ(Xml(*record), c.markup) << c.name;
  }
}

// Markup written by a record reads back into the same fields, so writing it again gives
// the same markup, whatever quotes or markup the values hold.
TEST_F(DisplayBodyTest, MarkupReadsBackToTheSameMarkup) {
  // Holds what can go wrong in an attribute: a double quote, angle brackets, an apostrophe,
  // non-ASCII text and the literal characters "&amp;". If those were not escaped when written, or
  // were unescaped twice when read, they would come back as a bare "&".
  const char* nasty = "a\"b<c>&amp;'d 中文";
  struct Case {
    const char* name;
    std::function<IChatMsgContentData*()> filled;
    // Creates a second, fresh record, so that what it writes can only come from the markup it has
    // read.
    std::function<IChatMsgContentData*()> empty;
  };
  const Case cases[] = {
      {"card",
       [&] {
         auto* r = new ChatMsgCardData;
         r->SetTitle(nasty);
         r->SetAuthor("au");
         r->SetThumbLink("http://t?a=1&b=2");
         r->SetOriginalLink("o");
         r->SetBodyLink("b");
         r->SetSourceLink("s");
         r->SetMainText(nasty);
         r->SetMediaUuid("m");
         return r;
       },
       [] { return new ChatMsgCardData; }},
      {"red packet",
       [&] {
         auto* r = new ChatMsgRedbagData;
         r->SetServiceType("st");
         r->SetTitle(nasty);
         r->SetAuthor("au");
         r->SetThumbLink("t");
         r->SetOriginalLink("o");
         r->SetSourceLink("s");
         r->SetMainText("mt");
         r->SetMediaUuid("m");
         return r;
       },
       [] { return new ChatMsgRedbagData; }},
      {"replyable card",
       [&] {
         auto* r = new ChatMsgReplyableData;
         r->SetType("vote");
         r->SetTitle(nasty);
         r->SetAuthorName("an");
         r->SetAuthorUri("au");
         r->SetThumbLink("t");
         r->SetMainText("mt");
         r->SetMediaUuid("m");
         r->SetLink("http://l?x&y");
         return r;
       },
       [] { return new ChatMsgReplyableData; }},
      {"reply card",
       [&] {
         auto* r = new ChatMsgReplyData;
         r->SetType("vote");
         r->SetTitle("t");
         r->SetAuthorName("an");
         r->SetAuthorUri("au");
         r->SetReplierName(nasty);
         r->SetReplierUri("ru");
         r->SetReplyText(nasty);
         r->SetMediaUuid("m");
         return r;
       },
       [] { return new ChatMsgReplyData; }},
      {"location",
       [&] {
         auto* r = new ChatMsgLocationData;
         r->SetLatitude("39.9");
         r->SetLongitude("116.3");
         // The label ends up in an attribute and the text between the tags, so the same awkward
         // string tests both places.
         r->SetLabel(nasty);
         r->SetZoom(16);
         r->SetText(nasty);
         return r;
       },
       [] { return new ChatMsgLocationData; }},
      {"emoticon",
       [&] {
         auto* r = new ChatMsgVemotionData;
         r->SetEid("e1");
         r->SetSize("2048");
         r->SetSuitID("s\"1");
         r->SetText(nasty);
         return r;
       },
       [] { return new ChatMsgVemotionData; }},
      {"cloud file",
       [&] {
         auto* r = new ChatMsgFileData;
         r->SetId("f1");
         r->SetUrl("http://n?a&b");
         r->SetFileName(nasty);
         r->SetSize(5);
         r->SetType("doc");
         return r;
       },
       [] { return new ChatMsgFileData; }},
      {"file downloaded notice",
       [&] {
         auto* r = new ChatMsgSetFileDownloadedData;
         r->SetActionType("t");
         r->SetEvent("e");
         // A negative id checks that the sign survives writing and reading.
         r->SetUserId(-42);
         r->SetId("i");
         r->SetFilename(nasty);
         r->SetFilesize(3);
         r->SetXi("x");
         r->SetSender("s");
         return r;
       },
       [] { return new ChatMsgSetFileDownloadedData; }},
      {"audio",
       [&] {
         auto* r = new ChatMsgAudioData;
         r->SetUrl("http://a?x&y");
         r->SetFile("v.amr");
         r->SetSize(12);
         r->SetTimelen(7);
         r->SetId(nasty);
         return r;
       },
       [] { return new ChatMsgAudioData; }},
      {"read report",
       [] {
         auto* r = new ChatMsgDisplayedStatusData;
         r->SetPeerUri("tel:+861");
         // The negative counterpart of 2^53 + 1: both directions have to handle it as a 64-bit
         // integer, not as a double.
         r->SetDisplayedMsgId(INT64_C(-9007199254740993));
         r->SetTotalUnreadCount(3);
         return r;
       },
       [] { return new ChatMsgDisplayedStatusData; }},
  };
  for (const Case& c : cases) {
    Owned<IChatMsgContentData> filled(c.filled());
    const std::string markup = Xml(*filled);
    Owned<IChatMsgContentData> read(c.empty());
    read->FromXml(markup.c_str());
    // Compares markup, not fields, so the check covers just what a record writes. A field missing
    // from the markup, such as the md5 of the emoticon, needs the field checks of the next test.
    EXPECT_EQ(Xml(*read), markup) << c.name;
  }
}

TEST_F(DisplayBodyTest, ReadingFillsTheFieldsTheMarkupNames) {
  auto location = Make<ChatMsgLocationData>();
  // The name is split at the first comma: "39.9" is the latitude and all the rest, "116.3,x", the
  // longitude.
  location->FromXml(
      "<object type=\"LOCATION\" name=\"39.9,116.3,x\" desc=\"A&amp;B\" zoom=\"16.5\">t</object>");
  EXPECT_STREQ(location->GetLatitude(), "39.9");
  EXPECT_STREQ(location->GetLongitude(), "116.3,x");
  EXPECT_STREQ(location->GetLabel(), "A&B");
  EXPECT_EQ(location->GetZoom(), 16.5);
  EXPECT_STREQ(location->GetText(), "t");
  location->SetTime(5);
  // Without a comma, both coordinates get the whole text. A missing zoom resets to 1, while the
  // time, which the markup does not carry, keeps the 5 set just before.
  location->FromXml("<object name=\"abc\"/>");
  EXPECT_STREQ(location->GetLatitude(), "abc");
  EXPECT_STREQ(location->GetLongitude(), "abc");
  EXPECT_EQ(location->GetZoom(), 1.0);  // no zoom attribute
  EXPECT_EQ(location->GetTime(), 5);

  auto emoticon = Make<ChatMsgVemotionData>();
  emoticon->FromXml(
      "<OBJECT TYPE=\"OUT_CE\" name=\"e.fce\" size=\"12x\" ID=\"e1\" suitid=\"s\">[a]</OBJECT>");
  EXPECT_STREQ(emoticon->GetEid(), "e1");
  // The one ID attribute fills both the eid and the md5.
  EXPECT_STREQ(emoticon->GetMd5(), "e1");
  EXPECT_STREQ(emoticon->GetSize(), "12x");  // kept as text
  EXPECT_STREQ(emoticon->GetSuitID(), "s");
  EXPECT_STREQ(emoticon->GetText(), "[a]");

  // The media type is "audio/" plus what follows the last dot of the name: "v.x.amr" gives
  // "audio/amr". Without a dot the whole name is used, and a name ending in a dot leaves nothing
  // after the slash.
  struct AudioCase {
    const char* name;
    const char* mediaType;
  } audioCases[] = {{"voice", "audio/voice"}, {"v.x.amr", "audio/amr"}, {"v.", "audio/"}};
  for (const AudioCase& c : audioCases) {
    auto audio = Make<ChatMsgAudioData>();
    audio->FromXml(("<OBJECT TYPE=\"AUDIO\" url=\"u\" name=\"" + std::string(c.name) +
                    "\" size=\"12\" time=\"7\" ID=\"a1\">say</OBJECT>")
                       .c_str());
    EXPECT_STREQ(audio->GetMediaType(), c.mediaType) << c.name;
    // The markup has no bitrate, so this value is set by the reading itself.
    EXPECT_STREQ(audio->GetBitrate(), "7400");
    // Reading markup brings no sound data, but leaves a one-byte block holding 0 with length 1
    // instead of a null pointer.
    ASSERT_NE(audio->GetData(), nullptr);
    EXPECT_EQ(audio->GetData()[0], 0);
    EXPECT_EQ(audio->GetDataLength(), 1);
    EXPECT_EQ(audio->GetTimelen(), 7);
    EXPECT_STREQ(audio->GetText(), "say");
  }

  // The time is multiplied by 1000 and held within 32 bits: 5 gives 5000, while 99999999 would
  // give 99999999000 and becomes INT32_MAX. A name without a dot falls back to "video/mp4", unlike
  // audio, and an empty bitrate counts as a missing one.
  struct VideoCase {
    const char* attributes;
    const char* type;
    int32_t timelen;
    const char* bitrate;
  } videoCases[] = {
      {"name=\"clip\" time=\"5\"", "video/mp4", 5000, "7400"},
      {"name=\"c.MOV\" time=\"-2\" bitrate=\"900\"", "video/MOV", -2000, "900"},
      {"name=\"c.mp4\" time=\"99999999\" bitrate=\"\"", "video/mp4", INT32_MAX, "7400"},
      {"name=\"c.mp4\" time=\"-99999999999\"", "video/mp4", INT32_MIN, "7400"},
  };
  for (const VideoCase& c : videoCases) {
    auto video = Make<ChatMsgVideoData>();
    // Set to a value other than 0 to show that reading resets the width and does not merely leave
    // it alone.
    video->SetWidth(5);
    video->FromXml(
        ("<object type=\"VIDEO\" id=\"v\" url=\"u\" " + std::string(c.attributes) + "/>").c_str());
    EXPECT_STREQ(video->GetType(), c.type) << c.attributes;
    EXPECT_EQ(video->GetTimelen(), c.timelen) << c.attributes;
    EXPECT_STREQ(video->GetBitrate(), c.bitrate) << c.attributes;
    EXPECT_EQ(video->GetWidth(), 0);
    EXPECT_EQ(video->GetThumbLevel(), 1);
    EXPECT_EQ(video->GetThumbLength(), 1);
    // As with audio, a one-byte block holding 0 stands in the buffer, with length 1.
    ASSERT_NE(video->GetThumb(), nullptr);
    EXPECT_EQ(video->GetThumb()[0], 0);
  }
  auto video = Make<ChatMsgVideoData>();
  video->FromXml("<object type=\"VIDEO\" id=\"v\" name=\"c.mp4\" time=\"5\">t</object>");
  // The multiplied value is written out as it is, not divided by 1000 again.
  EXPECT_NE(Xml(*video).find("time=\"5000\""), std::string::npos);

  auto recall = Make<ChatMsgRecallData>();
  // A recall body is not parsed; the whole string becomes the uuid, even when it looks like a tag.
  recall->FromXml("<not markup> abc");
  EXPECT_STREQ(recall->GetUuid(), "<not markup> abc");
}

// Bodies without the record's element, broken markup and missing attributes leave the
// fields as they were; numbers that are not numbers read as 0.
TEST_F(DisplayBodyTest, BadMarkupChangesNothingItDoesNotName) {
  // Besides broken and empty bodies, the list has elements without what a record looks for in
  // them, such as an objects element with no object inside.
  const char* bodies[] = {"",       "<<<",        "plain text", "<report/>",
                          "<a><b>", "<objects/>", "<action/>",  "<OBJECT"};
  for (const char* body : bodies) {
    auto card = Make<ChatMsgCardData>();
    card->SetTitle("kept");
    card->FromXml(body);
    EXPECT_STREQ(card->GetTitle(), "kept") << body;

    auto file = Make<ChatMsgFileData>();
    file->SetId("kept");
    file->FromXml(body);
    EXPECT_STREQ(file->GetId(), "kept") << body;

    auto text = Make<ChatMsgTextPlainData>();
    text->SetText("kept");
    // The plain text record ignores what it is given, even a body that is itself plain text.
    text->FromXml(body);
    EXPECT_STREQ(text->GetText(), "kept") << body;

    // A document cut short keeps what was read, so "<OBJECT" is an element.
    auto audio = Make<ChatMsgAudioData>();
    audio->FromXml(body);
    // Tells the one body in the list that counts as an OBJECT from the other seven. For it, the
    // audio record sets its default block and bitrate; for the others, both stay as in a new
    // record.
    const bool element = std::string(body) == "<OBJECT";
    EXPECT_EQ(audio->GetData() != nullptr, element) << body;
    EXPECT_STREQ(audio->GetBitrate(), element ? "7400" : "") << body;

    auto report = Make<ChatMsgDisplayedStatusData>();
    report->SetPeerUri("kept");
    report->FromXml(body);
    // "<report/>" does have the right element, but without a peeruri attribute the old value
    // stays.
    EXPECT_STREQ(report->GetPeerUri(), "kept") << body;
  }

  // Unknown OBJECT types are read for the attributes they have.
  auto audio = Make<ChatMsgAudioData>();
  audio->SetUrl("kept");
  // The type is not checked. The missing url keeps its value, size "big" reads as 0, and the media
  // type still comes from the ending of the name.
  audio->FromXml("<OBJECT TYPE=\"SOMETHING_NEW\" name=\"x.wav\" size=\"big\" id=\"i\"/>");
  EXPECT_STREQ(audio->GetUrl(), "kept");
  EXPECT_STREQ(audio->GetFile(), "x.wav");
  EXPECT_EQ(audio->GetSize(), 0);
  EXPECT_STREQ(audio->GetMediaType(), "audio/wav");

  auto notice = Make<ChatMsgSetFileDownloadedData>();
  notice->SetId("kept");
  // The attributes of the action are read on their own, so they change even though the fields of
  // the file element stay.
  notice->FromXml("<action type=\"t\" event=\"e\"/>");  // no file element
  EXPECT_STREQ(notice->GetActionType(), "t");
  EXPECT_STREQ(notice->GetId(), "kept");
  // Digits count up to the first other character, so "12abc" is 12 and "x" is 0. An empty id is
  // present and replaces "kept", unlike the missing one above.
  notice->FromXml("<action><file userId=\"12abc\" filesize=\"x\" id=\"\"/></action>");
  EXPECT_EQ(notice->GetUserId(), 12);
  EXPECT_EQ(notice->GetFilesize(), 0);
  EXPECT_STREQ(notice->GetId(), "");

  auto report = Make<ChatMsgDisplayedStatusData>();
  // Numbers outside the field's range stop at its limit and do not wrap round: 64 bits for the
  // message id, 32 bits for the count.
  report->FromXml("<report lastMsgId=\"99999999999999999999\" totalUnreadCount=\"-99999999999\"/>");
  EXPECT_EQ(report->GetDisplayedMsgId(), INT64_MAX);
  EXPECT_EQ(report->GetTotalUnreadCount(), INT32_MIN);
}

TEST_F(DisplayBodyTest, OnlyTheLocationHasAJsonForm) {
  auto location = Make<ChatMsgLocationData>();
  location->SetLabel("A&B \"q\"");
  location->SetLatitude("39.9");
  location->SetLongitude("116.3");
  location->SetTime(INT64_C(1700000000123));
  location->SetText("t");
  // The zoom is set but does not occur in the JSON below, and the time is written there as a
  // string.
  location->SetZoom(3);
  // Starts with other content to show that ToJson replaces the string and does not append to it.
  kel::KelString json(L"old");
  ASSERT_TRUE(location->ToJson(json));
  EXPECT_EQ(json.ToUTF8(),
            "{\"Location\":{\"label\":\"A&B \\\"q\\\"\",\"latitude\":\"39.9\",\"longitude\":"
            "\"116.3\",\"text\":\"t\",\"time\":\"1700000000123\"}}\n");

  std::vector<Owned<IChatMsgContentData>> others;
  others.emplace_back(new ChatMsgCardData);
  others.emplace_back(new ChatMsgImageData);
  others.emplace_back(new ChatMsgTextPlainData);
  others.emplace_back(new ChatMsgRecallData);
  for (auto& record : others) {
    kel::KelString out(L"untouched");
    EXPECT_FALSE(record->ToJson(out));
    // On false, the output string has to be left as the caller passed it.
    EXPECT_EQ(out, kel::KelString(L"untouched"));
  }
}

// ---- pictures and the temporary folder ----

class PictureBodyTest : public contenttest::ChatBodyTest {
 protected:
  // A 24 x 16 picture written as PNG bytes, whatever the file is called.
  void PutPicture(const std::string& path, int width, int height) {
    // Three bytes per pixel without padding between rows, so a 24 x 16 picture takes 1152 bytes
    // and one row, the last argument below, takes 72.
    std::vector<unsigned char> pixels(static_cast<size_t>(width * height * 3), 0x80);
    // stbi_write_png returns 0 on failure. The ASSERT ends only this helper, not the test that
    // called it.
    ASSERT_NE(stbi_write_png(path.c_str(), width, height, 3, pixels.data(), width * 3), 0);
  }
  // Uses a new record for each body, so values from one reading cannot reach the next.
  Owned<ChatMsgImageData> Read(const std::string& body) {
    auto image = Make<ChatMsgImageData>();
    image->FromXml(body.c_str());
    return image;
  }
};

TEST_F(PictureBodyTest, TypeComesFromTheNameAndEmoticonsAskTheGifMarker) {
  // The marker is empty: that the file exists is enough, its content does not matter.
  Put(Temp("g1.gif"), "");
  // A name ending in ".fce" does not tell the type. If the temporary folder has a ".gif" file for
  // the id, the picture is a gif and is renamed to match; otherwise it is a png. Other names give
  // the type by their ending as written, and a name without one counts as jpg.
  struct Case {
    const char* attributes;
    const char* type;
    const char* file;
    bool gif;
  } cases[] = {
      {"name=\"a.png\" id=\"p\"", "image/png", "a.png", false},
      {"name=\"a\" id=\"p\"", "image/jpg", "a", false},
      {"id=\"p\"", "image/jpg", "", false},
      {"name=\"a.b.GIF\" id=\"p\"", "image/GIF", "a.b.GIF", false},  // not "image/gif"
      {"name=\"x.gif\" id=\"p\"", "image/gif", "x.gif", true},
      {"name=\"a.fce\" id=\"p\"", "image/png", "a.png", false},
      {"name=\"a.fce\" id=\"g1\"", "image/gif", "a.gif", true},
      {"name=\"a.fce\" id=\"../temp/g1\"", "image/png", "a.png", false},  // refused name
      {"name=\"a.fce\" id=\"\"", "image/png", "a.png", false},
  };
  for (const Case& c : cases) {
    auto image = Read("<OBJECT TYPE=\"IMG\" url=\"u\" " + std::string(c.attributes) +
                      " WIDTH=\"3\" HEIGHT=\"4\">[图片]</OBJECT>");
    EXPECT_STREQ(image->GetType(), c.type) << c.attributes;
    // Quality is 0 for a gif and 1 for other pictures; a gif also gets no full-size file, as
    // checked next.
    EXPECT_EQ(image->GetQuality(), c.gif ? 0 : 1) << c.attributes;
    EXPECT_EQ(image->GetThumbLevel(), 1);
    EXPECT_EQ(image->GetWidth(), 3);
    EXPECT_EQ(image->GetHeight(), 4);
    if (c.gif) {
      EXPECT_EQ(image->GetHdFile(), nullptr) << c.attributes;
      EXPECT_STREQ(image->GetFile(), c.file);
      continue;
    }
    // Without a compressed copy, the attached file repeats the type, name and address of the
    // record itself.
    ASSERT_NE(image->GetHdFile(), nullptr) << c.attributes;
    IRCSLargeMessageData* hd = image->GetHdFile();
    EXPECT_STREQ(hd->GetContentType(), c.type);
    EXPECT_STREQ(hd->GetFileName(), c.file);
    EXPECT_STREQ(hd->GetFileUrl(), "u");
    EXPECT_STREQ(image->GetFile(), c.file);
  }
}

TEST_F(PictureBodyTest, ThumbnailTravelsInlineUpToTenKilobytes) {
  // The limit is 10 * 1024 bytes and is included: 10240 bytes go inline, while with 10241 the
  // buffer stays null but the length is still reported. The value npos means that no file is
  // created.
  struct Case {
    const char* id;
    size_t bytes;
    bool inlined;
    int64_t length;
    const char* line;  // the trace line's header, or null
  } cases[] = {
      {"t10240", 10240, true, 10240, "Send image/* thumb:"},
      {"t10241", 10241, false, 10241, "Send image/* thumb over 10k size:"},
      {"t1", 1, true, 1, "Send image/* thumb:"},
      {"t0", 0, false, 0, nullptr},  // an empty file is no thumbnail
      {"none", std::string::npos, false, 0, nullptr},
  };
  for (const Case& c : cases) {
    std::string bytes;
    if (c.bytes != std::string::npos) {
      // The pattern begins with a 0 byte, so a copy made with C string functions would stop at
      // once and fail the comparison below.
      for (size_t i = 0; i < c.bytes; ++i)
        bytes.push_back(static_cast<char>(i * 7));
      Put(Temp(std::string(c.id) + ".thumb"), bytes);
    }
    // Empties the log, so that the lines collected below belong to this one reading.
    Lines();
    auto image = Read("<OBJECT TYPE=\"IMG\" url=\"u\" name=\"p.jpg\" ID=\"" + std::string(c.id) +
                      "\">[图片]</OBJECT>");
    EXPECT_EQ(image->GetThumbLength(), c.length) << c.id;
    if (c.inlined) {
      ASSERT_NE(image->GetThumb(), nullptr) << c.id;
      EXPECT_EQ(std::string(image->GetThumb(), static_cast<size_t>(c.length)), bytes);
    } else {
      EXPECT_EQ(image->GetThumb(), nullptr) << c.id;
    }
    const auto lines = LinesOf("rcs::msg::ChatMsgImageData::FromXml");
    if (!c.line) {
      EXPECT_TRUE(lines.empty()) << c.id;
      continue;
    }
    ASSERT_EQ(lines.size(), 1u) << c.id;
    // The later parts of the log entry start on lines of their own, indented by 26 spaces. For the
    // first case that means the header, then "fileSize: 10240", then "fileId: t10240".
    const std::string indent = "\r\n" + std::string(26, ' ');
    EXPECT_EQ(lines[0], "[MQTTClient]-- " + std::string(c.line) + indent +
                            "fileSize: " + std::to_string(c.length) + indent + "fileId: " + c.id);
  }
}

TEST_F(PictureBodyTest, ThumbnailIsNotReadForGifsFoldersOrNamesThatLeaveTheFolder) {
  // The thumbnail really exists, so only the gif rule can be the reason when it is not loaded.
  Put(Temp("g.thumb"), "thumb");
  Put(Temp("g.gif"), "");
  // Lies outside the temporary folder, where the id "../outside" would lead if it were used as a
  // path.
  Put(data() + "outside.thumb", "secret");
  // This is the name that the id ".." gives with ".thumb" added, so the file exists and still must
  // not be read.
  Put(Temp("...thumb"), "dots");
  std::filesystem::create_directories(Temp("dir.thumb"));
  // Covers path parts, a folder with a thumbnail's name, a backslash, a colon and a control
  // character; with all of them the reading goes on without a thumbnail.
  for (const char* id : {"../outside", "..", "dir", "a\\b", "c:d", "x\x01y"}) {
    auto image = Read("<OBJECT name=\"p.jpg\" url=\"u\" ID=\"" + std::string(id) + "\"/>");
    EXPECT_EQ(image->GetThumb(), nullptr) << id;
    EXPECT_EQ(image->GetThumbLength(), 0) << id;
  }
  // Three readings with the same id differ only in the name. "p.gif" is a gif by its ending and
  // "p.fce" by the marker, so neither loads the thumbnail; "p.png" does, which proves that the
  // file can be read.
  auto gif = Read("<OBJECT name=\"p.gif\" url=\"u\" ID=\"g\"/>");
  EXPECT_EQ(gif->GetThumb(), nullptr);
  auto emoticonGif = Read("<OBJECT name=\"p.fce\" url=\"u\" ID=\"g\"/>");
  EXPECT_STREQ(emoticonGif->GetType(), "image/gif");
  EXPECT_EQ(emoticonGif->GetThumb(), nullptr);
  auto plain = Read("<OBJECT name=\"p.png\" url=\"u\" ID=\"g\"/>");
  ASSERT_NE(plain->GetThumb(), nullptr);
  EXPECT_EQ(std::string(plain->GetThumb(), 5), "thumb");
}

TEST_F(PictureBodyTest, ReadingEmptiesTheThumbnailEvenWithoutItsElement) {
  auto image = Make<ChatMsgImageData>();
  image->SetThumb(new char[3]());
  image->SetThumbLength(3);
  image->SetId("kept");
  // The element's name only begins with "object" and must not match. The thumbnail is dropped all
  // the same, so old picture data cannot stay with a new body, while the id is kept.
  image->FromXml("<object-less/>");
  EXPECT_EQ(image->GetThumb(), nullptr);
  EXPECT_EQ(image->GetThumbLength(), 0);
  EXPECT_STREQ(image->GetId(), "kept");
  EXPECT_EQ(image->GetHdFile(), nullptr);
}

TEST_F(PictureBodyTest, CompressedCopyBecomesTheRecordWithTheFullSizeFileAttached) {
  // The copy is looked for under compressMd5 plus ".jpg". It holds PNG data here, so the picture's
  // size has to come from its content, not from its ending.
  PutPicture(Temp("c5.jpg"), 24, 16);
  auto image = Read(
      "<OBJECT TYPE=\"IMG\" url=\"http://big\" compressUrl=\"http://small\" compressMd5=\"c5\" "
      "compressSize=\"300\" name=\"big.png\" size=\"9000\" ID=\"h9\" WIDTH=\"1\" "
      "HEIGHT=\"2\">[图片]</OBJECT>");
  // The record takes over the compressed copy: its url, its id from compressMd5, its size and a
  // jpg name built from the id.
  EXPECT_STREQ(image->GetUrl(), "http://small");
  EXPECT_STREQ(image->GetType(), "image/jpg");
  EXPECT_STREQ(image->GetId(), "c5");
  EXPECT_STREQ(image->GetFile(), "c5.jpg");
  EXPECT_EQ(image->GetSize(), 300);
  // 24 x 16 comes from the picture file and overrides the 1 x 2 in the markup.
  EXPECT_EQ(image->GetWidth(), 24);
  EXPECT_EQ(image->GetHeight(), 16);
  EXPECT_STREQ(image->GetText(), "[图片]");
  ASSERT_NE(image->GetHdFile(), nullptr);
  IRCSLargeMessageData* hd = image->GetHdFile();
  // The main attributes of the markup go to the attached file, with the type taken from the ending
  // of "big.png".
  EXPECT_STREQ(hd->GetContentType(), "image/png");
  EXPECT_STREQ(hd->GetFileUrl(), "http://big");
  EXPECT_EQ(hd->GetFileSize(), 9000);
  EXPECT_STREQ(hd->GetFileName(), "big.png");
  EXPECT_STREQ(hd->GetFileHash(), "h9");
  // Written again, the body describes the same two files.
  EXPECT_EQ(Xml(*image),
            "<OBJECT TYPE=\"IMG\" url=\"http://big\" compressUrl=\"http://small\" "
            "compressMd5=\"c5\" compressSize=\"300\" name=\"big.png\" size=\"9000\" ID=\"h9\" "
            "WIDTH=\"24\" HEIGHT=\"16\">[图片]</OBJECT>");
}

TEST_F(PictureBodyTest, CompressedCopyPictureThatCannotBeReadKeepsTheMarkupSize) {
  Put(Temp("empty.jpg"), "");
  Put(Temp("junk.jpg"), "not a picture at all");
  std::filesystem::create_directories(Temp("dir.jpg"));
  // A valid picture outside the folder: if "../outside" were followed, the width would be 50
  // instead of 7.
  PutPicture(data() + "outside.jpg", 50, 60);
  for (const char* md5 : {"missing", "empty", "junk", "dir", "../outside"}) {
    auto image = Read("<OBJECT url=\"http://big\" compressUrl=\"http://small\" compressMd5=\"" +
                      std::string(md5) + "\" name=\"big.png\" ID=\"h\" WIDTH=\"7\" HEIGHT=\"8\"/>");
    // The id keeps the value from the markup even when no picture could be read for it.
    EXPECT_STREQ(image->GetId(), md5);
    EXPECT_EQ(image->GetWidth(), 7) << md5;
    EXPECT_EQ(image->GetHeight(), 8) << md5;
    EXPECT_EQ(image->GetSize(), 0) << md5;  // compressSize absent
  }
}

// A compressed copy needs both an address and an md5, and an empty address counts as missing.
// Otherwise the compress attributes are ignored and both the record and its attached file describe
// the full-size picture.
TEST_F(PictureBodyTest, HalfACompressedCopyKeepsTheFullSizeFileAsTheRecord) {
  for (const char* extra : {"compressUrl=\"http://small\"", "compressMd5=\"c5\"",
                            "compressUrl=\"\" compressMd5=\"c5\""}) {
    auto image = Read("<OBJECT url=\"http://big\" " + std::string(extra) +
                      " name=\"big.png\" size=\"9\" ID=\"h9\"/>");
    EXPECT_STREQ(image->GetUrl(), "http://big") << extra;
    EXPECT_STREQ(image->GetId(), "h9");
    EXPECT_STREQ(image->GetFile(), "big.png");
    EXPECT_EQ(image->GetSize(), 9);
    ASSERT_NE(image->GetHdFile(), nullptr);
    EXPECT_STREQ(image->GetHdFile()->GetFileHash(), "h9");
  }
}

// Reading a picture body only reads: nothing is created in or beside the temp folder.
TEST_F(PictureBodyTest, ReadingWritesNoFile) {
  Put(Temp("k.thumb"), "t");
  // Lists only paths, so it notices files that appear or vanish, not changed content. Sorting is
  // needed because a directory iterator has no fixed order.
  auto listing = [this] {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(data()))
      names.push_back(entry.path().string());
    std::sort(names.begin(), names.end());
    return names;
  };
  const auto before = listing();
  // One body with a ".fce" name, an id and a compressed copy, so that the marker, the thumbnail
  // and the picture are all asked for, though only "k.thumb" exists. The returned record ends with
  // this statement, before the folder is listed again.
  Read("<OBJECT url=\"u\" compressUrl=\"v\" compressMd5=\"k\" name=\"a.fce\" ID=\"k\"/>");
  EXPECT_EQ(listing(), before);
}

}  // namespace
