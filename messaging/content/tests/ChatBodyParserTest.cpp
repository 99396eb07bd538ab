// The receive side of the chat bodies: what the sending side writes reads back into a
// record of the content type's class, absent fields stay empty, the text bodies, the
// revocation notice, the trace lines, and bytes that are no body of the type.
#include <functional>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

#include "ChatBodyTestKit.h"
#include "messaging/content/public/ContentBufferParserFactory.h"

namespace {

using namespace rcs::msg;
using contenttest::Encode;
using contenttest::Owned;

// The helpers are static, so the table lambdas and the worker threads call them without capturing
// the fixture. Table lambdas that capture nothing depend on this.
class ChatBodyParserTest : public contenttest::ChatBodyTest {
 protected:
  // The record the factory makes of `bytes` under the content type.
  static Owned<INotifyContentData> Parse(const char* contentType, const std::string& bytes) {
    // The length goes along with the pointer, so zero bytes inside `bytes` reach the parser. The
    // returned pointer is owned from here on, and a refusal shows as an empty Owned. A null
    // pointer or a negative length can't be expressed through a string, so the tests for those
    // call the factory directly.
    return Owned<INotifyContentData>(ContentBufferParserFactory::Shared().Parse(
        contentType, bytes.data(), static_cast<int>(bytes.size())));
  }
  // The wire form of a record the sending side filled.
  static std::string Wire(IChatMsgContentData* record) {
    // Takes over the record the caller made with `new`, so the rows hand over a bare pointer and
    // must not use it afterwards. The record lives until the return value has been built, so the
    // bytes are copied while it still exists.
    Owned<IChatMsgContentData> owned(record);
    char* bytes = nullptr;
    const int length = owned->Serialize(&bytes);
    // EXPECT and not ASSERT, because a function that returns a value can't use the fatal form. The
    // test below therefore has to cope with failure itself: a negative length cast to size_t would
    // ask for a huge string.
    EXPECT_GT(length, 0);
    return length > 0 ? std::string(bytes, static_cast<size_t>(length)) : std::string();
  }
};

// The record as its interface; a failure when it is of another class.
template <class I>
I* As(INotifyContentData* record) {
  // A null record casts to null as well, so "no record" and "record of another class" both end in
  // the failure below.
  auto* typed = dynamic_cast<I*>(record);
  // The failure is not fatal and the caller gets null back, which is why the checks follow this
  // call with an ASSERT before they use the pointer.
  if (!typed)
    ADD_FAILURE() << "no record of the expected class";
  return typed;
}

// Each row pairs a writer with a reader. The body goes through the real sending record where that
// can fill the fields, then through the factory, and the check names the interface the content
// type must lead to.
TEST_F(ChatBodyParserTest, WhatTheSenderWritesReadsBackIntoTheRecordOfItsType) {
  struct Case {
    const char* contentType;
    // A function rather than a ready string, so that the body is built inside the loop, where a
    // failure in Wire is reported with the content type of its row.
    std::function<std::string()> body;
    // Returns nothing, so it may use ASSERT. A fatal failure in it leaves only the check, and the
    // loop goes on to the next row.
    std::function<void(INotifyContentData*)> check;
  };
  const Case cases[] = {
      {"image/jpeg",
       [] {
         auto* r = new ChatMsgImageData;
         r->SetId("i1");
         // Too large for 32 bits: a size cut to that width would read back as 705032704.
         r->SetSize(INT64_C(5000000000));
         r->SetText("看");
         r->SetWidth(640);
         r->SetHeight(480);
         r->SetType("image/jpeg");
         r->SetFile("p.jpeg");
         r->SetUrl("http://h/p");
         r->SetQuality(1);
         return Wire(r);
       },
       [](INotifyContentData* record) {
         auto* r = As<IRcsChatMsgImageData>(record);
         ASSERT_TRUE(r);
         EXPECT_STREQ(r->GetId(), "i1");
         EXPECT_EQ(r->GetSize(), INT64_C(5000000000));
         EXPECT_STREQ(r->GetText(), "看");
         EXPECT_EQ(r->GetWidth(), 640);
         EXPECT_EQ(r->GetHeight(), 480);
         EXPECT_STREQ(r->GetType(), "image/jpeg");
         EXPECT_STREQ(r->GetFile(), "p.jpeg");
         EXPECT_STREQ(r->GetUrl(), "http://h/p");
         EXPECT_EQ(r->GetQuality(), 1);
         // The writer above set none of these. An unset number reads as 0, while the thumbnail
         // bytes and the HD file read as null and not as an empty string.
         EXPECT_EQ(r->GetThumbLevel(), 0);
         EXPECT_EQ(r->GetThumb(), nullptr);
         EXPECT_EQ(r->GetThumbLength(), 0);
         EXPECT_EQ(r->GetHdFile(), nullptr);
       }},
      {"audio/amr",
       [] {
         auto* r = new ChatMsgAudioData;
         r->SetId("a1");
         r->SetSize(12);
         r->SetText("t");
         // Audio durations pass through unscaled, so 7 stays 7. Only the video row below divides.
         r->SetTimelen(7);
         r->SetBitrate("7400");
         r->SetMediaType("audio/amr");
         r->SetFile("v.amr");
         r->SetUrl("http://h/v");
         return Wire(r);
       },
       [](INotifyContentData* record) {
         auto* r = As<IRcsChatMsgAudioData>(record);
         ASSERT_TRUE(r);
         EXPECT_STREQ(r->GetId(), "a1");
         EXPECT_EQ(r->GetSize(), 12);
         EXPECT_STREQ(r->GetText(), "t");
         EXPECT_EQ(r->GetTimelen(), 7);  // kept as it came
         EXPECT_STREQ(r->GetBitrate(), "7400");
         EXPECT_STREQ(r->GetMediaType(), "audio/amr");
         EXPECT_STREQ(r->GetFile(), "v.amr");
         EXPECT_STREQ(r->GetUrl(), "http://h/v");
         EXPECT_EQ(r->GetData(), nullptr);
         EXPECT_EQ(r->GetDataLength(), 0);
       }},
      {"video/mp4",
       [] {
         auto* r = new ChatMsgVideoData;
         r->SetId("v1");
         r->SetSize(99);
         r->SetText("t");
         // This row is not an identity: 15999 goes out and 15 comes back. The value also tells
         // cutting from rounding, which would give 16.
         r->SetTimelen(15999);
         r->SetBitrate("800");
         r->SetType("video/mp4");
         r->SetFile("c.mp4");
         r->SetUrl("http://h/c");
         return Wire(r);
       },
       [](INotifyContentData* record) {
         auto* r = As<IRcsChatMsgVideoData>(record);
         ASSERT_TRUE(r);
         EXPECT_STREQ(r->GetId(), "v1");
         EXPECT_EQ(r->GetSize(), 99);
         EXPECT_EQ(r->GetTimelen(), 15);  // milliseconds on the wire, seconds kept
         EXPECT_STREQ(r->GetBitrate(), "800");
         EXPECT_STREQ(r->GetType(), "video/mp4");
         EXPECT_STREQ(r->GetFile(), "c.mp4");
         EXPECT_STREQ(r->GetUrl(), "http://h/c");
         EXPECT_EQ(r->GetThumb(), nullptr);
       }},
      {"application/location",
       [] {
         auto* r = new ChatMsgLocationData;
         // The ampersand must arrive as it was set, with no escaping left in the text.
         r->SetLabel("A&B");
         // The coordinates travel as strings, so they are compared as text and no rounding comes
         // in.
         r->SetLongitude("116.3");
         r->SetLatitude("39.9");
         r->SetTime(INT64_C(1700000000000));
         r->SetText("here");
         // 16.5 has an exact binary form, so the check can compare doubles with plain equality.
         r->SetZoom(16.5);
         return Wire(r);
       },
       [](INotifyContentData* record) {
         auto* r = As<IRcsChatMsgLocationData>(record);
         ASSERT_TRUE(r);
         EXPECT_STREQ(r->GetLabel(), "A&B");
         EXPECT_STREQ(r->GetLongitude(), "116.3");
         EXPECT_STREQ(r->GetLatitude(), "39.9");
         EXPECT_EQ(r->GetTime(), INT64_C(1700000000000));
         EXPECT_STREQ(r->GetText(), "here");
         EXPECT_EQ(r->GetZoom(), 16.5);
       }},
      {"application/vemoticon",
       [] {
         auto* r = new ChatMsgVemotionData;
         r->SetText("[smile]");
         // The size is a string in this record, unlike the 64-bit number of the image and file
         // records.
         r->SetSize("2048");
         r->SetMd5("m5");
         r->SetEid("e1");
         // Filled on purpose: the empty string expected below then can't be put down to a field
         // nobody set.
         r->SetSuitID("s1");
         return Wire(r);
       },
       [](INotifyContentData* record) {
         auto* r = As<IRcsChatMsgVemotionData>(record);
         ASSERT_TRUE(r);
         EXPECT_STREQ(r->GetText(), "[smile]");
         EXPECT_STREQ(r->GetSize(), "2048");
         EXPECT_STREQ(r->GetMd5(), "m5");
         EXPECT_STREQ(r->GetEid(), "e1");
         EXPECT_STREQ(r->GetSuitID(), "");  // the set is not read
       }},
      {"application/nbfile",
       [] {
         auto* r = new ChatMsgFileData;
         r->SetId("f1");
         // Above the signed 32-bit limit of 2147483647. Cut to 32 bits it would come back as
         // -1294967296.
         r->SetSize(INT64_C(3000000000));
         r->SetText("t");
         r->SetType("doc");
         r->SetFileName("报告.doc");
         r->SetUrl("http://h/f");
         return Wire(r);
       },
       [](INotifyContentData* record) {
         auto* r = As<IRcsChatMsgFileData>(record);
         ASSERT_TRUE(r);
         EXPECT_STREQ(r->GetId(), "f1");
         EXPECT_EQ(r->GetSize(), INT64_C(3000000000));
         EXPECT_STREQ(r->GetText(), "t");
         EXPECT_STREQ(r->GetType(), "doc");
         EXPECT_STREQ(r->GetFileName(), "报告.doc");
         EXPECT_STREQ(r->GetUrl(), "http://h/f");
       }},
      {"application/file",
       [] {
         // The same record class as for application/nbfile: two content types lead to one
         // interface. Only some of the fields are set here, since the row above covers them all.
         auto* r = new ChatMsgFileData;
         r->SetId("f2");
         r->SetFileName("n");
         r->SetUrl("u");
         return Wire(r);
       },
       [](INotifyContentData* record) {
         auto* r = As<IRcsChatMsgFileData>(record);
         ASSERT_TRUE(r);
         EXPECT_STREQ(r->GetId(), "f2");
         EXPECT_STREQ(r->GetFileName(), "n");
       }},
      {"notify/SetFileDownloadedNotify",
       [] {
         auto* r = new ChatMsgSetFileDownloadedData;
         r->SetUserId(42);
         r->SetEvent("e");
         r->SetActionType("a");
         r->SetId("i");
         r->SetFilename("n");
         // A negative number must keep its sign on the way through.
         r->SetFilesize(-5);
         r->SetDesc("d");
         r->SetXi("x");
         r->SetSender("s");
         return Wire(r);
       },
       [](INotifyContentData* record) {
         auto* r = As<IRcsChatMsgSetFileDownloadedData>(record);
         ASSERT_TRUE(r);
         EXPECT_EQ(r->GetUserId(), 42);
         EXPECT_STREQ(r->GetEvent(), "e");
         EXPECT_STREQ(r->GetActionType(), "a");
         EXPECT_STREQ(r->GetId(), "i");
         EXPECT_STREQ(r->GetFilename(), "n");
         EXPECT_EQ(r->GetFilesize(), -5);
         EXPECT_STREQ(r->GetDesc(), "d");
         EXPECT_STREQ(r->GetXi(), "x");
         EXPECT_STREQ(r->GetSender(), "s");
       }},
      {"application/card",
       [] {
         // Every field gets a value of its own, so two fields swapped by the writer or the reader
         // show up as a mismatch. The four links are the easiest to mix up.
         auto* r = new ChatMsgCardData;
         r->SetTitle("t");
         r->SetAuthor("a");
         r->SetThumbLink("tl");
         r->SetOriginalLink("ol");
         r->SetBodyLink("bl");
         r->SetSourceLink("sl");
         r->SetMainText("m");
         r->SetMediaUuid("mu");
         return Wire(r);
       },
       [](INotifyContentData* record) {
         auto* r = As<IRcsChatMsgCardData>(record);
         ASSERT_TRUE(r);
         EXPECT_STREQ(r->GetTitle(), "t");
         EXPECT_STREQ(r->GetAuthor(), "a");
         EXPECT_STREQ(r->GetThumbLink(), "tl");
         EXPECT_STREQ(r->GetOriginalLink(), "ol");
         EXPECT_STREQ(r->GetBodyLink(), "bl");
         EXPECT_STREQ(r->GetSourceLink(), "sl");
         EXPECT_STREQ(r->GetMainText(), "m");
         EXPECT_STREQ(r->GetMediaUuid(), "mu");
       }},
      {"application/redbag",
       [] {
         // Many field names match the card's, but the record must be of the redbag class, and the
         // service type is read as well.
         auto* r = new ChatMsgRedbagData;
         r->SetServiceType("st");
         r->SetTitle("t");
         r->SetAuthor("a");
         r->SetThumbLink("tl");
         r->SetOriginalLink("ol");
         r->SetSourceLink("sl");
         r->SetMainText("m");
         r->SetMediaUuid("mu");
         return Wire(r);
       },
       [](INotifyContentData* record) {
         auto* r = As<IRcsChatMsgRedbagData>(record);
         ASSERT_TRUE(r);
         EXPECT_STREQ(r->GetServiceType(), "st");
         EXPECT_STREQ(r->GetTitle(), "t");
         EXPECT_STREQ(r->GetAuthor(), "a");
         EXPECT_STREQ(r->GetThumbLink(), "tl");
         EXPECT_STREQ(r->GetOriginalLink(), "ol");
         EXPECT_STREQ(r->GetSourceLink(), "sl");
         EXPECT_STREQ(r->GetMainText(), "m");
         EXPECT_STREQ(r->GetMediaUuid(), "mu");
       }},
      {"application/replyable",
       [] {
         // The author is split into a name and an address here, where card and redbag have a
         // single author field.
         auto* r = new ChatMsgReplyableData;
         r->SetType("ty");
         r->SetTitle("t");
         r->SetAuthorName("an");
         r->SetAuthorUri("au");
         r->SetThumbLink("tl");
         r->SetMainText("m");
         r->SetMediaUuid("mu");
         r->SetLink("l");
         return Wire(r);
       },
       [](INotifyContentData* record) {
         auto* r = As<IRcsChatMsgReplyableData>(record);
         ASSERT_TRUE(r);
         EXPECT_STREQ(r->GetType(), "ty");
         EXPECT_STREQ(r->GetTitle(), "t");
         EXPECT_STREQ(r->GetAuthorName(), "an");
         EXPECT_STREQ(r->GetAuthorUri(), "au");
         EXPECT_STREQ(r->GetThumbLink(), "tl");
         EXPECT_STREQ(r->GetMainText(), "m");
         EXPECT_STREQ(r->GetMediaUuid(), "mu");
         EXPECT_STREQ(r->GetLink(), "l");
       }},
      {"application/reply",
       [] {
         // The sending side never writes the link; servers do.
         return Encode("Reply", [](rly_proto* m) {
           // Fields are put by name straight into a message of the Reply schema, bypassing the
           // sending record, so the names have to be spelled as the schema has them.
           rly_proto_put_string(m, "type", "ty");
           rly_proto_put_string(m, "title", "t");
           rly_proto_put_string(m, "authorName", "an");
           rly_proto_put_string(m, "authorUri", "au");
           rly_proto_put_string(m, "replierName", "rn");
           rly_proto_put_string(m, "replierUri", "ru");
           rly_proto_put_string(m, "replyText", "rt");
           rly_proto_put_string(m, "mediaUuid", "mu");
           rly_proto_put_string(m, "link", "http://l");
         });
       },
       [](INotifyContentData* record) {
         auto* r = As<IRcsChatMsgReplyData>(record);
         ASSERT_TRUE(r);
         EXPECT_STREQ(r->GetType(), "ty");
         EXPECT_STREQ(r->GetTitle(), "t");
         EXPECT_STREQ(r->GetAuthorName(), "an");
         EXPECT_STREQ(r->GetAuthorUri(), "au");
         EXPECT_STREQ(r->GetReplierName(), "rn");
         EXPECT_STREQ(r->GetReplierUri(), "ru");
         EXPECT_STREQ(r->GetReplyText(), "rt");
         EXPECT_STREQ(r->GetMediaUuid(), "mu");  // each in its own field
         EXPECT_STREQ(r->GetLink(), "http://l");
       }},
      {"message/recall",
       [] {
         auto* r = new ChatMsgRecallData;
         r->SetUuid("u-1");
         return Wire(r);
       },
       [](INotifyContentData* record) {
         auto* r = As<IRcsChatMsgRecallData>(record);
         ASSERT_TRUE(r);
         EXPECT_STREQ(r->GetUuid(), "u-1");
       }},
      {"message/displayed-status",
       [] {
         auto* r = new ChatMsgDisplayedStatusData;
         r->SetPeerUri("tel:+8613800000000");
         // Needs more than 32 bits: cut to that width the id would read 410065408.
         r->SetDisplayedMsgId(INT64_C(9000000000));
         r->SetTotalUnreadCount(3);
         return Wire(r);
       },
       [](INotifyContentData* record) {
         auto* r = As<IRcsChatMsgDisplayedStatusData>(record);
         ASSERT_TRUE(r);
         EXPECT_STREQ(r->GetPeerUri(), "tel:+8613800000000");
         EXPECT_EQ(r->GetDisplayedMsgId(), INT64_C(9000000000));
         EXPECT_EQ(r->GetTotalUnreadCount(), 3);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.contentType);
    // The record stays owned here for the whole check. The check only borrows the pointer, and the
    // strings its getters return are read while the record is alive.
    Owned<INotifyContentData> record = Parse(c.contentType, c.body());
    // Fatal for the whole test, not just the row: the rows after a body that gives no record are
    // not run.
    ASSERT_TRUE(record);
    c.check(record.get());
  }
}

// Bodies are encoded directly from a schema, with a single field put, so that everything else is
// truly missing on the wire and not merely written as empty by a sending record.
TEST_F(ChatBodyParserTest, AbsentFieldsStayEmptyAndNumbersZero) {
  struct Case {
    const char* contentType;
    // The schema name Encode needs; the content type alone doesn't give it, as image/png and
    // video/3gpp show.
    const char* schema;
    std::function<void(rly_proto*)> fill;  // at least one field, or the body is empty
    std::function<void(INotifyContentData*)> check;
  };
  const Case cases[] = {
      {"image/png", "Image", [](rly_proto* m) { rly_proto_put_string(m, "url", "u"); },
       [](INotifyContentData* record) {
         auto* r = As<IRcsChatMsgImageData>(record);
         ASSERT_TRUE(r);
         EXPECT_STREQ(r->GetId(), "");
         EXPECT_EQ(r->GetSize(), 0);
         EXPECT_EQ(r->GetWidth(), 0);
         EXPECT_STREQ(r->GetType(), "");
         // The content type is image/png, yet the extension is .jpg: it follows the kind of media,
         // not the subtype.
         EXPECT_STREQ(r->GetFile(), ".jpg");  // the bare extension
         EXPECT_EQ(r->GetQuality(), 0);
         // Null and not "", unlike the text fields checked above, so a caller has to test this one
         // before reading it.
         EXPECT_EQ(r->GetHdFile(), nullptr);
       }},
      {"audio/amr", "Audio", [](rly_proto* m) { rly_proto_put_string(m, "id", "a"); },
       [](INotifyContentData* record) {
         auto* r = As<IRcsChatMsgAudioData>(record);
         ASSERT_TRUE(r);
         EXPECT_STREQ(r->GetFile(), ".amr");
         EXPECT_EQ(r->GetTimelen(), 0);
         EXPECT_STREQ(r->GetMediaType(), "");
       }},
      {"video/3gpp", "Video", [](rly_proto* m) { rly_proto_put_string(m, "id", "v"); },
       [](INotifyContentData* record) {
         auto* r = As<IRcsChatMsgVideoData>(record);
         ASSERT_TRUE(r);
         // As with the image, video/3gpp doesn't lead to an extension of its own.
         EXPECT_STREQ(r->GetFile(), ".mp4");
         EXPECT_EQ(r->GetTimelen(), 0);
         EXPECT_EQ(r->GetThumbLevel(), 0);
       }},
      {"application/location", "Location",
       [](rly_proto* m) { rly_proto_put_string(m, "text", "t"); },
       [](INotifyContentData* record) {
         auto* r = As<IRcsChatMsgLocationData>(record);
         ASSERT_TRUE(r);
         EXPECT_STREQ(r->GetLabel(), "");
         EXPECT_EQ(r->GetTime(), 0);
         EXPECT_EQ(r->GetZoom(), 0.0);
       }},
      {"notify/SetFileDownloadedNotify", "SetFileDownloadedNotify",
       [](rly_proto* m) { rly_proto_put_string(m, "id", "i"); },
       [](INotifyContentData* record) {
         auto* r = As<IRcsChatMsgSetFileDownloadedData>(record);
         ASSERT_TRUE(r);
         EXPECT_EQ(r->GetUserId(), 0);
         EXPECT_EQ(r->GetFilesize(), 0);
         EXPECT_STREQ(r->GetXi(), "");
       }},
      {"message/displayed-status", "DisplayedStatus",
       [](rly_proto* m) { rly_proto_put_string(m, "peerUri", "p"); },
       [](INotifyContentData* record) {
         auto* r = As<IRcsChatMsgDisplayedStatusData>(record);
         ASSERT_TRUE(r);
         // The peer address was the only field put, so both numbers fall back to 0.
         EXPECT_EQ(r->GetDisplayedMsgId(), 0);
         EXPECT_EQ(r->GetTotalUnreadCount(), 0);
       }},
      {"message/displayed-status", "DisplayedStatus",
       [](rly_proto* m) { rly_proto_put_integer(m, "totalUnreadCount", 0); },
       [](INotifyContentData* record) {
         // The only field put here is a count of 0. An empty body gives no record, so a record at
         // this point shows that a zero put explicitly does make bytes on the wire. A reader sees
         // the same 0 either way.
         auto* r = As<IRcsChatMsgDisplayedStatusData>(record);
         ASSERT_TRUE(r);
         EXPECT_STREQ(r->GetPeerUri(), "");
         EXPECT_EQ(r->GetTotalUnreadCount(), 0);
       }},
      {"application/card", "Card", [](rly_proto* m) { rly_proto_put_string(m, "title", ""); },
       [](INotifyContentData* record) {
         // The title was put as an empty string, which is enough to make a body, and the missing
         // body link reads as "" too.
         auto* r = As<IRcsChatMsgCardData>(record);
         ASSERT_TRUE(r);
         EXPECT_STREQ(r->GetBodyLink(), "");
       }},
      {"message/recall", "Recall", [](rly_proto* m) { rly_proto_put_string(m, "uuid", ""); },
       [](INotifyContentData* record) {
         // A recall with an empty uuid still gives a record; code that acts on recalls has to
         // expect "" there.
         auto* r = As<IRcsChatMsgRecallData>(record);
         ASSERT_TRUE(r);
         EXPECT_STREQ(r->GetUuid(), "");
       }},
  };
  for (const Case& c : cases) {
    // The two DisplayedStatus rows carry the same trace text; the failing line tells them apart.
    SCOPED_TRACE(c.schema);
    Owned<INotifyContentData> record = Parse(c.contentType, Encode(c.schema, c.fill));
    ASSERT_TRUE(record);
    c.check(record.get());
  }
}

// The rule is whether the name has a dot anywhere, not whether it has a usable extension. "abc"
// becomes "abc.jpg" for an image, while "name." and ".hidden" stay as they are. An empty name and
// a missing one both become the bare extension.
TEST_F(ChatBodyParserTest, MediaFileNamesWithoutADotGetTheKindsExtension) {
  struct Case {
    const char* file;  // null: absent
    const char* image;
    const char* audio;
    const char* video;
  } cases[] = {
      {"abc", "abc.jpg", "abc.amr", "abc.mp4"},
      {"", ".jpg", ".amr", ".mp4"},
      {nullptr, ".jpg", ".amr", ".mp4"},
      {"a.b", "a.b", "a.b", "a.b"},
      {"name.", "name.", "name.", "name."},
      {".hidden", ".hidden", ".hidden", ".hidden"},
      {"x.tar.gz", "x.tar.gz", "x.tar.gz", "x.tar.gz"},
  };
  for (const Case& c : cases) {
    // One filler serves all three schemas, because each has an "id" and a "file" field. It refers
    // to the row by reference and is used only within the same turn of the loop.
    const auto fill = [&c](rly_proto* m) {
      // Keeps the body from being empty in the row where the file is left out; an empty body would
      // give no record to look at.
      rly_proto_put_string(m, "id", "i");
      if (c.file)
        rly_proto_put_string(m, "file", c.file);
    };
    Owned<INotifyContentData> image = Parse("image/jpeg", Encode("Image", fill));
    Owned<INotifyContentData> audio = Parse("audio/amr", Encode("Audio", fill));
    Owned<INotifyContentData> video = Parse("video/mp4", Encode("Video", fill));
    ASSERT_TRUE(image && audio && video);
    // The null of the absent row has to be replaced first, since a std::string can't be built from
    // a null pointer.
    const std::string at = c.file ? c.file : "(absent)";
    EXPECT_STREQ(As<IRcsChatMsgImageData>(image.get())->GetFile(), c.image) << at;
    EXPECT_STREQ(As<IRcsChatMsgAudioData>(audio.get())->GetFile(), c.audio) << at;
    EXPECT_STREQ(As<IRcsChatMsgVideoData>(video.get())->GetFile(), c.video) << at;
  }
}

// The kept length counts the zero byte added at the end: ten bytes give 11, one byte gives 2. If
// the first byte is zero the whole value is dropped, so the four bytes "\0abc" give length 0 and a
// null pointer, just like an empty or a missing field.
TEST_F(ChatBodyParserTest, InlineBytesAreKeptZeroEndedUnlessTheyStartWithZero) {
  struct Case {
    const char* name;
    std::string bytes;  // "absent": not put
    int32_t length;     // 0: nothing kept
  };
  // The rows with zero bytes pass an explicit length, because a std::string built from a bare
  // literal ends at the first zero: "a\0b" would shrink to "a".
  const Case cases[] = {
      {"ten bytes", "#123456789", 11},
      {"one byte", "x", 2},
      {"zero inside", std::string("a\0b", 3), 4},
      {"leading zero", std::string("\0abc", 4), 0},
      {"empty", "", 0},
      {"absent", "absent", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A function that makes the filler, as the bytes sit in "data" for audio and in "thumb" for
    // video. The inner lambda copies `field`, since that parameter is gone by the time Encode runs
    // the filler; the row itself outlives it and is held by reference.
    const auto fill = [&c](const char* field) {
      return [&c, field](rly_proto* m) {
        // Gives the body a field even when the bytes are left out, so there is a record whose
        // length can be checked.
        rly_proto_put_string(m, "id", "i");
        if (c.bytes != "absent")
          rly_proto_put_bytes(m, field, c.bytes.data(), static_cast<int>(c.bytes.size()));
      };
    };
    Owned<INotifyContentData> audio = Parse("audio/amr", Encode("Audio", fill("data")));
    Owned<INotifyContentData> video = Parse("video/mp4", Encode("Video", fill("thumb")));
    auto* a = As<IRcsChatMsgAudioData>(audio.get());
    auto* v = As<IRcsChatMsgVideoData>(video.get());
    ASSERT_TRUE(a && v);
    EXPECT_EQ(a->GetDataLength(), c.length);
    EXPECT_EQ(v->GetThumbLength(), c.length);
    // Length 0 and a null pointer go together. The comparison below must be skipped then, as there
    // is nothing to read.
    if (c.length == 0) {
      EXPECT_EQ(a->GetData(), nullptr);
      EXPECT_EQ(v->GetThumb(), nullptr);
      continue;
    }
    // What is expected includes the added end byte: for "x" it is the two bytes 'x' and zero.
    const std::string expected = c.bytes + std::string(1, '\0');
    ASSERT_NE(a->GetData(), nullptr);
    ASSERT_NE(v->GetThumb(), nullptr);
    // Compares by length, not as a C string. A C string comparison would stop at the zero inside
    // "a\0b" and see neither the last letter nor the added end byte.
    EXPECT_EQ(std::string(a->GetData(), static_cast<size_t>(c.length)), expected);
    EXPECT_EQ(std::string(v->GetThumb(), static_cast<size_t>(c.length)), expected);
  }
}

// Negative durations tell the two ways of cutting apart: -1500 gives -1, where rounding down would
// give -2. The smallest 32-bit value gives -2147483, so it must pass through without overflow.
TEST_F(ChatBodyParserTest, VideoDurationIsCutToWholeSecondsTowardZero) {
  struct Case {
    int32_t milliseconds;
    int32_t seconds;
  } cases[] = {{15999, 15}, {-1500, -1}, {999, 0}, {1000, 1}, {INT32_MIN, INT32_MIN / 1000}};
  for (const Case& c : cases) {
    // The duration is the only field in the body, which is enough for a record.
    Owned<INotifyContentData> record = Parse("video/mp4", Encode("Video", [&c](rly_proto* m) {
                                               rly_proto_put_integer(m, "timelen", c.milliseconds);
                                             }));
    auto* video = As<IRcsChatMsgVideoData>(record.get());
    ASSERT_TRUE(video);
    // The loop sets no trace, so the input is added to the message to name the failing row.
    EXPECT_EQ(video->GetTimelen(), c.seconds) << c.milliseconds;
  }
}

// Plain text and HTML fragments get U+2028 turned into a space, while a vCard keeps it untouched.
// A zero byte ends the text in the plain and vCard rows that have one, and a vCard that starts
// with zero still gives a record, with empty text.
TEST_F(ChatBodyParserTest, TextBodiesAreTheirTextUpToTheFirstZeroByte) {
  // The literal is split in two because a hex escape takes every hex digit that follows: written
  // in one piece, the letter b would become part of "\xA8".
  const std::string separated =
      "a\xE2\x80\xA8"
      "b";  // U+2028 between two words
  struct Case {
    const char* contentType;
    std::string bytes;
    const char* text;
    // The parser expected to write the trace line. text/mixpictext has none of its own and names
    // the HTML fragment parser.
    const char* function;
  };
  const Case cases[] = {
      {"text/plain", separated, "a b", "rcs::msg::ChatMsgTextPlainParser::Parse"},
      {"text/htmlfragment", separated, "a b", "rcs::msg::ChatMsgTextHtmlFragmentParser::Parse"},
      {"text/mixpictext", separated, "a b", "rcs::msg::ChatMsgTextHtmlFragmentParser::Parse"},
      {"text/vcard", separated,
       "a\xE2\x80\xA8"
       "b",
       "rcs::msg::ChatMsgTextVcardParser::Parse"},
      {"text/plain", std::string("hi\0junk", 7), "hi", "rcs::msg::ChatMsgTextPlainParser::Parse"},
      {"text/vcard", std::string("\0x", 2), "", "rcs::msg::ChatMsgTextVcardParser::Parse"},
      {"text/plain", "中文 <b>", "中文 <b>", "rcs::msg::ChatMsgTextPlainParser::Parse"},
      // A character outside the BMP survives the trip through the wide form.
      {"text/plain", "\xF0\x9F\x98\x80\xE2\x80\xA8", "\xF0\x9F\x98\x80 ",
       "rcs::msg::ChatMsgTextPlainParser::Parse"},
  };
  for (const Case& c : cases) {
    // The inner brackets make a std::string first; without them two plain character pointers would
    // be added, which doesn't compile.
    SCOPED_TRACE(c.contentType + (" " + c.bytes));
    // Called for its effect: it takes away the lines gathered so far. Several rows share a parser,
    // so without it the check below would also find the lines of earlier rows.
    Lines();
    Owned<INotifyContentData> record = Parse(c.contentType, c.bytes);
    ASSERT_TRUE(record);
    const std::string type = c.contentType;
    const char* text = nullptr;
    // Each text interface has its own GetText, so the type picks the cast. The last branch serves
    // both text/htmlfragment and text/mixpictext.
    if (type == "text/plain")
      text = As<IRcsChatMsgTextPlainData>(record.get())->GetText();
    else if (type == "text/vcard")
      text = As<IRcsChatMsgTextVcardData>(record.get())->GetText();
    else
      text = As<IRcsChatMsgTextHtmlFragmentData>(record.get())->GetText();
    EXPECT_STREQ(text, c.text);
    // The line shows the length of the text as received, not the text.
    const std::string shown = std::to_string(std::string(c.bytes.c_str()).size());
    // The trace header names the type of the parser and not the type received, so text/mixpictext
    // shows up as text/htmlfragment.
    const std::string header = type == "text/mixpictext" ? "text/htmlfragment" : type;
    // Exactly one line per body. For the text with U+2028 it says 5 bytes, one for each letter and
    // three for the separator, although the text kept by the plain parser has only 3. For
    // "hi\0junk" it says 2, as counting stops at the zero.
    EXPECT_EQ(LinesOf(c.function),
              std::vector<std::string>{"[MQTTClient]-- Recv " + header + ":\r\ntext: (" + shown +
                                       " bytes)\r\n"});
  }
}

// The id is taken from a Message-ID that is a direct child of an imRevoke root, with both names
// matched by case. The first of several wins, entities are resolved ("a&amp;b" gives "a&b"), and
// an empty element gives a record with an empty id. A missing, nested or differently cased element
// gives no record.
TEST_F(ChatBodyParserTest, RevocationNamesTheMessageInItsExactElements) {
  struct Case {
    const char* xml;
    const char* uuid;  // null: no record
  } cases[] = {
      {"<imRevoke><Message-ID>m-1</Message-ID></imRevoke>", "m-1"},
      {"<?xml version=\"1.0\"?><imRevoke xmlns=\"urn:x\" a=\"b\"><From>tel:1</From>"
       "<Message-ID>m-2</Message-ID><Message-ID>m-3</Message-ID></imRevoke>",
       "m-2"},
      {"<imRevoke><Message-ID/></imRevoke>", ""},
      {"<imRevoke><Message-ID>a&amp;b</Message-ID></imRevoke>", "a&b"},
      {"<other><Message-ID>m</Message-ID></other>", nullptr},
      {"<imRevoke></imRevoke>", nullptr},
      {"<IMREVOKE><Message-ID>m</Message-ID></IMREVOKE>", nullptr},
      {"<imRevoke><message-id>m</message-id></imRevoke>", nullptr},
      {"<imRevoke><x><Message-ID>m</Message-ID></x></imRevoke>", nullptr},
      {"not xml at all", nullptr},
      {"<imRevoke", nullptr},
  };
  const char* function = "rcs::msg::ChatMsgRevokeParser::Parse";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    Lines();
    Owned<INotifyContentData> record = Parse("message/rcsrevoke", c.xml);
    // The document as received is traced before its content is judged, so this line is expected
    // for rejected input as well.
    std::vector<std::string> expected = {std::string("[MQTTClient]-- Recv revoke msg:\r\ntext: ") +
                                         c.xml + "\r\n"};
    // The second line, with the id, appears only when an id element was found. An empty id counts
    // as found and is traced with nothing after the colon.
    if (c.uuid) {
      auto* recall = As<IRcsChatMsgRecallData>(record.get());
      ASSERT_TRUE(recall);
      EXPECT_STREQ(recall->GetUuid(), c.uuid);
      expected.push_back(std::string("[MQTTClient]-- Recv revoke msg:\r\nmessage-id: ") + c.uuid +
                         "\r\n");
    } else {
      EXPECT_FALSE(record);
    }
    // Compares the whole list, so an extra line, a missing one or the wrong order fails too.
    EXPECT_EQ(LinesOf(function), expected);
  }
  // Documents cut short or with declarations of their own end in a record or none,
  // never in a crash.
  for (const char* xml : {"<imRevoke><Message-ID>m-4", "<imRevoke><Message-ID>m</Message-ID>",
                          "<!DOCTYPE imRevoke [<!ENTITY e \"eeeeeeeeee\">]><imRevoke>"
                          "<Message-ID>&e;&e;</Message-ID></imRevoke>",
                          "<imRevoke><Message-ID><![CDATA[m-5]]></Message-ID></imRevoke>"}) {
    // The result is not looked at, and the record, if there is one, is released at the end of the
    // statement.
    Parse("message/rcsrevoke", xml);
  }
  // Drops the lines of the documents above, so that the final check speaks only of the two calls
  // below.
  Lines();
  // Empty input is refused before anything is traced. Text that isn't XML differs: it gives no
  // record either, but does leave its first line.
  EXPECT_FALSE(Parse("message/rcsrevoke", ""));
  // A null pointer with a positive length must be refused without being read.
  EXPECT_EQ(ContentBufferParserFactory::Shared().Parse("message/rcsrevoke", nullptr, 5), nullptr);
  EXPECT_TRUE(LinesOf(function).empty());
}

// Rows fill in only what their line needs, so the expected text also shows how unset fields look:
// nothing after the colon for a string, 0 for a number. Addresses are cut at the first '?' or '#'.
TEST_F(ChatBodyParserTest, TraceLinesShowAddressesWithoutKeysAndTextsAsLengths) {
  // Most parsers put each field on a line of its own, indented by 13 spaces; the displayed status
  // uses 9. The indentation is part of the compared text, so changing it in a parser breaks these
  // rows.
  const std::string n13 = "\r\n" + std::string(13, ' ');
  const std::string n9 = "\r\n" + std::string(9, ' ');
  struct Case {
    const char* contentType;
    std::function<std::string()> body;
    const char* function;
    // The full text of the line, compared as a whole: field order, spaces and line ends all count.
    std::string line;
  };
  const Case cases[] = {
      {"audio/amr",
       [] {
         // The text has 12 characters and appears only as "(12 bytes)". The address loses both its
         // query and its fragment, and the file "v" appears as "v.amr", so the trace shows the
         // name after the extension was added.
         auto* r = new ChatMsgAudioData;
         r->SetId("a");
         r->SetText("secret words");
         r->SetTimelen(7);
         r->SetFile("v");
         r->SetUrl("https://cdn/v.amr?token=KEY#frag");
         return Wire(r);
       },
       "rcs::msg::ChatMsgAudioParser::Parse",
       "[MQTTClient]-- Recv audio/amr:" + n13 + "id: a" + n13 + "size: 0" + n13 +
           "text: (12 bytes)" + n13 + "timelen: 7" + n13 + "bitrate: " + n13 + "mediaType: " + n13 +
           "file: v.amr" + n13 + "url: https://cdn/v.amr\r\n"},
      {"video/mp4",
       [] {
         return Encode("Video", [](rly_proto* m) {
           rly_proto_put_string(m, "id", "v");
           rly_proto_put_integer(m, "width", 4);
           rly_proto_put_integer(m, "height", 3);
           rly_proto_put_integer(m, "timelen", 2500);
           rly_proto_put_string(m, "url", "http://h/c#t=1");
           rly_proto_put_integer(m, "thumbLevel", 2);
         });
       },
       "rcs::msg::ChatMsgVideoParser::Parse",
       "[MQTTClient]-- Recv video/*:" + n13 + "id: v" + n13 + "size: 0" + n13 + "text: (0 bytes)" +
           n13 + "width: 4" + n13 + "height: 3" + n13 + "timelen: 2" + n13 + "bitrate: " + n13 +
           "type: " + n13 + "file: .mp4" + n13 + "url: http://h/c" + n13 + "thumbLevel: 2\r\n"},
      {"application/location",
       [] {
         // The zoom is printed with six decimals, so 3 reads 3.000000. The message time has no
         // place in this line, though the parser reads it.
         auto* r = new ChatMsgLocationData;
         r->SetLabel("l");
         r->SetLongitude("1");
         r->SetLatitude("2");
         r->SetText("here");
         r->SetZoom(3);
         return Wire(r);
       },
       "rcs::msg::ChatMsgLocationParser::Parse",
       "[MQTTClient]-- Recv application/location:" + n13 + "label: l" + n13 + "longitude: 1" + n13 +
           "latitude: 2" + n13 + "text: (4 bytes)" + n13 + "zoom: 3.000000\r\n"},
      {"application/vemoticon",
       [] {
         // Here and for files the header has a space after the colon, before the line break; the
         // other headers don't.
         auto* r = new ChatMsgVemotionData;
         r->SetText("[smile]");
         r->SetSize("9");
         r->SetMd5("m");
         r->SetEid("e");
         return Wire(r);
       },
       "rcs::msg::ChatMsgVemotionParser::Parse",
       "[MQTTClient]-- Recv application/vemoticon: " + n13 + "text: (7 bytes)" + n13 + "size: 9" +
           n13 + "md5: m" + n13 + "eid: e\r\n"},
      {"application/file",
       [] {
         auto* r = new ChatMsgFileData;
         r->SetId("i");
         r->SetSize(8);
         r->SetType("doc");
         r->SetFileName("n.doc");
         r->SetUrl("http://f/n?sig=1");
         return Wire(r);
       },
       "rcs::msg::ChatMsgFileParser::Parse",
       "[MQTTClient]-- Recv application/file: " + n13 + "id: i" + n13 + "size: 8" + n13 +
           "text: (0 bytes)" + n13 + "type: doc" + n13 + "file: n.doc" + n13 +
           "url: http://f/n\r\n"},
      {"notify/SetFileDownloadedNotify",
       [] {
         // Six of the nine fields are left out, and each still gets its line, so the shape of the
         // trace doesn't depend on what arrived.
         return Encode("SetFileDownloadedNotify", [](rly_proto* m) {
           rly_proto_put_string(m, "event", "e");
           rly_proto_put_string(m, "id", "i");
           rly_proto_put_string(m, "xi", "x");
         });
       },
       "rcs::msg::ChatMsgSetFileDownloadedParser::Parse",
       "[MQTTClient]-- Recv notify/SetFileDownloadedNotify:" + n13 + "userId: 0" + n13 +
           "event: e" + n13 + "actionType: " + n13 + "id: i" + n13 + "filename: " + n13 +
           "filesize: 0" + n13 + "desc: " + n13 + "xi: x" + n13 + "sender: \r\n"},
      {"application/card",
       [] {
         // The links cover each form: a query, a fragment, a query without a value, and a plain
         // address that must stay whole.
         auto* r = new ChatMsgCardData;
         r->SetTitle("t");
         r->SetAuthor("a");
         r->SetThumbLink("http://t?k=1");
         r->SetOriginalLink("http://o#x");
         r->SetBodyLink("http://b?q");
         r->SetSourceLink("http://s");
         r->SetMainText("main");
         r->SetMediaUuid("mu");
         return Wire(r);
       },
       "rcs::msg::ChatMsgCardParser::Parse",
       "[MQTTClient]-- Recv application/card:" + n13 + "title: t" + n13 + "author: a" + n13 +
           "thumbLink: http://t" + n13 + "originalLink: http://o" + n13 + "bodyLink: http://b" +
           n13 + "sourceLink: http://s" + n13 + "mainText: (4 bytes)" + n13 + "mediaUuid: mu\r\n"},
      {"application/redbag",
       [] {
         // An empty link stays empty after cutting and doesn't drop its line.
         auto* r = new ChatMsgRedbagData;
         r->SetServiceType("st");
         r->SetThumbLink("http://t?k");
         r->SetMainText("m");
         return Wire(r);
       },
       "rcs::msg::ChatMsgRedbagParser::Parse",
       "[MQTTClient]-- Recv application/redbag:" + n13 + "serviceType: st" + n13 + "title: " + n13 +
           "author: " + n13 + "thumbLink: http://t" + n13 + "originalLink: " + n13 +
           "sourceLink: " + n13 + "mainText: (1 bytes)" + n13 + "mediaUuid: \r\n"},
      {"application/replyable",
       [] {
         // This line and the two after it have no indentation. It is also the one line here that
         // doesn't end in a line break: the text stops right after the link.
         auto* r = new ChatMsgReplyableData;
         r->SetType("ty");
         r->SetMainText("mm");
         r->SetLink("http://l?x=1");
         return Wire(r);
       },
       "rcs::msg::ChatMsgReplyableParser::Parse",
       "[MQTTClient]-- Recv application/replyable:\r\ntype: ty\r\ntitle: \r\nauthorName: "
       "\r\nauthorUri: \r\nthumbLink: \r\nmainText: (2 bytes)\r\nmediaUuid: \r\nlink: http://l"},
      {"application/reply",
       [] {
         // The link is put to show that the line leaves it out. The parser does read it, as the
         // round trip test checks, but the reply text length and the uuid are the last things
         // traced.
         return Encode("Reply", [](rly_proto* m) {
           rly_proto_put_string(m, "type", "ty");
           rly_proto_put_string(m, "replyText", "yes!");
           rly_proto_put_string(m, "link", "http://never-logged");
         });
       },
       "rcs::msg::ChatMsgReplyParser::Parse",
       "[MQTTClient]-- Recv application/reply:\r\ntype: ty\r\ntitle: \r\nauthorName: "
       "\r\nauthorUri: \r\nreplierName: \r\nreplierUri: \r\nreplyText: (4 bytes)\r\nmediaUuid: "
       "\r\n"},
      {"message/recall",
       [] {
         // The uuid is shown in full; it is what ties the line to a message.
         auto* r = new ChatMsgRecallData;
         r->SetUuid("u-9");
         return Wire(r);
       },
       "rcs::msg::ChatMsgRecallParser::Parse",
       "[MQTTClient]-- Recv message/recall:\r\nuuid: u-9\r\n"},
      {"message/displayed-status",
       [] {
         // The unread count is not set and reads 0.
         auto* r = new ChatMsgDisplayedStatusData;
         r->SetPeerUri("p");
         r->SetDisplayedMsgId(42);
         return Wire(r);
       },
       "rcs::msg::ChatMsgDisplayedStatusParser::Parse",
       "[MQTTClient]-- Recv message/displayed-status:" + n9 + "peerUri: p" + n9 +
           "displayedMsgId: 42" + n9 + "totalUnreadCount: 0\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.contentType);
    // Built before the lines are cleared, so anything the sending side traces while writing the
    // body isn't counted against the parser.
    const std::string body = c.body();
    Lines();
    ASSERT_TRUE(Parse(c.contentType, body));
    // Takes the lines of every function, not just the parser's, so the count below also rules out
    // lines from elsewhere on the way.
    std::vector<kelhost::LogLine> lines = Lines();
    // Fatal, because the checks below index the first line and would read past the end of an empty
    // list.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, 1);
    EXPECT_EQ(lines[0].function, c.function);
    // One source name is shared by all the parsers in the table; the function name tells them
    // apart. The string holds a single backslash.
    EXPECT_EQ(lines[0].source, "msg_parsers\\ChatMsgbodyParser");
    EXPECT_EQ(lines[0].text, c.line);
  }
}

// Bytes that are not a body of the type: nothing, and no line of the parser. Bodies
// of one schema read under another never crash and, when they read at all, give the
// reading parser's record.
TEST_F(ChatBodyParserTest, BytesThatAreNoBodyOfTheTypeGiveNothing) {
  struct Type {
    const char* contentType;
    // Full in the sense that it reads back on its own; one or two fields are enough. The bodies
    // also serve as foreign input for the other parsers.
    std::string body;  // a full body of the type
  };
  const std::vector<Type> types = {
      {"image/jpeg", Encode("Image",
                            [](rly_proto* m) {
                              rly_proto_put_string(m, "id", "i");
                              rly_proto_put_string(m, "url", "u");
                            })},
      {"audio/amr", Encode("Audio", [](rly_proto* m) { rly_proto_put_string(m, "id", "a"); })},
      {"video/mp4", Encode("Video", [](rly_proto* m) { rly_proto_put_string(m, "id", "v"); })},
      {"application/location",
       Encode("Location", [](rly_proto* m) { rly_proto_put_double(m, "zoom", 2.5); })},
      {"application/vemoticon",
       Encode("Vemoticon", [](rly_proto* m) { rly_proto_put_string(m, "eid", "e"); })},
      {"application/nbfile",
       Encode("File", [](rly_proto* m) { rly_proto_put_long(m, "size", 77); })},
      {"notify/SetFileDownloadedNotify",
       Encode("SetFileDownloadedNotify",
              [](rly_proto* m) { rly_proto_put_integer(m, "filesize", 9); })},
      {"application/card",
       Encode("Card", [](rly_proto* m) { rly_proto_put_string(m, "bodyLink", "b"); })},
      {"application/redbag",
       Encode("Redbag", [](rly_proto* m) { rly_proto_put_string(m, "title", "t"); })},
      {"application/replyable",
       Encode("Replyable", [](rly_proto* m) { rly_proto_put_string(m, "link", "l"); })},
      {"application/reply",
       Encode("Reply", [](rly_proto* m) { rly_proto_put_string(m, "link", "l"); })},
      {"message/recall",
       Encode("Recall", [](rly_proto* m) { rly_proto_put_string(m, "uuid", "u"); })},
      {"message/displayed-status",
       Encode("DisplayedStatus",
              [](rly_proto* m) { rly_proto_put_integer(m, "totalUnreadCount", 3); })},
  };
  for (const Type& t : types) {
    SCOPED_TRACE(t.contentType);
    // The cut below needs at least one byte. With an empty body, size() - 1 would wrap to the
    // largest size_t and the cut body would just be the empty one again.
    ASSERT_FALSE(t.body.empty());
    Lines();
    EXPECT_FALSE(Parse(t.contentType, ""));
    // Null with length 0 and, next, a valid pointer with a negative length: the two checks on the
    // arguments themselves, made on the factory because Parse can't pass either.
    EXPECT_EQ(ContentBufferParserFactory::Shared().Parse(t.contentType, nullptr, 0), nullptr);
    EXPECT_EQ(ContentBufferParserFactory::Shared().Parse(t.contentType, t.body.data(), -1),
              nullptr);
    EXPECT_FALSE(Parse(t.contentType, t.body.substr(0, t.body.size() - 1)));  // cut short
    EXPECT_FALSE(Parse(t.contentType, "\xff\xff\xff\xff"));
    // Covers all five refused inputs at once. It has to stand before the successful parse below,
    // which leaves a trace line of its own.
    EXPECT_TRUE(Lines().empty());

    // Shows that the full body is accepted, so the refusals above come from the damage, and gives
    // the class the foreign bodies are compared with.
    Owned<INotifyContentData> same = Parse(t.contentType, t.body);
    ASSERT_TRUE(same);
    // Applied to a reference, typeid gives the class of the object behind it; applied to the Owned
    // it would give only the holder's type.
    const INotifyContentData& expected = *same;
    // Runs every parser on every body, 13 by 13, including its own.
    for (const Type& other : types) {
      Owned<INotifyContentData> record = Parse(t.contentType, other.body);
      // A foreign body may be refused, and that is fine. Only a record of another class would be
      // wrong.
      if (!record)
        continue;
      const INotifyContentData& read = *record;
      EXPECT_EQ(typeid(read), typeid(expected)) << other.contentType;
    }
  }
  // A text body may hold anything; the bytes stay bytes.
  Owned<INotifyContentData> text = Parse("text/plain", "\xff\xfe");
  // Neither 0xFF nor 0xFE can occur in UTF-8. The text is still accepted, and each of the two
  // bytes becomes U+FFFD, written EF BF BD, which makes six bytes of text.
  ASSERT_TRUE(text);
  EXPECT_EQ(std::string(As<IRcsChatMsgTextPlainData>(text.get())->GetText()),
            "\xEF\xBF\xBD\xEF\xBF\xBD");
}

// Parsers share nothing: many threads reading bodies at once each get their own record.
TEST_F(ChatBodyParserTest, ParsersServeSeveralThreadsAtOnce) {
  const int kThreads = 6;
  std::vector<std::thread> threads;
  // Sized before the threads start and never resized. Each thread writes only its own element, so
  // the counts need no lock.
  std::vector<int> good(kThreads, 0);
  for (int i = 0; i < kThreads; ++i) {
    // `i` is copied because the loop changes it while the threads run. `good` is taken by
    // reference and outlives them, as they are joined before the test ends.
    threads.emplace_back([i, &good] {
      // Different for each thread, so a record filled from another thread's body fails the
      // comparison instead of passing unnoticed.
      const std::string uuid = "u-" + std::to_string(i);
      const std::string recall = Encode(
          "Recall", [&uuid](rly_proto* m) { rly_proto_put_string(m, "uuid", uuid.c_str()); });
      const std::string revoke = "<imRevoke><Message-ID>" + uuid + "</Message-ID></imRevoke>";
      for (int round = 0; round < 50; ++round) {
        Owned<INotifyContentData> a = Parse("message/recall", recall);
        Owned<INotifyContentData> b = Parse("message/rcsrevoke", revoke);
        Owned<INotifyContentData> c = Parse("text/plain", uuid);
        // Plain casts in place of As: a wrong class or a missing record only leaves the count
        // short, and the main thread judges the result.
        auto* ra = dynamic_cast<IRcsChatMsgRecallData*>(a.get());
        auto* rb = dynamic_cast<IRcsChatMsgRecallData*>(b.get());
        auto* rc = dynamic_cast<IRcsChatMsgTextPlainData*>(c.get());
        // The pointers are tested first, so the getters run only on records that exist.
        if (ra && rb && rc && uuid == ra->GetUuid() && uuid == rb->GetUuid() &&
            uuid == rc->GetText())
          ++good[static_cast<size_t>(i)];
      }
    });
  }
  // Joining comes before the counts are read, which makes the threads' writes visible here. A
  // std::thread destroyed while still joinable would end the program.
  for (std::thread& t : threads)
    t.join();
  // All 50 rounds must succeed in each of the 6 threads; comparing the whole list shows which
  // thread fell short and by how much.
  EXPECT_EQ(good, std::vector<int>(kThreads, 50));
}

}  // namespace
