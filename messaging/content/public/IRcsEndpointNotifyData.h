// The records of the account notifications: another endpoint registered, an endpoint
// was unregistered, a service subscription changed, the VIP status changed, and a new
// e-mail arrived (with the instant message that announces it).
//
// Every text is UTF-8 and empty when the notification left it out. Numbers travel as
// their signed decimal text and read "0" when absent. Setters copy their text (callers
// never pass null); getters answer the record's own text, valid until the field changes
// or the record is released. Records are made on the thread that parsed the message and
// then read by one thread at a time; nothing in them is locked.
#pragma once

#include "messaging/content/public/INotifyContentData.h"

namespace rcs::msg {

class OutboundIMMessageData;

// "notify/EndpointRegister" (record class EndpointRegisterData).
class IRcsEndpointRegisterNotifyData : public INotifyContentData {
 public:
  virtual void SetClientType(const char* value) = 0;
  virtual const char* GetClientType() = 0;
  virtual void SetClientVersion(const char* value) = 0;
  virtual const char* GetClientVersion() = 0;
  virtual void SetPublicIp(const char* value) = 0;
  virtual const char* GetPublicIp() = 0;
  virtual void SetLoginTime(const char* value) = 0;
  virtual const char* GetLoginTime() = 0;
  virtual void SetLoginPlace(const char* value) = 0;
  virtual const char* GetLoginPlace() = 0;
  virtual void SetDeviceCaps(const char* value) = 0;
  virtual const char* GetDeviceCaps() = 0;
  virtual void SetDeviceCapsex(const char* value) = 0;
  virtual const char* GetDeviceCapsex() = 0;
};

// "notify/Unregister" (record class UnregisterData).
class IRcsUnRegisterNotifyData : public INotifyContentData {
 public:
  virtual void SetType(const char* value) = 0;
  virtual const char* GetType() = 0;
  virtual void SetClientType(const char* value) = 0;
  virtual const char* GetClientType() = 0;
  virtual void SetClientVersion(const char* value) = 0;
  virtual const char* GetClientVersion() = 0;
  virtual void SetClientModel(const char* value) = 0;
  virtual const char* GetClientModel() = 0;
  virtual void SetReason(const char* value) = 0;
  virtual const char* GetReason() = 0;
  virtual void SetLink(const char* value) = 0;
  virtual const char* GetLink() = 0;
};

// "notify/SubscribeService".
class IRcsSubscribeServiceData : public INotifyContentData {
 public:
  virtual void SetStatusCode(const char* value) = 0;
  virtual const char* GetStatusCode() = 0;
  virtual void SetType(const char* value) = 0;
  virtual const char* GetType() = 0;
  virtual void SetVersion(const char* value) = 0;
  virtual const char* GetVersion() = 0;
  virtual void SetEvent(const char* value) = 0;
  virtual const char* GetEvent() = 0;
  virtual void SetServiceId(const char* value) = 0;
  virtual const char* GetServiceId() = 0;
};

// "notify/VipStatusChanged".
class IRcsVipStatusChangedData : public INotifyContentData {
 public:
  virtual void SetUserId(const char* value) = 0;
  virtual const char* GetUserId() = 0;
  virtual void SetMobileNo(const char* value) = 0;
  virtual const char* GetMobileNo() = 0;
  virtual void SetServId(const char* value) = 0;
  virtual const char* GetServId() = 0;
  virtual void SetLevel(const char* value) = 0;
  virtual const char* GetLevel() = 0;
};

// The instant message of a new e-mail; owned by its e-mail record.
class IRCSOutboundIMMessageData : public INotifyContentData {
 public:
  virtual void SetImFormat(const char* value) = 0;
  virtual const char* GetImFormat() = 0;
  virtual void SetContentType(const char* value) = 0;
  virtual const char* GetContentType() = 0;
  virtual void SetShortMessageSupported(const char* value) = 0;
  virtual const char* GetShortMessageSupported() = 0;
  virtual void SetStoreSupported(const char* value) = 0;
  virtual const char* GetStoreSupported() = 0;
  virtual void SetReceiptRequest(const char* value) = 0;
  virtual const char* GetReceiptRequest() = 0;
  virtual void SetBodyText(const char* value) = 0;
  virtual const char* GetBodyText() = 0;
};

// "email/NewEmailNotify" (record class PostrelMsgNotifyData).
class IRcsPostrelMsgNotifyData : public INotifyContentData {
 public:
  virtual void SetAddress(const char* value) = 0;
  virtual const char* GetAddress() = 0;
  virtual void SetDestAddress(const char* value) = 0;
  virtual const char* GetDestAddress() = 0;
  virtual void SetSenderAddress(const char* value) = 0;
  virtual const char* GetSenderAddress() = 0;
  // Takes over `message` (releasing one held before); null leaves the record without one.
  virtual void SetOutboundIMMessage(OutboundIMMessageData* message) = 0;
  // The instant message, borrowed from the record, or null.
  virtual IRCSOutboundIMMessageData* GetOutboundIMMessage() = 0;
  virtual void SetClientCorrelator(const char* value) = 0;
  virtual const char* GetClientCorrelator() = 0;
  virtual void SetResourceUrl(const char* value) = 0;
  virtual const char* GetResourceUrl() = 0;
  virtual void SetXmllns(const char* value) = 0;
  virtual const char* GetXmllns() = 0;
};

}  // namespace rcs::msg
