// The host's name and command services (Services.h).
#include "platform/host/runtime/Services.h"

#include <cstring>
#include <cwchar>

#include "platform/host/runtime/Runtime.h"

namespace kelhost {

// Answers 1 for a null listener and leaves no trace of the call; otherwise the answer is 0, also
// when an equal listener is already present. The call is recorded before the duplicate check, so
// registering the same listener twice gives two records but one entry in Listeners().
int NameService::Register(int event, const KelEventListener* listener) {
  if (!listener)
    return 1;
  NameRegistration record;
  record.event = event;
  record.kind = listener->kind;
  record.module = listener->module;
  record.registry = reinterpret_cast<intptr_t>(listener->registry);
  // The field may be full (no terminating zero): never read past its 64 units.
  const std::wstring name(listener->name, wcsnlen(listener->name, 64));
  record.name = kel::KelString(name).ToUTF8();
  records.Add(std::move(record));
  // The copy ends its name at unit 63, whatever the caller filled in. A full 64-unit name
  // therefore loses its last unit here, while the record above keeps all 64. Stored names went
  // through the same cut, so the comparison below treats names that differ only in that unit as
  // equal.
  KelEventListener copy = *listener;
  copy.name[63] = L'\0';
  std::lock_guard<std::mutex> guard(listenersLock_);
  std::vector<KelEventListener>& list = listeners_[event];
  for (const KelEventListener& present : list)
    if (present.kind == copy.kind && present.module == copy.module &&
        present.registry == copy.registry && wcsncmp(present.name, copy.name, 64) == 0)
      return 0;
  list.push_back(copy);
  return 0;
}

// Returns a copy made under the lock, so the caller can walk it while other threads register. It
// looks up with find, not the index operator, so asking about an unknown event adds no empty list
// to the map.
std::vector<KelEventListener> NameService::Listeners(int event) {
  std::lock_guard<std::mutex> guard(listenersLock_);
  auto found = listeners_.find(event);
  return found == listeners_.end() ? std::vector<KelEventListener>() : found->second;
}

// Answers like NameService::Register but keeps only the record: there is no listener list here, so
// repeated subscriptions are all recorded.
int EventLayer::SubscribeId(int event, const KelEventListener* listener) {
  if (!listener)
    return 1;
  NameRegistration record;
  record.event = event;
  record.kind = listener->kind;
  record.module = listener->module;
  record.registry = reinterpret_cast<intptr_t>(listener->registry);
  const std::wstring name(listener->name, wcsnlen(listener->name, 64));
  record.name = kel::KelString(name).ToUTF8();
  records.Add(std::move(record));
  return 0;
}

// The record starts with answer 1, and only a known command whose payload could be read turns it
// to 0. A null command is answered 1 without a record.
int CommandService::Execute(const KelServiceCommand* command) {
  if (!command)
    return 1;
  ServiceCommandRecord record;
  record.command = command->command;
  // The pointers are kept as plain numbers. What they point at belongs to the caller and may be
  // gone by the time the record is taken, so anything needed later is copied out below.
  record.payload = reinterpret_cast<intptr_t>(command->payload);
  record.third = reinterpret_cast<intptr_t>(command->third);
  record.answer = 1;
  if (command->command == kKelCommandForwardMedia && command->payload) {
    const auto* args = static_cast<const KelForwardMediaArgs*>(command->payload);
    for (const kel::KelString& body : args->bodies)
      record.bodies.push_back(body.ToUTF8());
    record.kind = args->kind;
    record.peerUri = args->peerUri.ToUTF8();
    record.reserved = args->reserved;
    if (command->third)
      record.thirdCount = static_cast<const std::vector<kel::KelString>*>(command->third)->size();
    record.answer = 0;
  }
  // The payload points at the caller's request pointer; the request stays the caller's.
  if (command->command == kKelCommandUploadAttachment && command->payload) {
    const auto* request = *static_cast<KelAttachmentUploadRequest* const*>(command->payload);
    // A null request leaves the answer at 1 and adds nothing to uploads; the command itself is
    // still recorded.
    if (request) {
      AttachmentUploadRecord upload;
      upload.source = request->source;
      upload.peer = request->peer.ToUTF8();
      upload.key = request->key.ToUTF8();
      upload.kind = request->kind;
      upload.name = request->name.ToUTF8();
      upload.option = request->option;
      // Copied by length, not as a C string, so zero bytes inside the field are kept.
      upload.reserved.assign(reinterpret_cast<const char*>(request->reserved),
                             sizeof(request->reserved));
      upload.reserved2 = request->reserved2;
      // Only this source value marks the request as the form that has an account field, so the
      // cast must stay behind the test. The length is bounded by the field size because the text
      // may fill it without a terminating zero.
      if (request->source == kKelUploadSourcePublicAccount) {
        const auto* account =
            reinterpret_cast<const KelAccountAttachmentUploadRequest*>(request)->account;
        upload.account.assign(account,
                              strnlen(account, sizeof(KelAccountAttachmentUploadRequest::account)));
      }
      uploads.Add(std::move(upload));
      record.answer = 0;
    }
  }
  const int answer = record.answer;
  records.Add(std::move(record));
  return answer;
}

// Taking empties the list, so each record is handed out once. Without a running runtime the result
// is empty, just as when nothing was recorded; the three functions below work the same way.
std::vector<NameRegistration> TakeNameRegistrations() {
  Runtime* rt = Rt();
  return rt ? rt->nameService.records.Take() : std::vector<NameRegistration>();
}

std::vector<NameRegistration> TakeEventSubscriptions() {
  Runtime* rt = Rt();
  return rt ? rt->eventLayer.records.Take() : std::vector<NameRegistration>();
}

std::vector<ServiceCommandRecord> TakeServiceCommands() {
  Runtime* rt = Rt();
  return rt ? rt->commandService.records.Take() : std::vector<ServiceCommandRecord>();
}

std::vector<AttachmentUploadRecord> TakeAttachmentUploads() {
  Runtime* rt = Rt();
  return rt ? rt->commandService.uploads.Take() : std::vector<AttachmentUploadRecord>();
}

}  // namespace kelhost
