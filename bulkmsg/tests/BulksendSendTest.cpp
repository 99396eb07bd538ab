// The send road of the mass-message biz against the host stand-ins: jobs queued by the
// view, their attachment uploads through the command service, the body rebuilt from its
// parts, batches handed to a recording messaging client, the answers as the view's 552
// with the history record and the statistics event of a success, and the SMS delivery
// reports with their details.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "BulksendTestKit.h"
#include "bulkmsg/BulksendBiz.h"
#include "bulkmsg/BulksendUI.h"
#include "data/KelHistoryData.h"
#include "framework/IKelFramework.h"
#include "messaging/content/public/IRcsSendSmsMdnData.h"
#include "messaging/transport/public/SendMessageInfo.h"
#include "platform/host/control/HistoryControl.h"
#include "platform/host/control/HostControl.h"
#include "platform/host/control/ServiceControl.h"
#include "platform/hostui/control/BulksendJobControl.h"
#include "platform/hostui/control/BulksendViewControl.h"
#include "platform/testkit/HostUiFixture.h"
#include "platform/winuser/testing/TestPictures.h"
#include "toolkit/IKelMqttCallback.h"
#include "toolkit/UserPath.h"
#include "win32/GdiPlus.h"

namespace {

using kelhost::BulksendAttachmentSpec;
using kelhost::BulksendJobSpec;
using kelhost::BulksendPartSpec;
using kelhost::BulksendViewRecord;

// The numbers under which the host registers the command service and the history data. The tests
// use them to take the service away and to fetch the history, so they must stay equal to the ids
// the biz looks up.
constexpr int kCommandService = 18;
constexpr int kHistoryData = 106;
// Start tag only: a test appends its text and "</Font>". The attribute values matter too, because
// the template test uses "10.5" and the face name as message text to show that the start tag stays
// untouched.
constexpr char kFont[] = "<Font Face='微软雅黑' Color='-16777216' Size='10.5'>";

CBulksendBiz* Biz() {
  return CBulksendBiz::Instance();
}
CBulksendUI* Ui() {
  return CBulksendUI::Instance();
}

// One batch the biz handed to the messaging client, with what the client took over.
struct SentBatch {
  std::string uuid;
  std::string peer;
  std::string text;
  std::string extra;
  // The job's sendAsSms value as the biz passed it on, so 2 arrives here as 2 even though the
  // message type treats it like 0.
  int kind = 0;
  // Owned from the moment of the send, like the callback below: both arrive as raw pointers and
  // are deleted when the batch leaves `sent`.
  std::unique_ptr<rcs::msg::SendMessageInfo> info;
  std::unique_ptr<IKelMqttCallback> callback;
};

// A messaging client that keeps every message and callback it is handed (queue 2) and
// answers them when the test says so, on queue 2 as the real client does.
class SendRecorder : public bulksendtest::RecordingMqttClient {
 public:
  bool SendMessageW(KelSendMessageArgs* args, IKelMqttCallback* callback) override {
    SentBatch batch;
    batch.uuid = args->uuid;
    batch.peer = args->peer;
    batch.text = args->text;
    batch.extra = args->extra;
    batch.kind = args->kind;
    // Taking over the raw pointers keeps content and callback alive after the biz has returned, so
    // a test can inspect the batch and answer it much later.
    batch.info.reset(args->info);
    batch.callback.reset(callback);
    sent.push_back(std::move(batch));
    return false;
  }

  // Answers batch `index` with `code` and `reason`, echoing what the batch carried.
  void Answer(size_t index, int code, const std::string& reason = std::string()) {
    // The lambda captures locals by reference, which relies on RunOnQueue returning only after it
    // has run. The wait that follows lets the work started by the answer reach the view, the
    // history and the statistics before the test looks.
    kelhost::RunOnQueue(2, [&] {
      SentBatch& batch = sent.at(index);
      rcs::msg::SendMessageAck ack;
      ack.code = code;
      ack.reason = reason;
      ack.uuid = batch.uuid;
      ack.peer = batch.peer;
      ack.text = batch.text;
      ack.extra = batch.extra;
      ack.kind = batch.kind;
      // Only a success gets a message id, made distinct per batch: batch 2 answered with 200
      // carries 7002, answered with 486 it carries 0.
      ack.msgId = code == 200 ? 7000 + static_cast<int64_t>(index) : 0;
      ack.contentType = batch.info->content.contentType;
      // The callback is called but not released, so the same batch can be answered again; the SMS
      // test depends on that.
      EXPECT_TRUE(batch.callback->OnResult(&ack));
    });
    kelhost::WaitIdle();
  }

  std::vector<SentBatch> sent;  // queue 2 while the biz sends; the test reads after
};

// Failed jobs stay with the biz (a process singleton) for good, as the view's contract
// has it: the jobs of these tests live as long as the process, and their uuids and
// attachment keys are unique in it, so no test meets another's job.
BulksendSendJob* NewJob(const BulksendJobSpec& spec) {
  // The vector owns the jobs and grows, but growth moves only the smart pointers, so every raw
  // pointer handed out earlier stays valid.
  static std::vector<kelhost::BulksendSendJobPtr> kept;
  kept.push_back(kelhost::MakeBulksendSendJob(spec));
  return kept.back().get();
}
// Appends a process-wide counter, so two calls with "k" might give "k.4" and "k.5". A test that
// needs the same uuid or key twice must keep the first result or reuse the spec instead of calling
// this again.
std::string Unique(const std::string& base) {
  static int counter = 0;
  return base + "." + std::to_string(++counter);
}
std::string Id(const BulksendSendJob* job) {
  // The uuid is a fixed array, so the length is bounded by its size: a uuid that fills it without
  // a terminator is still read within its bounds.
  return std::string(job->uuid, strnlen(job->uuid, sizeof(job->uuid)));
}

// Builds predictable receivers in rising order: index 0 is "uid:30000;tel=+8613910000000", index 1
// ends in 10000001. `from` shifts the start, so calls with ranges that do not overlap give
// distinct receivers.
std::vector<std::string> Receivers(size_t count, size_t from = 0) {
  std::vector<std::string> out;
  for (size_t i = from; i < from + count; ++i)
    out.push_back("uid:" + std::to_string(30000 + i) + ";tel=+86139" +
                  std::to_string(10000000 + i));
  return out;
}

class BulksendSendTest : public kelhost::HostUiFixture {
 protected:
  void SetUp() override {
    HostUiFixture::SetUp();
    // A fatal assertion in the base set-up returns only from that function. Without this check the
    // steps below would run on a host that was not set up.
    if (HasFatalFailure())
      return;
    kelhost::RegisterPublisher("Bulksend", Biz(), Ui());
    // Slot 3 is where the biz finds its messaging client; the recorder put there sees every batch.
    // The bad-input test later sets the same slot to null.
    ASSERT_TRUE(Biz()->Framework()->GetComponentRegistry()->RegisterComponent(3, &client_));
    kelhost::RunOnQueue(1, [] {
      ASSERT_NE(Ui()->CreatePanel(kelhost::HostMainPlatformInfo().contentRoot), nullptr);
    });
    kelhost::WaitIdle();
    // Creating the panel already causes commands and records. Emptying every recorder here lets
    // the tests compare exact counts, such as one 552 or two history records.
    Commands();
    kelhost::TakeServiceCommands();
    kelhost::TakeAttachmentUploads();
    kelhost::TakeSentMassMessages();
    kelhost::TakeMetricboxEvents();
    kelhost::TakeLogLines();
  }
  void TearDown() override {
    // The teardown runs against the order of SetUp: the panel goes first on its own queue, the
    // publisher last. The waits in between let work already posted finish while the biz is still
    // registered.
    kelhost::RunOnQueue(1, [] { Ui()->DestroyPanel(); });
    kelhost::WaitIdle();
    Biz()->ClearAccountState();
    kelhost::WaitIdle();
    kelhost::UnregisterPublisher("Bulksend");
    HostUiFixture::TearDown();
  }

