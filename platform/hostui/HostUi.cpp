// Starting and stopping the host's UI side, and the readers of control/HostUiControl.h.
#include <memory>
#include <mutex>

#include "platform/host/control/HostControl.h"
#include "platform/hostui/ComponentManager.h"
#include "platform/hostui/MainWindow.h"
#include "platform/hostui/Publishers.h"
#include "platform/hostui/Recorder.h"
#include "platform/hostui/control/HostUiControl.h"
#include "platform/uikernel/control/UiKernelControl.h"

namespace kelhost {
namespace hostui {
namespace {

// The layout of the address book's panel: one plain panel.
constexpr const char* kAddrbookPanelXml =
    "<layout><Panel id=\"HostAddrbookPanel\" rect=\"0,0,435,700\"/></layout>";

// The running UI side; built and torn down on the UI thread.
struct HostUi {
  kel::MainPlatformUIInfo info;
  std::unique_ptr<UIComponentManager> manager;
};

std::mutex g_lock;             // guards g_ui (not what it points to)
std::unique_ptr<HostUi> g_ui;  // null while the UI side does not run
std::mutex g_startLock;        // one start or stop at a time

const char* kPublisherNames[] = {"AppStore", "Theme", "Addrbook", "Browser", "AVChat"};

// Calls fn with the running component manager, under the lock (nothing when none runs).
template <class Fn>
void WithManager(Fn fn) {
  std::lock_guard<std::mutex> guard(g_lock);
  if (g_ui)
    fn(*g_ui->manager);
}

// Runs on the UI thread: the card windows, then the main window and its layout.
void TearDown(HostUi& ui) {
  ui.manager.reset();
  DestroyMainWindow(ui.info.mainWindow);
  AddrbookContactPlugin().Reset();
}

}  // namespace

void Recorder::Call(const char* publisher,
                    const char* operation,
                    intptr_t a0,
                    intptr_t a1,
                    intptr_t a2) {
  PublisherCall call;
  call.publisher = publisher;
  call.operation = operation;
  call.args[0] = a0;
  call.args[1] = a1;
  call.args[2] = a2;
  Add(calls_, call);
}

void Recorder::Clear() {
  std::lock_guard<std::mutex> guard(lock_);
  routers_.clear();
  portraits_.clear();
  images_.clear();
  calls_.clear();
  mainMessages_.clear();
  browser_.clear();
}

Recorder& Records() {
  static Recorder recorder;
  return recorder;
}

}  // namespace hostui

using hostui::HostUi;

bool StartHostUi(std::string* error) {
  std::lock_guard<std::mutex> start(hostui::g_startLock);
  if (!IsHostRunning()) {
    if (error)
      *error = "the host does not run";
    return false;
  }
  if (IsHostUiRunning()) {
    if (error)
      *error = "the host's UI side already runs";
    return false;
  }
  auto ui = std::make_unique<HostUi>();
  bool built = false;
  std::string why;
  RunOnQueue(1, [&] {
    kelui::SetLayoutText(hostui::kAddrbookPanelLayout, hostui::kAddrbookPanelXml);
    if (!hostui::RegisterHostWindowClasses(&why) || !hostui::BuildMainWindow(&ui->info, &why))
      return;
    ui->manager = std::make_unique<hostui::UIComponentManager>(ui->info.mainWindow);
    built = true;
  });
  if (!built) {
    if (error)
      *error = why.empty() ? "the UI thread did not run" : why;
    return false;
  }
  hostui::Records().Clear();
  SetUIComponentManager(ui->manager.get());
  RegisterPublisher("AppStore", nullptr, &hostui::AppStore());
  RegisterPublisher("Theme", nullptr, &hostui::Theme());
  RegisterPublisher("Addrbook", nullptr, &hostui::Addrbook());
  hostui::AVChat().callOpen = false;
  RegisterPublisher("Browser", nullptr, &hostui::Browser());
  RegisterPublisher("AVChat", nullptr, &hostui::AVChat());
  std::lock_guard<std::mutex> guard(hostui::g_lock);
  hostui::g_ui = std::move(ui);
  return true;
}

void StopHostUi() {
  std::lock_guard<std::mutex> start(hostui::g_startLock);
  std::unique_ptr<HostUi> ui;
  {
    std::lock_guard<std::mutex> guard(hostui::g_lock);
    ui = std::move(hostui::g_ui);
  }
  if (!ui)
    return;
  if (IsHostRunning()) {
    for (const char* name : hostui::kPublisherNames)
      UnregisterPublisher(name);
    SetUIComponentManager(nullptr);
    RunOnQueue(1, [&] { hostui::TearDown(*ui); });
  } else {
    // The host stopped first: its windows are gone already, nothing runs on them.
    hostui::TearDown(*ui);
  }
  hostui::Records().Clear();
}

bool IsHostUiRunning() {
  std::lock_guard<std::mutex> guard(hostui::g_lock);
  return hostui::g_ui != nullptr;
}

HWND HostMainWindow() {
  std::lock_guard<std::mutex> guard(hostui::g_lock);
  return hostui::g_ui ? hostui::g_ui->info.mainWindow : nullptr;
}

kel::MainPlatformUIInfo HostMainPlatformInfo() {
  std::lock_guard<std::mutex> guard(hostui::g_lock);
  return hostui::g_ui ? hostui::g_ui->info : kel::MainPlatformUIInfo();
}

std::vector<RouterRecord> TakeRouterRecords() {
  return hostui::Records().TakeRouters();
}

// The card routers are the UI thread's: read them there.
size_t CardRouterCount() {
  size_t count = 0;
  RunOnQueue(1, [&] {
    hostui::WithManager([&](hostui::UIComponentManager& m) { count = m.CardRouterCount(); });
  });
  return count;
}

HWND CardWindow() {
  HWND window = nullptr;
  RunOnQueue(1, [&] {
    hostui::WithManager([&](hostui::UIComponentManager& m) { window = m.CardWindow(); });
  });
  return window;
}

void SetKnownPortrait(const std::string& id, int width, int height) {
  hostui::WithManager(
      [&](hostui::UIComponentManager& m) { m.Portraits().SetKnown(id, width, height); });
}

std::vector<PortraitLookup> TakePortraitLookups() {
  return hostui::Records().TakePortraits();
}

void SetLoaderImage(const std::string& key, int width, int height) {
  hostui::WithManager(
      [&](hostui::UIComponentManager& m) { m.Images().SetImage(key, width, height); });
}

std::vector<ImageLookup> TakeImageLookups() {
  return hostui::Records().TakeImages();
}

std::vector<PublisherCall> TakePublisherCalls() {
  return hostui::Records().TakeCalls();
}

std::vector<MainWindowMessageRecord> TakeMainWindowMessages() {
  return hostui::Records().TakeMainWindowMessages();
}

std::vector<BrowserRecord> TakeBrowserRecords() {
  return hostui::Records().TakeBrowser();
}

void SetAVCallOpen(bool open) {
  hostui::AVChat().callOpen = open;
}

IRolodeskPlugin* HostAddrbookPlugin() {
  return &hostui::AddrbookContactPlugin();
}

}  // namespace kelhost
