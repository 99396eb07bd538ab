// Incoming public-account messages, history and read state inside a host stand-in: the
// handlers registered with a recording messaging client, the receive pipeline into the
// host's history, contact layers, recent list and customer-service layer, the UI side on
// queue 1, the read report and active message, and the history query's chat-view message.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "data/KelData.h"
#include "framework/IKelUIComponentManager.h"
#include "messaging/content/public/IChatMsgContentData.h"
#include "messaging/transport/public/IKelMqttClient.h"
#include "platform/host/control/EmoticonControl.h"
#include "platform/host/control/HistoryControl.h"
#include "platform/host/control/HostControl.h"
#include "platform/host/control/PubLayerControl.h"
#include "platform/host/control/ServiceControl.h"
#include "platform/testkit/HostFixture.h"
#include "pubaccount/biz/AgorixBiz.h"
#include "toolkit/MicroTime.h"

namespace {

using agorix::KelPublicMsgStruct;

// The UI side: what reached queue 1, and on which thread.
class RecordingMsgUI : public kel::KelUIPublisherV2,
                       public IAgorixUISide,
                       public agorix::IAgorixMsgUISide {
 public:
  void OnAgorixListLoaded(const std::vector<IKelFriendInfo*>&) override {}
  void OnAttachmentStatus(const AgorixAttachmentStatus&) override {}
  // Copies the message under the lock, since the reference does not outlive the call and several
  // queues may be busy at the same time.
  void RecvNewPubMsg(const KelPublicMsgStruct& message) override {
    std::lock_guard<std::mutex> guard(lock);
    messages.push_back(message);
    threads.push_back(std::this_thread::get_id());
  }
  void ClearSubscriptionUnread(const kel::KelString& accountId) override {
    std::lock_guard<std::mutex> guard(lock);
    cleared.push_back(accountId.ToUTF8());
    threads.push_back(std::this_thread::get_id());
  }
  void RecvDialogSummary(const agorix::KelRecvDialogSummary& summary) override {
    std::lock_guard<std::mutex> guard(lock);
    summaries.push_back(summary);
    threads.push_back(std::this_thread::get_id());
  }
  // Guards the four vectors below. Tests that read them without it do so after WaitIdle, when no
  // further delivery is under way.
  std::mutex lock;
  std::vector<KelPublicMsgStruct> messages;
  std::vector<std::string> cleared;
  std::vector<agorix::KelRecvDialogSummary> summaries;
  // Gets one id for each of the three kinds of delivery, mixed in order of arrival, so it can be
  // longer than any single one of the other vectors.
  std::vector<std::thread::id> threads;
};

// A sent message as the recording client copied it.
struct SentCopy {
  // The fields starting with "args" come from the outer send arguments and the rest from the
  // message inside. The two carry the peer in different forms, so both are kept for comparison.
  int type = 0;
  std::string topic, peerUri, uuid, contentType, body, argsUuid, argsPeer, argsText;
  std::vector<std::string> receivers;
  bool callback = false;
};

// A messaging client that records registrations and sends (any thread).
class RecordingClient : public IKelComponentBaseImpl<IKelMqttClient> {
 public:
  // These answer with fixed values, as the tests only look at registrations, sends and cache
  // clearing.
  int Connect(KelLogonConnectArgs*, void (*)(int, const char*)) override { return 1; }
  int ProbeConnect(void (*)(int, const char*)) override { return 0; }
  int CancelConnect(void (*)(int)) override { return 0; }
  int AddStateListener(void (*)(const int*)) override { return 0; }
  // All kinds of registration go through Add with a text label, which puts them in one list and
  // lets a test check their order across kinds.
  int AddContentTypeHandler(const char* type, MsgHandler* handler) override {
    return Add(std::string("content ") + type, handler);
  }
  int AddMsgTypeHandler(int type, MsgHandler* handler) override {
    return Add("type " + std::to_string(type), handler);
  }
  int AddDialogSummaryHandler(int kind, MsgHandler* handler) override {
    return Add("summary " + std::to_string(kind), handler);
  }
  int AddMsgBatchListener(MsgHandler* handler) override { return Add("batch", handler); }
  // Copies what the tests compare and takes over the message. Missing arguments are refused before
  // anything is taken, so in that case nothing changes hands.
  bool SendMessageW(KelSendMessageArgs* args, IKelMqttCallback* callback) override {
    if (!args || !args->info)
      return false;
    SentCopy copy;
    copy.type = args->info->messageType;
    copy.topic = args->info->topic;
    copy.peerUri = args->info->peerUri;
    copy.receivers = args->info->receivers;
    copy.uuid = args->info->content.uuid;
    copy.contentType = args->info->content.contentType;
    // The body is a byte buffer with a length and need not end in a zero, so it is copied by size.
    copy.body.assign(reinterpret_cast<const char*>(args->info->content.body.GetData()),
                     args->info->content.body.GetSize());
    copy.argsUuid = args->uuid;
    copy.argsPeer = args->peer;
    copy.argsText = args->text;
    copy.callback = callback != nullptr;
    // The client owns the message from the call on, as the real one does: a sender that
    // deleted it too would free it twice.
    std::lock_guard<std::mutex> guard(lock);
    taken.emplace_back(args->info);
    sent.push_back(copy);
    return true;
  }
  bool IsConnected() override { return true; }
  bool HasPendingSend() override { return false; }
  int Logout() override { return 0; }
  int GetState() override { return 0; }
  const char* GetStateName() override { return ""; }
  void CloseSession() override {}
  // Records the batch ids whose cache the biz asks to clear, so a test can show that none was.
  void ClearRecvedMsgCache(int64_t id) override {
    std::lock_guard<std::mutex> guard(lock);
    cleared.push_back(id);
  }
  void SetToken(const char*) override {}
  void CreateProtobufParser(IMqttPbParser** out, const char*, const char*, int) override {
    if (out)
      *out = nullptr;
  }
  int XmlBodyToContentBuffer(std::string&, const std::string&) override { return 0; }

  int Add(const std::string& what, MsgHandler* handler) {
    std::lock_guard<std::mutex> guard(lock);
    registrations.emplace_back(what, handler);
    return 0;
  }
  std::mutex lock;
  // The handlers are kept as plain pointers and not owned; tests compare them with the shared
  // instances by address.
  std::vector<std::pair<std::string, MsgHandler*>> registrations;
  std::vector<SentCopy> sent;
  std::vector<int64_t> cleared;
  // Keeps each message alive until the client goes away with the fixture, and frees it then.
  std::vector<std::unique_ptr<rcs::msg::SendMessageInfo>> taken;
};

// A received chat record whose display text is fixed.
class FixedChatRecord : public rcs::msg::IChatMsgContentData {
 public:
  // Owns its text, so the caller's string may go away after construction. Only the display text is
  // real; the other conversions report nothing.
  explicit FixedChatRecord(std::string xml) : xml_(std::move(xml)) {}
  kel::KelString ToXml() override { return kel::KelString::FromUTF8(xml_.c_str()); }
  bool ToJson(kel::KelString&) override { return false; }
  int Serialize(char**) override { return 0; }
  void FromXml(const char*) override {}

