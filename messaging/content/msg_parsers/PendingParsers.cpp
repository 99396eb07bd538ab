// Parsers that are not built yet: each answers the placeholder, which finds no record.
#include "ParserInstances.h"

namespace rcs::msg {

// Template, displayed-status, circle, configuration and contact-list notifications.
IContentBufferParser* ContactListInfoChangedParserInstance() {
  // The accessor still needs a definition so that whatever refers to it links. When a real parser
  // brings its own definition, remove this one in the same change, or the linker meets the symbol
  // twice.
  return PendingParserInstance();
}
IContentBufferParser* ContactGroupInfoChangedParserInstance() {
  return PendingParserInstance();
}
IContentBufferParser* CirclesNotifyParserInstance() {
  return PendingParserInstance();
}
IContentBufferParser* ConfigUpdatedNotifyParserInstance() {
  return PendingParserInstance();
}
IContentBufferParser* CommontemplateParserInstance() {
  return PendingParserInstance();
}

// Buddy and join-request notifications.
IContentBufferParser* InviteBuddyParserInstance() {
  // All accessors in this file share the one placeholder, so state added to it would be seen by
  // every kind of content listed here.
  return PendingParserInstance();
}
IContentBufferParser* PermissionRequestParserInstance() {
  return PendingParserInstance();
}
IContentBufferParser* PermissionResponseParserInstance() {
  return PendingParserInstance();
}
IContentBufferParser* BecomeBuddyNotifyParserInstance() {
  return PendingParserInstance();
}
IContentBufferParser* BlackListChangeParserInstance() {
  return PendingParserInstance();
}
IContentBufferParser* ApplyJoinGroupNotifyParserInstance() {
  return PendingParserInstance();
}
IContentBufferParser* ApproveJoinGroupNotifyParserInstance() {
  return PendingParserInstance();
}
// Kept with the buddy and join requests, not with GroupInviteNotifyParserInstance below, although
// both concern invitations.
IContentBufferParser* HandleInviteNotifyParserInstance() {
  return PendingParserInstance();
}

// Group notifications.
IContentBufferParser* GroupChangeAdminNotifyParserInstance() {
  // As long as the placeholder answers, no GroupChangeAdminNotifyData is filled through this
  // accessor; the same holds for the other group accessors below and their record classes.
  return PendingParserInstance();
}
IContentBufferParser* GroupDismissNotifyParserInstance() {
  return PendingParserInstance();
}
IContentBufferParser* GroupInfoChangedNotifyParserInstance() {
  return PendingParserInstance();
}
IContentBufferParser* GroupInviteNotifyParserInstance() {
  return PendingParserInstance();
}
IContentBufferParser* GroupListChangedNotifyParserInstance() {
  return PendingParserInstance();
}
IContentBufferParser* GroupMemberChangedNotifyParserInstance() {
  return PendingParserInstance();
}
IContentBufferParser* GroupMemberNickNameNotifyParserInstance() {
  return PendingParserInstance();
}
IContentBufferParser* GroupBulletinNotifyParserInstance() {
  return PendingParserInstance();
}
IContentBufferParser* GroupValidTypeNotifyParserInstance() {
  return PendingParserInstance();
}
IContentBufferParser* GroupMsgReceivePolicyNotifyParserInstance() {
  return PendingParserInstance();
}
IContentBufferParser* MemberChangeNotifyBatchParserInstance() {
  // A parser that takes this place must hand each item to AddItem once and then leave it alone,
  // because the batch releases it.
  return PendingParserInstance();
}
IContentBufferParser* GroupReplyableNotifyParserInstance() {
  return PendingParserInstance();
}

// Address-book and cloud synchronisation notifications.
IContentBufferParser* HandleAddressBookParserInstance() {
  // The four accessors of this group are independent definitions, so each can be replaced by a
  // real parser without touching the other three.
  return PendingParserInstance();
}
IContentBufferParser* ToCloudFinishNotifyParserInstance() {
  return PendingParserInstance();
}
IContentBufferParser* ToOverrideFinishedNotifyParserInstance() {
  return PendingParserInstance();
}
IContentBufferParser* ToMergeFinishedNotifyParserInstance() {
  return PendingParserInstance();
}

// Call and conference notifications.
IContentBufferParser* InviteNotifyParserInstance() {
  // Only the call invitation is meant here; replacing this definition leaves the group and room
  // invitations on the placeholder.
  return PendingParserInstance();
}
IContentBufferParser* RingingNotifyParserInstance() {
  return PendingParserInstance();
}
IContentBufferParser* AcceptNotifyParserInstance() {
  return PendingParserInstance();
}
IContentBufferParser* ByeNotifyParserInstance() {
  return PendingParserInstance();
}
IContentBufferParser* SdpChangeParserInstance() {
  // Session descriptions can carry media keys, so a parser put here should log them through
  // notify::LoggedSdp and not as they arrive.
  return PendingParserInstance();
}
IContentBufferParser* RoomInviteParserInstance() {
  return PendingParserInstance();
}
IContentBufferParser* ByeRoomParserInstance() {
  return PendingParserInstance();
}
IContentBufferParser* VideoConferenceNotifyParserInstance() {
  return PendingParserInstance();
}

// Endpoint, service, VIP and e-mail notifications.
IContentBufferParser* SubscribeServiceParserInstance() {
  // This last group mixes unrelated kinds of content; they have in common only that they answer
  // the placeholder.
  return PendingParserInstance();
}
IContentBufferParser* PostrelMsgNotifyParserInstance() {
  return PendingParserInstance();
}
IContentBufferParser* UnRegisterParserInstance() {
  return PendingParserInstance();
}
IContentBufferParser* EndpointRegisterParserInstance() {
  return PendingParserInstance();
}
IContentBufferParser* VipStatusChangedParserInstance() {
  return PendingParserInstance();
}

}  // namespace rcs::msg
