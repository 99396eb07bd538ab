// Outgoing public-account messages inside a host stand-in: the transport record, the
// plain text and "PCTEXT" split of formatted text, the recent list and history of an
// account the host knows, and messages whose attachments must upload first.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "data/KelData.h"
#include "framework/KelServices.h"
#include "messaging/transport/public/IKelMqttClient.h"
#include "messaging/transport/public/SendMessageInfo.h"
#include "platform/host/control/HostControl.h"
#include "platform/host/control/ServiceControl.h"
#include "platform/testkit/HostFixture.h"
#include "pubaccount/biz/AgorixBiz.h"
#include "pubaccount/biz/AgorixOutgoing.h"
#include "toolkit/IKelMqttCallback.h"

namespace {

using agorix::KelSendChatMessageArgs;

// A messaging client that keeps what it is asked to send (queue 2).
class SendRecorder : public IKelComponentBaseImpl<IKelMqttClient> {
 public:
  // One recorded send. The record owns `info` and `callback`, so clearing the vector that holds it
  // frees both.
  struct Sent {
    KelSendMessageArgs args;
    std::unique_ptr<rcs::msg::SendMessageInfo> info;
    std::unique_ptr<IKelMqttCallback> callback;
  };
  int Connect(KelLogonConnectArgs*, void (*)(int, const char*)) override { return 1; }
  int ProbeConnect(void (*)(int, const char*)) override { return 0; }
  int CancelConnect(void (*)(int)) override { return 0; }
  int AddStateListener(void (*)(const int*)) override { return 0; }
  int AddContentTypeHandler(const char*, MsgHandler*) override { return 0; }
  int AddMsgTypeHandler(int, MsgHandler*) override { return 0; }
  int AddDialogSummaryHandler(int, MsgHandler*) override { return 0; }
  int AddMsgBatchListener(MsgHandler*) override { return 0; }
  // Takes over both raw pointers. `args` is copied and its `info` is then set to null in the copy,
  // so `Sent::info` is the one owner of that record. The callback is kept and not run here; a test
  // that wants an answer calls `OnResult` itself.
  bool SendMessageW(KelSendMessageArgs* args, IKelMqttCallback* callback) override {
    Sent sent;
    sent.args = *args;
    sent.args.info = nullptr;
    sent.info.reset(args->info);
    sent.callback.reset(callback);
    // The tests read and clear `sent` from their own thread while sends arrive through queue 2, so
    // both sides take this lock.
    std::lock_guard<std::mutex> guard(lock);
    this->sent.push_back(std::move(sent));
    return false;
  }
  bool IsConnected() override { return true; }
  bool HasPendingSend() override { return false; }
  int Logout() override { return 0; }
  int GetState() override { return 2; }
  const char* GetStateName() override { return "connected"; }
  void CloseSession() override {}
  void ClearRecvedMsgCache(int64_t) override {}
  void SetToken(const char*) override {}
  void CreateProtobufParser(IMqttPbParser** out, const char*, const char*, int) override {
    if (out)
      *out = nullptr;
  }
  int XmlBodyToContentBuffer(std::string&, const std::string&) override { return 0; }

  std::mutex lock;
  std::vector<Sent> sent;
};

// The message features as the tests see them: which contact they know, and what the
// outgoing messages asked of them.
class RecordingPeerOps : public agorix::IAgorixPeerOps {
 public:
  // Linear search in which the first match wins. For an account that isn't listed it returns false
  // and leaves `out` untouched, which is how a test plays a stranger.
  bool FindAccountContact(const std::string& account, agorix::AccountContact& out) override {
    for (const auto& known : contacts) {
      if (known.first == account) {
        out = known.second;
        return true;
      }
    }
    return false;
  }
  void UpdateRecentContact(const agorix::KelPublicMsgStruct& record) override {
    recents.push_back(record);
  }
  void SaveChatMsgToHistory(const ExplodedTime& time,
                            const std::string& uuid,
                            const kel::KelString& body,
                            const std::string& accountId,
                            bool own,
                            const kel::KelString&) override {
    // Flattens one history entry into a line that a test can compare in one go, for example
    // "u-acc6|hi|acc6|own". The year is kept apart in `years`, because its value depends on the
    // clock.
    history.push_back(uuid + "|" + body.ToUTF8() + "|" + accountId + "|" + (own ? "own" : "in"));
    years.push_back(time.year);
  }
  void GetPublicDetail(const kel::KelString& accountId) override {
    details.push_back(accountId.ToUTF8());
  }

