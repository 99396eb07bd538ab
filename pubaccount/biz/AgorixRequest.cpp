/*
 * Builds the platform's XML requests, sends them over the host's HTTP service and copies answers
 * out of the service's result. PostPlatformRequest shows the order: document, headers and body,
 * callback, then the send. The mobile number is used twice, unchanged in the document's userid and
 * through IdentityNumber in the identity header. Host settings and owner data are looked up again
 * on each call, so a change in the host shows in the next request.
 */
#include "pubaccount/biz/AgorixRequest.h"

#include <climits>
#include <cstdio>
#include <cstdlib>

#include "basekit/Logger.h"
#include "framework/KelFrameworkV2.h"
#include "toolkit/MicroTime.h"
#include "toolkit/TextConv.h"

namespace agorix {

namespace {

constexpr int kConfigDataId = 101;
constexpr int kFriendListDataId = 102;

// Each link from the framework to the registry is tested before use, so a missing one gives null
// instead of a crash.
IKelData* HostData(int id) {
  kel::KelFrameworkV2* framework = kel::globalFrameworkV2();
  IKelFramework* v1 = framework ? framework->GetFrameworkV1() : nullptr;
  IKelDataRegistry* registry = v1 ? v1->GetDataRegistry() : nullptr;
  return registry ? registry->GetData(id) : nullptr;
}

std::string Text(const char* text) {
  return text ? std::string(text) : std::string();
}

}  // namespace

IKelServerConfig* ServerConfig() {
  // The cast passes null through and also gives null when the object under this id is of another
  // type, so one test covers both.
  auto* config = dynamic_cast<IKelConfigData*>(HostData(kConfigDataId));
  return config ? config->GetServerConfig() : nullptr;
}

IKelOwnerInfoFriendListData* FriendListData() {
  return dynamic_cast<IKelOwnerInfoFriendListData*>(HostData(kFriendListDataId));
}

std::string ServerSetting(const char* (IKelServerConfig::*getter)()) {
  IKelServerConfig* config = ServerConfig();
  return config ? Text((config->*getter)()) : std::string();
}

bool IsHttpUrl(const std::string& url) {
  // Eight characters hold the longer scheme; only ASCII letters are lowered, independent of the
  // locale.
  std::string head = url.substr(0, 8);
  for (char& c : head)
    c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
  size_t start = 0;
  if (head.compare(0, 7, "http://") == 0)
    start = 7;
  else if (head == "https://")
    start = 8;
  else
    return false;
  if (url.size() <= start || url[start] == '/')
    return false;
  // Read as unsigned, so that UTF-8 bytes from 0x80 up are not taken for negative values and
  // refused as control characters.
  for (unsigned char c : url) {
    if (c <= 0x20 || c == 0x7F)
      return false;
  }
  return true;
}

std::string LocalTimeNowText() {
  ExplodedTime now{};
  CMicroTime::Now().Explode(true, &now);
  char text[80];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%d+08:00", now.year, now.month,
                now.dayOfMonth, now.hour, now.minute, now.second, now.millisecond);
  return text;
}

std::string OwnerMobile() {
  IKelOwnerInfoFriendListData* data = FriendListData();
  IKelContactInfo* owner = data ? data->GetOwnerInfo() : nullptr;
  return owner ? Text(owner->GetMobile()) : std::string();
}

std::string IdentityNumber(const std::string& mobile) {
  // "8612345678901" becomes "12345678901"; uncut, the header's own "+86" would double the country
  // code. An 11-character number that happens to begin with 86 is left whole.
  if (mobile.size() == 13 && mobile.compare(0, 2, "86") == 0)
    return mobile.substr(2);
  return mobile;
}

