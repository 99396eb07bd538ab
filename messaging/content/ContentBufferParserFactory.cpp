/*
 * Turns a received content type and its bytes into a notification record by choosing a parser from
 * a fixed table. The constructor asks each table entry for its parser once and keeps the pointers
 * by key. Parse reduces image, video and audio types to one key per family, looks the key up and
 * passes the buffer on; the parser's result goes back to the caller unchanged. A null result can
 * mean a missing type, a type without a parser or bytes the parser could not read, and only the
 * second is logged here.
 */
#include "messaging/content/public/ContentBufferParserFactory.h"

#include <string.h>

#include <string_view>

#include "basekit/Logger.h"
#include "msg_parsers/ParserInstances.h"
#include "toolkit/TextConv.h"

namespace rcs::msg {

namespace {

// The table holds functions instead of parser objects, so it is plain constant data. No parser has
// to exist until the factory's constructor calls its function.
struct KeyedParser {
  const char* key;
  IContentBufferParser* (*instance)();
};

// Every content type the receive side knows, with its parser. Some parsers serve
// two types.
const KeyedParser kParsers[] = {
    {"notify/InviteBuddy", InviteBuddyParserInstance},
    {"notify/PermissionRequest", PermissionRequestParserInstance},
    {"notify/PermissionResponse", PermissionResponseParserInstance},
    {"notify/ContactListInfoChanged", ContactListInfoChangedParserInstance},
    {"notify/ContactGroupInfoChanged", ContactGroupInfoChangedParserInstance},
    {"notify/SubscribeService", SubscribeServiceParserInstance},
    {"notify/BecomeBuddyNotify", BecomeBuddyNotifyParserInstance},
    {"notify/BlackListChange", BlackListChangeParserInstance},
    {"notify/EpidMPOPBack", HandleAddressBookParserInstance},
    {"notify/toCloudFinishNotify", ToCloudFinishNotifyParserInstance},
    {"notify/OverrideFinishedNotify", ToOverrideFinishedNotifyParserInstance},
    {"notify/MergeFinishedNotify", ToMergeFinishedNotifyParserInstance},
    {"text/htmlfragment", ChatMsgTextHtmlFragmentParserInstance},
    {"text/plain", ChatMsgTextPlainParserInstance},
    {"text/mixpictext", ChatMsgTextHtmlFragmentParserInstance},
    {"text/vcard", ChatMsgTextVcardParserInstance},
    {"image/*", ChatMsgImageParserInstance},
    {"audio/*", ChatMsgAudioParserInstance},
    {"video/*", ChatMsgVideoParserInstance},
    {"application/location", ChatMsgLocationParserInstance},
    {"application/vemoticon", ChatMsgVemotionParserInstance},
    {"application/nbfile", ChatMsgFileParserInstance},
    {"application/file", ChatMsgFileParserInstance},
    {"notify/SetFileDownloadedNotify", ChatMsgSetFileDownloadedParserInstance},
    {"application/card", ChatMsgCardParserInstance},
    {"application/redbag", ChatMsgRedbagParserInstance},
    {"application/replyable", ChatMsgReplyableParserInstance},
    {"application/reply", ChatMsgReplyParserInstance},
    {"message/recall", ChatMsgRecallParserInstance},
    {"message/displayed-status", ChatMsgDisplayedStatusParserInstance},
    {"message/rcsrevoke", ChatMsgRevokeParserInstance},
    {"message/sendsms-mdn", SendSmsMdnDataParserInstance},
    {"application/circles+json", CirclesNotifyParserInstance},
    {"email/NewEmailNotify", PostrelMsgNotifyParserInstance},
    {"notify/InviteNotify", InviteNotifyParserInstance},
    {"notify/RingingNotify", RingingNotifyParserInstance},
    {"notify/AcceptNotify", AcceptNotifyParserInstance},
    {"notify/ByeNotify", ByeNotifyParserInstance},
    {"notify/SdpChangeNotify", SdpChangeParserInstance},
    {"notify/RoomInviteNotify", RoomInviteParserInstance},
    {"notify/ByeRoomNotify", ByeRoomParserInstance},
    {"notify/VideoConferenceNotify", VideoConferenceNotifyParserInstance},
    {"notify/GroupChangeAdminNotify", GroupChangeAdminNotifyParserInstance},
    {"notify/GroupDismissNotify", GroupDismissNotifyParserInstance},
    {"notify/GroupInfoNotify", GroupInfoChangedNotifyParserInstance},
    {"notify/GroupInviteNotify", GroupInviteNotifyParserInstance},
    {"notify/GroupListNotify", GroupListChangedNotifyParserInstance},
    {"notify/GroupMemberChangeNotify", GroupMemberChangedNotifyParserInstance},
    {"notify/GroupMemberNickNameNotify", GroupMemberNickNameNotifyParserInstance},
    {"notify/ApplyJoinGroupNotify", ApplyJoinGroupNotifyParserInstance},
    {"notify/ApproveJoinGroupNotify", ApproveJoinGroupNotifyParserInstance},
    {"notify/GroupBulletinNotify", GroupBulletinNotifyParserInstance},
    {"notify/GroupValidTypeNotify", GroupValidTypeNotifyParserInstance},
    {"notify/GroupMsgReceivePolicyNotify", GroupMsgReceivePolicyNotifyParserInstance},
    {"notify/HandleInviteNotify", HandleInviteNotifyParserInstance},
    {"notify/MemberChangeNotifyBatch", MemberChangeNotifyBatchParserInstance},
    {"notify/ReplyableNotify", GroupReplyableNotifyParserInstance},
    {"notify/Unregister", UnRegisterParserInstance},
    {"notify/EndpointRegister", EndpointRegisterParserInstance},
    {"notify/ConfigUpdatedNotify", ConfigUpdatedNotifyParserInstance},
    {"notify/VipStatusChanged", VipStatusChangedParserInstance},
    {"notify/ScheduleMsgNotify", ScheduleMsgNotifyParserInstance},
    {"text/commontemplate", CommontemplateParserInstance},
};

}  // namespace

// All parsers are created here at the latest. Types that name the same function, such as
// "text/htmlfragment" and "text/mixpictext", share one pointer, so the map must not delete what it
// holds.
ContentBufferParserFactory::ContentBufferParserFactory() {
  for (const KeyedParser& entry : kParsers)
    parsers_.emplace(entry.key, entry.instance());
}

// The factory is built on the first call, and the language makes that first call safe against a
// second thread. The constructor fetches the parsers, so their statics are complete before the
// factory is.
ContentBufferParserFactory& ContentBufferParserFactory::Shared() {
  static ContentBufferParserFactory factory;
  return factory;
}

IContentBufferParser* ContentBufferParserFactory::FindParser(const char* key) const {
  if (!key)
    return nullptr;
  auto it = parsers_.find(std::string_view(key));
  return it == parsers_.end() ? nullptr : it->second;
}

// The buffer and length are not examined here, so the parser has to cope with empty or damaged
// bytes.
INotifyContentData* ContentBufferParserFactory::Parse(const char* contentType,
                                                      const char* buffer,
                                                      int length) const {
  if (!contentType)
    return nullptr;
  // Whole families of media types share one parser; the first family named wins.
  const char* key = contentType;
  if (strstr(contentType, "image/"))
    key = "image/*";
  else if (strstr(contentType, "video/"))
    key = "video/*";
  else if (strstr(contentType, "audio/"))
    key = "audio/*";
  if (IContentBufferParser* parser = FindParser(key))
    return parser->Parse(buffer, length);
  // Reached only when the key has no parser. A parser that returns null has already left above,
  // without this warning.
  kel::Logger(kel::kLogWarning, "rcs::msg::ContentBufferParserFactory::Parse",
              "msg_parsers\\ContentBufferParserFactory", __LINE__)
      << L"[MQTTClient]-- 不能找到Parser:" << AnsiToWide(contentType);
  return nullptr;
}

}  // namespace rcs::msg
