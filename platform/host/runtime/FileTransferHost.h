// The host pieces the file-transfer plug-in talks to: the SIP-C service (service 100)
// answering from a scripted queue, the SIP-C client (component 1), and the record of
// events posted with IKelMessageCenter::PostEvent (controls in
// platform/host/control/FileTransferControl.h). Not part of the host interface.
//
// Threads: any thread; one mutex guards the scripted answers, the records and the
// switches; SendAndWait waits on a condition variable while blocked, never holding the
// mutex across a call out.
#pragma once

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "framework/KelSipc.h"
#include "platform/host/control/FileTransferControl.h"

namespace kelhost {

struct Runtime;

class SipcServiceStandIn : public IKelSipcService {
 public:
  explicit SipcServiceStandIn(Runtime& rt) : rt_(rt) {}
  const char* GetDomain() override;
  const char* GetFromUri() override;
  int NextCallId() override;
  int SendAndWait(IKelSipcRequest* request, IKelSipcResponse** response) override;

 private:
  Runtime& rt_;
};

class SipcClientStandIn : public IKelComponentBaseImpl<IKelSipcClient> {
 public:
  int NextCallId(int handle, int* callId) override;
  int SendRequest(int handle, IKelSipcRequest* request, int flags) override;
};

struct FileTransferHost {
  explicit FileTransferHost(Runtime& rt) : service(rt) {}
  // Unblocks waiting sends and forgets the scripted answers (host stop).
  void Stop();

  SipcServiceStandIn service;
  SipcClientStandIn client;

  std::mutex lock;  // guards what follows
  std::condition_variable unblocked;
  bool blocked = false;
  bool stopping = false;
  int waiting = 0;
  int clientAnswer = 0;
  int nextCallId = 0;
  std::deque<SipcAnswer> answers;
  std::deque<SipcRequestRecord> requests;
  std::deque<PostedEvent> events;
  EventHandler eventHandler;
  std::map<std::string, std::string> lookupTexts;
};

// The text SetRuntimeLookupText gave for the key (IKelRuntimeInfo::LookupText); null
// when none or no host runs.
const char* LookupRuntimeText(const char* key);

// Posts an event's message to the queue's loop (IKelMessageCenter::PostEvent).
bool PostEventToQueue(int queue, KelMessage* message, void (*release)(void*));

}  // namespace kelhost