  // The view hands the job over (queue 1); the biz takes it on the worker.
  void Queue(BulksendSendJob* job) {
    // The wait is what makes `client_.sent` readable afterwards: the batches are written on queue
    // 2, and reading them earlier would race with the biz.
    kelhost::RunOnQueue(1, [job] { Ui()->SendChatMessage(KelSendChatMessageArgs{job}); });
    kelhost::WaitIdle();
  }
  // The host reports an upload's end (the worker).
  void Uploaded(const std::string& key, int status, const std::string& address) {
    KelAttachmentUploadResult result;
    result.key = kel::KelString::FromUTF8(key.c_str());
    result.address = kel::KelString::FromUTF8(address.c_str());
    result.status = status;
    // The callback takes a pointer to the result pointer. Both live on this stack frame, which is
    // enough because the queued call has ended before the function goes on.
    KelAttachmentUploadResult* pointer = &result;
    kelhost::RunOnQueue(2, [&] { Biz()->OnAttachmentUploaded(&pointer); });
    kelhost::WaitIdle();
  }
  // The view commands since the last call, without the panel's view request.
  static std::vector<BulksendViewRecord> Commands() {
    std::vector<BulksendViewRecord> out;
    // Taking the records also empties the recorder. That is why tests call this as a bare
    // statement to drop what earlier steps produced.
    for (BulksendViewRecord& r : kelhost::TakeBulksendViewRecords()) {
      if (r.command != kBulksendGetView)
        out.push_back(std::move(r));
    }
    return out;
  }
  // A list of the store with `count` members.
  static void AddList(const std::string& id, size_t count) {
    MassInfo list;
    list.id = kel::KelString::FromUTF8(id.c_str());
    for (size_t i = 0; i < count; ++i) {
      // Member 1 becomes "name1", "uid1", "13900000001". The numbers have eleven digits only for
      // counts up to ten, since the index is appended and not padded.
      const std::string n = std::to_string(i);
      list.members.push_back({"name" + n, "uid" + n, "1390000000" + n, ""});
    }
    Biz()->GetListStore()->Insert(list);
  }