  std::vector<std::pair<std::string, agorix::AccountContact>> contacts;
  std::vector<agorix::KelPublicMsgStruct> recents;
  std::vector<std::string> history;
  std::vector<int> years;
  std::vector<std::string> details;
};

// A part of a message with attachments that keeps the address it was given.
class TestPart : public agorix::MessagePart {
 public:
  TestPart(int kind, const std::wstring& text) : kind_(kind), text_(text) {}
  int32_t Kind() const override { return kind_; }
  // Keeps returning the constructor's text even after an address was set. A body built from these
  // parts therefore shows the local path, and the addresses have to be checked through `urls`.
  kel::KelString DisplayText() const override { return kel::KelString(text_); }
  void SetFileUrl(const kel::KelString& url) override { urls->push_back("file " + url.ToUTF8()); }
  void SetPictureUrl(const kel::KelString& url) override {
    urls->push_back("picture " + url.ToUTF8());
  }
  void SetAudioUrl(const kel::KelString& url) override { urls->push_back("audio " + url.ToUTF8()); }

  // Shared so that a test can copy the pointer before the part is moved into a request, and still
  // read the recorded calls when the request and its parts are gone.
  std::shared_ptr<std::vector<std::string>> urls = std::make_shared<std::vector<std::string>>();

 private:
  int kind_;
  std::wstring text_;
};

// Builds a request in the fixed-size form that `SendChatMessage` takes. Texts longer than a field
// are cut at a byte, not at a character, so callers here pass short ones.
std::unique_ptr<KelSendChatMessageArgs> Request(const std::string& account,
                                                const std::string& uuid,
                                                const std::string& contentType,
                                                const std::wstring& body,
                                                bool history = true) {
  auto request = std::make_unique<KelSendChatMessageArgs>();
  // With this count strncpy never touches the last byte of the field, and writes no terminator
  // itself when the text fills the count. The terminator then comes from the freshly made record.
  std::strncpy(request->account, account.c_str(), sizeof(request->account) - 1);
  std::strncpy(request->uuid, uuid.c_str(), sizeof(request->uuid) - 1);
  std::strncpy(request->contentType, contentType.c_str(), sizeof(request->contentType) - 1);
  request->saveToHistory = history ? 1 : 0;
  request->body = kel::KelString(body);
  return request;
}

std::string ExtensionOf(const rcs::msg::SendMessageInfo& info, const std::string& key) {
  auto found = info.content.extensions.find(key);
  if (found == info.content.extensions.end())
    return "<none>";
  return std::string(reinterpret_cast<const char*>(found->second.GetData()),
                     found->second.GetSize());
}

class AgorixOutgoingTest : public kelhost::HostFixture {
 protected:
  // The host's own setup must run first, since the framework and its component registry are used
  // right after it. The recorder is registered as component 3, where the outgoing messages then
  // find their client.
  void SetUp() override {
    HostFixture::SetUp();
    IKelFramework* framework = Biz()->Framework();
    ASSERT_NE(framework, nullptr);
    ASSERT_TRUE(framework->GetComponentRegistry()->RegisterComponent(3, &client_));
    Biz()->SetPeerOps(&ops_);
    // The host keeps its records until they are taken, so whatever is there from before is emptied
    // here. Without this, the upload counts in the tests could include older entries.
    kelhost::TakeServiceCommands();
    kelhost::TakeAttachmentUploads();
  }
  void TearDown() override {
    // Work still queued may call into `ops_` or `client_`, which are members of this fixture. It
    // has to finish before the peer ops are unset and the host goes down.
    kelhost::WaitIdle();
    Biz()->SetPeerOps(nullptr);
    HostFixture::TearDown();
  }

