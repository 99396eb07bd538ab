// A web page's requests to a service on the loopback interface, for tests and the host
// program's session: a GET with the page's own header lines, and raw bytes sent as they
// are. Safe from any thread; results are new values the caller owns.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace kelhost {

// A page's GET of `target` ("/getUinList?...") at 127.0.0.1:<port>, with extra header
// lines ("Origin: https://..."; "Host: x" replaces the one libcurl sends).
struct PageAnswer {
  bool answered = false;  // false: the connection failed or closed without an answer
  long status = 0;
  std::string reason;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
};
PageAnswer PageGet(int port, const std::string& target, const std::vector<std::string>& headers);

// Sends `raw` bytes to 127.0.0.1:<port> and answers what came back until the peer closed
// (or stayed silent for `ms`).
std::string RawExchange(int port, const std::string& raw, int ms = 5000);

}  // namespace kelhost
