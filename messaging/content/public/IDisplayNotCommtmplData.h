// The record of a "text/commontemplate" message whose active message is a displayed
// (read) report: the conversation it concerns ("From"), the kind of conversation
// ("Type"), the report's message id and time, the conversations of a batch report,
// and the template's common part. The read-report store reads it on queue 2.
//
// Received only: ToXml answers an empty display body, ToJson answers false,
// Serialize answers 0 and FromXml does nothing. A record is used by one thread at a
// time.
#pragma once

#include <string>
#include <vector>

#include "messaging/content/public/ICommtmplMsgContentData.h"

namespace rcs::msg {

// One conversation of a batch report: the attributes of one child of
// "DisplayedList", each empty when the attribute is missing.
struct DisplayedListItem {
  std::string Address;
  std::string Type;
  std::string datetime;
};

// Texts are UTF-8, empty until set. Setters copy (callers never pass null); getters
// answer the record's own text, valid until the field changes or the record is
// released. The three spare texts are kept for their place; nothing fills them.
class IDisplayNotCommtmplData : public IChatMsgContentData {
 public:
  virtual void SetSpare1(const char* value) = 0;
  virtual const char* GetSpare1() = 0;
  virtual void SetSpare2(const char* value) = 0;
  virtual const char* GetSpare2() = 0;
  virtual void SetType(const char* value) = 0;
  virtual const char* GetType() = 0;
  virtual void SetFrom(const char* value) = 0;
  virtual const char* GetFrom() = 0;
  virtual void SetSpare3(const char* value) = 0;
  virtual const char* GetSpare3() = 0;
  virtual void SetMessageId(const char* value) = 0;
  virtual const char* GetMessageId() = 0;
  virtual void SetDatetime(const char* value) = 0;
  virtual const char* GetDatetime() = 0;
  // Replaces `out` with copies of the batch report's conversations.
  virtual void GetDisplayedList(std::vector<DisplayedListItem>& out) = 0;
  // Replaces the conversations with copies of `in`.
  virtual void SetDisplayedList(const std::vector<DisplayedListItem>& in) = 0;
  // The embedded common part, borrowed: it lives as long as this record.
  virtual CommonTemplateMsgData* GetCommonTemplate() = 0;
};

}  // namespace rcs::msg
