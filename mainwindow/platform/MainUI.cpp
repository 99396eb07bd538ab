/*
 * Starts and stops the platform and passes outside requests on to the side-bar manager, the
 * content manager and the UI-configuration functions. Initialize copies the host's pointers into
 * the members and the shared PlatformState, starts the managers and then announces itself through
 * events_; UnInitialize announces first and takes things down afterwards. The chat methods rely on
 * a flag in PlatformState, which is reset at both ends.
 */
#include "mainwindow/platform/MainUI.h"

#include "mainwindow/platform/ContentPluginManager.h"
#include "mainwindow/platform/LeftSidePluginManager.h"
#include "mainwindow/platform/PlatformModule.h"
#include "mainwindow/platform/UiConfig.h"
#include "uikernel/UIObject.h"
#include "widgetry/OfficeMainLeftSideAppPluginList.h"

namespace sidedock {

MainUI::MainUI() = default;
MainUI::~MainUI() = default;

bool MainUI::OnCommandObjExecute(kel::KelCommandObjectV2*) {
  return false;
}

bool MainUI::OnSubscriptionObjEmit(kel::KelCommandObjectV2*) {
  return false;
}

int MainUI::Initialize(const kel::MainPlatformUIInfo* info) {
  if (!info)
    return 0;
  mainWindow_ = info->mainWindow;
  mainPanel_ = info->mainPanel;
  // From here on deferred adds are accepted; without the flag DoAddListener would drop a listener
  // added from within an event.
  events_.SetInitialized();

  // The shared state is filled before the managers start, so whatever they reach through State()
  // sees the new pointers.
  PlatformState& state = State();
  state.mainWindow = info->mainWindow;
  state.mainPanel = info->mainPanel;
  state.leftPane = info->leftPane;
  state.recentContactList = info->recentContactList;

  ContentManager().Initialize(info->contentRoot);
  SideBarManager().Initialize(info->sideBarList);
  InitializeUiConfig(info->uiConfigButton);

  if (info->sideBarList)
    info->sideBarList->SetVisible(true, true);
  if (mainPanel_) {
    if (UI::IObject* sepline = mainPanel_->FindDecendantUIObject(L"app_recent_sepline"))
      sepline->SetVisible(true, true);
  }
  Publish(kel::kPlatformEventSideBarShown, 0, 0);
  if (auto* container = UI::QueryUIInterface<UI::IContainer>(mainPanel_))
    container->ArrageChild();

  // Reset before the last event, so a listener that shows the chat entry in answer to it keeps its
  // setting.
  state.chatEntryShown = false;
  // Publish answers 0, as the null-info exit does, so the result does not tell the two apart.
  return Publish(kel::kPlatformEventInitialized, 0, 0);
}

void MainUI::UnInitialize() {
  // Sent while the managers and the shared state are still in place, so listeners can use them one
  // last time.
  Publish(kel::kPlatformEventUninitializing, 0, 0);
  ContentManager().UnInitialize();
  SideBarManager().UnInitialize();
  UnInitializeUiConfig();

  PlatformState& state = State();
  state.chatEntryShown = false;
  state.leftPane = nullptr;
  state.recentContactList = nullptr;
  // Comes after both managers have shut down, so events published during their shutdown still
  // reach the listeners.
  events_.Clear();
  mainWindow_ = nullptr;
  mainPanel_ = nullptr;
  state.mainWindow = nullptr;
  state.mainPanel = nullptr;
}

int MainUI::Publish(int event, int wparam, int lparam) {
  return events_.Publish(event, wparam, lparam);
}

void MainUI::AddListener(kel::IMainPlatformUIEventListener* listener) {
  events_.AddListener(listener);
}

void MainUI::RemoveListener(kel::IMainPlatformUIEventListener* listener) {
  events_.RemoveListener(listener);
}

kel::IMainLeftSidePluginManager* MainUI::GetLeftSidePluginManager() {
  return &SideBarManager();
}

kel::IMainContentPluginManager* MainUI::GetContentPluginManager() {
  return &ContentManager();
}

IListCtrlBase* MainUI::GetRecentContactList() {
  return State().recentContactList;
}

UI::IObject* MainUI::GetInitParam() {
  return mainPanel_;
}

bool MainUI::ShowUiConfigPage(const wchar_t* key) {
  UiConfigShowPage(key);
  return true;
}

void MainUI::SetChatEntryVisible(bool visible) {
  PlatformState& state = State();
  if (visible == state.chatEntryShown)
    return;
  // Stored before the panel and the listeners are told: a listener that calls back with the same
  // value stops at the comparison above instead of publishing again.
  state.chatEntryShown = visible;
  ContentManager().SetChatPanelVisible(visible);
  Publish(kel::kPlatformEventChatEntryVisible, visible ? 1 : 0, 0);
}

void MainUI::ShowChatRedDot() {
  // No dot is needed when there is no chat entry to carry it or the user is already on the chat
  // page.
  if (!State().chatEntryShown || ContentManager().IsChatPageCurrent())
    return;
  UI::IOfficeMainLeftSideAppPluginList* list = SideBarManager().SideBarList();
  IListItemBase* chat = list ? list->GetChatItem() : nullptr;
  if (!chat || chat->IsShowRedDot())
    return;
  chat->ShowRedDot(true);
  list->InvalidateItem(chat);
}

void MainUI::NotifyCurrentContent(int msg) {
  if (kel::IMainContentPlugin* current = ContentManager().CurrentPage())
    current->Notify(msg, 0, 0);
}

void MainUI::InitializeUiConfig(UI::IObject* button) {
  UiConfigInitialize(button);
}

void MainUI::UnInitializeUiConfig() {
  UiConfigUnInitialize();
}

MainUI* MainUIInstance() {
  static MainUI ui;
  return &ui;
}

}  // namespace sidedock
