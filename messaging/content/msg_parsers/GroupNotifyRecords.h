// The record classes of the group notifications.
#pragma once

#include <string>
#include <vector>

#include "NotifyFields.h"
#include "messaging/content/public/IRcsGroupNotifyData.h"

namespace rcs::msg {

// The records here keep the texts of group notifications and serve them through the setters and
// getters of their interfaces. A field that was never set reads back as an empty text, not as
// null, so a reader cannot tell an absent field from an empty one. A getter's pointer leads into
// the record itself and holds until that field is set again or the record is destroyed.
// MemberChangeNotifyBatchData also owns child items, which it releases in its destructor.
class GroupChangeAdminNotifyData final : public IRcsGroupChangeAdminNotifyData {
 public:
  // Each of these lines expands to a Set/Get pair marked override, so the first argument must
  // match a name the interface declares; a misspelt one fails to compile instead of adding a stray
  // method.
  KEL_RECORD_TEXT(GroupUri, groupUri_)
  KEL_RECORD_TEXT(OldAdmin, oldAdmin_)
  KEL_RECORD_TEXT(NewAdmin, newAdmin_)
  KEL_RECORD_TEXT(CurrentVersion, currentVersion_)
  KEL_RECORD_TEXT(OldAdminName, oldAdminName_)
  KEL_RECORD_TEXT(NewAdminName, newAdminName_)

 private:
  std::string groupUri_;
  std::string oldAdmin_;
  std::string newAdmin_;
  std::string currentVersion_;
  std::string oldAdminName_;
  std::string newAdminName_;
};

// Keeps no version text, unlike GroupChangeAdminNotifyData, so code that handles both kinds cannot
// expect one here.
class GroupDismissNotifyData final : public IRcsGroupDismissNotifyData {
 public:
  KEL_RECORD_TEXT(GroupUri, groupUri_)
  KEL_RECORD_TEXT(ReferBy, referBy_)
  KEL_RECORD_TEXT(Spare, spare_)
  KEL_RECORD_TEXT(ReferByName, referByName_)
  KEL_RECORD_TEXT(Subject, subject_)
  KEL_RECORD_TEXT(OpType, opType_)

 private:
  std::string groupUri_;
  std::string referBy_;
  std::string spare_;
  std::string referByName_;
  std::string subject_;
  // Kept as text like the other fields; the record neither converts nor checks it, so a reader has
  // to cope with an empty or unexpected value.
  std::string opType_;
};

// Differs from GroupBulletinNotifyData and GroupValidTypeNotifyData in one field only: the subject
// stands where those keep the bulletin or the valid type.
class GroupInfoChangedNotify final : public IRcsGroupInfoChangedNotifyData {
 public:
  KEL_RECORD_TEXT(GroupUri, groupUri_)
  KEL_RECORD_TEXT(Subject, subject_)
  KEL_RECORD_TEXT(ReferBy, referBy_)
  KEL_RECORD_TEXT(CurrentVersion, currentVersion_)
  KEL_RECORD_TEXT(ReferByName, referByName_)
  KEL_RECORD_TEXT(EpId, epId_)

 private:
  std::string groupUri_;
  std::string subject_;
  std::string referBy_;
  std::string currentVersion_;
  std::string referByName_;
  std::string epId_;
};

// Both sides of the invitation are kept, each as an address with a separate name. Nothing ties the
// two together, so a name can be empty while its address is set.
class GroupInviteNotifyData final : public IRcsGroupInviteNotifyData {
 public:
  KEL_RECORD_TEXT(GroupUri, groupUri_)
  KEL_RECORD_TEXT(Subject, subject_)
  KEL_RECORD_TEXT(ReferBy, referBy_)
  KEL_RECORD_TEXT(ReferTo, referTo_)
  KEL_RECORD_TEXT(ReferByName, referByName_)
  KEL_RECORD_TEXT(ReferToName, referToName_)
  KEL_RECORD_TEXT(Reason, reason_)
  KEL_RECORD_TEXT(Identity, identity_)

