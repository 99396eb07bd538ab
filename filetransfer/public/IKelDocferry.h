// The file-transfer component's interface as the host reaches it: layer component 214
// (IKelLayerRegistry::GetLayerComponent answers it as its IKelComponentBase; the
// inheritance is single throughout, so a static_cast reaches this interface).
//
// Threads: any thread. Listener records are copied; event arguments are borrowed for the
// call (subscribers with a registry receive clones, see KelDocferryEvents.h).
#pragma once

#include <cstdint>

#include "filetransfer/public/KelDocferryCommands.h"
#include "filetransfer/public/KelDocferryEvents.h"
#include "framework/KelLayerComponents.h"
#include "framework/KelServices.h"

// The component's interface: the layer component's Execute, then subscriptions and
// emission, in slot order.
class IKelDocferry : public IKelLayerComponent {
 public:
  // Subscribes by name: writes the name's hash into listener->messageId, then SubscribeId.
  virtual int Subscribe(const char* eventName, KelEventListener* listener) = 0;
  // Enters a copy of the listener for the event id unless an equal one is there.
  virtual int SubscribeId(unsigned eventId, KelEventListener* listener) = 0;
  virtual int Unsubscribe(const char* eventName, int moduleId, IKelLayerRegistry* registry) = 0;
  // Removes the first listener of the id with that module id and registry.
  virtual int UnsubscribeId(unsigned eventId, int moduleId, IKelLayerRegistry* registry) = 0;
  // Delivers the event to the subscribers of `eventId` (arguments borrowed; may be null).
  virtual void Emit(IKelFramework* framework, unsigned eventId, const DocferryEventArgs* args) = 0;
  virtual void EmitByName(IKelFramework* framework,
                          const char* eventName,
                          const DocferryEventArgs* args) = 0;
};
