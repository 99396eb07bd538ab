// The messaging client's IMqttPbParser: a thin view over one message handle of the
// push SDK. See messaging/transport/public/IMqttPbParser.h for ownership and threads.
#pragma once

#include "messaging/transport/public/IMqttPbParser.h"
#include "relaykit/Relaykit.h"

class ProtobufParser final : public IMqttPbParser {
 public:
  // A view (one reference) of `message`, which stays the SDK's; the view holds it
  // (rly_proto_hold) while the view lives. Null for a null message.
  static ProtobufParser* Create(rly_proto* message);
  // A view of `buffer` read as a message of `schema`; null when schema or buffer is
  // missing, length is not positive, or the bytes are not such a message.
  static ProtobufParser* Deserialize(const char* schema, const char* buffer, int length);

  void AddRef() override;
  void Release() override;
  int32_t GetInteger(const char* field, int index) override;
  int64_t GetLong(const char* field, int index) override;
  double GetDouble(const char* field, int index) override;
  const char* GetString(const char* field, int index) override;
  const char* GetBytes(const char* field, int* length, int index) override;
  int32_t GetSize(const char* field) override;
  void GetProto(IMqttPbParser** out, const char* field, int index) override;

 private:
  explicit ProtobufParser(rly_proto* message) : message_(message) { rly_proto_hold(message_); }
  ~ProtobufParser() { rly_proto_unhold(message_); }
  // The field can be asked for at all.
  static bool Readable(const char* field, int index) { return field && index >= 0; }

  rly_proto* message_;  // the SDK's, held while the view lives
  int32_t refCount_ = 1;
};
