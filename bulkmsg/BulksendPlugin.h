// BulksendPlugin: the mass-message plug-in as the host's app store sees it, and
// BulksendHandler: the handler the messaging client calls with mass-conversation
// messages (types 9 and 11) and scheduled-message notifications.
//
// Threads: the plug-in object is called on the UI thread (queue 1); the handler on the
// messaging client's dispatch thread (queue 2) or the registering thread. Ownership:
// both are stateless statics of the library, never deleted by the host.
#pragma once

#include <cstdint>

#include "messaging/transport/public/MsgHandler.h"
#include "publishers/IAppStoreContent.h"

// The app store's id of the plug-in.
constexpr int kBulksendAppId = 169191446;

class BulksendPlugin : public IAppStoreContentPlugin {
 public:
  static BulksendPlugin* Instance();

  int GetId() override { return kBulksendAppId; }
  const wchar_t* GetTitle() override;
  const wchar_t* GetIconName() override;
  int Reserved() override { return 0; }
  UI::IObject* CreatePanel(UI::IObject* parent) override;
  void DestroyPanel() override;
  // The store's start code registers the handler with the messaging client; every code
  // answers 0.
  int Notify(int code, intptr_t arg1, intptr_t arg2) override;
};

class BulksendHandler : public MsgHandler {
 public:
  static BulksendHandler* Instance();
  bool OnRecvMsg(rcs::msg::RecvMessageInfo* record) override;
  bool OnPreRecvMsg(rcs::msg::RecvMessageInfo* record) override { return false; }
  bool OnRecvRcsDialogSummary(rcs::msg::DialogSummary* summary) override { return false; }
  bool OnRecvMsgBatchEnd(int64_t lastMsgId) override { return false; }
};
