// Trace lines of the chat bodies: a header ("[MQTTClient]-- Send image/*:") and one
// line per field, each after CR LF and an indentation, written at level 1 under the
// unit "msg_parsers\ChatMsgbodyParser" when the object goes out of scope.
//
// Message texts are written as their length and addresses without their query string
// and fragment, so neither what people wrote nor the access keys that download
// addresses carry reach the log.
#pragma once

#include <stdint.h>

#include <string>

namespace rcs::msg {

// The source unit of every chat body's lines.
constexpr char kChatBodyUnit[] = "msg_parsers\\ChatMsgbodyParser";

class ChatTrace {
 public:
  // `function` and `header` must outlive the object (string literals); the header
  // follows the module tag and a blank. `indent` is the number of blanks before each
  // field line.
  ChatTrace(const char* function, const char* header, int indent);
  ~ChatTrace();
  ChatTrace(const ChatTrace&) = delete;
  ChatTrace& operator=(const ChatTrace&) = delete;

  ChatTrace& Text(const char* label, const std::string& value);
  // An address: what comes before its first "?" or "#".
  ChatTrace& Url(const char* label, const std::string& value);
  // A message text: "(<n> bytes)".
  ChatTrace& Length(const char* label, const std::string& value);
  ChatTrace& Number(const char* label, int64_t value);
  // Six decimals, as "%f" writes it.
  ChatTrace& Decimal(const char* label, double value);

  // What the line holds so far.
  const std::string& text() const { return text_; }

 private:
  ChatTrace& Field(const char* label, const std::string& value);

  const char* function_;
  int indent_;
  std::string text_;
};

// The address without its query string and fragment.
std::string UrlWithoutQuery(const std::string& url);

}  // namespace rcs::msg