void BuildRequestEnvelope(CMarkup& writer, const std::string& msgname, const std::string& mobile) {
  writer.SetDoc(L"<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
  writer.AddElem(L"body");
  writer.IntoElem();
  writer.AddElem(L"generalinfo");
  writer.IntoElem();
  writer.AddElem(L"msgname", Utf8StringToWide(msgname).c_str());
  writer.AddElem(L"version", L"1.0.0");
  writer.AddElem(L"userid", Utf8StringToWide("tel:+86" + mobile).c_str());
  // Undoes only the second IntoElem: the writer stays inside body, where the fields become
  // siblings of generalinfo. This is why the envelope has to be written before any field.
  writer.OutOfElem();
}

void AddRequestField(CMarkup& writer, const std::string& name, const std::string& value) {
  const std::wstring wideName = Utf8StringToWide(name);
  const std::wstring wideValue = Utf8StringToWide(value);
  // A refused name costs only its own field: the rest of the document is still built and sent. The
  // log line carries neither name nor value.
  if (!writer.AddElem(wideName.c_str(), wideValue.c_str()))
    KEL_LOG(kel::kLogWarning) << "[公众业务] request field skipped: not an element name";
}

std::string BuildRequestDocument(const std::string& msgname,
                                 const std::string& mobile,
                                 const std::vector<RequestField>& fields) {
  CMarkup writer;
  BuildRequestEnvelope(writer, msgname, mobile);
  for (const RequestField& field : fields)
    AddRequestField(writer, field.first, field.second);
  return WideToUtf8(writer.GetDoc().c_str());
}

bool SetRequestHeaders(CHttpRequest& http,
                       const std::string& documentUtf8,
                       const std::string& mobile) {
  if (!http.request)
    return false;
  http.request->SetContentType("text/xml; charset=utf-8");
  http.request->AddHeader("Accept-Encoding: gzip", kHttpHeaderFlag);
  http.request->AddHeader("Content-Type: text/xml", kHttpHeaderFlag);
  // The number goes into a header line: only a clean one is sent.
  const std::string identity =
      "X-3GPP-Intended-Identity: \"tel:+86" + IdentityNumber(mobile) + "\"";
  // A number that fails the test costs only this header; the request still goes out without it.
  if (IsCleanHeaderLine(identity.c_str()))
    http.request->AddHeader(identity.c_str(), kHttpHeaderFlag);
  AddLogonHeader(http);
  http.request->SetBody(documentUtf8.data(), documentUtf8.size());
  return true;
}

std::string GetPlatformBaseUrl() {
  std::string base = ServerSetting(&IKelServerConfig::GetPlatformAddress);
  if (base.empty())
    base = kDefaultPlatformAddress;
  // The API path brings its own leading slash, so "host//" is cut to "host" and the joined address
  // has exactly one.
  while (!base.empty() && base.back() == '/')
    base.pop_back();
  return base;
}

bool SendPlatformRequest(CHttpRequest& http, const std::string& baseUrl, void* context) {
  // Set before Send, because the completion runs on another thread and may need the context at
  // once.
  http.context = context;
  const std::string url = baseUrl + kPlatformApiPath;
  return http.Send(url.c_str(), kHttpPost);
}

PlatformReply CopyPlatformReply(const KelHttpResult* result) {
  PlatformReply reply;
  if (!result)
    return reply;
  reply.present = true;
  reply.error = result->error;
  reply.state = result->state;
  // Copied as a bare pointer: ownership of what it points to does not change here.
  reply.context = result->context;
  reply.hasResponse = result->response != nullptr;
  if (result->response) {
    reply.status = result->response->GetStatusCode();
    const int64_t length = result->response->GetContentLength();
    // A null body or a length that is not positive leaves the copy empty; that alone does not make
    // Accepted false.
    if (result->body && length > 0)
      reply.body.assign(result->body, static_cast<size_t>(length));
  }
  return reply;
}

int32_t ReadPlatformInteger(const std::string& text) {
  char* end = nullptr;
  const long long value = std::strtoll(text.c_str(), &end, 10);
  // No digits were read, as with "abc" or an empty text. Trailing text is tolerated: "12abc" gives
  // 12.
  if (end == text.c_str())
    return 0;
  // strtoll itself stops at the 64-bit limits, so a number of any length still lands on the right
  // side here: "99999999999" gives 2147483647.
  if (value > INT32_MAX)
    return INT32_MAX;
  if (value < INT32_MIN)
    return INT32_MIN;
  return static_cast<int32_t>(value);
}

}  // namespace agorix
