// The two SIP-C send paths against the host's service and client.
#include <gtest/gtest.h>

#include <string>

#include "DocferryTestHost.h"
#include "filetransfer/sipc/SipcSend.h"

namespace {

using kelhost::SipcAnswer;

class SipcSend : public DocferryHost {};

void AddCertificateRequest(CSipcRequest& request) {
  request.AddHeader(new CSipcEventHeader("PGGetCertificate"));
  request.SetBody("<args><group uri=\"sip:PG1@sipc.example.com\"/></args>");
}

TEST_F(SipcSend, WaitingPathSendsTheServiceRequestAndReadsTheAnswer) {
  SipcAnswer answer;
  answer.body = "<results>\xE8\xAF\x81</results>";
  kelhost::QueueSipcAnswer(answer);
  const kel::KelString body = SipcSendAndWait(AddCertificateRequest);
  // The three body bytes E8 AF 81 are UTF-8 for the single character U+8BC1, so this also covers
  // the decoding to wide text.
  EXPECT_EQ(L"<results>\x8BC1</results>", body.str());
  const auto requests = kelhost::TakeSipcRequests();
  ASSERT_EQ(1u, requests.size());
  EXPECT_TRUE(requests[0].waited);
  EXPECT_EQ(
      "S sipc.example.com SIP-C/4.0\r\n"
      "F: sip:100@sipc.example.com\r\n"
      "I: 1\r\n"
      "Q: 1 S\r\n"
      "N: PGGetCertificate\r\n"
      "L: 52\r\n\r\n"
      "<args><group uri=\"sip:PG1@sipc.example.com\"/></args>",
      requests[0].text);
}

struct AnswerCase {
  const char* what;
  SipcAnswer answer;
  // False leaves the host without an answer to give, which differs from an answer with an empty
  // body.
  bool queued;
  const wchar_t* expected;
};

class SipcWaitingAnswers : public DocferryHost, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(SipcWaitingAnswers, YieldTheBodyOnlyFor200) {
  if (GetParam().queued)
    kelhost::QueueSipcAnswer(GetParam().answer);
  EXPECT_EQ(std::wstring(GetParam().expected), SipcSendAndWait(AddCertificateRequest).str())
      << GetParam().what;
}

// With the default length the whole body is returned, as the ok case shows; the other lengths in
// the list disagree with the body.
SipcAnswer Answer(int status,
                  const char* body,
                  int declared = SipcAnswer::kBodyLength,
                  bool fails = false) {
  SipcAnswer a;
  a.status = status;
  a.body = body;
  a.declaredLength = declared;
  a.fails = fails;
  return a;
}

// A declared 3 cuts abcdef to abc and 4000 is held to the three bytes present, but -5 and
// 0x7fffffff yield nothing. So a length that is too long is clipped only up to some limit; past it
// the whole answer is dropped.
INSTANTIATE_TEST_SUITE_P(
    Cases,
    SipcWaitingAnswers,
    ::testing::Values(AnswerCase{"ok", Answer(200, "abc"), true, L"abc"},
                      AnswerCase{"other status", Answer(404, "abc"), true, L""},
                      AnswerCase{"exchange failed",
                                 Answer(200, "abc", SipcAnswer::kBodyLength, true), true, L""},
                      AnswerCase{"no answer", Answer(200, ""), false, L""},
                      AnswerCase{"empty body", Answer(200, ""), true, L""},
                      // A length shorter than the body reads that many bytes.
                      AnswerCase{"short length", Answer(200, "abcdef", 3), true, L"abc"},
                      // A longer length never reads past the body.
                      AnswerCase{"long length", Answer(200, "abc", 4000), true, L"abc"},
                      AnswerCase{"negative length", Answer(200, "abc", -5), true, L""},
                      AnswerCase{"huge length", Answer(200, "abc", 0x7fffffff), true, L""}));

TEST_F(SipcSend, WaitingPathWithoutTheServiceSendsNothing) {
  kelhost::SetServiceAbsent(kKelSipcServiceId, true);
  // An answer is queued on purpose: the empty result must come from the absent service, not from a
  // lack of answers.
  kelhost::QueueSipcAnswer(Answer(200, "abc"));
  EXPECT_TRUE(SipcSendAndWait(AddCertificateRequest).IsEmpty());
  EXPECT_TRUE(kelhost::TakeSipcRequests().empty());
  kelhost::SetServiceAbsent(kKelSipcServiceId, false);
}

TEST_F(SipcSend, HeadersWithLineBreaksAreNeverSent) {
  kelhost::QueueSipcAnswer(Answer(200, "abc"));
  EXPECT_TRUE(SipcSendAndWait([](CSipcRequest& request) {
                request.AddHeader(new CSipcToHeader("sip:1\r\nN: forged"));
              }).IsEmpty());
  // The instant path reports the refusal as 1, the same code as for a missing connection or
  // client.
  EXPECT_EQ(1, SipcSendInstant("IN", [](CSipcRequest& request) {
              request.AddHeader(new CSipcEventHeader("a\nb"));
            }));
  EXPECT_TRUE(kelhost::TakeSipcRequests().empty());
}

TEST_F(SipcSend, InstantPathSendsOverTheConnectionAndPassesTheAnswerOn) {
  kelhost::SetSipcClientAnswer(0);
  EXPECT_EQ(0, SipcSendInstant("IN", [](CSipcRequest& request) {
              request.AddHeader(new CSipcToHeader("sip:200@sipc.example.com"));
              request.AddHeader(new CSipcEventHeader("PGShareFile"));
              request.SetBody("x");
            }));
  kelhost::SetSipcClientAnswer(7);
  EXPECT_EQ(7, SipcSendInstant("S", nullptr));
  const auto requests = kelhost::TakeSipcRequests();
  ASSERT_EQ(2u, requests.size());
  EXPECT_FALSE(requests[0].waited);
  EXPECT_EQ(5, requests[0].handle);
  EXPECT_EQ(
      "IN sipc.example.com SIP-C/4.0\r\n"
      "F: sip:100@sipc.example.com\r\n"
      "I: 1\r\n"
      "Q: 1 IN\r\n"
      "T: sip:200@sipc.example.com\r\n"
      "N: PGShareFile\r\n"
      "L: 1\r\n\r\nx",
      requests[0].text);
  EXPECT_EQ("S sipc.example.com SIP-C/4.0\r\nF: sip:100@sipc.example.com\r\nI: 2\r\nQ: 1 S\r\n\r\n",
            requests[1].text);
}

TEST_F(SipcSend, InstantPathWithoutConnectionOrClientSendsNothing) {
  // Handle 0 counts as no connection.
  kelhost::SetRuntimeSetting("sipcHandle", "0");
  EXPECT_EQ(1, SipcSendInstant("IN", nullptr));
  kelhost::SetRuntimeSetting("sipcHandle", "5");
  kelhost::SetSipcClientAbsent(true);
  EXPECT_EQ(1, SipcSendInstant("IN", nullptr));
  kelhost::SetSipcClientAbsent(false);
  EXPECT_TRUE(kelhost::TakeSipcRequests().empty());
  // Sending works once both are back, which shows the two failures above came from the setting and
  // the client alone.
  EXPECT_EQ(0, SipcSendInstant("IN", nullptr));
  EXPECT_EQ(1u, kelhost::TakeSipcRequests().size());
}

}  // namespace
