// The host's HTTP service (service 2 of the service registry).
//
// Contract:
//  - CreateRequest hands out a request the caller fills and sends; a request
//    that is never sent goes back through ReleaseRequest.
//  - Send either accepts or refuses the request:
//    - accepted (true): the service calls the callback's OnResponse exactly
//      once, on the service's own completion thread (never queue 1 or 2), with
//      state 4 (completed). A transport error (time-out included) gives
//      error != 0 and a null response. The request stays allocated until the
//      caller releases it (inside OnResponse or later).
//    - refused (false): OnResponse is never called. Nothing was queued, and the
//      request stays the caller's exactly as before the call: the caller
//      releases it (ReleaseRequest) or sends it again. The service never frees
//      a request on its own.
//  - From Send on, accepted or refused, the service owns the callback and
//    deletes it (virtual destructor): after OnResponse returned, or at once
//    on refusal.
//  - Inside OnResponse the callback may release the request, or Reset and Send
//    it again.
//  - The result record and the response live only during OnResponse.
//  - Header lines added with AddHeader are never logged by the service.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/IKelFramework.h"

class IKelHttpRequest;

enum KelHttpMethod { kHttpGet = 1, kHttpPost = 2, kHttpDelete = 4, kHttpPut = 5 };
constexpr unsigned kHttpHeaderFlag = 0x10000000;  // the flag plug-ins pass with whole header lines
constexpr int kHttpStateCompleted = 4;

class KEL_IFACE IKelHttpResponse {
 public:
  virtual ~IKelHttpResponse();
  virtual int GetStatusCode() = 0;
  // The number of body bytes received.
  virtual int64_t GetContentLength() = 0;
  // Copies the raw header text ("Name: value\r\n" lines), cut to fit and
  // zero-terminated, into `buffer`; answers the number of bytes copied.
  virtual size_t GetHeaders(char* buffer, size_t size) = 0;
};

struct KelHttpResult {
  int32_t error = 0;                     // 0 when the request reached the server
  void* context = nullptr;               // given with the request
  IKelHttpResponse* response = nullptr;  // null when no answer came
  IKelHttpRequest* request = nullptr;    // the request this result answers
  const char* body = nullptr;            // GetContentLength() bytes, zero-terminated after them
  int32_t state = 0;                     // 4: completed
};

class KEL_IFACE IKelHttpCallback {
 public:
  // Called once per sent request on the service's completion thread.
  virtual bool OnResponse(KelHttpResult* result) = 0;
  virtual ~IKelHttpCallback();
};

class KEL_IFACE IKelHttpRequest {
 public:
  virtual ~IKelHttpRequest();
  // Adds one complete header line ("Name: value"); `flags` is kHttpHeaderFlag.
  virtual bool AddHeader(const char* line, unsigned flags) = 0;
  virtual bool SetContentType(const char* contentType) = 0;
  virtual bool SetBody(const void* data, size_t size) = 0;
  // Clears headers, body and content type so the request can be sent again.
  virtual void Reset() = 0;
  // Sends (method: KelHttpMethod); `url` is copied. Answers false when the
  // request cannot be queued (null or empty URL, unknown method, the request is
  // already on its way, the service is stopping): the callback is then deleted
  // and never called, and the request remains the caller's to release.
  virtual bool Send(const char* url, int method, IKelHttpCallback* callback, void* context) = 0;
};

class KEL_IFACE IKelHttpService : public IKelService {
 public:
  virtual IKelHttpRequest* CreateRequest() = 0;
  virtual void ReleaseRequest(IKelHttpRequest* request) = 0;
};
