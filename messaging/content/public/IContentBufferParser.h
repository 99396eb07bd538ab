// A content parser: turns the content buffer of one content type into a record.
#pragma once

namespace rcs::msg {

class INotifyContentData;

// Parsers hold no data: each class has one process-wide instance, created on first
// use and never copied, and Parse may run on several threads at once.
// Slot order: destructor, Parse.
class IContentBufferParser {
 public:
  virtual ~IContentBufferParser() = default;
  // A new record the caller owns (it ends it with Release), or null when the buffer is
  // not a content of this parser.
  virtual INotifyContentData* Parse(const char* buffer, int length) = 0;
};

}  // namespace rcs::msg
