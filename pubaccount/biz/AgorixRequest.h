// The account platform's request frame: XML request documents posted over the host's
// HTTP service to the platform's "/interface/index.php", and the acceptance of their
// answers.
//
// A request document is
//   <?xml version="1.0" encoding="UTF-8"?><body><generalinfo><msgname>NAME</msgname>
//   <version>1.0.0</version><userid>tel:+86MOBILE</userid></generalinfo>FIELDS</body>
// with each field an element holding its value as (escaped) text, in the order given.
//
// Headers: content type "text/xml; charset=utf-8", "Accept-Encoding: gzip",
// "Content-Type: text/xml", "X-3GPP-Intended-Identity: \"tel:+86NUMBER\"" and the logon
// header, which goes only where IsLogonHeaderAllowed lets it (toolkit/HttpRequest.h)
// and of which nothing here keeps a copy or logs a byte.
//
// Threads: the builders and PostPlatformRequest run on any one thread (the biz calls
// them on queue 2); the handler runs on the HTTP service's completion thread with a
// result that lives only during the call: CopyPlatformReply takes what a handler needs
// to post on. Nothing here keeps state.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "data/KelData.h"
#include "http/IKelHttpService.h"
#include "toolkit/HttpRequest.h"
#include "xmlscan/Markup.h"

namespace agorix {

// The platform address used when the server settings name none.
constexpr const char* kDefaultPlatformAddress = "https://pa.ombrel.example";
// The path of the platform's API below its base address.
constexpr const char* kPlatformApiPath = "/interface/index.php";

// Host lookups, from any thread; null (empty) when any step of the lookup is missing.
IKelServerConfig* ServerConfig();
IKelOwnerInfoFriendListData* FriendListData();
// A server setting through its getter, for example &IKelServerConfig::GetPlatformNumber.
std::string ServerSetting(const char* (IKelServerConfig::*getter)());

// Whether an address that came from outside may be fetched: "http://" or "https://"
// (either case) followed by a host, and no blank or control character anywhere.
bool IsHttpUrl(const std::string& url);

// One field of a request: element name and UTF-8 value.
using RequestField = std::pair<std::string, std::string>;

// The local clock now as "%04d-%02d-%02dT%02d:%02d:%02d.%d+08:00" (the milliseconds
// without leading zeros), the form the platform reads.
std::string LocalTimeNowText();

// The logged-in user's mobile number from the host's owner record; empty when unknown.
std::string OwnerMobile();

// The number in the identity header: a 13-character number that begins with "86" loses
// that country code (its last 11 characters); any other text is used as it is.
std::string IdentityNumber(const std::string& mobile);

// Writes the declaration, `body`, `generalinfo` with msgname, version "1.0.0" and
// userid "tel:+86" + mobile (written also for an empty mobile), and leaves `writer`
// inside `body` after `generalinfo`, so that AddRequestField adds the request's fields.
void BuildRequestEnvelope(CMarkup& writer, const std::string& msgname, const std::string& mobile);
// Adds one field after the last one.
void AddRequestField(CMarkup& writer, const std::string& name, const std::string& value);
// The whole document in UTF-8.
std::string BuildRequestDocument(const std::string& msgname,
                                 const std::string& mobile,
                                 const std::vector<RequestField>& fields);

// Sets content type, the fixed headers, the identity header (from `mobile`), takes the
// logon header (AddLogonHeader: sent by CHttpRequest::Send only where it may go) and
// sets the body. False when the wrapper holds no request.
bool SetRequestHeaders(CHttpRequest& http,
                       const std::string& documentUtf8,
                       const std::string& mobile);

// The platform's base address: the server settings' platform address, else
// kDefaultPlatformAddress; any trailing "/" removed.
std::string GetPlatformBaseUrl();

// Posts to base + kPlatformApiPath (method 2) with `context`. Answers whether the HTTP
// service took the request; on false nothing stays allocated and no handler runs.
bool SendPlatformRequest(CHttpRequest& http, const std::string& baseUrl, void* context);

// The whole request in one call: document, headers, a CHttpCallback bound to
// (owner->*handler) that hands the request back to the service after the handler
// (response-freeing flag set, completed-only flag clear), send. `owner` must outlive
// the request (the biz is a process singleton). Answers whether it was sent; an unsent
// request was returned to the service.
template <class T, class Handler>
bool PostPlatformRequest(const std::string& msgname,
                         const std::vector<RequestField>& fields,
                         T* owner,
                         Handler handler,
                         void* context = nullptr) {
  const std::string mobile = OwnerMobile();
  const std::string document = BuildRequestDocument(msgname, mobile, fields);
  CHttpRequest http;
  if (!SetRequestHeaders(http, document, mobile))
    return false;
  http.SetCallback(owner, handler, true, false);
  return SendPlatformRequest(http, GetPlatformBaseUrl(), context);
}

// What a platform answer's handler keeps of the host's result record, by value.
struct PlatformReply {
  bool present = false;  // a result record was given
  int32_t error = 0;     // transport error (0: none)
  int32_t state = 0;     // 4: completed
  bool hasResponse = false;
  int status = 0;  // HTTP status (0 without a response)
  void* context = nullptr;
  std::string body;  // the body bytes as received
  // A platform answer is accepted only without transport error, with a response, and
  // with status 200.
  bool Accepted() const { return present && error == 0 && hasResponse && status == 200; }
};

// A copy of the result record (present = false for null).
PlatformReply CopyPlatformReply(const KelHttpResult* result);

// A decimal integer as the platform writes it; 0 when the text is no number, clamped to
// the int range.
int32_t ReadPlatformInteger(const std::string& text);

}  // namespace agorix
