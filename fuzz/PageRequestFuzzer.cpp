// Any bytes, read as UTF-16 units (little-endian pairs), handed as a page request text to
// two bridges: one whose owner allowed its page's origin, one in public-account page mode
// on a public-account page. Each input runs on fresh bridges over the same two browser
// controls of the recording engine; the business operations it queues run to their end.
// Nothing may crash or leak, and once the bridges are gone no request of the input is
// left in the table.
#include <stdint.h>
#include <stdlib.h>

#include <memory>
#include <string>

#include "platform/browser/webhost/control/WebhostControl.h"
#include "platform/host/control/HostControl.h"
#include "platform/uikernel/control/UiKernelControl.h"
#include "uikernel/UIApplication.h"
#include "webpage/browserctl/public/ICefCtrl.h"
#include "webpage/jsbridge/public/Pagebridge.h"
#include "win32/WinUser.h"

namespace {

constexpr const wchar_t* kPage = L"https://pages.example/app";
constexpr const wchar_t* kPublicPage = L"https://pa.example.com/pages/pa?pauuid=abc";

void Check(bool condition) {
  if (!condition)
    __builtin_trap();
}

UI::ICefCtrl* g_page = nullptr;
UI::ICefCtrl* g_publicPage = nullptr;

unsigned long NextId() {
  Cmap_CallbackData* table = Cmap_CallbackData::get();
  const unsigned long probe = table->AddJsCallback(std::make_shared<CEF_JSTONATIVE_V2>());
  table->DelJsCallback(probe);
  return probe + 1;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char pattern[] = "/tmp/kelfuzz-pagerequest-XXXXXX";
  if (!mkdtemp(pattern))
    abort();
  kelhost::HostOptions options;
  options.manualClock = true;
  options.dataRoot = pattern;
  options.settingsJson =
      R"({"config": {"server": {"publicPageMatch": "pa.example.com/pages"},
                     "client": {"epid": "PC-fuzz"}},
          "owner": {"uri": "tel:+8613900000001", "userId": "1", "mobile": "13900000001"},
          "logonHeader": "X-Auth: fuzz"})";
  std::string error;
  if (!kelhost::StartHost(options, &error))
    abort();
  kelui::SetLayoutText(L"PageRequestFuzz",
                       "<layout><Window id='root' rect='0,0,640,480'>"
                       "<CefCtrl id='page' rect='0,0,320,480'/>"
                       "<CefCtrl id='public' rect='320,0,320,480'/></Window></layout>");
  kelhost::RunOnQueue(1, [] {
    if (!RegisterUIObject(GetUIApplication()))
      abort();
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.lpszClassName = L"PageRequestFuzz";
    RegisterClassExW(&windowClass);
    HWND window = CreateWindowExW(0, L"PageRequestFuzz", L"", WS_POPUP | WS_CLIPCHILDREN, 0, 0, 640,
                                  480, nullptr, nullptr, nullptr, nullptr);
    UI::IObject* root = nullptr;
    if (!window ||
        !GetUIApplication()->GetDUIRes()->LoadWindowLayout(L"PageRequestFuzz", window, &root))
      abort();
    g_page = dynamic_cast<UI::ICefCtrl*>(root->FindDecendantUIObject(L"page"));
    g_publicPage = dynamic_cast<UI::ICefCtrl*>(root->FindDecendantUIObject(L"public"));
    if (!g_page || !g_publicPage || !g_page->LoadUrl(kPage) || !g_publicPage->LoadUrl(kPublicPage))
      abort();
  });
  kelhost::WaitIdle();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::wstring text;
  text.reserve(size / 2);
  for (size_t i = 0; i + 1 < size; i += 2)
    text.push_back(static_cast<wchar_t>(data[i] | (data[i + 1] << 8)));
  const unsigned long first = NextId();
  kelhost::RunOnQueue(1, [&text] {
    CPagebridge bridge;
    bridge.SetCefCtrl(g_page, nullptr);
    Check(bridge.AllowOrigin(kPage));
    CPagebridge publicBridge;
    publicBridge.SetCefCtrl(g_publicPage, nullptr);
    Check(publicBridge.PublicUrl(kPublicPage));
    bridge.JsReq(text.c_str(), kPage);
    publicBridge.JsReq(text.c_str(), kPublicPage);
  });
  // The bridges are gone: what the input queued runs and finds its record removed, and
  // answers that come back find nothing to run.
  kelhost::WaitIdle();
  const unsigned long next = NextId();
  for (unsigned long id = first; id + 1 < next; ++id)
    Check(Cmap_CallbackData::get()->GetJsData(id) == nullptr);
  return 0;
}
