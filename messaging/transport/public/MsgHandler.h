// The handler other plug-ins register on the messaging client to learn of
// received messages, conversation summaries and the end of each batch.
//
// Ownership: the client never deletes a handler; handlers are process-wide
// objects of their plug-ins. Records and summaries are borrowed for the call:
// the client frees them after the last handler saw them. A handler that keeps a
// record beyond its call raises the record's refCount during the call and then
// owns that reference (it lowers it later and calls Destroy when it reaches zero).
//
// Threads: the client calls a handler on queue 2 for what it dispatches, and on
// the registering thread for the parked records and summaries a registration
// hands over; never two calls at once. Handlers must not block.
//
// Slot order: OnRecvMsg, OnPreRecvMsg, OnRecvRcsDialogSummary, OnRecvMsgBatchEnd.
// There is no virtual destructor: nobody deletes a handler through this interface.
#pragma once

#include <cstdint>

#include "messaging/transport/public/RecvMessageInfo.h"

class MsgHandler {
 public:
  // A record dispatched to the handler, or a parked one handed over when the
  // handler registers. The result is ignored.
  virtual bool OnRecvMsg(rcs::msg::RecvMessageInfo* record) = 0;
  // Called just before OnRecvMsg by the dispatcher and by a content-type
  // registration; not by a message-type registration. The result is ignored.
  virtual bool OnPreRecvMsg(rcs::msg::RecvMessageInfo* record) = 0;
  // A conversation summary of the dialog kind the handler registered for.
  virtual bool OnRecvRcsDialogSummary(rcs::msg::DialogSummary* summary) = 0;
  // The end of a batch in which a record was dispatched, and once at registration
  // as batch listener, with the last message id the client has seen.
  virtual bool OnRecvMsgBatchEnd(int64_t lastMsgId) = 0;

 protected:
  ~MsgHandler() = default;
};
