// The record classes of the endpoint, service, VIP and e-mail notifications.
#pragma once

#include <string>

#include "NotifyFields.h"
#include "messaging/content/public/IRcsEndpointNotifyData.h"

namespace rcs::msg {

// Keeps the contents of decoded account notifications after the parse has ended: parsers fill the
// records through setters, and later readers use the getters of the public interfaces. Values are
// held as std::string, numbers included, apart from the nested message of PostrelMsgNotifyData.
// The KEL_RECORD_TEXT lines tie a public name to the private string declared further down.
// PostrelMsgNotifyData is the one class that owns another object, so it alone spells out a
// destructor and forbids copying.
class EndpointRegisterData final : public IRcsEndpointRegisterNotifyData {
 public:
  KEL_RECORD_TEXT(ClientType, clientType_)
  KEL_RECORD_TEXT(ClientVersion, clientVersion_)
  KEL_RECORD_TEXT(PublicIp, publicIp_)
  KEL_RECORD_TEXT(LoginTime, loginTime_)
  KEL_RECORD_TEXT(LoginPlace, loginPlace_)
  KEL_RECORD_TEXT(DeviceCaps, deviceCaps_)
  KEL_RECORD_TEXT(DeviceCapsex, deviceCapsex_)

 private:
  std::string clientType_;
  std::string clientVersion_;
  std::string publicIp_;
  std::string loginTime_;
  std::string loginPlace_;
  std::string deviceCaps_;
  std::string deviceCapsex_;
};

// The type is text here although the parser logs it as a number, so code that compares it has to
// compare or convert strings.
class UnregisterData final : public IRcsUnRegisterNotifyData {
 public:
  KEL_RECORD_TEXT(Type, type_)
  KEL_RECORD_TEXT(ClientType, clientType_)
  KEL_RECORD_TEXT(ClientVersion, clientVersion_)
  KEL_RECORD_TEXT(ClientModel, clientModel_)
  KEL_RECORD_TEXT(Reason, reason_)
  KEL_RECORD_TEXT(Link, link_)

 private:
  std::string type_;
  std::string clientType_;
  std::string clientVersion_;
  std::string clientModel_;
  std::string reason_;
  std::string link_;
};

class SubscribeServiceData final : public IRcsSubscribeServiceData {
 public:
  KEL_RECORD_TEXT(StatusCode, statusCode_)
  KEL_RECORD_TEXT(Type, type_)
  KEL_RECORD_TEXT(Version, version_)
  KEL_RECORD_TEXT(Event, event_)
  KEL_RECORD_TEXT(ServiceId, serviceId_)

 private:
  std::string statusCode_;
  std::string type_;
  std::string version_;
  std::string event_;
  std::string serviceId_;
};

class VipStatusChangedData final : public IRcsVipStatusChangedData {
 public:
  KEL_RECORD_TEXT(UserId, userId_)
  KEL_RECORD_TEXT(MobileNo, mobileNo_)
  KEL_RECORD_TEXT(ServId, servId_)
  KEL_RECORD_TEXT(Level, level_)

 private:
  std::string userId_;
  std::string mobileNo_;
  std::string servId_;
  std::string level_;
};

// Must be defined before PostrelMsgNotifyData, whose inline getter converts a pointer to this
// class into an interface pointer, which needs the complete type.
class OutboundIMMessageData final : public IRCSOutboundIMMessageData {
 public:
  KEL_RECORD_TEXT(ImFormat, imFormat_)
  KEL_RECORD_TEXT(ContentType, contentType_)
  KEL_RECORD_TEXT(ShortMessageSupported, shortMessageSupported_)
  KEL_RECORD_TEXT(StoreSupported, storeSupported_)
  KEL_RECORD_TEXT(ReceiptRequest, receiptRequest_)
  KEL_RECORD_TEXT(BodyText, bodyText_)

 private:
  std::string imFormat_;
  std::string contentType_;
  std::string shortMessageSupported_;
  std::string storeSupported_;
  std::string receiptRequest_;
  std::string bodyText_;
};

class PostrelMsgNotifyData final : public IRcsPostrelMsgNotifyData {
 public:
  PostrelMsgNotifyData() = default;
  // A copy would hold the same nested pointer, and both destructors would then release it.
  PostrelMsgNotifyData(const PostrelMsgNotifyData&) = delete;
  PostrelMsgNotifyData& operator=(const PostrelMsgNotifyData&) = delete;
  ~PostrelMsgNotifyData() override { ReleaseContent(outboundIMMessage_); }

  KEL_RECORD_TEXT(Address, address_)
  KEL_RECORD_TEXT(DestAddress, destAddress_)
  KEL_RECORD_TEXT(SenderAddress, senderAddress_)
  void SetOutboundIMMessage(OutboundIMMessageData* message) override {
    // Setting the same pointer again must do nothing: the release below would otherwise free the
    // object that is about to be stored.
    if (message == outboundIMMessage_)
      return;
    // The previous nested record is released before its pointer is overwritten, as no other
    // reference to it is kept here. Passing null as the new message therefore just clears the
    // field.
    ReleaseContent(outboundIMMessage_);
    outboundIMMessage_ = message;
  }
  // The record keeps ownership, so the pointer is good only until the nested message is replaced
  // or the record is destroyed. It is null when no nested message was set.
  IRCSOutboundIMMessageData* GetOutboundIMMessage() override { return outboundIMMessage_; }
  KEL_RECORD_TEXT(ClientCorrelator, clientCorrelator_)
  KEL_RECORD_TEXT(ResourceUrl, resourceUrl_)
  KEL_RECORD_TEXT(Xmllns, xmllns_)

 private:
  std::string address_;
  std::string destAddress_;
  std::string senderAddress_;
  OutboundIMMessageData* outboundIMMessage_ = nullptr;  // owned
  std::string clientCorrelator_;
  std::string resourceUrl_;
  std::string xmllns_;
};

}  // namespace rcs::msg
