// Outgoing public-account messages: AgorixBiz's send, attachment gating and upload
// results, and the stateless helpers of AgorixOutgoing.h.
#include "pubaccount/biz/AgorixOutgoing.h"

#include <cstring>
#include <utility>
#include <vector>

#include "basekit/Logger.h"
#include "data/KelData.h"
#include "framework/IKelFramework.h"
#include "messaging/transport/public/IKelMqttClient.h"
#include "pubaccount/biz/AgorixBiz.h"
#include "pubaccount/biz/AgorixRequest.h"
#include "toolkit/KelFunctionalRunnable.h"
#include "toolkit/MqttCallback.h"
#include "toolkit/TagParser.h"
#include "toolkit/TextConv.h"
#include "xmlscan/Xmlscan.h"

namespace agorix {
namespace {

constexpr const wchar_t* kLogTag = L"[公众业务]";
constexpr int kConfigDataId = 101;
constexpr int kSingletonInfoIndex = 13;
constexpr size_t kMaxFontSearch = 100000;  // elements looked at for a "Font"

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
  return name && strcasecmp(name, "font") == 0;
}

// Whether the markup holds a "Font" element. The markup may be a fragment of several
// top-level nodes, so it is read inside a root of its own; the walk keeps its own stack
// and stops after kMaxFontSearch elements, so no nesting depth can exhaust the thread's.
bool HasFontElement(const std::string& markup) {
  const std::string document = "<kelsend>" + markup + "</kelsend>";
  JabberXmlState state{};
  JabberXmlInitState(&state);
  JabberXmlParse(&state, document.c_str(), static_cast<int>(document.size()));
  bool found = false;
  std::vector<JabberXmlNode*> stack;
  if (JabberXmlNode* root = JabberXmlGetChild(&state, "kelsend"))
    stack.push_back(root);
  size_t seen = 0;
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
  JabberXmlDestroyState(&state);
  return found;
}

// Copies at most `size` - 1 bytes of `text` into `out`, never cutting a UTF-8 sequence,
// and terminates it.
void CopyUtf8Bounded(char* out, size_t size, const std::string& text) {
  size_t length = std::min(text.size(), size - 1);
  if (length < text.size()) {
    // Step back over continuation bytes to the start of the cut character.
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
      --length;
  }
  std::memcpy(out, text.data(), length);
  out[length] = '\0';
}

template <size_t N>
std::string FixedText(const char (&field)[N]) {
  return std::string(field, strnlen(field, N));
}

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
  const std::string text = WideToUtf8(XmlEscape(plain.c_str()).c_str());
  if (!HasFontElement(body))
    return std::string();
  std::string before = std::move(body);
  body = text;
  const size_t at = before.find(text);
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
  CopyUtf8Bounded(request->account, sizeof(request->account), account);
  return request;
}

}  // namespace agorix

using agorix::KelSendChatMessageArgs;

void AgorixBiz::SendChatMessage(std::unique_ptr<KelSendChatMessageArgs> request) {
  if (!request)
    return;
  if (request->attachments.empty()) {
    SendChatMessageNow(*request);
    return;
  }
  const std::wstring key = Utf8StringToWide(agorix::FixedText(request->uuid));
  const std::vector<agorix::SendAttachment> attachments = request->attachments;
  const std::string account = agorix::FixedText(request->account);
  // A second message under the same uuid replaces the first, which is never sent.
  pendingAttachmentMsgs_[key] = std::move(request);
  UploadMessageAttachments(attachments, account);
}

