// Received pictures: the thumbnail files they leave in the temporary folder (once, under
// names that cannot leave it), their full-size file, their trace lines, and a picture
// received, shown and forwarded with its thumbnail.
#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "ChatBodyTestKit.h"
#include "messaging/content/public/ChatMsgContentDataFactory.h"
#include "messaging/content/public/ContentBufferParserFactory.h"

namespace {

using namespace rcs::msg;
using contenttest::Encode;
using contenttest::Owned;

// A length-delimited protobuf field written by hand, so that values may hold zero
// bytes: appended to a message, it replaces a plain text field of that number and
// merges into a nested message.
std::string Field(int number, const std::string& value) {
  // The tag byte is the field number times eight plus wire type 2: field 1 gives 0x0A, field 12
  // gives 0x62. It is a single byte, so the function holds for numbers up to 15; a higher one
  // needs a longer tag.
  std::string out(1, static_cast<char>((number << 3) | 2));
  size_t length = value.size();
  // The length is a varint, low seven bits first, with the top bit set on each byte that has a
  // successor. A value of 300 bytes gives 0xAC, then 0x02; one below 128 skips the loop and takes
  // a single byte.
  while (length >= 0x80) {
    out.push_back(static_cast<char>((length & 0x7F) | 0x80));
    length >>= 7;
  }
  out.push_back(static_cast<char>(length));
  return out + value;
}

// Field numbers of the picture schema that the cases write by hand.
constexpr int kImageId = 1;
constexpr int kImageHdFile = 12;
// Numbered within the nested full-size file message, not within the picture, so it belongs inside
// a kImageHdFile field.
constexpr int kHdFileHash = 5;

class ChatImageParserTest : public contenttest::ChatBodyTest {
 protected:
  // Sends the bytes through the shared factory as a jpeg body and takes ownership of the picture
  // record. The result is null when no record came and also, with a test failure noted, when the
  // record has another class. That failure does not stop the running test.
  static Owned<IRcsChatMsgImageData> Parse(const std::string& bytes) {
    INotifyContentData* record = ContentBufferParserFactory::Shared().Parse(
        "image/jpeg", bytes.data(), static_cast<int>(bytes.size()));
    auto* image = dynamic_cast<IRcsChatMsgImageData*>(record);
    if (record && !image)
      ADD_FAILURE() << "record of another class";
    return Owned<IRcsChatMsgImageData>(image);
  }

  // Every file below the data folder, by path relative to it, with its bytes.
  std::map<std::string, std::string> Files() const {
    // Folders are passed over, so an empty temporary folder adds nothing. The walk starts at the
    // data folder rather than at temp, which lets a file written one level too high show up in a
    // comparison.
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(data())) {
      if (entry.is_regular_file())
        files[std::filesystem::relative(entry.path(), data()).string()] =
            Get(entry.path().string());
    }
    return files;
  }
};

// A value equal to this text counts as left out, so no case can use it as a real id, thumbnail or
// hash.
const char kNoName[] = "none";  // a field the body leaves out

// A picture body with url "u": the id (kNoName: none), the thumbnail bytes (kNoName:
// none) and, unless `hdFile` is false, a full-size file with the hash (kNoName: none).
std::string Picture(const std::string& id,
                    const std::string& thumb,
                    bool hdFile = false,
                    const std::string& hash = kNoName) {
  std::string body = Encode("Image", [&](rly_proto* m) {
    rly_proto_put_string(m, "url", "u");
    if (thumb != kNoName)
      rly_proto_put_bytes(m, "thumb", thumb.data(), static_cast<int>(thumb.size()));
    if (hdFile)
      rly_proto_put_string(rly_proto_put_proto(m, "hdFile"), "fileUrl", "http://big");
  });
  // An empty id still writes the field, with length zero (0x0A 0x00), which is a different body
  // from one without the field. Field is used because a C string would end at the first zero byte.
  if (id != kNoName)
    body += Field(kImageId, id);
  // A second hdFile field that merges with the one above, so that the file ends up with both
  // fileUrl and fileHash. For "h2" the inner field is 0x2A 0x02 'h' '2', and the outer one puts
  // 0x62 0x04 before those four bytes.
  if (hdFile && hash != kNoName)
    body += Field(kImageHdFile, Field(kHdFileHash, hash));
  return body;
}

