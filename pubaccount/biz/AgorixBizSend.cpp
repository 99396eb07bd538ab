// Outgoing public-account messages: AgorixBiz's send, attachment gating and upload
// results (queue 2; the upload results arrive on the host's command thread).
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "basekit/Logger.h"
#include "framework/IKelFramework.h"
#include "messaging/transport/public/IKelMqttClient.h"
#include "pubaccount/biz/AgorixBiz.h"
#include "pubaccount/biz/AgorixOutgoing.h"
#include "toolkit/KelFunctionalRunnable.h"
#include "toolkit/MqttCallback.h"
#include "toolkit/TextConv.h"
#include "win32/WinTime.h"

namespace {

constexpr const wchar_t* kSendLogTag = L"[公众业务]";

// The fields are fixed arrays that may be filled to the last byte without a terminator, so the
// length is capped at N. "abc" followed by a zero gives three characters, a full field gives N.
template <size_t N>
std::string FixedText(const char (&field)[N]) {
  return std::string(field, strnlen(field, N));
}

}  // namespace

using agorix::KelSendChatMessageArgs;

void AgorixBiz::SendChatMessage(std::unique_ptr<KelSendChatMessageArgs> request) {
  if (!request)
    return;
  if (request->attachments.empty()) {
    SendChatMessageNow(*request);
    return;
  }
  // The key, the attachments and the account are copied out first because the move below leaves
  // `request` null. The message enters the table before its uploads start, so a result finds it
  // there.
  const std::wstring key = Utf8StringToWide(FixedText(request->uuid));
  const std::vector<agorix::SendAttachment> attachments = request->attachments;
  const std::string account = FixedText(request->account);
  // A second message under the same uuid replaces the first, which is never sent.
  pendingAttachmentMsgs_[key] = std::move(request);
  UploadMessageAttachments(attachments, account);
}

void AgorixBiz::SendUserChatMessage(const AgorixChatMessage& message) {
  SendChatMessage(agorix::MakeSendRequest(message));
}

void AgorixBiz::SendChatMessageNow(KelSendChatMessageArgs& request) {
  IKelFramework* framework = Framework();
  IKelComponentRegistry* components = framework ? framework->GetComponentRegistry() : nullptr;
  auto* client = components ? static_cast<IKelMqttClient*>(components->FindComponent(3)) : nullptr;
  // Leaving here keeps the recent list and the history free of a message that was never handed to
  // the client.
  if (!client)
    return;

  const std::string account = FixedText(request.account);
  const std::string uuid = FixedText(request.uuid);
  const std::string contentType = FixedText(request.contentType);
  // An empty account gives an empty peer and not a bare "pub:"; account "500123" gives
  // "pub:500123".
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
    // Has to run before `body` is copied into the record and the arguments, since it reduces a
    // rich text to its plain form in place. The history further down is saved from request.body,
    // which keeps the original.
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
  // An account the host does not know gets neither a recent-list entry nor a history record,
  // though its message has been sent.
  if (ops && ops->FindAccountContact(account, contact)) {
    agorix::KelPublicMsgStruct record;
    record.accountId = kel::KelString(Utf8StringToWide(contact.userId));
    record.displayName = kel::KelString(Utf8StringToWide(contact.displayName));
    record.accountKind = kel::KelString(Utf8StringToWide(contact.accountKind));
    // Kind "6" gives 6, and anything else, an empty kind included, gives 5.
    record.recentKind = contact.accountKind == "6" ? 6 : 5;
    ops->UpdateRecentContact(record);
    // The history is stamped with the host's server time, turned into local time. `framework`
    // cannot be null here, because the client was found through it.
    const int64_t seconds = framework->GetServerTime(GetTickCount());
    const ExplodedTime time = CMicroTime::FromUnixSeconds(seconds).ExplodeLocal();
    if (request.saveToHistory)
      ops->SaveChatMsgToHistory(time, uuid, request.body, account, true, kel::KelString());
  }
  // Anything that needs the parts, such as the ToText call in UploadMsgAttachmentsResult, has to
  // run before this method.
  request.ReleaseParts();
}

int AgorixBiz::OnSendAck(rcs::msg::SendMessageAck* ack) {
  // The answer is only logged: the message is in the history already.
  if (ack)
    KEL_LOG(kel::kLogTrace).Format(L"%s send answer %d", kSendLogTag, ack->code);
  return ack == nullptr ? 1 : 0;
}

// A 1 says that the requests were handed over, not that the uploads went well; the outcome comes
// later through OnAttachmentResult.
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
    // The payload is the address of the local pointer, one level above the request itself, so both
    // must live until Execute returns.
    command.payload = &pointer;
    commands->Execute(&command);
  }
  return 1;
}

void AgorixBiz::OnAttachmentResult(AgorixAttachmentResult** result) {
  // The path is the one thing that ties a result to a message, so a result without it cannot be
  // matched.
  if (!result || !*result || (*result)->path.IsEmpty())
    return;
  // The host's record is borrowed for this call: queue 2 gets a copy.
  kel::PostMemberCall(2, this, &AgorixBiz::HandleAttachmentResult, **result);
}

void AgorixBiz::HandleAttachmentResult(AgorixAttachmentResult result) {
  UploadMsgAttachmentsResult(result.path, result.status, result.url);
}

// Matches by path alone, so one result advances each waiting message that attaches the same file.
// Within a message it settles one entry: a file attached twice needs two results. `path` must not
// refer to an entry's own field, because it is still read after that entry is erased.
void AgorixBiz::UploadMsgAttachmentsResult(const kel::KelString& path,
                                           int32_t status,
                                           const kel::KelString& url) {
  // Keys are collected and erased after the loop, since erasing the current map element would
  // break the iteration.
  std::vector<std::wstring> done;
  for (auto& [key, request] : pendingAttachmentMsgs_) {
    // Taken before the result is applied: a request acts below only when it goes from 0 to sent or
    // failed, so one already settled is not sent again.
    const int32_t old = request->uploadStatus;
    auto& entries = request->attachments;
    for (auto entry = entries.begin(); entry != entries.end(); ++entry) {
      if (entry->path != path)
        continue;
      // Both 200 and 0 count as success. A 404 marks the entry 3 and the whole message 2, even
      // when its other files went up.
      if (status != 200 && status != 0) {
        entry->state = 3;
        request->uploadStatus = 2;
      } else {
        // Invalidates `entry`, which is why the loop is left right after. With two files, the
        // first success leaves one entry and the status at 0; the second empties the list, sets 1
        // and lets the message go out.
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
      // The text is rebuilt only now, when the parts hold the uploaded address of every file.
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

// Reads the table without a lock, so the count is meant for queue 2, where the table changes.
size_t AgorixBiz::PendingAttachmentCount() const {
  return pendingAttachmentMsgs_.size();
}
