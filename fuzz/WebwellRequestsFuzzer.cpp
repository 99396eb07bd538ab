// Raw bytes as a connection's requests: the Beast parser with the server's limits, then each
// whole request through the server's request cycle, once with a handler that reads what a
// service reads (path, parameters, headers) and answers, and once with the local service's
// own handler (its page gate, parameters, one-time checks and JSONP answers); a failed
// parse gets the server's own answer. The local service listens on a loopback port of the
// system's choosing and never serves: a Host header ending in ":PORT" is given that port,
// so inputs can pass its gate. Its client path and program folder lead nowhere, so no
// client is ever called or started.
#include <boost/asio/buffer.hpp>
#include <boost/beast/http.hpp>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include <curl/curl.h>

#include "localservice/OmbrelHttpServer.h"
#include "platform/webwell/RequestCycle.h"
#include "webwell/HttpServer.h"

namespace {

namespace http = boost::beast::http;

class ReadingHandler : public webwell::IHttpHander {
 public:
  void HandleRequest(webwell::HttpRequest& request, webwell::HttpResponse& response) override {
    std::string body = request.GetMethod() + request.GetPath();
    for (const char* name : {"callback", "v", "check", "uin", ""}) {
      if (auto value = request.GetQueryParam(name))
        body += *value;
    }
    for (const char* name : {"Host", "Origin", "Referer"}) {
      if (auto value = request.GetHeader(name))
        response.SetHeader("X-" + std::string(name), *value);
    }
    body += request.GetBody();
    response.SetHeader("Content-Type", "text/json; charset=UTF-8");
    response.SetBody(body);
    response.SendStatus(request.GetPath() == "/" ? 404 : 200,
                        request.GetPath() == "/" ? "Not Found" : "ok");
  }
  void HandleBadRequest(int) override {}
};

// The local service as a page reaches it; null when it cannot listen.
std::unique_ptr<ombrel::OmbrelHttpServer> LocalService() {
  ombrel::OmbrelOptions options;
  options.checkConstant = "Fuzz-Ch3ck-C0n5t";
  options.allowedOrigins = {"https://pages.example"};
  options.clientPath = "/nonexistent/Ombrel.exe";
  options.programFolder = "/" + std::string(300, 'x');  // longer than any program path
  options.clientTimeoutMs = 100;
  auto server = std::make_unique<ombrel::OmbrelHttpServer>(options);
  if (!server->Listen("127.0.0.1", 0))
    return nullptr;
  return server;
}

// The request with a Host header ending in ":PORT" given `port` instead.
webwell::detail::Request WithPort(const webwell::detail::Request& request, unsigned short port) {
  webwell::detail::Request copy = request;
  auto host = copy.find(boost::beast::http::field::host);
  if (host != copy.end()) {
    std::string value(host->value());
    if (value.size() >= 5 && value.compare(value.size() - 5, 5, ":PORT") == 0)
      copy.set(boost::beast::http::field::host,
               value.substr(0, value.size() - 4) + std::to_string(port));
  }
  return copy;
}

}  // namespace

// libcurl stays initialised for the whole run, so each local service's own start-up and
// end are cheap.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  curl_global_init(CURL_GLOBAL_ALL);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  webwell::HttpServer::Limits limits;
  limits.maxTarget = 1024;
  limits.maxHeader = 4096;
  limits.maxBody = 4096;
  ReadingHandler handler;
  std::unique_ptr<ombrel::OmbrelHttpServer> service = LocalService();
  std::ostringstream wire;
  size_t offset = 0;
  for (int requests = 0; requests < 64; ++requests) {
    http::request_parser<http::string_body> parser;
    parser.header_limit(static_cast<std::uint32_t>(limits.maxHeader));
    parser.body_limit(limits.maxBody);
    boost::beast::error_code error;
    while (!error && !parser.is_done() && offset < size) {
      const size_t used = parser.put(boost::asio::buffer(data + offset, size - offset), error);
      offset += used;
      if (error == http::error::need_more && used == 0)
        break;
      if (error == http::error::need_more)
        error = {};
    }
    if (!parser.is_done() && !error) {
      parser.put_eof(error);  // the peer closed here
      if (!error && !parser.is_done())
        return 0;
    }
    if (error) {
      const int status = webwell::detail::StatusOfReadError(error);
      if (status != 0)
        wire << webwell::detail::ServerAnswer(status, 11);
      return 0;
    }
    webwell::detail::Response response;
    webwell::detail::AnswerRequest(parser.get(), handler, limits, &response);
    wire << response;
    if (service) {
      webwell::detail::Response serviceResponse;
      webwell::detail::AnswerRequest(WithPort(parser.get(), service->GetPort()), *service, limits,
                                     &serviceResponse);
      wire << serviceResponse;
    }
    if (!response.keep_alive() || offset >= size)
      return 0;
  }
  return 0;
}
