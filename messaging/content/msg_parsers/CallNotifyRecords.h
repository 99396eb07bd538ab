// The record classes of the call and conference notifications.
#pragma once

#include <stdint.h>

#include <string>
#include <utility>
#include <vector>

#include "NotifyFields.h"
#include "messaging/content/public/IRcsCallNotifyData.h"

namespace rcs::msg {

// Filled by InviteNotifyParser. The numbers are 64-bit because telephone numbers can exceed the
// 32-bit range, and they hold no leading zeros or plus sign.
class InviteNotifyData final : public IRcsInviteNotifyData {
 public:
  KEL_RECORD_TEXT(SessionId, sessionId_)
  KEL_RECORD_INT64(OriginatorTel, originatorTel_)
  KEL_RECORD_INT64(ParticipantTel, participantTel_)
  KEL_RECORD_TEXT(OriginatorName, originatorName_)
  KEL_RECORD_TEXT(ParticipantName, participantName_)
  KEL_RECORD_TEXT(ConferenceAddress, conferenceAddress_)
  KEL_RECORD_TEXT(Sdp, sdp_)

 private:
  std::string sessionId_;
  // The initialiser matters: the parser creates the record with a plain new, which would otherwise
  // leave the number undefined until a setter runs.
  int64_t originatorTel_ = 0;
  int64_t participantTel_ = 0;
  std::string originatorName_;
  std::string participantName_;
  std::string conferenceAddress_;
  std::string sdp_;
};

class RingingNotifyData final : public IRcsRingingNotifyData {
 public:
  KEL_RECORD_TEXT(SessionId, sessionId_)
  KEL_RECORD_INT64(ParticipantTel, participantTel_)

 private:
  std::string sessionId_;
  int64_t participantTel_ = 0;
};

class AcceptNotifyData final : public IRcsAcceptNotifyData {
 public:
  KEL_RECORD_TEXT(SessionId, sessionId_)
  KEL_RECORD_INT64(ParticipantTel, participantTel_)
  KEL_RECORD_TEXT(Sdp, sdp_)

 private:
  std::string sessionId_;
  int64_t participantTel_ = 0;
  // Holds the description as received, keys included; code that logs it has to mask it first, as
  // the parser does.
  std::string sdp_;
};

class ByeNotifyData final : public IRcsByeNotifyData {
 public:
  KEL_RECORD_TEXT(SessionId, sessionId_)
  KEL_RECORD_INT64(OfferTel, offerTel_)
  KEL_RECORD_TEXT(Reason, reason_)

 private:
  std::string sessionId_;
  int64_t offerTel_ = 0;
  std::string reason_;
};

// Has no telephone number, so the session id is what ties the new description to a call.
class SdpChangeData final : public IRcsSdpChangeData {
 public:
  KEL_RECORD_TEXT(SessionId, sessionId_)
  KEL_RECORD_TEXT(Sdp, sdp_)

 private:
  std::string sessionId_;
  std::string sdp_;
};

// GetMembers replaces the caller's vector with a copy, so changing that vector does not affect the
// record.
class RoomInviteData final : public IRcsRoomInviteData {
 public:
  KEL_RECORD_TEXT(RoomId, roomId_)
  KEL_RECORD_INT64(InitiatorMobile, initiatorMobile_)
  KEL_RECORD_TEXT(InitiatorName, initiatorName_)
  void GetMembers(std::vector<RoomMember>& out) override { out = members_; }
  // The interface's setter copies. The overload below is not part of the interface, so it is
  // reachable only through this class and picked for a moved list.
  void SetMembers(const std::vector<RoomMember>& in) override { members_ = in; }
  // The parser hands its list over without a copy.
  void SetMembers(std::vector<RoomMember>&& in) { members_ = std::move(in); }

 private:
  std::string roomId_;
  // RoomInviteParser skips the setter when the message has no number, so this 0 is what readers
  // then see.
  int64_t initiatorMobile_ = 0;
  std::string initiatorName_;
  std::vector<RoomMember> members_;
};

class ByeRoomData final : public IRcsByeRoomData {
 public:
  KEL_RECORD_TEXT(RoomId, roomId_)
  KEL_RECORD_INT64(Mobile, mobile_)
  KEL_RECORD_TEXT(Reason, reason_)

 private:
  std::string roomId_;
  // Stays 0 when the message has no number, as ByeRoomParser then leaves the setter out.
  int64_t mobile_ = 0;
  std::string reason_;
};

class VideoConferenceNotifyData final : public IRcsVideoConferenceNotifyData {
 public:
  KEL_RECORD_TEXT(Type, type_)
  KEL_RECORD_TEXT(Content, content_)

 private:
  std::string type_;
  std::string content_;
};

}  // namespace rcs::msg