  static AgorixBiz* Biz() { return AgorixBiz::Instance(); }
  // Sends on queue 2 and then waits for any work that follows from it. The lambda holds `request`
  // by reference and moves it out when it runs, so it has to run before this method returns.
  void Send(std::unique_ptr<KelSendChatMessageArgs> request) {
    kelhost::RunOnQueue(2, [&] { Biz()->SendChatMessage(std::move(request)); });
    kelhost::WaitIdle();
  }
  // An upload result as the host delivers it, from a thread of its own.
  void Deliver(const std::wstring& path, int status, const std::wstring& url) {
    std::thread host([&] {
      auto* result = new AgorixAttachmentResult();
      result->path = kel::KelString(path);
      result->url = kel::KelString(url);
      result->status = status;
      // The call gets the address of the pointer, not the record itself. Anything the biz hands on
      // to a queue must be its own copy of path, address and status, because the record is deleted
      // as soon as the call returns.
      Biz()->OnAttachmentResult(&result);
      delete result;  // the host's record lives only during the call
    });
    // Joining first makes sure the result has been handed over. A wait for idle that began earlier
    // could end before the result was even queued.
    host.join();
    kelhost::WaitIdle();
  }

  SendRecorder client_;
  RecordingPeerOps ops_;
};

TEST_F(AgorixOutgoingTest, TextGoesOutAsATypeThreeMessageWithItsTemplate) {
  struct Case {
    const char* contentType;
    std::wstring body;
    std::string sentBody;
    std::string pattern;  // "<none>": no "PCTEXT"
  };
  const std::wstring font = L"<Font Face='Arial' Color='-16777216' Size='10'>";
  // The body is cut out of the raw markup, so entities such as "&lt;" stay escaped. The tag name
  // matches in any of the three spellings used here (Font, FONT, font), while the content type
  // must match exactly: "Text/Plain" is sent whole. Markup without a Font, such as "<b>bold</b>",
  // is sent whole too.
  const std::vector<Case> cases = {
      {"text/plain", font + L"hello</Font>", "hello",
       "<Font Face='Arial' Color='-16777216' Size='10'>%s</Font>"},
      {"text/htmlfragment", L"<FONT Face='微软雅黑'>a&lt;b &amp; c</Font>", "a&lt;b &amp; c",
       "<FONT Face='微软雅黑'>%s</Font>"},
      {"text/plain", L"hello", "hello", "<none>"},
      {"text/plain", L"<b>bold</b>", "<b>bold</b>", "<none>"},
      // Only the two text types are split.
      {"image/jpeg", font + L"x</Font>", "<Font Face='Arial' Color='-16777216' Size='10'>x</Font>",
       "<none>"},
      {"Text/Plain", font + L"x</Font>", "<Font Face='Arial' Color='-16777216' Size='10'>x</Font>",
       "<none>"},
      // The user's own "%" texts travel as typed.
      {"text/plain", font + L"100% %n %s%s</Font>", "100% %n %s%s",
       "<Font Face='Arial' Color='-16777216' Size='10'>%s</Font>"},
      // A Font deeper inside still splits.
      {"text/plain", L"<span><font>deep</font></span>", "deep", "<span><font>%s</font></span>"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sentBody);
    // Each case gets its own uuid, so a message left over from another case would show up as a
    // mismatch.
    const std::string uuid = "u-text-" + std::to_string(++n);
    Send(Request("acc1", uuid, c.contentType, c.body));
    std::lock_guard<std::mutex> guard(client_.lock);
    ASSERT_EQ(client_.sent.size(), 1u);
    const SendRecorder::Sent& sent = client_.sent[0];
    EXPECT_EQ(sent.info->messageType, 3);
    EXPECT_EQ(sent.info->topic, "SF");
    // The account "acc1" is addressed as "pub:acc1", both as the single receiver and as the peer.
    EXPECT_EQ(sent.info->receivers, std::vector<std::string>{"pub:acc1"});
    EXPECT_EQ(sent.info->peerUri, "pub:acc1");
    EXPECT_EQ(sent.info->content.uuid, uuid);
    EXPECT_EQ(sent.info->content.contentType, c.contentType);
    EXPECT_TRUE(sent.info->content.fromNickname.IsEmpty());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(sent.info->content.body.GetData()),
                          sent.info->content.body.GetSize()),
              c.sentBody);
    EXPECT_EQ(ExtensionOf(*sent.info, "PCTEXT"), c.pattern);
    EXPECT_EQ(sent.args.uuid, uuid);
    EXPECT_EQ(sent.args.peer, "pub:acc1");
    EXPECT_EQ(sent.args.text, c.sentBody);
    ASSERT_NE(sent.callback, nullptr);
    // The client's answer changes nothing, a failure included.
    rcs::msg::SendMessageAck ack;
    ack.code = -1;
    EXPECT_TRUE(sent.callback->OnResult(&ack));
    // Brings the count back to zero for the next case and frees the message with its callback. The
    // reference `sent` dangles from here on.
    client_.sent.clear();
  }
}

