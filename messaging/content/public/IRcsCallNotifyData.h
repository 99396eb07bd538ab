// The records of the call and conference notifications: a session invitation, ringing,
// acceptance, hang-up, a changed session description, a room invitation with its
// members, leaving a room, and a video-conference event.
//
// Texts are UTF-8 and empty when the notification left them out; the session
// description (SDP) is kept whole and carried unread. Telephone numbers are signed 64-bit
// and 0 when absent. Text setters copy (callers never pass null); text getters answer the
// record's own text, valid until the field changes or the record is released. Records are
// made on the thread that parsed the message and then read by one thread at a time;
// nothing in them is locked.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "messaging/content/public/INotifyContentData.h"

namespace rcs::msg {

// One member of a room invitation; mobile is greater than 0 in a parsed record, the
// name may be empty.
struct RoomMember {
  int64_t mobile = 0;
  std::string name;
};

// "notify/InviteNotify".
class IRcsInviteNotifyData : public INotifyContentData {
 public:
  virtual void SetSessionId(const char* value) = 0;
  virtual const char* GetSessionId() = 0;
  virtual int64_t GetOriginatorTel() = 0;
  virtual void SetOriginatorTel(int64_t value) = 0;
  virtual int64_t GetParticipantTel() = 0;
  virtual void SetParticipantTel(int64_t value) = 0;
  virtual void SetOriginatorName(const char* value) = 0;
  virtual const char* GetOriginatorName() = 0;
  virtual void SetParticipantName(const char* value) = 0;
  virtual const char* GetParticipantName() = 0;
  virtual void SetConferenceAddress(const char* value) = 0;
  virtual const char* GetConferenceAddress() = 0;
  virtual void SetSdp(const char* value) = 0;
  virtual const char* GetSdp() = 0;
};

// "notify/RingingNotify".
class IRcsRingingNotifyData : public INotifyContentData {
 public:
  virtual void SetSessionId(const char* value) = 0;
  virtual const char* GetSessionId() = 0;
  virtual int64_t GetParticipantTel() = 0;
  virtual void SetParticipantTel(int64_t value) = 0;
};

// "notify/AcceptNotify".
class IRcsAcceptNotifyData : public INotifyContentData {
 public:
  virtual void SetSessionId(const char* value) = 0;
  virtual const char* GetSessionId() = 0;
  virtual int64_t GetParticipantTel() = 0;
  virtual void SetParticipantTel(int64_t value) = 0;
  virtual void SetSdp(const char* value) = 0;
  virtual const char* GetSdp() = 0;
};

// "notify/ByeNotify".
class IRcsByeNotifyData : public INotifyContentData {
 public:
  virtual void SetSessionId(const char* value) = 0;
  virtual const char* GetSessionId() = 0;
  virtual int64_t GetOfferTel() = 0;
  virtual void SetOfferTel(int64_t value) = 0;
  virtual void SetReason(const char* value) = 0;
  virtual const char* GetReason() = 0;
};

// "notify/SdpChangeNotify".
class IRcsSdpChangeData : public INotifyContentData {
 public:
  virtual void SetSessionId(const char* value) = 0;
  virtual const char* GetSessionId() = 0;
  virtual void SetSdp(const char* value) = 0;
  virtual const char* GetSdp() = 0;
};

// "notify/RoomInviteNotify": members in wire order.
class IRcsRoomInviteData : public INotifyContentData {
 public:
  virtual void SetRoomId(const char* value) = 0;
  virtual const char* GetRoomId() = 0;
  virtual int64_t GetInitiatorMobile() = 0;
  virtual void SetInitiatorMobile(int64_t value) = 0;
  virtual void SetInitiatorName(const char* value) = 0;
  virtual const char* GetInitiatorName() = 0;
  // Replaces `out` with copies of the members.
  virtual void GetMembers(std::vector<RoomMember>& out) = 0;
  // Replaces the members with copies of `in`.
  virtual void SetMembers(const std::vector<RoomMember>& in) = 0;
};

// "notify/ByeRoomNotify".
class IRcsByeRoomData : public INotifyContentData {
 public:
  virtual void SetRoomId(const char* value) = 0;
  virtual const char* GetRoomId() = 0;
  virtual int64_t GetMobile() = 0;
  virtual void SetMobile(int64_t value) = 0;
  virtual void SetReason(const char* value) = 0;
  virtual const char* GetReason() = 0;
};

// "notify/VideoConferenceNotify".
class IRcsVideoConferenceNotifyData : public INotifyContentData {
 public:
  virtual void SetType(const char* value) = 0;
  virtual const char* GetType() = 0;
  virtual void SetContent(const char* value) = 0;
  virtual const char* GetContent() = 0;
};

}  // namespace rcs::msg
