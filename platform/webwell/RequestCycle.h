// One request's way through the server, apart from the sockets: the checks of the target,
// the request and response objects handed to the handler, and the answers the server
// writes itself. The serving threads and the request fuzzer both use it. Not exported.
#pragma once

#include <boost/beast/http.hpp>
#include <boost/system/error_code.hpp>

#include "webwell/HttpServer.h"

namespace webwell::detail {

namespace http = boost::beast::http;
using Request = http::request<http::string_body>;
using Response = http::response<http::string_body>;

// The status the server answers a failed read with (400, 413 or 431), or 0 when the
// connection just closes (the peer went, a time-out, the server stopping).
int StatusOfReadError(const boost::system::error_code& error);

// An answer the server writes itself: `status` with its standard reason, no body, and
// "Connection: close".
Response ServerAnswer(int status, unsigned version);

// Runs one parsed request: checks the target (414 when longer than limits.maxTarget, 400
// for broken percent-encoding or a decoded NUL) and, when it passes, hands the request to
// `handler` and fills *response with what the handler sent (500 when it sent nothing or
// threw). Answers 0 when the handler ran, else the status of the server's own answer
// (*response then holds it). Runs on the calling thread; `handler` is borrowed.
int AnswerRequest(const Request& request,
                  IHttpHander& handler,
                  const HttpServer::Limits& limits,
                  Response* response);

}  // namespace webwell::detail
