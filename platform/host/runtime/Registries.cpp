// The registries and the framework object of the host.
#include "platform/host/runtime/Registries.h"

#include "platform/host/http/HttpService.h"
#include "platform/host/runtime/Clock.h"
#include "platform/host/runtime/Runtime.h"

namespace kelhost {

// Answers the framework's lookups by number or name from the state held in Runtime. Components and
// layers share the IdTable class, while services and data are fixed switches over members of
// Runtime, some hidden by "absent" flags so that a caller can be shown a host without them.
// Pointers handed out are borrowed: the locks here protect the lookup, not the object afterwards.
void IdTable::Set(int id, IKelComponentBase* component) {
  std::lock_guard<std::mutex> guard(lock_);
  if (component) {
    entries_[id] = component;
  } else {
    entries_.erase(id);
  }
}

IKelComponentBase* IdTable::Find(int id) const {
  std::lock_guard<std::mutex> guard(lock_);
  auto it = entries_.find(id);
  return it == entries_.end() ? nullptr : it->second;
}

void IdTable::Clear() {
  std::lock_guard<std::mutex> guard(lock_);
  entries_.clear();
}

// The result is true even when a null component removes the id.
bool ComponentRegistry::RegisterComponent(int id, IKelComponentBase* component) {
  table_.Set(id, component);
  return true;
}

IKelComponentBase* ComponentRegistry::FindComponent(int id) {
  return table_.Find(id);
}

bool LayerRegistry::RegisterLayerComponent(int id, IKelComponentBase* component) {
  table_.Set(id, component);
  return true;
}

IKelComponentBase* LayerRegistry::GetLayerComponent(int id) {
  return table_.Find(id);
}

IKelUIComponentManager* Framework::GetUIComponentManager() {
  return rt_.uiComponents.load(std::memory_order_acquire);
}

IKelService* ServiceRegistry::GetService(int id) {
  {
    // The lock covers the look at absentServices alone; it is released before the switch. A hidden
    // id answers null even if the switch knows it.
    std::lock_guard<std::mutex> guard(rt_.lock);
    if (rt_.absentServices.count(id))
      return nullptr;
  }
  switch (id) {
    case 2:
      return rt_.http.get();
    case kKelNameServiceId:
      return &rt_.nameService;
    case kKelCommandServiceId:
      return &rt_.commandService;
    case kKelSipcServiceId:
      return rt_.fileTransfer ? &rt_.fileTransfer->service : nullptr;
    default:
      return nullptr;
  }
}

IKelData* DataRegistry::GetData(int id) {
  switch (id) {
    case 101:
      return &rt_.config;
    case 102:
      return &rt_.owner;
    case 103:
      return &rt_.groups;
    case 105:
      return &rt_.runtimeData;
    case 106:
      return rt_.history.absent ? nullptr : &rt_.history;
    case kKelEmoticonDataId:
      return rt_.emoticons.absent ? nullptr : &rt_.emoticons;
    default:
      return nullptr;
  }
}

// The two registries refer to the Runtime's own tables, so what StopHost clears there is gone from
// the framework's view too.
Framework::Framework(Runtime& rt)
    : rt_(rt), components_(rt.components), layers_(rt.layerComponents), services_(rt), data_(rt) {}

IKelFramework* Framework::GetFrameworkV1() {
  return rt_.frameworkV1Absent ? nullptr : static_cast<IKelFramework*>(this);
}

kel::KelBizPublisherV2* Framework::GetBizPublisher(const char* name) {
  if (!name)
    return nullptr;
  std::lock_guard<std::mutex> guard(rt_.lock);
  auto it = rt_.publishers.find(name);
  // Null means either an unknown name or a name registered without a biz publisher.
  return it == rt_.publishers.end() ? nullptr : it->second.first;
}

kel::KelUIPublisherV2* Framework::GetUIPublisher(const char* name) {
  if (!name)
    return nullptr;
  std::lock_guard<std::mutex> guard(rt_.lock);
  auto it = rt_.publishers.find(name);
  return it == rt_.publishers.end() ? nullptr : it->second.second;
}

IKelMessageCenter* Framework::GetMessageCenter() {
  return rt_.messageCenter.get();
}

int Framework::IsExiting() {
  return rt_.exiting.load();
}

const char* Framework::GetResourceString(const char* key, int) {
  if (!key)
    return "";
  std::lock_guard<std::mutex> guard(rt_.lock);
  auto it = rt_.resources.find(key);
  return it == rt_.resources.end() ? "" : it->second.c_str();
}

int64_t Framework::GetServerClock() {
  std::lock_guard<std::mutex> guard(rt_.lock);
  return HostClock().Unix100ns() + rt_.serverClockOffset;
}

void Framework::SetServerClock(int64_t value) {
  std::lock_guard<std::mutex> guard(rt_.lock);
  // The offset, not the value, is kept, so the server clock runs on with the host's clock: setting
  // 1000 while the host reads 400 stores 600, and at host time 450 GetServerClock answers 1050.
  // Both are in units of 100 ns.
  rt_.serverClockOffset = value - HostClock().Unix100ns();
}

}  // namespace kelhost
