/*
 * Gathers one log record in a single string: the constructor writes tag and header, the chained
 * calls append through Field, and the destructor hands the whole to the logger. A temporary
 * therefore logs at the end of its full expression, after its last field.
 */
#include "ChatMsgTrace.h"

#include <stdio.h>

#include "ProtoFields.h"
#include "basekit/Logger.h"

namespace rcs::msg {

ChatTrace::ChatTrace(const char* function, const char* header, int indent)
    : function_(function), indent_(indent) {
  text_ = pb::kTag;
  text_ += ' ';
  text_ += header;
}

ChatTrace::~ChatTrace() {
  kel::Logger(kel::kLogTrace, function_, kChatBodyUnit, 0) << text_;
}

ChatTrace& ChatTrace::Field(const char* label, const std::string& value) {
  text_ += "\r\n";
  text_.append(static_cast<size_t>(indent_), ' ');
  text_ += label;
  text_ += ": ";
  text_ += value;
  return *this;
}

ChatTrace& ChatTrace::Text(const char* label, const std::string& value) {
  return Field(label, value);
}

ChatTrace& ChatTrace::Url(const char* label, const std::string& value) {
  return Field(label, UrlWithoutQuery(value));
}

ChatTrace& ChatTrace::Length(const char* label, const std::string& value) {
  return Field(label, "(" + std::to_string(value.size()) + " bytes)");
}

ChatTrace& ChatTrace::Number(const char* label, int64_t value) {
  return Field(label, std::to_string(value));
}

ChatTrace& ChatTrace::Decimal(const char* label, double value) {
  // "%f" writes the largest double with 309 digits; sign, point, six decimals and the terminator
  // make 318 bytes, so 512 hold it.
  char text[512];
  snprintf(text, sizeof text, "%f", value);
  return Field(label, text);
}

std::string UrlWithoutQuery(const std::string& url) {
  return pb::LinkForLog(url.c_str());
}

}  // namespace rcs::msg