 private:
  std::string xml_;
};

// A chat-view message as the recording manager got it.
struct ViewMessage {
  std::string key;
  int messageId = 0;
  int componentType = 0;
  agorix::HistoryQueryPayload payload;
};

// The UI component manager with chat views (type 244) for the keys it was told of.
class ChatViewManager : public IKelUIComponentManager {
 public:
  HWND GetMainWindow() override { return nullptr; }
  IKelInputHook* GetInputHook() override { return nullptr; }
  int FindComponent(int, const KelComponentKey*, IBizUiRouter**) override { return 1; }
  int CreateComponent(int, const KelComponentKey*, IBizUiRouter**) override { return 1; }
  int ReleaseComponent(int, const KelComponentKey*, IBizUiRouter*) override { return 1; }
  IKelPortraitManager* GetPortraitManager() override { return nullptr; }
  IKelImageLoader* GetImageLoader() override { return nullptr; }
  // A handle is the view's index plus one, which leaves 0 free to mean "none": the first view gets
  // 1. It answers 0 when found and 1 when not, and the handle is set to 0 first so a miss never
  // leaves an old value behind.
  int FindComponentHandle(int type, const KelComponentKey* key, intptr_t* handle) override {
    *handle = 0;
    std::lock_guard<std::mutex> guard(lock);
    for (size_t i = 0; i < views.size(); ++i) {
      if (type == 244 && key && views[i] == key->name)
        *handle = static_cast<intptr_t>(i + 1);
    }
    return *handle ? 0 : 1;
  }
  // The payload is zeroed, so fields the sender does not fill in read as 0. Both allocations are
  // undone together in FreeMessage.
  KelUIMessage* AllocMessage(int length, int) override {
    auto* message = new KelUIMessage();
    message->payloadLength = length;
    message->payload = new unsigned char[static_cast<size_t>(length)]();
    return message;
  }
  // Turns the handle back into the view's name, copies the payload and then frees the message,
  // because the receiver owns it from here on. The sender must not touch it after the call.
  int SendMessage(KelUIMessage* message, int) override {
    ViewMessage copy;
    {
      std::lock_guard<std::mutex> guard(lock);
      // A handle that FindComponentHandle did not give out makes at() throw, so a made-up handle
      // cannot pass unnoticed.
      copy.key = views.at(static_cast<size_t>(message->viewHandle - 1));
    }
    copy.messageId = message->messageId;
    copy.componentType = message->componentType;
    // The payload is raw memory, so its length is compared with the struct that the next step
    // copies out of it.
    EXPECT_EQ(message->payloadLength, static_cast<int>(sizeof(copy.payload)));
    std::memcpy(&copy.payload, message->payload, sizeof(copy.payload));
    FreeMessage(message);
    std::lock_guard<std::mutex> guard(lock);
    sent.push_back(copy);
    return 0;
  }
  void FreeMessage(KelUIMessage* message) override {
    delete[] message->payload;
    delete message;
  }
  std::mutex lock;
  // Names of the peers that have an open chat view; a test fills it before the manager is put in
  // place.
  std::vector<std::string> views;
  std::vector<ViewMessage> sent;
};

// The defaults describe an ordinary platform message from "acc1"; a test changes only the fields
// it is about. Direction 2 is incoming and 1 is the user's own.
struct Incoming {
  int direction = 2;
  int type = 3;
  std::string peer = "pub:acc1@pa.example";
  std::string contentType = "text/xml";
  std::string raw;
  // Null means the message carries no parsed record. The text is not owned here and has to last
  // until Deliver has copied it.
  const char* parsed = nullptr;  // the chat record's display text
  std::string uuid = "m-1";
  int64_t msgId = 4711;
  std::string customer;  // the "customerformuri" extension
};

// A platform message of media type 10 with its text.
std::string PlatformText(const std::string& text, const std::string& account = "acc1") {
  // The text is put in unescaped, so callers must pass something that is valid inside an XML
  // element. The creation time is the same moment that Deliver stamps on the message.
  return "<msg_content><create_time>2026-05-06 07:08:09</create_time><pa_uuid>" + account +
         "</pa_uuid><media_type>10</media_type><text>" + text + "</text></msg_content>";
}

class AgorixIncomingTest : public kelhost::HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    // Expected times are written as local text, so the time zone is fixed; otherwise they would
    // depend on the machine. tzset is needed for the C library to pick the change up.
    setenv("TZ", "Asia/Shanghai", 1);
    tzset();
    kelhost::RegisterPublisher(kAgorixModuleName, AgorixBiz::Instance(), &ui_);
    ASSERT_TRUE(Framework()->GetComponentRegistry()->RegisterComponent(3, &client_));
    ASSERT_TRUE(kelhost::SetOwnerRecord(
        {{"userId", "me"}, {"displayName", "Me"}, {"uri", "sip:me@example"}}));
    // One account of each kind the pipeline tells apart: "1" for a service account and "6" for a
    // subscription.
    AddAccount("acc1", "Acc One", "1");
    AddAccount("sub6", "Sub Six", "6");
    // Throws away whatever adding the accounts reported, so that a test's counts hold only what
    // its own messages cause.
    kelhost::TakeContactPublisherRecords();
  }
  void TearDown() override {
    kelhost::WaitIdle();
    // The manager is a local of the test that set it, so the host must let go of it before it is
    // used again.
    kelhost::SetUIComponentManager(nullptr);
    HostFixture::TearDown();
  }

  static IKelFramework* Framework() { return AgorixBiz::Instance()->Framework(); }
  static AgorixBiz* Biz() { return AgorixBiz::Instance(); }
  static IKelOwnerInfoFriendListData* Friends() {
    return dynamic_cast<IKelOwnerInfoFriendListData*>(Framework()->GetDataRegistry()->GetData(102));
  }
  // Creates the item through the host's own list, so lookups during message handling find it
  // exactly as they find a followed account.
  static void AddAccount(const char* id, const char* name, const char* kind) {
    IKelFriendInfo* item = Friends()->CreateItem(1);
    item->SetUserId(id);
    item->SetName(name);
    item->SetAccountKind(kind);
    ASSERT_TRUE(Friends()->GetPublicAccountList()->AddItem(item));
  }

  // Delivers the message as the messaging client does: on queue 2, through the handler.
  void Deliver(const Incoming& in) {
    rcs::msg::RecvMessageInfo message;
    message.direction = in.direction;
    message.messageType = in.type;
    message.peerUri = in.peer;
    message.msgId = in.msgId;
    // The braces hold year, month, weekday, day, hour, minute, second and millisecond; the weekday
    // is left at 0. This gives 2026-05-06 07:08:09 local time.
    message.time = CMicroTime::FromLocalExploded({2026, 5, 0, 6, 7, 8, 9, 0}).ToUnix100ns();
    auto content = std::make_unique<rcs::msg::RecvMsgContent>();
    content->contentType = in.contentType;
    content->uuid = in.uuid;
    // The bytes are copied without a closing zero, so a handler that ignores rawLength would read
    // past the end. An empty text leaves the content without any raw bytes at all.
    if (!in.raw.empty()) {
      content->rawContent = new char[in.raw.size()];
      std::memcpy(content->rawContent, in.raw.data(), in.raw.size());
      content->rawLength = static_cast<int32_t>(in.raw.size());
    }
    if (in.parsed)
      content->parsed = new FixedChatRecord(in.parsed);
    // Only set when asked for, because the presence of this extension is what sends a message down
    // the customer-service path.
    if (!in.customer.empty())
      content->extensions["customerformuri"].Assign(in.customer.data(), in.customer.size());
    message.content = content.get();
    // The task refers to the local message, so RunOnQueue has to finish it before the function
    // goes on. The idle wait that follows covers the work it passed to other queues.
    kelhost::RunOnQueue(2, [&] { agorix::AgorixMsgHandler::Instance()->OnRecvMsg(&message); });
    // The content still belongs to the unique_ptr above; taking the pointer back out keeps the
    // message from referring to it while both are torn down.
    message.content = nullptr;
    kelhost::WaitIdle();
  }

  // Returns a copy taken under the lock, so a test can go through it without holding anything.
  std::vector<KelPublicMsgStruct> Messages() {
    std::lock_guard<std::mutex> guard(ui_.lock);
    return ui_.messages;
  }

  RecordingMsgUI ui_;
  RecordingClient client_;
};

