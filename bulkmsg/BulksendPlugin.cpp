/*
 * Presents the plug-in to the app store and connects it to incoming messages. Title and icon
 * follow an edition flag read from the host's configuration at the time of the call, and panel
 * calls pass straight to CBulksendUI. The store's start code registers the one handler object with
 * the messaging client; what it receives goes on to the biz published as "Bulksend".
 */
#include "bulkmsg/BulksendPlugin.h"

#include "bulkmsg/BulksendBiz.h"
#include "bulkmsg/BulksendUI.h"
#include "data/KelData.h"
#include "framework/IKelFramework.h"
#include "framework/KelFrameworkV2.h"
#include "messaging/transport/public/IKelMqttClient.h"

namespace {

constexpr int kConfigDataId = 101;
constexpr int kMessagingClientId = 3;

// Whether the host runs the edition that calls the plug-in by its group-send name.
bool EditionFlag() {
  IKelFramework* framework = CBulksendBiz::Instance()->Framework();
  IKelDataRegistry* registry = framework ? framework->GetDataRegistry() : nullptr;
  auto* config =
      registry ? dynamic_cast<IKelConfigData*>(registry->GetData(kConfigDataId)) : nullptr;
  IKelServerConfig* server = config ? config->GetServerConfig() : nullptr;
  // A gap anywhere in the chain counts as flag off, which selects the supersms title and icon.
  return server && server->GetEditionFlag();
}

}  // namespace

BulksendPlugin* BulksendPlugin::Instance() {
  static BulksendPlugin plugin;
  return &plugin;
}

const wchar_t* BulksendPlugin::GetTitle() {
  return EditionFlag() ? L"群发助手" : L"超级短信";
}

const wchar_t* BulksendPlugin::GetIconName() {
  return EditionFlag() ? L"rcs.appstore.bulksend.icon" : L"rcs.appstore.supersms.icon";
}

UI::IObject* BulksendPlugin::CreatePanel(UI::IObject* parent) {
  return CBulksendUI::Instance()->CreatePanel(parent);
}

void BulksendPlugin::DestroyPanel() {
  CBulksendUI::Instance()->DestroyPanel();
}

int BulksendPlugin::Notify(int code, intptr_t arg1, intptr_t arg2) {
  if (code != kAppStoreContentStartCode)
    return 0;
  IKelFramework* framework = CBulksendBiz::Instance()->Framework();
  IKelComponentRegistry* registry = framework ? framework->GetComponentRegistry() : nullptr;
  IKelComponentBase* component = registry ? registry->FindComponent(kMessagingClientId) : nullptr;
  if (!component)
    return 0;
  // The static cast has no runtime check: it relies on id 3 being the messaging client.
  auto* client = static_cast<IKelMqttClient*>(component);
  client->AddMsgTypeHandler(9, BulksendHandler::Instance());
  client->AddMsgTypeHandler(11, BulksendHandler::Instance());
  client->AddContentTypeHandler("notify/ScheduleMsgNotify", BulksendHandler::Instance());
  return 0;
}

BulksendHandler* BulksendHandler::Instance() {
  static BulksendHandler handler;
  return &handler;
}

bool BulksendHandler::OnRecvMsg(rcs::msg::RecvMessageInfo* record) {
  kel::KelFrameworkV2* framework = kel::globalFrameworkV2();
  kel::KelBizPublisherV2* publisher = framework ? framework->GetBizPublisher("Bulksend") : nullptr;
  // The cast gives null for a missing publisher or one of another type; the message is then
  // dropped and true still answered.
  if (auto* biz = dynamic_cast<CBulksendBiz*>(publisher))
    biz->OnRecvMessage(record);
  return true;
}