  SendRecorder client_;
};

BulksendJobSpec TextJob(const std::string& uuid, size_t receivers) {
  // The plain case the other specs start from: no attachments and no body object, so the job can
  // be sent at once and its text goes out as given. The uuid is made unique here, once per spec.
  BulksendJobSpec spec;
  spec.peer = "list-1";
  spec.uuid = Unique(uuid);
  spec.contentType = "text/plain";
  spec.bodyText = std::string(kFont) + "hello</Font>";
  spec.receivers = Receivers(receivers);
  return spec;
}

// ---- Batches ----

TEST_F(BulksendSendTest, ReceiversGoOutInBatchesOfAtMostTwoHundredWithOneUuid) {
  struct Case {
    size_t receivers;
    std::vector<size_t> batches;
  };
  // Covers both sides of the limit: 200 still fits one batch and leaves no empty second one, 201
  // spills a single receiver, 450 splits into 200, 200 and 50. No receivers means no batch at all,
  // not an empty one.
  const std::vector<Case> cases = {{1, {1}},        {199, {199}},          {200, {200}},
                                   {201, {200, 1}}, {450, {200, 200, 50}}, {0, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.receivers);
    // The recorder lives for the whole test, so the batches of the previous case must go before
    // the count is compared.
    client_.sent.clear();
    BulksendSendJob* job = NewJob(TextJob("u-" + std::to_string(c.receivers), c.receivers));
    Queue(job);
    ASSERT_EQ(client_.sent.size(), c.batches.size());
    const std::vector<std::string> all = Receivers(c.receivers);
    // Runs on across the batches instead of starting over in each: for 201 receivers the second
    // batch must begin with all[200]. This catches a receiver that is skipped, repeated or out of
    // order at a boundary.
    size_t next = 0;
    for (size_t i = 0; i < c.batches.size(); ++i) {
      const SentBatch& b = client_.sent[i];
      EXPECT_EQ(b.uuid, job->uuid);
      EXPECT_EQ(b.peer, "list-1");
      // The same text travels twice, beside the message and inside its content; both copies are
      // compared with the job's body.
      EXPECT_EQ(b.text, job->bodyText.ToUTF8());
      EXPECT_EQ(b.extra, "");
      EXPECT_EQ(b.kind, 0);
      ASSERT_NE(b.info, nullptr);
      EXPECT_EQ(b.info->messageType, 9);
      EXPECT_EQ(b.info->topic, "SF");
      EXPECT_EQ(b.info->peerUri, "list-1");
      EXPECT_EQ(b.info->content.uuid, job->uuid);
      EXPECT_EQ(b.info->content.contentType, "text/plain");
      EXPECT_EQ(b.info->content.body.ToString(), job->bodyText.ToUTF8());
      EXPECT_TRUE(b.info->content.summary.IsEmpty());
      ASSERT_EQ(b.info->receivers.size(), c.batches[i]);
      for (const std::string& r : b.info->receivers)
        EXPECT_EQ(r, all[next++]);
    }
    EXPECT_EQ(next, c.receivers) << "every receiver once, in order";
  }
}

TEST_F(BulksendSendTest, TypeAndFontTemplateFollowSmsAndTheExactContentType) {
  struct Case {
    const char* contentType;
    int sendAsSms;
    std::string body;
    int type;
    const char* pctext;  // null: no extension
  };
  const std::string font = std::string(kFont) + "hi</Font>";
  const std::string templ = std::string(kFont) + "%s</Font>";
  // Two independent rules are crossed here. Only sendAsSms 1 turns type 9 into 16; 0 and 2 keep 9.
  // The template is added only for the exact strings "text/plain" and "text/htmlfragment", so
  // another case or a charset suffix loses it, and only if the body yields a template, which "hi"
  // and "<b>hi</b>" do not.
  const std::vector<Case> cases = {
      {"text/plain", 0, font, 9, templ.c_str()},
      {"text/htmlfragment", 0, font, 9, templ.c_str()},
      {"text/plain", 1, font, 16, templ.c_str()},
      {"text/plain;charset=UTF-8", 0, font, 9, nullptr},
      {"Text/Plain", 0, font, 9, nullptr},
      {"image/jpeg", 0, font, 9, nullptr},
      {"text/plain", 0, "hi", 9, nullptr},
      {"text/plain", 0, "<b>hi</b>", 9, nullptr},
      {"text/plain", 2, font, 9, templ.c_str()},
      // An empty body goes out as it is, without a template.
      {"text/plain", 0, "", 9, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.contentType) + " sms " + std::to_string(c.sendAsSms) + " " + c.body);
    client_.sent.clear();
    BulksendJobSpec spec = TextJob("t-1", 3);
    spec.contentType = c.contentType;
    spec.sendAsSms = c.sendAsSms;
    spec.bodyText = c.body;
    BulksendSendJob* job = NewJob(spec);
    Queue(job);
    ASSERT_EQ(client_.sent.size(), 1u);
    const SentBatch& b = client_.sent[0];
    EXPECT_EQ(b.info->messageType, c.type);
    EXPECT_EQ(b.kind, c.sendAsSms);
    EXPECT_EQ(b.info->content.contentType, c.contentType);
    auto pctext = b.info->content.extensions.find("PCTEXT");
    if (c.pctext) {
      ASSERT_NE(pctext, b.info->content.extensions.end());
      EXPECT_EQ(pctext->second.ToString(), c.pctext);
      // PCTEXT must be the only extension, so an additional one would fail here as well as a
      // missing one.
      EXPECT_EQ(b.info->content.extensions.size(), 1u);
    } else {
      EXPECT_TRUE(b.info->content.extensions.empty());
    }
  }
}