TEST_F(AgorixIncomingTest, RegistersBothHandlersInOrder) {
  Biz()->RegisterMsgHandlers();
  // The list is compared as a whole, so the order, the labels and the handler instance of each
  // registration must all match. One handler takes four of the five; the other takes only the
  // notify content type.
  const std::vector<std::pair<std::string, MsgHandler*>> expected = {
      {"type 3", agorix::AgorixMsgHandler::Instance()},
      {"content notify/PubAccNotify", agorix::PubAccNotifyMsgHandler::Instance()},
      {"summary 3", agorix::AgorixMsgHandler::Instance()},
      {"type 12003", agorix::AgorixMsgHandler::Instance()},
      {"batch", agorix::AgorixMsgHandler::Instance()}};
  EXPECT_EQ(client_.registrations, expected);
  // The answers to empty calls differ by handler: for a batch end the message handler says true
  // and the notify handler false.
  EXPECT_FALSE(agorix::AgorixMsgHandler::Instance()->OnPreRecvMsg(nullptr));
  EXPECT_FALSE(agorix::PubAccNotifyMsgHandler::Instance()->OnRecvRcsDialogSummary(nullptr));
  EXPECT_FALSE(agorix::PubAccNotifyMsgHandler::Instance()->OnRecvMsgBatchEnd(1));
  EXPECT_TRUE(agorix::AgorixMsgHandler::Instance()->OnRecvMsgBatchEnd(1));
}

TEST_F(AgorixIncomingTest, PlatformMessageReachesUiHistoryRecentListAndContact) {
  Incoming in;
  in.raw = PlatformText("hi [smile]");
  // Must be in place before the delivery, because the text is turned into its display form while
  // the message is handled.
  kelhost::SetEmoticonTables({{"[smile]", "<img smile/>"}}, {});
  Deliver(in);

  const std::vector<KelPublicMsgStruct> messages = Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].body.ToUTF8(), "hi <img smile/>");
  EXPECT_EQ(messages[0].accountId.ToUTF8(), "acc1");
  EXPECT_EQ(messages[0].msgUuid.ToUTF8(), "m-1");
  // The window's time text stops at the minute, while the contact state checked further down keeps
  // the seconds.
  EXPECT_EQ(messages[0].timeText.ToUTF8(), "2026-05-06 07:08");
  // The numbering is swapped on the way: direction 2 on the wire becomes 1 here, and the user's
  // own messages go from 1 to 2.
  EXPECT_EQ(messages[0].receivedDirection, 1);
  // An account of kind "1" gives recent kind 5; kind "6" would give 6.
  EXPECT_EQ(messages[0].recentKind, 5);
  EXPECT_EQ(messages[0].accountKind.ToUTF8(), "1");
  EXPECT_EQ(ui_.threads[0], kelhost::QueueThreadId(1));

  const std::vector<kelhost::ContactHistoryItem> items = kelhost::ContactHistoryItems();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].msgId, "m-1");
  EXPECT_EQ(items[0].sender.id, "acc1");
  EXPECT_EQ(items[0].sender.uri, "acc1");
  EXPECT_EQ(items[0].sender.name, "Acc One");
  EXPECT_EQ(items[0].sender.senderFlag, 1);
  EXPECT_EQ(items[0].receiver.id, "me");
  EXPECT_EQ(items[0].receiver.uri, "me");
  EXPECT_EQ(items[0].receiver.name, "Me");
  EXPECT_EQ(items[0].receiver.senderFlag, 0);
  EXPECT_EQ(items[0].body, "hi <img smile/>");
  EXPECT_EQ(items[0].text, "hi ");  // the emoticon element has no text
  // The wire time counts steps of 100 nanoseconds, so dividing by 10000000 gives the whole seconds
  // that the history keeps.
  EXPECT_EQ(items[0].time,
            CMicroTime::FromLocalExploded({2026, 5, 0, 6, 7, 8, 9, 0}).ToUnix100ns() / 10000000);

  const std::vector<kelhost::RecentContactUpdate> recent = kelhost::TakeRecentContactUpdates();
  ASSERT_EQ(recent.size(), 1u);
  EXPECT_EQ(recent[0].account, "acc1");
  EXPECT_EQ(recent[0].recentKind, 5);
  // The recent list does not take the message's own time, so no exact value can be expected here.
  EXPECT_GT(recent[0].time, 0);  // "now" on the host's server clock

  const std::vector<kelhost::ContactPublisherRecord> contacts =
      kelhost::TakeContactPublisherRecords();
  ASSERT_EQ(contacts.size(), 1u);
  EXPECT_EQ(contacts[0].command, 102);
  EXPECT_EQ(contacts[0].account, "acc1");
  EXPECT_EQ(contacts[0].name, "Acc One");
  EXPECT_EQ(contacts[0].kind, 4);
  // True for a service account; the same field is false for a subscription, as a later test shows.
  EXPECT_TRUE(contacts[0].flag);
  EXPECT_EQ(contacts[0].second, 1);

  const kelhost::ContactMessageState state = kelhost::ContactMessageStateOf("acc1");
  // The number 4711 from the wire is kept as decimal text. This is the field that tells which
  // message was the account's last.
  EXPECT_EQ(state.lastMsgId, "4711");
  EXPECT_EQ(state.lastMsgTime, "2026-05-06 07:08:09");

  // The same message again passes every step again, under the same uuid.
  Deliver(in);
  // Nothing on this path filters out repeats: the window and the history both get the second copy,
  // and the uuid is not replaced to make it unique.
  EXPECT_EQ(Messages().size(), 2u);
  ASSERT_EQ(kelhost::ContactHistoryItems().size(), 2u);
  EXPECT_EQ(kelhost::ContactHistoryItems()[1].msgId, "m-1");
}

