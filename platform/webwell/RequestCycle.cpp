/*
 * Turns one parsed HTTP request into one answer without touching a socket. AnswerRequest checks
 * and decodes the target into a Target, shows the request to the handler through a RequestView,
 * collects the handler's calls in a ResponseBuilder, and copies the outcome into a Response. What
 * fails earlier gets a bodiless answer from ServerAnswer: a bad target inside AnswerRequest, a
 * failed read by way of StatusOfReadError in the caller. The view and the builder live on the
 * stack for one call, so a handler must not keep references to them.
 */
#include "platform/webwell/RequestCycle.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <map>
#include <utility>

namespace webwell {

HttpRequest::~HttpRequest() = default;
HttpResponse::~HttpResponse() = default;
IHttpHander::~IHttpHander() = default;
IHttpServer::~IHttpServer() = default;

namespace detail {
namespace {

// Answers -1 for a character that is no hexadecimal digit, so callers test the sign before they
// combine two digits.
int HexValue(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

// Percent-decodes `text` into *out ("+" as a blank when `plusIsBlank`). False for a "%"
// without two hexadecimal digits after it, and for a decoded NUL.
bool PercentDecode(std::string_view text, bool plusIsBlank, std::string* out) {
  out->clear();
  out->reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '%') {
      // Both digits must lie inside the text: for "%4" the size is 2 and i + 2 is 2, so it is
      // refused before text[i + 2] is read.
      if (i + 2 >= text.size())
        return false;
      const int high = HexValue(text[i + 1]);
      const int low = HexValue(text[i + 2]);
      if (high < 0 || low < 0)
        return false;
      // For "%2b" this is 2 * 16 + 11 = 43, a "+".
      const char decoded = static_cast<char>(high * 16 + low);
      if (decoded == '\0')
        return false;
      // The decoded character is not looked at again: "%2b" stays a "+" even where a plain "+"
      // means a blank, and "%2541" ends as "%41".
      out->push_back(decoded);
      i += 2;
    } else if (c == '+' && plusIsBlank) {
      out->push_back(' ');
    } else if (c == '\0') {
      return false;
    } else {
      out->push_back(c);
    }
  }
  return true;
}

// The casts to unsigned char matter, since std::tolower is undefined for the negative values a
// plain char can hold.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size())
    return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) !=
        std::tolower(static_cast<unsigned char>(prefix[i])))
      return false;
  }
  return true;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && StartsWithNoCase(a, b);
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
    text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
    text.remove_suffix(1);
  return text;
}

