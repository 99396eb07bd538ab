// The request factories and the two send paths.
#include "filetransfer/sipc/SipcSend.h"

#include <vector>

#include "basekit/Logger.h"
#include "data/KelData.h"
#include "filetransfer/component/CKelDocferry.h"
#include "framework/KelFrameworkV2.h"

namespace {

// Builds SIP-C requests and sends them over one of two host routes. Both send functions look up
// the host object that does the sending, have a factory create the request with its From, Call-ID
// and CSeq headers, let the caller's fill function complete it, check it, and then send it. One
// route blocks and turns a good answer into text, the other hands the request over and passes on a
// number. Host objects are looked up anew on each call, and a missing one ends the call before
// anything is sent.
template <class Data>
Data* FindData(IKelFramework* framework, int id) {
  IKelDataRegistry* registry = framework ? framework->GetDataRegistry() : nullptr;
  return registry ? dynamic_cast<Data*>(registry->GetData(id)) : nullptr;
}

// The largest answer body read: a length beyond it is taken as a wrong length.
constexpr int kMaxAnswerBody = 16 * 1024 * 1024;

// The answer's body as UTF-8: a buffer one byte longer than the length the answer gives,
// read up to its first zero (a length that is wrong never reads past the buffer).
std::string ReadBody(IKelSipcResponse& response) {
  const int length = response.GetBodyLength();
  if (length <= 0 || length > kMaxAnswerBody) {
    // Zero is an ordinary empty body and passes without a log line; a negative length or one above
    // 16777216 is logged too.
    if (length != 0)
      KEL_LOG(kel::kLogWarning) << "[离线文件]SIP-C answer with a wrong body length: " << length;
    return std::string();
  }
  std::vector<char> buffer(static_cast<size_t>(length) + 1, '\0');
  response.GetBody(buffer.data(), length + 1);
  // Written again after the call because GetBody may have filled the whole buffer, and the string
  // constructor below needs a zero to stop at.
  buffer.back() = '\0';
  return std::string(buffer.data());
}

}  // namespace

std::shared_ptr<CSipcRequest> BuildServiceRequest(IKelSipcService* service) {
  if (!service)
    return nullptr;
  const char* domain = service->GetDomain();
  auto request = std::make_shared<CSipcRequest>("S", domain ? domain : "");
  const char* from = service->GetFromUri();
  request->AddHeader(new CSipcFromHeader(from ? from : ""));
  request->AddHeader(new CSipcCallIdHeader(service->NextCallId()));
  request->AddHeader(new CSipcCSeqHeader("S"));
  return request;
}

std::unique_ptr<CSipcRequest> BuildClientRequest(const char* method, int callId) {
  IKelFramework* framework = DocferryFramework();
  auto* config = FindData<IKelConfigData>(framework, 101);
  auto* owners = FindData<IKelOwnerInfoFriendListData>(framework, 102);
  IKelContactInfo* owner = owners ? owners->GetOwnerInfo() : nullptr;
  IKelClientConfig* client = config ? config->GetClientConfig() : nullptr;
  // FindData gives null for a null framework, a missing record and a record of another type, so
  // this one test covers every step of the lookup.
  if (!config || !owner || !client)
    return nullptr;
  const char* domain = client->GetSipcDomain();
  auto request = std::make_unique<CSipcRequest>(method, domain ? domain : "");
  const char* address = owner->GetSipcAddress();
  request->AddHeader(new CSipcFromHeader(address ? address : ""));
  request->AddHeader(new CSipcCallIdHeader(callId));
  request->AddHeader(new CSipcCSeqHeader(method));
  return request;
}

kel::KelString SipcSendAndWait(const std::function<void(CSipcRequest&)>& fill) {
  kel::KelFrameworkV2* v2 = kel::globalFrameworkV2();
  IKelFramework* framework = v2 ? v2->GetFrameworkV1() : nullptr;
  IKelServiceRegistry* services = framework ? framework->GetServiceRegistry() : nullptr;
  auto* service =
      services ? dynamic_cast<IKelSipcService*>(services->GetService(kKelSipcServiceId)) : nullptr;
  if (!service)
    return kel::KelString();
  std::shared_ptr<CSipcRequest> request = BuildServiceRequest(service);
  if (fill)
    fill(*request);
  // Checked after fill, since the headers that fill adds can bring in a line break as well.
  if (!request->IsWireSafe()) {
    KEL_LOG(kel::kLogWarning) << "[离线文件]SIP-C request refused: a line break in a header";
    return kel::KelString();
  }
  IKelSipcResponse* response = nullptr;
  const int answer = service->SendAndWait(request.get(), &response);
  // Takes ownership before the answer is judged, so the response is deleted on the failure return
  // too.
  std::unique_ptr<IKelSipcResponse> owned(response);
  if (answer != 0 || !owned || owned->GetStatusCode() != 200)
    return kel::KelString();
  return kel::KelString::FromUTF8(ReadBody(*owned).c_str());
}

int SipcSendInstant(const char* method, const std::function<void(CSipcRequest&)>& fill) {
  IKelFramework* framework = DocferryFramework();
  IKelComponentRegistry* components = framework ? framework->GetComponentRegistry() : nullptr;
  auto* client =
      components
          ? dynamic_cast<IKelSipcClient*>(components->FindComponent(kKelSipcClientComponentId))
          : nullptr;
  auto* runtime = FindData<IKelRuntmData>(framework, 105);
  IKelRuntimeInfo* info = runtime ? runtime->GetRuntimeInfo() : nullptr;
  // Zero also covers a missing runtime record, so the test below needs no separate case for it.
  const int handle = info ? info->GetSipcHandle() : 0;
  if (!client || handle == 0)
    return 1;
  int callId = 0;
  client->NextCallId(handle, &callId);
  std::unique_ptr<CSipcRequest> request = BuildClientRequest(method, callId);
  if (!request)
    return 1;
  if (fill)
    fill(*request);
  if (!request->IsWireSafe()) {
    KEL_LOG(kel::kLogWarning) << "[离线文件]SIP-C request refused: a line break in a header";
    return 1;
  }
  // The request stays owned here and is freed when this function returns.
  return client->SendRequest(handle, request.get(), 0);
}
