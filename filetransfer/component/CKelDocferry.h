// The file-transfer component: layer component 214 of the host's first-generation
// framework. The host executes numbered commands on it (KelDocferryCommands.h) and
// subscribes to its events (KelDocferryEvents.h).
//
// Threads: Execute runs on whatever host thread executes the command and calls into
// the cloud-file adapter synchronously (group certificate requests block it until the
// host's SIP-C service answers). Results and progress arrive on the host's worker
// queue 2 and emit from there. Subscribing, unsubscribing and emitting are safe from
// any thread: one recursive mutex guards the subscription table for the whole of each
// call (posting and ForwardV1Event calls happen while it is held). The pending-query
// table has a mutex of its own, never held across a call into the adapter.
//
// Ownership: the component is a process-wide singleton that lives until the library
// unloads. Listener records are copied into the table. Emit clones the arguments for
// each subscriber with a registry; the clone travels with the message. The emitters
// below make their argument object on the heap and post it to the last subscriber in
// place of a clone (one copy of the record fewer per event).
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>

#include "filetransfer/public/IKelDocferry.h"
#include "filetransfer/public/KelDocferryCommands.h"
#include "filetransfer/public/KelDocferryEvents.h"
#include "framework/KelEvents.h"
#include "framework/KelLayerComponents.h"
#include "framework/KelServices.h"

namespace shelfns {
struct TOperateResult;
struct TUserConfig;
}  // namespace shelfns

// The event-name hash: over the bytes of a zero-terminated narrow name, each taken as a
// signed 8-bit value; null and "" hash to 0.
uint32_t KelEventNameHash(const char* name);

// The base operations as this component answers them (queries and the first two
// operations 1, the rest 0, GetFlags writes 0).
template <class Interface>
class IKelDocferryBaseImpl : public IKelComponentBaseImpl<Interface> {
 public:
  int OnAttach() override { return 1; }
  int OnStart() override { return 1; }
};

class CKelDocferry : public IKelDocferryBaseImpl<IKelDocferry> {
 public:
  // The process-wide component (made on first use; registers for the host's logon-state
  // event then).
  static CKelDocferry& Instance();

  ~CKelDocferry() override;

  intptr_t Execute(const KelLayerCommand* command) override;
  int Subscribe(const char* eventName, KelEventListener* listener) override;
  int SubscribeId(unsigned eventId, KelEventListener* listener) override;
  int Unsubscribe(const char* eventName, int moduleId, IKelLayerRegistry* registry) override;
  int UnsubscribeId(unsigned eventId, int moduleId, IKelLayerRegistry* registry) override;
  void Emit(IKelFramework* framework, unsigned eventId, const DocferryEventArgs* args) override;
  void EmitByName(IKelFramework* framework,
                  const char* eventName,
                  const DocferryEventArgs* args) override;

  // The file-list query's result (adapter, queue 2): event 2001 with the uri the
  // pending-query table holds for `requestId` (empty when none), then the entry goes.
  void OnHandleQuerySharedInfoResult(const kel::KelString& requestId,
                                     const shelfns::TUserConfig& result);

  // Emitters of the adapter and the processes: each copies its record into a local
  // argument object and emits it with the stored framework.
  // (EmitProgress moves its record into the argument object it posts.)
  static void EmitProgress(KelTransferInfo info);                             // 2002, flag "1"
  static void EmitFailure(const KelTransferInfo& info);                       // 2003
  static void EmitGroupOperateResult(const shelfns::TOperateResult& result);  // 2000
  static void EmitGroupOperateResult(const KelGroupOperateResultArg& arg);    // 2000
  static void EmitEventInfo(const KelOfflineFileEventInfo& info);             // 2004
  static void EmitGroupFileInfo(const KelGroupFileInfo& info);                // 2005

  // Registers with the host's name service for its logon-state event (event 200),
  // delivered as command 2006 (done at creation; tests call it again for a new host).
  void RegisterForLogonState();

  // For tests: the number of listeners of an id, and of pending queries.
  size_t ListenerCount(unsigned eventId);
  size_t PendingQueryCount();
  // Forgets every subscription, pending query and the export found (tests share one
  // process).
  void ResetForTest();

 private:
  CKelDocferry();
  CKelDocferry(const CKelDocferry&) = delete;
  CKelDocferry& operator=(const CKelDocferry&) = delete;

  void OnQueryGroupFileInfo(const KelQueryGroupFileInfoParam* record);
  void ForwardByName(const KelEventListener& listener, const DocferryEventArgs* args);
  // Emit with an argument object made for this emission: the last subscriber of the
  // list, when it is one with a registry, gets `args` itself, the others clones.
  void EmitOwned(IKelFramework* framework,
                 unsigned eventId,
                 std::unique_ptr<DocferryEventArgs> args);
  void Deliver(IKelFramework* framework,
               unsigned eventId,
               const DocferryEventArgs* args,
               std::unique_ptr<DocferryEventArgs> owned);

  std::recursive_mutex lock_;  // the subscription table
  std::map<uint32_t, std::list<KelEventListener>> listeners_;
  std::mutex pendingLock_;  // the pending-query table
  std::map<kel::KelString, kel::KelString> pendingQueries_;
  std::mutex forwardLock_;
  PFN_ForwardV1Event forward_ = nullptr;
};

// The framework SetFramework stored (borrowed for the process; may be null).
IKelFramework* DocferryFramework();
void SetDocferryFramework(IKelFramework* framework);

// The cut of a path at its last "/" or "\" (empty when it has neither).
kel::KelString FileNameOfPath(const kel::KelString& path);
