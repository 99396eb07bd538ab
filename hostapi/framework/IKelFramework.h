// The first-generation framework interface and its registries.
//
// The host owns every object reached from here; plug-ins borrow them for the
// process's lifetime and never release what a registry returns. Every getter
// may answer null; callers test each step and give up quietly. All operations
// are safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kel_export.h"

namespace kel {
class KelRunnable;
}

// A numbered host message. `payload` is zero-filled by AllocMessage and owned
// by the message; after PostMessage the host owns the message.
struct KelMessage {
  void* layerRegistry = nullptr;
  int targetModule = 0;
  int messageId = 0;
  void* payload = nullptr;
  size_t payloadSize = 0;
  void* extra = nullptr;
  size_t extraSize = 0;
};

class KEL_IFACE IKelMessageCenter {
 public:
  virtual ~IKelMessageCenter();
  // Same effect as kel::queueNonWorkflowRunnable(queue, runnable, false).
  virtual bool PostRunnable(int queue, kel::KelRunnable* runnable) = 0;
  // Runs `runnable` on queue 2 every `milliseconds` until KillTimer. The host
  // owns the runnable from here on and deletes it when the timer is killed.
  virtual bool SetTimer(kel::KelRunnable* runnable, unsigned milliseconds, int flags) = 0;
  // Stops the timer; no run starts after this call returns. Unknown runnables are ignored.
  virtual bool KillTimer(kel::KelRunnable* runnable) = 0;
  // A new message with a zero-filled payload and extra block; owned by the caller until posted.
  virtual KelMessage* AllocMessage(size_t payloadSize, size_t extraSize) = 0;
  // Hands the message to the host (which frees it); answers false for an unknown queue.
  virtual bool PostMessage(int queue, KelMessage* message) = 0;
  // Posts an event of a layer component: `message` is filled like a numbered message
  // whose payload is the event's arguments (a KelEventArgs*, payloadSize 0), owned with
  // the message by the host from this call on, also when it answers false; the host
  // frees them with `release` (framework/KelEvents.h) after the handler returned.
  // Answers false for an unknown queue or a null message.
  virtual bool PostEvent(int queue, KelMessage* message, void (*release)(void* arguments)) = 0;
};

// A component object registered by id (id 3: the messaging client). The host
// calls the eight base operations at points of its own; a component answers
// them as IKelComponentBaseImpl does unless it says otherwise. Declaration
// order is slot order.
class KEL_IFACE IKelComponentBase {
 public:
  virtual ~IKelComponentBase();                        // 0
  virtual int QueryComponent(int id, void* data) = 0;  // 1
  virtual int QueryFeature(int id) = 0;                // 2
  virtual int OnAttach() = 0;                          // 3
  virtual int OnStart() = 0;                           // 4
  virtual int OnShutdown(int reason) = 0;              // 5
  virtual int OnStop() = 0;                            // 6
  virtual int OnIdle() = 0;                            // 7
  virtual int GetFlags(int* out) = 0;                  // 8: writes *out when out is given
};

// The base operations' plain answers over an interface derived from
// IKelComponentBase: queries answer 1, operations 0, GetFlags writes 0.
template <class Interface>
class IKelComponentBaseImpl : public Interface {
 public:
  int QueryComponent(int, void*) override { return 1; }
  int QueryFeature(int) override { return 1; }
  int OnAttach() override { return 0; }
  int OnStart() override { return 0; }
  int OnShutdown(int) override { return 0; }
  int OnStop() override { return 0; }
  int OnIdle() override { return 0; }
  int GetFlags(int* out) override {
    if (out)
      *out = 0;
    return 0;
  }
};

class KEL_IFACE IKelComponentRegistry {
 public:
  virtual ~IKelComponentRegistry();
  // Registers or replaces; the component stays owned by its registrant.
  virtual bool RegisterComponent(int id, IKelComponentBase* component) = 0;
  virtual IKelComponentBase* FindComponent(int id) = 0;
};

class KEL_IFACE IKelLayerRegistry {
 public:
  virtual ~IKelLayerRegistry();
  virtual bool RegisterLayerComponent(int id, IKelComponentBase* component) = 0;
  virtual IKelComponentBase* GetLayerComponent(int id) = 0;
};

class KEL_IFACE IKelService {
 public:
  virtual ~IKelService();
};

class KEL_IFACE IKelServiceRegistry {
 public:
  virtual ~IKelServiceRegistry();
  // Service 2 is the HTTP service (an IKelHttpService); 1 and 18 are in
  // framework/KelServices.h.
  virtual IKelService* GetService(int id) = 0;
};

class KEL_IFACE IKelData {
 public:
  virtual ~IKelData();
};

class IKelUIComponentManager;  // framework/IKelUIComponentManager.h

class KEL_IFACE IKelDataRegistry {
 public:
  virtual ~IKelDataRegistry();
  // 101 configuration (IKelConfigData), 102 owner record (IKelOwnerInfoFriendListData),
  // 103 groups (IKelGroupData), 105 runtime state (IKelRuntmData), 106 chat history
  // (IKelHistoryData, data/KelHistoryData.h). They live for the process.
  virtual IKelData* GetData(int id) = 0;
};

// Declaration order keeps the layer registry at slot 8 and the component registry at slot 12.
class KEL_IFACE IKelFramework {
 public:
  virtual ~IKelFramework();                                     // 0
  virtual IKelMessageCenter* GetMessageCenter() = 0;            // 1
  virtual IKelUIComponentManager* GetUIComponentManager() = 0;  // 2
  virtual IKelServiceRegistry* GetServiceRegistry() = 0;        // 3
  virtual IKelDataRegistry* GetDataRegistry() = 0;              // 4
  virtual int IsExiting() = 0;                                  // 5
  // Localised UTF-8 text for a key; the empty string when unknown. Borrowed,
  // valid for the process. The flag is accepted for the callers that pass one.
  virtual const char* GetResourceString(const char* key, int flag = 0) = 0;  // 6
  virtual int64_t GetServerClock() = 0;                       // 7: 100 ns units since 1970
  virtual IKelLayerRegistry* GetLayerRegistry() = 0;          // 8
  virtual void SetServerClock(int64_t value) = 0;             // 9
  virtual int64_t GetServerTime(unsigned tick = 0) = 0;       // 10: seconds since 1970
  virtual void Reserved11() {}                                // 11
  virtual IKelComponentRegistry* GetComponentRegistry() = 0;  // 12
};