TEST_F(BulksendSendTest, TheFontTemplateReplacesOnlyTheFontElementsText) {
  struct Case {
    std::string body;
    std::string plain;
    std::string templ;  // empty: none
  };
  const std::string f = kFont;
  // A template needs the element's text to stand in the body in one piece. "a &amp; b" reads as "a
  // & b" and "x<br/>y" as "xy"; neither is found literally, so there is none. Text nested in the
  // Font element is fine, but a Font inside another element, or one left open, gives none. An
  // empty Font still gets its "%s".
  const std::vector<Case> cases = {
      {f + "hello</Font>", "hello", f + "%s</Font>"},
      // The text also stands in the start tag: only the element's text is replaced.
      {f + "10.5</Font>", "10.5", f + "%s</Font>"},
      {f + "微软雅黑</Font>", "微软雅黑", f + "%s</Font>"},
      {"<Font Face=\"a>b\">a</Font>", "a", "<Font Face=\"a>b\">%s</Font>"},
      {f + "a &amp; b</Font>", "a & b", ""},
      {f + "x<br/>y</Font>", "xy", ""},
      {f + "<b>hi</b></Font>", "hi", f + "<b>%s</b></Font>"},
      {f + "</Font>", "", f + "%s</Font>"},
      {"<b>" + f + "hi</Font></b>", "hi", ""},
      {"plain text", "plain text", ""},
      {"", "", ""},
      {f + "unclosed", "unclosed", ""},
      {"<font>lower</font>", "lower", "<font>%s</font>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    kel::KelString plain;
    kel::KelString templ;
    kelhost::RunOnQueue(2, [&] {
      const kel::KelString body = kel::KelString::FromUTF8(c.body.c_str());
      // Both functions are called directly, without a job, but on the worker queue where the biz
      // does its sending.
      plain = Biz()->GetPlainText(body);
      templ = Biz()->MakeFontTemplate(body);
    });
    EXPECT_EQ(plain.ToUTF8(), c.plain);
    EXPECT_EQ(templ.ToUTF8(), c.templ);
  }
}

// ---- Uploads ----

// A job whose body has a text part and a file part; its one attachment is the file.
BulksendJobSpec FileJob(const std::string& uuid) {
  BulksendJobSpec spec = TextJob(uuid, 2);
  // The key ties three things together: the attachment that is uploaded, the result the host
  // reports for it, and the part that receives the address. It has to be the same string in all of
  // them.
  const std::string key = Unique("/tmp/a.doc");
  spec.peer = "list-up";
  spec.contentType = "text/htmlfragment";
  spec.withBody = true;
  // Must never be seen in a batch. With a body object present the text is rebuilt from the parts
  // and the format, so "stale" going out would mean the rebuild was left out.
  spec.bodyText = "stale";
  spec.format = std::string(kFont) + "%s</Font>";
  // A part is given as kind, key, text, file name, name and second key. The file part's
  // "{fileAddress}" is filled in when its upload ends.
  spec.parts = {
      {0, "", "see ", "", "", ""},
      {1, key, "<File Url='{fileAddress}'/>", "a.doc", "a", ""},
  };
  spec.attachments = {{key, "a.doc", 4, 0}};
  return spec;
}
std::string Key(const BulksendJobSpec& spec, size_t index = 0) {
  return spec.attachments.at(index).key;
}

// Walks one job through waiting, upload and outcome. The statuses 200 and 0 both count as success;
// 404 and -1 stand for the failures above and below them.
TEST_F(BulksendSendTest, EachAttachmentIsUploadedThroughCommandEightAndTheStatusDecides) {
  struct Case {
    int status;
    bool sent;
  };
  for (const Case& c : std::vector<Case>{{200, true}, {0, true}, {404, false}, {-1, false}}) {
    SCOPED_TRACE(c.status);
    client_.sent.clear();
    const BulksendJobSpec spec = FileJob("up");
    BulksendSendJob* job = NewJob(spec);
    Queue(job);
    EXPECT_TRUE(client_.sent.empty()) << "the job waits for its upload";
    const std::vector<kelhost::AttachmentUploadRecord> uploads = kelhost::TakeAttachmentUploads();
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].source, 7);
    EXPECT_EQ(uploads[0].peer, "list-up");
    EXPECT_EQ(uploads[0].key, Key(spec));
    EXPECT_EQ(uploads[0].kind, 4);
    EXPECT_EQ(uploads[0].name, "a.doc");
    EXPECT_EQ(uploads[0].option, 1);
    // Built with an explicit length because the sixteen bytes are all zero; a plain string literal
    // would compare as empty.
    EXPECT_EQ(uploads[0].reserved, std::string(16, '\0'));
    EXPECT_EQ(uploads[0].reserved2, 0);
    const std::vector<kelhost::ServiceCommandRecord> commands = kelhost::TakeServiceCommands();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].command, 8);
    // Drops the lines written while the job was queued, so that the search below finds only what
    // the upload result logged.
    kelhost::TakeLogLines();

    Uploaded(Key(spec), c.status, "http://files/a");
    if (c.sent) {
      ASSERT_EQ(client_.sent.size(), 1u);
      EXPECT_EQ(job->state, kSendJobUploaded);
      // A finished attachment is removed from the job, and an empty list is the sign that nothing
      // is left to wait for.
      EXPECT_TRUE(job->attachments.empty());
      EXPECT_EQ(client_.sent[0].info->content.body.ToString(),
                std::string(kFont) + "see <File Url='http://files/a'/></Font>");
      EXPECT_TRUE(Commands().empty());
    } else {
      EXPECT_TRUE(client_.sent.empty());
      EXPECT_EQ(job->state, kSendJobFailed);
      ASSERT_EQ(job->attachments.size(), 1u);
      // A failed attachment stays in the list, marked 3. It keeps the job from counting as
      // complete and is what a later retry uploads again.
      EXPECT_EQ(job->attachments.front().status, 3);
      const std::vector<BulksendViewRecord> shown = Commands();
      ASSERT_EQ(shown.size(), 1u);
      EXPECT_EQ(shown[0].command, 552);
      EXPECT_EQ(shown[0].id, Id(job));
      // The view is told 499 for every failed upload; the host's own status, 404 or -1 here, is
      // not passed on.
      EXPECT_EQ(shown[0].code, 499);
      EXPECT_EQ(shown[0].value, 0);
      EXPECT_EQ(shown[0].text, "");
      bool logged = false;
      // The other log lines do not matter, so the loop picks the one by function name and the flag
      // proves it was written. Its "status:2" is the same for 404 and -1, and "filecount:1" fits
      // the one attachment still held.
      for (const kelhost::LogLine& line : kelhost::TakeLogLines()) {
        if (line.function == "CBulksendBiz::UploadMsgAttachmentsResult") {
          EXPECT_EQ(line.level, 1);
          EXPECT_EQ(line.source, "biz\\bulksend_biz");
          EXPECT_EQ(line.text, "don't know err: " + Id(job) + ", status:2, filecount:1");
          logged = true;
        }
      }
      EXPECT_TRUE(logged);
    }
  }
}

TEST_F(BulksendSendTest, TwoAttachmentsSendOnlyAfterBothAndAFailedJobNeverSends) {
  BulksendJobSpec spec = FileJob("two");
  const std::string audio = Unique("/tmp/b.amr");
  // The second part is of kind 5 and takes its address through "{secondAddress}", so the rebuilt
  // text shows that each upload reached its own part.
  spec.parts.push_back({5, audio, "<Audio Url='{secondAddress}'/>", "b.amr", "b", ""});
  spec.attachments.push_back({audio, "b.amr", 5, 0});
  BulksendSendJob* ok = NewJob(spec);
  BulksendJobSpec failingSpec = FileJob("two-failing");
  // This attachment has no part that shows it. It is uploaded all the same, and its result is
  // handled like any other.
  failingSpec.attachments.push_back({Unique("/tmp/d.doc"), "d.doc", 4, 0});
  BulksendSendJob* failing = NewJob(failingSpec);
  Queue(ok);
  Queue(failing);
  EXPECT_EQ(kelhost::TakeAttachmentUploads().size(), 4u);

  Uploaded(Key(spec), 200, "http://files/a");
  EXPECT_TRUE(client_.sent.empty());
  // The failure of one job falls between the two results of the other, which shows that the jobs
  // do not disturb each other: the first still sends, and only the second is reported to the view.
  Uploaded(Key(failingSpec), 500, "");
  Uploaded(audio, 0, "http://files/b");
  ASSERT_EQ(client_.sent.size(), 1u);
  EXPECT_EQ(client_.sent[0].uuid, Id(ok));
  EXPECT_EQ(client_.sent[0].text, std::string(kFont) +
                                      "see <File Url='http://files/a'/><Audio "
                                      "Url='http://files/b'/></Font>");
  std::vector<BulksendViewRecord> shown = Commands();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].id, Id(failing));
  EXPECT_EQ(shown[0].code, 499);

  // The failed job's other upload ends well: its list shrinks, nothing is sent or told.
  Uploaded(Key(failingSpec, 1), 200, "http://files/d");
  EXPECT_EQ(client_.sent.size(), 1u);
  EXPECT_TRUE(Commands().empty());
  ASSERT_EQ(failing->attachments.size(), 1u);
  EXPECT_EQ(failing->attachments.front().key.ToUTF8(), Key(failingSpec));
  EXPECT_EQ(failing->state, kSendJobFailed);
}