void AgorixBiz::SendChatMessageNow(KelSendChatMessageArgs& request) {
  IKelFramework* framework = Framework();
  IKelComponentRegistry* components = framework ? framework->GetComponentRegistry() : nullptr;
  auto* client = components ? static_cast<IKelMqttClient*>(components->FindComponent(3)) : nullptr;
  if (!client)
    return;

  const std::string account = agorix::FixedText(request.account);
  const std::string uuid = agorix::FixedText(request.uuid);
  const std::string contentType = agorix::FixedText(request.contentType);
  const std::string peer = account.empty() ? std::string() : "pub:" + account;
  std::string body = request.body.ToUTF8();

  auto* info = new rcs::msg::SendMessageInfo();
  info->messageType = 3;
  info->topic = "SF";
  agorix::AddReceiver(*info, peer);
  agorix::SetPeerUri(*info, peer);
  info->content.uuid = uuid;
  agorix::SetContentType(*info, contentType);
  if (contentType == "text/plain" || contentType == "text/htmlfragment") {
    const std::string pattern = agorix::SplitRichTextForSend(body);
    if (!pattern.empty())
      agorix::SetTextExtension(*info, pattern.data(), static_cast<int>(pattern.size()));
  }
  info->content.body = kel::KelBuffer(body.data(), body.size());

  KelSendMessageArgs args;
  args.uuid = uuid;
  args.peer = peer;
  args.text = body;
  args.info = info;
  // The client owns the record and the callback from here on; its answer is only logged.
  client->SendMessageW(&args, new CMqttCallback<AgorixBiz>(this, &AgorixBiz::OnSendAck));

  agorix::AccountContact contact;
  agorix::IAgorixPeerOps* ops = PeerOps();
  if (ops && ops->FindAccountContact(account, contact)) {
    agorix::KelPublicMsgStruct record;
    record.accountId = kel::KelString(Utf8StringToWide(contact.userId));
    record.displayName = kel::KelString(Utf8StringToWide(contact.displayName));
    record.accountKind = kel::KelString(Utf8StringToWide(contact.accountKind));
    record.recentKind = contact.accountKind == "6" ? 6 : 5;
    ops->UpdateRecentContact(record);
    const int64_t seconds = framework->GetServerTime(0);
    const ExplodedTime time = CMicroTime::FromUnixSeconds(seconds).ExplodeLocal();
    if (request.saveToHistory)
      ops->SaveChatMsgToHistory(time, uuid, request.body, account, true, kel::KelString());
  }
  request.ReleaseParts();
}

int AgorixBiz::OnSendAck(rcs::msg::SendMessageAck* ack) {
  if (ack)
    KEL_LOG(kel::kLogTrace).Format(L"%s send answer %d", agorix::kLogTag, ack->code);
  return ack ? 1 : 0;
}

int AgorixBiz::UploadMessageAttachments(const std::vector<agorix::SendAttachment>& list,
                                        const std::string& account) {
  if (list.empty())
    return 1;
  IKelFramework* framework = Framework();
  IKelServiceRegistry* services = framework ? framework->GetServiceRegistry() : nullptr;
  auto* commands =
      services ? dynamic_cast<IKelCommandService*>(services->GetService(kKelCommandServiceId))
               : nullptr;
  if (!commands)
    return 0;
  for (const agorix::SendAttachment& entry : list) {
    // The service copies what it takes; the request is freed here either way.
    std::unique_ptr<KelAccountAttachmentUploadRequest> request =
        agorix::MakeUploadRequest(entry, account);
    KelAccountAttachmentUploadRequest* pointer = request.get();
    KelServiceCommand command;
    command.command = kKelCommandUploadAttachment;
    command.payload = &pointer;
    commands->Execute(&command);
  }
  return 1;
}

void AgorixBiz::OnAttachmentResult(AgorixAttachmentResult** result) {
  if (!result || !*result || (*result)->path.IsEmpty())
    return;
  // The host's record is borrowed for this call: queue 2 gets a copy.
  kel::PostMemberCall(2, this, &AgorixBiz::HandleAttachmentResult, **result);
}

void AgorixBiz::HandleAttachmentResult(AgorixAttachmentResult result) {
  UploadMsgAttachmentsResult(result.path, result.status, result.url);
}

void AgorixBiz::UploadMsgAttachmentsResult(const kel::KelString& path,
                                           int32_t status,
                                           const kel::KelString& url) {
  std::vector<std::wstring> done;
  for (auto& [key, request] : pendingAttachmentMsgs_) {
    const int32_t old = request->uploadStatus;
    auto& entries = request->attachments;
    for (auto entry = entries.begin(); entry != entries.end(); ++entry) {
      if (entry->path != path)
        continue;
      if (status != 200 && status != 0) {
        entry->state = 3;
        request->uploadStatus = 2;
      } else {
        entries.erase(entry);
        agorix::ApplyUploadedUrl(request->parts.get(), path, url);
        if (entries.empty())
          request->uploadStatus = 1;
      }
      break;
    }
    if (old != 0)
      continue;
    if (request->uploadStatus == 1) {
      if (request->parts)
        request->body = request->parts->ToText();
      SendChatMessageNow(*request);
      done.push_back(key);
    } else if (request->uploadStatus == 2) {
      KEL_LOG(kel::kLogTrace)
          .Format(L"don't know err: %s, status:%d, filecount:%d", key.c_str(), status,
                  static_cast<int>(entries.size()));
      done.push_back(key);
    }
  }
  // A message leaves the table once it was sent or failed: later results find nothing.
  for (const std::wstring& key : done)
    pendingAttachmentMsgs_.erase(key);
}

size_t AgorixBiz::PendingAttachmentCount() const {
  return pendingAttachmentMsgs_.size();
}
