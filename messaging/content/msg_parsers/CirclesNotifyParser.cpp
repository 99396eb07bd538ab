// "application/circles+json": the circles notification, kept as its text.
#include <string>

#include "ParserInstances.h"
#include "ProtoFields.h"
#include "messaging/content/public/IRcsCirclesNotifyTextPlainData.h"

namespace rcs::msg {

class CirclesNotifyData final : public IRcsCirclesNotifyTextPlainData {
 public:
  void SetText(const char* value) override { text_ = value ? value : ""; }
  const char* GetText() override { return text_.c_str(); }

 private:
  std::string text_;
};

namespace {

class CirclesNotifyParser final : public IContentBufferParser {
 public:
  INotifyContentData* Parse(const char* buffer, int length) override {
    if (!buffer || length <= 0)
      return nullptr;
    // The body is not read as JSON; it is kept up to its first zero byte.
    const std::string body(buffer, static_cast<size_t>(length));
    auto* record = new CirclesNotifyData;
    record->SetText(body.c_str());
    pb::LogParse("rcs::msg::CirclesNotifyParser::Parse", "msg_parsers\\CirclesNotifyParser",
                 "%s Recv text/plain:\r\ntext: %s\r\n", pb::kTag, record->GetText());
    return record;
  }
};

}  // namespace

IContentBufferParser* CirclesNotifyParserInstance() {
  static CirclesNotifyParser parser;
  return &parser;
}

}  // namespace rcs::msg
