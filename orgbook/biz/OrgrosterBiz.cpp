// COrgrosterBiz: construction, the command sink, host lookups, the request frame, answer
// acceptance, UI messages and the small helpers every request and answer uses.
#include "orgbook/biz/OrgrosterBiz.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <vector>

#include "basekit/Logger.h"
#include "cloudbook/public/BizMiscHelper.h"
#include "data/KelData.h"
#include "framework/IKelFramework.h"
#include "framework/KelCompatibleEvent.h"
#include "framework/KelServices.h"
#include "mainwindow/json/JsonObject.h"
#include "orgbook/ui/OrgrosterUI.h"
#include "toolkit/GuidText.h"
#include "toolkit/HostPublishers.h"
#include "toolkit/HttpRequest.h"
#include "toolkit/KelFunctionalRunnable.h"
#include "toolkit/TextConv.h"
#include "toolkit/UrlForLog.h"
#include "utility/keldirs/Keldirs.h"

// Carries the address book's requests out and their answers back. SendRequest puts the owner's
// mobile number into the URL, writes the JSON body and installs an AnswerCallback, which later
// calls the handler member function on the HTTP service's thread. A handler takes its context with
// TakeContext and checks the answer with AcceptAnswer or AcceptTransport. Messages to the UI go
// through Deliver, which looks up the view and copies the payload. The tree walks run under the
// tree's lock, while the view key and retry count share stateMutex_.
const wchar_t kOrgLogTag[] = L"【企业通讯录】";

namespace {

// The built-in bases, used when the server settings name none (the host's embedded
// settings name the same, so the logon header may go there).
constexpr const char* kDefaultOrgAddrBase = "https://orgaddr.ombrel.example";
constexpr const char* kDefaultInterflowBase = "https://interflow.ombrel.example";

// The client kind the cross-enterprise bodies name.
constexpr const char* kInterflowFrom = "mcontact_api_qytxljrlxr_ombrelPC";
constexpr const char* kInterflowClientId = "5";

// The completion of a request: the handler runs for a completed result only; any other
// result frees the request's context here, which the handler would otherwise have freed.
// The request goes back to the service either way. HTTP service's thread.
class AnswerCallback : public IKelHttpCallback {
 public:
  // The owner is a plain borrowed pointer, so it must outlive the request.
  AnswerCallback(COrgrosterBiz* owner, COrgrosterBiz::AnswerHandler handler)
      : owner_(owner), handler_(handler) {}
  // A null result also goes to the handler, so handlers must accept one; AcceptTransport and
  // TakeContext both do.
  bool OnResponse(KelHttpResult* result) override {
    if (!result || result->state == kHttpStateCompleted)
      (owner_->*handler_)(result);
    else
      COrgrosterBiz::TakeContext(result);
    // The release comes after the handler has returned, because the handler still reads the
    // result; a handler must copy whatever it wants to keep.
    if (result && result->request) {
      if (IKelHttpService* service = GetKelHttpService())
        service->ReleaseRequest(result->request);
    }
    return true;
  }

 private:
  COrgrosterBiz* owner_;
  COrgrosterBiz::AnswerHandler handler_;
};

// Zeroing first and copying at most size - 1 bytes keeps the field terminated: a 64-byte field
// takes 63 bytes of a longer text. The size must be at least 1, since size - 1 would wrap at 0.
void CopyField(char* field, size_t size, const std::string& text) {
  std::memset(field, 0, size);
  std::memcpy(field, text.data(), std::min(size - 1, text.size()));
}

}  // namespace

// The object is built on the first call, once even when threads race for it, and that call is also
// what registers the listener name with the host.
COrgrosterBiz* COrgrosterBiz::Instance() {
  static COrgrosterBiz instance;
  return &instance;
}

// Registration needs the framework, its service registry and the name service; if one is missing
// the object is still built, just without a registered name.
COrgrosterBiz::COrgrosterBiz() {
  IKelFramework* framework = Framework();
  IKelServiceRegistry* services = framework ? framework->GetServiceRegistry() : nullptr;
  auto* names =
      services ? dynamic_cast<IKelNameService*>(services->GetService(kKelNameServiceId)) : nullptr;
  if (names) {
    KelEventListener record;
    record.kind = 1;
    const std::wstring name = Utf8ToWide(kOrgrosterName);
    // At most 63 characters are copied and wmemcpy adds no terminator, so the zero after the name
    // has to come from the record's own initial content.
    std::wmemcpy(record.name, name.c_str(), std::min<size_t>(63, name.size()));
    names->Register(200, &record);
  }
}

COrgrosterBiz::~COrgrosterBiz() = default;

