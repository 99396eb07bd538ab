// The main job's public-account messages: an account message the push service publishes
// reaches the plug-in through the messaging client; the step prints the history item,
// the contact and recent-list records and what the UI side got, then the active message
// the plug-in sends when the conversation is read, as the push service got it.
#include <chrono>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Session.h"
#include "messaging/transport/public/IKelMqttClient.h"
#include "platform/host/control/HistoryControl.h"
#include "platform/host/control/HostControl.h"
#include "platform/host/control/PubLayerControl.h"
#include "platform/pushservice/OfflineMessageServer.h"
#include "platform/pushservice/PushService.h"
#include "platform/testkit/MessagingFixture.h"
#include "pubaccount/biz/AgorixRecords.h"
#include "pubaccount/public/IAgorixBiz.h"
#include "pubaccount/public/IAgorixRequestsUISide.h"
#include "pubaccount/public/IAgorixUISide.h"
#include "toolkit/HostPublishers.h"
#include "toolkit/MicroTime.h"

namespace hostmain {

namespace {

// Runs a message, a read and a removal through the plug-in, with a printing UI publisher
// registered in place of its own. Each phase injects a publish or calls the biz, then polls until
// the effect shows. The message and removal counters are written by UI callbacks and read by the
// step's thread, so both go through one mutex. Recorders are emptied after logon and again before
// the read, which keeps one phase's output out of the next. The plug-in's own publisher goes back
// last, after logout.
constexpr const char* kModule = "com.quendo.gzpingtai";

// The plug-in's UI side for this step: prints what it is given (queue 1) and keeps a count.
class PrintingMsgUISide : public kel::KelUIPublisherV2,
                          public IAgorixUISide,
                          public agorix::IAgorixMsgUISide,
                          public IAgorixRequestsUISide {
 public:
  void OnAccountDetails(const AgorixAccountDetails&) override {}
  void OnHistoryLoaded(const std::vector<AgorixRecentMessage>&) override {}
  void OnReportAnswered(bool) override {}
  // Counts calls, not accounts, so a removal handled twice would show up as 2.
  void OnAccountRemoved(const std::string& accountId) override {
    printf("  UI side: the platform removed the account %s\n", accountId.c_str());
    std::lock_guard<std::mutex> guard(lock_);
    ++removals_;
  }
  void OnCustomerOnline(const std::string&, const std::string&) override {}
  int Removals() {
    std::lock_guard<std::mutex> guard(lock_);
    return removals_;
  }
  void OnAgorixListLoaded(const std::vector<IKelFriendInfo*>&) override {}
  void OnAttachmentStatus(const AgorixAttachmentStatus&) override {}
  void RecvNewPubMsg(const agorix::KelPublicMsgStruct& message) override {
    printf(
        "  UI side got a message of %s (uuid %s, %s, direction %d, recent kind %d, "
        "media %s): %s\n",
        message.accountId.ToUTF8().c_str(), message.msgUuid.ToUTF8().c_str(),
        message.timeText.ToUTF8().c_str(), message.receivedDirection, message.recentKind,
        message.mediaType.ToUTF8().c_str(), message.body.ToUTF8().c_str());
    // Counted after the print, so once the step sees the new count the message's line is already
    // out.
    std::lock_guard<std::mutex> guard(lock_);
    ++messages_;
  }
  void ClearSubscriptionUnread(const kel::KelString& accountId) override {
    printf("  UI side: the subscription %s has no unread messages\n", accountId.ToUTF8().c_str());
  }
  void RecvDialogSummary(const agorix::KelRecvDialogSummary& summary) override {
    printf("  UI side: %s has %d readable messages\n", summary.userId.ToUTF8().c_str(),
           summary.readableCount);
  }
  int Messages() {
    std::lock_guard<std::mutex> guard(lock_);
    return messages_;
  }

 private:
  // Guards both counters; the prints run outside or before it.
  std::mutex lock_;
  int messages_ = 0;
  int removals_ = 0;
};

// A protobuf length-delimited field (tags and lengths below 128).
std::string Field(int number, const std::string& text) {
  // Field(1, "71") gives the bytes 0A 02 37 31: tag 1 << 3 | 2 = 10, length 2, then the text. One
  // byte for the tag holds up to field 15, whose tag is 122; field 16 would give 130 and need two.
  return std::string(1, static_cast<char>(number << 3 | 2)) +
         std::string(1, static_cast<char>(text.size())) + text;
}

// Tries up to 500 times with 10 ms between tries, so it gives up after at least five seconds. The
// condition runs on the calling thread, so what it reads must be locked or otherwise shared
// properly.
bool WaitUntil(const std::function<bool()>& condition) {
  for (int i = 0; i < 500; ++i) {
    // Work already queued finishes before the test; the sleep below leaves time for servers that
    // answer on threads of their own.
    kelhost::WaitIdle();
    if (condition())
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

}  // namespace

bool PublicAccountMessagesOfAgorix(Session& s) {
  auto* biz = FindBizPublisher<IAgorixBiz>(kModule);
  // The plug-in's own UI publisher, put back when this step is done.
  auto* pluginUi = FindUIPublisher<kel::KelUIPublisherV2>(kModule);
  if (!biz) {
    printf("  the public-account plug-in \"%s\" is not loaded\n", kModule);
    return false;
  }
  kelhost::MessagingFixture messaging;
  kelpush::OfflineMessageServer offline;
  std::string error;
  // The offline server is started only when the push service came up. If the push service failed,
  // error is still empty and the line below ends after "servers:".
  if (!StartPushService(messaging) || !offline.Start({}, &error)) {
    printf("  servers: %s\n", error.c_str());
    return false;
  }
  // Written before logon, so a lookup made during or after logon finds this server.
  kelhost::SetServerSetting("offlineMessageServer", offline.BaseUrl());
  IKelMqttClient* client = MessagingClient(s);
  if (!client)
    return false;
  // Lives on this function's stack while the registry is given its address, so another publisher
  // must be registered before the function returns. The early returns above come before the swap
  // and need no restoring.
  PrintingMsgUISide ui;
  kelhost::RegisterPublisher(kModule, biz, &ui);
  bool ok = LogOn(messaging, client, "10001");
  // These three calls drop what logon or an earlier step recorded, so the records printed further
  // down belong to the message.
  kelhost::ClearContactHistory();
  kelhost::TakeContactPublisherRecords();
  kelhost::TakeRecentContactUpdates();

  // The account "bank" (kind 1) of the list the plug-in holds sends a text message.
  kelpush::PublishSpec publish;
  publish.topic = "SF";
  publish.lastMsgId = 9851;
  kelpush::PublishedMessage message;
  message.msgId = 9851;
  message.time = CMicroTime::Now().ToUnix100ns();
  message.messageType = 3;
  message.direction = 2;
  message.peerUri = "pub:12590Bank@pa.ombrel.example";
  message.uuid = "pa-msg-9851";
  // The account itself is the sender here, unlike the notices below, which come from a platform
  // address. The XML names the account with "sip:" where the URIs have "pub:", and later calls use
  // the short id "bank".
  message.fromUri = message.peerUri;
  message.contentType = "text/xml";
  message.contentBuffer =
      "<msg_content><create_time>2026-12-18 02:00:00</create_time><pa_uuid>sip:12590Bank@"
      "pa.ombrel.example</pa_uuid><media_type>10</media_type><text>您的账单已出 &amp; "
      "请查收</text></msg_content>";
  publish.messages = {message};
  printf("  the push service publishes message %lld of %s (type 3)\n",
         static_cast<long long>(message.msgId), message.peerUri.c_str());
  ok = ok && messaging.service().InjectPublish(publish);
  // A failed logon skips both the injection and the wait. The test is for exactly 1, so a message
  // delivered twice before the first poll runs into the timeout and fails the step.
  if (!(ok && WaitUntil([&] { return ui.Messages() == 1; }))) {
    printf("  the account message did not reach the plug-in's UI side\n");
    ok = false;
  }
  // The records are printed even after a failure, which shows how far the message got.
  for (const kelhost::ContactHistoryItem& item : kelhost::ContactHistoryItems()) {
    printf("  history item %s at %lld: from %s (%s, sender flag %d) to %s (%s); text \"%s\"\n",
           item.msgId.c_str(), static_cast<long long>(item.time), item.sender.id.c_str(),
           item.sender.name.c_str(), item.sender.senderFlag, item.receiver.id.c_str(),
           item.receiver.name.c_str(), item.text.c_str());
  }
  const kelhost::ContactMessageState state = kelhost::ContactMessageStateOf("bank");
  printf("  contact bank: last message %s at %s\n", state.lastMsgId.c_str(),
         state.lastMsgTime.c_str());
  for (const kelhost::ContactPublisherRecord& record : kelhost::TakeContactPublisherRecords()) {
    printf("  contact layer command %d: %s \"%s\" kind %d, shown as %s\n", record.command,
           record.account.c_str(), record.name.c_str(), record.kind,
           record.flag ? "a service account" : "a subscription");
  }
  for (const kelhost::RecentContactUpdate& update : kelhost::TakeRecentContactUpdates())
    printf("  recent list: %s first, kind %d\n", update.account.c_str(), update.recentKind);

  // The user reads the conversation: the active message tells the other devices.
  messaging.service().ClearRecords();
  // The service's records were cleared just before, so an earlier publish cannot satisfy the wait
  // below.
  kelhost::RunOnQueue(2, [biz] { biz->SendActiveMessageNow("bank"); });
  const bool sent = messaging.service().WaitFor(
      [&] { return !messaging.service().Requests("ClientPublishMessage").empty(); });
  if (!sent) {
    printf("  the push service got no active message\n");
    ok = false;
  }
  for (const kelpush::Request& request : messaging.service().Requests("ClientPublishMessage")) {
    printf("  the push service got %s:\n", request.schema.c_str());
    PrintLines(request.text);
  }
  // The platform removes the account: a "PubAccNotify" of type 71, sent twice, acts once.
  kelpush::PublishSpec notices;
  notices.topic = "SF";
  // Each notice has its own msgId and uuid, so a filter on repeated ids would not stop the second
  // one: acting once has to follow from the account's state.
  for (int64_t id : {9852, 9853}) {
    kelpush::PublishedMessage notice;
    notice.msgId = id;
    notice.time = CMicroTime::Now().ToUnix100ns();
    notice.messageType = 77;
    notice.peerUri = "pub:12590Bank@pa.ombrel.example";
    notice.uuid = "pa-notice-" + std::to_string(id);
    notice.fromUri = "sip:platform@pa.ombrel.example";
    notice.contentType = "notify/PubAccNotify";
    // The type travels as the text "71", not as a varint. The address has 31 characters, within
    // the one-byte length that Field can write.
    notice.contentBuffer = Field(1, "71") + Field(2, "sip:12590Bank@pa.ombrel.example");
    notices.messages.push_back(notice);
    notices.lastMsgId = id;
  }
  printf("  the push service publishes two account notifications of type 71 for bank\n");
  // ok stands last, so the removal is tried even when an earlier phase failed, and that failure is
  // still kept in the result.
  ok = messaging.service().InjectPublish(notices) &&
       WaitUntil([&] { return ui.Removals() >= 1; }) && ok;
  // The wait above ends at the first removal. This lets work still queued for the second notice
  // finish, so that a wrong second removal is counted before the check for exactly 1.
  kelhost::WaitIdle();
  printf("  the account was removed %d time(s)\n", ui.Removals());
  ok = ok && ui.Removals() == 1;
  // lastMsgId is 9853 here, the id of the second notice. Logout runs while ui is still registered,
  // so callbacks it causes reach the printing side.
  ClearCacheAndLogOut(client, notices.lastMsgId);
  kelhost::RegisterPublisher(kModule, biz, pluginUi);
  return ok;
}

}  // namespace hostmain