TEST_F(BulksendSendTest, AFailedUploadIsToldEvenWithoutABodyObject) {
  BulksendJobSpec spec = TextJob("no-body", 2);
  // TextJob leaves the body object out, so the failure has to be reported from the job alone,
  // without reading any parts.
  spec.attachments = {{Unique("/tmp/x.jpg"), "x.jpg", 2, 0}};
  BulksendSendJob* job = NewJob(spec);
  ASSERT_EQ(job->body, nullptr);
  Queue(job);
  Uploaded(Key(spec), 413, "");
  const std::vector<BulksendViewRecord> shown = Commands();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].command, 552);
  EXPECT_EQ(shown[0].id, Id(job));
  EXPECT_EQ(shown[0].code, 499);
}

TEST_F(BulksendSendTest, AJobQueuedAgainAfterAFailedUploadUploadsAnewAndSends) {
  // Built once and used for both jobs below, so they share the uuid and the attachment key. That
  // is what makes the second one a repeat of the first.
  const BulksendJobSpec spec = FileJob("again");
  BulksendSendJob* job = NewJob(spec);
  Queue(job);
  Uploaded(Key(spec), 503, "");
  ASSERT_EQ(job->state, kSendJobFailed);
  Commands();
  kelhost::TakeAttachmentUploads();

  // The view hands a new record of the same message: the held job is the one used.
  BulksendSendJob* copy = NewJob(spec);
  Queue(copy);
  const std::vector<kelhost::AttachmentUploadRecord> uploads = kelhost::TakeAttachmentUploads();
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(uploads[0].key, Key(spec));
  // Queuing again puts the failed job back to waiting. Without that the coming success would be
  // treated like the late result of a failed job, and nothing would be sent.
  EXPECT_EQ(job->state, kSendJobWaiting);
  Uploaded(Key(spec), 200, "http://files/a2");
  ASSERT_EQ(client_.sent.size(), 1u);
  EXPECT_EQ(client_.sent[0].uuid, Id(job));
  EXPECT_TRUE(job->attachments.empty());
  EXPECT_EQ(copy->attachments.size(), 1u) << "the second record was not used";
  EXPECT_TRUE(Commands().empty());
}

TEST_F(BulksendSendTest, UploadedAddressesGoToThePartsThatCarryTheKey) {
  BulksendJobSpec spec = FileJob("addr");
  const std::string k = Unique("k");
  // One key is carried by five parts, each with all three placeholders, so the results show which
  // one a kind fills: 1 the file address, 2 the plain address, 5 the second address, 6 none. A
  // placeholder without a value becomes empty and does not stay in the text.
  spec.parts = {
      {1, k, "F[{fileAddress}|{address}|{secondAddress}]", "f", "f", ""},
      {5, k, "A[{fileAddress}|{address}|{secondAddress}]", "a", "a", ""},
      {2, "other", "P[{fileAddress}|{address}|{secondAddress}]", "p.gif", "p", k},
      {6, k, "V[{fileAddress}|{address}|{secondAddress}]", "v", "v", ""},
      {2, k, "Q[{fileAddress}|{address}|{secondAddress}]", "q.gif", "q", ""},
  };
  spec.format = "";
  spec.attachments = {{k, "k", 2, 0}};
  BulksendSendJob* job = NewJob(spec);
  Queue(job);
  Uploaded(k, 200, "ADDR");
  // Read back from the job itself: the upload result rewrites the texts inside the body object,
  // and the batch text below is then their concatenation, because the format is empty.
  const std::vector<kelhost::BulksendPartRecord> parts = kelhost::ReadBulksendBody(job->body);
  ASSERT_EQ(parts.size(), 5u);
  EXPECT_EQ(parts[0].text, "F[ADDR||]");
  EXPECT_EQ(parts[1].text, "A[||ADDR]");
  EXPECT_EQ(parts[2].text, "P[||ADDR]") << "the second key takes the second address";
  EXPECT_EQ(parts[3].text, "V[||]") << "a video part has no address set here";
  EXPECT_EQ(parts[4].text, "Q[|ADDR|]");
  ASSERT_EQ(client_.sent.size(), 1u);
  EXPECT_EQ(client_.sent[0].text, "F[ADDR||]A[||ADDR]P[||ADDR]V[||]Q[|ADDR|]");
}

// Writes a picture of the size as a PNG file.
void WritePicture(const std::string& path, int width, int height) {
  kel::win32::testing::TestPicture picture(width, height);
  // The stream is a temporary, closed at the end of the statement, so the file is complete on disk
  // before the biz opens it. The bytes are PNG whatever extension the path has.
  std::ofstream(path, std::ios::binary) << kel::win32::testing::EncodePng(picture);
}

TEST_F(BulksendSendTest, AnUploadedPictureGetsItsAddressAndAThumbnailButAGifNone) {
  // The parts below name only the file, not a directory; the pictures are laid in the user's temp
  // folder for the biz to find them there.
  const std::string temp = kel::KelString(GetUserDataPath()).ToUTF8() + "temp/";
  std::filesystem::create_directories(temp);
  const std::string picture = Unique("pic") + ".png";
  const std::string gif = Unique("anim") + ".gif";
  WritePicture(temp + picture, 360, 240);
  // Same PNG bytes and size as the picture, only under a .gif name. The missing thumbnail at the
  // end therefore follows from the name and not from the content.
  WritePicture(temp + gif, 360, 240);
  const std::string pictureName = Unique("pic-name");
  const std::string gifName = Unique("gif-name");

  BulksendJobSpec spec = FileJob("picture");
  const std::string keyP = Unique("/up/pic");
  const std::string keyG = Unique("/up/gif");
  spec.format = "";
  // File name and part name differ on purpose: the first leads to the source picture, the second
  // to the path of the thumbnail.
  spec.parts = {{2, keyP, "P[{address}]", picture, pictureName, ""},
                {2, keyG, "G[{address}]", gif, gifName, ""}};
  spec.attachments = {{keyP, picture, 2, 0}, {keyG, gif, 2, 0}};
  BulksendSendJob* job = NewJob(spec);
  Queue(job);
  Uploaded(keyP, 200, "http://p");
  Uploaded(keyG, 200, "http://g");
  ASSERT_EQ(client_.sent.size(), 1u);
  EXPECT_EQ(client_.sent[0].text, "P[http://p]G[http://g]");

  const std::wstring thumbnail =
      GetThumbnailPath(kel::KelString::FromUTF8(pictureName.c_str()).str());
  std::unique_ptr<Gdiplus::Bitmap> made(Gdiplus::Bitmap::FromFile(thumbnail.c_str()));
  ASSERT_EQ(made->GetLastStatus(), Gdiplus::Ok) << "the picture's thumbnail was made";
  // 360 by 240 shrinks by three to 120 by 80, so the proportions are kept.
  EXPECT_EQ(made->GetWidth(), 120u);
  EXPECT_EQ(made->GetHeight(), 80u);
  EXPECT_FALSE(std::filesystem::exists(
      kel::KelString(GetThumbnailPath(kel::KelString::FromUTF8(gifName.c_str()).str())).ToUTF8()))
      << "a GIF gets no thumbnail";
}

