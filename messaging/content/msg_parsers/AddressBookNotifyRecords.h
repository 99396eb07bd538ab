// The record classes of the address-book and cloud synchronisation notifications.
#pragma once

#include <string>

#include "NotifyFields.h"
#include "messaging/content/public/IRcsAddressBookNotifyData.h"

namespace rcs::msg {

// Numeric fields are kept as text too, in the form the parser's read functions hand them over.
class HandleAddressBookData final : public IRcsHandleAddressbookData {
 public:
  KEL_RECORD_TEXT(UserId, userId_)
  KEL_RECORD_TEXT(StatusCode, statusCode_)
  KEL_RECORD_TEXT(Spare, spare_)
  KEL_RECORD_TEXT(ResultCode, resultCode_)

 private:
  std::string userId_;
  std::string statusCode_;
  // The address-book parser does not set this, so it stays empty in the records it makes.
  std::string spare_;
  std::string resultCode_;
};

// One record serves the upload, overwrite and merge results. Each parser sets the status and its
// own counts, and the rest stay empty.
class ToCloudFinishNotifyData final : public IRcsToCloudFinishNotifyData {
 public:
  KEL_RECORD_TEXT(StatusCode, statusCode_)
  KEL_RECORD_TEXT(DownloadCount, downloadCount_)
  KEL_RECORD_TEXT(FailCount, failCount_)
  KEL_RECORD_TEXT(SuccessCount, successCount_)
  KEL_RECORD_TEXT(AddedCount, addedCount_)
  KEL_RECORD_TEXT(MergedCount, mergedCount_)

 private:
  std::string statusCode_;
  std::string downloadCount_;
  std::string failCount_;
  std::string successCount_;
  std::string addedCount_;
  std::string mergedCount_;
};

}  // namespace rcs::msg
