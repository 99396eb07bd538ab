/*
 * Takes the host's commands, data and registrations on one side and passes the list, status and
 * markup work on to the objects that do it. The host lookups go from framework to registry to data
 * object and end in null at the first gap, so the methods built on them fall back to an empty text
 * or skip their work. Attachment states and loaded lists take two steps: a forwarding method posts
 * a bound call, and the matching Deliver method, running on queue 1, looks up the UI publisher.
 * Because that lookup waits until delivery, a result with no UI side registered at that moment is
 * dropped.
 */
#include "pubaccount/biz/AgorixBiz.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>

#include "data/KelData.h"
#include "framework/IKelFramework.h"
#include "framework/KelAttachmentStatus.h"
#include "framework/KelCompatibleEvent.h"
#include "framework/KelLayerComponents.h"
#include "framework/KelServices.h"
#include "pubaccount/biz/PlatformMarkup.h"
#include "stats/public/IMetricboxBiz.h"
#include "toolkit/HostPublishers.h"
#include "toolkit/KelFunctionalRunnable.h"
#include "toolkit/MicroTime.h"
#include "toolkit/UsageCount.h"

namespace {

// A zero-filled registration record naming the module.
KelEventListener ModuleListener(int kind) {
  KelEventListener listener;
  listener.kind = kind;
  const kel::KelString name = kel::KelString::FromUTF8(kAgorixModuleName);
  // GetLength counts characters while memcpy takes bytes, hence the factor. Stopping one short of
  // the array keeps its last zero as the terminator, so an overlong name is cut. The module name
  // has 20 characters, which makes 40 bytes with a two-byte wchar_t.
  std::memcpy(listener.name, name.c_str(),
              std::min(name.GetLength(), std::size(listener.name) - 1) * sizeof(wchar_t));
  return listener;
}

}  // namespace

void CopyBounded128(char* destination, const char* source) {
  if (!destination || !source)
    return;
  // The bound also covers a source field without a terminator: 128 full bytes give length 128 and
  // the zero goes to index 128, the last of the 129. The cut counts bytes, so it can fall inside a
  // multi-byte UTF-8 character.
  const size_t length = strnlen(source, 128);
  std::memcpy(destination, source, length);
  destination[length] = '\0';
}

AgorixBiz* AgorixBiz::Instance() {
  // Built on the first call, with the language guarding against two threads building it at once.
  // Nothing reached from the constructor may call Instance(), as that would re-enter the
  // unfinished initialisation.
  static AgorixBiz biz;
  return &biz;
}

AgorixBiz::AgorixBiz() {
  // The state is settled before the host learns of the module. The constructor does not retry a
  // registration skipped for want of a framework, so the first Instance() call belongs after the
  // framework is up.
  ResetState();
  RegisterWithHost();
  online_ = 1;
}

AgorixBiz::~AgorixBiz() = default;

IKelFramework* AgorixBiz::Framework() {
  kel::KelFrameworkV2* v2 = kel::globalFrameworkV2();
  return v2 ? v2->GetFrameworkV1() : nullptr;
}

IKelServerConfig* AgorixBiz::ServerConfig() {
  IKelFramework* framework = Framework();
  IKelDataRegistry* registry = framework ? framework->GetDataRegistry() : nullptr;
  // The cast yields null both for an absent entry and for an object of another type, so one check
  // below covers both.
  auto* config = registry ? dynamic_cast<IKelConfigData*>(registry->GetData(101)) : nullptr;
  return config ? config->GetServerConfig() : nullptr;
}

IKelContactInfo* AgorixBiz::OwnerInfo() {
  IKelFramework* framework = Framework();
  IKelDataRegistry* registry = framework ? framework->GetDataRegistry() : nullptr;
  auto* owner =
      registry ? dynamic_cast<IKelOwnerInfoFriendListData*>(registry->GetData(102)) : nullptr;
  return owner ? owner->GetOwnerInfo() : nullptr;
}

void AgorixBiz::RegisterWithHost() {
  IKelFramework* framework = Framework();
  if (!framework)
    return;
  IKelServiceRegistry* services = framework->GetServiceRegistry();
  auto* names =
      services ? dynamic_cast<IKelNameService*>(services->GetService(kKelNameServiceId)) : nullptr;
  if (names) {
    const KelEventListener listener = ModuleListener(1);
    names->Register(kAgorixNameEvent, &listener);
  }
  IKelLayerRegistry* layers = framework->GetLayerRegistry();
  auto* events =
      layers ? dynamic_cast<IKelLayerComponentImpl*>(layers->GetLayerComponent(kKelEventLayerId))
             : nullptr;
  if (events) {
    const KelEventListener listener = ModuleListener(2);
    events->SubscribeId(kAgorixLayerEvent, &listener);
  }
}

// Leaves online_, the cached service address and the messages waiting for uploads as they are.
void AgorixBiz::ResetState() {
  list_.ResetState();
  subscribedJustNow_ = false;
}

