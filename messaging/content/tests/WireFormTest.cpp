// The wire form of the chat records: exactly the fields of each schema, the required
// fields, the image's optional thumbnail and full-size file, and the trace lines.
#include <stdio.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <stb_image_write.h>

#include "ChatBodyTestKit.h"
#include "messaging/content/public/ChatMsgContentDataFactory.h"

namespace {

using namespace rcs::msg;
using contenttest::Make;
using contenttest::Owned;

// Every field of every schema, with its kind: s string, i int32, l int64, d double,
// b bytes, m message.
const std::map<std::string, std::vector<std::pair<const char*, char>>>& Schemas() {
  // The kind letter decides which getter Present calls, so a letter that doesn't match the schema
  // reads the field with the wrong getter. The map is static, built on the first call and then
  // shared by the tests.
  static const std::map<std::string, std::vector<std::pair<const char*, char>>> schemas = {
      {"Image",
       {{"id", 's'},
        {"size", 'l'},
        {"text", 's'},
        {"width", 'i'},
        {"height", 'i'},
        {"type", 's'},
        {"file", 's'},
        {"url", 's'},
        {"quality", 'i'},
        {"thumbLevel", 'i'},
        {"thumb", 'b'},
        {"hdFile", 'm'}}},
      {"ImageHdFile",
       {{"contentType", 's'},
        {"fileUrl", 's'},
        {"fileSize", 'l'},
        {"fileName", 's'},
        {"fileHash", 's'},
        {"meta", 'b'}}},
      {"Audio",
       {{"id", 's'},
        {"size", 'l'},
        {"text", 's'},
        {"timelen", 'i'},
        {"bitrate", 's'},
        {"mediaType", 's'},
        {"file", 's'},
        {"url", 's'},
        {"data", 'b'}}},
      {"Video",
       {{"id", 's'},
        {"size", 'l'},
        {"text", 's'},
        {"width", 'i'},
        {"height", 'i'},
        {"timelen", 'i'},
        {"bitrate", 's'},
        {"type", 's'},
        {"file", 's'},
        {"url", 's'},
        {"thumbLevel", 'i'},
        {"thumb", 'b'}}},
      {"Location",
       {{"label", 's'},
        {"longitude", 's'},
        {"latitude", 's'},
        {"time", 'l'},
        {"text", 's'},
        {"zoom", 'd'}}},
      {"Vemoticon", {{"text", 's'}, {"size", 's'}, {"md5", 's'}, {"eid", 's'}, {"suitID", 's'}}},
      {"File",
       {{"id", 's'}, {"size", 'l'}, {"text", 's'}, {"type", 's'}, {"fileName", 's'}, {"url", 's'}}},
      {"SetFileDownloadedNotify",
       {{"userId", 'i'},
        {"event", 's'},
        {"actionType", 's'},
        {"id", 's'},
        {"filename", 's'},
        {"filesize", 'i'},
        {"desc", 's'},
        {"xi", 's'},
        {"sender", 's'}}},
      {"Card",
       {{"title", 's'},
        {"author", 's'},
        {"thumbLink", 's'},
        {"originalLink", 's'},
        {"bodyLink", 's'},
        {"sourceLink", 's'},
        {"mainText", 's'},
        {"mediaUuid", 's'}}},
      {"Redbag",
       {{"serviceType", 's'},
        {"title", 's'},
        {"author", 's'},
        {"thumbLink", 's'},
        {"originalLink", 's'},
        {"sourceLink", 's'},
        {"mainText", 's'},
        {"mediaUuid", 's'}}},
      {"Replyable",
       {{"type", 's'},
        {"title", 's'},
        {"authorName", 's'},
        {"authorUri", 's'},
        {"thumbLink", 's'},
        {"mainText", 's'},
        {"mediaUuid", 's'},
        {"link", 's'}}},
      {"Reply",
       {{"type", 's'},
        {"title", 's'},
        {"authorName", 's'},
        {"authorUri", 's'},
        {"replierName", 's'},
        {"replierUri", 's'},
        {"replyText", 's'},
        {"mediaUuid", 's'},
        {"link", 's'}}},
      {"Recall", {{"uuid", 's'}}},
      {"DisplayedStatus", {{"peerUri", 's'}, {"displayedMsgId", 'l'}, {"totalUnreadCount", 'i'}}},
  };
  return schemas;
}

using Fields = std::map<std::string, std::string>;

// The fields present in a message of the schema, each printed as text.
Fields Present(rly_proto* message, const std::string& schema) {
  // A map sorts by name, so the order in which a record writes its fields has no effect on a
  // comparison.
  Fields fields;
  // at() throws for a schema without a row, so a mistyped schema name stops the test instead of
  // giving an empty set of fields.
  for (const auto& [name, kind] : Schemas().at(schema)) {
    int count = 0;
    // A field that is not in the message gets no entry, while one sent empty gets an entry with ""
    // or "0". The tests rely on this difference: {"text", ""} means sent but empty, and no "text"
    // key means not sent.
    if (!rly_proto_get_size(message, name, &count) || count == 0)
      continue;
    std::string value;
    switch (kind) {
      case 's':
        value = rly_proto_get_string(message, name, 0);
        break;
      case 'i': {
        int32_t v = 0;
        rly_proto_get_integer(message, name, 0, &v);
        value = std::to_string(v);
        break;
      }
      case 'l': {
        int64_t v = 0;
        rly_proto_get_long(message, name, 0, &v);
        value = std::to_string(v);
        break;
      }
      case 'd': {
        double v = 0;
        rly_proto_get_double(message, name, 0, &v);
        char text[64];
        // %g drops trailing zeros, so a zoom of 16.5 reads "16.5", where std::to_string would give
        // "16.500000" and the expected values would not match.
        snprintf(text, sizeof text, "%g", v);
        value = text;
        break;
      }
      case 'b': {
        int length = 0;
        const char* bytes = rly_proto_get_bytes(message, name, 0, &length);
        // The explicit length keeps zero bytes inside the data. The prefix keeps an empty bytes
        // field, "bytes:", apart from an empty string field.
        value = "bytes:" + std::string(bytes ? bytes : "", static_cast<size_t>(length));
        break;
      }
      case 'm':
        // Only the presence of a nested message is recorded here; its own fields are compared
        // through HdFile.
        value = "message";
        break;
    }
    fields[name] = value;
  }
  return fields;
}

// Fixture that turns a record into bytes and reads them back through the library's own parser.
// Wire leaves its bytes in last_ and HdFile parses them again, so HdFile describes the image of
// the latest successful Wire call and must run before the next one.
class WireFormTest : public contenttest::ChatBodyTest {
 protected:
  // Serializes the record; the fields read back from its bytes under `schema`.
  Fields Wire(IChatMsgContentData& record, const std::string& schema) {
    char* bytes = nullptr;
    const int length = record.Serialize(&bytes);
    // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and so compile
    // only in functions returning void. The guard below does the early return instead.
    EXPECT_GT(length, 0) << schema;
    if (length <= 0 || !bytes)
      return Fields();
    // Copied with its length, since the bytes may hold zeros, and so that HdFile does not depend
    // on how long the record's buffer stays valid.
    last_.assign(bytes, static_cast<size_t>(length));
    rly_proto* message = rly_proto_deserialize(schema.c_str(), bytes, length);
    EXPECT_NE(message, nullptr) << schema;
    // Bytes that do not parse give an empty set, so the caller's comparison fails as well and
    // names its case.
    return message ? Present(message, schema) : Fields();
  }
  // The nested full-size file of the last image Wire read.
  Fields HdFile() {
    // Parses the kept bytes anew, always under the Image schema; the call makes sense only after
    // Wire was given an image record.
    rly_proto* message =
        rly_proto_deserialize("Image", last_.data(), static_cast<int>(last_.size()));
    rly_proto* nested = message ? rly_proto_get_proto(message, "hdFile", 0) : nullptr;
    // Without a nested file the test is marked failed but goes on with an empty set.
    EXPECT_NE(nested, nullptr);
    return nested ? Present(nested, "ImageHdFile") : Fields();
  }