 private:
  std::string groupUri_;
  std::string subject_;
  std::string referBy_;
  std::string referTo_;
  std::string referByName_;
  std::string referToName_;
  std::string reason_;
  std::string identity_;
};

// The version is reached through GetVersion here, not through GetCurrentVersion as in the records
// that have a current version.
class GroupListChangedNotifyData final : public IRcsGroupListChangedNotifyData {
 public:
  KEL_RECORD_TEXT(Version, version_)
  KEL_RECORD_TEXT(OperateType, operateType_)
  KEL_RECORD_TEXT(GroupUri, groupUri_)
  KEL_RECORD_TEXT(Subject, subject_)
  KEL_RECORD_TEXT(ReferBy, referBy_)
  KEL_RECORD_TEXT(ReferByName, referByName_)
  KEL_RECORD_TEXT(EpId, epId_)
  KEL_RECORD_TEXT(Option, option_)

 private:
  std::string version_;
  std::string operateType_;
  std::string groupUri_;
  std::string subject_;
  std::string referBy_;
  std::string referByName_;
  std::string epId_;
  std::string option_;
};

// Describes the change of a single member. The same ten texts appear in the batch form, split into
// seven on MemberChangeNotifyBatchData and three on each MemberChangeNotifyBatchItem, so a field
// added here may be needed there too.
class GroupMemberChangedNotify final : public IRcsGroupMemberChangedNotifyData {
 public:
  KEL_RECORD_TEXT(GroupUri, groupUri_)
  KEL_RECORD_TEXT(Status, status_)
  KEL_RECORD_TEXT(ChangeMember, changeMember_)
  KEL_RECORD_TEXT(CurrentVersion, currentVersion_)
  KEL_RECORD_TEXT(Subject, subject_)
  KEL_RECORD_TEXT(ChangeMemberNickName, changeMemberNickName_)
  KEL_RECORD_TEXT(ReferBy, referBy_)
  KEL_RECORD_TEXT(ReferByName, referByName_)
  KEL_RECORD_TEXT(AddGroupTime, addGroupTime_)
  KEL_RECORD_TEXT(Option, option_)

 private:
  std::string groupUri_;
  std::string status_;
  std::string changeMember_;
  std::string currentVersion_;
  std::string subject_;
  std::string changeMemberNickName_;
  std::string referBy_;
  std::string referByName_;
  std::string addGroupTime_;
  std::string option_;
};

// Names the member by memberMobile_, where the member change records use changeMember_; there is
// no field for who made the change.
class GroupMemberNickNameNotifyData final : public IRcsGroupMemberNickNameNotifyData {
 public:
  KEL_RECORD_TEXT(GroupUri, groupUri_)
  KEL_RECORD_TEXT(MemberMobile, memberMobile_)
  KEL_RECORD_TEXT(NickName, nickName_)
  KEL_RECORD_TEXT(CurrentVersion, currentVersion_)

 private:
  std::string groupUri_;
  std::string memberMobile_;
  std::string nickName_;
  std::string currentVersion_;
};

class GroupBulletinNotifyData final : public IRcsGroupBulletinNotifyData {
 public:
  KEL_RECORD_TEXT(GroupUri, groupUri_)
  KEL_RECORD_TEXT(Bulletin, bulletin_)
  KEL_RECORD_TEXT(ReferBy, referBy_)
  KEL_RECORD_TEXT(CurrentVersion, currentVersion_)
  KEL_RECORD_TEXT(ReferByName, referByName_)
  KEL_RECORD_TEXT(EpId, epId_)

 private:
  std::string groupUri_;
  std::string bulletin_;
  std::string referBy_;
  std::string currentVersion_;
  std::string referByName_;
  std::string epId_;
};

class GroupValidTypeNotifyData final : public IRcsGroupValidTypeNotifyData {
 public:
  KEL_RECORD_TEXT(GroupUri, groupUri_)
  KEL_RECORD_TEXT(ValidType, validType_)
  KEL_RECORD_TEXT(ReferBy, referBy_)
  KEL_RECORD_TEXT(CurrentVersion, currentVersion_)
  KEL_RECORD_TEXT(ReferByName, referByName_)
  KEL_RECORD_TEXT(EpId, epId_)

 private:
  std::string groupUri_;
  std::string validType_;
  std::string referBy_;
  std::string currentVersion_;
  std::string referByName_;
  std::string epId_;
};

// Has the fields of GroupValidTypeNotifyData with the policy in place of the valid type, but
// without a current version.
class GroupMsgReceivePolicyNotifyData final : public IRcsGroupMsgReceivePolicyNotifyData {
 public:
  KEL_RECORD_TEXT(GroupUri, groupUri_)
  KEL_RECORD_TEXT(ReceivePolicy, receivePolicy_)
  KEL_RECORD_TEXT(ReferBy, referBy_)
  KEL_RECORD_TEXT(ReferByName, referByName_)
  KEL_RECORD_TEXT(EpId, epId_)