bool AgorixBiz::OnCommandObjExecute(kel::KelCommandObjectV2* command) {
  if (!command)
    return false;
  const bool compatible = command->GetName() == kel::KelString(kCompatibleEventCommandName);
  if (compatible && command->GetId() == kCompatibleEventCommandId) {
    // The payload is given back exactly once and must not be used afterwards. A command without a
    // payload still counts as handled.
    if (auto* event = static_cast<IKelCompatibleEvent*>(command->GetPayload()))
      event->Release();
    return true;
  }
  if (compatible && command->GetId() == kCompatibleStateCommandId) {
    if (auto* state = static_cast<IKelCompatibleState*>(command->GetPayload())) {
      if (state->state == 3) {
        online_ = 1;
      } else if (state->state == 0 || state->state == 4) {
        online_ = 0;
      }
      // Comes after the state was read, since this may drop the last reference.
      state->Release();
    }
    return true;
  }
  if (command->GetId() == kAttachmentStatusCommandId) {
    // The id was matched without the name, so the cast confirms the type; a foreign command with
    // the same id is answered as not handled.
    auto* info = dynamic_cast<CmdAttachmentStatusUpdateInfo*>(command);
    if (!info)
      return false;
    AgorixAttachmentStatus status;
    status.first = info->first;
    status.second = info->second;
    status.third = info->third;
    status.fourth = info->fourth;
    status.firstValue = info->firstValue;
    status.secondValue = info->secondValue;
    ForwardAttachmentStatus(status);
    return true;
  }
  return false;
}

bool AgorixBiz::OnSubscriptionObjEmit(kel::KelCommandObjectV2*) {
  return false;
}

bool AgorixBiz::StartUp() {
  return list_.StartUp();
}

void AgorixBiz::RequestAgorixList() {
  list_.RequestAgorixList();
}

std::string AgorixBiz::GetServiceUri() {
  // Held across the lookup and the copy into the result, so no caller sees a half-written text. An
  // absent or empty address is not kept, and the next call asks the settings again.
  std::lock_guard<std::mutex> guard(serviceUriLock_);
  if (serviceUri_.empty()) {
    IKelServerConfig* config = ServerConfig();
    const char* address = config ? config->GetCustomerServiceAddress() : nullptr;
    if (address)
      serviceUri_ = address;
  }
  return serviceUri_;
}

std::string AgorixBiz::GetNumberPrefix() {
  IKelServerConfig* config = ServerConfig();
  // Asked anew on each call, unlike the service address. The null check below matters because a
  // std::string must not be built from null.
  const char* prefix = config ? config->GetPlatformNumber() : nullptr;
  return prefix ? prefix : "";
}

void AgorixBiz::ReportUsageEvent(const kel::KelString& params) {
  if (auto* metricbox = FindBizPublisher<IMetricboxBiz>("Metricbox"))
    metricbox->RecordEvent(kAgorixUsageEventCode, params.c_str());
}

void AgorixBiz::CountUsage(const char* name) {
  SendUsageCount(name);
}

void AgorixBiz::RenderPlatformBody(const char* text, agorix::KelPublicMsgStruct& record) {
  // Filled afresh for each message, so a changed prefix or the turn of the year takes effect with
  // the next one.
  agorix::MarkupSettings settings;
  settings.numberPrefix = GetNumberPrefix();
  IKelFramework* framework = Framework();
  const char* errorText =
      framework ? framework->GetResourceString("IDS_CHATHISTORY_RECV_ERRORMSG", -1) : nullptr;
  settings.receiveErrorText = errorText ? errorText : "";
  settings.currentYear = CMicroTime::Now().ExplodeLocal().year;
  agorix::RenderPlatformBody(text, record, settings);
}

void AgorixBiz::ParseMessageList(const char* text, std::vector<agorix::KelPublicMsgStruct>& out) {
  agorix::ParseMessageList(text, out);
}

void AgorixBiz::ForwardAttachmentStatus(const AgorixAttachmentStatus& status) {
  kel::PostMemberCall(1, this, &AgorixBiz::DeliverAttachmentStatus, status);
}

void AgorixBiz::OnAgorixListLoaded(std::vector<IKelFriendInfo*> items) {
  // Only the vector moves into the call. The entries stay the host's, so they have to be alive
  // still when queue 1 runs it.
  kel::PostMemberCall(1, this, &AgorixBiz::DeliverAgorixList, std::move(items));
}

void AgorixBiz::DownloadPortraits(std::map<std::string, std::string> urlById) {
  portraits_.DownloadPortraits(std::move(urlById));
}

void AgorixBiz::DeliverAgorixList(std::vector<IKelFriendInfo*> items) {
  if (auto* ui = FindUIPublisher<IAgorixUISide>(kAgorixModuleName))
    ui->OnAgorixListLoaded(items);
}

void AgorixBiz::DeliverAttachmentStatus(AgorixAttachmentStatus status) {
  if (auto* ui = FindUIPublisher<IAgorixUISide>(kAgorixModuleName))
    ui->OnAttachmentStatus(status);
}
