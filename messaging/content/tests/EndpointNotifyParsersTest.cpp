// Endpoint, service, VIP and e-mail notifications: fields and decimal texts, the nested
// instant message and its ownership, trace lines (links without their query, the body
// as its length) and refused bodies.
#include "NotifyTestKit.h"
#include "messaging/content/msg_parsers/EndpointNotifyRecords.h"

namespace {

using namespace notifytest;
using namespace rcs::msg;

// Checks what a maintainer can observe when a notification body is parsed: the typed record with
// its getters, and the trace lines written on the way. Plain records are covered by one table,
// while the e-mail has tests of its own because it carries a nested message that may be absent and
// that it owns. Bodies are built in memory, handed to the parser chosen by topic, and read back
// through the record. Log lines are captured across calls, so tests that count them first discard
// what is already there.
class EndpointNotifyTest : public NotifyTest {};

// Picks the e-mail parser's lines out of the captured log. The nested message's line carries this
// same function name, so filtering on it yields both lines.
const char kEmailFunction[] = "rcs::msg::PostrelMsgNotifyParser::Parse";

// The aliases only shorten the getter pointers in the table; each must name the interface that its
// row's topic produces.
TEST_F(EndpointNotifyTest, AccountNotificationsFillTheirRecords) {
  using E = IRcsEndpointRegisterNotifyData;
  using U = IRcsUnRegisterNotifyData;
  using S_ = IRcsSubscribeServiceData;
  using V = IRcsVipStatusChangedData;
  // Each row gives a label, topic, body name, input fields, expected getter results as text, then
  // the function, source and text of the trace. A field left out of the body reads as "0" or an
  // empty string, and the trace still prints its label. The nullptr pair with an empty list marks
  // a notification that logs nothing. Spacing after the colons is uneven (loginPlace has none,
  // publicIp has one) and is part of the expected text. The mobile number 13800000000 exceeds
  // 4294967295, so narrowing it to 32 bits would change the result.
  Run({
      {"endpoint registered",
       "notify/EndpointRegister",
       "EndpointRegister",
       {I("clientType", 3), S("clientVersion", "6.1.0"), S("publicIp", "203.0.113.9"),
        L("loginTime", 1765958400123LL), S("loginPlace", "北京"), S("deviceCaps", "c1"),
        S("deviceCapsex", "c2")},
       {{Get("clientType", &E::GetClientType), "3"},
        {Get("clientVersion", &E::GetClientVersion), "6.1.0"},
        {Get("publicIp", &E::GetPublicIp), "203.0.113.9"},
        {Get("loginTime", &E::GetLoginTime), "1765958400123"},
        {Get("loginPlace", &E::GetLoginPlace), "北京"},
        {Get("deviceCaps", &E::GetDeviceCaps), "c1"},
        {Get("deviceCapsex", &E::GetDeviceCapsex), "c2"}},
       "rcs::msg::EndpointRegisterParser::Parse",
       "msg_parsers\\EndpointRegisterParser",
       {"[MQTTClient]-- Recv notify/EndpointRegister:\r\nclientType: 3\r\nclientVersion: "
        "6.1.0\r\npublicIp: 203.0.113.9\r\nloginTime: 1765958400123\r\nloginPlace:北京\r\n"
        "deviceCaps:c1\r\ndeviceCapsex:c2\r\n"}},
      {"endpoint registered without numbers",
       "notify/EndpointRegister",
       "EndpointRegister",
       {S("publicIp", "::1")},
       {{Get("clientType", &E::GetClientType), "0"},
        {Get("loginTime", &E::GetLoginTime), "0"},
        {Get("clientVersion", &E::GetClientVersion), ""}},
       "rcs::msg::EndpointRegisterParser::Parse",
       "msg_parsers\\EndpointRegisterParser",
       {"[MQTTClient]-- Recv notify/EndpointRegister:\r\nclientType: 0\r\nclientVersion: "
        "\r\npublicIp: ::1\r\nloginTime: 0\r\nloginPlace:\r\ndeviceCaps:\r\ndeviceCapsex:\r\n"}},
      {"unregistered: the link is logged without its query",
       "notify/Unregister",
       "Unregister",
       {I("type", 2), I("clientType", -1), S("clientVersion", "5.0"), S("clientModel", "PC"),
        S("reason", "kicked"), S("link", "https://h.example/why?sig=abc&t=1")},
       {{Get("type", &U::GetType), "2"},
        {Get("clientType", &U::GetClientType), "-1"},
        {Get("clientVersion", &U::GetClientVersion), "5.0"},
        {Get("clientModel", &U::GetClientModel), "PC"},
        {Get("reason", &U::GetReason), "kicked"},
        {Get("link", &U::GetLink), "https://h.example/why?sig=abc&t=1"}},
       "rcs::msg::UnRegisterParser::Parse",
       "msg_parsers\\UnregisterParser",
       {"[MQTTClient]-- Recv notify/Unregister:\r\ntype: 2\r\nclientType: -1\r\nclientVersion: "
        "5.0\r\nclientModel: PC\r\nreason:kicked\r\nlink:https://h.example/why\r\n"}},
      {"service subscription, silent",
       "notify/SubscribeService",
       "SubscribeService",
       {I("statusCode", -403), S("type", "t"), S("version", "v2"), S("event", "e"),
        I("serviceId", 77)},
       {{Get("statusCode", &S_::GetStatusCode), "-403"},
        {Get("type", &S_::GetType), "t"},
        {Get("version", &S_::GetVersion), "v2"},
        {Get("event", &S_::GetEvent), "e"},
        {Get("serviceId", &S_::GetServiceId), "77"}},
       nullptr,
       nullptr,
       {}},
      {"VIP status: a mobile number beyond 32 bits is kept",
       "notify/VipStatusChanged",
       "VipStatusChanged",
       {L("mobileNo", 13800000000LL), I("servId", 4), I("level", 2)},
       {{Get("userId", &V::GetUserId), "0"},
        {Get("mobileNo", &V::GetMobileNo), "13800000000"},
        {Get("servId", &V::GetServId), "4"},
        {Get("level", &V::GetLevel), "2"}},
       "rcs::msg::VipStatusChangedParser::Parse",
       "msg_parsers\\vip_status_changed_parser",
       {"[MQTTClient]-- Recv notify/VipStatusChanged:\r\nuserId: 0\r\nmobileNo: "
        "13800000000\r\nservId: 4\r\nlevel: 2\r\n"}},
  });
}

// Builds the same outer fields either way, so both e-mail tests can expect one identical outer
// trace line. The flag decides only whether the nested message is present.
std::string EmailBody(bool withMessage) {
  return Body(
      "NewEmailNotify",
      {S("address", "me@mail"), S("destAddress", "tel:+861"), S("senderAddress", "boss@mail"),
       S("clientCorrelator", "c-1"), S("resourceUrl", "https://mail.example/m/7?ticket=s3cret#top"),
       S("xmllns", "urn:mail")},
      [withMessage](rly_proto* message) {
        // Returning early leaves the nested field out altogether, which is different from adding
        // an empty one.
        if (!withMessage)
          return;
        // The nested message is created inside its parent first, and the returned handle is then
        // filled.
        Put(rly_proto_put_proto(message, "outboundIMMessage"),
            {S("imFormat", "text"), S("contentType", "text/plain"),
             S("shortMessageSupported", "true"), S("storeSupported", "false"),
             S("receiptRequest", "true"), S("bodyText", "Quarterly figures")});
      });
}

// Every label is indented by 21 spaces. The link ends at "/m/7": the input's "?ticket=s3cret" and
// the "#top" after it are both absent from the trace.
const std::string kEmailLine =
    "[MQTTClient]-- Recv email/NewEmailNotify:\r\n" + std::string(21, ' ') +
    "address: me@mail\r\n" + std::string(21, ' ') + "destAddress: tel:+861\r\n" +
    std::string(21, ' ') + "senderAddress: boss@mail\r\n" + std::string(21, ' ') +
    "clientCorrelator: c-1\r\n" + std::string(21, ' ') +
    "resourceUrl: https://mail.example/m/7\r\n" + std::string(21, ' ') + "xmllns: urn:mail\r\n";

TEST_F(EndpointNotifyTest, EmailWithItsInstantMessageLogsTheNestedLineFirst) {
  // The result is dropped on purpose: lines captured earlier must not count towards the two
  // expected below.
  Lines();
  Owned record = ParseContent("email/NewEmailNotify", EmailBody(true));
  // A borrowed view of the record, valid only while the owner above lives. It is null if parsing
  // failed or gave another type, so the check must precede the getters.
  auto* email = dynamic_cast<IRcsPostrelMsgNotifyData*>(record.get());
  ASSERT_NE(email, nullptr);
  EXPECT_STREQ(email->GetAddress(), "me@mail");
  EXPECT_STREQ(email->GetDestAddress(), "tel:+861");
  EXPECT_STREQ(email->GetSenderAddress(), "boss@mail");
  EXPECT_STREQ(email->GetClientCorrelator(), "c-1");
  // The record keeps the full link, query and fragment included; only the trace shortens it.
  EXPECT_STREQ(email->GetResourceUrl(), "https://mail.example/m/7?ticket=s3cret#top");
  EXPECT_STREQ(email->GetXmllns(), "urn:mail");
  // Belongs to the e-mail, so the test reads it and does not release it.
  IRCSOutboundIMMessageData* im = email->GetOutboundIMMessage();
  ASSERT_NE(im, nullptr);
  EXPECT_STREQ(im->GetImFormat(), "text");
  EXPECT_STREQ(im->GetContentType(), "text/plain");
  EXPECT_STREQ(im->GetShortMessageSupported(), "true");
  EXPECT_STREQ(im->GetStoreSupported(), "false");
  EXPECT_STREQ(im->GetReceiptRequest(), "true");
  EXPECT_STREQ(im->GetBodyText(), "Quarterly figures");

  std::vector<kelhost::LogLine> lines;
  // Whole entries are kept rather than just their texts, because source and level are checked too.
  for (kelhost::LogLine& line : Lines()) {
    if (line.function == kEmailFunction)
      lines.push_back(line);
  }
  // Must stop the test on a mismatch, since the two entries are indexed next.
  ASSERT_EQ(lines.size(), 2u);
  const std::string pad(29, ' ');
  // The nested line comes first and is indented by 29 spaces, not 21. The body text shows only its
  // size: "Quarterly figures" is 9 + 1 + 7 = 17 bytes.
  EXPECT_EQ(lines[0].text, "[MQTTClient]-- Recv email/NewEmailNotify outboundIMMessage:\r\n" + pad +
                               "imFormat: text\r\n" + pad + "contentType: text/plain\r\n" + pad +
                               "shortMessageSupported: true\r\n" + pad +
                               "storeSupported: false\r\n" + pad + "receiptRequest: true\r\n" +
                               pad + "bodyText: (17 bytes)\r\n");
  EXPECT_EQ(lines[1].text, kEmailLine);
  for (const auto& line : lines) {
    EXPECT_EQ(line.source, "msg_parsers\\PostrelMsgNotifyParser");
    EXPECT_EQ(line.level, 1);
  }
}

TEST_F(EndpointNotifyTest, EmailWithoutInstantMessageHasNoneAndOneLine) {
  Lines();
  Owned record = ParseContent("email/NewEmailNotify", EmailBody(false));
  auto* email = dynamic_cast<IRcsPostrelMsgNotifyData*>(record.get());
  ASSERT_NE(email, nullptr);
  EXPECT_EQ(email->GetOutboundIMMessage(), nullptr);
  // Comparing the whole list also proves that no line for a nested message was written.
  EXPECT_EQ(LinesOf(kEmailFunction), std::vector<std::string>{kEmailLine});
}

// The setter takes ownership, so the test releases only the e-mail, never the messages it handed
// over.
TEST_F(EndpointNotifyTest, EmailRecordOwnsItsInstantMessage) {
  // The leak checker sees any nested record that is not released with its e-mail.
  PostrelMsgNotifyData* email = new PostrelMsgNotifyData;
  auto* first = new OutboundIMMessageData;
  first->SetBodyText("one");
  email->SetOutboundIMMessage(first);
  // Releasing the old pointer without comparing it first would leave the getter below reading
  // freed memory.
  email->SetOutboundIMMessage(first);  // the same message again is kept, not released
  EXPECT_STREQ(email->GetOutboundIMMessage()->GetBodyText(), "one");
  auto* second = new OutboundIMMessageData;
  second->SetBodyText("two");
  // From here on the first pointer dangles and must not be used.
  email->SetOutboundIMMessage(second);  // the first one is released
  EXPECT_STREQ(email->GetOutboundIMMessage()->GetBodyText(), "two");
  email->Release();

  // Repeats the ownership check for a nested message attached by the parser instead of by hand.
  Owned parsed = ParseContent("email/NewEmailNotify", EmailBody(true));
  ASSERT_TRUE(parsed);
  parsed.reset();
}

// Each call passes a well-formed body for its topic as the starting point.
TEST_F(EndpointNotifyTest, BrokenBodiesGiveNoRecord) {
  ExpectBrokenBodiesRefused("notify/EndpointRegister",
                            Body("EndpointRegister", {I("clientType", 1)}));
  ExpectBrokenBodiesRefused("notify/Unregister", Body("Unregister", {S("link", "l")}));
  ExpectBrokenBodiesRefused("notify/SubscribeService", Body("SubscribeService", {S("event", "e")}));
  ExpectBrokenBodiesRefused("notify/VipStatusChanged", Body("VipStatusChanged", {L("userId", 1)}));
  ExpectBrokenBodiesRefused("email/NewEmailNotify", EmailBody(true));
  // A zero length refuses even a real e-mail's bytes.
  const std::string email = EmailBody(true);
  // Empties the captured log, so the check after the parse speaks for that call alone.
  Lines();
  // Calls the factory directly in order to pass a length that disagrees with the data: the pointer
  // is valid, the size is 0.
  EXPECT_EQ(
      rcs::msg::ContentBufferParserFactory::Shared().Parse("email/NewEmailNotify", email.data(), 0),
      nullptr);
  // The refusal happens without any trace line.
  EXPECT_TRUE(Lines().empty());
  // A VIP status (numbers first) read as an e-mail (texts first): the numbers are kept as
  // unknown fields, as protobuf keeps them; the record holds what fits.
  EXPECT_TRUE(ParseContent("email/NewEmailNotify", Body("VipStatusChanged", {L("userId", 1)})));
}

}  // namespace