TEST_F(AgorixOutgoingTest, SplitKeepsBadMarkupAndNeverFails) {
  EXPECT_EQ(Biz()->OnSendAck(nullptr), 1);
  std::string deep;
  // 3000 open tags with a Font at the very end: the splitter has to cope with deep nesting without
  // running out of stack.
  for (int i = 0; i < 3000; ++i)
    deep += "<i>";
  const std::vector<std::string> bodies = {
      "",        "<<<",           "%s%s",           "<Font>unclosed",       "<Font",
      "&bogus;", "<Font></Font>", deep + "<Font>x", "<kelsend>x</kelsend>",
  };
  // Taken by value, because the splitter rewrites the body in place to the plain text and returns
  // the template.
  for (std::string body : bodies) {
    const std::string before = body;
    const std::string pattern = agorix::SplitRichTextForSend(body);
    // An empty template means that the text was not split, so there is nothing to put back
    // together.
    if (pattern.empty())
      continue;
    // Whenever a template comes back, it holds exactly one "%s" more than the body's
    // text put back would need: putting the text into it gives the old body.
    std::string rebuilt = pattern;
    const size_t at = rebuilt.find("%s");
    // This has to stop the test, since replacing at npos would throw.
    ASSERT_NE(at, std::string::npos) << before;
    // For "<Font></Font>" the template is "%s<Font></Font>" and the body "". The marker is found
    // at 0, its two characters are replaced by nothing, and the old markup is back.
    rebuilt.replace(at, 2, body);
    EXPECT_EQ(rebuilt, before);
  }
  // An empty Font: the plain text is empty, and the template puts it first.
  std::string empty = "<Font></Font>";
  EXPECT_EQ(agorix::SplitRichTextForSend(empty), "%s<Font></Font>");
  EXPECT_EQ(empty, "");
}