TEST_F(BulksendSendTest, TheBodyIsRebuiltFromTheTextsOfItsShownParts) {
  struct Case {
    std::string format;
    std::vector<int> kinds;
    std::string body;
  };
  // Each part's text names its kind, so the result tells which kinds are shown: 3, 4 and 8 drop
  // out, the rest keep their order. Only the first "%s" of a format is replaced and other percent
  // signs stay literal, so the format must not be handed to a printf-like function. An empty
  // format means the joined texts alone.
  const std::vector<Case> cases = {
      {"", {0, 1, 2, 3, 4, 5, 6, 7, 8}, "t0t1t2t5t6t7"},
      {"<p>%s</p>", {0, 7}, "<p>t0t7</p>"},
      {"[%s][%s]", {0}, "[t0][%s]"},
      {"%d %n %x", {0}, "%d %n %x"},
      {"<p>%s</p>", {}, "<p></p>"},
      {"", {3, 4}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    BulksendJobSpec spec = TextJob("rebuild", 1);
    spec.withBody = true;
    spec.format = c.format;
    for (int kind : c.kinds)
      spec.parts.push_back({kind, "", "t" + std::to_string(kind), "", "", ""});
    BulksendSendJob* job = NewJob(spec);
    kel::KelString text;
    kelhost::RunOnQueue(2, [&] { text = Biz()->RebuildBodyText(job->body); });
    EXPECT_EQ(text.ToUTF8(), c.body);
  }
  // A missing body object is a valid input and gives an empty text.
  kelhost::RunOnQueue(2, [] { EXPECT_TRUE(Biz()->RebuildBodyText(nullptr).IsEmpty()); });
}

// ---- Results ----

TEST_F(BulksendSendTest, EachAnswerReachesTheViewAndASuccessLeavesHistoryAndStatistics) {
  // The list has 3 members while the job has 450 receivers. The difference is intended: it shows
  // that history and statistics count the stored list and not the receivers sent to.
  AddList("list-1", 3);
  BulksendSendJob* job = NewJob(TextJob("res", 450));
  Queue(job);
  ASSERT_EQ(client_.sent.size(), 3u);
  // The three batches share one uuid but are answered one by one. The middle one fails, which
  // checks that a failure does not stop the handling of the answer after it.
  client_.Answer(0, 200, "OK");
  client_.Answer(1, 486, "busy \"now\"");
  client_.Answer(2, 200);

  const std::vector<BulksendViewRecord> shown = Commands();
  ASSERT_EQ(shown.size(), 3u);
  const std::vector<std::pair<int, std::string>> expected = {
      {200, "OK"}, {486, "busy \"now\""}, {200, ""}};
  for (size_t i = 0; i < shown.size(); ++i) {
    EXPECT_EQ(shown[i].command, 552);
    EXPECT_EQ(shown[i].id, Id(job));
    EXPECT_EQ(shown[i].code, expected[i].first);
    EXPECT_EQ(shown[i].text, expected[i].second);
    EXPECT_EQ(shown[i].value, 0);
  }
  const std::vector<kelhost::SentMassMessageRecord> history = kelhost::TakeSentMassMessages();
  // The batch answered with 486 leaves neither a record nor an event; it shows up only in the
  // view's commands.
  ASSERT_EQ(history.size(), 2u) << "one record per acknowledged batch";
  for (const kelhost::SentMassMessageRecord& r : history) {
    EXPECT_EQ(r.uuid, Id(job));
    EXPECT_EQ(r.code, 200);
    EXPECT_EQ(r.listId, "list-1");
    EXPECT_EQ(r.flags, 1);
    EXPECT_EQ(r.value, 0);
    EXPECT_EQ(r.reserved, 0);
    // Three parallel columns taken from the list: the same index in numbers, userIds and names
    // belongs to the same member.
    EXPECT_EQ(r.numbers, (std::vector<std::string>{"13900000000", "13900000001", "13900000002"}));
    EXPECT_EQ(r.userIds, (std::vector<std::string>{"uid0", "uid1", "uid2"}));
    EXPECT_EQ(r.names, (std::vector<std::string>{"name0", "name1", "name2"}));
  }
  const std::vector<kelhost::MetricboxEvent> events = kelhost::TakeMetricboxEvents();
  ASSERT_EQ(events.size(), 2u);
  for (const kelhost::MetricboxEvent& e : events) {
    EXPECT_EQ(e.operation, "RecordEvent");
    EXPECT_EQ(e.code, 0x0E02000F);
    EXPECT_EQ(e.text, "\"发送状态\":200,\"选择人数\":3");
  }
}

TEST_F(BulksendSendTest, AnSmsAnswerCarriesItsFlagAndAnUnknownListCountsNoMembers) {
  BulksendJobSpec spec = TextJob("sms", 2);
  // No such list was added. The answer is still recorded, with empty columns in the history and a
  // count of 0 in the statistics.
  spec.peer = "list-unknown";
  spec.sendAsSms = 1;
  BulksendSendJob* job = NewJob(spec);
  Queue(job);
  ASSERT_EQ(client_.sent.size(), 1u);
  client_.Answer(0, 200);
  const std::vector<BulksendViewRecord> shown = Commands();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].value, 1);
  const std::vector<kelhost::SentMassMessageRecord> history = kelhost::TakeSentMassMessages();
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0].flags, 64);
  EXPECT_EQ(history[0].kind, 1);
  EXPECT_TRUE(history[0].numbers.empty());
  const std::vector<kelhost::MetricboxEvent> events = kelhost::TakeMetricboxEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].text, "\"发送状态\":200,\"选择人数\":0");

  // Without the statistics publisher the answer still reaches the view and the history.
  kelhost::UnregisterPublisher("Metricbox");
  // Answers the same batch a second time, which works because the recorder keeps the callback.
  // Each answer is handled anew, so the view and the history get one more entry each.
  client_.Answer(0, 200);
  EXPECT_EQ(Commands().size(), 1u);
  EXPECT_EQ(kelhost::TakeSentMassMessages().size(), 1u);
  EXPECT_TRUE(kelhost::TakeMetricboxEvents().empty());
}

