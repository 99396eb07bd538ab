// The records of the buddy and join-request notifications: a contact became a buddy,
// the black list changed, a buddy invitation, permission requests and answers, and
// applications to join a group with their approval or the handling of an invitation.
//
// Every text is UTF-8 and empty when the notification left it out. Numbers travel as
// their signed decimal text and read "0" when absent. Setters copy their text (callers
// never pass null); getters answer the record's own text, valid until the field changes
// or the record is released. Records are made on the thread that parsed the message and
// then read by one thread at a time; nothing in them is locked.
#pragma once

#include <map>
#include <string>

#include "messaging/content/public/INotifyContentData.h"

namespace rcs::msg {

class Permission;

// "notify/BecomeBuddyNotify".
class IRcsBecomeBuddyNotifyData : public INotifyContentData {
 public:
  virtual void SetContactId(const char* value) = 0;
  virtual const char* GetContactId() = 0;
  virtual void SetNickname(const char* value) = 0;
  virtual const char* GetNickname() = 0;
};

// "notify/BlackListChange".
class IRcsBlackListChangeData : public INotifyContentData {
 public:
  virtual void SetBlackListVersion(const char* value) = 0;
  virtual const char* GetBlackListVersion() = 0;
};

// "notify/InviteBuddy" (its record class is spelled InvateBuddyData).
class IRcsInviteBuddyData : public INotifyContentData {
 public:
  virtual void SetUserId(const char* value) = 0;
  virtual const char* GetUserId() = 0;
  virtual void SetUri(const char* value) = 0;
  virtual const char* GetUri() = 0;
  virtual void SetDesc(const char* value) = 0;
  virtual const char* GetDesc() = 0;
  virtual void SetType(const char* value) = 0;
  virtual const char* GetType() = 0;
  virtual void SetTime(const char* value) = 0;
  virtual const char* GetTime() = 0;
  virtual void SetBuddyPhraseId(const char* value) = 0;
  virtual const char* GetBuddyPhraseId() = 0;
  virtual void SetBuddyPhrase(const char* value) = 0;
  virtual const char* GetBuddyPhrase() = 0;
};

// One entry of a permission request or answer; owned by its list.
class IRcsPermission : public INotifyContentData {
 public:
  virtual void SetUserId(const char* value) = 0;
  virtual const char* GetUserId() = 0;
  virtual void SetPermission(const char* value) = 0;
  virtual const char* GetPermission() = 0;
  virtual void SetRef(const char* value) = 0;
  virtual const char* GetRef() = 0;
};

// "notify/PermissionRequest" and "notify/PermissionResponse": entries in wire order.
// The record owns its entries and releases them with itself.
class IRcsPermissionData : public INotifyContentData {
 public:
  virtual int GetCount() = 0;
  // The entry at `index`, borrowed from the record; null outside 0 to count - 1.
  virtual IRcsPermission* GetItem(int index) = 0;
  // Appends the entry and takes it over; a null entry is ignored.
  virtual void AddItem(Permission* item) = 0;
};

// The applicants of a join notification: applicant id to display name, in byte order.
using JoinItems = std::map<std::string, std::string>;

// "notify/ApplyJoinGroupNotify".
class IRcsApplyJoinGroupNotifyData : public INotifyContentData {
 public:
  virtual void SetGroupUri(const char* value) = 0;
  virtual const char* GetGroupUri() = 0;
  virtual void SetCurrentVersion(const char* value) = 0;
  virtual const char* GetCurrentVersion() = 0;
  virtual void SetSponsor(const char* value) = 0;
  virtual const char* GetSponsor() = 0;
  virtual void SetSponsorName(const char* value) = 0;
  virtual const char* GetSponsorName() = 0;
  virtual void SetReason(const char* value) = 0;
  virtual const char* GetReason() = 0;
  virtual void SetGroupName(const char* value) = 0;
  virtual const char* GetGroupName() = 0;
  // Adds the applicant unless it is already there (the first name stays).
  virtual void AddJoinItem(const std::string& applicant, const std::string& applicantName) = 0;
  // The record's own applicants, valid while the record lives.
  virtual const JoinItems& GetJoinItems() = 0;
  virtual void SetOption(const char* value) = 0;
  virtual const char* GetOption() = 0;
};

// "notify/ApproveJoinGroupNotify".
class IRcsApproveJoinGroupNotifyData : public INotifyContentData {
 public:
  virtual void SetGroupUri(const char* value) = 0;
  virtual const char* GetGroupUri() = 0;
  virtual void SetAction(const char* value) = 0;
  virtual const char* GetAction() = 0;
  virtual void SetReason(const char* value) = 0;
  virtual const char* GetReason() = 0;
  virtual void SetCurrentVersion(const char* value) = 0;
  virtual const char* GetCurrentVersion() = 0;
  virtual void SetSponsor(const char* value) = 0;
  virtual const char* GetSponsor() = 0;
  virtual void SetSponsorName(const char* value) = 0;
  virtual const char* GetSponsorName() = 0;
  virtual void SetGroupName(const char* value) = 0;
  virtual const char* GetGroupName() = 0;
  // Adds the applicant unless it is already there (the first name stays).
  virtual void AddJoinItem(const std::string& applicant, const std::string& applicantName) = 0;
  // The record's own applicants, valid while the record lives.
  virtual const JoinItems& GetJoinItems() = 0;
  virtual void SetOption(const char* value) = 0;
  virtual const char* GetOption() = 0;
};

// "notify/HandleInviteNotify".
class IRcsHandleInviteNotifyData : public INotifyContentData {
 public:
  virtual void SetGroupUri(const char* value) = 0;
  virtual const char* GetGroupUri() = 0;
  virtual void SetAction(const char* value) = 0;
  virtual const char* GetAction() = 0;
  virtual void SetReason(const char* value) = 0;
  virtual const char* GetReason() = 0;
  virtual void SetCurrentVersion(const char* value) = 0;
  virtual const char* GetCurrentVersion() = 0;
  virtual void SetSponsor(const char* value) = 0;
  virtual const char* GetSponsor() = 0;
  virtual void SetSponsorName(const char* value) = 0;
  virtual const char* GetSponsorName() = 0;
  virtual void SetGroupName(const char* value) = 0;
  virtual const char* GetGroupName() = 0;
  // Adds the applicant unless it is already there (the first name stays).
  virtual void AddJoinItem(const std::string& applicant, const std::string& applicantName) = 0;
  // The record's own applicants, valid while the record lives.
  virtual const JoinItems& GetJoinItems() = 0;
};

}  // namespace rcs::msg
