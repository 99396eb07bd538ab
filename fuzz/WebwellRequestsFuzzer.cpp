// Raw bytes as a connection's requests: the Beast parser with the server's limits, then each
// whole request through the server's request cycle and a handler that reads what a service
// reads (path, parameters, headers) and answers; a failed parse gets the server's own answer.
#include <boost/asio/buffer.hpp>
#include <boost/beast/http.hpp>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <sstream>
#include <string>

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  webwell::HttpServer::Limits limits;
  limits.maxTarget = 1024;
  limits.maxHeader = 4096;
  limits.maxBody = 4096;
  ReadingHandler handler;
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
    if (!response.keep_alive() || offset >= size)
      return 0;
  }
  return 0;
}