TEST_F(AgorixIncomingTest, ReadSignalsOnlyClearUnread) {
  struct Case {
    const char* contentType;
    int type;
  };
  // Two ways to recognise a read signal: by content type, whatever its case, or by message type
  // 12003 or 12, even when the body is an ordinary platform text.
  for (const Case& c : {Case{"message/displayed-status", 3}, Case{"MESSAGE/Displayed-Status", 3},
                        Case{"text/xml", 12003}, Case{"text/xml", 12}}) {
    Incoming in;
    in.contentType = c.contentType;
    in.type = c.type;
    in.raw = PlatformText("x");
    Deliver(in);
    const std::vector<kelhost::ContactPublisherRecord> contacts =
        kelhost::TakeContactPublisherRecords();
    ASSERT_EQ(contacts.size(), 1u) << c.contentType << " " << c.type;
    // Command 103 clears the unread state, where a new message sends 102. It carries no name,
    // since the contact's entry is not being filled in.
    EXPECT_EQ(contacts[0].command, 103);
    EXPECT_EQ(contacts[0].account, "acc1");
    EXPECT_EQ(contacts[0].kind, 4);
    EXPECT_EQ(contacts[0].name, "");
  }
  // One clearing for each of the four cases, each under the normalised id. The checks after it
  // show that the text in the body went nowhere.
  EXPECT_EQ(ui_.cleared, std::vector<std::string>(4, "acc1"));
  EXPECT_TRUE(Messages().empty());
  EXPECT_TRUE(kelhost::ContactHistoryItems().empty());
  EXPECT_TRUE(kelhost::TakeRecentContactUpdates().empty());
}

TEST_F(AgorixIncomingTest, DroppedAndBodilessMessages) {
  // Nothing at all for a message without peer, type or direction.
  for (int field = 0; field < 3; ++field) {
    // Each round spoils exactly one of the three required fields and leaves the other two valid,
    // so each check is shown to work alone.
    Incoming in;
    in.raw = PlatformText("x");
    if (field == 0)
      in.peer.clear();
    if (field == 1)
      in.type = 0;
    if (field == 2)
      in.direction = 0;
    Deliver(in);
  }
  EXPECT_TRUE(kelhost::ContactHistoryItems().empty());
  EXPECT_TRUE(kelhost::TakeContactPublisherRecords().empty());

  // A reply that is not platform XML, or a media type outside the table: an empty body,
  // stored and listed, not shown.
  for (const std::string& raw :
       {std::string("not <xml"),
        std::string("<msg_content><media_type>99</media_type></msg_content>"), std::string()}) {
    // The three inputs are broken XML, a media type that is not handled and no bytes at all. They
    // must end alike, so that a message the window cannot show still leaves a trace in the
    // history.
    Incoming in;
    in.raw = raw;
    Deliver(in);
  }
  EXPECT_TRUE(Messages().empty());
  EXPECT_EQ(kelhost::ContactHistoryItems().size(), 3u);
  EXPECT_EQ(kelhost::TakeRecentContactUpdates().size(), 3u);
}

TEST_F(AgorixIncomingTest, RecallsKeepTheLastMessage) {
  Incoming first;
  first.raw = PlatformText("a");
  Deliver(first);
  for (const char* type : {"message/recall", "message/rcsrevoke", "Message/Recall"}) {
    Incoming recall;
    recall.contentType = type;
    // Differs from the first message's 4711, so a recall that overwrote the last message would be
    // seen at once.
    recall.msgId = 9999;
    Deliver(recall);
    EXPECT_EQ(kelhost::ContactMessageStateOf("acc1").lastMsgId, "4711") << type;
  }
  // One text and three recalls: a recall is stored as an entry of its own even though it does not
  // become the last message.
  EXPECT_EQ(kelhost::ContactHistoryItems().size(), 4u);
}

