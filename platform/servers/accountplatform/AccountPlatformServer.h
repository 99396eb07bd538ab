// kelstub::AccountPlatformServer: the public-account platform on loopback, for tests and
// the host program. Every request is a POST of an XML document to
// "/interface/index.php"; the document's "body" holds "generalinfo" (with "msgname")
// and then the request's fields. Answers are XML documents "<body>...</body>":
//  - "queryusersub": the list reply set with SetListReply (an empty "body" without one);
//  - "getpublicdetail": the detail reply set for the request's "pa_uuid" (SetDetail),
//    else a "body" without "publicaccount";
//  - "getpublicmenu": the menu reply set for "pa_uuid" (SetMenu), else a "body" without
//    "pa_uuid" (the account has no menu);
//  - "getpremessage": the message list set for "pa_uuid" (SetPreMessages), else an empty
//    "msglist";
//  - "addsubscribe": "pa_uuid" as the request named it;
//  - "complainpublic", "setacceptstatus": an empty "body";
//  - "customersetonline": keeps "olinestate" for "pa_uuid" and answers it;
//    "customerisonline": "olinestate" kept for "pa_uuid" ("0" when never set) and
//    "pa_uuid";
//  - any other name, or a document that is not XML: status 400.
// SetStatus makes every request of a name answer that status with an empty body (a
// platform fault for tests; 200 ends the fault); SetRawReply answers a name with the given text as
// it is.
//
// All members are safe from any thread; the server serves on its own threads.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace kelstub {

class LoopbackHttpServer;
struct HttpRecordedRequest;
struct HttpScriptedAnswer;

// A request as the platform read it.
struct PlatformRecordedRequest {
  std::string msgname;
  std::vector<std::pair<std::string, std::string>> fields;  // in document order
  std::string body;                                         // the whole document
  std::string logonHeader;                                  // "X-Kel-Logon" when sent
  std::string identity;                                     // "X-3GPP-Intended-Identity"
  // The first field of that name; empty when absent.
  std::string Field(const std::string& name) const;
  // The field names in order.
  std::vector<std::string> FieldNames() const;
};

class AccountPlatformServer {
 public:
  AccountPlatformServer();
  ~AccountPlatformServer();
  AccountPlatformServer(const AccountPlatformServer&) = delete;
  AccountPlatformServer& operator=(const AccountPlatformServer&) = delete;

  bool IsListening() const;
  // "http://127.0.0.1:<port>": what the "platformAddress" setting names.
  std::string BaseUrl() const;
  // Every request, or those of one msgname, in arrival order.
  std::vector<PlatformRecordedRequest> Requests() const;
  std::vector<PlatformRecordedRequest> Requests(const std::string& msgname) const;

  void SetListReply(const std::string& text);
  void SetDetail(const std::string& paUuid, const std::string& text);
  void SetMenu(const std::string& paUuid, const std::string& text);
  void SetPreMessages(const std::string& paUuid, const std::string& text);
  void SetStatus(const std::string& msgname, int status);
  void SetRawReply(const std::string& msgname, const std::string& text);
  // The customer-service state kept for an address ("" when never set).
  std::string OnlineState(const std::string& address) const;

 private:
  HttpScriptedAnswer Serve(const HttpRecordedRequest& request);

  std::unique_ptr<LoopbackHttpServer> server_;
  mutable std::mutex lock_;
  std::vector<PlatformRecordedRequest> requests_;
  std::string listReply_;
  std::map<std::string, std::string> details_;
  std::map<std::string, std::string> menus_;
  std::map<std::string, std::string> preMessages_;
  std::map<std::string, int> statuses_;
  std::map<std::string, std::string> rawReplies_;
  std::map<std::string, std::string> online_;
};

}  // namespace kelstub
