// The message center: runnables, timers and numbered messages for queues 1 and 2.
#include <cstring>

#include "basekit/KelRunnable.h"
#include "platform/host/runtime/Registries.h"
#include "platform/host/runtime/Runtime.h"

namespace kelhost {

bool MessageCenter::PostRunnable(int queue, kel::KelRunnable* runnable) {
  return kel::queueNonWorkflowRunnable(queue, runnable, false);
}

// Timers live on queue 2's loop whatever the caller's thread, and the last argument is ignored.
// The loop raises a period of 0 to 1 ms. False does not always mean the runnable is gone: one that
// is already a timer there stays set.
bool MessageCenter::SetTimer(kel::KelRunnable* runnable, unsigned milliseconds, int) {
  if (MessageLoop* loop = QueueLoop(2))
    return loop->SetTimer(runnable, milliseconds);
  delete runnable;  // the host owns it from here on, even when it refuses
  return false;
}

// On success the runnable is deleted: at once, after waiting out a run on another thread, or after
// its own run when killed from inside it.
bool MessageCenter::KillTimer(kel::KelRunnable* runnable) {
  MessageLoop* loop = QueueLoop(2);
  return loop && runnable && loop->KillTimer(runnable);
}

KelMessage* MessageCenter::AllocMessage(size_t payloadSize, size_t extraSize) {
  auto* message = new KelMessage;
  if (payloadSize) {
    // Raw storage, because FreeMessage releases it with ::operator delete and runs no destructors.
    message->payload = ::operator new(payloadSize);
    memset(message->payload, 0, payloadSize);
    message->payloadSize = payloadSize;
  }
  if (extraSize) {
    message->extra = ::operator new(extraSize);
    memset(message->extra, 0, extraSize);
    message->extraSize = extraSize;
  }
  return message;
}

// Takes the message over even when it returns false, so the caller must not touch or free it
// afterwards.
bool MessageCenter::PostMessage(int queue, KelMessage* message) {
  if (!message)
    return false;
  if (MessageLoop* loop = QueueLoop(queue))
    return loop->PostMessage(message);
  FreeMessage(message);
  return false;
}

bool MessageCenter::PostEvent(int queue, KelMessage* message, void (*release)(void*)) {
  return PostEventToQueue(queue, message, release);
}

}  // namespace kelhost
