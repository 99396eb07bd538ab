// A messaging client for tests and fuzzing whose protobuf view is the real one (the
// system's schema set); every other call answers at once and does nothing.
#pragma once

#include <cstdint>
#include <string>

#include "messaging/transport/ProtobufParser.h"
#include "messaging/transport/public/IKelMqttClient.h"

namespace agorixtest {

class ParsingMqttClient : public IKelComponentBaseImpl<IKelMqttClient> {
 public:
  int Connect(KelLogonConnectArgs*, void (*)(int, const char*)) override { return 1; }
  int ProbeConnect(void (*)(int, const char*)) override { return 0; }
  int CancelConnect(void (*)(int)) override { return 0; }
  int AddStateListener(void (*)(const int*)) override { return 0; }
  int AddContentTypeHandler(const char*, MsgHandler*) override { return 0; }
  int AddMsgTypeHandler(int, MsgHandler*) override { return 0; }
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
  // The parser is the caller's (owned, released through the parser's own call).
  void CreateProtobufParser(IMqttPbParser** out,
                            const char* schema,
                            const char* buf,
                            int len) override {
    if (out)
      *out = ProtobufParser::Deserialize(schema, buf, len);
  }
  int XmlBodyToContentBuffer(std::string&, const std::string&) override { return 0; }
};

}  // namespace agorixtest
