// The mass-message plug-in's biz publisher ("Bulksend"), as the host and the plug-in's
// own pieces reach it.
//
// Threads: the host calls OnAttachmentUploaded and OnListVersion on the worker (queue
// 2) or its HTTP thread, UpdateObjStatus on any thread; GetListStore and
// FindScheduleMsg may be called from any thread (the store locks itself).
// Ownership: the publisher is a process singleton of the plug-in; every pointer handed
// in is borrowed for the call.
// Declaration order is slot order.
#pragma once

#include <cstdint>
#include <string>

#include "bulkmsg/public/BulksendRecords.h"
#include "framework/KelFrameworkV2.h"
#include "kel_export.h"

class MassListStore;
struct KelUpdateObjStatusInfo;
struct ScheduleMsgInfo;

class KEL_IFACE IBulksendBiz : public kel::KelBizPublisherV2 {
 public:
  ~IBulksendBiz() override;
  // The biz's list store (lives as long as the publisher).
  virtual MassListStore* GetListStore() = 0;
  // An attachment upload ended: *result names the attachment, its address and status.
  virtual void OnAttachmentUploaded(KelAttachmentUploadResult** result) = 0;
  // The server announced the version of the user's mass lists.
  virtual void OnListVersion(const int64_t* version) = 0;
  // The status of an object changed; handed to the view (command 563) while a panel
  // exists, dropped otherwise. The record is copied.
  virtual void UpdateObjStatus(const KelUpdateObjStatusInfo* info) = 0;
  // The scheduled message with the uuid, copied into out; false when there is none.
  virtual bool FindScheduleMsg(const std::string& uuid, ScheduleMsgInfo& out) = 0;
};
