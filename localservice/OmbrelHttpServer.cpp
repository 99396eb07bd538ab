/*
 * Answers the local service's three paths, after a gate on the request headers. "/getUinList" asks
 * each running client for its user and stores the results in clients_ together with a fresh pkv_.
 * "/getAccessToken" depends on that earlier call: its check digests pkv_, and the client's port
 * comes from clients_. These two and usedChecks_ are shared between request threads and used under
 * lock_, which is released before a client is called.
 */
#include "OmbrelHttpServer.h"

#include <curl/curl.h>

#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ClientAnswer.h"
#include "ClientCalls.h"
#include "ClientDiscovery.h"
#include "OmbrelAnswers.h"
#include "RequestGate.h"
#include "win32/WinFile.h"
#include "win32/WinProcess.h"
#include "win32/WinToolhelp.h"

namespace ombrel {

namespace {

constexpr char kClientProgram[] = "ombrel.exe";

// A missing parameter and an empty one look the same here; CheckRequest reads "check" directly
// because it must tell them apart.
std::string Param(const webwell::HttpRequest& request, const char* name) {
  return request.GetQueryParam(name).value_or(std::string());
}

// A JSONP answer. Pages load it with a <script> element, and a browser runs a script of
// the type "text/json" only while it may sniff it: so no "X-Content-Type-Options:
// nosniff" here. The request gate already keeps pages of other origins out.
void SendAnswer(webwell::HttpResponse& response,
                const std::string& callback,
                const Json::Value& answer) {
  response.SetHeader("Content-Type", kAnswerContentType);
  response.SetBody(JsonpBody(callback, answer));
  response.SendStatus(200, "ok");
}

// This program's folder, or empty when its path does not fit in MAX_PATH.
std::string ProgramFolder() {
  wchar_t path[MAX_PATH];
  DWORD length = MAX_PATH;
  if (!QueryFullProcessImageNameW(GetCurrentProcess(), 0, path, &length))
    return std::string();
  std::string text = WideToUtf8Text(std::wstring(path, length));
  const size_t slash = text.find_last_of('/');
  return slash == std::string::npos ? std::string() : text.substr(0, slash);
}

}  // namespace

// curl's global setup has to come before any client call and is undone in the destructor only if
// it succeeded. A failure is printed and the object is still constructed.
OmbrelHttpServer::OmbrelHttpServer(OmbrelOptions options)
    : options_(std::move(options)),
      curlReady_(curl_global_init(CURL_GLOBAL_ALL) == CURLE_OK),
      usedChecks_(options_.usedCheckBytes) {
  if (!curlReady_)
    printf("curl_global_init() Err\n");
}

OmbrelHttpServer::~OmbrelHttpServer() {
  // Stopping comes first because request handlers use curl and the members that are torn down
  // afterwards.
  Stop();
  if (curlReady_)
    curl_global_cleanup();
}

bool OmbrelHttpServer::Listen(const std::string& address, unsigned short port) {
  if (!HttpServer::Listen(address, port))
    return false;
  // Read back from the server, not copied from the argument, since the request gate compares
  // against this value.
  port_ = GetPort();
  return true;
}

void OmbrelHttpServer::HandleBadRequest(int /*status*/) {}

void OmbrelHttpServer::HandleRequest(webwell::HttpRequest& request,
                                     webwell::HttpResponse& response) {
  // The flags let the gate tell a header that is absent from one that is present but empty.
  GateHeaders headers;
  if (std::optional<std::string> origin = request.GetHeader("Origin")) {
    headers.hasOrigin = true;
    headers.origin = std::move(*origin);
  }
  if (std::optional<std::string> referer = request.GetHeader("Referer")) {
    headers.hasReferer = true;
    headers.referer = std::move(*referer);
  }
  if (std::optional<std::string> host = request.GetHeader("Host")) {
    headers.hasHost = true;
    headers.host = std::move(*host);
  }
  // Stands ahead of the dispatch, so a refused request neither starts a client nor uses up a
  // check.
  if (!IsRequestAllowed(headers, port_, options_.allowedOrigins)) {
    response.SendStatus(403, "Forbidden");
    return;
  }

  const std::string path = request.GetPath();
  const std::string callback = Param(request, "callback");
  if (path == kNewInstancePath)
    NewInstance(callback, response);
  else if (path == kUinListPath)
    UinList(request, callback, response);
  else if (path == kAccessTokenPath)
    AccessToken(request, callback, response);
  else
    response.SendStatus(404, "Not Found");
}

void OmbrelHttpServer::NewInstance(const std::string& callback, webwell::HttpResponse& response) {
  SendAnswer(response, callback, NewInstanceAnswer(StartClient()));
}

bool OmbrelHttpServer::StartClient() {
  const std::string folder =
      options_.programFolder.empty() ? ProgramFolder() : options_.programFolder;
  const std::string path = folder + "/" + kClientProgram;
  // MAX_PATH counts the terminating zero, so 259 wide characters is the longest path accepted. No
  // system call has failed at this point, so the error number is printed as a constant.
  if (folder.empty() || Utf8ToWideText(path).size() >= MAX_PATH) {
    fprintf(stderr, "failed to create process\n");
    printf("%d\n", static_cast<int>(ERROR_FILENAME_EXCED_RANGE));
    return false;
  }
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  // The path is given as the application name with no command line, so spaces in it need no
  // quoting.
  if (!CreateProcessA(path.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
    // Taken before any printing, which could overwrite the last error.
    const DWORD error = GetLastError();
    fprintf(stderr, "failed to create process\n");
    printf("%u\n", static_cast<unsigned>(error));
    return false;
  }
  // Closing these handles only gives up this process's references; the client keeps running.
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  printf("create process success\n");
  return true;
}

// Recomputes the digest from the request's fields and compares it with "check". The text is built
// under the lock because another thread's UinList may replace pkv_ meanwhile; hashing is done
// after release. `uin` matters only for the access token action.
bool OmbrelHttpServer::CheckRequest(const webwell::HttpRequest& request,
                                    const char* action,
                                    const std::string& uin) {
  const std::optional<std::string> check = request.GetQueryParam("check");
  if (!check)
    return false;
  const std::string v = Param(request, "v");
  std::string text;
  {
    std::lock_guard<std::mutex> hold(lock_);
    // A check is good once: presented before (in any case), it fails, whatever the fields.
    // A value that can be no digest fails here too, without being kept.
    if (!usedChecks_.FirstUse(*check))
      return false;
    // Making a std::string of one side compares the characters, not the pointers. Any action other
    // than kUinListAction gets the access token form.
    text = action == std::string(kUinListAction)
               ? UinListCheckText(v, options_.checkConstant)
               : AccessTokenCheckText(v, pkv_, options_.checkConstant, uin);
  }
  const std::string digest = Md5Hex(text);
  // An empty digest means that hashing failed and must never count as a match. Md5Hex writes lower
  // case, so the presented check is lowered first and upper-case digits pass too.
  return !digest.empty() && digest == LowerAscii(*check);
}

void OmbrelHttpServer::UinList(const webwell::HttpRequest& request,
                               const std::string& callback,
                               webwell::HttpResponse& response) {
  if (!CheckRequest(request, kUinListAction, std::string())) {
    SendAnswer(response, callback, UinListFailure("401"));
    return;
  }

  std::vector<ClientRecord> found;
  Json::Value list(Json::arrayValue);
  const std::vector<unsigned> ids = FindClientProcessIds(options_.clientPath);
  // Reading the table is costly, so it is skipped when no client runs.
  const std::vector<Listener> listeners = ids.empty() ? std::vector<Listener>() : ReadListeners();
  // A client that does not answer is skipped and the others still count. Calls run one after
  // another, so with a time-out of 2000 ms three silent clients can hold the request for about 6
  // seconds.
  for (unsigned pid : ids) {
    const int port = FindPortByPid(listeners, pid);
    DebugPidPort("FindPortByPid返回的pid = %d 对应监听的端口号为：%d", pid, port);
    std::string body;
    // The order matters: port 0 means no listener was found, and the test keeps CallClient from
    // being tried with it.
    if (port == 0 ||
        !CallClient(port, kUserInfoAction, options_.checkConstant, options_.clientTimeoutMs,
                    &body) ||
        body.empty()) {
      DebugPidPort("请求pid = %d, ports= %d 数据失败！！", pid, port);
      continue;
    }
    DebugPidPort("请求pid = %d, ports= %d 数据成功！！", pid, port);
    // A body that is not JSON still counts as an answer: it adds a null element to the list and a
    // record with an empty uin. Record and element are added together, so both lists describe the
    // same clients in the same order.
    ClientAnswer answer = ReadClientAnswer(body);
    found.push_back(ClientRecord{pid, port, std::move(answer.uin), std::move(answer.mobile)});
    list.append(std::move(answer.element));
  }

  std::string pkv;
  {
    std::lock_guard<std::mutex> hold(lock_);
    // Replaced even when nothing was found, so ports from an earlier discovery are forgotten. pkv_
    // is renewed only when there are clients and otherwise keeps its value.
    clients_ = std::move(found);
    if (!clients_.empty()) {
      pkv_ = std::to_string(DrawRandom());
      // The local copy lets the answer be sent without the lock. A drawn number is never an empty
      // text, so an empty copy reliably means that no client answered.
      pkv = pkv_;
    }
  }
  if (pkv.empty())
    SendAnswer(response, callback, UinListFailure("-1"));
  else
    SendAnswer(response, callback, UinListSuccess(pkv, list));
}

void OmbrelHttpServer::AccessToken(const webwell::HttpRequest& request,
                                   const std::string& callback,
                                   webwell::HttpResponse& response) {
  const std::string uin = Param(request, "uin");
  // The uin is part of the digested text, so a check made for one uin fails for another.
  if (!CheckRequest(request, kAccessTokenAction, uin)) {
    SendAnswer(response, callback, AccessTokenAnswer(false, uin, std::string()));
    return;
  }
  // Only the port is carried out of the locked block, so a slow client does not hold up other
  // requests. The loop has no break: if records with ports 5001 and 5002 share the uin, 5002 is
  // used. With no match it stays 0.
  int port = 0;
  {
    std::lock_guard<std::mutex> hold(lock_);
    // The most recent record of the uin wins.
    for (const ClientRecord& client : clients_) {
      if (client.uin == uin)
        port = client.port;
    }
  }
  std::string token;
  // An unknown uin and a failed call both end with an empty token, which AccessTokenAnswer reports
  // as "success" with "-1".
  if (port != 0 &&
      !CallClient(port, kUserTokenAction, options_.checkConstant, options_.clientTimeoutMs, &token))
    token.clear();
  SendAnswer(response, callback, AccessTokenAnswer(true, uin, token));
  // The token leaves only in the answer.
  for (char& c : token)
    c = '\0';
}

}  // namespace ombrel
