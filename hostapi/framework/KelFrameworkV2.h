// The second-generation framework: publishers, command objects, the component
// loader base and the framework object that finds publishers by name.
//
// Ownership: the host owns the framework; plug-ins own their publishers (process
// singletons) and never delete what the framework hands out. Lookups may answer
// null; callers check and give up quietly.
#pragma once

#include <cstddef>

#include "basekit/KelRunnable.h"
#include "basekit/KelString.h"
#include "kel_export.h"

class IKelFramework;

namespace kel {

// A numbered command executed on a publisher; its meaning is fixed by the command number.
//
// The payload is either borrowed or carried:
//  - made with (id, name, payload) the command borrows the caller's pointer; it
//    is valid for a call that runs at once (ObjExecute), and such a command
//    cannot be queued when its payload is not null;
//  - made with (id, name, payload, size) the command holds its own copy of the
//    `size` bytes (aligned for any type); every copy of the command copies them
//    again, so a queued command owns its bytes and the caller may free its own
//    at once. Plain data only: pointers inside the bytes are copied as they are.
class KEL_IFACE KelCommandObjectV2 {
 public:
  KelCommandObjectV2(int id, const KelString& name, void* payload = nullptr)
      : id_(id), name_(name), payload_(payload) {}
  KelCommandObjectV2(int id, const KelString& name, const void* payload, size_t size);
  KelCommandObjectV2(const KelCommandObjectV2& other);
  KelCommandObjectV2& operator=(const KelCommandObjectV2& other);
  virtual ~KelCommandObjectV2();
  int GetId() const { return id_; }
  const KelString& GetName() const { return name_; }
  void* GetPayload() const { return payload_; }
  // The size of a carried payload; 0 for a borrowed one.
  size_t GetPayloadSize() const { return payloadSize_; }
  bool CarriesPayload() const { return carried_; }

 private:
  void CarryCopyOf(const void* payload, size_t size);

  int id_;
  KelString name_;
  void* payload_;
  size_t payloadSize_ = 0;
  bool carried_ = false;
};

// A command of its own type T (T derives from KelCommandV2<T> first, then from its
// payload record, so the record follows the command header). The receiver knows the
// command by its id and name and reaches the record through As.
template <class T>
class KelCommandV2 : public KelCommandObjectV2 {
 public:
  KelCommandV2(int id, const KelString& name) : KelCommandObjectV2(id, name) {}

  // The command as T when it is one (T's kId and kName, and of type T); else null.
  static T* As(KelCommandObjectV2* command) {
    if (!command || command->GetId() != T::kId || command->GetName().str() != T::kName)
      return nullptr;
    return dynamic_cast<T*>(command);
  }
};

// The result of a command of type T: a runnable (never queued) whose status word,
// text and integer the receiver fills. Passed to ObjExecute as `result`, as a pointer
// to the command's own result type.
template <class T>
class KelCommandResultV2 : public KelRunnable {
 public:
  void OnRunning() override {}

  KelString text;
  int value = 0;
};

// The common base of both publisher kinds. Slot order is declaration order:
// ObjExecute, QueueCommandObjExecute, EventObjEmit, OnCommandObjExecute, destructor.
class KEL_IFACE KelPublisherV2 {
 public:
  // Executes a command at once on the calling thread (calls OnCommandObjExecute).
  // `result` is an optional out-object whose meaning the command fixes.
  virtual bool ObjExecute(KelCommandObjectV2* command, void* result);
  // Executes a command later on queue 2. The command is copied with its carried
  // payload bytes; the caller keeps its own command. A command that borrows a
  // non-null payload is refused (false, logged): its bytes cannot be copied.
  virtual bool QueueCommandObjExecute(const KelCommandObjectV2& command);
  // Emits a subscription event to the publisher's subscribers (none in this host).
  virtual bool EventObjEmit(KelCommandObjectV2* event);
  // Receives commands (slot 3). The default ignores them.
  virtual bool OnCommandObjExecute(KelCommandObjectV2* command);
  virtual ~KelPublisherV2();
};

// Biz publishers: their own operations begin after OnSubscriptionObjEmit.
class KEL_IFACE KelBizPublisherV2 : public KelPublisherV2 {
 public:
  virtual bool OnSubscriptionObjEmit(KelCommandObjectV2* event);
};

// UI publishers: their own operations begin after OnSubscriptionObjEmit.
class KEL_IFACE KelUIPublisherV2 : public KelPublisherV2 {
 public:
  virtual int HideChatDlgCount();
  virtual bool OnSubscriptionObjEmit(KelCommandObjectV2* event);
};

// The loader object a plug-in library hands out through its loader entry.
// Slot order: destructor, GetUIObject, GetBizObject. Both answers are plug-in
// singletons that live until the library unloads; the host never deletes them.
class KEL_IFACE KelComponentLoaderV2 {
 public:
  virtual ~KelComponentLoaderV2();
  virtual KelUIPublisherV2* GetUIObject() = 0;
  virtual KelBizPublisherV2* GetBizObject() = 0;
};

// The framework. All operations are safe from any thread.
class KEL_IFACE KelFrameworkV2 {
 public:
  virtual ~KelFrameworkV2();
  // The first-generation interface, or null when the host offers none.
  virtual IKelFramework* GetFrameworkV1() = 0;
  // Another plug-in's (or the host's) publisher by name, or null. Borrowed.
  virtual KelBizPublisherV2* GetBizPublisher(const char* name) = 0;
  virtual KelUIPublisherV2* GetUIPublisher(const char* name) = 0;
};

// The framework of this process, or null before the host started.
KEL_HOST_API KelFrameworkV2* globalFrameworkV2();

}  // namespace kel

// Loader entries a plug-in library may export (the host looks them up by name).
extern "C" {
typedef kel::KelComponentLoaderV2* (*KelLoadModuleV2Fn)();
typedef void (*SetFrameworkFn)(IKelFramework* framework);
typedef void (*InitKelModuleFn)();
}
