// The step in which a host handler receives one notification of each family and shows
// what each record holds.
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "Session.h"
#include "messaging/content/public/IRcsAddressBookNotifyData.h"
#include "messaging/content/public/IRcsBuddyNotifyData.h"
#include "messaging/content/public/IRcsCallNotifyData.h"
#include "messaging/content/public/IRcsEndpointNotifyData.h"
#include "messaging/content/public/IRcsGroupNotifyData.h"
#include "messaging/transport/public/IKelMqttClient.h"
#include "messaging/transport/public/MsgHandler.h"
#include "platform/host/control/HostControl.h"
#include "platform/pushservice/PushService.h"
#include "platform/testkit/MessagingFixture.h"

namespace hostmain {

namespace {

// One notification family of the session: its content type, the body the push
// service sends, and what the host makes of the record its handler is given (empty
// when the record is not of the family's kind or its getters disagree with the body).
struct NotifyFamily {
  // Used to register the handler, to label the sent message and to find the family again on
  // receipt, so each entry needs a type of its own.
  const char* contentType;
  // A plain function pointer: the table's lambdas convert to it because they capture nothing.
  std::string (*body)();
  // A successful description must not begin with "(", because the final check takes that character
  // as the mark of a failed record.
  std::string (*describe)(rcs::msg::INotifyContentData* record);
};

const char kInviterUri[] = "uid:20001;tel=+8613900000021";
const char kInviteDesc[] = "我是项目组的张三，请加我为好友";
const char kCallSdp[] =
    "v=0\r\no=- 4711 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
    "m=audio 40000 RTP/SAVP 0\r\n"
    "a=crypto:1 AES_CM_128_HMAC_SHA1_80 inline:PS1uQCVeeCFCanVmcjkpPywjNWhcYD0mXXtxaVBR\r\n";
// Must stay identical to the inline key in kCallSdp. If the two drifted apart, the log search at
// the end would look for text that was never sent and would pass without testing anything.
const char kCallKey[] = "PS1uQCVeeCFCanVmcjkpPywjNWhcYD0mXXtxaVBR";

// Each body and its describe function form a pair: a value changed in one must be changed in the
// other. The order of entries also decides the message ids.
const NotifyFamily kNotifyFamilies[] = {
    {"notify/InviteBuddy",
     [] {
       // The numbers of fields 1 and 4 are expected back as the strings "20001" and "1". Field 6
       // is sent but not compared.
       return WireVarint(1, 20001) + WireText(2, kInviterUri) + WireText(3, kInviteDesc) +
              WireVarint(4, 1) + WireText(6, "phrase-3") + WireText(7, "你好");
     },
     [](rcs::msg::INotifyContentData* parsed) -> std::string {
       // The cast also gives null for a null record, so a body that was not parsed and a record of
       // another kind end in the same empty answer.
       auto* r = dynamic_cast<rcs::msg::IRcsInviteBuddyData*>(parsed);
       if (!r || OrEmpty(r->GetUri()) != kInviterUri || OrEmpty(r->GetUserId()) != "20001" ||
           OrEmpty(r->GetDesc()) != kInviteDesc || OrEmpty(r->GetType()) != "1" ||
           OrEmpty(r->GetBuddyPhrase()) != "你好")
         return std::string();
       // The comparisons above have matched non-empty values, so the getters can be appended and
       // measured here without OrEmpty. The first one is wrapped to make the expression a
       // std::string.
       return "InviteBuddy: from " + OrEmpty(r->GetUri()) + " (user " + r->GetUserId() +
              "), desc (" + std::to_string(strlen(r->GetDesc())) + " bytes), phrase \"" +
              r->GetBuddyPhrase() + "\"";
     }},
    {"notify/GroupMemberChangeNotify",
     [] {
       // Version 12 goes out as a number and is compared as the text "12". Field 7 is sent but not
       // compared.
       return WireText(1, "group:77") + WireText(2, "add") + WireText(3, "tel:+8613900000022") +
              WireVarint(4, 12) + WireText(5, "项目组") + WireText(6, "李四") +
              WireText(7, "tel:+8613800000001");
     },
     [](rcs::msg::INotifyContentData* parsed) -> std::string {
       auto* r = dynamic_cast<rcs::msg::IRcsGroupMemberChangedNotifyData*>(parsed);
       if (!r || OrEmpty(r->GetGroupUri()) != "group:77" || OrEmpty(r->GetStatus()) != "add" ||
           OrEmpty(r->GetChangeMember()) != "tel:+8613900000022" ||
           OrEmpty(r->GetCurrentVersion()) != "12" || OrEmpty(r->GetSubject()) != "项目组" ||
           OrEmpty(r->GetChangeMemberNickName()) != "李四")
         return std::string();
       return "GroupMemberChangeNotify: " + OrEmpty(r->GetGroupUri()) + " \"" + r->GetSubject() +
              "\", member " + r->GetChangeMember() + " (" + r->GetChangeMemberNickName() +
              ") status " + r->GetStatus() + ", version " + r->GetCurrentVersion();
     }},
    {"notify/MergeFinishedNotify",
     [] { return WireVarint(1, 200) + WireVarint(2, 3) + WireVarint(3, 2); },
     [](rcs::msg::INotifyContentData* parsed) -> std::string {
       auto* r = dynamic_cast<rcs::msg::IRcsToCloudFinishNotifyData*>(parsed);
       if (!r || OrEmpty(r->GetStatusCode()) != "200" || OrEmpty(r->GetAddedCount()) != "3" ||
           OrEmpty(r->GetMergedCount()) != "2")
         return std::string();
       return "MergeFinishedNotify: status " + OrEmpty(r->GetStatusCode()) + ", " +
              r->GetAddedCount() + " added, " + r->GetMergedCount() + " merged";
     }},
    {"notify/InviteNotify",
     [] {
       // Both telephone numbers need more than 32 bits, so a value cut short on the way would fail
       // the integer comparison below.
       return WireText(1, "call-7") + WireVarint(2, 8613900000023) + WireVarint(3, 8613800000001) +
              WireText(4, "王五") + WireText(7, kCallSdp);
     },
     [](rcs::msg::INotifyContentData* parsed) -> std::string {
       auto* r = dynamic_cast<rcs::msg::IRcsInviteNotifyData*>(parsed);
       if (!r || OrEmpty(r->GetSessionId()) != "call-7" || r->GetOriginatorTel() != 8613900000023 ||
           r->GetParticipantTel() != 8613800000001 || OrEmpty(r->GetOriginatorName()) != "王五" ||
           OrEmpty(r->GetSdp()) != kCallSdp)
         return std::string();
       // The session description carries the call's key: only its length is shown.
       return "InviteNotify: session " + OrEmpty(r->GetSessionId()) + " from " +
              std::to_string(r->GetOriginatorTel()) + " (" + r->GetOriginatorName() + ") to " +
              std::to_string(r->GetParticipantTel()) + ", session description (" +
              std::to_string(strlen(r->GetSdp())) + " bytes)";
     }},
    {"notify/VipStatusChanged",
     [] {
       // All four values are sent as numbers and read back as text: 13800000001 must return as
       // "13800000001", which a 32-bit value could not hold.
       return WireVarint(1, 10001) + WireVarint(2, 13800000001) + WireVarint(3, 3) +
              WireVarint(4, 2);
     },
     [](rcs::msg::INotifyContentData* parsed) -> std::string {
       auto* r = dynamic_cast<rcs::msg::IRcsVipStatusChangedData*>(parsed);
       if (!r || OrEmpty(r->GetUserId()) != "10001" || OrEmpty(r->GetMobileNo()) != "13800000001" ||
           OrEmpty(r->GetServId()) != "3" || OrEmpty(r->GetLevel()) != "2")
         return std::string();
       return "VipStatusChanged: user " + OrEmpty(r->GetUserId()) + " (" + r->GetMobileNo() +
              "), service " + r->GetServId() + ", level " + r->GetLevel();
     }},
};
// Taken from the table, so the wait and the final count follow when a family is added.
constexpr size_t kNotifyFamilyCount = sizeof(kNotifyFamilies) / sizeof(kNotifyFamilies[0]);

// The handler of every notification family: keeps (under g_messaging.lock) what it
// made of each record, by content type.
class NotifyHandler : public MsgHandler {
 public:
  // Content that is null or of a type outside the table keeps "(no record)"; a known type whose
  // record fails its check gets the other bracketed text. Either way an entry is stored, so the
  // waiting step sees that something arrived.
  bool OnRecvMsg(rcs::msg::RecvMessageInfo* record) override {
    const rcs::msg::RecvMsgContent* c = record->content;
    std::string line = "(no record)";
    for (const NotifyFamily& family : kNotifyFamilies) {
      if (c && c->contentType == family.contentType) {
        // The record is read during the callback and just the resulting text is kept, so nothing
        // here depends on how long the record lives.
        line = family.describe(c->parsed);
        if (line.empty())
          line = "(not the expected record)";
      }
    }
    printf("  %s\n", line.c_str());
    // Taken after the describing and printing, so the lock covers no more than the change to seen
    // and the wake-up of the waiting step.
    std::lock_guard<std::mutex> guard(g_messaging.lock);
    seen.emplace_back(c ? c->contentType : std::string(), line);
    g_messaging.changed.notify_all();
    return true;
  }
  // These callbacks accept what they are given and record nothing, so summaries and batch ends do
  // not count towards the wait.
  bool OnPreRecvMsg(rcs::msg::RecvMessageInfo*) override { return true; }
  bool OnRecvRcsDialogSummary(rcs::msg::DialogSummary*) override { return true; }
  bool OnRecvMsgBatchEnd(int64_t) override { return true; }

