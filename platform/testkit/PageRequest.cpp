#include "PageRequest.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <string>
#include <vector>

namespace kelhost {

namespace {

size_t CollectBody(char* data, size_t size, size_t count, void* user) {
  // A body may come in several pieces, so each is appended. Returning less than the full size
  // would make libcurl abort the transfer.
  static_cast<PageAnswer*>(user)->body.append(data, size * count);
  return size * count;
}

size_t CollectHeader(char* data, size_t size, size_t count, void* user) {
  auto* answer = static_cast<PageAnswer*>(user);
  std::string line(data, size * count);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
    line.pop_back();
  if (line.compare(0, 5, "HTTP/") == 0) {
    // "HTTP/1.1 200 ok": the reason is what follows the code.
    const size_t code = line.find(' ');
    // In that line the spaces are at 8 and 12, so the reason starts at 13. Without a second space
    // it is empty.
    const size_t reason = code == std::string::npos ? code : line.find(' ', code + 1);
    answer->reason = reason == std::string::npos ? std::string() : line.substr(reason + 1);
    // A status line opens a new response, so headers of an interim one (a 100, say) are not mixed
    // with the final one's.
    answer->headers.clear();
  } else if (const size_t colon = line.find(':'); colon != std::string::npos) {
    std::string name = line.substr(0, colon);
    for (char& c : name)
      c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    size_t value = colon + 1;
    while (value < line.size() && line[value] == ' ')
      ++value;
    // A repeated header keeps its last value.
    answer->headers[name] = line.substr(value);
  }
  return size * count;
}

}  // namespace

PageAnswer PageGet(int port, const std::string& target, const std::vector<std::string>& headers) {
  PageAnswer answer;
  CURL* curl = curl_easy_init();
  if (!curl)
    return answer;
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + target;
  curl_slist* list = nullptr;
  for (const std::string& header : headers)
    list = curl_slist_append(list, header.c_str());
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_PROXY, "");
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 30000L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, CollectBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, CollectHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &answer);
  // An HTTP error status still counts as answered. When the transfer fails, answered stays false
  // though part of the headers or body may already be filled in.
  if (curl_easy_perform(curl) == CURLE_OK) {
    answer.answered = true;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
  }
  // libcurl uses the list without copying it, so it is freed only after the transfer.
  curl_slist_free_all(list);
  curl_easy_cleanup(curl);
  return answer;
}

std::string RawExchange(int port, const std::string& raw, int ms) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string received;
  if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    if (fd >= 0)
      close(fd);
    return received;
  }
  size_t sent = 0;
  while (sent < raw.size()) {
    // May take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a closed peer into an
    // error instead of a SIGPIPE that would end the process.
    const ssize_t n = send(fd, raw.data() + sent, raw.size() - sent, MSG_NOSIGNAL);
    if (n <= 0)
      break;
    sent += static_cast<size_t>(n);
  }
  // Entered even when sending broke off, so a reply the peer gave early is still collected.
  for (;;) {
    pollfd p = {fd, POLLIN, 0};
    // The limit applies to each wait, not to the whole exchange: with 5000, a peer that sends
    // something every 4 seconds is read until it closes.
    if (poll(&p, 1, ms) <= 0)
      break;
    char buffer[4096];
    const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0)
      break;
    received.append(buffer, static_cast<size_t>(got));
  }
  close(fd);
  return received;
}

}  // namespace kelhost
