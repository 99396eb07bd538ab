// The stateless helpers of the outgoing public-account messages (AgorixOutgoing.h).
#include "pubaccount/biz/AgorixOutgoing.h"

#include <strings.h>
#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "data/KelData.h"
#include "framework/IKelFramework.h"
#include "framework/KelFrameworkV2.h"
#include "toolkit/TagParser.h"
#include "toolkit/TextConv.h"
#include "xmlscan/Xmlscan.h"

namespace agorix {
namespace {

constexpr int kConfigDataId = 101;
constexpr int kSingletonInfoIndex = 13;
constexpr size_t kMaxFontSearch = 100000;  // elements looked at for a "Font"

// A missing link anywhere in the chain turns the ones after it null, and dynamic_cast of a null
// pointer is null again, so the answer is then null. MarkupToPlainText hands that null on to
// GetTagParser as it is.
CTagParserCache* HostTagContext() {
  kel::KelFrameworkV2* v2 = kel::globalFrameworkV2();
  IKelFramework* framework = v2 ? v2->GetFrameworkV1() : nullptr;
  IKelDataRegistry* registry = framework ? framework->GetDataRegistry() : nullptr;
  auto* config =
      registry ? dynamic_cast<IKelConfigData*>(registry->GetData(kConfigDataId)) : nullptr;
  auto* singletons = dynamic_cast<IKelSingletonInfo*>(
      config ? config->GetConfigInfo(kSingletonInfoIndex) : nullptr);
  return singletons ? singletons->GetTagContext() : nullptr;
}

bool IsFontName(const char* name) {
  // The null test has to come first, since strcasecmp may not be given a null name. Whole names
  // are compared: "FONT" matches, "fontsize" does not.
  return name && strcasecmp(name, "font") == 0;
}

// Whether the markup holds a "Font" element. The markup may be a fragment of several
// top-level nodes, so it is read inside a root of its own; the walk keeps its own stack
// and stops after kMaxFontSearch elements, so no nesting depth can exhaust the thread's.
bool HasFontElement(const std::string& markup) {
  // With the added root, a fragment such as "<b>a</b><font>x</font>" becomes one tree, and its
  // top-level nodes are children like the rest. The walk below tests only children, so without the
  // root a top-level "Font" would go unseen.
  const std::string document = "<kelsend>" + markup + "</kelsend>";
  JabberXmlState state{};
  JabberXmlInitState(&state);
  JabberXmlParse(&state, document.c_str(), static_cast<int>(document.size()));
  bool found = false;
  std::vector<JabberXmlNode*> stack;
  if (JabberXmlNode* root = JabberXmlGetChild(&state, "kelsend"))
    stack.push_back(root);
  size_t seen = 0;
  // The limit counts nodes taken off the stack, not children pushed. Reaching it leaves found
  // false, and SplitRichTextForSend then treats the body as one without formatting.
  while (!stack.empty() && !found && seen++ < kMaxFontSearch) {
    JabberXmlNode* node = stack.back();
    stack.pop_back();
    for (int i = 0; i < node->numChild; ++i) {
      JabberXmlNode* child = node->child[i];
      if (!child)
        continue;
      if (IsFontName(child->name)) {
        found = true;
        break;
      }
      stack.push_back(child);
    }
  }
  // The walk leaves its loops by break, not return, so that this release is always reached. The
  // nodes on the stack must not be used after it.
  JabberXmlDestroyState(&state);
  return found;
}

// A part of a chat view's message: its kind and display text; an uploaded address is
// kept beside the text and takes its place in the text sent.
class ViewPart : public MessagePart {
 public:
  ViewPart(int32_t kind, const kel::KelString& text) : kind_(kind), text_(text) {}
  int32_t Kind() const override { return kind_; }
  kel::KelString DisplayText() const override { return text_; }
  void SetFileUrl(const kel::KelString& url) override { url_ = url; }
  void SetPictureUrl(const kel::KelString& url) override { url_ = url; }
  void SetAudioUrl(const kel::KelString& url) override { url_ = url; }
  // The three setters share one field, so the last address set wins, and an empty one brings the
  // text back. DisplayText keeps answering the path, so ApplyUploadedUrl can still match the part
  // after an upload.
  kel::KelString SentText() const override { return url_.IsEmpty() ? text_ : url_; }

