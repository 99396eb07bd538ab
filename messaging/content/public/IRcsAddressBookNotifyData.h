// The records of the address-book notifications: the answer to an address-book request
// and the results of uploading the user's address book to the cloud, of an overwrite
// and of a merge.
//
// Every field is the signed decimal text of a number. Setters copy their text (callers
// never pass null); getters answer the record's own text, never null, valid until the
// field changes or the record is released. Records are made on the thread that parsed
// the message and then read by one thread at a time; nothing in them is locked.
#pragma once

#include "messaging/content/public/INotifyContentData.h"

namespace rcs::msg {

// "notify/EpidMPOPBack" (record class HandleAddressBookData). The spare text is never
// filled by a notification.
class IRcsHandleAddressbookData : public INotifyContentData {
 public:
  virtual void SetUserId(const char* value) = 0;
  virtual const char* GetUserId() = 0;
  virtual void SetStatusCode(const char* value) = 0;
  virtual const char* GetStatusCode() = 0;
  virtual void SetSpare(const char* value) = 0;
  virtual const char* GetSpare() = 0;
  virtual void SetResultCode(const char* value) = 0;
  virtual const char* GetResultCode() = 0;
};

// "notify/toCloudFinishNotify", "notify/OverrideFinishedNotify" and
// "notify/MergeFinishedNotify": a record holds the status code and the counts of its own
// notification ("0" when absent); the counts of the other two stay empty texts.
class IRcsToCloudFinishNotifyData : public INotifyContentData {
 public:
  virtual void SetStatusCode(const char* value) = 0;
  virtual const char* GetStatusCode() = 0;
  virtual void SetDownloadCount(const char* value) = 0;
  virtual const char* GetDownloadCount() = 0;
  virtual void SetFailCount(const char* value) = 0;
  virtual const char* GetFailCount() = 0;
  virtual void SetSuccessCount(const char* value) = 0;
  virtual const char* GetSuccessCount() = 0;
  virtual void SetAddedCount(const char* value) = 0;
  virtual const char* GetAddedCount() = 0;
  virtual void SetMergedCount(const char* value) = 0;
  virtual const char* GetMergedCount() = 0;
};

}  // namespace rcs::msg
