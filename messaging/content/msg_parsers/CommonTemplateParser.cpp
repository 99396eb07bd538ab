// "text/commontemplate": a template message wrapping one active message. The only
// active message understood is "DisplayNot", a displayed (read) report; every other
// media type finds no record.
#include <string.h>

#include <string>
#include <vector>

#include "ParserInstances.h"
#include "ProtoFields.h"
#include "basekit/Logger.h"
#include "messaging/content/public/IDisplayNotCommtmplData.h"
#include "toolkit/AsciiCase.h"
#include "toolkit/TextConv.h"
#include "toolkit/XmlStreamWrite.h"
#include "xmlscan/Xmlscan.h"

namespace rcs::msg {

// The record for a displayed report. Its own fields are copies, so they stay valid after the
// parsed document they were read from is gone.
class DisplayNotMsgData final : public IDisplayNotCommtmplData {
 public:
  kel::KelString ToXml() override { return kel::KelString(); }
  bool ToJson(kel::KelString&) override { return false; }
  int Serialize(char**) override { return 0; }
  void FromXml(const char*) override {}

  void SetSpare1(const char* value) override { Assign(spare1_, value); }
  const char* GetSpare1() override { return spare1_.c_str(); }
  void SetSpare2(const char* value) override { Assign(spare2_, value); }
  const char* GetSpare2() override { return spare2_.c_str(); }
  void SetType(const char* value) override { Assign(type_, value); }
  const char* GetType() override { return type_.c_str(); }
  void SetFrom(const char* value) override { Assign(from_, value); }
  const char* GetFrom() override { return from_.c_str(); }
  void SetSpare3(const char* value) override { Assign(spare3_, value); }
  const char* GetSpare3() override { return spare3_.c_str(); }
  void SetMessageId(const char* value) override { Assign(messageId_, value); }
  const char* GetMessageId() override { return messageId_.c_str(); }
  void SetDatetime(const char* value) override { Assign(datetime_, value); }
  const char* GetDatetime() override { return datetime_.c_str(); }
  // Replaces whatever `out` held with a copy of the list, so a caller may change its copy freely.
  void GetDisplayedList(std::vector<DisplayedListItem>& out) override { out = displayedList_; }
  void SetDisplayedList(const std::vector<DisplayedListItem>& in) override { displayedList_ = in; }
  // Hands out the record's own member, which the parser fills in place; the pointer is good only
  // as long as the record and must not be deleted.
  CommonTemplateMsgData* GetCommonTemplate() override { return &commonTemplate_; }

 private:
  // Null becomes an empty text, because assigning a null pointer to a std::string is undefined.
  static void Assign(std::string& field, const char* value) { field = value ? value : ""; }