  std::string last_;
};

// Compares whole maps, so a field too many fails just like one missing or one with another value.
// Fields the record sends without being set are listed as "" or "0"; those it holds back are left
// out of the expected map.
TEST_F(WireFormTest, EachRecordPutsEveryFieldOfItsRowAndNothingElse) {
  // make returns a new record as a raw pointer, which the loop hands to Owned; name only labels a
  // failure.
  struct Case {
    const char* name;
    std::function<IChatMsgContentData*()> make;
    const char* schema;
    Fields fields;
  };
  const Case cases[] = {
      {"image without thumbnail or full-size file",
       [] {
         // Text, type, width, height and quality stay unset to show that they are sent all the
         // same, as "" and "0". The thumbnail settings made here must leave no trace in the
         // result.
         auto* r = new ChatMsgImageData;
         r->SetId("i");
         r->SetFile("f.jpg");
         r->SetUrl("u");
         // Larger than 32 bits can hold: a size cut to 32 bits on its way would come back as
         // 705032704.
         r->SetSize(INT64_C(5000000000));
         r->SetThumbLevel(3);  // not sent without a thumbnail
         r->SetThumbLength(99);
         return r;
       },
       "Image",
       {{"id", "i"},
        {"size", "5000000000"},
        {"text", ""},
        {"width", "0"},
        {"height", "0"},
        {"type", ""},
        {"file", "f.jpg"},
        {"url", "u"},
        {"quality", "0"}}},
      {"audio",
       [] {
         auto* r = new ChatMsgAudioData;
         r->SetId("a");
         r->SetFile("v.amr");
         r->SetUrl("u");
         r->SetSize(12);
         r->SetText("t");
         r->SetTimelen(7);
         r->SetBitrate("7400");
         r->SetMediaType("audio/amr");
         // A buffer with length 1 is set so that the missing "data" entry proves the rule and not
         // just an empty buffer.
         r->SetData(new char[1]{0});  // never sent
         r->SetDataLength(1);
         return r;
       },
       "Audio",
       {{"id", "a"},
        {"size", "12"},
        {"text", "t"},
        {"timelen", "7"},
        {"bitrate", "7400"},
        {"mediaType", "audio/amr"},
        {"file", "v.amr"},
        {"url", "u"}}},
      {"video",
       [] {
         // Size, text, bitrate and type are left unset and still expected, while height, also
         // unset, must be absent like the width.
         auto* r = new ChatMsgVideoData;
         r->SetId("v");
         r->SetFile("c.mp4");
         r->SetUrl("u");
         r->SetTimelen(5000);
         r->SetWidth(4);  // width, height and thumbnail are never sent
         r->SetThumb(new char[1]{0});
         r->SetThumbLength(1);
         r->SetThumbLevel(1);
         return r;
       },
       "Video",
       {{"id", "v"},
        {"size", "0"},
        {"text", ""},
        {"timelen", "5000"},
        {"bitrate", ""},
        {"type", ""},
        {"file", "c.mp4"},
        {"url", "u"}}},
      {"location",
       [] {
         auto* r = new ChatMsgLocationData;
         r->SetLabel("l");
         r->SetLongitude("116.3");
         r->SetLatitude("39.9");
         // 16.5 has an exact binary form, so the round trip through a double prints the same
         // digits.
         r->SetZoom(16.5);
         return r;
       },
       "Location",
       {{"label", "l"},
        {"longitude", "116.3"},
        {"latitude", "39.9"},
        {"time", "0"},
        {"text", ""},
        {"zoom", "16.5"}}},
      {"empty emoticon",
       [] { return new ChatMsgVemotionData; },
       "Vemoticon",
       {{"text", ""}, {"size", ""}, {"md5", ""}, {"eid", ""}, {"suitID", ""}}},
      {"file",
       [] {
         // Id, file name and url are set; size and text are not, and travel as "0" and "".
         auto* r = new ChatMsgFileData;
         r->SetId("f");
         r->SetFileName("n");
         r->SetUrl("u");
         r->SetType("doc");
         return r;
       },
       "File",
       {{"id", "f"},
        {"size", "0"},
        {"text", ""},
        {"type", "doc"},
        {"fileName", "n"},
        {"url", "u"}}},
      {"file downloaded notice",
       [] {
         auto* r = new ChatMsgSetFileDownloadedData;
         r->SetId("i");
         r->SetFilename("n");
         r->SetXi("x");
         r->SetDesc("d");
         return r;
       },
       "SetFileDownloadedNotify",
       {{"userId", "0"},
        {"event", ""},
        {"actionType", ""},
        {"id", "i"},
        {"filename", "n"},
        {"filesize", "0"},
        {"desc", "d"},
        {"xi", "x"},
        {"sender", ""}}},
      {"card with only its body link",
       [] {
         // The body link alone is enough to send a card; the other seven fields go out empty.
         // Without it the card is refused, as the next test shows.
         auto* r = new ChatMsgCardData;
         r->SetBodyLink("b");
         return r;
       },
       "Card",
       {{"title", ""},
        {"author", ""},
        {"thumbLink", ""},
        {"originalLink", ""},
        {"bodyLink", "b"},
        {"sourceLink", ""},
        {"mainText", ""},
        {"mediaUuid", ""}}},
      {"empty red packet",
       [] { return new ChatMsgRedbagData; },
       "Redbag",
       {{"serviceType", ""},
        {"title", ""},
        {"author", ""},
        {"thumbLink", ""},
        {"originalLink", ""},
        {"sourceLink", ""},
        {"mainText", ""},
        {"mediaUuid", ""}}},
      {"replyable card",
       [] {
         // The link is expected here, unlike in the reply card below, so the two kinds of card
         // must not share one rule for it.
         auto* r = new ChatMsgReplyableData;
         r->SetLink("l");
         r->SetType("vote");
         return r;
       },
       "Replyable",
       {{"type", "vote"},
        {"title", ""},
        {"authorName", ""},
        {"authorUri", ""},
        {"thumbLink", ""},
        {"mainText", ""},
        {"mediaUuid", ""},
        {"link", "l"}}},
      {"reply card without its link",
       [] {
         // The schema has nine fields and the expected map eight: the link is set here and must
         // still be missing from the wire.
         auto* r = new ChatMsgReplyData;
         r->SetLink("never sent");
         r->SetReplyText("yes");
         return r;
       },
       "Reply",
       {{"type", ""},
        {"title", ""},
        {"authorName", ""},
        {"authorUri", ""},
        {"replierName", ""},
        {"replierUri", ""},
        {"replyText", "yes"},
        {"mediaUuid", ""}}},
      {"recall",
       [] {
         auto* r = new ChatMsgRecallData;
         r->SetUuid("u-1");
         return r;
       },
       "Recall",
       {{"uuid", "u-1"}}},
      {"read report",
       [] {
         // The unread count is left unset and must still be sent, as "0".
         auto* r = new ChatMsgDisplayedStatusData;
         r->SetPeerUri("tel:1");
         r->SetDisplayedMsgId(42);
         return r;
       },
       "DisplayedStatus",
       {{"peerUri", "tel:1"}, {"displayedMsgId", "42"}, {"totalUnreadCount", "0"}}},
  };
  for (const Case& c : cases) {
    // Owned takes the record, so each one is released before the next case starts.
    Owned<IChatMsgContentData> record(c.make());
    EXPECT_EQ(Wire(*record, c.schema), c.fields) << c.name;
  }
}

// Pins what a refusal looks like to the caller: Serialize returns 0, leaves the out pointer as it
// was and logs nothing. The first ten rows lack a required field; the last three are text records,
// which are refused although their text is set.
TEST_F(WireFormTest, RecordsMissingARequiredFieldOrWithoutSchemaAnswerZero) {
  struct Case {
    const char* name;
    std::function<IChatMsgContentData*()> make;
  };
  // A row such as the image without url sets the other required fields, id and file, so the 0 can
  // come only from the one left out.
  const Case cases[] = {
      {"image without url",
       [] {
         auto* r = new ChatMsgImageData;
         r->SetId("i");
         r->SetFile("f");
         return r;
       }},
      {"image without id",
       [] {
         auto* r = new ChatMsgImageData;
         r->SetFile("f");
         r->SetUrl("u");
         return r;
       }},
      {"audio without file",
       [] {
         auto* r = new ChatMsgAudioData;
         r->SetId("i");
         r->SetUrl("u");
         return r;
       }},
      {"video without id",
       [] {
         auto* r = new ChatMsgVideoData;
         r->SetFile("f");
         r->SetUrl("u");
         return r;
       }},
      {"file without file name",
       [] {
         auto* r = new ChatMsgFileData;
         r->SetId("i");
         r->SetUrl("u");
         return r;
       }},
      {"location without label",
       [] {
         auto* r = new ChatMsgLocationData;
         r->SetLongitude("1");
         r->SetLatitude("2");
         return r;
       }},
      {"notice without xi",
       [] {
         auto* r = new ChatMsgSetFileDownloadedData;
         r->SetId("i");
         r->SetFilename("f");
         return r;
       }},
      {"card without body link",
       [] {
         auto* r = new ChatMsgCardData;
         r->SetTitle("t");
         return r;
       }},
      {"recall without uuid", [] { return new ChatMsgRecallData; }},
      {"read report without peer", [] { return new ChatMsgDisplayedStatusData; }},
      {"plain text",
       [] {
         // The text is filled in so that the refusal cannot be put down to an empty record.
         auto* r = new ChatMsgTextPlainData;
         r->SetText("hi");
         return r;
       }},
      {"html fragment",
       [] {
         auto* r = new ChatMsgTextHtmlFragmentData;
         r->SetText("hi");
         return r;
       }},
      {"vcard",
       [] {
         auto* r = new ChatMsgTextVcardData;
         r->SetText("hi");
         return r;
       }},
  };
  for (const Case& c : cases) {
    Owned<IChatMsgContentData> record(c.make());
    // The address of a local serves as a start value that Serialize could not produce itself.
    // Starting from null would hide a Serialize that writes null on refusal.
    char sentinel = 0;
    char* out = &sentinel;
    // Called for its effect: lines logged while the record was built must not count in the check
    // after Serialize.
    Lines();
    EXPECT_EQ(record->Serialize(&out), 0) << c.name;
    EXPECT_EQ(out, &sentinel) << c.name;
    EXPECT_TRUE(Lines().empty()) << c.name;
  }
}

// Runs one image through three states, in this order: thumbnail and full-size file complete, both
// nearly empty, and a thumbnail length that is impossible. Each state builds on the setters called
// before it.
TEST_F(WireFormTest, ImageSendsItsThumbnailAndFullSizeFileWhenItHasThem) {
  auto image = Make<ChatMsgImageData>();
  image->SetId("i");
  image->SetFile("f.jpg");
  image->SetUrl("u");
  image->SetThumbLevel(1);
  // The zero byte in the middle shows that the thumbnail is sent by its length and not as a C
  // string.
  image->SetThumb(new char[3]{'a', '\0', 'c'});
  image->SetThumbLength(3);
  // Handed to the image by SetHdFile below; the test does not delete it.
  auto* hd = new LargeMessage;
  hd->SetContentType("image/png");
  hd->SetFileUrl("http://big");
  hd->SetFileSize(9000);
  hd->SetFileName("big.png");
  hd->SetFileHash("h9");
  hd->SetMeta(new char[2]{'m', 'x'});
  hd->SetMetaLength(2);
  image->SetHdFile(hd);
  Fields fields = Wire(*image, "Image");
  EXPECT_EQ(fields["thumbLevel"], "1");
  // The count 9 is the 6 characters of the prefix plus 3 data bytes. Without it the string would
  // end at the zero byte, as "bytes:a".
  EXPECT_EQ(fields["thumb"], std::string("bytes:a\0c", 9));
  EXPECT_EQ(fields["hdFile"], "message");
  // The nine fields that an image without extras sends, plus thumbLevel, thumb and hdFile, which
  // makes every field of the schema.
  EXPECT_EQ(fields.size(), 12u);
  EXPECT_EQ(HdFile(), (Fields{{"contentType", "image/png"},
                              {"fileUrl", "http://big"},
                              {"fileSize", "9000"},
                              {"fileName", "big.png"},
                              {"fileHash", "h9"},
                              {"meta", "bytes:mx"}}));

  // A thumbnail buffer of length 0 is still a thumbnail; a full-size file without
  // meta bytes sends none.
  image->SetThumb(new char[1]());
  // Until this call the one-byte buffer is paired with the old length 3, so the length has to be
  // set before the image is serialized.
  image->SetThumbLength(0);
  // A file with nothing set is still nested: the image checks for the object and not for its
  // content.
  image->SetHdFile(new LargeMessage);
  fields = Wire(*image, "Image");
  EXPECT_EQ(fields["thumb"], "bytes:");
  EXPECT_EQ(HdFile().count("meta"), 0u);
  // The six fields of the schema less meta; the other five are sent even when they are empty.
  EXPECT_EQ(HdFile().size(), 5u);

  // A length that cannot describe the buffer makes the record unsendable.
  image->SetThumbLength(-1);
  // Serialize is called directly because Wire itself expects a positive length and would fail the
  // test here.
  char* out = nullptr;
  EXPECT_EQ(image->Serialize(&out), 0);
}

// From the display body to the wire: a picture sent with a compressed copy travels as
// that copy, with the cached thumbnail inline and the full-size file nested.
TEST_F(WireFormTest, CompressedPictureBodyGivesTheCopyWithItsFullSizeFile) {
  // 40 by 30 pixels of 3 bytes each, 3600 bytes. The body below claims 1 by 2, so the 40 and 30 in
  // the result can come only from the cached file.
  std::vector<unsigned char> pixels(40 * 30 * 3, 0x40);
  // PNG data under a .jpg name, so the picture's dimensions must be found from the content and not
  // from the extension. The last argument is the row length, 120 bytes; a result of 0 means the
  // write failed.
  ASSERT_NE(stbi_write_png(Temp("c5.jpg").c_str(), 40, 30, 3, pixels.data(), 40 * 3), 0);
  // Thumbnails are cached under both the copy's hash and the original's ID with different
  // contents, so the result tells which of the two was taken.
  Put(Temp("c5.thumb"), "thumb-of-copy");
  Put(Temp("h9.thumb"), "thumb-of-original");
  Owned<IChatMsgContentData> record(
      ChatMsgContentDataFactory::Instance()->CreateContentData("image/png"));
  // An assertion that ends the test, because the record is used right below.
  ASSERT_TRUE(record);
  // The compress attributes describe the copy and the plain ones the original. compressMd5 c5
  // becomes the id and the file name c5.jpg, while url, name, size and ID h9 go to the nested
  // file.
  record->FromXml(
      "<OBJECT TYPE=\"IMG\" url=\"http://big\" compressUrl=\"http://small\" compressMd5=\"c5\" "
      "compressSize=\"300\" name=\"big.png\" size=\"9000\" ID=\"h9\" WIDTH=\"1\" "
      "HEIGHT=\"2\">[图片]</OBJECT>");
  // The thumbnail comes from h9.thumb, so it is looked up by the original's ID even though the
  // message carries the copy's id. The type is that of the copy, not the image/png the record was
  // created with.
  EXPECT_EQ(Wire(*record, "Image"), (Fields{{"id", "c5"},
                                            {"size", "300"},
                                            {"text", "[图片]"},
                                            {"width", "40"},
                                            {"height", "30"},
                                            {"type", "image/jpg"},
                                            {"file", "c5.jpg"},
                                            {"url", "http://small"},
                                            {"quality", "1"},
                                            {"thumbLevel", "1"},
                                            {"thumb", "bytes:thumb-of-original"},
                                            {"hdFile", "message"}}));
  // No meta entry is listed, so a full-size file built from a body must not send one.
  EXPECT_EQ(HdFile(), (Fields{{"contentType", "image/png"},
                              {"fileUrl", "http://big"},
                              {"fileSize", "9000"},
                              {"fileName", "big.png"},
                              {"fileHash", "h9"}}));

  // A GIF travels without thumbnail or full-size file.
  Owned<IChatMsgContentData> gif(
      ChatMsgContentDataFactory::Instance()->CreateContentData("image/gif"));
  // The ID is h9 again, for which a thumbnail is cached, so its absence below is due to the type
  // and not to a missing file.
  gif->FromXml("<OBJECT url=\"http://g\" name=\"a.gif\" ID=\"h9\"/>");
  Fields fields = Wire(*gif, "Image");
  EXPECT_EQ(fields["type"], "image/gif");
  EXPECT_EQ(fields["quality"], "0");
  // count does not insert, unlike the [] used above, which would add a missing key. The sum is 0
  // only if all three are absent.
  EXPECT_EQ(fields.count("thumb") + fields.count("thumbLevel") + fields.count("hdFile"), 0u);
}

// Checks the exact log text. An address is cut at its query or fragment, and a message text is
// replaced by its length. The image is checked first because it logs two lines; the other records
// go through the table.
TEST_F(WireFormTest, TraceLinesListTheFieldsWithoutAddressKeysOrMessageTexts) {
  auto image = Make<ChatMsgImageData>();
  image->SetId("i");
  image->SetFile("f.jpg");
  // Everything from the question mark on must be gone from the line, the fragment included.
  image->SetUrl("https://cdn/f.jpg?token=SECRET#frag");
  // 13 characters, which the trace shows as "(13 bytes)".
  image->SetText("private words");
  image->SetSize(5);
  image->SetQuality(1);
  auto* hd = new LargeMessage;
  // Has a fragment but no query, so the cut must also work at a # alone.
  hd->SetFileUrl("https://cdn/big#k=SECRET");
  hd->SetFileHash("h");
  image->SetHdFile(hd);
  // Empties the log of whatever the setup wrote, so that the count of two below holds.
  Lines();
  char* out = nullptr;
  ASSERT_GT(image->Serialize(&out), 0);
  const auto lines = LinesOf("rcs::msg::ChatMsgImageData::Serialize");
  ASSERT_EQ(lines.size(), 2u);
  // The separator between fields: a line break and 13 spaces. The expected lines of the table
  // write it as a bar.
  const std::string n = "\r\n" + std::string(13, ' ');
  // The nested file's line comes before the image's own, and unset fields are printed with nothing
  // after the colon.
  EXPECT_EQ(lines[0], "[MQTTClient]-- Send image/* hdFile:" + n + "contentType: " + n +
                          "fileUrl: https://cdn/big" + n + "fileSize: 0" + n + "fileName: " + n +
                          "fileHash: h");
  // thumbLevel is traced although this image has no thumbnail and so does not send it: the trace
  // line is not a copy of the wire fields.
  EXPECT_EQ(lines[1], "[MQTTClient]-- Send image/*:" + n + "id: i" + n + "size: 5" + n +
                          "text: (13 bytes)" + n + "width: 0" + n + "height: 0" + n + "type: " + n +
                          "file: f.jpg" + n + "url: https://cdn/f.jpg" + n + "quality: 1" + n +
                          "thumbLevel: 0");

  // function only labels a failure; the loop looks at all lines logged, whoever wrote them.
  struct Case {
    const char* function;
    std::function<IChatMsgContentData*()> make;
    const char* line;  // null: no line
  };
  const Case cases[] = {
      {"rcs::msg::ChatMsgLocationData::Serialize",
       [] {
         auto* r = new ChatMsgLocationData;
         r->SetLabel("l");
         r->SetLongitude("1");
         r->SetLatitude("2");
         r->SetText("here");
         // The trace prints six decimals, "3.000000", where the wire check would print "3".
         r->SetZoom(3);
         return r;
       },
       "[MQTTClient]-- Send application/location:|label: l|longitude: 1|latitude: 2|time: 0|"
       "text: (4 bytes)|zoom: 3.000000"},
      {"rcs::msg::ChatMsgVemotionData::Serialize",
       [] {
         auto* r = new ChatMsgVemotionData;
         // The trace says suitid and the schema suitID; labels in the trace may differ from field
         // names and are pinned as they are.
         r->SetSuitID("s");
         return r;
       },
       "[MQTTClient]-- Send application/vemoticon:|text: (0 bytes)|size: |md5: |eid: |suitid: s"},
      {"rcs::msg::ChatMsgFileData::Serialize",
       [] {
         auto* r = new ChatMsgFileData;
         r->SetId("i");
         r->SetFileName("n");
         r->SetUrl("http://f?sig=1");
         return r;
       },
       "[MQTTClient]-- Send application/nbfile:|id: i|size: 0|text: (0 bytes)|type: |"
       "filename: n|url: http://f"},
      {"rcs::msg::ChatMsgSetFileDownloadedData::Serialize",
       [] {
         auto* r = new ChatMsgSetFileDownloadedData;
         r->SetId("i");
         r->SetFilename("n");
         r->SetXi("x");
         // Traced under the label actionEvent, while the wire field is called event.
         r->SetEvent("e");
         return r;
       },
       "[MQTTClient]-- Send notify/SetFileDownloadedNotify:|userId: 0|actionEvent: e|"
       "actionType: |id: i|filename: n|filesize: 0|desc: |xi: x|sender: "},
      {"rcs::msg::ChatMsgRecallData::Serialize",
       [] {
         auto* r = new ChatMsgRecallData;
         r->SetUuid("u");
         return r;
       },
       "[MQTTClient]-- Send message/recall:|uuid: u"},
      {"rcs::msg::ChatMsgDisplayedStatusData::Serialize",
       [] {
         auto* r = new ChatMsgDisplayedStatusData;
         r->SetPeerUri("p");
         r->SetDisplayedMsgId(7);
         return r;
       },
       "[MQTTClient]-- Send message/displayed-status:|peerUri: p|displayedMsgId: 7|"
       "totalUnreadCount: 0"},
      {"rcs::msg::ChatMsgRedbagData::Serialize", [] { return new ChatMsgRedbagData; }, nullptr},
  };
  for (const Case& c : cases) {
    Owned<IChatMsgContentData> record(c.make());
    // Drops the lines of the previous case and of the setup, since the checks below count every
    // line.
    Lines();
    ASSERT_GT(record->Serialize(&out), 0) << c.function;
    std::vector<std::string> all;
    for (const kelhost::LogLine& line : Lines())
      all.push_back(line.text);
    // The red packet must be sent, as the assertion above checks, and yet leave no line at all.
    if (!c.line) {
      EXPECT_TRUE(all.empty()) << c.function;
      continue;
    }
    std::string expected = c.line;
    // Puts the real separator in place of each bar, so ":|uuid: u" becomes a line break, 13 spaces
    // and "uuid: u". The search goes on from the replaced spot and ends because the separator
    // holds no bar. A field value in the table must therefore not contain one.
    for (size_t at = expected.find('|'); at != std::string::npos; at = expected.find('|', at))
      expected.replace(at, 1, n);
    // Has to end the test on a mismatch, because all[0] is read next.
    ASSERT_EQ(all.size(), 1u) << c.function;
    EXPECT_EQ(all[0], expected) << c.function;
  }
}

}  // namespace