  // Read by the step's wait and final check while the client's callbacks append to it, hence the
  // shared lock.
  std::vector<std::pair<std::string, std::string>> seen;  // content type, line
};

}  // namespace

// Logs on, registers a handler for each notification family and lets the push
// service send one publish holding one notification of each; prints each record as
// its handler reads it.
bool NotificationsOfEveryFamily(Session& s) {
  IKelMqttClient* client = MessagingClient(s);
  if (!client)
    return false;
  kelhost::MessagingFixture messaging;
  kelpush::PushService& service = messaging.service();
  if (!StartPushService(messaging))
    return false;
  // Static because the client is given a plain pointer and the step does not unregister it; the
  // handler has to outlive this function.
  static NotifyHandler handler;
  // Registered before the logon and the publish, so no notification can arrive ahead of its
  // handler.
  kelhost::RunOnQueue(2, [&] {
    for (const NotifyFamily& family : kNotifyFamilies)
      client->AddContentTypeHandler(family.contentType, &handler);
  });
  bool ok = LogOn(messaging, client, "10001");
  kelpush::PublishSpec publish;
  publish.topic = "SF";
  // Raised before each use: the five families get 9201 to 9205, and the variable ends on the last
  // id, which the publish and the cache clearing below both need.
  int64_t msgId = 9200;
  for (const NotifyFamily& family : kNotifyFamilies) {
    kelpush::PublishedMessage m;
    m.msgId = ++msgId;
    m.messageType = 4;
    m.peerUri = "svc:notify";
    m.uuid = std::string("notify-") + std::to_string(msgId);
    m.contentType = family.contentType;
    m.contentBuffer = family.body();
    publish.messages.push_back(m);
  }
  publish.lastMsgId = msgId;
  ok = ok && service.InjectPublish(publish);
  // Accepts more than the expected number, so a surplus record ends the wait at once and is left
  // for the exact comparison below.
  ok = ok && WaitMessaging([] { return handler.seen.size() >= kNotifyFamilyCount; });
  // Gives late or repeated deliveries time to be recorded before the entries are counted.
  kelhost::WaitIdle();
  {
    // The scope ends before the logout, since callbacks running on the client's queue take this
    // same lock.
    std::lock_guard<std::mutex> guard(g_messaging.lock);
    for (const NotifyFamily& family : kNotifyFamilies) {
      size_t good = 0;
      for (const auto& [contentType, line] : handler.seen)
        good += contentType == family.contentType && line[0] != '(' ? 1 : 0;
      // Zero means the record was missing or failed its check, two that it was delivered twice.
      // The loop goes on, so each failing family is printed.
      if (good != 1) {
        printf("  %s: %zu matching record(s) seen\n", family.contentType, good);
        ok = false;
      }
    }
    // Catches surplus entries that the loop does not count, such as a failed record beside a good
    // one.
    ok = ok && handler.seen.size() == kNotifyFamilyCount;
  }
  // The call's key must not reach the log either (the session prints its log last).
  const bool keyLogged = s.Logged(kCallKey);
  printf("  the call's key in the log: %s\n", keyLogged ? "yes" : "no");
  // Reached after a failed check as well, so the session is closed and the cached messages up to
  // the last id are dropped either way.
  ClearCacheAndLogOut(client, msgId);
  messaging.StopService();
  // A key found in the log fails the step even when all the records were right.
  return ok && !keyLogged;
}

}  // namespace hostmain
