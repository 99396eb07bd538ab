// The records of the group notifications: administrator changed, group dismissed, its
// information, bulletin, join-validation type or receiving policy changed, an
// invitation, the user's group list changed, members changed (one or a batch), a
// member's nickname changed, and a reply to a replyable group message.
//
// Every text is UTF-8 and empty when the notification left it out. Numbers travel as
// their signed decimal text and read "0" when absent. Setters copy their text (callers
// never pass null); getters answer the record's own text, valid until the field changes
// or the record is released. Records are made on the thread that parsed the message and
// then read by one thread at a time; nothing in them is locked.
#pragma once

#include "messaging/content/public/INotifyContentData.h"

namespace rcs::msg {

class MemberChangeNotifyBatchItem;

// "notify/GroupChangeAdminNotify".
class IRcsGroupChangeAdminNotifyData : public INotifyContentData {
 public:
  virtual void SetGroupUri(const char* value) = 0;
  virtual const char* GetGroupUri() = 0;
  virtual void SetOldAdmin(const char* value) = 0;
  virtual const char* GetOldAdmin() = 0;
  virtual void SetNewAdmin(const char* value) = 0;
  virtual const char* GetNewAdmin() = 0;
  virtual void SetCurrentVersion(const char* value) = 0;
  virtual const char* GetCurrentVersion() = 0;
  virtual void SetOldAdminName(const char* value) = 0;
  virtual const char* GetOldAdminName() = 0;
  virtual void SetNewAdminName(const char* value) = 0;
  virtual const char* GetNewAdminName() = 0;
};

// "notify/GroupDismissNotify". The spare text is never filled by a notification.
class IRcsGroupDismissNotifyData : public INotifyContentData {
 public:
  virtual void SetGroupUri(const char* value) = 0;
  virtual const char* GetGroupUri() = 0;
  virtual void SetReferBy(const char* value) = 0;
  virtual const char* GetReferBy() = 0;
  virtual void SetSpare(const char* value) = 0;
  virtual const char* GetSpare() = 0;
  virtual void SetReferByName(const char* value) = 0;
  virtual const char* GetReferByName() = 0;
  virtual void SetSubject(const char* value) = 0;
  virtual const char* GetSubject() = 0;
  virtual void SetOpType(const char* value) = 0;
  virtual const char* GetOpType() = 0;
};

// "notify/GroupInfoNotify" (record class GroupInfoChangedNotify).
class IRcsGroupInfoChangedNotifyData : public INotifyContentData {
 public:
  virtual void SetGroupUri(const char* value) = 0;
  virtual const char* GetGroupUri() = 0;
  virtual void SetSubject(const char* value) = 0;
  virtual const char* GetSubject() = 0;
  virtual void SetReferBy(const char* value) = 0;
  virtual const char* GetReferBy() = 0;
  virtual void SetCurrentVersion(const char* value) = 0;
  virtual const char* GetCurrentVersion() = 0;
  virtual void SetReferByName(const char* value) = 0;
  virtual const char* GetReferByName() = 0;
  virtual void SetEpId(const char* value) = 0;
  virtual const char* GetEpId() = 0;
};

// "notify/GroupInviteNotify".
class IRcsGroupInviteNotifyData : public INotifyContentData {
 public:
  virtual void SetGroupUri(const char* value) = 0;
  virtual const char* GetGroupUri() = 0;
  virtual void SetSubject(const char* value) = 0;
  virtual const char* GetSubject() = 0;
  virtual void SetReferBy(const char* value) = 0;
  virtual const char* GetReferBy() = 0;
  virtual void SetReferTo(const char* value) = 0;
  virtual const char* GetReferTo() = 0;
  virtual void SetReferByName(const char* value) = 0;
  virtual const char* GetReferByName() = 0;
  virtual void SetReferToName(const char* value) = 0;
  virtual const char* GetReferToName() = 0;
  virtual void SetReason(const char* value) = 0;
  virtual const char* GetReason() = 0;
  virtual void SetIdentity(const char* value) = 0;
  virtual const char* GetIdentity() = 0;
};

// "notify/GroupListNotify".
class IRcsGroupListChangedNotifyData : public INotifyContentData {
 public:
  virtual void SetVersion(const char* value) = 0;
  virtual const char* GetVersion() = 0;
  virtual void SetOperateType(const char* value) = 0;
  virtual const char* GetOperateType() = 0;
  virtual void SetGroupUri(const char* value) = 0;
  virtual const char* GetGroupUri() = 0;
  virtual void SetSubject(const char* value) = 0;
  virtual const char* GetSubject() = 0;
  virtual void SetReferBy(const char* value) = 0;
  virtual const char* GetReferBy() = 0;
  virtual void SetReferByName(const char* value) = 0;
  virtual const char* GetReferByName() = 0;
  virtual void SetEpId(const char* value) = 0;
  virtual const char* GetEpId() = 0;
  virtual void SetOption(const char* value) = 0;
  virtual const char* GetOption() = 0;
};

// "notify/GroupMemberChangeNotify" (record class GroupMemberChangedNotify).
class IRcsGroupMemberChangedNotifyData : public INotifyContentData {
 public:
  virtual void SetGroupUri(const char* value) = 0;
  virtual const char* GetGroupUri() = 0;
  virtual void SetStatus(const char* value) = 0;
  virtual const char* GetStatus() = 0;
  virtual void SetChangeMember(const char* value) = 0;
  virtual const char* GetChangeMember() = 0;
  virtual void SetCurrentVersion(const char* value) = 0;
  virtual const char* GetCurrentVersion() = 0;
  virtual void SetSubject(const char* value) = 0;
  virtual const char* GetSubject() = 0;
  virtual void SetChangeMemberNickName(const char* value) = 0;
  virtual const char* GetChangeMemberNickName() = 0;
  virtual void SetReferBy(const char* value) = 0;
  virtual const char* GetReferBy() = 0;
  virtual void SetReferByName(const char* value) = 0;
  virtual const char* GetReferByName() = 0;
  virtual void SetAddGroupTime(const char* value) = 0;
  virtual const char* GetAddGroupTime() = 0;
  virtual void SetOption(const char* value) = 0;
  virtual const char* GetOption() = 0;
};

// "notify/GroupMemberNickNameNotify".
class IRcsGroupMemberNickNameNotifyData : public INotifyContentData {
 public:
  virtual void SetGroupUri(const char* value) = 0;
  virtual const char* GetGroupUri() = 0;
  virtual void SetMemberMobile(const char* value) = 0;
  virtual const char* GetMemberMobile() = 0;
  virtual void SetNickName(const char* value) = 0;
  virtual const char* GetNickName() = 0;
  virtual void SetCurrentVersion(const char* value) = 0;
  virtual const char* GetCurrentVersion() = 0;
};

// "notify/GroupBulletinNotify".
class IRcsGroupBulletinNotifyData : public INotifyContentData {
 public:
  virtual void SetGroupUri(const char* value) = 0;
  virtual const char* GetGroupUri() = 0;
  virtual void SetBulletin(const char* value) = 0;
  virtual const char* GetBulletin() = 0;
  virtual void SetReferBy(const char* value) = 0;
  virtual const char* GetReferBy() = 0;
  virtual void SetCurrentVersion(const char* value) = 0;
  virtual const char* GetCurrentVersion() = 0;
  virtual void SetReferByName(const char* value) = 0;
  virtual const char* GetReferByName() = 0;
  virtual void SetEpId(const char* value) = 0;
  virtual const char* GetEpId() = 0;
};

// "notify/GroupValidTypeNotify".
class IRcsGroupValidTypeNotifyData : public INotifyContentData {
 public:
  virtual void SetGroupUri(const char* value) = 0;
  virtual const char* GetGroupUri() = 0;
  virtual void SetValidType(const char* value) = 0;
  virtual const char* GetValidType() = 0;
  virtual void SetReferBy(const char* value) = 0;
  virtual const char* GetReferBy() = 0;
  virtual void SetCurrentVersion(const char* value) = 0;
  virtual const char* GetCurrentVersion() = 0;
  virtual void SetReferByName(const char* value) = 0;
  virtual const char* GetReferByName() = 0;
  virtual void SetEpId(const char* value) = 0;
  virtual const char* GetEpId() = 0;
};

// "notify/GroupMsgReceivePolicyNotify".
class IRcsGroupMsgReceivePolicyNotifyData : public INotifyContentData {
 public:
  virtual void SetGroupUri(const char* value) = 0;
  virtual const char* GetGroupUri() = 0;
  virtual void SetReceivePolicy(const char* value) = 0;
  virtual const char* GetReceivePolicy() = 0;
  virtual void SetReferBy(const char* value) = 0;
  virtual const char* GetReferBy() = 0;
  virtual void SetReferByName(const char* value) = 0;
  virtual const char* GetReferByName() = 0;
  virtual void SetEpId(const char* value) = 0;
  virtual const char* GetEpId() = 0;
};

// One member of a batch of member changes; owned by its batch.
class IRcsMemberChangeNotifyBatchItem : public INotifyContentData {
 public:
  virtual void SetChangeMember(const char* value) = 0;
  virtual const char* GetChangeMember() = 0;
  virtual void SetChangeMemberNickName(const char* value) = 0;
  virtual const char* GetChangeMemberNickName() = 0;
  virtual void SetAddGroupTime(const char* value) = 0;
  virtual const char* GetAddGroupTime() = 0;
};

// "notify/MemberChangeNotifyBatch": members in wire order. The record owns its members
// and releases them with itself.
class IRcsMemberChangeNotifyBatchData : public INotifyContentData {
 public:
  virtual void SetGroupUri(const char* value) = 0;
  virtual const char* GetGroupUri() = 0;
  virtual void SetSubject(const char* value) = 0;
  virtual const char* GetSubject() = 0;
  virtual void SetCurrentVersion(const char* value) = 0;
  virtual const char* GetCurrentVersion() = 0;
  virtual int GetCount() = 0;
  // The member at `index`, borrowed from the record; null outside 0 to count - 1.
  virtual IRcsMemberChangeNotifyBatchItem* GetItem(int index) = 0;
  // Appends the member and takes it over; a null member is ignored.
  virtual void AddItem(MemberChangeNotifyBatchItem* item) = 0;
  virtual void SetReferBy(const char* value) = 0;
  virtual const char* GetReferBy() = 0;
  virtual void SetReferByName(const char* value) = 0;
  virtual const char* GetReferByName() = 0;
  virtual void SetStatus(const char* value) = 0;
  virtual const char* GetStatus() = 0;
  virtual void SetOption(const char* value) = 0;
  virtual const char* GetOption() = 0;
};

// "notify/ReplyableNotify": a reply to a replyable group message.
class IRcsGroupReplyableNotifyData : public INotifyContentData {
 public:
  virtual void SetType(const char* value) = 0;
  virtual const char* GetType() = 0;
  virtual void SetTitle(const char* value) = 0;
  virtual const char* GetTitle() = 0;
  virtual void SetAuthorName(const char* value) = 0;
  virtual const char* GetAuthorName() = 0;
  virtual void SetAuthorUri(const char* value) = 0;
  virtual const char* GetAuthorUri() = 0;
  virtual void SetReplierName(const char* value) = 0;
  virtual const char* GetReplierName() = 0;
  virtual void SetReplierUri(const char* value) = 0;
  virtual const char* GetReplierUri() = 0;
  virtual void SetReplyText(const char* value) = 0;
  virtual const char* GetReplyText() = 0;
  virtual void SetMediaUuid(const char* value) = 0;
  virtual const char* GetMediaUuid() = 0;
  virtual void SetLink(const char* value) = 0;
  virtual const char* GetLink() = 0;
};

}  // namespace rcs::msg
