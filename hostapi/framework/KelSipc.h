// The host's SIP-C interfaces: the request object model a plug-in builds, the
// response the host answers, the SIP-C service (service 100) that sends one request
// and waits for its answer, and the SIP-C client (component 1) that sends without
// waiting.
//
// Texts are narrow UTF-8. Buffers: a getter writes at most size - 1 bytes and a zero
// (nothing for a null buffer or a size below 1). Ownership: a request stays its
// builder's; the host reads it during the send call only. Threads: a request or
// response object is used by one thread at a time; the service and the client are
// safe from any thread.
#pragma once

#include <cstdint>
#include <string>

#include "framework/IKelFramework.h"
#include "kel_export.h"

constexpr int kKelSipcServiceId = 100;
constexpr int kKelSipcClientComponentId = 1;

class KEL_IFACE IKelSipcNameValue {
 public:
  virtual ~IKelSipcNameValue();
  virtual void SetName(const char* name) = 0;
  virtual void GetName(char* buffer, int size) = 0;
  virtual void SetValue(const char* value) = 0;
  virtual void GetValue(char* buffer, int size) = 0;
  virtual void GetValue(std::string& out) = 0;
};

class KEL_IFACE IKelSipcParameter : public IKelSipcNameValue {
 public:
  // name="value", cut to the buffer.
  virtual void ToString(char* buffer, int size) = 0;
};

class KEL_IFACE IKelSipcHeader : public IKelSipcNameValue {
 public:
  // Reads the parameters of the value into the header's list.
  virtual void ParseParameters() = 0;
  // The first parameter of that name (without regard to case); null when none. Owned
  // by the header.
  virtual IKelSipcParameter* FindParameter(const char* name) = 0;
  // Appends; the header owns the parameter from here on. Null is ignored.
  virtual void AddParameter(IKelSipcParameter* parameter) = 0;
  // "name: value" and the parameters, cut to the buffer.
  virtual void ToString(char* buffer, unsigned size) = 0;
};

class KEL_IFACE IKelSipcCallIdHeader : public IKelSipcHeader {
 public:
  virtual int64_t GetCallId() = 0;
};
class KEL_IFACE IKelSipcCSeqHeader : public IKelSipcHeader {
 public:
  virtual int GetNumber() = 0;
  virtual void GetMethod(char* buffer, int size) = 0;
};
class KEL_IFACE IKelSipcEventHeader : public IKelSipcHeader {
 public:
  virtual void GetEventName(char* buffer, int size) = 0;
};
class KEL_IFACE IKelSipcFromHeader : public IKelSipcHeader {};
class KEL_IFACE IKelSipcToHeader : public IKelSipcHeader {};
class KEL_IFACE IKelSipcMessageIDHeader : public IKelSipcHeader {};
// Headers known only as lookup targets: the name-value and header operations.
class KEL_IFACE IKelSipcContentLengthHeader : public IKelSipcHeader {};
class KEL_IFACE IKelSipcContentTypeHeader : public IKelSipcHeader {};
class KEL_IFACE IKelSipcSourceHeader : public IKelSipcHeader {};
class KEL_IFACE IKelSipcSNHeader : public IKelSipcHeader {};
class KEL_IFACE IKelSipcDateHeader : public IKelSipcHeader {};
class KEL_IFACE IKelSipcWWWAuthenticateHeader : public IKelSipcHeader {};
class KEL_IFACE IKelSipcAuthorizationHeader : public IKelSipcHeader {};
class KEL_IFACE IKelSipcALHeader : public IKelSipcHeader {};
class KEL_IFACE IKelSipcRequireHeader : public IKelSipcHeader {};
class KEL_IFACE IKelSipcResourceOptionHeader : public IKelSipcHeader {};
class KEL_IFACE IKelSipcExpiresHeader : public IKelSipcHeader {};
class KEL_IFACE IKelSipcSupportedHeader : public IKelSipcHeader {};
class KEL_IFACE IKelSipcRTHeader : public IKelSipcHeader {};
class KEL_IFACE IKelSipcSessionIDHeader : public IKelSipcHeader {};
class KEL_IFACE IKelSipcRBHeader : public IKelSipcHeader {};
class KEL_IFACE IKelSipcSVHeader : public IKelSipcHeader {};