TEST_F(ChatImageParserTest, ThumbnailIsKeptOnceUnderTheIdAndTheFullSizeHash) {
  const std::string refusedId =
      "[MQTTClient]-- Recv image/* thumb: the id is no file name, no thumbnail written";
  const std::string refusedHash =
      "[MQTTClient]-- Recv image/* thumb: the fileHash is no file name, no thumbnail written";
  struct Case {
    const char* name;
    std::string body;
    std::map<std::string, std::string> added;  // files new in the temporary folder
    std::vector<std::string> warnings;
  };
  // The cases share one folder and build on each other, so their order matters: "same id again"
  // needs p1.thumb from the case before it, and "hash of a kept thumbnail" needs the h2.thumb that
  // "id and hash" left. A new case needs names of its own. The id and the hash are judged apart:
  // with "../p12" and "h12" the id is refused with a warning and h12.thumb is still written.
  const Case cases[] = {
      {"by id", Picture("p1", "T1"), {{"p1.thumb", "T1"}}, {}},
      {"same id again", Picture("p1", "T2"), {}, {}},
      {"id and hash",
       Picture("p2", "T3", true, "h2"),
       {{"p2.thumb", "T3"}, {"h2.thumb", "T3"}},
       {}},
      {"empty hash", Picture("p3", "T4", true, ""), {{"p3.thumb", "T4"}}, {}},
      {"no hash", Picture("p4", "T5", true), {{"p4.thumb", "T5"}}, {}},
      {"hash of a kept thumbnail", Picture("p5", "T6", true, "h2"), {{"p5.thumb", "T6"}}, {}},
      {"no thumbnail", Picture("p6", kNoName, true, "h6"), {}, {}},
      {"empty thumbnail", Picture("p7", "", true, "h7"), {}, {}},
      {"thumbnail with zero bytes",
       Picture("p8", std::string("\0\1\0", 3)),
       {{"p8.thumb", std::string("\0\1\0", 3)}},
       {}},
      {"no id", Picture(kNoName, "T"), {}, {refusedId}},
      {"empty id", Picture("", "T"), {}, {refusedId}},
      {"dot", Picture(".", "T"), {}, {refusedId}},
      {"dot dot", Picture("..", "T"), {}, {refusedId}},
      {"parent", Picture("../p9", "T"), {}, {refusedId}},
      {"slash", Picture("a/b", "T"), {}, {refusedId}},
      {"backslash", Picture("a\\b", "T"), {}, {refusedId}},
      {"drive colon", Picture("c:d", "T"), {}, {refusedId}},
      {"control character", Picture("x\ny", "T"), {}, {refusedId}},
      {"delete character", Picture("x\x7f", "T"), {}, {refusedId}},
      {"zero byte", Picture(std::string("ab\0/../c", 8), "T"), {}, {refusedId}},
      {"refused hash", Picture("p10", "T7", true, "../h10"), {{"p10.thumb", "T7"}}, {refusedHash}},
      {"hash with a zero byte",
       Picture("p11", "T8", true, std::string("h\0", 2)),
       {{"p11.thumb", "T8"}},
       {refusedHash}},
      {"refused id, usable hash",
       Picture("../p12", "T9", true, "h12"),
       {{"h12.thumb", "T9"}},
       {refusedId}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto before = Files();
    // The result is dropped on purpose: the call takes away the lines logged so far, so the loop
    // below sees those of this one parse.
    Lines();
    Owned<IRcsChatMsgImageData> image = Parse(c.body);
    ASSERT_TRUE(image);  // the record comes whatever happens to the files
    // The thumbnail goes to the files alone; the record carries none of it, even where the id was
    // refused and no file was written.
    EXPECT_EQ(image->GetThumb(), nullptr);
    EXPECT_EQ(image->GetThumbLength(), 0);
    std::vector<std::string> warnings;
    for (const kelhost::LogLine& line : Lines()) {
      if (line.level == 2) {
        EXPECT_EQ(line.function, "rcs::msg::ChatMsgImageParser::Parse");
        warnings.push_back(line.text);
      }
    }
    EXPECT_EQ(warnings, c.warnings);
    auto after = Files();
    for (const auto& [name, bytes] : before) {
      // A file that vanished reads as an empty string here and so differs from the bytes it held,
      // as indexing a map adds the missing key. Erasing each old name leaves in the map just what
      // this parse wrote.
      EXPECT_EQ(after[name], bytes) << name << " changed";
      after.erase(name);
    }
    // Each expected name gets the folder in front, so a thumbnail that landed elsewhere below the
    // data folder would differ: "../p9" would turn up as p9.thumb without temp/.
    std::map<std::string, std::string> added;
    for (const auto& [name, bytes] : c.added)
      added["temp/" + name] = bytes;
    EXPECT_EQ(after, added);
  }
  // The record keeps the id up to its first zero byte; nothing was written for it.
  EXPECT_STREQ(Parse(Picture(std::string("ab\0c", 4), kNoName))->GetId(), "ab");
  // Also covers the "zero byte" case above, whose id cut at its zero byte would have given this
  // very name.
  EXPECT_FALSE(std::filesystem::exists(Temp("ab.thumb")));
}

TEST_F(ChatImageParserTest, FullSizeFileIsAttachedWithItsFieldsAndLoggedFirst) {
  const std::string body = Encode("Image", [](rly_proto* m) {
    rly_proto_put_string(m, "id", "c5");
    rly_proto_put_long(m, "size", 300);
    // Two brackets and two characters of three UTF-8 bytes each: the 8 bytes that the trace line
    // reports in place of the text.
    rly_proto_put_string(m, "text", "[图片]");
    rly_proto_put_integer(m, "width", 40);
    rly_proto_put_integer(m, "height", 30);
    rly_proto_put_string(m, "type", "image/jpg");
    rly_proto_put_string(m, "file", "c5.jpg");
    rly_proto_put_string(m, "url", "https://cdn/c5.jpg?token=KEY");
    rly_proto_put_integer(m, "quality", 1);
    rly_proto_put_integer(m, "thumbLevel", 1);
    rly_proto* hd = rly_proto_put_proto(m, "hdFile");
    rly_proto_put_string(hd, "contentType", "image/png");
    // The record keeps the part from '#' on, while the trace line leaves it out, just as it ends
    // the picture's url before its '?' and token.
    rly_proto_put_string(hd, "fileUrl", "https://cdn/big.png#sig");
    // Above 4294967295, so a size squeezed into 32 bits on the way would come out changed.
    rly_proto_put_long(hd, "fileSize", INT64_C(5000000000));
    rly_proto_put_string(hd, "fileName", "big.png");
    rly_proto_put_string(hd, "fileHash", "h9");
    rly_proto_put_bytes(hd, "meta", "mm", 2);
  });
  Lines();
  Owned<IRcsChatMsgImageData> image = Parse(body);
  ASSERT_TRUE(image);
  IRCSLargeMessageData* hd = image->GetHdFile();
  ASSERT_NE(hd, nullptr);
  EXPECT_STREQ(hd->GetContentType(), "image/png");
  EXPECT_STREQ(hd->GetFileUrl(), "https://cdn/big.png#sig");
  EXPECT_EQ(hd->GetFileSize(), INT64_C(5000000000));
  EXPECT_STREQ(hd->GetFileName(), "big.png");
  EXPECT_STREQ(hd->GetFileHash(), "h9");
  EXPECT_EQ(hd->GetMeta(), nullptr);  // meta bytes are not kept
  EXPECT_EQ(hd->GetMetaLength(), 0);

  // Line breaks with the indentation of the two trace texts: 13 spaces before a field of the
  // picture, 21 before one of its full-size file.
  const std::string n13 = "\r\n" + std::string(13, ' ');
  const std::string n21 = "\r\n" + std::string(21, ' ');
  EXPECT_EQ(LinesOf("rcs::msg::ChatMsgImageParser::Parse"),
            (std::vector<std::string>{
                "[MQTTClient]-- Recv image/* hdFile:" + n21 + "contentType: image/png" + n21 +
                    "fileUrl: https://cdn/big.png" + n21 + "fileSize: 5000000000" + n21 +
                    "fileName: big.png" + n21 + "fileHash: h9\r\n",
                "[MQTTClient]-- Recv image/*:" + n13 + "id: c5" + n13 + "size: 300" + n13 +
                    "text: (8 bytes)" + n13 + "width: 40" + n13 + "height: 30" + n13 +
                    "type: image/jpg" + n13 + "file: c5.jpg" + n13 + "url: https://cdn/c5.jpg" +
                    n13 + "quality: 1" + n13 + "thumbLevel: 1\r\n"}));
}

TEST_F(ChatImageParserTest, ThumbnailThatCannotBeWrittenStillGivesTheRecord) {
  // Temp("") is the folder's path with its closing slash. Once the folder is gone, a plain file
  // takes the same name, so that no thumbnail can be created below it.
  std::filesystem::remove_all(Temp(""));
  Put(data() + "temp", "a file where the folder should be");
  Lines();
  // The id is a valid name and there is no full-size file, so the one warning can come from the
  // failed write alone.
  Owned<IRcsChatMsgImageData> image = Parse(Picture("p1", "T"));
  ASSERT_TRUE(image);
  EXPECT_STREQ(image->GetId(), "p1");
  std::vector<std::string> warnings;
  for (const kelhost::LogLine& line : Lines()) {
    if (line.level == 2)
      warnings.push_back(line.text);
  }
  EXPECT_EQ(warnings, std::vector<std::string>{"[MQTTClient]-- Recv image/* thumb: the thumbnail "
                                               "file of the id could not be written"});
  EXPECT_EQ(Get(data() + "temp"), "a file where the folder should be");
}

// A picture arrives, the chat window shows its markup, and the user forwards that
// markup: the sending side finds the thumbnail the receive side kept under the
// full-size file's hash and sends the same picture on.
TEST_F(ChatImageParserTest, ReceivedPictureIsShownAndForwardedWithItsThumbnail) {
  struct Case {
    const char* name;
    bool hdFile;
    std::string markup;
    std::map<std::string, std::string> wire;  // every field of the forwarded picture
    std::map<std::string, std::string> wireHdFile;
  };
  // With a full-size file the markup's url, name, size and ID are that file's, and the compress
  // attributes hold the picture's own url, id and size. Without one the picture's values fill the
  // main attributes, the compress attributes are empty or 0, and the forwarded picture still gets
  // an hdFile, filled from the picture itself: fileHash "c5", fileSize 300.
  const Case cases[] = {
      {"compressed copy with its full-size file",
       true,
       "<OBJECT TYPE=\"IMG\" url=\"https://cdn/big.png\" compressUrl=\"https://cdn/c5.jpg?k=1\" "
       "compressMd5=\"c5\" compressSize=\"300\" name=\"big.png\" size=\"9000\" ID=\"h9\" "
       "WIDTH=\"40\" HEIGHT=\"30\">[图片]</OBJECT>",
       {{"id", "c5"},
        {"size", "300"},
        {"text", "[图片]"},
        {"width", "40"},
        {"height", "30"},
        {"type", "image/jpg"},
        {"file", "c5.jpg"},
        {"url", "https://cdn/c5.jpg?k=1"},
        {"quality", "1"},
        {"thumbLevel", "1"},
        {"thumb", "THUMB"}},
       {{"contentType", "image/png"},
        {"fileUrl", "https://cdn/big.png"},
        {"fileSize", "9000"},
        {"fileName", "big.png"},
        {"fileHash", "h9"}}},
      {"picture alone",
       false,
       "<OBJECT TYPE=\"IMG\" url=\"https://cdn/c5.jpg?k=1\" compressUrl=\"\" compressMd5=\"\" "
       "compressSize=\"0\" name=\"c5.jpg\" size=\"300\" ID=\"c5\" WIDTH=\"40\" "
       "HEIGHT=\"30\">[图片]</OBJECT>",
       {{"id", "c5"},
        {"size", "300"},
        {"text", "[图片]"},
        {"width", "40"},
        {"height", "30"},
        {"type", "image/jpg"},
        {"file", "c5.jpg"},
        {"url", "https://cdn/c5.jpg?k=1"},
        {"quality", "1"},
        {"thumbLevel", "1"},
        {"thumb", "THUMB"}},
       {{"contentType", "image/jpg"},
        {"fileUrl", "https://cdn/c5.jpg?k=1"},
        {"fileSize", "300"},
        {"fileName", "c5.jpg"},
        {"fileHash", "c5"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both cases store c5.thumb, and a stored thumbnail is not replaced; the second also expects
    // h9.thumb to be absent. Each therefore starts with an empty folder.
    std::filesystem::remove_all(Temp(""));
    std::filesystem::create_directories(Temp(""));

    // Received: what another client's sending side wrote.
    auto* sent = new ChatMsgImageData;
    sent->SetId("c5");
    sent->SetSize(300);
    sent->SetText("[图片]");
    sent->SetWidth(40);
    sent->SetHeight(30);
    sent->SetType("image/jpg");
    sent->SetFile("c5.jpg");
    sent->SetUrl("https://cdn/c5.jpg?k=1");
    sent->SetQuality(1);
    sent->SetThumbLevel(1);
    sent->SetThumb(new char[5]{'T', 'H', 'U', 'M', 'B'});
    sent->SetThumbLength(5);
    if (c.hdFile) {
      auto* hd = new LargeMessage;
      hd->SetContentType("image/png");
      hd->SetFileUrl("https://cdn/big.png");
      hd->SetFileSize(9000);
      hd->SetFileName("big.png");
      hd->SetFileHash("h9");
      sent->SetHdFile(hd);
    }
    // From here the smart pointer releases the record, also when an assertion below leaves the
    // test early.
    Owned<IChatMsgContentData> sender(sent);
    char* bytes = nullptr;
    const int length = sender->Serialize(&bytes);
    ASSERT_GT(length, 0);
    Owned<IRcsChatMsgImageData> received = Parse(std::string(bytes, static_cast<size_t>(length)));
    ASSERT_TRUE(received);
    EXPECT_EQ(Get(Temp("c5.thumb")), "THUMB");
    EXPECT_EQ(std::filesystem::exists(Temp("h9.thumb")), c.hdFile);

    // Shown.
    const std::string markup = Xml(*received);
    EXPECT_EQ(markup, c.markup);

    // Forwarded.
    Owned<IChatMsgContentData> forward(
        ChatMsgContentDataFactory::Instance()->CreateContentData("image/jpeg"));
    ASSERT_TRUE(forward);
    // The markup holds no thumbnail, so the THUMB bytes expected further down have to come from
    // the files stored by the parse above.
    forward->FromXml(markup.c_str());
    bytes = nullptr;
    const int forwardLength = forward->Serialize(&bytes);
    ASSERT_GT(forwardLength, 0);
    rly_proto* message = rly_proto_deserialize("Image", bytes, forwardLength);
    ASSERT_NE(message, nullptr);
    std::map<std::string, std::string> wire;
    // The expected names drive the lookup, so a field to be checked has to be listed in the case;
    // one missing from the message stays out of wire and fails the comparison.
    for (const auto& [field, expected] : c.wire) {
      if (const char* text = rly_proto_get_string(message, field.c_str(), 0)) {
        int size = 0;
        const char* raw = rly_proto_get_bytes(message, field.c_str(), 0, &size);
        wire[field] = std::string(raw ? raw : text, static_cast<size_t>(size));
        continue;
      }
      int64_t number = 0;
      int32_t small = 0;
      // Numbers are tried as 64-bit first and then as 32-bit, and both end as decimal text, so
      // that one map can hold them beside the strings.
      if (rly_proto_get_long(message, field.c_str(), 0, &number))
        wire[field] = std::to_string(number);
      else if (rly_proto_get_integer(message, field.c_str(), 0, &small))
        wire[field] = std::to_string(small);
    }
    EXPECT_EQ(wire, c.wire);
    rly_proto* hd = rly_proto_get_proto(message, "hdFile", 0);
    ASSERT_NE(hd, nullptr);
    std::map<std::string, std::string> wireHd;
    for (const char* field : {"contentType", "fileUrl", "fileName", "fileHash"}) {
      if (const char* text = rly_proto_get_string(hd, field, 0))
        wireHd[field] = text;
    }
    int64_t fileSize = 0;
    if (rly_proto_get_long(hd, "fileSize", 0, &fileSize))
      wireHd["fileSize"] = std::to_string(fileSize);
    EXPECT_EQ(wireHd, c.wireHdFile);
  }
}

}  // namespace