TEST_F(BulksendSendTest, ASuccessfulAnswerTakesTheJobOutOfTheMap) {
  const BulksendJobSpec spec = FileJob("once");
  BulksendSendJob* first = NewJob(spec);
  Queue(first);
  Uploaded(Key(spec), 200, "http://files/a");
  ASSERT_EQ(client_.sent.size(), 1u);
  client_.Answer(0, 200);
  // Drops the upload of the first job, so that the count below belongs to the second alone.
  kelhost::TakeAttachmentUploads();

  // The same uuid again: a new job, uploaded and sent on its own.
  BulksendSendJob* second = NewJob(spec);
  Queue(second);
  EXPECT_EQ(kelhost::TakeAttachmentUploads().size(), 1u);
  Uploaded(Key(spec), 200, "http://files/a");
  ASSERT_EQ(client_.sent.size(), 2u);
  // The counterpart of the retry after a failure: there the held job was used and the new record
  // kept its attachment, here the new record itself was worked on and emptied.
  EXPECT_TRUE(second->attachments.empty());
}

TEST_F(BulksendSendTest, SentHistoryFlagsAndAnswers) {
  AddList("list-h", 1);
  struct Case {
    int kind;
    bool scheduled;
    int value;
    int flags;
  };
  // The flags are a sum: 1 for a normal message or 64 for an SMS, plus 128 if scheduled, so 1 +
  // 128 = 129 and 64 + 128 = 192. The value is stored as given.
  for (const Case& c : std::vector<Case>{
           {0, false, 0, 1}, {0, true, 12, 129}, {1, false, 0, 64}, {1, true, 12, 192}}) {
    SCOPED_TRACE(std::to_string(c.kind) + (c.scheduled ? " scheduled" : ""));
    rcs::msg::SendMessageAck ack;
    ack.code = 200;
    ack.uuid = "h";
    ack.peer = "list-h";
    ack.kind = c.kind;
    // Starts at a value the function is not expected to return, so a call that never ran cannot
    // pass for a success.
    int answer = -1;
    kelhost::RunOnQueue(2, [&] { answer = Biz()->SaveSentToHistory(&ack, c.value, c.scheduled); });
    EXPECT_EQ(answer, 0);
    const std::vector<kelhost::SentMassMessageRecord> history = kelhost::TakeSentMassMessages();
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].flags, c.flags);
    EXPECT_EQ(history[0].value, c.value);
    EXPECT_EQ(history[0].listId, "list-h");
    EXPECT_EQ(history[0].numbers, (std::vector<std::string>{"13900000000"}));
  }

  rcs::msg::SendMessageAck ack;
  ack.peer = "list-h";
  // The three failures are told apart by the return value: 2 if the history refuses the record or
  // the answer is null, 1 if there is no history at all. Each switch is put back at once, since it
  // would otherwise change the steps after it.
  kelhost::SetHistoryRefusing(true);
  kelhost::RunOnQueue(2, [&] { EXPECT_EQ(Biz()->SaveSentToHistory(&ack, 0, false), 2); });
  kelhost::SetHistoryRefusing(false);
  kelhost::RunOnQueue(2, [&] { EXPECT_EQ(Biz()->SaveSentToHistory(nullptr, 0, false), 2); });
  kelhost::SetHistoryAbsent(true);
  kelhost::RunOnQueue(2, [&] { EXPECT_EQ(Biz()->SaveSentToHistory(&ack, 0, false), 1); });
  kelhost::SetHistoryAbsent(false);
  EXPECT_TRUE(kelhost::TakeSentMassMessages().empty());
}

TEST_F(BulksendSendTest, BadInputSendsNothingAndNeverFails) {
  // A null job and a null answer.
  kelhost::RunOnQueue(2, [] {
    Biz()->QueueSendJob(KelSendChatMessageArgs{nullptr});
    EXPECT_EQ(Biz()->OnSendResult(nullptr), 1);
    Biz()->SendMassMessage(nullptr);
    Biz()->ReportUploadFailure(nullptr);
  });
  kelhost::WaitIdle();
  EXPECT_TRUE(Commands().empty());

  // No receivers, and an empty body to no receivers.
  BulksendSendJob* none = NewJob(TextJob("none", 0));
  Queue(none);
  BulksendJobSpec empty = TextJob("empty", 0);
  // Without receivers the body makes no difference: zero receivers give zero batches before any
  // text matters.
  empty.bodyText.clear();
  BulksendSendJob* emptyJob = NewJob(empty);
  Queue(emptyJob);
  EXPECT_TRUE(client_.sent.empty());

  // An upload result nobody waits for.
  Uploaded("/nobody", 200, "x");
  EXPECT_TRUE(Commands().empty());

  // Without the messaging client nothing is sent and nothing is told.
  ASSERT_TRUE(Biz()->Framework()->GetComponentRegistry()->RegisterComponent(3, nullptr));
  BulksendSendJob* lost = NewJob(TextJob("lost", 5));
  Queue(lost);
  EXPECT_TRUE(client_.sent.empty());
  EXPECT_TRUE(Commands().empty());

  // Without the command service a job with attachments waits in vain, quietly.
  kelhost::SetServiceAbsent(kCommandService, true);
  BulksendSendJob* waiting = NewJob(FileJob("waiting"));
  Queue(waiting);
  kelhost::SetServiceAbsent(kCommandService, false);
  EXPECT_TRUE(kelhost::TakeAttachmentUploads().empty());
  // The job is neither failed nor reported: no upload was started, so no result will come to move
  // it out of the waiting state.
  EXPECT_EQ(waiting->state, kSendJobWaiting);
}

// ---- SMS delivery reports ----