// A message: typed header getters (the first header of that compact name, or null;
// owned by the message), the body and the text form.
class KEL_IFACE IKelSipcMessage {
 public:
  virtual ~IKelSipcMessage();
  virtual IKelSipcCallIdHeader* GetCallIdHeader() = 0;                    // "I"
  virtual IKelSipcContentLengthHeader* GetContentLengthHeader() = 0;      // "L"
  virtual IKelSipcContentTypeHeader* GetContentTypeHeader() = 0;          // "C"
  virtual IKelSipcCSeqHeader* GetCSeqHeader() = 0;                        // "Q"
  virtual IKelSipcFromHeader* GetFromHeader() = 0;                        // "F"
  virtual IKelSipcSourceHeader* GetSourceHeader() = 0;                    // "SO"
  virtual IKelSipcSNHeader* GetSNHeader() = 0;                            // "SN"
  virtual IKelSipcToHeader* GetToHeader() = 0;                            // "T"
  virtual IKelSipcDateHeader* GetDateHeader() = 0;                        // "D"
  virtual IKelSipcWWWAuthenticateHeader* GetWWWAuthenticateHeader() = 0;  // "W"
  virtual IKelSipcEventHeader* GetEventHeader() = 0;                      // "N"
  virtual IKelSipcAuthorizationHeader* GetAuthorizationHeader() = 0;      // "A"
  virtual IKelSipcALHeader* GetALHeader() = 0;                            // "AL"
  virtual IKelSipcRequireHeader* GetRequireHeader() = 0;                  // "RQ"
  virtual IKelSipcResourceOptionHeader* GetResourceOptionHeader() = 0;    // "RO"
  virtual IKelSipcExpiresHeader* GetExpiresHeader() = 0;                  // "X"
  virtual IKelSipcSupportedHeader* GetSupportedHeader() = 0;              // "K"
  virtual IKelSipcMessageIDHeader* GetMessageIDHeader() = 0;              // "XI"
  virtual IKelSipcRTHeader* GetRTHeader() = 0;                            // "RT"
  virtual IKelSipcSessionIDHeader* GetSessionIDHeader() = 0;              // "SI"
  virtual IKelSipcRBHeader* GetRBHeader() = 0;                            // "RB"
  virtual int IsRequest() = 0;
  // Appends; the message owns the header from here on. Null is ignored.
  virtual void AddHeader(IKelSipcHeader* header) = 0;
  virtual void SetBody(const char* utf8) = 0;
  virtual void GetStartLine(char* buffer, int size) = 0;
  // The body's length in bytes, and the body.
  virtual int GetBodyLength() = 0;
  virtual void GetBody(char* buffer, int size) = 0;
  // The start line and every header, each line ended by "\r\n".
  virtual int GetHeaderTextLength() = 0;
  virtual void GetHeaderText(char* buffer, int size) = 0;
  // The whole message as it goes on the wire.
  virtual void ToString(char* buffer, int size) = 0;
  // True when a header of that name has a value containing `pattern`.
  virtual bool HasHeaderValue(const char* name, const char* pattern) = 0;
};

class KEL_IFACE IKelSipcRequest : public IKelSipcMessage {
 public:
  virtual void SetMethod(const char* method) = 0;
  virtual void GetMethod(char* buffer, int size) = 0;
  virtual void SetUri(const char* uri) = 0;
  virtual void GetUri(char* buffer, int size) = 0;
  virtual IKelSipcRequest* GetRequest() = 0;
  virtual IKelSipcSVHeader* GetSVHeader() = 0;  // "SV"
};

// A response of the host. The caller that received it from SendAndWait deletes it.
class KEL_IFACE IKelSipcResponse : public IKelSipcMessage {
 public:
  virtual int GetStatusCode() = 0;
};

// Service 100: one request, one answer. Safe from any thread; SendAndWait blocks the
// calling thread until the answer came (or the exchange failed).
class KEL_IFACE IKelSipcService : public IKelService {
 public:
  ~IKelSipcService() override;
  // The SIP-C domain and the user's own address (UTF-8, borrowed, valid while the host
  // runs; never null), and the next call number.
  virtual const char* GetDomain() = 0;
  virtual const char* GetFromUri() = 0;
  virtual int NextCallId() = 0;
  // Sends `request` (borrowed for the call) and waits. Answers 0 and a response in
  // *response (the caller's to delete) when an answer came; non-zero with *response
  // null when the exchange failed.
  virtual int SendAndWait(IKelSipcRequest* request, IKelSipcResponse** response) = 0;
};

// Component 1: sends requests over the connection `handle`
// (IKelRuntimeInfo::GetSipcHandle) without waiting. Safe from any thread.
class KEL_IFACE IKelSipcClient : public IKelComponentBase {
 public:
  ~IKelSipcClient() override;
  // The next call number of the connection in *callId; 0 when given.
  virtual int NextCallId(int handle, int* callId) = 0;
  // Sends `request` (borrowed for the call); 0 when the host took it.
  virtual int SendRequest(int handle, IKelSipcRequest* request, int flags) = 0;
};