// The answer is false on every path, including the one where the event was acted on.
bool COrgrosterBiz::OnCommandObjExecute(kel::KelCommandObjectV2* command) {
  if (!IsCompatibleEventCommand(command))
    return false;
  auto* event = static_cast<IKelCompatibleEvent*>(command->GetPayload());
  if (!event)
    return false;
  // The UI object is reached through a posted call instead of a direct one. That call carries no
  // event data, so the event can be released below without waiting for it.
  if (event->kind == 4 && (event->sub == 8 || event->sub == 0))
    kel::PostMemberCall(1, COrgrosterUI::Instance(), &COrgrosterUI::OnCompatibleEvent);
  event->Release();
  return false;
}

// ---- Host objects ---------------------------------------------------------------

IKelFramework* COrgrosterBiz::Framework() {
  kel::KelFrameworkV2* framework = kel::globalFrameworkV2();
  return framework ? framework->GetFrameworkV1() : nullptr;
}

// Looked up at every call: the host's objects may change when it restarts (tests do).
IKelConfigData* COrgrosterBiz::ConfigData() {
  IKelFramework* framework = Framework();
  IKelDataRegistry* registry = framework ? framework->GetDataRegistry() : nullptr;
  // The cast yields null when the object registered under this number has another type, so callers
  // have a single null to test for every failure along the chain.
  return registry ? dynamic_cast<IKelConfigData*>(registry->GetData(101)) : nullptr;
}

IKelOwnerInfoFriendListData* COrgrosterBiz::FriendData() {
  IKelFramework* framework = Framework();
  IKelDataRegistry* registry = framework ? framework->GetDataRegistry() : nullptr;
  return registry ? dynamic_cast<IKelOwnerInfoFriendListData*>(registry->GetData(102)) : nullptr;
}

// The tree is returned unlocked; whoever walks it takes a KelOrgTreeLock first, as
// FindMemberInTree and MembersByMobile do.
IKelOrgTree* COrgrosterBiz::OrgTree() {
  IKelOwnerInfoFriendListData* data = FriendData();
  return data ? data->GetOrgTree() : nullptr;
}

IKelOrgChangeNotifier* COrgrosterBiz::Notifier() {
  IKelOwnerInfoFriendListData* data = FriendData();
  return data ? data->GetOrgRoot() : nullptr;
}

// An empty text means either no owner or an owner without a number; BuildRequestUrl tells these
// apart and refuses only the first.
std::string COrgrosterBiz::OwnerMobile() {
  IKelOwnerInfoFriendListData* data = FriendData();
  IKelContactInfo* owner = data ? data->GetOwnerInfo() : nullptr;
  const char* mobile = owner ? owner->GetMobile() : nullptr;
  return mobile ? std::string(mobile) : std::string();
}

// ---- The request frame ------------------------------------------------------------

std::string COrgrosterBiz::GetOrgAddrBaseUrl() {
  IKelConfigData* config = ConfigData();
  IKelServerConfig* server = config ? config->GetServerConfig() : nullptr;
  const char* base = server ? server->GetOrgAddressServer() : nullptr;
  // An empty setting counts as none. The base should not end in a slash, because BuildRequestUrl
  // adds one after it.
  return base && *base ? std::string(base) : std::string(kDefaultOrgAddrBase);
}

std::string COrgrosterBiz::GetInterflowBaseUrl() {
  IKelConfigData* config = ConfigData();
  IKelServerConfig* server = config ? config->GetServerConfig() : nullptr;
  const char* base = server ? server->GetInterflowServer() : nullptr;
  return base && *base ? std::string(base) : std::string(kDefaultInterflowBase);
}

// On false the url is left as it was. The parts are joined as they are, with no escaping, so the
// service and operation must already be fit for a URL.
bool COrgrosterBiz::BuildRequestUrl(const std::string& base,
                                    const char* service,
                                    const char* operation,
                                    std::string& url) {
  if (!service || !operation)
    return false;
  IKelOwnerInfoFriendListData* data = FriendData();
  IKelContactInfo* owner = data ? data->GetOwnerInfo() : nullptr;
  if (!owner)
    return false;
  const char* mobile = owner->GetMobile();
  // An owner without a mobile number still gets a URL, whose number part is then just "tel:+86".
  url = base + "/" + service + "/" + kOrgServiceVersion + "/tel:+86" + (mobile ? mobile : "") +
        "/" + operation;
  return true;
}

bool COrgrosterBiz::BuildOrgAddrUrl(const char* operation, std::string& url) {
  return BuildRequestUrl(GetOrgAddrBaseUrl(), kOrgAddrService, operation, url);
}