TEST_F(AgorixOutgoingTest, AKnownAccountGetsItsRecentEntryAndHistory) {
  // The contacts differ in their last field too, "6" and "1"; the table below expects recent kinds
  // 6 and 5 for them.
  agorix::AccountContact subscription{"acc6", "Six", "6"};
  agorix::AccountContact service{"acc1", "One", "1"};
  ops_.contacts = {{"acc6", subscription}, {"acc1", service}};
  struct Case {
    const char* account;
    bool history;
    int recentKind;  // 0: no recent entry
    bool saved;
  };
  // The recent entry depends on the account being known, the history on that and on the request's
  // flag. The third case has the flag off and still expects its recent entry.
  const std::vector<Case> cases = {
      {"acc6", true, 6, true},
      {"acc1", true, 5, true},
      {"acc1", false, 5, false},
      {"stranger", true, 0, false},  // sent, but neither recent list nor history
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.account);
    ops_.recents.clear();
    ops_.history.clear();
    Send(Request(c.account, std::string("u-") + c.account, "text/plain", L"hi", c.history));
    {
      std::lock_guard<std::mutex> guard(client_.lock);
      ASSERT_EQ(client_.sent.size(), 1u);
      client_.sent.clear();
    }
    if (c.recentKind == 0) {
      EXPECT_TRUE(ops_.recents.empty());
    } else {
      ASSERT_EQ(ops_.recents.size(), 1u);
      EXPECT_EQ(ops_.recents[0].recentKind, c.recentKind);
      EXPECT_EQ(ops_.recents[0].accountId.ToUTF8(), c.account);
    }
    if (c.saved) {
      ASSERT_EQ(ops_.history.size(), 1u);
      EXPECT_EQ(ops_.history[0], std::string("u-") + c.account + "|hi|" + c.account + "|own");
      // `years` is not cleared between cases, so the last element belongs to this one. The bound
      // tells a full calendar year from a count since 1900.
      EXPECT_GE(ops_.years.back(), 2000);
    } else {
      EXPECT_TRUE(ops_.history.empty());
    }
  }
}