TEST_F(AgorixIncomingTest, OwnMessagesRenderByContentType) {
  // The wrapper expected around media bodies that bring no font of their own.
  const std::string font = "<FONT Face='微软雅黑' Color='-16777216' Size='10'>";
  struct Case {
    const char* contentType;
    const char* xml;
    std::string body;
  };
  // A picture's object is wrapped in the font, but an audio object under a picture type is not, in
  // either quote style; under an audio type it is. A body that already has a font stays as it is.
  // A location gets the uuid after "<object ", or after the whole text when there is no such
  // start.
  const std::vector<Case> cases = {
      {"image/jpeg", "<object img/>", font + "<object img/></Font>"},
      {"image/jpg", "<object TYPE='AUDIO'/>", "<object TYPE='AUDIO'/>"},
      {"image/jpg", "<object TYPE=\"AUDIO\"/>", "<object TYPE=\"AUDIO\"/>"},
      {"audio/amr", "<object TYPE='AUDIO'/>", font + "<object TYPE='AUDIO'/></Font>"},
      {"video/mp4", "<FONT>v</FONT>", "<FONT>v</FONT>"},
      {"application/location", "<object type=\"LOCATION\"/>", "<object m-1 type=\"LOCATION\"/>"},
      {"application/location", "<obj/>", "<obj/>m-1 "},
      // User text is escaped, never used as a format.
      {"text/plain", "50% %n %s%s <b>", "50% %n %s%s &lt;b&gt;"},
      {"text/plain", "", ""},
  };
  for (const Case& c : cases) {
    Incoming in;
    in.direction = 1;
    in.contentType = c.contentType;
    // Unlike the display text on purpose, so a body built from the raw bytes would fail the
    // comparison.
    in.raw = "wire";
    in.parsed = c.xml;
    Deliver(in);
  }
  const std::vector<KelPublicMsgStruct> messages = Messages();
  // The case with empty text stands last in the table, which keeps the indexes of messages and
  // cases in step. A new case must go before it.
  ASSERT_EQ(messages.size(), cases.size() - 1);  // the empty one is not shown
  for (size_t i = 0; i + 1 < cases.size(); ++i) {
    EXPECT_EQ(messages[i].body.ToUTF8(), cases[i].body) << i;
    EXPECT_EQ(messages[i].receivedDirection, 2);
    // The user's own messages get recent kind 6 even here, where "acc1" is a service account whose
    // incoming messages get 5.
    EXPECT_EQ(messages[i].recentKind, 6);
  }
  // Own messages clear the unread state first.
  EXPECT_EQ(ui_.cleared.size(), cases.size());
  const std::vector<kelhost::ContactHistoryItem> items = kelhost::ContactHistoryItems();
  ASSERT_EQ(items.size(), cases.size());
  // The parties trade places compared with an incoming message: the user is now the sender with
  // flag 1, and the account is the receiver with flag 0.
  EXPECT_EQ(items[0].sender.id, "me");
  EXPECT_EQ(items[0].sender.name, "Me");
  EXPECT_EQ(items[0].sender.senderFlag, 1);
  EXPECT_EQ(items[0].receiver.id, "acc1");
  EXPECT_EQ(items[0].receiver.name, "Acc One");
  EXPECT_EQ(items[0].receiver.senderFlag, 0);

  // Media asks the host to fetch it (service 18, command 11).
  const std::vector<kelhost::ServiceCommandRecord> commands = kelhost::TakeServiceCommands();
  int forwards = 0;
  for (const auto& command : commands)
    forwards += command.command == 11 ? 1 : 0;
  // Five of the eight cases are media: three pictures, one audio and one video. Locations and
  // plain text have nothing to fetch.
  EXPECT_EQ(forwards, 5);
}

// An own location's display body takes the message uuid inside its object's start tag:
// only a uuid of letters, digits and "-" (at most 64) goes in, so no uuid can close the
// tag or add an element or attribute of its own.
TEST_F(AgorixIncomingTest, OwnLocationUuidsNeverAddMarkup) {
  const std::string location = "<object type=\"LOCATION\" name=\"1.5,2.5\" desc=\"L\"/>";
  // Builds the expected body by cutting the first eight characters, "<object ", and putting them
  // back with the uuid behind them: "m-1" gives an object tag that starts with "<object m-1
  // type=".
  const auto with = [&](const std::string& uuid) {
    return "<object " + uuid + " " + location.substr(8);
  };
  struct Case {
    std::string uuid;
    std::string body;
  };
  const std::string longest(64, 'a');
  // The first three uuids are accepted, the third at exactly 64 characters. The rest fail on a
  // quote, a space, a slash, an underscore, a letter outside ASCII, a length of 65 or being empty,
  // and leave the location as it was.
  const std::vector<Case> cases = {
      {"m-1", with("m-1")},
      {"0A1b-2C3d-XYZ", with("0A1b-2C3d-XYZ")},
      {longest, with(longest)},
      {"x\"><object type=\"file\" url=\"http://evil.example/f\"", location},
      {"a url=\"http://evil.example/f\"", location},
      {"x/>", location},
      {"a b", location},
      {"a_b", location},
      {"ü-1", location},
      {longest + "a", location},
      {"", location},
  };
  for (const Case& c : cases) {
    Incoming in;
    in.direction = 1;
    in.contentType = "application/location";
    in.raw = "wire";
    in.parsed = location.c_str();
    in.uuid = c.uuid;
    Deliver(in);
  }
  const std::vector<KelPublicMsgStruct> messages = Messages();
  const std::vector<kelhost::ContactHistoryItem> items = kelhost::ContactHistoryItems();
  ASSERT_EQ(messages.size(), cases.size());
  ASSERT_EQ(items.size(), cases.size());
  // The window and the history must hold the same body, so a uuid that is turned away for one
  // cannot slip into the other.
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].uuid);
    EXPECT_EQ(messages[i].body.ToUTF8(), cases[i].body);
    EXPECT_EQ(items[i].body, cases[i].body);
  }
}

// A platform message is the conversation of the account that sent it: a document whose
// "pa_uuid" names another account (or none) changes nothing of that account, and the
// UI, recent list, contact and history all take the sender.
TEST_F(AgorixIncomingTest, AMessageStaysWithTheAccountThatSentIt) {
  struct Case {
    const char* what;
    std::string peer;
    std::string named;  // the document's pa_uuid; empty: none
    std::string sender;
    int recentKind;
    bool logged;
    // This works only in the first case, while nothing has been delivered to "acc1" yet; later
    // cases do write to it, so the order of the table matters.
    std::string untouched;  // an account whose last message must still be unset
  };
  const std::vector<Case> cases = {
      {"names another account", "pub:sub6", "acc1", "sub6", 6, true, "acc1"},
      {"names an account the user does not follow", "pub:acc1", "sip:12590nobody@pa.example",
       "acc1", 5, true, ""},
      {"names none", "pub:sub6", "", "sub6", 6, false, ""},
      {"names itself in another form", "pub:ACC1@pa.example", "sip:acc1@pa.example", "acc1", 5,
       false, ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The history is emptied for each case, but the window's messages are not, which is why the
    // count below grows with n.
    kelhost::ClearContactHistory();
    kelhost::TakeLogLines();
    Incoming in;
    in.peer = c.peer;
    in.raw = PlatformText("x", c.named);
    in.uuid = "m-" + std::to_string(++n);
    // A fresh number per case, 101 to 104, so the last-message check cannot be met by what an
    // earlier case left behind.
    in.msgId = 100 + n;
    Deliver(in);

    const std::vector<KelPublicMsgStruct> messages = Messages();
    ASSERT_EQ(messages.size(), static_cast<size_t>(n));
    EXPECT_EQ(messages.back().accountId.ToUTF8(), c.sender);
    EXPECT_EQ(messages.back().recentKind, c.recentKind);
    const std::vector<kelhost::RecentContactUpdate> recent = kelhost::TakeRecentContactUpdates();
    ASSERT_EQ(recent.size(), 1u);
    EXPECT_EQ(recent[0].account, c.sender);
    const std::vector<kelhost::ContactHistoryItem> items = kelhost::ContactHistoryItems();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].sender.id, c.sender);
    const std::vector<kelhost::ContactPublisherRecord> contacts =
        kelhost::TakeContactPublisherRecords();
    ASSERT_EQ(contacts.size(), 1u);
    EXPECT_EQ(contacts[0].account, c.sender);
    // The message must count as the sender's last one, even when the document claims it for
    // somebody else.
    EXPECT_EQ(kelhost::ContactMessageStateOf(c.sender).lastMsgId, std::to_string(100 + n));
    bool logged = false;
    for (const kelhost::LogLine& line : kelhost::TakeLogLines())
      logged = logged || line.text.find("names the account") != std::string::npos;
    EXPECT_EQ(logged, c.logged);
    if (!c.untouched.empty()) {
      EXPECT_EQ(kelhost::ContactMessageStateOf(c.untouched).lastMsgId, "");
    }
  }
}

