// The framework's entry points seen by plug-ins (kel::globalFrameworkV2, the
// queues, the publisher bases), and the one home of each host interface's type
// information (the out-of-line destructors below are their key functions).
#include <cstring>
#include <new>

#include "basekit/KelRunnable.h"
#include "basekit/Logger.h"
#include "framework/IKelFramework.h"
#include "framework/IKelUIComponentManager.h"
#include "framework/KelFrameworkV2.h"
#include "platform/host/runtime/Runtime.h"
#include "publishers/IAVChatUI.h"
#include "publishers/IAddrbookUI.h"
#include "publishers/IAppStoreUI.h"
#include "publishers/IBrowserUI.h"
#include "publishers/ILogonV2UI.h"
#include "publishers/IThemeUI.h"
#include "views/PubChatView.h"

namespace kel {

// Gives plug-ins the running framework, puts runnables on the host's queues, and implements the
// command object and the publisher bases. A command either borrows its payload pointer or carries
// its own copy of the bytes. ObjExecute passes a command to OnCommandObjExecute directly, while
// QueueCommandObjExecute copies it and makes the same call later on queue 2. The rest are
// out-of-line destructors and default method bodies that give neutral results for classes that do
// not override them.
KelFrameworkV2* globalFrameworkV2() {
  kelhost::Runtime* rt = kelhost::Rt();
  return rt ? rt->framework.get() : nullptr;
}

// Takes the runnable over whatever the result: it goes to the loop, or is deleted here when the
// queue has none. The caller must not use or delete it afterwards.
bool queueNonWorkflowRunnable(int queue, KelRunnable* runnable, bool) {
  if (!runnable)
    return false;
  if (kelhost::MessageLoop* loop = kelhost::QueueLoop(queue))
    return loop->PostRunnable(runnable);
  delete runnable;
  return false;
}

KelFrameworkV2::~KelFrameworkV2() = default;
KelComponentLoaderV2::~KelComponentLoaderV2() = default;
KelPublisherV2::~KelPublisherV2() = default;

// A command built this way carries its payload even when there are no bytes; the pointer is then
// null, which operator delete accepts.
KelCommandObjectV2::KelCommandObjectV2(int id,
                                       const KelString& name,
                                       const void* payload,
                                       size_t size)
    : id_(id), name_(name), payload_(nullptr) {
  CarryCopyOf(payload, size);
}

// A borrowing command shares the pointer with its copy. For a carrying one, CarryCopyOf replaces
// the pointer just taken with fresh bytes, so the two never free the same block.
KelCommandObjectV2::KelCommandObjectV2(const KelCommandObjectV2& other)
    : id_(other.id_), name_(other.name_), payload_(other.payload_) {
  if (other.carried_)
    CarryCopyOf(other.payload_, other.payloadSize_);
}

KelCommandObjectV2& KelCommandObjectV2::operator=(const KelCommandObjectV2& other) {
  if (this == &other)
    return *this;
  // Copied before the old bytes are freed, so a failed allocation leaves this command as it was.
  // The copy's pointer is then moved over, not duplicated again.
  KelCommandObjectV2 copy(other);
  if (carried_)
    ::operator delete(payload_);
  id_ = copy.id_;
  name_ = copy.name_;
  payload_ = copy.payload_;
  payloadSize_ = copy.payloadSize_;
  carried_ = copy.carried_;
  copy.carried_ = false;  // the bytes are this command's now
  copy.payload_ = nullptr;
  return *this;
}

KelCommandObjectV2::~KelCommandObjectV2() {
  if (carried_)
    ::operator delete(payload_);
}

// Does not free an earlier payload, so it may be called only while the command owns none. A null
// payload counts as size 0: (null, 16) gives a null pointer and size 0.
void KelCommandObjectV2::CarryCopyOf(const void* payload, size_t size) {
  carried_ = true;
  payloadSize_ = payload ? size : 0;
  payload_ = nullptr;
  if (payloadSize_) {
    payload_ = ::operator new(payloadSize_);
    // A plain byte copy: pointers inside the payload are not followed, so what they point to must
    // outlive the command.
    memcpy(payload_, payload, payloadSize_);
  }
}

bool KelPublisherV2::ObjExecute(KelCommandObjectV2* command, void*) {
  return command ? OnCommandObjExecute(command) : false;
}

namespace {
// Runs on queue 2; owns its copy of the command.
class QueuedCommand : public KelRunnable {
 public:
  // The target is held as a bare pointer, so the publisher must live until the queued item has run
  // or been dropped.
  QueuedCommand(KelPublisherV2* target, const KelCommandObjectV2& command)
      : target_(target), command_(command) {}
  // The publisher's result is dropped here, so QueueCommandObjExecute can report only that the
  // item was accepted.
  void OnRunning() override { target_->OnCommandObjExecute(&command_); }

