// The step that builds the client's main window: the platform plug-in takes over the
// host's main window, the contacts tab places its entry in the side bar, and a click on
// that entry shows the tab's page with its function items.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Session.h"
#include "mainwindow/public/IMainPlatformUI.h"
#include "mainwindow/public/IRolodeskUI.h"
#include "platform/host/runtime/MessageLoop.h"
#include "platform/hostui/control/HostUiControl.h"
#include "platform/uikernel/control/UiKernelControl.h"
#include "toolkit/TextConv.h"
#include "uikernel/UIObject.h"
#include "widgetry/ListCtrl.h"
#include "widgetry/OfficeMainLeftSideAppPluginList.h"
#include "win32/OleAuto.h"

namespace hostmain {

namespace {

std::string Utf8(const std::wstring& text) {
  return WideToUtf8(text.c_str());
}

// The items of a list in list order, one line each.
void PrintItems(const char* what, UI::IListCtrlBase* list) {
  const std::vector<UI::IListItemBase*> items = kelui::Items(list);
  printf("  %s: %zu item(s)\n", what, items.size());
  for (UI::IListItemBase* item : items) {
    kelui::ItemInfo info;
    if (!kelui::ReadItem(item, &info))
      continue;
    const std::wstring& text = info.title.empty() ? info.name : info.title;
    printf("    id %lld \"%s\"%s%s%s\n", static_cast<long long>(info.id), Utf8(text).c_str(),
           info.visible ? "" : " (hidden)", info.selected ? " (selected)" : "",
           info.key.empty() ? "" : (" key " + Utf8(info.key)).c_str());
  }
}

// The visible child of a container, by name; empty when none is.
std::wstring VisibleChild(UI::IObject* container) {
  for (UI::IObject* child : kelui::Children(container)) {
    kelui::ObjectInfo info;
    if (kelui::ReadObject(child, &info) && info.visible)
      return info.id;
  }
  return std::wstring();
}

// Prints the usage messages and statistics events recorded since the last call.
void PrintReports(Session& s) {
  for (const kelhost::RecordedMessage& m : kelhost::HostQueueLoop(2)->TakeRecordedMessages()) {
    if (m.targetModule != 149 || m.messageId != 101 || m.payload.size() != 68)
      continue;
    char name[65] = {};
    memcpy(name, m.payload.data(), 64);
    int count = 0;
    memcpy(&count, m.payload.data() + 64, sizeof count);
    printf("  usage message (149, 101): \"%s\" count %d\n", name, count);
  }
  for (const kelhost::MetricboxEvent& e : TakeStatisticsEvents(s))
    printf("  Metricbox %s 0x%08X%s%s\n", e.operation.c_str(), static_cast<unsigned>(e.code),
           e.text.empty() ? "" : " ", e.text.c_str());
}

}  // namespace

bool MainWindowAndContactsTab(Session& s) {
  auto* platform = dynamic_cast<kel::IMainPlatformUI*>(s.framework->GetUIPublisher("MainPlatform"));
  auto* rolodesk = dynamic_cast<IRolodeskUI*>(s.framework->GetUIPublisher("Rolodesk"));
  if (!platform || !rolodesk || !kelhost::IsHostUiRunning()) {
    printf(
        "  the platform (\"MainPlatform\"), the contacts tab (\"Rolodesk\") or the host's "
        "main window is missing\n");
    return false;
  }
  const kel::MainPlatformUIInfo info = kelhost::HostMainPlatformInfo();
  kelhost::HostQueueLoop(2)->TakeRecordedMessages();
  TakeStatisticsEvents(s);

  // The host starts the platform first, then the feature plug-ins that register with it.
  int initialized = -1;
  kelhost::RunOnQueue(1, [&] {
    initialized = platform->Initialize(&info);
    rolodesk->Initialize();
  });
  printf("  the platform took over the main window (Initialize answered %d)\n", initialized);

  auto* bar = static_cast<UI::IListCtrlBase*>(info.sideBarList);
  PrintItems("side bar", bar);
  kel::IMainLeftSidePluginManager* sideBar = platform->GetLeftSidePluginManager();
  // Each registered entry and the list that holds it (the bar or the More list).
  struct Entries {
    kel::IMainLeftSidePluginManager* manager;
    UI::IListCtrlBase* bar;
    std::vector<std::string> lines;
  } entries{sideBar, bar, {}};
  kelhost::RunOnQueue(1, [&] {
    sideBar->EnumPlugins(
        0,
        [](kel::LeftSidePluginRecord* r) {
          auto* e = static_cast<Entries*>(r->ctx1);
          UI::IListItemBase* item = e->manager->GetListItem(r->plugin);
          const char* where = !item                                ? "no item"
                              : item->GetIListCtrlBase() == e->bar ? "bar"
                                                                   : "More list";
          e->lines.push_back(WideToUtf8(r->key) + " (" + where +
                             (r->selected ? ", selected)" : ")"));
        },
        &entries, nullptr);
  });
  for (const std::string& entry : entries.lines)
    printf("  entry %s\n", entry.c_str());
  UI::IListItemBase* more = nullptr;
  kelhost::RunOnQueue(1, [&] { more = info.sideBarList->GetMoreItem(); });
  printf("  More entry %s\n",
         more && more->IsVisible() ? "shown" : "hidden (the More list is empty)");
  std::wstring order;
  kelhost::RunOnQueue(1, [&] {
    BSTR text = nullptr;
    sideBar->GetPluginOrder(&text);
    if (text)
      order.assign(text, SysStringLen(text));
    SysFreeString(text);
  });
  printf("  order text: %s\n", Utf8(order).c_str());

  // The user clicks the contacts entry.
  UI::IListItemBase* contacts = nullptr;
  kelhost::RunOnQueue(1, [&] { contacts = bar->Find(-3); });
  const bool clicked = contacts && kelui::SelectByUser(bar, contacts);
  printf("  click on the contacts entry: %s\n", clicked ? "done" : "no such entry");

  UI::IObject* pages = nullptr;
  kelhost::RunOnQueue(1,
                      [&] { pages = platform->GetContentPluginManager()->GetDirectUiContainer(); });
  const std::wstring shown = VisibleChild(pages);
  UI::IObject* page = shown.empty() ? nullptr : kelui::FindObject(pages, shown);
  printf("  page shown: \"%s\"\n", Utf8(shown).c_str());
  UI::IObject* listObject = page ? kelui::FindObject(page, L"RolodeskList") : nullptr;
  auto* functions = UI::QueryUIInterface<UI::IListCtrlBase>(listObject);
  PrintItems("contacts tab", functions);
  const bool hasFunctionItems = functions && !kelui::Items(functions).empty();
  PrintReports(s);

  kelhost::RunOnQueue(1, [&] {
    rolodesk->UnInitialize();
    platform->UnInitialize();
  });
  return initialized >= 0 && clicked && hasFunctionItems;
}

}  // namespace hostmain