std::string COrgrosterBiz::WriteBody(const Json::Value& body) {
  Json::StyledWriter writer;
  return writer.write(body);
}

// True means the service took the request and the context copy now belongs to the completion. On
// false the caller has nothing to clean up, since its own context string was merely read.
bool COrgrosterBiz::SendRequest(const std::string& base,
                                const char* service,
                                const char* operation,
                                const Json::Value* body,
                                const std::string* context,
                                AnswerHandler handler) {
  std::string url;
  CHttpRequest http;
  AddLogonHeader(http);
  if (!http.request)
    return false;
  // With no body the request is still sent as a POST, just without SetBody being called.
  if (body) {
    const std::string text = WriteBody(*body);
    http.request->SetBody(text.data(), text.size());
  }
  // The wrapper's present callback is about to be overwritten, so it is deleted first; otherwise
  // its pointer would be lost.
  delete http.callback;
  http.callback = new AnswerCallback(this, handler);
  if (!BuildRequestUrl(base, service, operation, url)) {
    KEL_LOG(kel::kLogWarning).Format(L"%s没有用户信息，请求未发送：%hs", kOrgLogTag, operation);
    return false;  // the wrapper hands the request back and deletes the callback
  }
  // The answer may arrive after the caller's string is gone, hence the heap copy. It is made after
  // the last early return, so the exits above have nothing to free.
  std::string* heapContext = context ? new std::string(*context) : nullptr;
  http.context = heapContext;
  if (!http.Send(url.c_str(), kHttpPost)) {
    // No completion will take the context of a request that was not sent, so it is freed here.
    delete heapContext;
    KEL_LOG(kel::kLogWarning)
        .Format(L"%s请求未发送：%s", kOrgLogTag,
                Utf8ToWide(UrlForLog(url.c_str()).c_str()).c_str());
    return false;
  }
  return true;
}

// Writes into the caller's object, replacing members of the same names. If the client version
// can't be read, "version" goes out as an empty text, because GetClientVersion clears the buffer
// before it can fail.
void COrgrosterBiz::AddInterflowCommonMembers(Json::Value& body) {
  char version[64];
  GetClientVersion(version);
  char messageId[64];
  MakeMessageId(messageId, sizeof(messageId));
  body["from"] = kInterflowFrom;
  body["version"] = version;
  body["device_id"] = CBizMiscHelper::Instance()->GetDeviceId();
  body["client_id"] = kInterflowClientId;
  body["msgId"] = messageId;
}

// Ownership moves to the caller, and clearing the field makes a second call return null instead of
// freeing twice. The cast relies on the context being the std::string that SendRequest allocated.
std::unique_ptr<std::string> COrgrosterBiz::TakeContext(KelHttpResult* result) {
  if (!result || !result->context)
    return nullptr;
  std::unique_ptr<std::string> context(static_cast<std::string*>(result->context));
  result->context = nullptr;
  return context;
}

// ---- Answers ----------------------------------------------------------------------

bool COrgrosterBiz::AcceptTransport(KelHttpResult* result) {
  // Any transport error fails the answer, not only error 1.
  if (!result || result->error != 0 || result->state != kHttpStateCompleted || !result->response) {
    KEL_LOG(kel::kLogWarning)
        .Format(L"%s应答失败：错误 %d，状态 %d", kOrgLogTag, result ? result->error : -1,
                result ? result->state : -1);
    return false;
  }
  const int status = result->response->GetStatusCode();
  // Other success codes, such as 204, are refused too.
  if (status != 200) {
    KEL_LOG(kel::kLogWarning).Format(L"%s应答失败：HTTP 状态 %d", kOrgLogTag, status);
    return false;
  }
  return true;
}

// The root is assigned only on success, so after false it still holds what the caller put there.
bool COrgrosterBiz::AcceptAnswer(KelHttpResult* result, JsonObject& root) {
  if (!AcceptTransport(result))
    return false;
  const int64_t length = result->response->GetContentLength();
  if (!result->body || length <= 0)
    return false;
  // The body is copied by its stated length, which gives the parser a terminated text without
  // relying on the body having a terminator. Zero and negative lengths were turned away above,
  // before the cast to size_t could make a negative one huge.
  const std::string text(result->body, static_cast<size_t>(length));
  Json::Value parsed;
  if (!JsonObject::Parse(text.c_str(), parsed)) {
    KEL_LOG(kel::kLogWarning)
        .Format(L"%s应答不是 JSON 对象（%lld 字节）", kOrgLogTag, static_cast<long long>(length));
    return false;
  }
  root = JsonObject(std::move(parsed));
  return true;
}

