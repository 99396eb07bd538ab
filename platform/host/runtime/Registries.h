// The framework objects of the host: registries, the message center and the
// framework itself. Not part of the host interface.
#pragma once

#include <map>
#include <mutex>

#include "framework/IKelFramework.h"
#include "framework/KelFrameworkV2.h"

namespace kelhost {

struct Runtime;

// Components by id, borrowed from their registrants. Safe from any thread.
// Both the component and the layer registry keep theirs in one of these.
class IdTable {
 public:
  // Registers or replaces; null removes.
  void Set(int id, IKelComponentBase* component);
  IKelComponentBase* Find(int id) const;
  void Clear();

 private:
  mutable std::mutex lock_;
  std::map<int, IKelComponentBase*> entries_;
};

class ComponentRegistry : public IKelComponentRegistry {
 public:
  explicit ComponentRegistry(IdTable& table) : table_(table) {}
  bool RegisterComponent(int id, IKelComponentBase* component) override;
  IKelComponentBase* FindComponent(int id) override;

 private:
  IdTable& table_;
};

class LayerRegistry : public IKelLayerRegistry {
 public:
  explicit LayerRegistry(IdTable& table) : table_(table) {}
  bool RegisterLayerComponent(int id, IKelComponentBase* component) override;
  IKelComponentBase* GetLayerComponent(int id) override;

 private:
  IdTable& table_;
};

class ServiceRegistry : public IKelServiceRegistry {
 public:
  explicit ServiceRegistry(Runtime& rt) : rt_(rt) {}
  IKelService* GetService(int id) override;

 private:
  Runtime& rt_;
};

class DataRegistry : public IKelDataRegistry {
 public:
  explicit DataRegistry(Runtime& rt) : rt_(rt) {}
  IKelData* GetData(int id) override;

 private:
  Runtime& rt_;
};

// Runnables and timers go to the loops of queues 1 and 2; numbered messages go
// into the same FIFO as the runnables of their queue.
class MessageCenter : public IKelMessageCenter {
 public:
  bool PostRunnable(int queue, kel::KelRunnable* runnable) override;
  // The flags are accepted and ignored: these timers run on queue 2.
  bool SetTimer(kel::KelRunnable* runnable, unsigned milliseconds, int flags) override;
  bool KillTimer(kel::KelRunnable* runnable) override;
  KelMessage* AllocMessage(size_t payloadSize, size_t extraSize) override;
  bool PostMessage(int queue, KelMessage* message) override;
  bool PostEvent(int queue, KelMessage* message, void (*release)(void* arguments)) override;
};

class Framework : public kel::KelFrameworkV2, public IKelFramework {
 public:
  explicit Framework(Runtime& rt);

  // KelFrameworkV2
  IKelFramework* GetFrameworkV1() override;
  kel::KelBizPublisherV2* GetBizPublisher(const char* name) override;
  kel::KelUIPublisherV2* GetUIPublisher(const char* name) override;

  // IKelFramework
  IKelMessageCenter* GetMessageCenter() override;
  // The manager the host's UI side registered (kelhost::SetUIComponentManager), or null.
  IKelUIComponentManager* GetUIComponentManager() override;
  IKelServiceRegistry* GetServiceRegistry() override { return &services_; }
  IKelDataRegistry* GetDataRegistry() override { return &data_; }
  int IsExiting() override;
  const char* GetResourceString(const char* key, int flag) override;
  int64_t GetServerClock() override;
  IKelLayerRegistry* GetLayerRegistry() override { return &layers_; }
  void SetServerClock(int64_t value) override;
  int64_t GetServerTime(unsigned tick) override { return GetServerClock() / 10000000; }
  IKelComponentRegistry* GetComponentRegistry() override { return &components_; }

 private:
  Runtime& rt_;
  ComponentRegistry components_;
  LayerRegistry layers_;
  ServiceRegistry services_;
  DataRegistry data_;
};

}  // namespace kelhost
