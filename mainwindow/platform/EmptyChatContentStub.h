// The empty chat page: shown when the chat entry is clicked and no chat page exists.
// Never registered; one static object (EmptyChatContentStub::Instance) for the
// library's lifetime, so AddRef and Release do nothing.
//
// Threads: UI thread (queue 1) only.
#pragma once

#include "mainwindow/public/IMainPlatformPlugin.h"

namespace sidedock {

class EmptyChatContentStub : public kel::IMainChildWndContentPlugin {
 public:
  static constexpr int kId = 0x09D78E6A;

  static EmptyChatContentStub* Instance();

  int AddRef() override { return 1; }
  int Release() override { return 0; }
  int GetPluginKind() override { return 0; }
  intptr_t Notify(int, intptr_t, intptr_t) override { return 0; }
  int GetId() override { return kId; }
  void SetId(int) override {}
  const wchar_t* GetKey() override { return L""; }
  const wchar_t* GetTitle() override { return L""; }
  int GetContentType() override { return kel::kContentTypeChildWnd; }
  int GetPlacement() override { return kel::kPlacementEmptyChat; }
  kel::IMainLeftSidePlugin* GetLeftSidePlugin() override { return nullptr; }
  void UnInitialize() override {}
  void OnActivate() override {}
  void OnDeactivate() override {}
  HWND CreateContent(HWND) override { return nullptr; }
};

}  // namespace sidedock