class SmsReport : public rcs::msg::IRcsSendSmsMdnData {
 public:
  // Null becomes an empty string, because assigning a null pointer to a std::string is undefined.
  void SetMsgUuid(const char* value) override { uuid_ = value ? value : ""; }
  // The pointer refers to the member string and is good only until the next SetMsgUuid or the end
  // of the report.
  const char* GetMsgUuid() override { return uuid_.c_str(); }
  void GetResults(std::vector<rcs::msg::SendSmsMdnResult>& out) override { out = results_; }
  void SetResults(const std::vector<rcs::msg::SendSmsMdnResult>& in) override { results_ = in; }

 private:
  std::string uuid_;
  std::vector<rcs::msg::SendSmsMdnResult> results_;
};

TEST_F(BulksendSendTest, SmsReportsAreStoredPerReceiverAndShownOnce) {
  auto* report = new SmsReport();
  report->SetMsgUuid("sms-1");
  // Each entry is receiver, status, code and reason. The four receivers cover the forms of a
  // number: after "tel=" or "tel:", with or without +86, which is removed. "uid:3" has no number,
  // so its result is dropped and three of four are stored.
  report->SetResults({
      {"uid:1;tel=+8613900000001", 1, 200, "delivered"},
      {"tel:13900000002", 2, 480, "said \"no\"\r\n\tthen"},
      {"uid:3", 1, 200, "no number"},
      {"tel=0123", 0, 0, ""},
  });
  bulksendtest::Incoming incoming;
  incoming.contentType = "message/sendsms-mdn";
  incoming.parsed = false;
  rcs::msg::RecvMessageInfo* message = bulksendtest::MakeReceived(incoming);
  // The received message is built without parsed content, and the test's own report takes that
  // place before the biz sees it.
  message->content->parsed = report;
  kelhost::RunOnQueue(2, [&] { Biz()->OnRecvMessage(message); });
  message->Destroy();
  kelhost::WaitIdle();

  const std::map<std::string, std::string> stored = kelhost::MassStatuses("sms-1");
  // The reason is escaped as JSON first, then every quote is doubled: a quote in the text becomes
  // \" and then \"", and an empty reason becomes four quotes. In the raw strings \r\n\t are
  // backslash sequences, not control characters. Changing the order of the two steps would change
  // the stored text.
  const std::map<std::string, std::string> expected = {
      {"13900000001", R"({""code"":200,""reason"":""delivered"",""status"":1})"},
      {"13900000002", R"({""code"":480,""reason"":""said \""no\""\r\n\tthen"",""status"":2})"},
      {"0123", R"({""code"":0,""reason"":"""",""status"":0})"},
  };
  EXPECT_EQ(stored, expected);
  const std::vector<BulksendViewRecord> shown = Commands();
  // Three stored receivers still make a single command, whose states are compared in the map's
  // order, "0123" first.
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].command, 570);
  EXPECT_EQ(shown[0].id, "sms-1");
  EXPECT_EQ(shown[0].states,
            (std::vector<std::pair<std::string, std::string>>(expected.begin(), expected.end())));

  // A report with no receiver number stores and shows nothing; so does one without
  // the history.
  for (bool absent : {false, true}) {
    auto* empty = new SmsReport();
    empty->SetMsgUuid("sms-2");
    empty->SetResults({{"uid:9", 1, 200, "x"}});
    // The second round gives the report a usable number, so that the missing history is the only
    // reason left for storing nothing.
    if (absent) {
      empty->SetResults({{"tel:13900000009", 1, 200, "x"}});
      kelhost::SetHistoryAbsent(true);
    }
    rcs::msg::RecvMessageInfo* m = bulksendtest::MakeReceived(incoming);
    m->content->parsed = empty;
    kelhost::RunOnQueue(2, [&] { Biz()->OnRecvMessage(m); });
    m->Destroy();
    kelhost::WaitIdle();
    kelhost::SetHistoryAbsent(false);
    EXPECT_TRUE(kelhost::MassStatuses("sms-2").empty());
    EXPECT_TRUE(Commands().empty());
  }
}

TEST_F(BulksendSendTest, SmsDetailsComeFromTheHistoryAsOneCommand) {
  IKelHistoryData* history = nullptr;
  kelhost::RunOnQueue(2, [&] {
    // The cast yields null if the data is absent or of another type, and the assertion below then
    // ends the test before the pointer is used.
    history = dynamic_cast<IKelHistoryData*>(
        Biz()->Framework()->GetDataRegistry()->GetData(kHistoryData));
  });
  ASSERT_NE(history, nullptr);
  for (const char* receiver : {"13900000001", "13900000002"}) {
    KelMassStatusRecord record;
    record.messageUuid = L"d-1";
    record.receiver = kel::KelString::FromUTF8(receiver);
    // Stored in the doubled-quote form the reports use, and expected back unchanged: the query
    // does not turn it into ordinary JSON.
    record.json = L"{\"\"code\"\":200}";
    ASSERT_EQ(history->SaveMassStatus(&record), 0);
  }
  kelhost::RunOnQueue(1, [] { Ui()->QuerySmsDetails(L"d-1"); });
  kelhost::WaitIdle();
  std::vector<BulksendViewRecord> shown = Commands();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].command, 570);
  EXPECT_EQ(shown[0].id, "d-1");
  EXPECT_EQ(shown[0].states,
            (std::vector<std::pair<std::string, std::string>>{
                {"13900000001", "{\"\"code\"\":200}"}, {"13900000002", "{\"\"code\"\":200}"}}));

  // Held completions answer later, from the thread that releases them.
  kelhost::HoldHistoryCompletions(true);
  kelhost::RunOnQueue(1, [] { Ui()->QuerySmsDetails(L"unknown"); });
  kelhost::WaitIdle();
  EXPECT_TRUE(Commands().empty());
  // The count of 1 proves that the query had reached the history and only its completion was held
  // back, so the missing command before was not a lost query.
  EXPECT_EQ(kelhost::ReleaseHistoryCompletions(), 1u);
  kelhost::HoldHistoryCompletions(false);
  kelhost::WaitIdle();
  shown = Commands();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].id, "unknown");
  // An unknown message is still answered, with an empty list. The step below differs: with no
  // history there is no command at all.
  EXPECT_TRUE(shown[0].states.empty());

  kelhost::SetHistoryAbsent(true);
  kelhost::RunOnQueue(1, [] { Ui()->QuerySmsDetails(L"d-1"); });
  kelhost::WaitIdle();
  kelhost::SetHistoryAbsent(false);
  EXPECT_TRUE(Commands().empty());
}

}  // namespace
