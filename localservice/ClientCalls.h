// The local service's calls to a running desktop client's own loopback HTTP service.
//
// Every function is safe from any thread and shares nothing: the service calls them on
// the HTTP server's request threads, without its lock. Results are new values the
// caller owns.
#pragma once

#include <cstddef>
#include <string>

namespace ombrel {

// A decimal challenge from 0 to 32767, drawn from the system's random source.
int DrawRandom();

// The largest answer body a client call takes; a longer answer fails the call.
inline constexpr size_t kMaxClientAnswer = 1 << 20;

// GET http://127.0.0.1:<port>/<action>?v=<random>&check=<MD5 of random + action +
// constant + port>, with the header "Content-Type:application/x-www-form-urlencoded;
// charset=UTF-8", giving up after `timeoutMs`. True with the body (UTF-8, as the client
// sent it) when the transfer completed with a 2xx status; false for any other status, a
// transfer error or time-out, or a body over kMaxClientAnswer (the failure is printed
// as "curl_easy_init() Err" or "curl_easy_perform() Err"). Never uses a proxy.
bool CallClient(int port,
                const std::string& action,
                const std::string& constant,
                long timeoutMs,
                std::string* body);

}  // namespace ombrel
