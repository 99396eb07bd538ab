// Send jobs as the host's mass-message view makes them: fixed fields cut to their size,
// the body's parts in order with the addresses set on them, and the rebuilt part texts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/hostui/control/BulksendJobControl.h"

namespace {

// Builds mass-message send jobs from plain specs and checks what a reader of the job sees. One
// test covers the flat fields, where overlong texts are cut and attachments and receivers are
// carried over; the other covers a job with a body, whose parts have text templates that are
// filled in from the addresses set on them. ReadBulksendBody then returns the parts as values to
// compare.
TEST(SendJobTest, MakesTheJobWithItsFieldsCutToTheirSize) {
  kelhost::BulksendJobSpec spec;
  spec.peer = std::string(200, 'p');
  spec.uuid = "uuid-1";
  spec.contentType = "text/htmlfragment; charset=utf-8; with-a-long-parameter-list";
  spec.sendAsSms = 1;
  spec.sendTime = 1767225600;
  spec.bodyText = "<Font>你好</Font>";
  spec.attachments = {{"/tmp/a.jpg", "a.jpg", 2, 0}, {"/tmp/b.amr", "b.amr", 5, 3}};
  spec.receivers = {"tel:+8613900000001", "tel:+8613900000002"};
  const kelhost::BulksendSendJobPtr job = kelhost::MakeBulksendSendJob(spec);
  ASSERT_NE(job, nullptr);
  EXPECT_EQ(std::string(job->peer), std::string(127, 'p'));
  EXPECT_STREQ(job->uuid, "uuid-1");
  // The type has 60 characters and 51 are kept, so it ends in "with-a-long-param"; the peer above
  // goes from 200 to 127 in the same way.
  EXPECT_EQ(std::strlen(job->contentType), 51u);
  EXPECT_EQ(std::string(job->contentType), spec.contentType.substr(0, 51));
  EXPECT_EQ(job->sendAsSms, 1);
  EXPECT_EQ(job->sendTime, 1767225600);
  // Without withBody the job has no body object, and the text is carried in bodyText alone.
  EXPECT_EQ(job->body, nullptr);
  EXPECT_EQ(job->bodyText.ToUTF8(), "<Font>你好</Font>");
  EXPECT_EQ(job->state, kSendJobWaiting);
  EXPECT_EQ(job->receivers, spec.receivers);
  ASSERT_EQ(job->attachments.size(), 2u);
  EXPECT_EQ(job->attachments.front().key.ToUTF8(), "/tmp/a.jpg");
  EXPECT_EQ(job->attachments.front().name.ToUTF8(), "a.jpg");
  EXPECT_EQ(job->attachments.front().kind, 2);
  EXPECT_EQ(job->attachments.back().status, 3);
}

TEST(SendJobTest, TheBodyAnswersItsPartsAndTheAddressesSetOnThem) {
  kelhost::BulksendJobSpec spec;
  spec.uuid = "uuid-2";
  spec.withBody = true;
  spec.format = "<Font>%s</Font>";
  // Each part gives its kind, key, text template, file name, name and second key, in that order,
  // as the getters below confirm.
  spec.parts = {
      {0, "", "看图", "", "", ""},
      {2, "/tmp/p.jpg", "<IMG src='{address}' big='{secondAddress}'/>", "p.jpg", "p", "/tmp/o.jpg"},
      {1, "/tmp/f.pdf", "<FILE href='{fileAddress}'/>", "f.pdf", "f", ""},
  };
  const kelhost::BulksendSendJobPtr job = kelhost::MakeBulksendSendJob(spec);
  // A plain pointer taken from the job; it is used only while the job is in scope.
  IKelMsgBody* body = job->body;
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->GetFormat().ToUTF8(), "<Font>%s</Font>");
  ASSERT_EQ(body->GetPartCount(), 3);
  // Indexes run from 0 to 2 here; one below or one above answers null.
  EXPECT_EQ(body->GetPart(-1), nullptr);
  EXPECT_EQ(body->GetPart(3), nullptr);
  IKelMsgBodyPart* picture = body->GetPart(1);
  EXPECT_EQ(picture->GetKind(), 2);
  EXPECT_EQ(picture->GetKey().ToUTF8(), "/tmp/p.jpg");
  EXPECT_EQ(picture->GetSecondKey().ToUTF8(), "/tmp/o.jpg");
  EXPECT_EQ(picture->GetFileName().ToUTF8(), "p.jpg");
  EXPECT_EQ(picture->GetName().ToUTF8(), "p");
  // An address that is not set yet fills its placeholder with nothing, so no braces are left in
  // the text.
  EXPECT_EQ(picture->GetText().ToUTF8(), "<IMG src='' big=''/>");
  picture->SetAddress(kel::KelString::FromUTF8("https://files/p"));
  picture->SetSecondAddress(kel::KelString::FromUTF8("https://files/o"));
  body->GetPart(2)->SetFileAddress(kel::KelString::FromUTF8("https://files/f"));

  // Read after the setters, because the texts are rebuilt from the addresses the parts hold at
  // that time.
  const auto parts = kelhost::ReadBulksendBody(body);
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts[0].text, "看图");
  EXPECT_EQ(parts[0].address, "");
  EXPECT_EQ(parts[1].text, "<IMG src='https://files/p' big='https://files/o'/>");
  EXPECT_EQ(parts[1].address, "https://files/p");
  EXPECT_EQ(parts[1].secondAddress, "https://files/o");
  // Each address is kept apart: the picture was given the first two, so its file address stays
  // empty, and the file part has only that one.
  EXPECT_EQ(parts[1].fileAddress, "");
  EXPECT_EQ(parts[2].text, "<FILE href='https://files/f'/>");
  EXPECT_EQ(parts[2].fileAddress, "https://files/f");
  // A job without a body can be read too: null gives an empty list.
  EXPECT_TRUE(kelhost::ReadBulksendBody(nullptr).empty());
  kelhost::DeleteBulksendSendJob(nullptr);  // nothing
}

}  // namespace
