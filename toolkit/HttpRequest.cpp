/*
 * Wraps one request of the host's HTTP service from creation to handover. AddLogonHeader only
 * stores the header; Send decides by URL whether it is attached, then passes the request and
 * callback to the service. The `detached` flag tells the destructor whether anything is left to
 * release.
 */
#include "toolkit/HttpRequest.h"

#include <cstddef>
#include <cstring>
#include <string>

#include "basekit/Logger.h"
#include "framework/IKelFramework.h"
#include "framework/KelFrameworkV2.h"
#include "toolkit/UrlForLog.h"

namespace {

constexpr int kHttpServiceId = 2;

}  // namespace

IKelHttpService* GetKelHttpService() {
  kel::KelFrameworkV2* framework = kel::globalFrameworkV2();
  if (!framework)
    return nullptr;
  IKelFramework* v1 = framework->GetFrameworkV1();
  if (!v1)
    return nullptr;
  IKelServiceRegistry* registry = v1->GetServiceRegistry();
  if (!registry)
    return nullptr;
  // The cast yields null for a missing service as well as for one of another type, so callers need
  // a single null check.
  return dynamic_cast<IKelHttpService*>(registry->GetService(kHttpServiceId));
}

CHttpRequest::CHttpRequest() {
  service_ = GetKelHttpService();
  if (service_)
    request = service_->CreateRequest();
}

CHttpRequest::~CHttpRequest() {
  WipeLogonHeader();
  if (detached)
    return;
  if (request && service_)
    service_->ReleaseRequest(request);
  // A callback that never went to the service is still ours.
  delete callback;
}

void CHttpRequest::WipeLogonHeader() {
  WipeSecret(logonHeader_, sizeof logonHeader_);
}

bool CHttpRequest::Send(const char* url, int method) {
  if (!request) {
    WipeLogonHeader();
    return false;
  }
  if (logonHeader_[0] != '\0') {
    if (IsLogonHeaderAllowed(url)) {
      request->AddHeader(logonHeader_, kHttpHeaderFlag);
    } else {
      KEL_LOG(kel::kLogWarning) << "logon header left out: the server settings do not name "
                                << UrlForLog(url, true);
    }
    WipeLogonHeader();
  }
  // Ownership is given up before the call: once the service accepts, its completion thread may
  // already have released the request, so nothing after a true answer may touch it.
  detached = true;
  IKelHttpCallback* handedOver = callback;
  callback = nullptr;  // the service owns it from here on, sent or refused
  if (request->Send(url, method, handedOver, context))
    return true;
  // Refused: the request is still ours; hand it back so nothing is left behind.
  detached = false;
  if (service_)
    service_->ReleaseRequest(request);
  request = nullptr;
  return false;
}

bool AddLogonHeader(CHttpRequest& http) {
  // Wiping first means that a failed second call leaves no header from the first.
  http.WipeLogonHeader();
  char buffer[kLogonHeaderBufferSize];
  bool held = false;
  if (ReadLogonHeader(buffer) && http.request) {
    std::memcpy(http.logonHeader_, buffer, sizeof buffer);
    held = true;
  }
  WipeSecret(buffer, sizeof buffer);
  return held;
}
