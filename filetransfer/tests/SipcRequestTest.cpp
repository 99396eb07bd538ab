// The SIP-C request model: text form, parsing of parameters and lookups.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "filetransfer/sipc/SipcMessage.h"

namespace {

// Pins down the text a SIP-C request turns into and what can be read back out of it. Requests are
// built in memory, with Announcement supplying the usual headers, and WholeText renders them for
// comparison with literal strings. Other tests build a single header and check its number, its
// parsed parameters or a lookup in them. The closing test checks which parts of a request may hold
// a line break.
std::string WholeText(CSipcRequest& request) {
  // The filler is not zero, so the conversion below finds the end of the text only through the
  // terminator ToString writes; a zeroed buffer would hide a missing one.
  std::vector<char> buffer(8192, 'x');
  request.ToString(buffer.data(), static_cast<int>(buffer.size()));
  return std::string(buffer.data());
}

// An announcement as the processes make it: method "IN", the compact headers in order.
std::unique_ptr<CSipcRequest> Announcement(const char* body, const char* messageId) {
  auto request = std::make_unique<CSipcRequest>("IN", "sipc.example.com");
  // Headers render in the order they are added, so this order is the F, I, Q, T, N, XI sequence
  // the tests compare against.
  request->AddHeader(new CSipcFromHeader("sip:100@sipc.example.com"));
  request->AddHeader(new CSipcCallIdHeader(42));
  request->AddHeader(new CSipcCSeqHeader("IN"));
  request->AddHeader(new CSipcToHeader("sip:200@sipc.example.com"));
  request->AddHeader(new CSipcEventHeader("SendOfflinefile"));
  if (messageId)
    request->AddHeader(new CSipcMessageIDHeader(messageId));
  request->SetBody(body);
  return request;
}

TEST(SipcRequestText, AnnouncementRendersByteForByte) {
  auto request = Announcement("<action type=\"1\"/>", "m-7");
  // No L header is added by the builder; the line comes from the body, whose 18 bytes are counted
  // without the backslashes of the C++ literal.
  EXPECT_EQ(
      "IN sipc.example.com SIP-C/4.0\r\n"
      "F: sip:100@sipc.example.com\r\n"
      "I: 42\r\n"
      "Q: 1 IN\r\n"
      "T: sip:200@sipc.example.com\r\n"
      "N: SendOfflinefile\r\n"
      "XI: m-7\r\n"
      "L: 18\r\n"
      "\r\n"
      "<action type=\"1\"/>",
      WholeText(*request));
}

TEST(SipcRequestText, EmptyBodyEndsWithOneEmptyLineAndNoLengthLine) {
  auto request = Announcement("", nullptr);
  const std::string text = WholeText(*request);
  EXPECT_EQ(std::string::npos, text.find("L:"));
  // 22 is the length of the expected tail: 18 characters of header line plus two line breaks of
  // two characters each.
  EXPECT_EQ("N: SendOfflinefile\r\n\r\n", text.substr(text.size() - 22));
  EXPECT_EQ(0, request->GetBodyLength());
}

TEST(SipcRequestText, LengthCountsUtf8Bytes) {
  auto request = Announcement("\xE6\x96\x87\xE4\xBB\xB6", nullptr);  // two characters
  // Each of the two characters takes three bytes in UTF-8, so L must say 6; a count of characters
  // would give 2 and cut the body short for a reader that goes by it.
  EXPECT_NE(std::string::npos, WholeText(*request).find("\r\nL: 6\r\n\r\n\xE6\x96\x87"));
  EXPECT_EQ(6, request->GetBodyLength());
}

TEST(SipcRequestText, HeaderTextAndBodyAgreeWithTheWhole) {
  auto request = Announcement("abc", "m");
  // GetHeaderTextLength leaves out the terminator, hence the extra byte. The header text includes
  // the start line but stops before L, which the comparison below has to add.
  std::vector<char> header(static_cast<size_t>(request->GetHeaderTextLength()) + 1);
  request->GetHeaderText(header.data(), static_cast<int>(header.size()));
  char body[4];
  request->GetBody(body, sizeof(body));
  EXPECT_EQ(std::string(header.data()) + "L: 3\r\n\r\n" + body, WholeText(*request));
  char start[64];
  request->GetStartLine(start, sizeof(start));
  EXPECT_STREQ("IN sipc.example.com SIP-C/4.0", start);
}

TEST(SipcRequestText, TextsAreCutToTheBuffer) {
  auto request = Announcement("", nullptr);
  char small[8];
  memset(small, 'x', sizeof(small));
  request->ToString(small, sizeof(small));
  EXPECT_STREQ("IN sipc", small);
  request->ToString(small, 0);  // nothing written, no crash
  request->ToString(nullptr, 100);
  char one[1] = {'x'};
  request->GetStartLine(one, 1);
  EXPECT_EQ('\0', one[0]);
}

TEST(SipcRequestText, ParametersFollowTheValue) {
  CSipcPlainHeader header("W", "Digest");
  header.AddParameter(new CSipcParameter("algorithm", "SHA1"));
  header.AddParameter(new CSipcParameter("nonce", "AB"));
  header.AddParameter(nullptr);  // ignored
  char text[128];
  header.ToString(text, sizeof(text));
  // The first parameter follows the value with no separator, and commas stand only between
  // parameters.
  EXPECT_STREQ("W: Digestalgorithm=\"SHA1\",nonce=\"AB\"", text);
}

TEST(SipcRequestText, CallIdOfMinusOne) {
  CSipcCallIdHeader header(-1);
  char value[16];
  header.GetValue(value, sizeof(value));
  EXPECT_STREQ("-1", value);
  EXPECT_EQ(-1, header.GetCallId());
  // 2^40 does not fit in 32 bits, so a call id narrowed to a 32-bit int on its way through the
  // header would come back changed.
  CSipcCallIdHeader big(int64_t{1} << 40);
  EXPECT_EQ(int64_t{1} << 40, big.GetCallId());
}

TEST(SipcRequestText, CSeqNumberAndMethod) {
  CSipcCSeqHeader header("S");
  EXPECT_EQ(1, header.GetNumber());
  char method[8] = "unset";
  header.GetMethod(method, sizeof(method));
  EXPECT_STREQ("S", method);
  header.SetValue("7");
  EXPECT_EQ(7, header.GetNumber());
  strcpy(method, "kept");
  header.GetMethod(method, sizeof(method));  // no blank: the buffer stays as it was
  EXPECT_STREQ("kept", method);
}

struct ParameterCase {
  const char* value;
  std::vector<std::pair<std::string, std::string>> expected;
};

class SipcParameters : public ::testing::TestWithParam<ParameterCase> {};

TEST_P(SipcParameters, ParseAsListed) {
  CSipcPlainHeader header("W", GetParam().value);
  header.ParseParameters();
  std::vector<std::pair<std::string, std::string>> got;
  for (IKelSipcParameter* parameter : header.Parameters()) {
    char name[64];
    std::string value;
    parameter->GetName(name, sizeof(name));
    parameter->GetValue(value);
    got.emplace_back(name, value);
  }
  EXPECT_EQ(GetParam().expected, got) << GetParam().value;
}

// The part up to the first blank is skipped and the rest splits at commas. In the quoted case,
// a="x"tail yields x because text after the closing quote is dropped, and b="open runs to the end
// for lack of one. An unquoted value stops at a quote, so x"y yields x, and a=1=2 splits at the
// first equals sign only.
INSTANTIATE_TEST_SUITE_P(
    Values,
    SipcParameters,
    ::testing::Values(
        ParameterCase{"Digest a=\"1\",b=2", {{"a", "1"}, {"b", "2"}}},
        ParameterCase{"Digest", {}},
        ParameterCase{"", {}},
        ParameterCase{"word noequals,a=1", {}},  // an item without "=" ends the list
        ParameterCase{"word a=1,stop,b=2", {{"a", "1"}}},
        ParameterCase{"word =1,a=,b=\"\",c=3", {{"c", "3"}}},  // empty names and values skip
        ParameterCase{"a=1,b=2", {{"a", "1"}, {"b", "2"}}},    // no blank: the whole value
        ParameterCase{"w a=\"x\"tail,b=\"open", {{"a", "x"}, {"b", "open"}}},
        ParameterCase{"w a=x\"y", {{"a", "x"}}},
        ParameterCase{"w a=1,", {{"a", "1"}}},
        ParameterCase{"w a=1=2", {{"a", "1=2"}}}));

TEST(SipcParameterLookup, FindsWithoutRegardToCase) {
  CSipcPlainHeader header("W", "Digest Nonce=\"n1\",REALM=r");
  header.ParseParameters();
  ASSERT_NE(nullptr, header.FindParameter("nonce"));
  ASSERT_NE(nullptr, header.FindParameter("realm"));
  EXPECT_EQ(nullptr, header.FindParameter("missing"));
  EXPECT_EQ(nullptr, header.FindParameter(nullptr));
  char text[32];
  header.FindParameter("NONCE")->ToString(text, sizeof(text));
  // The text keeps the spelling Nonce from the header, not the NONCE that was searched for.
  EXPECT_STREQ("Nonce=\"n1\"", text);
}

TEST(SipcHeaderLookup, TypedGettersFindTheFirstHeaderOfTheirName) {
  auto request = Announcement("", "m-1");
  ASSERT_NE(nullptr, request->GetCallIdHeader());
  EXPECT_EQ(42, request->GetCallIdHeader()->GetCallId());
  ASSERT_NE(nullptr, request->GetEventHeader());
  char event[32];
  request->GetEventHeader()->GetEventName(event, sizeof(event));
  EXPECT_STREQ("SendOfflinefile", event);
  EXPECT_NE(nullptr, request->GetMessageIDHeader());
  EXPECT_NE(nullptr, request->GetToHeader());
  EXPECT_EQ(nullptr, request->GetDateHeader());
  EXPECT_EQ(nullptr, request->GetSVHeader());
  // A header of a typed name that is not of that type answers null, not a bad cast.
  request->AddHeader(new CSipcPlainHeader("D", "today"));
  request->AddHeader(new CSipcPlainHeader("sv", "1"));
  EXPECT_EQ(nullptr, request->GetDateHeader());
  EXPECT_EQ(nullptr, request->GetSVHeader());
  request->AddHeader(nullptr);  // ignored
  // The name matches in either case and the value matches on a part: Offline lies inside
  // SendOfflinefile.
  EXPECT_TRUE(request->HasHeaderValue("n", "Offline"));
  EXPECT_TRUE(request->HasHeaderValue("xi", "m-1"));
  EXPECT_FALSE(request->HasHeaderValue("N", "Group"));
  EXPECT_FALSE(request->HasHeaderValue("T", nullptr));
  EXPECT_EQ(request.get(), request->GetRequest());
  EXPECT_EQ(1, request->IsRequest());
}

TEST(SipcHeaderLookup, MethodAndUriLiveInTheParameterPart) {
  CSipcRequest request("S", "d.example");
  request.SetMethod("IN");
  request.SetUri("other.example");
  char method[8], uri[32];
  request.GetMethod(method, sizeof(method));
  request.GetUri(uri, sizeof(uri));
  EXPECT_STREQ("IN", method);
  EXPECT_STREQ("other.example", uri);
  EXPECT_EQ("IN other.example SIP-C/4.0\r\n\r\n", WholeText(request));
}

TEST(SipcWireSafety, LineBreaksInAnyPartAreFound) {
  EXPECT_TRUE(Announcement("body\r\nwith lines", "m")->IsWireSafe());  // the body may
  auto to = Announcement("", nullptr);
  // Written out as it stands, this value would break into a T line and a separate N line that a
  // receiver would take for a real header.
  to->AddHeader(new CSipcToHeader("sip:1\r\nN: forged"));
  EXPECT_FALSE(to->IsWireSafe());
  // A lone line feed counts as a break too, and so does the lone carriage return in the parameter
  // below.
  CSipcRequest uri("IN", "a\nb");
  EXPECT_FALSE(uri.IsWireSafe());
  auto parameter = Announcement("", nullptr);
  auto* header = new CSipcPlainHeader("W", "x");
  header->AddParameter(new CSipcParameter("n", "v\r"));
  parameter->AddHeader(header);
  EXPECT_FALSE(parameter->IsWireSafe());
}

}  // namespace
