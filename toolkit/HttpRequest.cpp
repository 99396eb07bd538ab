#include "toolkit/HttpRequest.h"

#include <cstddef>

#include "framework/IKelFramework.h"
#include "framework/KelFrameworkV2.h"
#include "publishers/IKelLogonBiz.h"

namespace {

constexpr size_t kLogonHeaderSize = 512;
constexpr int kHttpServiceId = 2;

// Clears a buffer that held a credential, in a way the compiler keeps.
void Wipe(char* buffer, size_t size) {
  volatile char* p = buffer;
  for (size_t i = 0; i < size; ++i)
    p[i] = 0;
}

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
  return dynamic_cast<IKelHttpService*>(registry->GetService(kHttpServiceId));
}

CHttpRequest::CHttpRequest() {
  if (IKelHttpService* service = GetKelHttpService())
    request = service->CreateRequest();
}

CHttpRequest::~CHttpRequest() {
  if (detached)
    return;
  if (request) {
    if (IKelHttpService* service = GetKelHttpService())
      service->ReleaseRequest(request);
  }
  // A callback that never went to the service is still ours.
  delete callback;
}

bool CHttpRequest::Send(const char* url, int method) {
  if (!request)
    return false;
  detached = true;
  IKelHttpCallback* handedOver = callback;
  callback = nullptr;  // the service owns it from here on
  return request->Send(url, method, handedOver, context);
}

bool AddLogonHeader(CHttpRequest& http) {
  char buffer[kLogonHeaderSize] = {};
  kel::KelFrameworkV2* framework = kel::globalFrameworkV2();
  auto* logon =
      framework ? dynamic_cast<IKelLogonBiz*>(framework->GetBizPublisher("logonV2")) : nullptr;
  if (!logon)
    return false;
  logon->GetLogonHeader(buffer);
  buffer[kLogonHeaderSize - 1] = '\0';
  bool added = false;
  if (buffer[0] != '\0' && http.request)
    added = http.request->AddHeader(buffer, kHttpHeaderFlag);
  Wipe(buffer, sizeof buffer);
  return added;
}
