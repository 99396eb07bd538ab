// The content-type to parser table of the receive side.
//
// Threads: the shared factory is built once, by the first caller on any thread;
// afterwards its table is only read and Parse may run on several threads at once.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "messaging/content/public/IContentBufferParser.h"

namespace rcs::msg {

class ContentBufferParserFactory {
 public:
  // Fills the table with every known content type and its parser.
  ContentBufferParserFactory();
  ContentBufferParserFactory(const ContentBufferParserFactory&) = delete;
  ContentBufferParserFactory& operator=(const ContentBufferParserFactory&) = delete;

  // The process's factory, built on first use and destroyed at unload.
  static ContentBufferParserFactory& Shared();

  // The parser stored under exactly `key` (case-sensitive), or null.
  IContentBufferParser* FindParser(const char* key) const;
  // A new record of the content (the caller owns it), or null: for a null content
  // type, for a type without a parser (logged as a warning) or when the parser finds
  // no record in the buffer. Any type containing "image/", "video/" or "audio/" is
  // read by that family's parser.
  INotifyContentData* Parse(const char* contentType, const char* buffer, int length) const;

  // The number of content types in the table.
  size_t size() const { return parsers_.size(); }

 private:
  std::map<std::string, IContentBufferParser*, std::less<>>
      parsers_;  // parsers are borrowed singletons
};

}  // namespace rcs::msg