// Two attachments: the message goes out only after both uploads ended well, with the
// addresses in its parts; a failed upload stops it for good; either way it leaves the
// pending messages, and later results find nothing.
TEST_F(AgorixOutgoingTest, AttachmentsGateTheSend) {
  // The account has to be known here, or the history count checked after the send would stay at
  // zero.
  ops_.contacts = {{"acc1", {"acc1", "One", "1"}}};
  // Builds the same two-attachment message for both halves of the test. `urls` may be null when
  // the caller doesn't need the recorded addresses; otherwise the pointers are copied before the
  // parts are moved away.
  auto makeRequest = [](const std::string& uuid,
                        std::vector<std::shared_ptr<std::vector<std::string>>>* urls) {
    auto request = Request("acc1", uuid, "text/plain", L"ignored");
    request->parts = std::make_unique<agorix::MessagePartList>();
    // The texts of the parts are joined in order and put at "%s", and this replaces the request's
    // body, so "ignored" must not show up in what is sent.
    request->parts->format = kel::KelString(L"<p>%s</p>");
    auto picture = std::make_unique<TestPart>(2, L"/home/u/a.jpg");
    auto file = std::make_unique<TestPart>(1, L"/home/u/b.pdf");
    auto text = std::make_unique<TestPart>(0, L" and ");
    if (urls) {
      urls->push_back(picture->urls);
      urls->push_back(file->urls);
    }
    request->parts->parts.push_back(std::move(picture));
    request->parts->parts.push_back(std::move(text));
    request->parts->parts.push_back(std::move(file));
    // An upload result carries just a path, so the path here must equal the text of its part for
    // the address to reach it. The kinds agree as well: 2 for the picture, 1 for the file.
    request->attachments.push_back({kel::KelString(L"/home/u/a.jpg"), kel::KelString(L"a"), 2, 0});
    request->attachments.push_back({kel::KelString(L"/home/u/b.pdf"), kel::KelString(L"b"), 1, 0});
    return request;
  };

  std::vector<std::shared_ptr<std::vector<std::string>>> urls;
  Send(makeRequest("u-two", &urls));
  const std::vector<kelhost::AttachmentUploadRecord> uploads = kelhost::TakeAttachmentUploads();
  ASSERT_EQ(uploads.size(), 2u);
  EXPECT_EQ(uploads[0].source, 3);
  EXPECT_EQ(uploads[0].peer, "acc1");
  EXPECT_EQ(uploads[0].key, "/home/u/a.jpg");
  EXPECT_EQ(uploads[0].kind, 2);
  EXPECT_EQ(uploads[0].name, "a");
  EXPECT_EQ(uploads[0].option, 3);
  EXPECT_EQ(uploads[0].account, "acc1");
  EXPECT_EQ(uploads[1].key, "/home/u/b.pdf");
  EXPECT_EQ(uploads[1].kind, 1);
  // Counts messages, not uploads: two attachments under way make one pending message.
  EXPECT_EQ(Biz()->PendingAttachmentCount(), 1u);

  Deliver(L"/home/u/a.jpg", 200, L"http://files/a");
  {
    // The lock is held just for this block. `SendMessageW` takes the same lock, so holding it
    // across the next `Deliver` would leave that call waiting for a send that can't finish.
    std::lock_guard<std::mutex> guard(client_.lock);
    EXPECT_TRUE(client_.sent.empty()) << "sent after the first upload";
  }
  // A path that no pending message has must neither count as one of the two uploads nor trigger
  // the send.
  Deliver(L"/home/u/unrelated.txt", 200, L"http://files/x");
  // Status 0 counts as success just like 200. This is the second of the two results, so the
  // message goes out now.
  Deliver(L"/home/u/b.pdf", 0, L"http://files/b");
  {
    std::lock_guard<std::mutex> guard(client_.lock);
    ASSERT_EQ(client_.sent.size(), 1u);
    const auto& body = client_.sent[0].info->content.body;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(body.GetData()), body.GetSize()),
              "<p>/home/u/a.jpg and /home/u/b.pdf</p>");
    client_.sent.clear();
  }
  // The part's kind selects the setter: kind 2 got a picture address and kind 1 a file address,
  // once each.
  EXPECT_EQ(*urls[0], std::vector<std::string>{"picture http://files/a"});
  EXPECT_EQ(*urls[1], std::vector<std::string>{"file http://files/b"});
  EXPECT_EQ(Biz()->PendingAttachmentCount(), 0u);
  EXPECT_EQ(ops_.history.size(), 1u);

  // A failed upload: never sent, also when the other one succeeds afterwards.
  kelhost::TakeLogLines();
  Send(makeRequest("u-fail", nullptr));
  kelhost::TakeAttachmentUploads();
  // The failure comes first, so the later success meets a message that has already been given up
  // and must not revive it.
  Deliver(L"/home/u/a.jpg", 500, L"");
  Deliver(L"/home/u/b.pdf", 200, L"http://files/b");
  {
    std::lock_guard<std::mutex> guard(client_.lock);
    EXPECT_TRUE(client_.sent.empty());
  }
  EXPECT_EQ(Biz()->PendingAttachmentCount(), 0u);
  bool logged = false;
  for (const kelhost::LogLine& line : kelhost::TakeLogLines())
    logged = logged ||
             line.text.find("don't know err: u-fail, status:500, filecount:2") != std::string::npos;
  EXPECT_TRUE(logged);

  // Results without a record or a path are dropped.
  Biz()->OnAttachmentResult(nullptr);
  // The outer pointer is valid here but the record pointer is null, unlike the call before. The
  // default record after it covers the empty path.
  AgorixAttachmentResult* none = nullptr;
  Biz()->OnAttachmentResult(&none);
  AgorixAttachmentResult empty;
  AgorixAttachmentResult* pointer = &empty;
  Biz()->OnAttachmentResult(&pointer);
  kelhost::WaitIdle();
}

TEST_F(AgorixOutgoingTest, UploadsNeedTheCommandService) {
  std::vector<agorix::SendAttachment> none;
  // Starts at a value that neither outcome gives, so the check also proves that the lambda ran.
  // With nothing to upload the answer is 1, even though no request is made.
  int answer = -1;
  kelhost::RunOnQueue(2, [&] { answer = Biz()->UploadMessageAttachments(none, "acc1"); });
  EXPECT_EQ(answer, 1);
  std::vector<agorix::SendAttachment> one = {{kel::KelString(L"/f"), kel::KelString(), 1, 0}};
  kelhost::SetServiceAbsent(kKelCommandServiceId, true);
  kelhost::RunOnQueue(2, [&] { answer = Biz()->UploadMessageAttachments(one, "acc1"); });
  // Restored before the checks, so that the service is back whatever they find.
  kelhost::SetServiceAbsent(kKelCommandServiceId, false);
  EXPECT_EQ(answer, 0);
  EXPECT_TRUE(kelhost::TakeAttachmentUploads().empty());
}

