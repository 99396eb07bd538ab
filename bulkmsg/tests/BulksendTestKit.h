// Helpers of the mass-message tests: a parsed chat record whose display body a test
// chooses, received-message records built by hand, and a recording messaging client.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "bulkmsg/public/BulksendRecords.h"
#include "messaging/content/public/IChatMsgContentData.h"
#include "messaging/transport/public/IKelMqttClient.h"
#include "messaging/transport/public/RecvMessageInfo.h"

namespace bulksendtest {

// A chat record that shows `body`.
class FakeChatRecord : public rcs::msg::IChatMsgContentData {
 public:
  explicit FakeChatRecord(std::wstring body) : body_(std::move(body)) {}
  kel::KelString ToXml() override { return kel::KelString(body_); }
  bool ToJson(kel::KelString&) override { return false; }
  int Serialize(char**) override { return 0; }
  void FromXml(const char*) override {}

 private:
  std::wstring body_;
};

// A record that is no chat record.
class FakeNotifyRecord : public rcs::msg::INotifyContentData {};

// A received message of a mass conversation; Destroy frees it with its content.
struct Incoming {
  std::string peer = "mass:list-1";
  std::string contentType = "text/plain";
  std::string raw;  // the content's wire bytes
  const wchar_t* body = L"";
  bool parsed = true;   // with a chat record
  bool content = true;  // with content at all
  int64_t msgId = 4711;
  int64_t time = 16000000000000000;  // 100 ns units since 1970
  std::string uuid = "uuid-1";
};

inline rcs::msg::RecvMessageInfo* MakeReceived(const Incoming& incoming) {
  auto* record = new rcs::msg::RecvMessageInfo();
  record->msgId = incoming.msgId;
  record->time = incoming.time;
  record->peerUri = incoming.peer;
  record->messageType = 9;
  if (!incoming.content)
    return record;
  rcs::msg::RecvMsgContent* content = record->GetContent();
  content->contentType = incoming.contentType;
  content->uuid = incoming.uuid;
  if (!incoming.raw.empty())
    content->SetRawContent(incoming.raw.data(), static_cast<int>(incoming.raw.size()));
  if (incoming.parsed)
    content->parsed = new FakeChatRecord(incoming.body);
  return record;
}

// A messaging client that records the handler registrations (any thread).
class RecordingMqttClient : public IKelComponentBaseImpl<IKelMqttClient> {
 public:
  int Connect(KelLogonConnectArgs*, void (*)(int, const char*)) override { return 1; }
  int ProbeConnect(void (*)(int, const char*)) override { return 0; }
  int CancelConnect(void (*)(int)) override { return 0; }
  int AddStateListener(void (*)(const int*)) override { return 0; }
  int AddContentTypeHandler(const char* contentType, MsgHandler* handler) override {
    registrations.emplace_back(std::string("content ") + contentType, handler);
    return 0;
  }
  int AddMsgTypeHandler(int type, MsgHandler* handler) override {
    registrations.emplace_back("type " + std::to_string(type), handler);
    return 0;
  }
  int AddDialogSummaryHandler(int, MsgHandler*) override { return 0; }
  int AddMsgBatchListener(MsgHandler*) override { return 0; }
  bool SendMessageW(KelSendMessageArgs*, IKelMqttCallback*) override { return true; }
  bool IsConnected() override { return false; }
  bool HasPendingSend() override { return false; }
  int Logout() override { return 0; }
  int GetState() override { return 0; }
  const char* GetStateName() override { return "m_client is null"; }
  void CloseSession() override {}
  void ClearRecvedMsgCache(int64_t) override {}
  void SetToken(const char*) override {}
  void CreateProtobufParser(IMqttPbParser** out, const char*, const char*, int) override {
    if (out)
      *out = nullptr;
  }
  int XmlBodyToContentBuffer(std::string&, const std::string&) override { return 0; }

  std::vector<std::pair<std::string, MsgHandler*>> registrations;
};

// A scheduled message's entry.
inline ScheduleMsgInfo ScheduleEntry(const std::string& uuid,
                                     const std::string& id,
                                     int status,
                                     int64_t time = 0,
                                     int type = 0) {
  ScheduleMsgInfo entry;
  entry.uuid = uuid;
  entry.scheduleId = id;
  entry.status = status;
  entry.scheduleTimestamp = time;
  entry.msgType = type;
  return entry;
}

}  // namespace bulksendtest
