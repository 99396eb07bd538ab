// History, dialog summaries and read state of the public-account conversations: the
// records the chat panels hand to the biz and the chat-view message a history query
// answers with. The operations are AgorixBiz's (AgorixBiz.h).
//
// Threads: saves run on the caller's thread (the messaging client's dispatch thread, or
// queue 2 for sent messages); the UI-initiated operations on queue 2; a history query's
// event on the thread the host chooses, which only sends a host UI message.
#pragma once

#include <cstdint>

#include "data/KelHistoryData.h"

namespace agorix {

// What the recent-chat panel asks for when it shows a conversation; only the peer is read.
struct KelShowLastMsgRecordArgs {
  char peer[128] = {};
  char id[64] = {};
  int32_t count = 0;
  uint8_t flag1 = 0;
  uint8_t flag2 = 0;
};

// Chat-view messages of a finished history query (component type 244).
constexpr int kChatViewType = 244;
constexpr int kHistoryFoundMessage = 126;
constexpr int kHistoryEmptyMessage = 127;

// Their payload, zero-filled first.
struct HistoryQueryPayload {
  char peer[128];
  uint8_t flag;
  int32_t value;
  int32_t reserved1;
  int32_t reserved2;
  int32_t extra;
};

// The history's event of one query: sends the chat-view message and deletes itself (with
// its copy of the args) after its one OnEvent.
class CHistoryOperEventCallback : public IKelHistoryEventCallback {
 public:
  explicit CHistoryOperEventCallback(const KelShowLastMsgRecordArgs& args) : args_(args) {}
  void OnEvent(int type, int flag, int value, int extra) override;

 private:
  KelShowLastMsgRecordArgs args_;
};

// The read report of a conversation (content type "message/displayed-status"), UTF-8;
// the account id XML-escaped.
std::string DisplayedReportBody(const std::string& accountId,
                                int64_t lastMsgId,
                                int totalUnreadCount);

// The active message body (content type "text/commontemplate"), UTF-8, for a local time
// text "YYYY-MM-DD hh:mm:ss" and the sender text; both XML-escaped.
std::string ActiveMessageBody(const std::string& localTime, const std::string& sender);

// The markup's plain text: the text of the tag parser's top-level nodes, in order, with
// the host's tag cache when there is one.
kel::KelString HistoryPlainText(const kel::KelString& markup);

}  // namespace agorix
