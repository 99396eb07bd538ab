// The analytics service on loopback (AnalyticsServer.h).
#include "platform/servers/analytics/AnalyticsServer.h"

#include <memory>

#include <json/json.h>

#include "platform/loopback/LoopbackHttpServer.h"
#include "toolkit/AsciiCase.h"
#include "toolkit/AutoBuffer.h"
#include "toolkit/Base64.h"

namespace kelstub {
namespace {

// Plays an analytics upload endpoint on loopback: it answers each POST from a script and turns
// recorded requests into readable form. Serve never looks at the request; it takes the next
// scripted entry and shapes the answer from it. Decoding happens apart from that, when Requests
// copies what the HTTP server recorded and runs DecodeAnalyticsBody on each copy. The script is
// shared between test and server threads under lock_, while the recorded requests stay with the
// HTTP server.
constexpr char kBodyPrefix[] = "data=";
constexpr char kMaskEnd[] = "\xE2\x80\xA6";  // "…"

std::string Compact(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  // An empty indentation puts everything on one line, and emitUTF8 keeps non-ASCII text as it is
  // instead of writing escapes.
  builder["indentation"] = "";
  builder["emitUTF8"] = true;
  return Json::writeString(builder, value);
}

bool ParseObject(const std::string& text, Json::Value* out) {
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  // Valid JSON that is not an object, such as an array or a number, is refused too, because the
  // callers go on to look up members by name.
  return reader->parse(text.data(), text.data() + text.size(), out, &errors) && out->isObject();
}

// The bytes of a strict Base64 text (standard alphabet, padded, one line): the toolkit's
// decoder skips what is outside the alphabet, so the text is taken only when encoding the
// bytes again gives it back.
bool DecodeStrict(const std::string& text, std::string* out) {
  if (text.empty())
    return false;
  CAutoBuffer bytes;
  if (!Base64DecodeToBuffer(text, bytes))
    return false;
  std::string decoded(reinterpret_cast<const char*>(bytes.data), bytes.size);
  // For example "QQ==" stands for "A" and encodes back to itself, while the same text with a line
  // break inside does not come back equal and is refused.
  if (Base64EncodeToString(reinterpret_cast<const uint8_t*>(decoded.data()),
                           static_cast<int>(decoded.size()), kBase64NoLineBreaks) != text) {
    return false;
  }
  *out = std::move(decoded);
  return true;
}

std::string TextOf(const Json::Value& document, const char* name) {
  const Json::Value& value = document[name];
  if (value.isString())
    return value.asString();
  // Whole numbers count even when written as 5.0, which gives "5". Negative ones take the signed
  // path; fractions, booleans and missing members give an empty text.
  if (value.isIntegral())
    return value.isUInt64() ? std::to_string(value.asUInt64()) : std::to_string(value.asInt64());
  return std::string();
}

std::string AnswerBody(int code, const std::string& message) {
  Json::Value answer(Json::objectValue);
  answer["return_code"] = code;
  answer["return_message"] = message;
  return Compact(answer);
}

}  // namespace

void DecodeAnalyticsBody(AnalyticsRequest& request) {
  // Every derived field is reset first, so that decoding a request again leaves nothing over from
  // an earlier body.
  request.decoded = false;
  request.document.clear();
  request.ts.clear();
  request.cuid.clear();
  request.ak.clear();
  request.sdk.clear();
  request.debug.clear();
  request.identify = false;
  request.records.clear();
  request.eventIds.clear();
  // The array's size includes the terminating zero, hence the minus one. A body shorter than the
  // prefix compares unequal and is left undecoded.
  const size_t prefix = sizeof(kBodyPrefix) - 1;
  if (request.body.compare(0, prefix, kBodyPrefix) != 0)
    return;
  std::string text;
  Json::Value document;
  if (!DecodeStrict(request.body.substr(prefix), &text) || !ParseObject(text, &document))
    return;
  request.decoded = true;
  // Keeps the text exactly as sent; the records below are printed anew and may differ from it in
  // spacing and member order.
  request.document = text;
  request.ts = TextOf(document, "ts");
  request.cuid = TextOf(document, "cuid");
  request.ak = TextOf(document, "ak");
  request.sdk = TextOf(document, "sdk");
  request.debug = TextOf(document, "debug");
  const Json::Value& data = document["data"];
  // `decoded` stays true without a "data" array; only the records, the event ids and `identify`
  // remain empty.
  if (!data.isArray())
    return;
  for (const Json::Value& record : data) {
    request.records.push_back(Compact(record));
    // An entry is added even for a record that is not an object, so eventIds[i] belongs to
    // records[i].
    request.eventIds.push_back(record.isObject() ? TextOf(record, "eid") : std::string());
  }
  // Only the first record decides. The type checks come first because looking up a member by name
  // in a non-object is an error in jsoncpp.
  request.identify =
      !data.empty() && data[0].isObject() && data[0]["et"].isString() && data[0]["et"] == "idf";
}

std::string AnalyticsRequest::Header(const std::string& name) const {
  // When a header was sent more than once, the first one wins.
  for (const auto& header : headers) {
    if (AsciiEqualsIgnoreCase(header.first, name))
      return header.second;
  }
  return std::string();
}

bool AnalyticsRequest::BasicCredentials(std::string* user, std::string* password) const {
  const std::string value = Header("Authorization");
  const std::string scheme = "Basic ";
  std::string text;
  // The header name is matched without regard to case, but the scheme must be written exactly
  // "Basic " with one space.
  if (value.compare(0, scheme.size(), scheme) != 0 ||
      !DecodeStrict(value.substr(scheme.size()), &text)) {
    return false;
  }
  // Splits at the first colon, so a password may contain colons: "a:b:c" gives "a" and "b:c".
  const size_t colon = text.find(':');
  if (colon == std::string::npos)
    return false;
  // Either pointer may be null when the caller wants only one part or just the check.
  if (user)
    *user = text.substr(0, colon);
  if (password)
    *password = text.substr(colon + 1);
  return true;
}

std::string AnalyticsRequest::MaskedDocument() const {
  if (!decoded)
    return document;
  Json::Value parsed;
  if (!ParseObject(document, &parsed))
    return document;
  if (parsed.isMember("ak"))
    parsed["ak"] = ak.substr(0, 4) + kMaskEnd;
  return Compact(parsed);
}

AnalyticsServer::AnalyticsServer() : http_(std::make_unique<LoopbackHttpServer>()) {
  http_->Handle("POST", kUploadPath, [this](const HttpRecordedRequest&) { return Serve(); });
}

AnalyticsServer::~AnalyticsServer() {
  // Handlers use script_ and lock_ through `this`, so the server has to go before those members
  // do.
  http_.reset();  // no request is served once the script goes
}

bool AnalyticsServer::IsListening() const {
  return http_->IsListening();
}

std::string AnalyticsServer::BaseUrl() const {
  return http_->BaseUrl();
}

std::string AnalyticsServer::UploadUrl() const {
  return http_->Url(kUploadPath);
}

std::vector<AnalyticsRequest> AnalyticsServer::Requests() const {
  std::vector<AnalyticsRequest> out;
  // Each call copies and decodes everything again, so changing a returned request has no effect on
  // later calls.
  for (const HttpRecordedRequest& r : http_->Requests()) {
    AnalyticsRequest request;
    request.method = r.method;
    request.path = r.path;
    request.headers = r.headers;
    request.body = r.body;
    DecodeAnalyticsBody(request);
    out.push_back(std::move(request));
  }
  return out;
}

size_t AnalyticsServer::RequestCount() const {
  return http_->RequestCount();
}

bool AnalyticsServer::WaitForRequests(size_t count, std::chrono::milliseconds timeout) {
  return http_->WaitForRequests(count, timeout);
}

void AnalyticsServer::ScriptReturnCode(int code, const std::string& message, int count) {
  // Return codes and faults share one queue and are served in the order they were scripted; a
  // count of zero or less adds nothing.
  std::lock_guard<std::mutex> guard(lock_);
  for (int i = 0; i < count; ++i)
    script_.push_back({false, kServerError, code, message});
}

void AnalyticsServer::InjectFault(Fault fault, int count) {
  std::lock_guard<std::mutex> guard(lock_);
  for (int i = 0; i < count; ++i)
    script_.push_back({true, fault, 0, std::string()});
}

void AnalyticsServer::ReleaseHeld() {
  http_->ReleaseHeld();
}

HttpScriptedAnswer AnalyticsServer::Serve() {
  Scripted next;
  {
    // The lock covers only taking the entry, so a test can go on scripting while the answer is
    // being built.
    std::lock_guard<std::mutex> guard(lock_);
    if (!script_.empty()) {
      next = script_.front();
      script_.pop_front();
    }
  }
  HttpScriptedAnswer answer;
  answer.contentType = "application/json";
  answer.body = AnswerBody(next.code, next.fault ? std::string() : next.message);
  if (!next.fault)
    return answer;
  switch (next.kind) {
    case kServerError:
      answer.status = 500;
      answer.body.clear();
      break;
    case kNotJson:
      answer.body = "return_code=0";
      answer.contentType = "text/plain";
      break;
    case kCutShort:
      // A fault entry has code 0 and no message, which makes a 37-byte body; the answer breaks off
      // after 18 bytes.
      answer.cutAfter = static_cast<long>(answer.body.size() / 2);
      break;
    case kHeld:
      // The complete answer is prepared but marked as held; ReleaseHeld is the call that passes
      // the release on to the HTTP server.
      answer.hold = true;
      break;
  }
  return answer;
}

}  // namespace kelstub