// The field holds 19 bytes and a terminator. Plain digits are cut from 20 to 19. With three-byte
// characters the cut moves back to the last whole one: after "ab", five of them end at byte 17 and
// a sixth would need 20.
TEST(AgorixUploadRequest, TheAccountFieldIsCutAtACharacterBoundary) {
  struct Case {
    std::string account;
    std::string field;
  };
  const std::vector<Case> cases = {
      {"acc1", "acc1"},
      {"1234567890123456789", "1234567890123456789"},
      {"12345678901234567890", "1234567890123456789"},
      {"账号账号账号账号", "账号账号账号"},    // 18 of 24 bytes: the seventh would cut
      {"ab账号账号账号账号", "ab账号账号账"},  // 17 bytes: the sixth would cut
      {"", ""},
  };
  for (const Case& c : cases) {
    agorix::SendAttachment entry{kel::KelString(L"/f"), kel::KelString(L"s"), 5, 0};
    auto request = agorix::MakeUploadRequest(entry, c.account);
    EXPECT_EQ(std::string(request->account), c.field) << c.account;
    // The peer carries the account uncut, also where the fixed field had to shorten it.
    EXPECT_EQ(request->peer.ToUTF8(), c.account);
    EXPECT_EQ(request->source, 3);
    EXPECT_EQ(request->option, 3);
    EXPECT_EQ(request->kind, 5);
  }
}

}  // namespace

