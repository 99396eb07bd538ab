/*
 * Makes one HTTP GET to a client on the loopback address and hands back its body. CallClient draws
 * a random number, sends it in the query with an MD5 made over that same number, and lets curl
 * feed the answer piece by piece through Collect into a local Received. The caller's body is
 * written only after both the transfer and the status have passed, so a failed call leaves it
 * untouched.
 */
#include "ClientCalls.h"

#include <curl/curl.h>
#include <sys/random.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>

#include "OmbrelAnswers.h"

namespace ombrel {

namespace {

struct Received {
  std::string body;
  bool tooLong = false;
};

// curl calls this for each piece as it arrives, so the limit is tested against the running total;
// a body of exactly kMaxClientAnswer bytes still passes.
size_t Collect(char* data, size_t size, size_t count, void* user) {
  auto* received = static_cast<Received*>(user);
  const size_t bytes = size * count;
  if (received->body.size() + bytes > kMaxClientAnswer) {
    received->tooLong = true;
    return 0;  // ends the transfer with an error
  }
  received->body.append(data, bytes);
  return bytes;
}

}  // namespace

int DrawRandom() {
  uint16_t value = 0;
  ssize_t got = -1;
  // A signal can interrupt the call; only that error is retried, any other falls through to the
  // device file below.
  do {
    got = getrandom(&value, sizeof value, 0);
  } while (got < 0 && errno == EINTR);
  if (got != static_cast<ssize_t>(sizeof value)) {
    // The kernel's source never runs dry once seeded; read it like a file if the call
    // itself is missing.
    if (FILE* source = fopen("/dev/urandom", "rb")) {
      if (fread(&value, sizeof value, 1, source) != 1)
        value = 0;
      fclose(source);
    }
  }
  // Keeps the low 15 bits: 0xFFFF gives 32767, 0x8001 gives 1. Two 16-bit values lead to each
  // result, so none is favoured.
  return value & 0x7FFF;
}

bool CallClient(int port,
                const std::string& action,
                const std::string& constant,
                long timeoutMs,
                std::string* body) {
  CURL* curl = curl_easy_init();
  if (!curl) {
    printf("curl_easy_init() Err\n");
    return false;
  }
  const int random = DrawRandom();
  // The number in "v" must be the one inside the digest, or the two would not agree. The action
  // goes in unescaped, so it has to be plain URL path text.
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/" + action +
                          "?v=" + std::to_string(random) +
                          "&check=" + Md5Hex(ClientCheckText(random, action, constant, port));
  curl_slist* headers =
      curl_slist_append(nullptr, "Content-Type:application/x-www-form-urlencoded;charset=UTF-8");
  Received received;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeoutMs);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_PROXY, "");
  // "*" matches every host, so a proxy named in the environment is not used for this loopback
  // call.
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http");
  // A redirect is not followed; its 3xx status then fails the range test below.
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &received);
  const CURLcode result = curl_easy_perform(curl);
  long status = 0;
  const bool ok =
      result == CURLE_OK && curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK;
  // curl keeps only a pointer to the header list, so it is freed after the transfer, not before.
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  if (!ok) {
    printf("curl_easy_perform() Err\n");
    return false;
  }
  // An error page of the client is no answer.
  if (status < 200 || status > 299)
    return false;
  *body = std::move(received.body);
  return true;
}

}  // namespace ombrel
