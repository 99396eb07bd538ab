// Reading the host's HTTP results in the address book's answer handlers.
//
// Threads: any; the result is borrowed for the call (the HTTP service's thread owns it).
#pragma once

#include <cstring>
#include <string>

#include "http/IKelHttpService.h"

// Whether a result is the last call for its request: completed, or ended by a
// transport error.
inline bool IsFinalHttpResult(const KelHttpResult* result) {
  return result && (result->state == kHttpStateCompleted || result->error != 0);
}

// The answer's status code; 0 without a response object.
inline int HttpStatusOf(const KelHttpResult* result) {
  return result && result->response ? result->response->GetStatusCode() : 0;
}

// The answer's body as text (up to a zero byte inside it, as the XML reader takes it).
inline std::string HttpBodyOf(const KelHttpResult* result) {
  if (!result || !result->body || !result->response)
    return std::string();
  const int64_t length = result->response->GetContentLength();
  if (length <= 0)
    return std::string();
  const size_t size = static_cast<size_t>(length);
  return std::string(result->body, strnlen(result->body, size));
}
