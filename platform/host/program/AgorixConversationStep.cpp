// The step of a conversation with a public account: the user opens an account of the
// host's list (what reaches the plug-in's UI side), then answers it with a formatted text
// and with a file through the messaging client; the file goes out only after the host's
// upload reports its end. The step prints what the push service took.
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "Session.h"
#include "data/KelData.h"
#include "messaging/transport/public/IKelMqttClient.h"
#include "platform/host/control/ServiceControl.h"
#include "platform/pushservice/PushService.h"
#include "platform/testkit/MessagingFixture.h"
#include "pubaccount/public/IAgorixBiz.h"
#include "pubaccount/public/IAgorixUISide.h"
#include "toolkit/HostPublishers.h"

namespace hostmain {
namespace {

constexpr char kModule[] = "com.quendo.gzpingtai";
constexpr char kAccount[] = "hostmain-acc";

// Prints what the biz hands its UI side when a conversation opens (queue 1).
class OpeningUISide : public kel::KelUIPublisherV2, public IAgorixUISide {
 public:
  void OnAgorixListLoaded(const std::vector<IKelFriendInfo*>&) override {}
  void OnAttachmentStatus(const AgorixAttachmentStatus&) override {}
  void SetCurrentAccount(const std::string& accountId) override {
    printf("  UI side (queue 1): current account %s\n", accountId.c_str());
  }
  void OpenSubscribeChatDlg(const kel::KelString& accountId,
                            const kel::KelString& displayName) override {
    printf("  UI side (queue 1): subscription chat of %s (%s)\n", accountId.ToUTF8().c_str(),
           displayName.ToUTF8().c_str());
  }
  void OpenChatFromList(const kel::KelString& accountId) override {
    std::lock_guard<std::mutex> guard(lock);
    printf("  UI side (queue 1): chat of %s opened from the list\n", accountId.ToUTF8().c_str());
    ++opened;
  }
  std::mutex lock;
  int opened = 0;
};

bool AddAccount(Session& s) {
  IKelFramework* framework = s.framework ? s.framework->GetFrameworkV1() : nullptr;
  IKelDataRegistry* registry = framework ? framework->GetDataRegistry() : nullptr;
  auto* data =
      registry ? dynamic_cast<IKelOwnerInfoFriendListData*>(registry->GetData(102)) : nullptr;
  IKelPublicAccountList* list = data ? data->GetPublicAccountList() : nullptr;
  IKelFriendInfo* item = list ? data->CreateItem(1) : nullptr;
  if (!item)
    return false;
  item->SetGroupId("9999980");
  item->SetTypeName("FriendList");
  item->SetUserId(kAccount);
  item->SetName("服务号");
  item->SetAccountKind("1");
  return list->AddItem(item);
}

AgorixChatMessage Message(const std::string& uuid) {
  AgorixChatMessage message;
  message.account = kAccount;
  message.uuid = uuid;
  message.contentType = "text/plain";
  return message;
}

}  // namespace

bool PublicAccountConversation(Session& s) {
  auto* biz = FindBizPublisher<IAgorixBiz>(kModule);
  // The plug-in's own UI publisher, put back when this step is done.
  auto* pluginUi = FindUIPublisher<kel::KelUIPublisherV2>(kModule);
  IKelMqttClient* client = MessagingClient(s);
  if (!biz || !client) {
    printf("  the public-account plug-in or the messaging client is missing\n");
    return false;
  }
  kelhost::MessagingFixture messaging;
  kelpush::PushService& service = messaging.service();
  if (!StartPushService(messaging))
    return false;
  bool ok = LogOn(messaging, client, "10001");
  ok = ok && AddAccount(s);

  OpeningUISide ui;
  kelhost::RegisterPublisher(kModule, biz, &ui);
  printf("  the user opens %s from the account list (queue 2):\n", kAccount);
  kelhost::RunOnQueue(2, [biz] { biz->OnAgorixListOpenChatDlg(kAccount); });
  kelhost::WaitIdle();
  {
    std::lock_guard<std::mutex> guard(ui.lock);
    ok = ok && ui.opened == 1;
  }
  kelhost::RegisterPublisher(kModule, biz, pluginUi);

  auto publishes = [&] { return service.Requests("ClientPublishMessage"); };
  AgorixChatMessage text = Message("hostmain-pub-text");
  text.body = kel::KelString(L"<Font Face='微软雅黑' Color='-16777216' Size='10'>你好 100%</Font>");
  printf("  the user answers with %s\n", text.body.ToUTF8().c_str());
  kelhost::RunOnQueue(2, [biz, text] { biz->SendUserChatMessage(text); });
  ok = ok && service.WaitFor([&] { return publishes().size() >= 1; });
  kelhost::WaitIdle();

  AgorixChatMessage file = Message("hostmain-pub-file");
  file.format = kel::KelString(L"%s");
  file.parts = {{1, kel::KelString(L"/tmp/hostmain-report.pdf")}};
  file.attachments = {{kel::KelString(L"/tmp/hostmain-report.pdf"), kel::KelString(L"report"), 1}};
  printf("  the user sends the file /tmp/hostmain-report.pdf\n");
  kelhost::RunOnQueue(2, [biz, file] { biz->SendUserChatMessage(file); });
  kelhost::WaitIdle();
  const std::vector<kelhost::AttachmentUploadRecord> uploads = kelhost::TakeAttachmentUploads();
  for (const kelhost::AttachmentUploadRecord& upload : uploads)
    printf("  host command service 18, command 8: source %d, account %s, file %s, kind %d\n",
           upload.source, upload.account.c_str(), upload.key.c_str(), upload.kind);
  const size_t beforeUpload = publishes().size();
  printf("  sent before the upload ended: %zu message(s)\n", beforeUpload);
  ok = ok && uploads.size() == 1 && beforeUpload == 1;

  // The host reports the upload's end on a thread of its own; the biz copies the record.
  AgorixAttachmentResult result;
  result.path = kel::KelString(L"/tmp/hostmain-report.pdf");
  result.url = kel::KelString(L"http://files.example/report.pdf");
  result.status = 200;
  AgorixAttachmentResult* pointer = &result;
  biz->OnAttachmentResult(&pointer);
  ok = ok && service.WaitFor([&] { return publishes().size() >= 2; });
  kelhost::WaitIdle();

  const std::vector<kelpush::Request> taken = publishes();
  printf("  the push service took %zu publish(es):\n", taken.size());
  for (const kelpush::Request& request : taken)
    PrintLines(request.text);
  ok = ok && taken.size() == 2;

  // The client answers both messages before the user leaves, so no answer of the
  // plug-in's stays queued in the client.
  const bool answered = service.WaitFor([client] {
    bool pending = true;
    kelhost::RunOnQueue(2, [&] { pending = client->HasPendingSend(); });
    return !pending;
  });
  printf("  both messages answered by the messaging client: %s\n", answered ? "yes" : "no");
  ok = ok && answered;
  kelhost::WaitIdle();
  ClearCacheAndLogOut(client, 0);
  messaging.StopService();
  return ok;
}

}  // namespace hostmain
