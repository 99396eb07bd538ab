// Parsers that are not built yet: each answers the placeholder, which finds no record.
#include "ParserInstances.h"

namespace rcs::msg {

// Chat bodies.
IContentBufferParser* ChatMsgTextHtmlFragmentParserInstance() {
  return PendingParserInstance();
}
IContentBufferParser* ChatMsgTextPlainParserInstance() {
  return PendingParserInstance();
}
IContentBufferParser* ChatMsgTextVcardParserInstance() {
  return PendingParserInstance();
}
IContentBufferParser* ChatMsgImageParserInstance() {
  return PendingParserInstance();
}
IContentBufferParser* ChatMsgAudioParserInstance() {
  return PendingParserInstance();
}
IContentBufferParser* ChatMsgVideoParserInstance() {
  return PendingParserInstance();
}
IContentBufferParser* ChatMsgLocationParserInstance() {
  return PendingParserInstance();
}
IContentBufferParser* ChatMsgVemotionParserInstance() {
  return PendingParserInstance();
}
IContentBufferParser* ChatMsgFileParserInstance() {
  return PendingParserInstance();
}
IContentBufferParser* ChatMsgSetFileDownloadedParserInstance() {
  return PendingParserInstance();
}
IContentBufferParser* ChatMsgCardParserInstance() {
  return PendingParserInstance();
}
IContentBufferParser* ChatMsgRedbagParserInstance() {
  return PendingParserInstance();
}
IContentBufferParser* ChatMsgReplyableParserInstance() {
  return PendingParserInstance();
}
IContentBufferParser* ChatMsgReplyParserInstance() {
  return PendingParserInstance();
}
IContentBufferParser* ChatMsgRecallParserInstance() {
  return PendingParserInstance();
}
IContentBufferParser* ChatMsgDisplayedStatusParserInstance() {
  return PendingParserInstance();
}
IContentBufferParser* ChatMsgRevokeParserInstance() {
  return PendingParserInstance();
}

}  // namespace rcs::msg
