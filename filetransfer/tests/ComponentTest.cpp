// The component: subscriptions, event emission, command records and the loader entry.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "DocferryTestHost.h"
#include "framework/KelLayerComponents.h"
#include "platform/host/control/ServiceControl.h"

namespace {

// Drives the file-transfer component through subscriptions, emissions and command records, then
// compares what the host recorded with what was expected. A listener with a registry gets its
// event through a queue, so those tests wait for the host to be idle before they take the posted
// events. A listener with a name and no registry is called through the framework while the
// emission is still running. All tests work on one shared component instance, which the fixture
// resets before and after each of them, so listeners and pending queries do not carry over.
KelEventListener Listener(int messageId, int moduleId, void* registry, const wchar_t* name = L"") {
  KelEventListener listener;
  listener.messageId = messageId;
  listener.moduleId = moduleId;
  listener.registry = registry;
  wcsncpy(listener.name, name, 63);
  return listener;
}

// Supplies the two things most tests need: the shared component and the registry pointer that
// makes a listener a posted one. Passing null in its place, together with a name, makes a listener
// that is served by name.
class Component : public DocferryHost {
 protected:
  CKelDocferry& component() { return CKelDocferry::Instance(); }
  void* registry() { return Framework()->GetLayerRegistry(); }
};

TEST_F(Component, SameListenerTwiceIsOneEntryAndAnotherNameASecond) {
  KelEventListener a = Listener(7, 30, registry());
  component().SubscribeId(2002, &a);
  component().SubscribeId(2002, &a);
  EXPECT_EQ(1u, component().ListenerCount(2002));
  // Differs from the first listener in nothing but the name, so the count of 2 shows that the name
  // is part of what makes two listeners equal.
  KelEventListener named = Listener(7, 30, registry(), L"viewer");
  component().SubscribeId(2002, &named);
  EXPECT_EQ(2u, component().ListenerCount(2002));
  component().SubscribeId(2002, nullptr);  // ignored
  EXPECT_EQ(2u, component().ListenerCount(2002));
}

TEST_F(Component, OneListenerSubscribedTwicePostsOneMessage) {
  KelEventListener a = Listener(7, 30, registry());
  component().SubscribeId(kDocferryProgress, &a);
  component().SubscribeId(kDocferryProgress, &a);
  KelTransferInfo info;
  info.transferId = L"t1";
  CKelDocferry::EmitProgress(info);
  kelhost::WaitIdle();
  // Two entries would have led to two events here; the single one shows that the repeated
  // subscription was dropped and not merely left out of the count.
  const auto events = kelhost::TakePostedEvents();
  ASSERT_EQ(1u, events.size());
  EXPECT_EQ(2, events[0].queue);
  EXPECT_EQ(7, events[0].messageId);
  EXPECT_EQ(30, events[0].targetModule);
  EXPECT_EQ(reinterpret_cast<intptr_t>(registry()), events[0].registry);
  EXPECT_TRUE(events[0].hasArguments);
}

// Progress goes out in an argument object made for the emission: each posted listener
// gets an object of its own carrying the record, and a listener served by name reads the
// record intact wherever it stands in the list (after a posted one too, whose object
// queue 2 may already be freeing).
TEST_F(Component, ProgressReachesEveryListenerWhateverTheirOrder) {
  // Each string is an order of subscription: p is a posted listener, n one served by name. "pnp",
  // for example, puts a named listener between two posted ones and must give two posted events and
  // one forwarded event.
  for (const char* order : {"p", "pp", "ppp", "pn", "np", "pnp", "nn"}) {
    SCOPED_TRACE(order);
    // All orders run on the same component within one test, so the listeners of the previous order
    // have to go first or they would be counted again.
    component().ResetForTest();
    size_t posted = 0;
    size_t named = 0;
    for (const char* c = order; *c; ++c) {
      // Gives the listeners of one order the modules 60, 61 and 62. With equal numbers, two
      // listeners of the same sort would be identical and fall together into one entry, and the
      // expected counts would be too high.
      const int module = 60 + static_cast<int>(c - order);
      KelEventListener l = *c == 'p' ? Listener(module, module, registry())
                                     : Listener(module, module, nullptr, L"legacy");
      component().SubscribeId(kDocferryProgress, &l);
      ++(*c == 'p' ? posted : named);
    }
    std::vector<const void*> objects;
    std::vector<std::wstring> postedIds;
    std::vector<int64_t> postedProgress;
    kelhost::SetEventHandler([&](const KelMessage&, KelEventArgs* args) {
      auto* arg = static_cast<KelOfflineFileProgressArg*>(DocferryEventArgs::FromPayload(args));
      objects.push_back(arg);
      // The text is copied out during the call, because the argument object belongs to the host
      // and may be freed once the handler has returned.
      postedIds.push_back(arg->info.transferId.str());
      postedProgress.push_back(arg->info.progress);
      EXPECT_STREQ("1", arg->flag);
    });
    std::vector<std::wstring> forwardedIds;
    kelhost::SetForwardHandler([&](const KelEventListener&, KelEventArgs* args) {
      auto* arg = static_cast<KelOfflineFileProgressArg*>(DocferryEventArgs::FromPayload(args));
      forwardedIds.push_back(arg->info.transferId.str() + L"/" + arg->info.localPath.str());
    });
    KelTransferInfo info;
    info.transferId = L"a-transfer-id-longer-than-any-inline-text";
    info.localPath = L"/home/user/Documents/report.pdf";
    info.progress = 4242;
    CKelDocferry::EmitProgress(info);
    EXPECT_EQ(L"a-transfer-id-longer-than-any-inline-text", info.transferId.str());  // kept
    kelhost::WaitIdle();
    // Both handlers hold references to locals of this loop round, so they are removed before those
    // locals end, and after the wait, so that no event is still on its way to them.
    kelhost::SetEventHandler(nullptr);
    kelhost::SetForwardHandler(nullptr);
    EXPECT_EQ(posted, kelhost::TakePostedEvents().size());
    EXPECT_EQ(named, kelhost::TakeForwardedEvents().size());
    // Stops the test on a wrong count, since the loop below indexes the vectors by the number of
    // posted listeners.
    ASSERT_EQ(posted, objects.size());
    for (size_t i = 0; i < posted; ++i) {
      EXPECT_EQ(L"a-transfer-id-longer-than-any-inline-text", postedIds[i]);
      EXPECT_EQ(4242, postedProgress[i]);
      for (size_t j = 0; j < i; ++j)
        EXPECT_NE(objects[j], objects[i]) << "two listeners were given one object";
    }
    ASSERT_EQ(named, forwardedIds.size());
    // The double slash in the expected text is the separator the forward handler puts in, followed
    // by the leading slash of the path.
    for (const std::wstring& seen : forwardedIds)
      EXPECT_EQ(L"a-transfer-id-longer-than-any-inline-text//home/user/Documents/report.pdf", seen);
  }
}

// A listener served by name may change the subscriptions from its call: the emission
// goes on over the list as it was when it started.
TEST_F(Component, ANamedListenerMayUnsubscribeDuringAnEmission) {
  KelEventListener named = Listener(70, 70, nullptr, L"legacy");
  KelEventListener later = Listener(71, 71, registry());
  component().SubscribeId(kDocferryProgress, &named);
  component().SubscribeId(kDocferryProgress, &later);
  auto* layers = static_cast<IKelLayerRegistry*>(registry());
  // Runs in the middle of the emission, before the turn of the second listener, and removes that
  // listener from the live list.
  kelhost::SetForwardHandler([&](const KelEventListener&, KelEventArgs*) {
    component().UnsubscribeId(kDocferryProgress, 71, layers);
  });
  CKelDocferry::EmitProgress(KelTransferInfo());
  kelhost::WaitIdle();
  // The removed listener still gets this emission, as it was in the list at the start. Afterwards
  // the named listener alone is left, which gives the count of 1 below.
  EXPECT_EQ(1u, kelhost::TakePostedEvents().size());
  EXPECT_EQ(1u, component().ListenerCount(kDocferryProgress));
  // The forward handler runs again here and unsubscribes module 71 a second time, which finds
  // nothing and must do no harm.
  CKelDocferry::EmitProgress(KelTransferInfo());
  kelhost::WaitIdle();
  EXPECT_TRUE(kelhost::TakePostedEvents().empty());
}

TEST_F(Component, SubscribingByNameCarriesTheHashAsMessageId) {
  KelEventListener a = Listener(1, 31, registry());
  component().Subscribe("OnProgress", &a);
  const uint32_t hash = KelEventNameHash("OnProgress");
  // Subscribe writes into the caller's own listener: the message id 1 it was made with is replaced
  // by the hash, and the posted event carries that number.
  EXPECT_EQ(static_cast<int32_t>(hash), a.messageId);
  KelOfflineFileProgressArg arg;
  component().EmitByName(Framework(), "OnProgress", &arg);
  kelhost::WaitIdle();
  const auto events = kelhost::TakePostedEvents();
  ASSERT_EQ(1u, events.size());
  EXPECT_EQ(static_cast<int>(hash), events[0].messageId);
}

TEST_F(Component, NoSubscribersOrNowhereToDeliverPostsNothing) {
  KelTransferInfo info;
  CKelDocferry::EmitFailure(info);                      // nobody subscribed
  KelEventListener nowhere = Listener(5, 32, nullptr);  // neither registry nor name
  component().SubscribeId(kDocferryFailure, &nowhere);
  CKelDocferry::EmitFailure(info);
  kelhost::WaitIdle();
  EXPECT_TRUE(kelhost::TakePostedEvents().empty());
  EXPECT_TRUE(kelhost::TakeForwardedEvents().empty());
}

TEST_F(Component, PostedArgumentsAreADeepCloneFreedByTheHost) {
  KelEventListener a = Listener(9, 33, registry());
  component().SubscribeId(kDocferryEventInfo, &a);
  std::wstring seenExtra;
  std::wstring seenText;
  const void* seenObject = nullptr;
  kelhost::SetEventHandler([&](const KelMessage&, KelEventArgs* args) {
    auto* arg = static_cast<KelOfflineFileEventInfoArg*>(DocferryEventArgs::FromPayload(args));
    seenObject = arg;
    seenExtra = arg->info.extra.str();
    seenText = arg->info.texts[3] ? arg->info.texts[3]->str() : L"(null)";
  });
  {
    KelOfflineFileEventInfo info;
    info.extra = L"extra text";
    // Called once extra is set, because the fourth text is expected to hold the same words as
    // extra when the handler reads it.
    info.MakeTexts();
    CKelDocferry::EmitEventInfo(info);
  }  // the original and its texts are gone before the handler runs
  kelhost::WaitIdle();
  EXPECT_EQ(L"extra text", seenExtra);
  EXPECT_EQ(L"extra text", seenText);
  EXPECT_NE(nullptr, seenObject);
}

TEST_F(Component, NamedListenersGetTheArgumentsThemselvesThroughTheFramework) {
  KelEventListener named = Listener(11, 34, nullptr, L"legacy");
  component().SubscribeId(kDocferryGroupFileInfo, &named);
  const KelEventArgs* seen = nullptr;
  kelhost::SetForwardHandler([&](const KelEventListener&, KelEventArgs* args) { seen = args; });
  KelOffGroupFileInfoEventArg arg;
  component().Emit(Framework(), kDocferryGroupFileInfo, &arg);
  // No wait is needed before this: the forwarded call happens inside Emit. That is also why the
  // listener can be given the local argument object itself, while a posted listener needs a clone
  // that outlives the caller.
  const auto calls = kelhost::TakeForwardedEvents();
  ASSERT_EQ(1u, calls.size());
  EXPECT_EQ("legacy", calls[0].name);
  EXPECT_EQ(11, calls[0].messageId);
  EXPECT_EQ(static_cast<const KelEventArgs*>(&arg), seen);
  EXPECT_TRUE(kelhost::TakePostedEvents().empty());
}

TEST_F(Component, NamedListenersAreSkippedWithoutTheFrameworkExport) {
  kelhost::SetFrameworkV2ModuleAbsent(true);
  KelEventListener named = Listener(11, 34, nullptr, L"legacy");
  component().SubscribeId(kDocferryGroupFileInfo, &named);
  KelOffGroupFileInfoEventArg arg;
  component().Emit(Framework(), kDocferryGroupFileInfo, &arg);
  EXPECT_TRUE(kelhost::TakeForwardedEvents().empty());
  kelhost::SetFrameworkV2ModuleAbsent(false);  // found on a later emission
  // The subscription survived the skipped emission, so this second call reaches the listener
  // without subscribing again. A failed search for the export must therefore not be remembered as
  // final.
  component().Emit(Framework(), kDocferryGroupFileInfo, &arg);
  EXPECT_EQ(1u, kelhost::TakeForwardedEvents().size());
}

TEST_F(Component, UnsubscribeRemovesTheFirstMatchAndKeepsTheList) {
  KelEventListener a = Listener(1, 40, registry());
  KelEventListener b = Listener(2, 40, registry());
  KelEventListener c = Listener(3, 41, registry());
  for (KelEventListener* l : {&a, &b, &c})
    component().SubscribeId(2000, l);
  auto* layers = static_cast<IKelLayerRegistry*>(registry());
  // Modules 40, 40 and 41 are in the list. One call takes out one entry, the first with module 40,
  // so the count goes from 3 to 2 and the second listener of that module stays.
  component().UnsubscribeId(2000, 40, layers);
  EXPECT_EQ(2u, component().ListenerCount(2000));
  KelGroupOperateResultArg arg;
  // This goes out under id 2000, the one the listeners subscribed to. The events are then expected
  // in subscription order, message 2 before message 3.
  CKelDocferry::EmitGroupOperateResult(arg);
  kelhost::WaitIdle();
  auto events = kelhost::TakePostedEvents();
  ASSERT_EQ(2u, events.size());
  EXPECT_EQ(2, events[0].messageId);  // the first of module 40 went
  EXPECT_EQ(3, events[1].messageId);
  // Empties the list step by step: 2 entries become 1, then 0, and the third call finds nothing.
  // Unsubscribing from a name that was never subscribed is accepted as well.
  component().UnsubscribeId(2000, 40, layers);
  component().UnsubscribeId(2000, 41, layers);
  component().UnsubscribeId(2000, 41, layers);  // nothing left to remove
  component().Unsubscribe("never", 1, layers);
  EXPECT_EQ(0u, component().ListenerCount(2000));
}

TEST_F(Component, AnEmptyFrameworkEmitsNothing) {
  KelEventListener a = Listener(1, 40, registry());
  component().SubscribeId(2000, &a);
  KelGroupOperateResultArg arg;
  // The listener is valid and would be served with a framework, so the missing event comes from
  // the null framework alone.
  component().Emit(nullptr, 2000, &arg);
  kelhost::WaitIdle();
  EXPECT_TRUE(kelhost::TakePostedEvents().empty());
}

TEST_F(Component, UnknownCommandsAndNullDataAnswerZeroAndDoNothing) {
  KelLayerCommand command;
  for (int id : {0, 99, 107, 2005, 2007, 100, 101, 102, 103, 104, 105, 106, 2006}) {
    command.id = id;
    command.data = nullptr;
    EXPECT_EQ(0, component().Execute(&command)) << id;
  }
  EXPECT_EQ(0, component().Execute(nullptr));
  // The address of a null record pointer: nothing either.
  KelOfflineFileUploadParam* none = nullptr;
  command.id = kDocferryUpload;
  // The data field holds the address of the record pointer, not the record itself, so there are
  // two levels that can be null: the field, tested in the loop above, and the pointer it leads to,
  // tested here.
  command.data = &none;
  EXPECT_EQ(0, component().Execute(&command));
  kelhost::WaitIdle();
  EXPECT_TRUE(kelhost::TakePostedEvents().empty());
}

TEST_F(Component, QueryRecordStaysWithTheCaller) {
  auto* record = new KelQueryGroupFileInfoParam;
  record->requestId = L"r1";
  record->uri = L"sip:PG1@sipc.example.com";
  KelLayerCommand command;
  command.id = kDocferryQueryGroupFiles;
  command.data = &record;
  EXPECT_EQ(0, component().Execute(&command));
  EXPECT_EQ(1u, component().PendingQueryCount());
  record->uri = L"sip:PG2@sipc.example.com";  // still the caller's: no use after free
  component().Execute(&command);              // the same id overwrites its entry
  EXPECT_EQ(1u, component().PendingQueryCount());
  // Query records remain the caller's after Execute, unlike the notice records of the next test,
  // so this delete is needed to avoid a leak.
  delete record;
}

TEST_F(Component, NoticeRecordsAreFreedByTheComponent) {
  // A record of an unknown kind does nothing, but is freed (LeakSanitizer sees a leak
  // otherwise, and a double free if the caller freed it too).
  auto* record = new KelOfflineFileReceiveParam;
  record->kind = 9;
  record->body = L"<x/>";
  KelLayerCommand command;
  command.id = kDocferryReceiveInfo;
  command.data = &record;
  // The record pointer must not be used after this call, and no delete follows it, because Execute
  // has already freed the record.
  EXPECT_EQ(0, component().Execute(&command));
  kelhost::WaitIdle();
  EXPECT_TRUE(kelhost::TakePostedEvents().empty());
}

TEST_F(Component, TheLibraryRegistersAsLayerComponent214) {
  kelhost::PluginInfo info;
  std::string error;
  ASSERT_TRUE(kelhost::LoadPlugin(KEL_BIN_DIR "/libDocferry.so", "", &info, &error)) << error;
  IKelComponentBase* found = Framework()->GetLayerRegistry()->GetLayerComponent(kDocferryLayerId);
  ASSERT_NE(nullptr, found);
  // The registry hands out the base interface, while commands go through the layer interface, so
  // the cast also proves that the loaded object offers both.
  auto* layer = dynamic_cast<IKelLayerComponent*>(found);
  ASSERT_NE(nullptr, layer);
  KelLayerCommand command;
  command.id = 12345;
  EXPECT_EQ(0, layer->Execute(&command));
  // Base operations as the component answers them.
  EXPECT_EQ(1, found->QueryComponent(0, nullptr));
  EXPECT_EQ(1, found->QueryFeature(0));
  EXPECT_EQ(1, found->OnAttach());
  EXPECT_EQ(1, found->OnStart());
  EXPECT_EQ(0, found->OnShutdown(0));
  EXPECT_EQ(0, found->OnStop());
  EXPECT_EQ(0, found->OnIdle());
  // Starts at a value other than zero, so that the zero below shows GetFlags really wrote to it.
  int flags = 5;
  EXPECT_EQ(0, found->GetFlags(&flags));
  EXPECT_EQ(0, flags);
  // At creation the component asked for the host's logon-state event as command 2006.
  bool registered = false;
  // The host may have recorded other registrations too, so one entry that matches in event, kind,
  // module and registry is enough.
  for (const auto& r : kelhost::TakeNameRegistrations())
    registered |= r.event == 200 && r.kind == kDocferryLogonState && r.module == kDocferryLayerId &&
                  r.registry == reinterpret_cast<intptr_t>(Framework()->GetLayerRegistry());
  EXPECT_TRUE(registered);
}

}  // namespace