// A missing or unconvertible respCode reads as empty text and so counts as not OK.
bool COrgrosterBiz::IsRespCodeOk(const Json::Value& object) {
  return ReadText(object, "respCode") == "200";
}

std::string COrgrosterBiz::ReadText(const Json::Value& object, const char* name) {
  std::string text;
  // The type is tested first because find is meant for objects; unlike operator[] on a mutable
  // value, it adds no member when the name is absent.
  const Json::Value* member =
      object.isObject() && name ? object.find(name, name + std::strlen(name)) : nullptr;
  if (!member || !JsonObject::ValueToString(*member, text))
    text.clear();
  return text;
}

// ---- UI messages ------------------------------------------------------------------

namespace {

// Returns 0 only when the manager accepted the message and 1 for every earlier failure, which is
// what lets PostDeptNotice decide who owns the object.
int Deliver(int viewType,
            const KelComponentKey* key,
            int messageId,
            int componentType,
            const void* payload,
            int length) {
  IKelFramework* framework = COrgrosterBiz::Framework();
  IKelUIComponentManager* manager = framework ? framework->GetUIComponentManager() : nullptr;
  if (!manager)
    return 1;
  intptr_t handle = 0;
  if (manager->FindComponentHandle(viewType, key, &handle) != 0 || !handle)
    return 1;
  KelUIMessage* message = manager->AllocMessage(length, 0);
  if (!message)
    return 1;
  message->manager = manager;
  message->viewHandle = handle;
  message->messageId = messageId;
  message->componentType = componentType;
  // The bytes are copied before sending, so the caller's payload may live on its stack. A null
  // payload or a length of 0 sends the message with nothing written to it.
  if (payload && message->payload && length > 0)
    std::memcpy(message->payload, payload, static_cast<size_t>(length));
  return manager->SendMessage(message, 0) == 0 ? 0 : 1;
}

}  // namespace

int COrgrosterBiz::PostUiMessage(int viewType,
                                 int messageId,
                                 int componentType,
                                 const void* payload,
                                 int length) {
  return Deliver(viewType, nullptr, messageId, componentType, payload, length);
}

int COrgrosterBiz::PostUiMessageToView(int viewType,
                                       const KelComponentKey* key,
                                       int messageId,
                                       int componentType,
                                       const void* payload,
                                       int length) {
  return Deliver(viewType, key, messageId, componentType, payload, length);
}

// For the two message ids tested at the end, the object passes out of the caller's hands whatever
// happens: the receiver has it after delivery, and otherwise it is deleted here. With other ids an
// undelivered object is not freed, so it remains the caller's concern.
void COrgrosterBiz::PostDeptNotice(int viewType,
                                   const KelComponentKey* key,
                                   int messageId,
                                   const std::string& enterpriseId,
                                   const std::string& departmentId,
                                   uintptr_t object) {
  OrgDeptNotice notice;
  // The structure is sent as raw bytes, so its padding is cleared along with its fields.
  std::memset(&notice, 0, sizeof(notice));
  CopyField(notice.enterpriseId, sizeof(notice.enterpriseId), enterpriseId);
  CopyField(notice.departmentId, sizeof(notice.departmentId), departmentId);
  notice.object = object;
  const int sent =
      key ? PostUiMessageToView(viewType, key, messageId, kOrgContactViewType, &notice,
                                sizeof(notice))
          : PostUiMessage(viewType, messageId, kOrgContactViewType, &notice, sizeof(notice));
  if (sent == 0 || !object)
    return;
  // Not delivered: what the notice carried is still ours.
  if (messageId == kOrgMsgDeptMembersLoaded)
    delete reinterpret_cast<IKelTreeDataInfo*>(object);
  else if (messageId == kOrgMsgSubDepartmentsLoaded)
    delete reinterpret_cast<std::vector<std::string>*>(object);
}

// ---- Helpers ----------------------------------------------------------------------

bool COrgrosterBiz::GetClientVersion(char* out) {
  if (!out)
    return false;
  // The buffer must hold at least 64 bytes. Clearing it first leaves an empty text on the failures
  // below.
  std::memset(out, 0, 64);
  std::wstring program = kel::path::GetCurProcessnPathW();
  std::vector<int> version;
  if (program.empty() || !kel::path::GetBinaryVersion(program, version) || version.size() < 3)
    return false;
  // Parts after the third are dropped: 7, 2, 10, 318 gives "7.2.10".
  std::snprintf(out, 64, "%d.%d.%d", version[0], version[1], version[2]);
  return true;
}