TEST_F(AgorixIncomingTest, SubscriptionAccountsUseRecentKindSix) {
  Incoming in;
  in.peer = "pub:sub6";
  in.raw = PlatformText("x");
  Deliver(in);
  const std::vector<kelhost::RecentContactUpdate> recent = kelhost::TakeRecentContactUpdates();
  ASSERT_EQ(recent.size(), 1u);
  EXPECT_EQ(recent[0].recentKind, 6);
  const std::vector<kelhost::ContactPublisherRecord> contacts =
      kelhost::TakeContactPublisherRecords();
  ASSERT_EQ(contacts.size(), 1u);
  // The same call gives true for a service account, so this flag tells the two kinds apart for the
  // contact layer.
  EXPECT_FALSE(contacts[0].flag);
}

TEST_F(AgorixIncomingTest, LongAccountIdsAreCutBetweenCharacters) {
  // 40 three-byte characters: 120 bytes, more than the recent list's 67.
  std::string id;
  for (int i = 0; i < 40; ++i)
    id += "账";
  // The account has to be known under its full id, otherwise the message would have no contact to
  // belong to.
  AddAccount(id.c_str(), "Long", "1");
  Incoming in;
  in.peer = "pub:" + id;
  in.raw = PlatformText("x", id);
  Deliver(in);
  const std::vector<kelhost::RecentContactUpdate> recent = kelhost::TakeRecentContactUpdates();
  ASSERT_EQ(recent.size(), 1u);
  EXPECT_TRUE(recent[0].accountTerminated);
  // 67 bytes would end inside the 23rd character, so the cut moves back to 22 times 3, which is 66
  // bytes. A plain cut by bytes would leave broken UTF-8.
  EXPECT_EQ(recent[0].account, id.substr(0, 66));  // 22 whole characters
  const std::vector<kelhost::ContactPublisherRecord> contacts =
      kelhost::TakeContactPublisherRecords();
  ASSERT_EQ(contacts.size(), 1u);
  // Only the recent list has the short field; the contact layer gets all 120 bytes.
  EXPECT_EQ(contacts[0].account, id);
}

TEST_F(AgorixIncomingTest, CustomerServiceMessagesGoToTheirLayer) {
  // The customer is found through the contact list: the digits from the address give the uid
  // "uid:8613812345678", which must exist there.
  ASSERT_TRUE(kelhost::SetContacts({{{"userId", "uid:8613812345678"},
                                     {"uri", "uid:8613812345678"},
                                     {"displayName", "Friend"},
                                     {"mobile", "8613812345678"}}}));
  Incoming in;
  in.raw = PlatformText("hello");
  in.customer = "sip:+8613812345678@cs.example";
  Deliver(in);

  const std::vector<kelhost::CustomerServiceMessage> records =
      kelhost::TakeCustomerServiceMessages();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].uid, "uid:8613812345678");
  EXPECT_EQ(records[0].account, "acc1");
  // The digits between "+" and "@"; the country code is also given on its own, while the address
  // field keeps the original text.
  EXPECT_EQ(records[0].number, "8613812345678");
  EXPECT_EQ(records[0].number2, "8613812345678");
  EXPECT_EQ(records[0].country, "86");
  EXPECT_EQ(records[0].uuid, "m-1");
  EXPECT_EQ(records[0].address, in.customer);
  EXPECT_EQ(records[0].mediaType, "text/plain");
  EXPECT_EQ(records[0].timeText, "2026-05-06 07:08");
  // The account's name in brackets, then the masked number: of 13 digits the first four and the
  // last five stay.
  EXPECT_EQ(records[0].displayText, "[Acc One]8613****45678");
  EXPECT_EQ(records[0].body, "hello");
  const std::vector<kelhost::CustomerServiceEntry> entries = kelhost::CustomerServiceEntries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].flag, 1);
  EXPECT_EQ(entries[0].ownerAccount, "acc1");
  EXPECT_EQ(entries[0].displayText, "[Acc One]8613****45678");
  // The ordinary contact of the same uid keeps its display text.
  EXPECT_EQ(kelhost::ContactMessageStateOf("uid:8613812345678").displayText, "");
  // Such a message leaves the ordinary path entirely, so the window, the history and the recent
  // list must show nothing.
  EXPECT_TRUE(Messages().empty());
  EXPECT_TRUE(kelhost::ContactHistoryItems().empty());
  EXPECT_TRUE(kelhost::TakeRecentContactUpdates().empty());

  // Without "+", with letters, too short or too long: dropped.
  for (const char* address :
       {"sip:8613812345678", "sip:+86138abc45678", "sip:+1234567", "sip:+1234567890123456"}) {
    // The last two have 7 and 16 digits, just outside the accepted 8 to 15. A dropped message must
    // not fall back to the ordinary path, which the checks after the loop confirm.
    in.customer = address;
    Deliver(in);
  }
  EXPECT_TRUE(kelhost::TakeCustomerServiceMessages().empty());
  // Still the one entry from the valid message. The message list above is empty because taking the
  // records earlier had already emptied it.
  EXPECT_EQ(kelhost::CustomerServiceEntries().size(), 1u);
  EXPECT_TRUE(Messages().empty());
  EXPECT_TRUE(kelhost::ContactHistoryItems().empty());
}

TEST(AgorixCustomerNumberTest, MasksTheMiddleOfLongNumbers) {
  struct Case {
    const char* number;
    const char* masked;
  };
  // Up to eight digits are left alone. Beyond that four are hidden and the rest is split, the
  // smaller half in front: 9 digits leave 5, shown as 2 and 3, and 13 leave 9, shown as 4 and 5.
  for (const Case& c : {Case{"12345678", "12345678"}, Case{"123456789", "12****789"},
                        Case{"8613812345678", "8613****45678"}}) {
    EXPECT_EQ(agorix::MaskCustomerNumber(c.number), c.masked);
  }
  // Reading starts after the "+" and stops at the first character that is not a digit. Eight
  // digits is the shortest number accepted, fifteen the longest, and without a "+" the result is
  // empty.
  EXPECT_EQ(agorix::CustomerNumberOf("a+12345678;x"), "12345678");
  EXPECT_EQ(agorix::CustomerNumberOf("+123456789012345"), "123456789012345");
  EXPECT_EQ(agorix::CustomerNumberOf("12345678"), "");
}

