// The parser singletons the factory table refers to: each accessor answers its
// class's one instance, created on first use (thread-safe) and destroyed at unload.
#pragma once

#include "messaging/content/public/IContentBufferParser.h"

namespace rcs::msg {

// These accessors give the factory table one uniform signature for every kind of content, so it
// can refer to a parser without knowing its class. The result is shared and callers must not
// delete it. Two accessors may answer the same object, as those defined in PendingParsers.cpp do,
// so a parser's address does not identify the kind of content.
IContentBufferParser* InviteBuddyParserInstance();
IContentBufferParser* PermissionRequestParserInstance();
IContentBufferParser* PermissionResponseParserInstance();
IContentBufferParser* ContactListInfoChangedParserInstance();
IContentBufferParser* ContactGroupInfoChangedParserInstance();
IContentBufferParser* SubscribeServiceParserInstance();
IContentBufferParser* BecomeBuddyNotifyParserInstance();
IContentBufferParser* BlackListChangeParserInstance();
IContentBufferParser* HandleAddressBookParserInstance();
IContentBufferParser* ToCloudFinishNotifyParserInstance();
IContentBufferParser* ToOverrideFinishedNotifyParserInstance();
IContentBufferParser* ToMergeFinishedNotifyParserInstance();
// From here to SendSmsMdnDataParserInstance the accessors have no placeholder in
// PendingParsers.cpp.
IContentBufferParser* ChatMsgTextHtmlFragmentParserInstance();
IContentBufferParser* ChatMsgTextPlainParserInstance();
IContentBufferParser* ChatMsgTextVcardParserInstance();
IContentBufferParser* ChatMsgImageParserInstance();
IContentBufferParser* ChatMsgAudioParserInstance();
IContentBufferParser* ChatMsgVideoParserInstance();
IContentBufferParser* ChatMsgLocationParserInstance();
IContentBufferParser* ChatMsgVemotionParserInstance();
IContentBufferParser* ChatMsgFileParserInstance();
IContentBufferParser* ChatMsgSetFileDownloadedParserInstance();
IContentBufferParser* ChatMsgCardParserInstance();
IContentBufferParser* ChatMsgRedbagParserInstance();
IContentBufferParser* ChatMsgReplyableParserInstance();
IContentBufferParser* ChatMsgReplyParserInstance();
IContentBufferParser* ChatMsgRecallParserInstance();
IContentBufferParser* ChatMsgDisplayedStatusParserInstance();
IContentBufferParser* ChatMsgRevokeParserInstance();
IContentBufferParser* SendSmsMdnDataParserInstance();
IContentBufferParser* CirclesNotifyParserInstance();
IContentBufferParser* PostrelMsgNotifyParserInstance();
// The plain invite belongs with the call notifications; GroupInviteNotifyParserInstance and
// HandleInviteNotifyParserInstance are separate accessors, so take care which one a table entry
// names.
IContentBufferParser* InviteNotifyParserInstance();
IContentBufferParser* RingingNotifyParserInstance();
IContentBufferParser* AcceptNotifyParserInstance();
IContentBufferParser* ByeNotifyParserInstance();
IContentBufferParser* SdpChangeParserInstance();
IContentBufferParser* RoomInviteParserInstance();
IContentBufferParser* ByeRoomParserInstance();
IContentBufferParser* VideoConferenceNotifyParserInstance();
// The group accessors below pair with the record classes in GroupNotifyRecords.h, apart from the
// two join-request ones and HandleInviteNotifyParserInstance, which have no record class there.
IContentBufferParser* GroupChangeAdminNotifyParserInstance();
IContentBufferParser* GroupDismissNotifyParserInstance();
IContentBufferParser* GroupInfoChangedNotifyParserInstance();
IContentBufferParser* GroupInviteNotifyParserInstance();
IContentBufferParser* GroupListChangedNotifyParserInstance();
IContentBufferParser* GroupMemberChangedNotifyParserInstance();
IContentBufferParser* GroupMemberNickNameNotifyParserInstance();
IContentBufferParser* ApplyJoinGroupNotifyParserInstance();
IContentBufferParser* ApproveJoinGroupNotifyParserInstance();
IContentBufferParser* GroupBulletinNotifyParserInstance();
IContentBufferParser* GroupValidTypeNotifyParserInstance();
IContentBufferParser* GroupMsgReceivePolicyNotifyParserInstance();
IContentBufferParser* HandleInviteNotifyParserInstance();
// Pairs with MemberChangeNotifyBatchData, the record that holds several members;
// GroupMemberChangedNotifyParserInstance is the one for a single member.
IContentBufferParser* MemberChangeNotifyBatchParserInstance();
IContentBufferParser* GroupReplyableNotifyParserInstance();
IContentBufferParser* UnRegisterParserInstance();
IContentBufferParser* EndpointRegisterParserInstance();
IContentBufferParser* ConfigUpdatedNotifyParserInstance();
IContentBufferParser* VipStatusChangedParserInstance();
// Also without a placeholder in PendingParsers.cpp, unlike its neighbours on either side.
IContentBufferParser* ScheduleMsgNotifyParserInstance();
IContentBufferParser* CommontemplateParserInstance();

}  // namespace rcs::msg
