// Layer components the host registers in its layer registry
// (IKelFramework::GetLayerRegistry, IKelLayerRegistry::GetLayerComponent) and the
// commands plug-ins execute on them.
//
// Threads: Execute may be called from any thread. Ownership: the host owns the
// components for as long as it runs; callers never delete them. What a command points at
// is borrowed for the call (the component copies what it keeps).
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/IKelFramework.h"
#include "kel_export.h"

// Layer component 106: the host's contact list.
constexpr int kKelContactListLayerId = 106;

// One command to a layer component: its number and two arguments.
struct KelLayerCommand {
  int32_t id = 0;
  void* data = nullptr;
  intptr_t extra = 0;
};

class KEL_IFACE IKelLayerComponent : public IKelComponentBase {
 public:
  ~IKelLayerComponent() override;
  // Runs the command; the answer is what the command fixes (0 when it fixes nothing).
  virtual intptr_t Execute(const KelLayerCommand* command) = 0;
};

// The contact list's command 244: open a person's contact. `data` points at a
// KelOpenContactRecord.
constexpr int32_t kKelContactListOpenContact = 244;

// The person command 244 opens, 656 bytes, all zero first; each text is zero-terminated
// narrow (UTF-8) text within its field.
struct KelOpenContactRecord {
  char uri[128];    // offset 0
  int32_t zero;     // offset 128, always 0
  char userId[65];  // offset 132
  char pad1[7];     // offset 197
  char name[128];   // offset 204
  char rest[324];   // offset 332
};
static_assert(sizeof(KelOpenContactRecord) == 656, "command 244 carries 656 bytes");
static_assert(offsetof(KelOpenContactRecord, userId) == 132, "user id at 132");
static_assert(offsetof(KelOpenContactRecord, name) == 204, "name at 204");

class KEL_IFACE IKelContactListPubliser : public IKelLayerComponent {
 public:
  ~IKelContactListPubliser() override;
};

// Layer component 134: the host's event layer, with which modules subscribe by their
// name to the host's numbered events.
constexpr int kKelEventLayerId = 134;

struct KelEventListener;  // framework/KelServices.h

class KEL_IFACE IKelLayerComponentImpl : public IKelComponentBase {
 public:
  ~IKelLayerComponentImpl() override;
  // Subscribes the listener's module to `event` (the record is copied). 0 when taken;
  // non-zero for a null record.
  virtual int SubscribeId(int event, const KelEventListener* listener) = 0;
};
