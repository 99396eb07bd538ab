// The record classes of the buddy and join-request notifications.
#pragma once

#include <string>
#include <vector>

#include "NotifyFields.h"
#include "messaging/content/public/IRcsBuddyNotifyData.h"

namespace rcs::msg {

// Holds texts only; std::string members start empty, so a field that was not set reads as empty
// and cannot be told from one set to empty.
class BecomeBuddyNotifyData final : public IRcsBecomeBuddyNotifyData {
 public:
  KEL_RECORD_TEXT(ContactId, contactId_)
  KEL_RECORD_TEXT(Nickname, nickname_)

 private:
  std::string contactId_;
  std::string nickname_;
};

class BlackListChangeData final : public IRcsBlackListChangeData {
 public:
  KEL_RECORD_TEXT(BlackListVersion, blackListVersion_)

 private:
  std::string blackListVersion_;
};

// Type and time are kept as plain text like the other fields, so nothing here checks or converts
// them; a caller that needs a number must parse it.
class InvateBuddyData final : public IRcsInviteBuddyData {
 public:
  KEL_RECORD_TEXT(UserId, userId_)
  KEL_RECORD_TEXT(Uri, uri_)
  KEL_RECORD_TEXT(Desc, desc_)
  KEL_RECORD_TEXT(Type, type_)
  KEL_RECORD_TEXT(Time, time_)
  KEL_RECORD_TEXT(BuddyPhraseId, buddyPhraseId_)
  KEL_RECORD_TEXT(BuddyPhrase, buddyPhrase_)

 private:
  std::string userId_;
  std::string uri_;
  std::string desc_;
  std::string type_;
  std::string time_;
  std::string buddyPhraseId_;
  std::string buddyPhrase_;
};

// One entry of the list kept by PermissionData, which calls Release on it when the list is
// destroyed.
class Permission final : public IRcsPermission {
 public:
  KEL_RECORD_TEXT(UserId, userId_)
  KEL_RECORD_TEXT(Permission, permission_)
  KEL_RECORD_TEXT(Ref, ref_)

 private:
  std::string userId_;
  std::string permission_;
  std::string ref_;
};

// Holds Permission entries by raw pointer and owns them from AddItem until its destructor runs.
class PermissionData final : public IRcsPermissionData {
 public:
  // Has to be spelled out, because declaring the copy constructor suppresses the implicit default
  // one.
  PermissionData() = default;
  // A copy would hold the same pointers, and both destructors would then release the same items.
  PermissionData(const PermissionData&) = delete;
  PermissionData& operator=(const PermissionData&) = delete;
  // Gives up each stored pointer once, so a pointer obtained from GetItem must not be used after
  // the record is gone.
  ~PermissionData() override {
    for (Permission* item : items_)
      item->Release();
  }

  int GetCount() override { return static_cast<int>(items_.size()); }
  // Valid indexes run from 0 to GetCount() - 1: with three items, 2 answers the last one, while -1
  // and 3 answer null. The sign is tested before the cast, since -1 as a size_t would be a huge
  // index. The item stays owned by the list.
  IRcsPermission* GetItem(int index) override {
    return index >= 0 && index < GetCount() ? items_[static_cast<size_t>(index)] : nullptr;
  }
  // Takes over the item. Null is dropped here, so the destructor can call Release without a test
  // and a null from GetItem means a bad index. Adding the same pointer twice would release it
  // twice.
  void AddItem(Permission* item) override {
    if (item)
      items_.push_back(item);
  }

 private:
  std::vector<Permission*> items_;  // owned
};

class ApplyJoinGroupNotifyData final : public IRcsApplyJoinGroupNotifyData {
 public:
  KEL_RECORD_TEXT(GroupUri, groupUri_)
  KEL_RECORD_TEXT(CurrentVersion, currentVersion_)
  KEL_RECORD_TEXT(Sponsor, sponsor_)
  KEL_RECORD_TEXT(SponsorName, sponsorName_)
  KEL_RECORD_TEXT(Reason, reason_)
  KEL_RECORD_TEXT(GroupName, groupName_)
  void AddJoinItem(const std::string& applicant, const std::string& applicantName) override {
    // emplace does not overwrite: a name already stored for an applicant stays as it was when the
    // same applicant is added again.
    joinItems_.emplace(applicant, applicantName);
  }
  // Answers the member itself, not a copy; the reference is valid while the record lives and shows
  // items added later.
  const JoinItems& GetJoinItems() override { return joinItems_; }
  KEL_RECORD_TEXT(Option, option_)

 private:
  std::string groupUri_;
  std::string currentVersion_;
  std::string sponsor_;
  std::string sponsorName_;
  std::string reason_;
  std::string groupName_;
  JoinItems joinItems_;
  std::string option_;
};

// Carries an action text in addition to the fields of the join request; the two classes share no
// base for them, so a change to the common fields has to be made in both.
class ApproveJoinGroupNotifyData final : public IRcsApproveJoinGroupNotifyData {
 public:
  KEL_RECORD_TEXT(GroupUri, groupUri_)
  KEL_RECORD_TEXT(Action, action_)
  KEL_RECORD_TEXT(Reason, reason_)
  KEL_RECORD_TEXT(CurrentVersion, currentVersion_)
  KEL_RECORD_TEXT(Sponsor, sponsor_)
  KEL_RECORD_TEXT(SponsorName, sponsorName_)
  KEL_RECORD_TEXT(GroupName, groupName_)
  void AddJoinItem(const std::string& applicant, const std::string& applicantName) override {
    // As in the join request, a second add for one applicant leaves the first name in place.
    joinItems_.emplace(applicant, applicantName);
  }
  const JoinItems& GetJoinItems() override { return joinItems_; }
  KEL_RECORD_TEXT(Option, option_)

 private:
  std::string groupUri_;
  std::string action_;
  std::string reason_;
  std::string currentVersion_;
  std::string sponsor_;
  std::string sponsorName_;
  std::string groupName_;
  JoinItems joinItems_;
  std::string option_;
};

// Has the same fields as ApproveJoinGroupNotifyData except the option text.
class HandleInviteNotifyData final : public IRcsHandleInviteNotifyData {
 public:
  KEL_RECORD_TEXT(GroupUri, groupUri_)
  KEL_RECORD_TEXT(Action, action_)
  KEL_RECORD_TEXT(Reason, reason_)
  KEL_RECORD_TEXT(CurrentVersion, currentVersion_)
  KEL_RECORD_TEXT(Sponsor, sponsor_)
  KEL_RECORD_TEXT(SponsorName, sponsorName_)
  KEL_RECORD_TEXT(GroupName, groupName_)
  void AddJoinItem(const std::string& applicant, const std::string& applicantName) override {
    joinItems_.emplace(applicant, applicantName);
  }
  // The reference points into this record, so a caller that outlives the record has to copy the
  // items.
  const JoinItems& GetJoinItems() override { return joinItems_; }

 private:
  std::string groupUri_;
  std::string action_;
  std::string reason_;
  std::string currentVersion_;
  std::string sponsor_;
  std::string sponsorName_;
  std::string groupName_;
  JoinItems joinItems_;
};

}  // namespace rcs::msg