  std::string spare1_;
  std::string spare2_;
  std::string spare3_;
  std::string from_;
  std::string type_;
  std::string messageId_;
  std::string datetime_;
  std::vector<DisplayedListItem> displayedList_;
  CommonTemplateMsgData commonTemplate_;
};

namespace {

class CommontemplateParser final : public IContentBufferParser {
 public:
  INotifyContentData* Parse(const char* buffer, int length) override;
};

constexpr char kFunction[] = "rcs::msg::CommontemplateParser::Parse";
constexpr char kUnit[] = "msg_parsers\\CommonTemplateParser";

// Element and attribute names of the template are matched exactly: the reader falls
// back to a match without regard to case, which is refused here.
JabberXmlNode* Child(JabberXmlNode* node, const char* name) {
  // Null in gives null out, so lookups can be chained without a check at each step.
  if (!node)
    return nullptr;
  // Only the one node the reader picks is compared; if its name differs in case, the search does
  // not go on to a sibling.
  JabberXmlNode* child = JabberXmlGetChild(node, name);
  return child && child->name && strcmp(child->name, name) == 0 ? child : nullptr;
}

JabberXmlNode* DocumentElement(JabberXmlState* state, const char* name) {
  JabberXmlNode* top = JabberXmlGetChild(state, name);
  return top && top->name && strcmp(top->name, name) == 0 ? top : nullptr;
}

// Here the node must not be null, unlike in Child. A missing attribute and one without a value
// both give an empty text.
std::string Attribute(const JabberXmlNode* node, const char* name) {
  for (int i = 0; i < node->numAttr; ++i) {
    const JabberXmlAttr& attr = node->attr[i];
    if (attr.name && strcmp(attr.name, name) == 0)
      return attr.value ? attr.value : "";
  }
  return std::string();
}

// The element's text when the element exists and has some; else null.
const char* TextOf(JabberXmlNode* node) {
  return node && node->text && *node->text ? node->text : nullptr;
}

// The setter is skipped for an empty element as well as a missing one, unlike body::Read, which
// passes an empty text on.
template <class Setter>
void StoreText(JabberXmlNode* node, Setter set) {
  if (const char* text = TextOf(node))
    set(text);
}

INotifyContentData* CommontemplateParser::Parse(const char* buffer, int length) {
  // The length is checked before the cast below, which would turn a negative value into a huge
  // size.
  if (!buffer || length <= 0)
    return nullptr;
  const std::string text(buffer, static_cast<size_t>(length));
  // Traced before parsing, so a refused document leaves its text in the log too. The %s stops at a
  // zero byte, while the reader gets the full length.
  pb::LogParse(kFunction, kUnit, "%s Recv text/commontemplate:\r\ntext: %s\r\n", pb::kTag,
               text.c_str());

  JabberXmlState state = {};
  // Declared after the state and so destroyed before it, on every return path below.
  XmlStateGuard guard(&state);
  JabberXmlInitState(&state);
  // A document cut short or malformed is refused as a whole, even where the reader
  // kept the elements parsed before the fault.
  if (!JabberXmlParse(&state, text.data(), static_cast<int>(text.size())))
    return nullptr;

  // A missing level passes down as null: without "extensionInfo", `info`, `actMsg` and `mediaType`
  // are all null and the check below ends the parse.
  JabberXmlNode* root = DocumentElement(&state, "commontemplate");
  JabberXmlNode* info = Child(root, "extensionInfo");
  JabberXmlNode* actMsg = Child(info, "ActMsg");
  const char* mediaType = TextOf(Child(actMsg, "MediaType"));
  if (!mediaType)
    return nullptr;
  // The value is compared without regard to case, the element name is not: a MediaType of
  // "displaynot" passes, but a <displaynot> element is not found below.
  if (!AsciiEqualsIgnoreCase(mediaType, "DisplayNot")) {
    kel::Logger(kel::kLogTrace, kFunction, kUnit, __LINE__)
        << L"[MQTTClient]--收到模板消息，尝试解析，但MediaType(" << AnsiToWide(mediaType)
        << L")不识别，返回";
    return nullptr;
  }

  JabberXmlNode* displayNot = Child(actMsg, "DisplayNot");
  if (!displayNot)
    return nullptr;
  // Created only after the last check that can refuse the message, so no return path has to delete
  // it.
  auto* record = new DisplayNotMsgData;
  StoreText(Child(displayNot, "message-id"), [&](const char* v) { record->SetMessageId(v); });
  StoreText(Child(displayNot, "datetime"), [&](const char* v) { record->SetDatetime(v); });
  StoreText(Child(displayNot, "From"), [&](const char* v) { record->SetFrom(v); });
  StoreText(Child(displayNot, "Type"), [&](const char* v) { record->SetType(v); });
  if (JabberXmlNode* list = Child(displayNot, "DisplayedList")) {
    std::vector<DisplayedListItem> items;
    for (int i = 0; i < list->numChild; ++i) {
      // Entries are taken by position and their tag is not checked.
      JabberXmlNode* item = JabberXmlGetNthChildWithoutTag(list, i);
      if (!item)
        continue;
      // An entry is kept even when attributes are missing: one with only Address="a" becomes {"a",
      // "", ""}.
      items.push_back(
          {Attribute(item, "Address"), Attribute(item, "Type"), Attribute(item, "datetime")});
    }
    record->SetDisplayedList(items);
  }

  CommonTemplateMsgData* common = record->GetCommonTemplate();
  // Stored as the sender spelled it, so code that compares it later must ignore case as well.
  common->SetMediaType(mediaType);
  // `root`, `info` and `actMsg` cannot be null here, since `mediaType` was reached through them.
  // The fields come from all three levels.
  StoreText(Child(root, "extensionType"), [&](const char* v) { common->SetExtensionType(v); });
  StoreText(Child(root, "extensionVer"), [&](const char* v) { common->SetExtensionVer(v); });
  StoreText(Child(info, "Forwardable"), [&](const char* v) { common->SetForwardable(v); });
  StoreText(Child(actMsg, "Title"), [&](const char* v) { common->SetTitle(v); });
  StoreText(Child(actMsg, "ThumbLink"), [&](const char* v) { common->SetThumbLink(v); });
  StoreText(Child(actMsg, "Summary"), [&](const char* v) { common->SetSummary(v); });
  StoreText(Child(actMsg, "Timestamp"), [&](const char* v) { common->SetTimestamp(v); });
  return record;
}

}  // namespace

IContentBufferParser* CommontemplateParserInstance() {
  // Built on the first call and shared by every caller, which must not delete it; sharing works
  // because the parser has no fields.
  static CommontemplateParser parser;
  return &parser;
}

}  // namespace rcs::msg