bool IsTokenChar(char c) {
  if (std::isalnum(static_cast<unsigned char>(c)))
    return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// The explicit length 3 keeps the NUL in the set; built from the literal alone, the view would end
// before it.
bool HasControlBreak(std::string_view text) {
  return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// The decoded path and query parameters of a request target.
struct Target {
  std::string path;
  std::map<std::string, std::pair<std::string, int>> params;  // value, times given
};

// Splits on the raw text first and decodes the pieces after, so encoded separators stay data. On
// false *out may be half filled and must be dropped.
bool ParseTarget(std::string_view target, Target* out) {
  // An absolute-form target: drop the scheme and the authority.
  for (std::string_view scheme : {"http://", "https://"}) {
    if (StartsWithNoCase(target, scheme)) {
      target.remove_prefix(scheme.size());
      const size_t slash = target.find_first_of("/?");
      target = slash == std::string_view::npos ? std::string_view("/") : target.substr(slash);
      break;
    }
  }
  const size_t question = target.find('?');
  std::string_view path = target.substr(0, question);
  if (path.empty())
    path = "/";
  if (!PercentDecode(path, false, &out->path))
    return false;
  if (question == std::string_view::npos)
    return true;
  std::string_view query = target.substr(question + 1);
  while (!query.empty()) {
    const size_t amp = query.find('&');
    const std::string_view part = query.substr(0, amp);
    // Moving on before the empty-part check is what lets the loop end on "&&".
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    if (part.empty())
      continue;
    // The first raw "=" divides name from value: "p%3d=x" gives the name "p=" and the value "x",
    // and a bare "p" gives an empty value.
    const size_t equals = part.find('=');
    std::string name;
    std::string value;
    if (!PercentDecode(part.substr(0, equals), true, &name))
      return false;
    if (equals != std::string_view::npos && !PercentDecode(part.substr(equals + 1), true, &value))
      return false;
    // A repeated name overwrites the value, but its count then passes 1 and GetQueryParam reports
    // it as absent.
    auto& slot = out->params[name];
    slot.first = std::move(value);
    ++slot.second;
  }
  return true;
}

// Borrows the request and owns the decoded target; the request must outlive the view.
class RequestView : public HttpRequest {
 public:
  RequestView(const Request& request, Target target)
      : request_(request), target_(std::move(target)) {}

  std::string GetMethod() const override { return std::string(request_.method_string()); }
  std::string GetPath() const override { return target_.path; }
  std::optional<std::string> GetQueryParam(const std::string& name) const override {
    auto it = target_.params.find(name);
    if (it == target_.params.end() || it->second.second != 1)
      return std::nullopt;
    return it->second.first;
  }
  // A header given twice is treated as absent, like a repeated parameter, so the handler never has
  // to choose between two values.
  std::optional<std::string> GetHeader(const std::string& name) const override {
    if (request_.count(name) != 1)
      return std::nullopt;
    const auto value = request_[name];
    return std::string(Trim(std::string_view(value.data(), value.size())));
  }
  const std::string& GetBody() const override { return request_.body(); }

 private:
  const Request& request_;
  Target target_;
};

// Records what the handler sends; nothing goes out from here. A successful SendStatus seals it,
// and each setter answers false from then on.
class ResponseBuilder : public HttpResponse {
 public:
  bool SetHeader(const std::string& name, const std::string& value) override {
    // The empty name needs its own test, because std::all_of is true for an empty range.
    if (sent_ || name.empty() || !std::all_of(name.begin(), name.end(), IsTokenChar) ||
        HasControlBreak(value))
      return false;
    // These fields describe framing and connection life, which AnswerRequest sets itself through
    // prepare_payload and keep_alive.
    for (std::string_view own : {"Content-Length", "Transfer-Encoding", "Connection"}) {
      if (EqualsNoCase(name, own))
        return false;
    }
    // Setting a name again, in whatever case, replaces the value and keeps the first spelling and
    // place.
    for (auto& header : headers_) {
      if (EqualsNoCase(header.first, name)) {
        header.second = value;
        return true;
      }
    }
    headers_.emplace_back(name, value);
    return true;
  }
  bool SetBody(const std::string& body) override {
    if (sent_)
      return false;
    body_ = body;
    return true;
  }
  bool SendStatus(int code, const std::string& reason) override {
    if (sent_ || code < 100 || code > 999 || HasControlBreak(reason))
      return false;
    sent_ = true;
    code_ = code;
    reason_ = reason;
    return true;
  }

  bool sent() const { return sent_; }
  // Meant for a sent builder only: before that code_ is still 0.
  void Fill(Response* response) const {
    response->result(static_cast<unsigned>(code_));
    response->reason(reason_);
    for (const auto& header : headers_)
      response->set(header.first, header.second);
    response->body() = body_;
  }

 private:
  bool sent_ = false;
  int code_ = 0;
  std::string reason_;
  std::vector<std::pair<std::string, std::string>> headers_;
  std::string body_;
};

const char* ReasonOf(int status) {
  switch (status) {
    case 400:
      return "Bad Request";
    case 404:
      return "Not Found";
    case 413:
      return "Payload Too Large";
    case 414:
      return "URI Too Long";
    case 431:
      return "Request Header Fields Too Large";
    default:
      return "Internal Server Error";
  }
}

}  // namespace

int StatusOfReadError(const boost::system::error_code& error) {
  // Every http::error value shares one category, so bad_target serves here merely as a sample of
  // it.
  if (error.category() != http::make_error_code(http::error::bad_target).category())
    return 0;  // the socket's own errors, time-outs, the server stopping
  if (error == http::error::end_of_stream || error == http::error::partial_message ||
      error == http::error::need_more || error == http::error::need_buffer)
    return 0;  // the peer went before a whole request
  if (error == http::error::header_limit || error == http::error::buffer_overflow)
    return 431;
  if (error == http::error::body_limit)
    return 413;
  return 400;
}

Response ServerAnswer(int status, unsigned version) {
  Response response;
  // The version comes before keep_alive, which writes the Connection field according to it.
  response.version(version == 10 ? 10 : 11);
  response.result(static_cast<unsigned>(status));
  response.reason(ReasonOf(status));
  response.keep_alive(false);
  response.prepare_payload();
  return response;
}

int AnswerRequest(const Request& request,
                  IHttpHander& handler,
                  const HttpServer::Limits& limits,
                  Response* response) {
  const std::string_view target(request.target().data(), request.target().size());
  int refused = 0;
  Target parsed;
  if (target.size() > limits.maxTarget)
    refused = 414;
  else if (!ParseTarget(target, &parsed))
    refused = 400;
  // The handler has not run; the non-zero status tells the caller to report the refusal.
  if (refused != 0) {
    *response = ServerAnswer(refused, request.version());
    return refused;
  }
  RequestView view(request, std::move(parsed));
  ResponseBuilder builder;
  try {
    handler.HandleRequest(view, builder);
  } catch (const std::exception&) {
    // Drops even an answer already sent before the throw, so the client gets a plain 500 and no
    // half-built headers.
    builder = ResponseBuilder();
  } catch (...) {
    builder = ResponseBuilder();
  }
  Response out;
  out.version(request.version() == 10 ? 10 : 11);
  if (builder.sent()) {
    builder.Fill(&out);
  } else {
    out.result(500);
    out.reason(ReasonOf(500));
  }
  // A refused or failed request ends its connection: whoever is refused keeps nothing
  // open on the server.
  out.keep_alive(request.keep_alive() && out.result_int() < 400);
  // Has to follow Fill, since Content-Length is computed from the body.
  out.prepare_payload();
  *response = std::move(out);
  return 0;
}

}  // namespace detail
}  // namespace webwell
