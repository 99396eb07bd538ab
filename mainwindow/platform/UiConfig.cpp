/*
 * Runs the UI-configuration window and the plug-ins that fill it, around one static module state.
 * UiConfigInitialize hooks the button and loads the plug-ins; a click or UiConfigShowPage then
 * leads through OpenOn, which makes the window if needed, places it and shows an entry's page.
 * Selections in the window's list come back through OnUiNotify to ShowEntry. Destroying the window
 * drops its items and pages but keeps the entries, so it can be opened again until
 * UiConfigUnInitialize releases the plug-ins.
 */
#include "mainwindow/platform/UiConfig.h"

#include "framework/KelFrameworkV2.h"
#include "mainwindow/platform/PlatformModule.h"
#include "publishers/IThemeUI.h"
#include "widgetry/OfficeUiConfigPluginList.h"
#include "win32/WinFile.h"
#include "win32/WinModule.h"

namespace sidedock {

namespace {

struct UiConfigModule {
  std::vector<UiConfigEntry> entries;
  kel::IMainUiConfigPlugin* current = nullptr;
  UiConfigPluginUI target;
};

UiConfigModule& Module() {
  static UiConfigModule module;
  return module;
}

// The library path of an entry as it is loaded: a relative path is taken from the
// program's folder. Empty when the path is too long or the folder is unknown.
std::wstring FullLibraryPath(const std::wstring& path) {
  if (!PathIsRelativeW(path.c_str()))
    return path.size() <= kUiConfigMaxPath ? path : std::wstring();
  // MAX_PATH is 260, so the buffer holds 261 characters. A path that fits gives a length of at
  // most 260; one that was cut short gives 261, which the check below turns away.
  wchar_t program[MAX_PATH + 1] = {};
  const DWORD length = GetModuleFileNameW(nullptr, program, MAX_PATH + 1);
  if (length == 0 || length > MAX_PATH)
    return std::wstring();  // unknown, or cut short
  std::wstring folder(program, length);
  const size_t cut = folder.find_last_of(L"\\/");
  if (cut == std::wstring::npos)
    return std::wstring();
  // Keeps the separator so the relative path can be appended directly: for C:\app\host.exe the cut
  // is 6 and the first 7 characters stay.
  folder.resize(cut + 1);
  const std::wstring full = folder + path;
  return full.size() <= kUiConfigMaxPath ? full : std::wstring();
}

// The entry is written only after every step has succeeded, so a null plugin marks a failed entry
// for UiConfigInitialize to erase.
bool LoadEntry(UiConfigEntry& entry, std::vector<UiConfigEntry>* list) {
  const std::wstring path = FullLibraryPath(entry.path);
  if (path.empty())
    return false;
  HMODULE module = LoadLibraryW(path.c_str());
  if (!module)
    return false;
  auto load = reinterpret_cast<PFN_LoadMainUiConfigPlugin>(
      GetProcAddress(module, kel::kLoadMainUiConfigPluginExport));
  kel::IMainUiConfigPlugin* plugin = load ? load(entry.key.c_str()) : nullptr;
  if (!plugin) {
    // No plug-in came out of the library, so this load is given back; on success the module stays
    // loaded because the plug-in's code lives in it.
    FreeLibrary(module);
    return false;
  }
  entry.module = module;
  entry.plugin = plugin;
  // Balanced by the Release in UiConfigUnInitialize.
  plugin->AddRef();
  plugin->SetPluginList(list);
  return true;
}

UiConfigEntry* EntryOfItem(IListItemBase* item) {
  // Entries hold a null item while no window exists, so a null argument would otherwise match the
  // first of them.
  if (!item)
    return nullptr;
  for (UiConfigEntry& entry : Module().entries) {
    if (entry.item == item)
      return &entry;
  }
  return nullptr;
}

// Shows an entry's page in the open window (the page is made on first need).
void ShowEntry(UiConfigEntry* entry) {
  UiConfigModule& module = Module();
  UiConfigWnd* window = module.target.window;
  if (!entry || !entry->plugin || !window || !window->panelContent)
    return;
  // Moves the list's selection along when the page is opened by key or by the button rather than
  // from the list.
  if (window->pluginList && entry->item)
    window->pluginList->SelectItem(entry->item, true, false);
  // If the page cannot be made, the previous plug-in stays current and the next showing tries
  // again.
  if (!entry->page) {
    entry->page = entry->plugin->CreatePage(window->panelContent);
    if (!entry->page)
      return;
  }
  // The old plug-in is told before the new one takes over. Showing the current entry again sends
  // the same plug-in both calls.
  if (module.current)
    module.current->OnDeactivate();
  module.current = entry->plugin;
  module.current->OnActivate();
  entry->page->SetVisible(true, true);
  if (auto* container = UI::QueryUIInterface<UI::IContainer>(window->panelContent))
    container->ArrageChild();
}

// The window, made and filled on first need; null when it cannot be made.
UiConfigWnd* EnsureWindow() {
  UiConfigModule& module = Module();
  if (module.target.window)
    return module.target.window;
  auto* window = new UiConfigWnd;
  if (!window->Create(kUiConfigLayout, kUiConfigTitle, State().mainWindow)) {
    // No window was made: the object is still ours, and the next opening tries again.
    delete window;
    return nullptr;
  }
  module.target.window = window;
  window->pluginList = UI::QueryUIInterface<IListCtrlBase>(window->FindControl(L"PluginList"));
  window->panelContent = window->FindControl(L"PanelContent");
  if (IListCtrlBase* list = window->pluginList) {
    for (UiConfigEntry& entry : module.entries) {
      if (!entry.plugin)
        continue;
      UI::OfficeUiConfigPluginItemInfo info;
      info.title = entry.plugin->GetTitle();
      for (int state = 0; state < 3; ++state)
        info.images[state] = entry.plugin->GetImage(state);
      // The item is kept because EntryOfItem later finds the entry by comparing this pointer with
      // the selected item.
      entry.item = list->Add(entry.plugin->GetId(), &info, 0);
    }
    list->UpdateItemRect();
  }
  return window;
}

// Puts the window's top edge just under the button, centred on it.
void PlaceBelowButton(UiConfigWnd* window, UI::IObject* button) {
  if (!button || !window->GetHWND())
    return;
  RECT b{};
  button->GetRect(&b, UI::UI_POS_WINDOW);
  POINT topLeft{b.left, b.top};
  POINT bottomRight{b.right, b.bottom};
  // The corners are turned into screen coordinates through the button's window; without a window
  // handle they are used as they are.
  if (HWND owner = button->GetHWND()) {
    ClientToScreen(owner, &topLeft);
    ClientToScreen(owner, &bottomRight);
  }
  RECT w{};
  GetWindowRect(window->GetHWND(), &w);
  // Half the button's width is added and half the window's taken off: a button from 500 to 540 and
  // a window 400 wide give 500 + 20 - 200 = 320. The top is 5 pixels above the button's lower
  // edge, so a bottom of 60 gives 55.
  const LONG left = topLeft.x + (bottomRight.x - topLeft.x) / 2 - (w.right - w.left) / 2;
  const LONG top = bottomRight.y - 5;
  SetWindowPos(window->GetHWND(), nullptr, left, top, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void OpenOn(UiConfigEntry* entry) {
  UiConfigWnd* window = EnsureWindow();
  if (!window)
    return;
  UI::IObject* button = Module().target.button;
  // Placing and filling come before ShowWindow, so the window is shown with its position and page
  // already set. With a window already open the same steps move it back to the button and switch
  // the page.
  PlaceBelowButton(window, button);
  ShowEntry(entry);
  if (button)
    button->SetForcePress(true, true);
  ShowWindow(window->GetHWND(), SW_SHOW);
}

// The root of the layout an object belongs to.
UI::IObject* RootOf(UI::IObject* object) {
  while (object && object->GetParentUIObject())
    object = object->GetParentUIObject();
  return object;
}

// The window is going: the button is released and the pages destroyed.
void OnWindowDestroyed(UiConfigWnd* window) {
  UiConfigModule& module = Module();
  if (module.target.window == window)
    module.target.window = nullptr;
  if (UI::IObject* button = module.target.button) {
    button->SetForcePress(false, true);
    // The layout's root remembers which object is pressed. It is cleared only when that is this
    // button, so a press on another object is left alone.
    if (auto* base = UI::QueryUIInterface<UI::IWindowBase>(RootOf(button))) {
      if (base->GetPressObj() == button)
        base->SetPressObj(nullptr);
    }
    button->UpdateObject(true);
  }
  // Only what belonged to this window is dropped. The plug-ins stay, so the next EnsureWindow adds
  // the items anew and ShowEntry asks for new pages.
  for (UiConfigEntry& entry : module.entries) {
    if (entry.plugin && entry.page)
      entry.plugin->DestroyPage(entry.page);
    entry.item = nullptr;
    entry.page = nullptr;
  }
  module.current = nullptr;
}

}  // namespace

LRESULT UiConfigWnd::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_KILLFOCUS) {
    // The first plug-in that answers 1 keeps the window open, and those after it are not asked.
    for (UiConfigEntry& entry : Module().entries) {
      if (entry.plugin && entry.plugin->Notify(kel::kUiConfigNotifyQueryClose, 0, 0) == 1)
        return 0;
    }
    Close();
    return 0;
  }
  // The pages go back to their plug-ins before the base class handles the message.
  if (message == WM_DESTROY)
    OnWindowDestroyed(this);
  return CKelWindow::HandleMessage(message, wParam, lParam);
}

LRESULT UiConfigWnd::OnUiNotify(WPARAM wParam, LPARAM) {
  auto* msg = reinterpret_cast<UI::UIMSG*>(wParam);
  if (!msg || !pluginList || msg->message != UI::UI_MSG_NOTIFY ||
      msg->sender != static_cast<UI::IMessage*>(pluginList))
    return 0;
  // A changed selection switches the page; a click only tells the plug-in of the selected item and
  // leaves the page as it is.
  if (msg->code == UI::UI_LCN_SELCHANGED) {
    ShowEntry(EntryOfItem(pluginList->GetFirstSelectItem()));
    if (panelContent)
      panelContent->UpdateObject(true);
  } else if (msg->code == UI::UI_LCN_CLICK) {
    UiConfigEntry* entry = EntryOfItem(pluginList->GetFirstSelectItem());
    if (entry && entry->plugin)
      entry->plugin->Notify(kel::kUiConfigNotifyItemClicked, 0, 0);
  }
  return 0;
}

LRESULT UiConfigPluginUI::ProcessUIMessage(UI::UIMSG* msg, int) {
  if (!msg || !button || msg->message != UI::UI_MSG_NOTIFY ||
      msg->sender != static_cast<UI::IMessage*>(button) || msg->code != 0)
    return 0;
  // A null key picks the first entry.
  UiConfigShowPage(nullptr);
  SendStatisticsEvent(kUiConfigClickEvent);
  return 0;
}

void UiConfigInitialize(UI::IObject* button) {
  UiConfigModule& module = Module();
  module.target.button = button;
  if (button)
    button->SetNotify(&module.target, 0);
  module.entries.clear();
  // Both entries name the same library; the key tells its export which plug-in to make. This order
  // also decides which page opens by default, the image theme if it loads.
  for (const wchar_t* key : {kel::kImageThemeKey, kel::kColorThemeKey}) {
    UiConfigEntry entry;
    entry.key = key;
    entry.path = kel::kThemeLibraryPath;
    module.entries.push_back(entry);
  }
  // The list's address is handed to each plug-in: it is filled in place, then the
  // entries that failed are erased without moving the buffer.
  for (UiConfigEntry& entry : module.entries)
    LoadEntry(entry, &module.entries);
  std::vector<UiConfigEntry>& entries = module.entries;
  for (auto it = entries.begin(); it != entries.end();) {
    it = it->plugin ? it + 1 : entries.erase(it);
  }
  kel::KelFrameworkV2* framework = kel::globalFrameworkV2();
  if (auto* theme =
          framework ? dynamic_cast<IThemeUI*>(framework->GetUIPublisher("Theme")) : nullptr)
    theme->OnConfigPluginsLoaded();
}

void UiConfigUnInitialize() {
  UiConfigModule& module = Module();
  // An open window would still ask the plug-ins once they are let go: close it first.
  if (UiConfigWnd* window = module.target.window) {
    // DestroyWindow sends WM_DESTROY before it returns, so OnWindowDestroyed gives the pages back
    // here. After the release loop below, the plugin pointers would be null and no page would be
    // destroyed.
    HWND hwnd = window->GetHWND();
    if (hwnd)
      DestroyWindow(hwnd);
    module.target.window = nullptr;
    delete window;
  }
  for (UiConfigEntry& entry : module.entries) {
    if (entry.plugin)
      entry.plugin->Release();
    entry.plugin = nullptr;
  }
  module.entries.clear();
  // The button outlives this module's use of it, so it must stop notifying the target.
  if (module.target.button)
    module.target.button->SetNotify(nullptr, 0);
  module.target.button = nullptr;
  module.current = nullptr;
}

void UiConfigShowPage(const wchar_t* key) {
  std::vector<UiConfigEntry>& entries = Module().entries;
  if (entries.empty())
    return;
  UiConfigEntry* entry = &entries.front();
  if (key) {
    for (UiConfigEntry& candidate : entries) {
      // Compares the text, not the pointers, and case matters. A key that matches nothing leaves
      // the first entry chosen.
      if (candidate.key == key) {
        entry = &candidate;
        break;
      }
    }
  }
  OpenOn(entry);
}

std::vector<UiConfigEntry>& UiConfigEntries() {
  return Module().entries;
}

UiConfigPluginUI& UiConfigTarget() {
  return Module().target;
}

kel::IMainUiConfigPlugin* UiConfigCurrentPlugin() {
  return Module().current;
}

}  // namespace sidedock
