// Any bytes, read as UTF-16 units (little-endian pairs), applied as the side bar's order
// text to a bar holding seven entries (five of them on the bar, two in the More list),
// then the order written back; the entries are unregistered again after each input. Nothing may
// crash or leak, every entry must still have its item in exactly one of the two lists, and the text
// written back must be one the manager accepts again unchanged.
#include <stdint.h>
#include <stdlib.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "mainwindow/platform/LeftSidePluginManager.h"
#include "mainwindow/platform/PlatformModule.h"
#include "mainwindow/public/IMainPlatformPlugin.h"
#include "platform/host/control/HostControl.h"
#include "uikernel/UIApplication.h"
#include "widgetry/OfficeMainLeftSideAppPluginList.h"
#include "win32/OleAuto.h"
#include "win32/WinUser.h"

namespace {

void Check(bool condition) {
  if (!condition)
    __builtin_trap();
}

class Side;

class Content : public kel::IMainDirectUiContentPlugin {
 public:
  Content(int id, Side* side) : id_(id), key_(L"key" + std::to_wstring(id)), side_(side) {}
  int AddRef() override { return 1; }
  int Release() override { return 0; }
  int GetPluginKind() override { return 0; }
  intptr_t Notify(int, intptr_t, intptr_t) override { return 0; }
  int GetId() override { return id_; }
  void SetId(int id) override { id_ = id; }
  const wchar_t* GetKey() override { return key_.c_str(); }
  const wchar_t* GetTitle() override { return key_.c_str(); }
  int GetContentType() override { return kel::kContentTypeDirectUi; }
  int GetPlacement() override { return kel::kPlacementLeftSide; }
  kel::IMainLeftSidePlugin* GetLeftSidePlugin() override;
  void UnInitialize() override {}
  void OnActivate() override {}
  void OnDeactivate() override {}
  UI::IObject* CreateContent(UI::IObject*) override { return nullptr; }

 private:
  int id_;
  std::wstring key_;
  Side* side_;
};

class Side : public kel::IMainLeftSidePlugin {
 public:
  explicit Side(int id) : content_(id, this) {}
  int AddRef() override { return 1; }
  int Release() override { return 0; }
  int GetPluginKind() override { return 4; }
  intptr_t Notify(int, intptr_t, intptr_t) override { return 0; }
  kel::IMainContentPlugin* GetContentPlugin() override { return &content_; }
  int GetImageType() override { return 0; }
  void* GetImage(int) override { return nullptr; }
  void SetListItem(IListItemBase**) override {}
  void OnDetached() override {}
  void QueryVisible(bool*) override {}
  void OnUnregister() override {}

 private:
  Content content_;
};

kel::IMainLeftSidePlugin* Content::GetLeftSidePlugin() {
  return side_;
}

// Id 0 is what an element without "id" names.
const int kIds[] = {-3, 0x095E3D0E, 0x09AA61D2, 0, 101, 102, -7};

HWND g_main = nullptr;
UI::IOfficeMainLeftSideAppPluginList* g_bar = nullptr;
std::vector<std::unique_ptr<Side>>* g_plugins = nullptr;

std::wstring OrderText() {
  wchar_t* text = nullptr;
  sidedock::SideBarManager().GetPluginOrder(&text);
  std::wstring copy(text ? text : L"", SysStringLen(text));
  SysFreeString(text);
  return copy;
}

// Every registered entry has its item in the bar or the More list, once.
void CheckItems() {
  sidedock::LeftSidePluginManager& manager = sidedock::SideBarManager();
  for (const auto& plugin : *g_plugins) {
    IListItemBase* item = manager.GetListItem(plugin.get());
    Check(item != nullptr);
    IListCtrlBase* list = item->GetIListCtrlBase();
    Check(list != nullptr);
    Check(list->Find(item->GetId()) == item);
  }
}

void RunOne(const std::wstring& text) {
  sidedock::LeftSidePluginManager& manager = sidedock::SideBarManager();
  for (const auto& plugin : *g_plugins)
    Check(manager.RegisterPlugin(plugin.get(), nullptr));

  manager.SetPluginOrder(text.c_str());
  CheckItems();
  const std::wstring written = OrderText();
  manager.SetPluginOrder(written.c_str());
  CheckItems();
  Check(OrderText() == written);

  // The next input starts from an empty bar again (the More list window stays).
  for (const auto& plugin : *g_plugins)
    Check(manager.UnregisterPlugin(plugin.get()));
  Check(OrderText() == L"{\"v\":1,\"d\":[]}");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char pattern[] = "/tmp/kelfuzz-sidebar-XXXXXX";
  if (!mkdtemp(pattern))
    abort();
  kelhost::HostOptions options;
  options.manualClock = true;
  options.dataRoot = pattern;
  std::string error;
  if (!kelhost::StartHost(options, &error))
    abort();
  g_plugins = new std::vector<std::unique_ptr<Side>>();
  for (int id : kIds)
    g_plugins->push_back(std::make_unique<Side>(id));
  kelhost::RunOnQueue(1, [] {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.lpszClassName = L"SidebarFuzzMain";
    RegisterClassExW(&windowClass);
    g_main = CreateWindowExW(0, L"SidebarFuzzMain", L"", WS_POPUP, 0, 0, 1000, 700, nullptr,
                             nullptr, nullptr, nullptr);
    UI::IObject* root = nullptr;
    if (!g_main || !GetUIApplication()->GetDUIRes()->LoadWindowLayout(L"MainWindow", g_main, &root))
      abort();
    g_bar = dynamic_cast<UI::IOfficeMainLeftSideAppPluginList*>(
        root->FindDecendantUIObject(L"LeftSideAppPluginList"));
    if (!g_bar)
      abort();
    sidedock::State().mainWindow = g_main;
    sidedock::SideBarManager().Initialize(g_bar);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::wstring text;
  text.reserve(size / 2);
  for (size_t i = 0; i + 1 < size; i += 2)
    text.push_back(static_cast<wchar_t>(data[i] | (data[i + 1] << 8)));
  kelhost::RunOnQueue(1, [&text] { RunOne(text); });
  return 0;
}