 private:
  KelPublisherV2* target_;
  KelCommandObjectV2 command_;
};
}  // namespace

bool KelPublisherV2::QueueCommandObjExecute(const KelCommandObjectV2& command) {
  // The copy runs later, when the data behind a borrowed pointer may be gone. A command without a
  // payload passes, as it has nothing to outlive.
  if (command.GetPayload() && !command.CarriesPayload()) {
    Logger(3, __FUNCTION__, __FILE__, __LINE__)
        << "[host] command " << static_cast<long long>(command.GetId())
        << " borrows its payload and cannot be queued";
    return false;
  }
  return queueNonWorkflowRunnable(2, new QueuedCommand(this, command), false);
}

bool KelPublisherV2::EventObjEmit(KelCommandObjectV2*) {
  return true;
}
// A publisher that does not override this handles no command: ObjExecute then returns false, while
// a queued command is still accepted.
bool KelPublisherV2::OnCommandObjExecute(KelCommandObjectV2*) {
  return false;
}
bool KelBizPublisherV2::OnSubscriptionObjEmit(KelCommandObjectV2*) {
  return false;
}
int KelUIPublisherV2::HideChatDlgCount() {
  return 0;
}
bool KelUIPublisherV2::OnSubscriptionObjEmit(KelCommandObjectV2*) {
  return false;
}

}  // namespace kel

IKelMessageCenter::~IKelMessageCenter() = default;
IKelComponentBase::~IKelComponentBase() = default;
IKelComponentRegistry::~IKelComponentRegistry() = default;
IKelLayerRegistry::~IKelLayerRegistry() = default;
IKelService::~IKelService() = default;
IKelServiceRegistry::~IKelServiceRegistry() = default;
IKelData::~IKelData() = default;
IKelDataRegistry::~IKelDataRegistry() = default;
IKelUIComponentManager::~IKelUIComponentManager() = default;
// The handle is zeroed, when given, so a caller that ignores the failure result does not read a
// stale value.
int IKelUIComponentManager::FindComponentHandle(int, const KelComponentKey*, intptr_t* handle) {
  if (handle)
    *handle = 0;
  return 1;
}
KelUIMessage* IKelUIComponentManager::AllocMessage(int, int) {
  return nullptr;
}
// The message is consumed even though nothing is sent, so the caller must not free it again. Null
// is accepted, because FreeMessage checks for it.
int IKelUIComponentManager::SendMessage(KelUIMessage* message, int) {
  FreeMessage(message);
  return 1;
}
// An override of AllocMessage that relies on this must allocate the payload with new[] and the
// message with new.
void IKelUIComponentManager::FreeMessage(KelUIMessage* message) {
  if (!message)
    return;
  delete[] message->payload;
  delete message;
}
IBizUiRouter::~IBizUiRouter() = default;
CPreTranslateMessageImpl::~CPreTranslateMessageImpl() = default;
IKelInputHook::~IKelInputHook() = default;
IKelPortraitEntry::~IKelPortraitEntry() = default;
IKelPortraitCache::~IKelPortraitCache() = default;
IKelPortraitManager::~IKelPortraitManager() = default;
Gdiplus::Bitmap* IKelPortraitManager::LoadPortraitFile(const char*) {
  return nullptr;
}
IPubChatViewWindow::~IPubChatViewWindow() = default;
IKelImageLoader::~IKelImageLoader() = default;
IKelFramework::~IKelFramework() = default;
IKelServerConfig::~IKelServerConfig() = default;
IKelConfigInfo::~IKelConfigInfo() = default;
IKelProxyConfig::~IKelProxyConfig() = default;
IKelClientConfig::~IKelClientConfig() = default;
IKelUiSettings::~IKelUiSettings() = default;
IKelContactInfo::~IKelContactInfo() = default;
// Empty and not null, so callers can read the text without a check.
const char* IKelContactInfo::GetAccountKind() {
  return "";
}
// The default setters drop their value; a contact class that keeps any of these must override the
// setter.
void IKelContactInfo::SetLastMsgId(const char*) {}
void IKelContactInfo::SetLastMsgTime(const char*) {}
void IKelContactInfo::SetCustomerServiceFlag(int) {}
void IKelContactInfo::SetOwnerAccount(const char*) {}
void IKelContactInfo::SetDisplayText(const char*) {}
// Null means no such contact, here and in GetContactByKey, so callers must test the result before
// use.
IKelContactInfo* IKelOwnerInfoFriendListData::GetContactByUri(const char*) {
  return nullptr;
}
IKelContactInfo* IKelOwnerInfoFriendListData::GetContactByKey(const char*, const char*) {
  return nullptr;
}
IKelOrgTree::~IKelOrgTree() = default;
IKelAddressBookInfo::~IKelAddressBookInfo() = default;
IKelPublicAccountList::~IKelPublicAccountList() = default;
IKelGroupMemberInfo::~IKelGroupMemberInfo() = default;
IKelGroupInfo::~IKelGroupInfo() = default;
IKelRuntimeInfo::~IKelRuntimeInfo() = default;
IKelLogonBiz::~IKelLogonBiz() = default;
ILogonV2UI::~ILogonV2UI() = default;
IAppStoreUI::~IAppStoreUI() = default;
IThemeUI::~IThemeUI() = default;
IAddrbookUI::~IAddrbookUI() = default;
IBrowserOpenArgs::~IBrowserOpenArgs() = default;
IBrowserUI::~IBrowserUI() = default;
CommandCheckAVHasOpen::~CommandCheckAVHasOpen() = default;
CommandCheckAVHasOpenResult::~CommandCheckAVHasOpenResult() = default;
