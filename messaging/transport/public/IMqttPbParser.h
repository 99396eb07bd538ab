// A read-only view of one protobuf message of the push SDK's schema, for
// libraries that do not link the push SDK themselves.
#pragma once

#include <cstdint>

// Made by IKelMqttClient::CreateProtobufParser or IMqttPbParser::GetProto; whoever
// receives a view owns one reference and calls Release when done (each AddRef
// needs its own Release). The view never owns the message: texts and bytes it
// hands out are borrowed from the message and stay valid while the message lives,
// independently of the view. Field names are the schema's; `index` selects the
// element of a repeated field and is 0 for a plain field. The count is a plain
// counter: one thread at a time uses a view.
// Slot order: AddRef, Release, GetInteger, GetLong, GetDouble, GetString, GetBytes,
// GetSize, GetProto.
class IMqttPbParser {
 public:
  virtual void AddRef() = 0;
  // At 0 the view deletes itself.
  virtual void Release() = 0;
  // Missing fields read as 0.
  virtual int32_t GetInteger(const char* field, int index) = 0;
  virtual int64_t GetLong(const char* field, int index) = 0;
  virtual double GetDouble(const char* field, int index) = 0;
  // UTF-8 text, or null when missing.
  virtual const char* GetString(const char* field, int index) = 0;
  // The bytes with their length in *length (0 when missing), or null when missing.
  virtual const char* GetBytes(const char* field, int* length, int index) = 0;
  // The number of elements of a repeated field (0 when missing).
  virtual int32_t GetSize(const char* field) = 0;
  // *out: a new view (one reference) of the nested message, or null when there is none.
  virtual void GetProto(IMqttPbParser** out, const char* field, int index) = 0;

 protected:
  ~IMqttPbParser() = default;  // views end through Release
};