void COrgrosterBiz::MakeMessageId(char* out, size_t capacity) {
  // A GUID with dashes and braces takes 38 characters and a terminator, 39 bytes, so 40 is enough.
  // A smaller buffer is left untouched, with no sign to the caller.
  if (!out || capacity < 40)
    return;
  std::string id;
  NewGuidString(id, true);
  std::snprintf(out, capacity, "%s", id.c_str());
}

// Walks enterprises, departments and members, and returns the first match in tree order. The
// member is borrowed from the tree, and the lock taken here ends on return.
IKelEnterpriseMemberInfo* COrgrosterBiz::FindMemberInTree(const char* mobile,
                                                          const char* enterpriseId,
                                                          const char* departmentId) {
  IKelOrgTree* root = OrgTree();
  if (!root || !mobile)
    return nullptr;
  KelOrgTreeLock lock(root);
  // A null or empty id places no limit on that level, so with both left out the whole tree is
  // searched.
  const bool anyEnterprise = !enterpriseId || !*enterpriseId;
  const bool anyDepartment = !departmentId || !*departmentId;
  for (int e = 0; e < root->GetChildCount(); ++e) {
    auto* enterprise = dynamic_cast<IKelEnterpriseStructureInfo*>(root->GetChildAt(e));
    if (!enterprise || (!anyEnterprise && enterprise->GetId() != enterpriseId))
      continue;
    for (int d = 0; d < enterprise->GetChildCount(); ++d) {
      auto* department = dynamic_cast<IKelEnterpriseGroupInfo*>(enterprise->GetChildAt(d));
      if (!department || (!anyDepartment && department->GetId() != departmentId))
        continue;
      for (int m = 0; m < department->GetChildCount(); ++m) {
        // Children of another type give null from the cast and are passed over.
        auto* member = dynamic_cast<IKelEnterpriseMemberInfo*>(department->GetChildAt(m));
        if (member && member->GetMobile() == mobile)
          return member;
      }
    }
  }
  return nullptr;
}

// One walk serves many lookups, where FindMemberInTree would walk the tree for each number. Empty
// ids place no limit, and the nodes in the index stay the tree's, so it must not outlive them.
std::unordered_map<std::string, IKelEnterpriseMemberInfo*> COrgrosterBiz::MembersByMobile(
    const std::string& enterpriseId,
    const std::string& departmentId) {
  std::unordered_map<std::string, IKelEnterpriseMemberInfo*> index;
  IKelOrgTree* root = OrgTree();
  if (!root)
    return index;
  KelOrgTreeLock lock(root);
  for (int e = 0; e < root->GetChildCount(); ++e) {
    auto* enterprise = dynamic_cast<IKelEnterpriseStructureInfo*>(root->GetChildAt(e));
    if (!enterprise || (!enterpriseId.empty() && enterprise->GetId() != enterpriseId))
      continue;
    for (int d = 0; d < enterprise->GetChildCount(); ++d) {
      auto* department = dynamic_cast<IKelEnterpriseGroupInfo*>(enterprise->GetChildAt(d));
      if (!department || (!departmentId.empty() && department->GetId() != departmentId))
        continue;
      for (int m = 0; m < department->GetChildCount(); ++m) {
        if (auto* member = dynamic_cast<IKelEnterpriseMemberInfo*>(department->GetChildAt(m)))
          index.emplace(member->GetMobile(), member);
      }
    }
  }
  return index;
}

// ---- State ------------------------------------------------------------------------

bool COrgrosterBiz::ViewKey(KelComponentKey* out) {
  // The key is copied out under the lock, so no caller holds a reference that SetViewKey could
  // change. A null out merely asks whether a key is set.
  std::lock_guard<std::mutex> guard(stateMutex_);
  if (!hasViewKey_)
    return false;
  if (out)
    *out = viewKey_;
  return true;
}

void COrgrosterBiz::SetViewKey(const KelComponentKey* key) {
  std::lock_guard<std::mutex> guard(stateMutex_);
  // A null key just drops the flag; the old bytes remain in viewKey_, but ViewKey no longer hands
  // them out.
  hasViewKey_ = key != nullptr;
  if (key) {
    viewKey_ = *key;
    // Ends the name even if the caller filled the whole array, so it can be read as a C string.
    viewKey_.name[sizeof(viewKey_.name) - 1] = '\0';
  }
}

int COrgrosterBiz::ListRetryCount() {
  std::lock_guard<std::mutex> guard(stateMutex_);
  return listRetryCount_;
}

int COrgrosterBiz::AddListRetry() {
  std::lock_guard<std::mutex> guard(stateMutex_);
  // Increment and read share one lock, so threads adding at the same moment get different numbers;
  // calling ListRetryCount afterwards could already show another thread's addition.
  return ++listRetryCount_;
}
