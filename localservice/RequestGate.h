// Which requests the local service takes: only pages of the origins the deployment names,
// addressed to the service under its loopback name. Pure functions, safe from any thread.
#pragma once

#include <string>
#include <vector>

namespace ombrel {

// The headers of a request the gate reads; `has*` false when the header is absent.
struct GateHeaders {
  bool hasOrigin = false;
  std::string origin;
  bool hasReferer = false;
  std::string referer;
  bool hasHost = false;
  std::string host;
};

// True when `host` (a "Host" header's value) names the service at its loopback address:
// "127.0.0.1:<port>" or "localhost:<port>" (letters in any case). Any other name, one a
// rebinding DNS answer could point at the loopback interface, is not ours. False for a
// port of 0 or less.
bool IsServiceHost(const std::string& host, int port);

// The origin of a URL: its scheme and authority ("https://pages.example:8443"), scheme
// and host in lower case; empty when the text is no absolute http(s) URL.
std::string OriginOfUrl(const std::string& url);

// True when the request may be served: its "Host" passes IsServiceHost, and its "Origin" is one of
// `allowedOrigins`, or, without an "Origin", its "Referer" belongs to one of them. Allowed origins
// are compared in the form OriginOfUrl gives (a trailing "/" is ignored).
bool IsRequestAllowed(const GateHeaders& headers,
                      int port,
                      const std::vector<std::string>& allowedOrigins);

}  // namespace ombrel