TEST_F(AgorixIncomingTest, DialogSummariesReachTheSubscriptionListOnly) {
  struct Case {
    const char* peer;
    int readable;
    bool handled;
    bool posted;
  };
  // "Handled" only means that the account is known. Posting to the window also needs kind "6" and
  // a count above zero, so "acc1" with 2 unread is handled without being shown.
  const std::vector<Case> cases = {{"pub:sub6", 3, true, true},
                                   {"pub:sub6", 0, true, false},
                                   {"pub:acc1", 2, true, false},
                                   {"pub:nobody", 2, false, false},
                                   {"", 2, false, false}};
  for (const Case& c : cases) {
    rcs::msg::DialogSummary summary;
    summary.peerUri = c.peer;
    summary.readableCount = c.readable;
    bool handled = false;
    kelhost::RunOnQueue(2, [&] { handled = Biz()->OnRecvRcsDialogSummary(&summary); });
    EXPECT_EQ(handled, c.handled) << c.peer << " " << c.readable;
  }
  EXPECT_FALSE(Biz()->OnRecvRcsDialogSummary(nullptr));
  kelhost::WaitIdle();
  // Read without the lock, which the idle wait just before makes possible. Only the first case may
  // have come through.
  ASSERT_EQ(ui_.summaries.size(), 1u);
  EXPECT_EQ(ui_.summaries[0].userId.ToUTF8(), "sub6");
  EXPECT_EQ(ui_.summaries[0].displayName.ToUTF8(), "Sub Six");
  EXPECT_EQ(ui_.summaries[0].readableCount, 3);
}

TEST_F(AgorixIncomingTest, ReadReportAndActiveMessageAsTheyGoOut) {
  ASSERT_TRUE(kelhost::SetServerSetting("platformNumber", "12590"));
  // The service address is read once per process.
  const std::string service = Biz()->GetServiceUri();
  Biz()->SendDisplayedReport(L"a1", 42, 3);
  Biz()->SendDisplayedReport(L"", 1, 1);
  Biz()->SendActiveMessage(L"a1", L"2024-05-01 08:09:10", 0);
  Biz()->SendActiveMessage(L"", L"2024-05-01 08:09:10", 0);
  // Four calls but two messages: the ones with an empty account id must not reach the client.
  ASSERT_EQ(client_.sent.size(), 2u);

  const SentCopy& report = client_.sent[0];
  EXPECT_EQ(report.type, 12);
  EXPECT_EQ(report.topic, "SF");
  EXPECT_EQ(report.receivers, std::vector<std::string>{"a1"});
  // The peer address carries the "pub:" scheme, while the receiver list and the arguments use the
  // bare id.
  EXPECT_EQ(report.peerUri, "pub:a1");
  EXPECT_EQ(report.contentType, "message/displayed-status");
  EXPECT_EQ(report.body,
            "<report type=\"displayed-status\" peeruri=\"pub:a1\" lastMsgId=\"42\" "
            "totalUnreadCount=\"3\"></report>");
  EXPECT_EQ(report.uuid.size(), 36u);
  // The id is generated once and used in both places, so an answer can be matched to the send. 36
  // is the length of a uuid written with its hyphens.
  EXPECT_EQ(report.uuid, report.argsUuid);
  EXPECT_EQ(report.argsPeer, "a1");
  EXPECT_EQ(report.argsText, report.body);
  EXPECT_FALSE(report.callback);

  const SentCopy& active = client_.sent[1];
  EXPECT_EQ(active.type, 18);
  EXPECT_EQ(active.topic, "SF");
  // The active message goes to the user's own address, not to the account. The account appears
  // only in the arguments and in the From element of the body.
  EXPECT_EQ(active.receivers, std::vector<std::string>{"sip:me@example"});
  EXPECT_EQ(active.peerUri, "sip:me@example");
  EXPECT_EQ(active.contentType, "text/commontemplate");
  EXPECT_EQ(active.argsPeer, "a1");
  EXPECT_FALSE(active.callback);
  // The local time "2024-05-01 08:09:10" becomes "2024-05-01T08:09:10+08:00", which agrees with
  // the time zone set in SetUp. It stands in the body twice, and both must be the same.
  EXPECT_EQ(active.body,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><commontemplate "
            "xmlns=\"urn:ietf:params:xml:ns:templateInfo\" "
            "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
            "xmlns:cp=\"urn:ietf:params:xml:ns:capacity\"><extensionType>ActiveMessage"
            "</extensionType><extensionVer>V1.0</extensionVer><extensionInfo><Forwardable>0"
            "</Forwardable><ActMsg><Version>V1.0</Version><Title></Title><ThumbLink></ThumbLink>"
            "<Summary></Summary><Timestamp>2024-05-01T08:09:10+08:00</Timestamp><MediaType>"
            "DisplayNot</MediaType><DisplayNot><message-id></message-id><datetime>"
            "2024-05-01T08:09:10+08:00</datetime><From>sip:12590a1" +
                service +
                "</From><Type>PublicMsg</Type><Status>displayed</Status></DisplayNot></ActMsg>"
                "</extensionInfo></commontemplate>");

  // Ids that carry markup characters stay text.
  client_.sent.clear();
  // One id lands inside an attribute and the other inside an element, so the quote matters in the
  // first and the angle brackets in both.
  Biz()->SendDisplayedReport(L"a\"<b>", 0, 0);
  Biz()->SendActiveMessage(L"a<b>", L"2024-05-01 08:09:10", 0);
  ASSERT_EQ(client_.sent.size(), 2u);
  EXPECT_NE(client_.sent[0].body.find("peeruri=\"pub:a&quot;&lt;b&gt;\""), std::string::npos);
  EXPECT_NE(client_.sent[1].body.find("<From>sip:12590a&lt;b&gt;"), std::string::npos);

  // The subscriptions' active messages: one per account of kind "6".
  client_.sent.clear();
  // Goes through the account list, so "acc1" with kind "1" must be passed over.
  Biz()->SendActiveMessagesForSubscriptions();
  ASSERT_EQ(client_.sent.size(), 1u);
  EXPECT_EQ(client_.sent[0].argsPeer, "sub6");
}