namespace {

// A chat view's message through the biz's interface: the text at once, the attachment
// after its upload, with the uploaded file's address in the path's place.
TEST_F(AgorixOutgoingTest, AChatViewMessageGoesThroughTheInterface) {
  IAgorixBiz* biz = Biz();
  AgorixChatMessage text;
  text.account = "acc1";
  text.uuid = "u-view-text";
  text.contentType = "text/plain";
  text.body = kel::KelString(L"<Font Color='1'>hi</Font>");
  AgorixChatMessage file;
  file.account = "acc1";
  file.uuid = "u-view-file";
  file.contentType = "text/htmlfragment";
  file.format = kel::KelString(L"[%s]");
  // The part and the attachment name the same path, which ties the uploaded address to its place
  // in the text.
  file.parts = {{1, kel::KelString(L"/home/u/c.doc")}};
  file.attachments = {{kel::KelString(L"/home/u/c.doc"), kel::KelString(L"c"), 1}};
  kelhost::RunOnQueue(2, [&] {
    biz->SendUserChatMessage(text);
    biz->SendUserChatMessage(file);
  });
  kelhost::WaitIdle();
  EXPECT_EQ(kelhost::TakeAttachmentUploads().size(), 1u);
  Deliver(L"/home/u/c.doc", 200, L"http://files/c");
  std::lock_guard<std::mutex> guard(client_.lock);
  // The order shows the gating: the text went out during the queue job, the file message only once
  // its result was delivered.
  ASSERT_EQ(client_.sent.size(), 2u);
  EXPECT_EQ(client_.sent[0].args.text, "hi");
  EXPECT_EQ(ExtensionOf(*client_.sent[0].info, "PCTEXT"), "<Font Color='1'>%s</Font>");
  EXPECT_EQ(client_.sent[1].args.uuid, "u-view-file");
  EXPECT_EQ(client_.sent[1].args.text, "[http://files/c]");
}

// Whatever kind of attachment a chat view's message carries, what goes out (to the
// account and into the history) holds the address the upload answered and never the
// local path; parts without an upload keep their text.
TEST_F(AgorixOutgoingTest, UploadedAddressesReplaceTheLocalPaths) {
  ops_.contacts = {{"acc1", {"acc1", "One", "1"}}};
  struct Case {
    const char* what;
    std::wstring format;
    std::vector<AgorixChatMessage::Part> parts;
    std::vector<AgorixChatMessage::Attachment> attachments;
    std::vector<std::pair<std::wstring, int>> results;  // path and status; url = "u:" + path
    std::string sent;
  };
  // The second case delivers its results in the opposite order to the attachments, so addresses
  // must be matched by path and not by position. The third has two parts but a single attachment:
  // one upload and one result fill both places.
  const std::vector<Case> cases = {
      {"a file",
       L"%s",
       {{1, L"att/f1.pdf"}},
       {{L"att/f1.pdf", L"f1", 1}},
       {{L"att/f1.pdf", 200}},
       "u:att/f1.pdf"},
      {"a picture and a voice clip beside text",
       L"<p>%s</p>",
       {{0, L"see "}, {2, L"/home/u/p.jpg"}, {0, L" and "}, {5, L"/home/u/v.amr"}},
       {{L"/home/u/p.jpg", L"p", 2}, {L"/home/u/v.amr", L"v", 5}},
       {{L"/home/u/v.amr", 0}, {L"/home/u/p.jpg", 200}},
       "<p>see u:/home/u/p.jpg and u:/home/u/v.amr</p>"},
      {"one file in two places",
       L"%s",
       {{1, L"/tmp/r.pdf"}, {0, L"|"}, {1, L"/tmp/r.pdf"}},
       {{L"/tmp/r.pdf", L"r", 1}},
       {{L"/tmp/r.pdf", 200}},
       "u:/tmp/r.pdf|u:/tmp/r.pdf"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AgorixChatMessage message;
    message.account = "acc1";
    message.uuid = "u-up-" + std::to_string(++n);
    message.contentType = "text/plain";
    message.format = kel::KelString(c.format);
    message.parts = c.parts;
    message.attachments = c.attachments;
    ops_.history.clear();
    kelhost::RunOnQueue(2, [&] { Biz()->SendUserChatMessage(message); });
    kelhost::WaitIdle();
    EXPECT_EQ(kelhost::TakeAttachmentUploads().size(), c.attachments.size());
    for (const auto& result : c.results)
      Deliver(result.first, result.second, L"u:" + result.first);
    // Taken after the deliveries and released at the end of each round, because the sends of the
    // next round need the same lock.
    std::lock_guard<std::mutex> guard(client_.lock);
    ASSERT_EQ(client_.sent.size(), 1u);
    const auto& body = client_.sent[0].info->content.body;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(body.GetData()), body.GetSize()), c.sent);
    // The text beside the record must carry the same addresses as the body inside it.
    EXPECT_EQ(client_.sent[0].args.text, c.sent);
    ASSERT_EQ(ops_.history.size(), 1u);
    EXPECT_EQ(ops_.history[0], message.uuid + "|" + c.sent + "|acc1|own");
    client_.sent.clear();
  }
}

// The account is 50 characters of three bytes; 42 of them make 126 bytes, and the cut falls before
// the 43rd, which would end at 129. The uuid keeps 63 of its 70 bytes. The content type has 47
// bytes and then a two-byte character, which is dropped whole instead of leaving half of it
// behind.
TEST(AgorixSendRequest, LongTextsAreCutAtACharacterBoundary) {
  AgorixChatMessage message;
  for (int i = 0; i < 50; ++i)
    message.account += "号";  // 150 bytes
  message.uuid = std::string(70, 'u');
  message.contentType = std::string(47, 't') + "é";
  auto request = agorix::MakeSendRequest(message);
  EXPECT_EQ(std::string(request->account).size(), 126u);  // 42 whole characters
  EXPECT_EQ(std::string(request->uuid), std::string(63, 'u'));
  EXPECT_EQ(std::string(request->contentType), std::string(47, 't'));
  // A message without parts gets no part list at all, not an empty one.
  EXPECT_EQ(request->parts, nullptr);
  EXPECT_TRUE(request->attachments.empty());
}

}  // namespace