 private:
  std::string groupUri_;
  std::string receivePolicy_;
  std::string referBy_;
  std::string referByName_;
  std::string epId_;
};

// Holds only what differs from member to member; the group, the status and the referrer are read
// from the batch that owns the item.
class MemberChangeNotifyBatchItem final : public IRcsMemberChangeNotifyBatchItem {
 public:
  KEL_RECORD_TEXT(ChangeMember, changeMember_)
  KEL_RECORD_TEXT(ChangeMemberNickName, changeMemberNickName_)
  KEL_RECORD_TEXT(AddGroupTime, addGroupTime_)

 private:
  std::string changeMember_;
  std::string changeMemberNickName_;
  std::string addGroupTime_;
};

// One change that covers several members: the texts here apply to every item, so a batch of three
// members has one status and one option for all three. The items are held by raw pointer and
// belong to the batch from AddItem on.
class MemberChangeNotifyBatchData final : public IRcsMemberChangeNotifyBatchData {
 public:
  // Has to be spelled out, because declaring the copy constructor below suppresses the implicit
  // default constructor.
  MemberChangeNotifyBatchData() = default;
  // A copy would hold the same item pointers, and both destructors would then release each item.
  MemberChangeNotifyBatchData(const MemberChangeNotifyBatchData&) = delete;
  MemberChangeNotifyBatchData& operator=(const MemberChangeNotifyBatchData&) = delete;
  ~MemberChangeNotifyBatchData() override {
    // Gives one Release for each stored pointer, so an item must be added once only and not
    // released by whoever added it.
    for (MemberChangeNotifyBatchItem* item : items_)
      item->Release();
  }

  KEL_RECORD_TEXT(GroupUri, groupUri_)
  KEL_RECORD_TEXT(Subject, subject_)
  KEL_RECORD_TEXT(CurrentVersion, currentVersion_)
  int GetCount() override { return static_cast<int>(items_.size()); }
  // Lends the item without passing ownership; the pointer must not be used after the batch is
  // gone. With two items, indexes 0 and 1 answer an item, while -1 and 2 answer null. The sign is
  // tested before the cast, which would turn -1 into a huge index.
  IRcsMemberChangeNotifyBatchItem* GetItem(int index) override {
    return index >= 0 && index < GetCount() ? items_[static_cast<size_t>(index)] : nullptr;
  }
  // Takes over the caller's reference. A null item is dropped without notice, so the destructor
  // and the readers of GetItem never meet a null entry inside the range.
  void AddItem(MemberChangeNotifyBatchItem* item) override {
    if (item)
      items_.push_back(item);
  }
  KEL_RECORD_TEXT(ReferBy, referBy_)
  KEL_RECORD_TEXT(ReferByName, referByName_)
  KEL_RECORD_TEXT(Status, status_)
  KEL_RECORD_TEXT(Option, option_)

 private:
  std::string groupUri_;
  std::string subject_;
  std::string currentVersion_;
  std::string referBy_;
  std::string referByName_;
  std::string status_;
  std::string option_;
  std::vector<MemberChangeNotifyBatchItem*> items_;  // owned
};

// Has no group address among its fields, unlike the other notification records here; author and
// replier are each kept as a name and an address.
class GroupReplyableNotifyData final : public IRcsGroupReplyableNotifyData {
 public:
  KEL_RECORD_TEXT(Type, type_)
  KEL_RECORD_TEXT(Title, title_)
  KEL_RECORD_TEXT(AuthorName, authorName_)
  KEL_RECORD_TEXT(AuthorUri, authorUri_)
  KEL_RECORD_TEXT(ReplierName, replierName_)
  KEL_RECORD_TEXT(ReplierUri, replierUri_)
  KEL_RECORD_TEXT(ReplyText, replyText_)
  KEL_RECORD_TEXT(MediaUuid, mediaUuid_)
  KEL_RECORD_TEXT(Link, link_)

 private:
  std::string type_;
  std::string title_;
  std::string authorName_;
  std::string authorUri_;
  std::string replierName_;
  std::string replierUri_;
  std::string replyText_;
  std::string mediaUuid_;
  std::string link_;
};

}  // namespace rcs::msg