TEST_F(AgorixIncomingTest, HistorySavesTheirPartiesAndFailures) {
  const ExplodedTime time{2024, 5, 0, 1, 8, 9, 10, 0};
  // An empty message id is allowed: the save makes up a uuid by itself, and the item must carry
  // it.
  EXPECT_EQ(Biz()->SaveChatMsgToHistory(time, L"", L"<b>x</b>", L"acc1", false, L"Acc"), 1);
  std::vector<kelhost::ContactHistoryItem> items = kelhost::ContactHistoryItems();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].msgId.size(), 36u);
  EXPECT_EQ(items[0].msgId.find_first_of("abcdef"), std::string::npos);  // upper case
  // The history keeps the body with its markup and a plain text beside it, here "x" from
  // "<b>x</b>".
  EXPECT_EQ(items[0].text, "x");
  EXPECT_EQ(items[0].body, "<b>x</b>");

  kelhost::SetContactHistoryRefusing(true);
  // A history that refuses the item is a failure and gives 0, while one that is not there at all
  // gives 1 below. Neither stores anything, so callers cannot take 1 as proof of a stored item.
  EXPECT_EQ(Biz()->SaveChatMsgToHistory(time, L"u", L"b", L"acc1", true, L"Acc"), 0);
  kelhost::SetContactHistoryRefusing(false);
  kelhost::SetHistoryAbsent(true);
  EXPECT_EQ(Biz()->SaveChatMsgToHistory(time, L"u", L"b", L"acc1", true, L"Acc"), 1);
  kelhost::SetHistoryAbsent(false);
  EXPECT_EQ(kelhost::ContactHistoryItems().size(), 1u);
  // Nothing queued for a bulk save: a batch end clears no cache.
  Biz()->SaveBulkChatMsgRecord(5);
  EXPECT_TRUE(client_.cleared.empty());
}

TEST_F(AgorixIncomingTest, HistoryQueriesAnswerTheChatView) {
  ChatViewManager manager;
  // Two peers have a view, but only "acc1" will have a stored message. The third peer used below
  // has no view at all.
  manager.views = {"acc1", "empty"};
  ASSERT_TRUE(kelhost::SetUIComponentManager(&manager));
  const ExplodedTime time{2024, 5, 0, 1, 8, 9, 10, 0};
  Biz()->SaveChatMsgToHistory(time, L"u1", L"x", L"acc1", false, L"Acc");

  for (const char* peer : {"acc1", "empty", "noview"}) {
    agorix::KelShowLastMsgRecordArgs args;
    std::strncpy(args.peer, peer, sizeof(args.peer) - 1);
    // The count asked for does not reach the history as it stands: the recorded query below asks
    // for 20.
    args.count = 5;
    kelhost::RunOnQueue(2, [&] { Biz()->ShowLastMsgRecord(args); });
  }
  const std::vector<kelhost::ContactHistoryQuery> queries = kelhost::TakeContactHistoryQueries();
  ASSERT_EQ(queries.size(), 3u);
  EXPECT_EQ(queries[0].peer, "acc1");
  EXPECT_EQ(queries[0].count, 20);
  EXPECT_EQ(queries[0].startMsgId, "");
  // All three peers are queried, but "noview" has no window to answer to, so its result is dropped
  // without a message.
  ASSERT_EQ(manager.sent.size(), 2u);
  EXPECT_EQ(manager.sent[0].key, "acc1");
  // Number 126 is sent when the query found something and 127, checked below, when it came back
  // empty.
  EXPECT_EQ(manager.sent[0].messageId, 126);
  EXPECT_EQ(manager.sent[0].componentType, 244);
  EXPECT_STREQ(manager.sent[0].payload.peer, "acc1");
  EXPECT_EQ(manager.sent[0].payload.value, 1);
  EXPECT_EQ(manager.sent[1].key, "empty");
  EXPECT_EQ(manager.sent[1].messageId, 127);

  // Other event types send nothing; the callback still ends (the sanitizers see it).
  agorix::KelShowLastMsgRecordArgs args;
  std::strncpy(args.peer, "acc1", sizeof(args.peer) - 1);
  (new agorix::CHistoryOperEventCallback(args))->OnEvent(3, 1, 2, 3);
  (new agorix::CHistoryOperEventCallback(args))->OnEvent(7, 1, 2, 3);
  // Two callbacks ran but only one message was added: event 3 is passed on and event 7 is not.
  // Each callback is created with new and never deleted here, as it frees itself when its event
  // ends.
  ASSERT_EQ(manager.sent.size(), 3u);
  EXPECT_EQ(manager.sent[2].messageId, 126);
  // The three numbers after the event type arrive in order as flag, value and extra.
  EXPECT_EQ(manager.sent[2].payload.flag, 1);
  EXPECT_EQ(manager.sent[2].payload.value, 2);
  EXPECT_EQ(manager.sent[2].payload.extra, 3);

  // A refused query never calls back: nothing sent, nothing leaked.
  kelhost::SetContactHistoryRefusing(true);
  // Here the callback gets no event that would end it, so the refusing path has to free it.
  kelhost::RunOnQueue(2, [&] { Biz()->ShowLastMsgRecord(args); });
  kelhost::SetContactHistoryRefusing(false);
  EXPECT_EQ(manager.sent.size(), 3u);
}

TEST_F(AgorixIncomingTest, MessagesFromManyThreadsEachReachTheHost) {
  // The messaging client's dispatch thread beside other callers: every message is
  // handled on its own copies and the UI side hears each one on queue 1.
  std::vector<std::thread> threads;
  // Four threads call the handler directly and not through queue 2, ten messages each, so that the
  // receive path really runs in parallel.
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 10; ++i) {
        rcs::msg::RecvMessageInfo message;
        message.direction = 2;
        message.messageType = 3;
        message.peerUri = "pub:acc1";
        message.time = 16000000000000000;
        rcs::msg::RecvMsgContent content;
        content.contentType = "text/xml";
        // Thread and index together make each uuid unique, for instance "t2-7".
        content.uuid = "t" + std::to_string(t) + "-" + std::to_string(i);
        const std::string raw = PlatformText("n" + std::to_string(i));
        // Points straight into the string without a copy, so both must stay alive during the call,
        // and the pointer is cleared afterwards because the content does not own these bytes.
        content.rawContent = const_cast<char*>(raw.data());
        content.rawLength = static_cast<int32_t>(raw.size());
        message.content = &content;
        agorix::AgorixMsgHandler::Instance()->OnRecvMsg(&message);
        content.rawContent = nullptr;
        message.content = nullptr;
      }
    });
  }
  // All threads must be done before the idle wait, since only then has each message been handed to
  // the queues. The other way round, the wait could end while more was still coming.
  for (std::thread& thread : threads)
    thread.join();
  kelhost::WaitIdle();
  // 4 times 10: none lost and none doubled, both at the window and in the history.
  EXPECT_EQ(Messages().size(), 40u);
  EXPECT_EQ(kelhost::ContactHistoryItems().size(), 40u);
  // Whatever thread a message came in on, the window hears of it on queue 1.
  for (std::thread::id id : ui_.threads)
    EXPECT_EQ(id, kelhost::QueueThreadId(1));
}

}  // namespace
