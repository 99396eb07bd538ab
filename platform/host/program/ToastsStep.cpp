// The step of the toast plug-in Scalora: another plug-in's request for a toast through
// the publisher found by name, the toast's final place at the bottom-right corner of
// the work area and its opacity once the show animation ran, and a scripted click on
// its button, answered on queue 2 by closing the toast.
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include "Session.h"
#include "mainwindow/scalora/public/IScaloraBiz.h"
#include "platform/host/control/HostControl.h"
#include "platform/uikernel/control/UiKernelControl.h"
#include "platform/winuser/control/WinUserControl.h"
#include "toolkit/HostPublishers.h"
#include "toolkit/TextConv.h"

namespace hostmain {
namespace {

constexpr const wchar_t* kToastLayout = L"HostmainToast";

// Answers every click by closing the toast, noting what it was told (queue 2).
class CloseOnClick : public Scalora::IBizCalllback {
 public:
  Scalora::BizCallbackResult OnButton(Scalora::IWindowData* data,
                                      Scalora::IWindowProp*,
                                      const kel::KelString& id) override {
    std::lock_guard<std::mutex> guard(lock);
    button = id.ToUTF8();
    onWorker = std::this_thread::get_id() == kelhost::QueueThreadId(2);
    key = data ? data->GetKeyText1() : "";
    return Scalora::kCloseWindow;
  }
  Scalora::BizCallbackResult OnLink(Scalora::IWindowData*,
                                    Scalora::IWindowProp*,
                                    const kel::KelString&) override {
    return Scalora::kKeepWindow;
  }

  std::mutex lock;
  std::string button;
  std::string key;
  bool onWorker = false;
};

// The newest live tool window: the toast.
HWND NewestToolWindow() {
  HWND found = nullptr;
  for (const kelhost::WindowInfo& info : kelhost::ListWindows()) {
    if (info.exStyle & WS_EX_TOOLWINDOW)
      found = info.window;
  }
  return found;
}

}  // namespace

bool ToastsOfScalora(Session& s) {
  auto* biz = FindBizPublisher<IScaloraBiz>("Scalora");
  if (!biz) {
    printf("  the toast plug-in \"Scalora\" is not loaded\n");
    return false;
  }
  kelui::SetLayoutText(kToastLayout, R"(<?xml version="1.0" encoding="utf-8"?>
<layout>
  <Window id="HostmainToast" rect="0,0,280,110">
    <CirclePortraitButton id="portrait" rect="12,12,52,52"/>
    <Label id="title" rect="64,12,268,32"/>
    <Label id="content" rect="64,36,268,56"/>
    <Button id="btnOk" rect="188,76,268,100"/>
  </Window>
</layout>)");
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  printf("  work area %ld,%ld - %ld,%ld\n", static_cast<long>(work.left),
         static_cast<long>(work.top), static_cast<long>(work.right),
         static_cast<long>(work.bottom));

  Scalora::IWindowProp* bag = nullptr;
  biz->CreateWindowProp(&bag);
  if (!bag) {
    printf("  no property bag\n");
    return false;
  }
  bag->SetString(L"title", L"云通讯录");
  bag->SetString(L"content", L"通讯录已同步到云端");
  Scalora::WindowData record;
  record.name = kToastLayout;
  record.duration = 5000;
  record.key1 = 1;
  record.keyText1 = "hostmain";
  static CloseOnClick callback;  // outlives every toast it is given
  biz->ShowWindow(&record, bag, &callback);
  bag->Release();
  kelhost::WaitIdle();
  HWND toast = NewestToolWindow();
  if (!toast) {
    printf("  no toast window was made\n");
    return false;
  }
  kelhost::AdvanceClock(500);  // the show animation: 150 ms wait, then 250 ms
  kelhost::WindowInfo info;
  kelhost::ReadWindow(toast, &info);
  kelui::ObjectInfo root;
  kelui::ReadObject(kelui::WindowRoot(toast), &root);
  kelui::ObjectInfo title;
  kelui::ReadObject(kelui::FindObject(kelui::WindowRoot(toast), L"title"), &title);
  printf("  toast \"%s\" at %ld,%ld - %ld,%ld, opacity %d, %s, on top: %s\n",
         WideToUtf8(title.text.c_str()).c_str(), static_cast<long>(info.rect.left),
         static_cast<long>(info.rect.top), static_cast<long>(info.rect.right),
         static_cast<long>(info.rect.bottom), root.opacity, info.shown ? "shown" : "hidden",
         info.zOrder == 0 ? "yes" : "no");
  const bool placed = info.rect.right == work.right - 10 && info.rect.bottom == work.bottom &&
                      root.opacity == 255 && info.shown;

  kelui::Click(kelui::FindObject(kelui::WindowRoot(toast), L"btnOk"));
  kelhost::WaitIdle();
  std::string button, key;
  bool onWorker = false;
  {
    std::lock_guard<std::mutex> guard(callback.lock);
    button = callback.button;
    key = callback.key;
    onWorker = callback.onWorker;
  }
  kelhost::WindowInfo gone;
  const bool closed = !kelhost::ReadWindow(toast, &gone);
  printf("  click on \"btnOk\": callback told \"%s\" for \"%s\" %s, answered close; toast %s\n",
         button.c_str(), key.c_str(), onWorker ? "on queue 2" : "off queue 2",
         closed ? "closed" : "still open");
  return placed && button == "btnOk" && onWorker && closed;
}

}  // namespace hostmain
