// Platform message markup: the XML documents in which the account platform sends a
// public account's messages, read into the fields of KelPublicMsgStruct and rendered as
// the display markup the chat view shows (its tag parser reads the object elements).
//
// Two entry points over one format: a single received message, and the message list of
// a "getpremessage" reply, which renders a reduced set. Every document is outside input:
// a text that does not parse gives no markup and no error. Attribute values are written
// XML-escaped. Plain functions without state; safe from any thread.
#pragma once

#include <string>
#include <vector>

#include "pubaccount/biz/AgorixRecords.h"

namespace agorix {

// The calendar fields of a platform time text.
struct PlatformTime {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

// Reads "Y-M-D h:m:s" or "Y-M-DTh:m:s". The "T" form is a time 8 hours behind the
// platform's zone: 8 hours are added with the calendar (day, month and year carry).
// Missing clock fields read as 0. False, `out` unchanged, when the text has no two "-"
// or its month or day is out of range.
bool ParseTimeText(const std::string& text, PlatformTime& out);

// What a single message's rendering takes from its surroundings.
struct MarkupSettings {
  std::string numberPrefix;      // account-number prefix removed by NormalizePubId
  std::string receiveErrorText;  // UTF-8 body of a text message without its text
  int currentYear = 0;           // the local year now
};

// Reads one received message into `record`: timeText, activeStatus, accountId
// (normalised), mediaType, body and isPicText. `record.msgUuid` names the phone-card and
// location objects. A text that does not parse, or lacks "msg_content" or "media_type",
// leaves the body empty.
void RenderPlatformBody(const char* text,
                        KelPublicMsgStruct& record,
                        const MarkupSettings& settings);

// Appends a record for each element child of the reply's "body"/"msglist", in order.
// Nothing for a null or empty text or one that does not parse.
void ParseMessageList(const char* text, std::vector<KelPublicMsgStruct>& out);

}  // namespace agorix
