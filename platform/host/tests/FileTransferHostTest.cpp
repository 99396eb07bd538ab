// The host pieces of the file transfer: events posted with PostEvent, the framework
// library's ForwardV1Event, the SIP-C service and client, and the logon-state event
// delivered as a layer command.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "framework/KelEvents.h"
#include "framework/KelFrameworkV2.h"
#include "framework/KelLayerComponents.h"
#include "framework/KelSipc.h"
#include "platform/host/control/FileTransferControl.h"
#include "platform/host/control/HostControl.h"
#include "platform/testkit/HostFixture.h"
#include "win32/WinModule.h"

namespace {

IKelFramework* Framework() {
  return kel::globalFrameworkV2()->GetFrameworkV1();
}

class FileTransferHost : public kelhost::HostFixture {};

struct CountedArgs : KelEventArgs {
  int value = 0;
};
// Atomic because a release may run on a queue's thread while the test's thread reads the count.
std::atomic<int> g_released{0};
// The void pointer was made from a KelEventArgs*, so it goes back through that type before the
// step down to CountedArgs. The delete then sees the type that was allocated.
void Release(void* payload) {
  delete static_cast<CountedArgs*>(static_cast<KelEventArgs*>(payload));
  ++g_released;
}

// Asks for a message with no payload room and hangs its own arguments on it, so freeing them is up
// to the release function passed to PostEvent. The static_cast fixes the address that Release
// expects to get back.
KelMessage* EventMessage(int value) {
  KelMessage* message = Framework()->GetMessageCenter()->AllocMessage(0, 0);
  message->targetModule = 9;
  message->messageId = 2002;
  auto* args = new CountedArgs;
  args->value = value;
  message->payload = static_cast<KelEventArgs*>(args);
  return message;
}

TEST_F(FileTransferHost, PostedEventsReachTheHandlerAndAreReleasedOnce) {
  g_released = 0;
  int seen = 0;
  kelhost::SetEventHandler([&](const KelMessage& message, KelEventArgs* args) {
    seen = static_cast<CountedArgs*>(args)->value + message.targetModule;
  });
  IKelMessageCenter* center = Framework()->GetMessageCenter();
  EXPECT_TRUE(center->PostEvent(2, EventMessage(5), &Release));
  EXPECT_FALSE(center->PostEvent(7, EventMessage(6), &Release));  // no such queue: freed
  EXPECT_FALSE(center->PostEvent(2, nullptr, &Release));
  // Without the wait, seen could be read before the handler has run; it is a plain int and relies
  // on this call for its order.
  kelhost::WaitIdle();
  // The handled event gives 5 from its arguments plus 9 from targetModule. The refused event, with
  // value 6, would have given 15.
  EXPECT_EQ(14, seen);
  // One release is for the handled event and one for the event refused by queue 7; the null
  // message has nothing to release.
  EXPECT_EQ(2, g_released.load());
  const auto events = kelhost::TakePostedEvents();
  ASSERT_EQ(1u, events.size());
  EXPECT_EQ(2002, events[0].messageId);
  EXPECT_TRUE(events[0].hasArguments);
  // The handler captures seen by reference, so it has to be removed before this frame ends.
  kelhost::SetEventHandler(nullptr);
}

// A handler that throws leaves the loop going, and the event's arguments are released
// all the same.
TEST_F(FileTransferHost, ArgumentsAreReleasedWhenTheHandlerThrows) {
  g_released = 0;
  kelhost::SetEventHandler(
      [](const KelMessage&, KelEventArgs*) { throw std::runtime_error("handler failed"); });
  IKelMessageCenter* center = Framework()->GetMessageCenter();
  EXPECT_TRUE(center->PostEvent(2, EventMessage(1), &Release));
  kelhost::WaitIdle();
  EXPECT_EQ(1, g_released.load());
  // The event counts as posted although its handler failed.
  EXPECT_EQ(1u, kelhost::TakePostedEvents().size());
  kelhost::SetEventHandler(nullptr);
}

TEST_F(FileTransferHost, ForwardV1EventIsABuiltInExportThatCanBeTakenAway) {
  HMODULE module = GetModuleHandleW(kKelFrameworkV2ModuleName);
  ASSERT_NE(nullptr, module);
  auto forward = reinterpret_cast<PFN_ForwardV1Event>(GetProcAddress(module, "ForwardV1Event"));
  ASSERT_NE(nullptr, forward);
  // An unknown name must answer null, so the lookup above cannot have succeeded for just anything.
  EXPECT_EQ(nullptr, GetProcAddress(module, "Other"));
  KelEventListener listener;
  listener.messageId = 3;
  listener.moduleId = 4;
  wcscpy(listener.name, L"viewer");
  EXPECT_EQ(0, forward(&listener, nullptr));
  const auto calls = kelhost::TakeForwardedEvents();
  ASSERT_EQ(1u, calls.size());
  // The listener carries the name as wide text; the record holds it as narrow text.
  EXPECT_EQ("viewer", calls[0].name);
  kelhost::SetFrameworkV2ModuleAbsent(true);
  EXPECT_EQ(nullptr, GetModuleHandleW(L"KelFrameworkV2"));
  // Switched back so that later lookups in this process find the module again.
  kelhost::SetFrameworkV2ModuleAbsent(false);
}

// A request with a fixed text, as the service reads it.
class FixedRequest : public IKelSipcRequest {
 public:
  // The header getters answer null throughout: this request consists of the one start line that
  // ToString writes.
  IKelSipcCallIdHeader* GetCallIdHeader() override { return nullptr; }
  IKelSipcContentLengthHeader* GetContentLengthHeader() override { return nullptr; }
  IKelSipcContentTypeHeader* GetContentTypeHeader() override { return nullptr; }
  IKelSipcCSeqHeader* GetCSeqHeader() override { return nullptr; }
  IKelSipcFromHeader* GetFromHeader() override { return nullptr; }
  IKelSipcSourceHeader* GetSourceHeader() override { return nullptr; }
  IKelSipcSNHeader* GetSNHeader() override { return nullptr; }
  IKelSipcToHeader* GetToHeader() override { return nullptr; }
  IKelSipcDateHeader* GetDateHeader() override { return nullptr; }
  IKelSipcWWWAuthenticateHeader* GetWWWAuthenticateHeader() override { return nullptr; }
  IKelSipcEventHeader* GetEventHeader() override { return nullptr; }
  IKelSipcAuthorizationHeader* GetAuthorizationHeader() override { return nullptr; }
  IKelSipcALHeader* GetALHeader() override { return nullptr; }
  IKelSipcRequireHeader* GetRequireHeader() override { return nullptr; }
  IKelSipcResourceOptionHeader* GetResourceOptionHeader() override { return nullptr; }
  IKelSipcExpiresHeader* GetExpiresHeader() override { return nullptr; }
  IKelSipcSupportedHeader* GetSupportedHeader() override { return nullptr; }
  IKelSipcMessageIDHeader* GetMessageIDHeader() override { return nullptr; }
  IKelSipcRTHeader* GetRTHeader() override { return nullptr; }
  IKelSipcSessionIDHeader* GetSessionIDHeader() override { return nullptr; }
  IKelSipcRBHeader* GetRBHeader() override { return nullptr; }
  int IsRequest() override { return 1; }
  // Takes ownership of the header and, since this request keeps none, deletes it at once.
  void AddHeader(IKelSipcHeader* header) override { delete header; }
  void SetBody(const char*) override {}
  void GetStartLine(char*, int) override {}
  int GetBodyLength() override { return 0; }
  void GetBody(char*, int) override {}
  int GetHeaderTextLength() override { return 16; }
  void GetHeaderText(char*, int) override {}
  void ToString(char* buffer, int size) override {
    // snprintf stops at size and terminates the text, so a small buffer gets a cut line instead of
    // an overrun.
    snprintf(buffer, size, "S d SIP-C/4.0\r\n\r\n");
  }
  bool HasHeaderValue(const char*, const char*) override { return false; }
  void SetMethod(const char*) override {}
  void GetMethod(char*, int) override {}
  void SetUri(const char*) override {}
  void GetUri(char*, int) override {}
  IKelSipcRequest* GetRequest() override { return this; }
  IKelSipcSVHeader* GetSVHeader() override { return nullptr; }
};

// Asks the registry again at each call. The dynamic_cast gives null both for a service that is
// absent and for one of another type.
IKelSipcService* Service() {
  return dynamic_cast<IKelSipcService*>(
      Framework()->GetServiceRegistry()->GetService(kKelSipcServiceId));
}

TEST_F(FileTransferHost, ServiceAnswersFromItsScriptAndCanBlock) {
  ASSERT_NE(nullptr, Service());
  FixedRequest request;
  // A non-null start value shows that a failed send writes null to the out parameter; the pointer
  // itself is never followed.
  IKelSipcResponse* response = reinterpret_cast<IKelSipcResponse*>(1);
  EXPECT_EQ(1, Service()->SendAndWait(&request, &response));  // nothing scripted
  EXPECT_EQ(nullptr, response);
  kelhost::SipcAnswer answer;
  answer.status = 200;
  answer.body = "ok";
  kelhost::QueueSipcAnswer(answer);
  // Blocked before the sender thread starts, so its send cannot slip through before the test looks
  // for it.
  kelhost::SetSipcBlocked(true);
  std::thread sender([&] {
    IKelSipcResponse* got = nullptr;
    EXPECT_EQ(0, Service()->SendAndWait(&request, &got));
    // A failed ASSERT in here leaves just the lambda, so the test below still reaches its join.
    ASSERT_NE(nullptr, got);
    EXPECT_EQ(200, got->GetStatusCode());
    EXPECT_EQ(2, got->GetBodyLength());
    // The response belongs to the caller of SendAndWait, which has to delete it.
    delete got;
  });
  // Unblocking before the send has arrived would let the test pass without any send having been
  // held, so it waits for the count to leave zero.
  while (kelhost::BlockedSipcSends() == 0)
    std::this_thread::yield();
  kelhost::SetSipcBlocked(false);
  sender.join();
  const auto requests = kelhost::TakeSipcRequests();
  // The unscripted send is recorded as well, which puts the threaded one at index 1.
  ASSERT_EQ(2u, requests.size());
  EXPECT_TRUE(requests[1].waited);
  EXPECT_EQ("S d SIP-C/4.0\r\n\r\n", requests[1].text);
}

TEST_F(FileTransferHost, ClientIsComponentOneAndTakesRequests) {
  auto* client = dynamic_cast<IKelSipcClient*>(
      Framework()->GetComponentRegistry()->FindComponent(kKelSipcClientComponentId));
  ASSERT_NE(nullptr, client);
  int first = 0, second = 0;
  client->NextCallId(1, &first);
  client->NextCallId(1, &second);
  // Only the step between two ids is checked, so the count may start anywhere.
  EXPECT_EQ(first + 1, second);
  FixedRequest request;
  kelhost::SetSipcClientAnswer(4);
  // The 4 is the scripted result handed back to the caller; the 3 is the handle, found again in
  // the record below.
  EXPECT_EQ(4, client->SendRequest(3, &request, 0));
  const auto requests = kelhost::TakeSipcRequests();
  ASSERT_EQ(1u, requests.size());
  EXPECT_EQ(3, requests[0].handle);
  kelhost::SetSipcClientAbsent(true);
  EXPECT_EQ(nullptr, Framework()->GetComponentRegistry()->FindComponent(1));
  kelhost::SetSipcClientAbsent(false);
}

// A layer component that keeps the commands it got.
class Recorder : public IKelComponentBaseImpl<IKelLayerComponent> {
 public:
  intptr_t Execute(const KelLayerCommand* command) override {
    const auto* arg =
        static_cast<const KelLogonStateEventArg*>(static_cast<const KelEventArgs*>(command->data));
    // Packs the command and both states into one number: id 2006, left 4 and entered 1 give 200600
    // + 40 + 1 = 200641. The two states stay apart as long as they are single digits.
    last = command->id * 100 + arg->stateLeft * 10 + arg->stateEntered;
    return 0;
  }
  int last = 0;
};

TEST_F(FileTransferHost, LogonStateChangesReachRegisteredLayerComponents) {
  Recorder recorder;
  IKelLayerRegistry* layers = Framework()->GetLayerRegistry();
  // The state change finds the recorder in two steps: the listener registered under 200 names
  // module 300, and the listener's registry maps 300 to this component.
  layers->RegisterLayerComponent(300, &recorder);
  auto* names = dynamic_cast<IKelNameService*>(
      Framework()->GetServiceRegistry()->GetService(kKelNameServiceId));
  KelEventListener listener;
  listener.messageId = 2006;
  listener.moduleId = 300;
  listener.registry = layers;
  names->Register(200, &listener);
  names->Register(200, &listener);  // once only
  KelEventListener byName;          // no registry: not a layer component
  byName.kind = 1;
  names->Register(200, &byName);
  // Three registrations give one delivery: the repeated listener and the one without a registry
  // add nothing.
  EXPECT_EQ(1, kelhost::RaiseLogonStateChange(4, 1));
  // Read without a wait, so delivery has to be complete when RaiseLogonStateChange returns.
  EXPECT_EQ(2006 * 100 + 41, recorder.last);
  // The recorder lives on this stack, so the registry has to let go of its pointer before the test
  // returns.
  layers->RegisterLayerComponent(300, nullptr);
}

}  // namespace
