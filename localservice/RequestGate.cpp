/*
 * Decides from a request's headers whether it is served. The host must name this service and port;
 * then the page's origin, cut from Origin or else Referer by OriginOfUrl, must equal an allowed
 * one in full. Text that cannot be reduced to an origin becomes the empty string, which refuses
 * the request.
 */
#include "RequestGate.h"

#include <string>
#include <vector>

#include "OmbrelAnswers.h"

namespace ombrel {

namespace {

bool IsAuthorityChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '-' || c == ':' || c == '[' || c == ']' || c == '_';
}

}  // namespace

bool IsServiceHost(const std::string& host, int port) {
  if (port <= 0)
    return false;
  const std::string lower = LowerAscii(host);
  const std::string portText = ":" + std::to_string(port);
  return lower == "127.0.0.1" + portText || lower == "localhost" + portText;
}

std::string OriginOfUrl(const std::string& url) {
  const std::string lower = LowerAscii(url);
  size_t start = 0;
  if (lower.compare(0, 7, "http://") == 0)
    start = 7;
  else if (lower.compare(0, 8, "https://") == 0)
    start = 8;
  else
    return std::string();
  size_t end = start;
  while (end < lower.size() && lower[end] != '/' && lower[end] != '?' && lower[end] != '#') {
    // User information ("user@host") or any other character makes it no origin we serve.
    if (!IsAuthorityChar(lower[end]))
      return std::string();
    ++end;
  }
  if (end == start)
    return std::string();
  return lower.substr(0, end);
}

bool IsRequestAllowed(const GateHeaders& headers,
                      int port,
                      const std::vector<std::string>& allowedOrigins) {
  if (!headers.hasHost || !IsServiceHost(headers.host, port))
    return false;

  // Origin, when present, decides alone: a value such as "null" gives an empty origin and is
  // refused even beside a good Referer.
  std::string origin;
  if (headers.hasOrigin)
    origin = OriginOfUrl(headers.origin);
  else if (headers.hasReferer)
    origin = OriginOfUrl(headers.referer);
  if (origin.empty())
    return false;
  // An Origin header is an origin and nothing more.
  if (headers.hasOrigin && LowerAscii(headers.origin) != origin)
    return false;
  for (const std::string& allowed : allowedOrigins) {
    std::string form = OriginOfUrl(allowed);
    if (!form.empty() && (form == LowerAscii(allowed) || form + "/" == LowerAscii(allowed)) &&
        form == origin)
      return true;
  }
  return false;
}

}  // namespace ombrel