 private:
  int32_t kind_;
  kel::KelString text_;
  kel::KelString url_;
};

}  // namespace

kel::KelString MarkupToPlainText(const kel::KelString& markup) {
  CSharedPtr<CTagParser> parser;
  GetTagParser(parser, HostTagContext(), markup.str(), 0);
  if (!parser)
    return kel::KelString();
  CTagNodeCollection nodes = parser->GetNodes();
  std::wstring text;
  for (int i = 0; i < nodes.GetCount(); ++i) {
    CSharedPtr<CTagNode> node = nodes.GetItem(i);
    if (node)
      text += node->GetText();
  }
  return kel::KelString(text);
}

std::string SplitRichTextForSend(std::string& body) {
  const kel::KelString plain = MarkupToPlainText(kel::KelString(Utf8StringToWide(body)));
  // The plain text is escaped because it is searched for in markup, where "a & b" stands as "a
  // &amp; b".
  const std::string text = WideToUtf8(XmlEscape(plain.c_str()).c_str());
  if (!HasFontElement(body))
    return std::string();
  // The old body is kept for the search, as the caller's string takes the plain text now. With
  // "<font>Hi</font>" the body becomes "Hi" and the template "<font>%s</font>".
  std::string before = std::move(body);
  body = text;
  const size_t at = before.find(text);
  // Text spread over several elements is not found in one piece: "<font>a</font><font>b</font>"
  // gives "ab". The body has already been replaced here, so an empty template does not mean an
  // unchanged body.
  if (at == std::string::npos)
    return std::string();
  before.replace(at, text.size(), "%s");
  return before;
}

void ApplyUploadedUrl(MessagePartList* parts,
                      const kel::KelString& path,
                      const kel::KelString& url) {
  if (!parts)
    return;
  // The loop goes on after a match, so a file that appears twice in a message gets its address in
  // both places.
  for (const std::unique_ptr<MessagePart>& part : parts->parts) {
    if (!part || part->DisplayText() != path)
      continue;
    switch (part->Kind()) {
      case 1:
        part->SetFileUrl(url);
        break;
      case 2:
        part->SetPictureUrl(url);
        break;
      case 5:
        part->SetAudioUrl(url);
        break;
      // A part of another kind whose text happens to equal the path keeps that text.
      default:
        break;
    }
  }
}

std::unique_ptr<KelAccountAttachmentUploadRequest> MakeUploadRequest(const SendAttachment& entry,
                                                                     const std::string& account) {
  auto request = std::make_unique<KelAccountAttachmentUploadRequest>();
  request->source = kKelUploadSourcePublicAccount;
  request->peer = kel::KelString(Utf8StringToWide(account));
  request->key = entry.path;
  request->kind = entry.kind;
  request->name = entry.second;
  request->option = 3;
  // The field takes at most 19 bytes of the id besides the NUL, while peer above holds it whole.
  CopyUtf8Field(request->account, sizeof(request->account), account);
  return request;
}

std::unique_ptr<KelSendChatMessageArgs> MakeSendRequest(const AgorixChatMessage& message) {
  auto request = std::make_unique<KelSendChatMessageArgs>();
  CopyUtf8Field(request->account, sizeof(request->account), message.account);
  CopyUtf8Field(request->uuid, sizeof(request->uuid), message.uuid);
  CopyUtf8Field(request->contentType, sizeof(request->contentType), message.contentType);
  request->saveToHistory = message.saveToHistory ? 1 : 0;
  request->body = message.body;
  // Without parts the list stays null and the format is not carried; ApplyUploadedUrl accepts such
  // a null list.
  if (!message.parts.empty()) {
    request->parts = std::make_unique<MessagePartList>();
    request->parts->format = message.format;
    for (const AgorixChatMessage::Part& part : message.parts)
      request->parts->parts.push_back(std::make_unique<ViewPart>(part.kind, part.text));
  }
  for (const AgorixChatMessage::Attachment& attachment : message.attachments)
    request->attachments.push_back({attachment.path, attachment.second, attachment.kind, 0});
  return request;
}

}  // namespace agorix
