// Records for the host chat view and the subscription list (AgorixViewRecords.h).
#include "pubaccount/ui/AgorixViewRecords.h"

#include <utility>

#include "pubaccount/biz/AgorixBiz.h"
#include "pubaccount/biz/AgorixRecords.h"
#include "pubaccount/util/AgorixUtil.h"
#include "toolkit/TextConv.h"

namespace agorix {

std::string AccountIdOfAddress(const std::string& address, const char* marker) {
  // The biz singleton is touched only when the marker is found. A null marker turns normalising
  // off.
  if (!marker || address.find(marker) == std::string::npos)
    return address;
  return NormalizePubId(address, AgorixBiz::Instance()->GetNumberPrefix());
}

// The marker is searched in the UTF-8 form. Without a match the original string is returned, not
// one converted there and back; with a match the narrow overload does the normalising.
kel::KelString AccountIdOfAddress(const kel::KelString& address, const char* marker) {
  const std::string narrow = WideToUtf8(address.c_str());
  if (!marker || narrow.find(marker) == std::string::npos)
    return address;
  return kel::KelString(Utf8ToWide(AccountIdOfAddress(narrow, marker).c_str()).c_str());
}

// The account id comes from the caller, not from the message, so the record matches the key of the
// view it is sent to.
PubMsgViewRecord MakePubMsgViewRecord(const KelPublicMsgStruct& message,
                                      const kel::KelString& accountId) {
  PubMsgViewRecord record;
  record.body = message.body;
  record.timeText = message.timeText;
  record.mediaType = message.mediaType;
  record.accountId = accountId;
  record.msgUuid = message.msgUuid;
  record.displayName = message.displayName;
  record.activeStatus = message.activeStatus;
  // Only the low byte fits the flag, while direction keeps the full value: 0x0101 gives flag 0x01
  // and direction 0x0101.
  record.flag = static_cast<uint8_t>(message.receivedDirection & 0xFF);
  record.direction = message.receivedDirection;
  record.isPicText = message.isPicText;
  return record;
}

PubMsgViewRecord MakeHistoryViewRecord(const KelPublicMsgStruct& message) {
  PubMsgViewRecord record;
  record.body = message.body;
  record.timeText = message.timeText;
  record.mediaType = message.mediaType;
  return record;
}

// The menus are taken by value and moved on, so a caller that moves its vector in pays for no
// copy.
PubMenuViewRecord MakePubMenuViewRecord(const std::string& accountId, std::vector<PubMenu> menus) {
  PubMenuViewRecord record;
  CopyUtf8Field(record.accountId, sizeof(record.accountId), accountId);
  record.menus = std::move(menus);
  return record;
}

}  // namespace agorix
