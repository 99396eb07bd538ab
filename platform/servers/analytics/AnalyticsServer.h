// kelstub::AnalyticsServer: the analytics service the statistics plug-in identifies users
// to and uploads its event records to, on loopback, for tests and the host program.
//
// The API: POST to "/open/v1/event_statis_srv/upload_event" (UploadUrl()) with the body
// "data=" followed by the Base64 form of a JSON document; the answer is a JSON object
// {"return_code": n, "return_message": "..."} ("application/json"), return code 0 unless a
// script says otherwise. Any other path answers 404. Every request is recorded, whatever
// its path, with its body decoded where it is such a document (AnalyticsRequest).
//
// Scripts for tests, taken one per request to the upload path in the order they were
// given (requests beyond them get return code 0):
//  - ScriptReturnCode: the answer's return code and message;
//  - InjectFault: kServerError (HTTP 500, empty body), kNotJson (200 with a body that is
//    no JSON object), kCutShort (a return-code-0 answer whose connection closes after
//    half of its body), kHeld (return code 0, held until ReleaseHeld()).
//
// The header is free of the HTTP library (whose OpenSSL names clash with the UI kernel's
// namespace UI), so UI tests and the host program include it directly.
//
// All members are safe from any thread; the server serves on its own threads from
// construction until destruction.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace kelstub {

class LoopbackHttpServer;
struct HttpRecordedRequest;
struct HttpScriptedAnswer;

// One request as the server received it.
struct AnalyticsRequest {
  std::string method;
  std::string path;  // without the query
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;  // as received

  // True when the body is "data=" followed by Base64 (standard alphabet, padded, on one
  // line, nothing else) of a JSON object; the members below are filled only then.
  bool decoded = false;
  std::string document;  // the decoded document text, as sent
  // The document's top-level texts ("debug" written as a decimal number).
  std::string ts;
  std::string cuid;
  std::string ak;
  std::string sdk;
  std::string debug;
  // Its "data" starts with a record whose "et" is "idf".
  bool identify = false;
  // Each member of "data", written compactly (members in name order), and each one's
  // "eid" (empty where a record has none).
  std::vector<std::string> records;
  std::vector<std::string> eventIds;

  // The first value of a header (name in any case); empty when absent.
  std::string Header(const std::string& name) const;
  // The "Authorization" header's Basic credentials, split at the first colon; false when
  // the header is absent or is no "Basic " and Base64 of a text holding a colon.
  bool BasicCredentials(std::string* user, std::string* password) const;
  // The document with the value of "ak" shown as its first four characters and "…", for
  // printing (the document itself when not decoded).
  std::string MaskedDocument() const;
};

class AnalyticsServer {
 public:
  enum Fault { kServerError, kNotJson, kCutShort, kHeld };

  static constexpr const char* kUploadPath = "/open/v1/event_statis_srv/upload_event";

  AnalyticsServer();
  ~AnalyticsServer();
  AnalyticsServer(const AnalyticsServer&) = delete;
  AnalyticsServer& operator=(const AnalyticsServer&) = delete;

  bool IsListening() const;
  // "http://127.0.0.1:<port>".
  std::string BaseUrl() const;
  // The whole upload address: what the statistics upload setting names.
  std::string UploadUrl() const;

  // Every request received, in order.
  std::vector<AnalyticsRequest> Requests() const;
  size_t RequestCount() const;
  // Waits until at least `count` requests arrived; false on time-out (real time: the
  // requests travel on real sockets).
  bool WaitForRequests(size_t count,
                       std::chrono::milliseconds timeout = std::chrono::milliseconds(10000));

  // The next `count` requests to the upload path (after those scripted before) are
  // answered with this return code and message.
  void ScriptReturnCode(int code, const std::string& message = std::string(), int count = 1);
  // The next `count` requests to the upload path (after those scripted before) get the fault.
  void InjectFault(Fault fault, int count = 1);
  // Lets every held answer go (and answers later held ones at once).
  void ReleaseHeld();

 private:
  struct Scripted {
    bool fault = false;
    Fault kind = kServerError;
    int code = 0;
    std::string message;
  };
  HttpScriptedAnswer Serve();

  mutable std::mutex lock_;  // guards the script
  std::deque<Scripted> script_;
  // Serves on its own threads; the destructor stops it before the script goes.
  std::unique_ptr<LoopbackHttpServer> http_;
};

// Decodes a request body of the form the statistics plug-in sends into `request`'s
// decoded members (used by the server for each request; exposed for tests).
void DecodeAnalyticsBody(AnalyticsRequest& request);

}  // namespace kelstub
