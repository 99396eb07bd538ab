/*
 * Decides which content page the main window shows and keeps the side bar's selection in step with
 * it. Registered plug-ins are held by reference in registered_, while history_ borrows pointers in
 * order of use, its last entry being the current page. ActivatePlugin deactivates the old page,
 * and ActivateInternal moves the new one to the end, selects its entry, shows its content and
 * notifies it. ClosePlugin steps back through the history, or to the default page when none is
 * left. Initialize looks up the layout objects the pages are placed in, so it has to run before a
 * page can appear.
 */
#include "mainwindow/platform/ContentPluginManager.h"

#include <string>

#include "basekit/Logger.h"
#include "mainwindow/platform/ClassName.h"
#include "mainwindow/platform/EmptyChatContentStub.h"
#include "mainwindow/platform/LeftSidePluginManager.h"
#include "mainwindow/platform/PlatformModule.h"
#include "mainwindow/platform/UiSettings.h"
#include "widgetry/ListCtrl.h"
#include "widgetry/OfficeMainLeftSideAppPluginList.h"
#include "win32/WinUser.h"

namespace sidedock {

namespace {

constexpr char kLogSource[] = "src\\ui\\content\\content_plugin_mgr";
// The key of the side-bar entry whose page is shown when no other page remains.
constexpr wchar_t kDefaultPageKey[] = L"contact@ombrel";
// Posted to a child-window chat page once it is shown.
constexpr UINT kChatPageShownMessage = 2305;
constexpr WPARAM kChatPageShownCode = 0x09D7B567;

// A macro rather than a function, so that __LINE__ gives the line of the log call; the function
// name must be a string literal, as it is joined to the prefix.
#define CONTENT_LOG(function) \
  ::kel::Logger(::kel::kLogTrace, "ContentPluginManager::" function, kLogSource, __LINE__)

// Shows only `keep` (null: none) among the children of `container`.
void ShowOnlyChild(UI::IObject* container, UI::IObject* keep) {
  if (!container)
    return;
  for (UI::IObject* child = container->EnumChildObject(nullptr); child;
       child = container->EnumChildObject(child)) {
    child->SetVisible(child == keep, false);
  }
}

void Show(UI::IObject* object) {
  if (object)
    object->SetVisible(true, true);
}

UI::IOfficeMainLeftSideAppPluginList* SideBarList() {
  return SideBarManager().SideBarList();
}

// The side bar's chat entry, when the bar and the entry exist.
IListItemBase* ChatEntry() {
  UI::IOfficeMainLeftSideAppPluginList* list = SideBarList();
  return list ? list->GetChatItem() : nullptr;
}

// The side bar clears its selection when its chat entry is the selected item.
void ClearChatEntrySelection() {
  IListItemBase* chat = ChatEntry();
  if (chat && chat->IsSelected())
    SideBarList()->ClearSelectItem(true);
}

}  // namespace

ContentPluginManager& ContentManager() {
  static ContentPluginManager manager;
  return manager;
}

ContentPluginManager::ContentPluginManager() = default;
ContentPluginManager::~ContentPluginManager() = default;

bool ContentPluginManager::RegisterPlugin(kel::IMainContentPlugin* plugin) {
  if (!plugin)
    return false;
  // A second registration succeeds without another AddRef, so the single Release in
  // UnregisterPlugin balances it.
  if (IsRegistered(plugin))
    return true;
  registered_.push_back(plugin);
  plugin->AddRef();
  CONTENT_LOG("RegisterPlugin") << L"[插件管理]--[RegisterPlugin]--当前插入类为："
                                << ClassNameOf(plugin);
  if (plugin->GetPlacement() == kel::kPlacementLeftSide)
    SideBarManager().RegisterPlugin(plugin->GetLeftSidePlugin(), nullptr);
  return true;
}

bool ContentPluginManager::UnregisterPlugin(kel::IMainContentPlugin* plugin) {
  // Taken now: the Release below may delete the plug-in.
  const std::string name = ClassNameOf(plugin);
  CONTENT_LOG("UnregisterPlugin") << L"[插件管理]--[UnregisterPlugin]--进入当前移除类为：" << name;
  if (!plugin) {
    CONTENT_LOG("UnregisterPlugin")
        << L"[插件管理]--[UnregisterPlugin]--进入当前移除类为：" << name << L",指针为空";
    return false;
  }
  if (!IsRegistered(plugin)) {
    CONTENT_LOG("UnregisterPlugin")
        << L"[插件管理]--[UnregisterPlugin]--进入当前移除类为：在队列中已被移除";
    return false;
  }
  plugin->GetContentType();
  // The plug-in is uninitialised before it is closed, so if it is the current page its
  // OnDeactivate arrives after UnInitialize and must cope with that.
  plugin->UnInitialize();
  // ClosePlugin turns away a plug-in that is not registered, so it has to come before
  // RemovePlugin; otherwise the closed page would stay in history_ as a pointer that the Release
  // below may leave dangling.
  ClosePlugin(plugin);
  if (plugin->GetPlacement() == kel::kPlacementLeftSide)
    SideBarManager().UnregisterPlugin(plugin->GetLeftSidePlugin());
  RemovePlugin(plugin);
  plugin->Release();
  CONTENT_LOG("UnregisterPlugin") << L"[插件管理]--[UnregisterPlugin]--离开当前移除类为：" << name;
  return false;
}

bool ContentPluginManager::ActivatePlugin(kel::IMainContentPlugin* plugin) {
  if (!plugin)
    return false;
  // Activating the current page again skips the deactivation but still reselects, shows and
  // notifies it. Registration is not checked, which lets the never-registered empty chat page
  // through.
  if (!history_.empty() && history_.back() != plugin)
    Deactivate(history_.back());
  ActivateInternal(plugin);
  AfterActivation();
  return true;
}

bool ContentPluginManager::ClosePlugin(kel::IMainContentPlugin* plugin) {
  if (!plugin || !IsRegistered(plugin))
    return false;
  // With a history of A, B, C, closing C deactivates it and shows B again, leaving A, B. Closing A
  // instead changes nothing on screen and just drops it, leaving B, C.
  if (CurrentPage() == plugin) {
    Deactivate(plugin);
    history_.pop_back();
    kel::IMainContentPlugin* next = history_.empty() ? DefaultPage() : history_.back();
    // The default page being closed is not shown again by its own closing (when it is
    // being unregistered, it was uninitialised just before).
    if (next && next != plugin)
      ActivateInternal(next);
    AfterActivation();
  }
  history_.erase(std::remove(history_.begin(), history_.end(), plugin), history_.end());
  return true;
}

kel::IMainContentPlugin* ContentPluginManager::FindPluginById(int id) {
  for (kel::IMainContentPlugin* plugin : registered_) {
    if (plugin->GetId() == id)
      return plugin;
  }
  return nullptr;
}

UI::IObject* ContentPluginManager::GetDirectUiContainer() {
  return directUiContent_;
}

UI::IObject* ContentPluginManager::GetChatContainer() {
  return ui_.chatHolder;
}

void ContentPluginManager::Initialize(UI::IObject* contentRoot) {
  contentRoot_ = contentRoot;
  if (!contentRoot)
    return;
  directUiContent_ = contentRoot->FindDecendantUIObject(L"DirectUiPluginContent");
  childWndContent_ = contentRoot->FindDecendantUIObject(L"ChildWndPluginContent");
  if (childWndContent_)
    childWndHost_ = childWndContent_->FindDecendantOldControl(L"childwndhost");
  ui_.chatContent = contentRoot->FindDecendantUIObject(L"PanelChatContent");
  if (UI::IObject* chat = ui_.chatContent) {
    ui_.chatWndHost = chat->FindDecendantOldControl(L"chatwndhost");
    ui_.splitter = chat->FindDecendantUIObject(L"SplitterBarRecentChat");
    ui_.chatHolder = chat->FindDecendantUIObject(L"PanelChatHolder");
    ui_.chatEmpty = chat->FindDecendantUIObject(L"panel_chat_empty");
  }
  // The splitter reports to ui_, whose ProcessUIMessage stores the pane width after a drag.
  if (ui_.splitter)
    ui_.splitter->SetNotify(&ui_, 0);
}

void ContentPluginManager::UnInitialize() {
  contentRoot_ = nullptr;
  // Taken out first: a plug-in that unregisters itself while it is uninitialised finds
  // itself gone.
  std::vector<kel::IMainContentPlugin*> plugins;
  // The swap moves the references into the local vector, so the Release in the loop is the one
  // that matches RegisterPlugin's AddRef.
  plugins.swap(registered_);
  for (kel::IMainContentPlugin* plugin : plugins) {
    CONTENT_LOG("UnInitialize") << L"[插件管理]--[UnInitialize]--当前开始析构类为："
                                << ClassNameOf(plugin);
    plugin->GetContentType();
    plugin->UnInitialize();
    plugin->Release();
    CONTENT_LOG("UnInitialize") << L"[插件管理]--[UnInitialize]--当前结束析构类";
  }
  registered_.clear();
  history_.clear();
  // Only forgotten: the layout may be gone already. The splitter may keep notifying
  // ui_, which then finds no splitter of its own and ignores it.
  ui_.chatContent = nullptr;
  ui_.chatWndHost = nullptr;
  ui_.splitter = nullptr;
  ui_.chatHolder = nullptr;
  ui_.chatEmpty = nullptr;
  directUiContent_ = nullptr;
  childWndContent_ = nullptr;
  childWndHost_ = nullptr;
}

void ContentPluginManager::SetChatPanelVisible(bool visible) {
  // The layout is switched even when there is no side bar; the steps below concern its chat entry.
  LayoutChatPanel(visible);
  UI::IOfficeMainLeftSideAppPluginList* list = SideBarList();
  if (!list)
    return;
  if (visible) {
    IListItemBase* chat = list->AddChatItem(0);
    if (!chat)
      return;
    chat->SetVisible(true, true);
    // The entry is selected just when a chat page or the empty chat page is current; otherwise the
    // selection of the page on screen stays.
    if (IsChatPageCurrent())
      list->SelectItem(chat, false, false);
    return;
  }
  if (IListItemBase* chat = list->GetChatItem())
    chat->SetVisible(false, true);
  // The empty chat page makes no sense without the chat panel, so it gives way to the page before
  // it. Popping first means ActivatePlugin finds that page already last, or an empty history, and
  // deactivates nothing: contact, empty becomes contact, which is then activated.
  if (!history_.empty() && history_.back() == EmptyChatPage()) {
    history_.pop_back();
    kel::IMainContentPlugin* next = history_.empty() ? DefaultPage() : history_.back();
    if (next)
      ActivatePlugin(next);
  }
}

// Searches from the most recent page backwards and passes over the empty chat page, whose
// placement differs; null when no real chat page was used. IsChatPageCurrent, by contrast, accepts
// both placements.
kel::IMainContentPlugin* ContentPluginManager::FindLastChatPage() {
  for (auto it = history_.rbegin(); it != history_.rend(); ++it) {
    if ((*it)->GetPlacement() == kel::kPlacementChat)
      return *it;
  }
  return nullptr;
}

bool ContentPluginManager::IsChatPageCurrent() {
  if (history_.empty())
    return false;
  const int placement = history_.back()->GetPlacement();
  return placement == kel::kPlacementChat || placement == kel::kPlacementEmptyChat;
}

kel::IMainContentPlugin* ContentPluginManager::CurrentPage() {
  return history_.empty() ? nullptr : history_.back();
}

kel::IMainContentPlugin* ContentPluginManager::EmptyChatPage() {
  return EmptyChatContentStub::Instance();
}

void ContentPluginManager::ActivateInternal(kel::IMainContentPlugin* plugin) {
  // Erasing before appending keeps each page in the history once: activating A in A, B, C gives B,
  // C, A. The history is updated before the calls below, so code they lead back into sees the new
  // page as current.
  history_.erase(std::remove(history_.begin(), history_.end(), plugin), history_.end());
  history_.push_back(plugin);
  switch (plugin->GetPlacement()) {
    case kel::kPlacementLeftSide:
      SideBarManager().SelectItemOf(plugin);
      break;
    case kel::kPlacementChat:
    case kel::kPlacementEmptyChat: {
      if (plugin->GetPlacement() == kel::kPlacementChat) {
        // The plug-in answers with a pointer to its item in the recent contact list, passed as an
        // integer; zero means there is no item to select. Other values are used as a pointer
        // unchecked, so a chat plug-in must answer with one of these two.
        auto* item =
            reinterpret_cast<IListItemBase*>(plugin->Notify(kel::kNotifyChatPageActivating, 0, 0));
        if (IListCtrlBase* recent = State().recentContactList; item && recent)
          recent->SelectItem(item, false, false);
      }
      if (IListItemBase* chat = ChatEntry()) {
        chat->ShowRedDot(false);
        SideBarList()->SelectItem(chat, true, false);
      }
      break;
    }
    default:
      break;
  }
  ShowPage(plugin);
  plugin->OnActivate();
}

// Clears the selection that belongs to the page and notifies it, but leaves history_ to the
// callers: ActivatePlugin keeps the entry so the user can come back to it, ClosePlugin pops it.
void ContentPluginManager::Deactivate(kel::IMainContentPlugin* plugin) {
  switch (plugin->GetPlacement()) {
    case kel::kPlacementLeftSide:
      SideBarManager().ClearSelection();
      break;
    case kel::kPlacementChat:
      if (IListCtrlBase* recent = State().recentContactList)
        recent->ClearSelectItem(true);
      ClearChatEntrySelection();
      break;
    case kel::kPlacementEmptyChat:
      ClearChatEntrySelection();
      break;
    default:
      break;
  }
  plugin->OnDeactivate();
}

// The content type decides how the page is created, the placement decides where it goes. A missing
// container or an unsuitable page ends the method early and quietly; ActivateInternal still calls
// OnActivate, and the page stays last in the history.
void ContentPluginManager::ShowPage(kel::IMainContentPlugin* plugin) {
  const HWND mainWindow = State().mainWindow;
  const int placement = plugin->GetPlacement();
  switch (plugin->GetContentType()) {
    case kel::kContentTypeDirectUi: {
      auto* page = dynamic_cast<kel::IMainDirectUiContentPlugin*>(plugin);
      if (!page)
        return;
      if (placement == kel::kPlacementChat) {
        if (!ui_.chatHolder)
          return;
        UI::IObject* root = page->CreateContent(ui_.chatHolder);
        // A chat page drawn in the layout replaces a hosted chat window, so the host lets go of
        // that window first.
        if (ui_.chatWndHost) {
          ui_.chatWndHost->Hide();
          ui_.chatWndHost->Detach();
        }
        ShowOnlyChild(ui_.chatHolder, root);
        Show(ui_.chatContent);
        return;
      }
      if (!directUiContent_)
        return;
      UI::IObject* root = page->CreateContent(directUiContent_);
      // ShowOnlyChild compares direct children only, so a root placed elsewhere would leave the
      // whole container hidden.
      if (!root || root->GetParentUIObject() != directUiContent_)
        return;
      ShowOnlyChild(directUiContent_, root);
      if (auto* container = UI::QueryUIInterface<UI::IContainer>(directUiContent_))
        container->ArrageChild();
      Show(directUiContent_);
      return;
    }
    case kel::kContentTypeChildWnd: {
      // The empty chat page has no window of its own, so showing the chat panel is enough and
      // CreateContent is not called.
      if (placement == kel::kPlacementEmptyChat) {
        Show(ui_.chatContent);
        return;
      }
      auto* page = dynamic_cast<kel::IMainChildWndContentPlugin*>(plugin);
      if (!page)
        return;
      const HWND window = page->CreateContent(mainWindow);
      if (placement == kel::kPlacementChat) {
        if (!window) {
          Show(ui_.chatContent);
          return;
        }
        // A page window is hosted only when it is a child of the main window, so the plug-in must
        // create it with the parent passed to CreateContent.
        if (!ui_.chatWndHost || !mainWindow || GetParent(window) != mainWindow)
          return;
        // No drawn page is kept here, because the hosted window takes their place.
        ShowOnlyChild(ui_.chatHolder, nullptr);
        ShowInHost(ui_.chatWndHost, window);
        Show(ui_.chatContent);
        // Posted rather than sent, so the page handles it later from its message queue and this
        // activation does not wait for it.
        PostMessageW(window, kChatPageShownMessage, kChatPageShownCode, 0);
        return;
      }
      if (!window || !childWndHost_ || !mainWindow || GetParent(window) != mainWindow)
        return;
      ShowInHost(childWndHost_, window);
      Show(childWndContent_);
      return;
    }
    default:
      return;
  }
}

void ContentPluginManager::ShowInHost(UI::IWindowHost* host, HWND window) {
  const HWND held = host->GetHostWnd();
  // Showing the window the host already holds skips the detach and attach; a different one is
  // hidden and released before the new one goes in.
  if (held != window) {
    if (held) {
      host->Hide();
      host->Detach();
    }
    host->Attach(window, 0);
    host->SetHostWnd(window);
  }
  host->Show();
}

void ContentPluginManager::AfterActivation() {
  if (HWND mainWindow = State().mainWindow)
    InvalidateRect(mainWindow, nullptr, FALSE);
  SideBarManager().UpdateMoreListWindow();
}

// Moves the left pane between two homes: beside the chat pages with a draggable splitter, or back
// in the main panel with the pages filling the chat area. Each layout object may be missing, and
// its step is then left out.
void ContentPluginManager::LayoutChatPanel(bool visible) {
  UI::IObject* left = State().leftPane;
  if (auto* panel = UI::QueryUIInterface<UI::IPanel>(left))
    panel->SetShowBkgColor(visible);
  auto* splitter = UI::QueryUIInterface<UI::ISplitterBar>(ui_.splitter);

  RECT chat = {0, 0, 0, 0};
  // Measured before the pane changes its container, as the positions below all derive from it;
  // without a chat panel it stays empty.
  if (ui_.chatContent)
    ui_.chatContent->GetRect(&chat, UI::UI_POS_WINDOW);

  if (visible) {
    if (ui_.splitter)
      ui_.splitter->SetVisible(true, true);
    if (splitter) {
      splitter->BindLeftControl(left);
      splitter->SetDraggable(true);
    }
    const int width = StoredLeftPaneWidth();
    if (left) {
      left->SetZorder(-1);
      left->MoveToContainer(ui_.chatContent);
      left->SetZorder(0);
      left->SetConfigFlags(10);
      const RECT rect = {chat.left, chat.top, chat.left + width, chat.bottom};
      left->SetObjectPos(&rect, UI::UI_POS_WINDOW);
    }
    LONG pageLeft = chat.left + width;
    if (ui_.splitter) {
      RECT bar = {0, 0, 0, 0};
      ui_.splitter->GetRect(&bar, UI::UI_POS_WINDOW);
      // With the chat area starting at 60, a stored width of 240, an offset of -2 and a bar 4
      // wide, the bar spans 298 to 302 and the pages start at 302. Without a splitter object they
      // would start at 300.
      const LONG barLeft = chat.left + width + (splitter ? splitter->GetLeftOffset() : 0);
      const RECT rect = {barLeft, chat.top, barLeft + (bar.right - bar.left), chat.bottom};
      ui_.splitter->SetObjectPos(&rect, UI::UI_POS_WINDOW);
      pageLeft = rect.right;
    }
    const RECT pages = {pageLeft, chat.top, chat.right, chat.bottom};
    for (UI::IObject* object : {ui_.chatHolder, ui_.chatEmpty}) {
      if (object)
        object->SetObjectPos(&pages, UI::UI_POS_WINDOW);
    }
    return;
  }

  if (left) {
    left->SetZorder(700);
    left->MoveToContainer(State().mainPanel);
  }
  if (ui_.splitter)
    ui_.splitter->SetVisible(false, true);
  if (splitter) {
    splitter->UnbindLeftControl();
    splitter->SetDraggable(false);
  }
  for (UI::IObject* object : {ui_.chatHolder, ui_.chatEmpty}) {
    if (object)
      object->SetObjectPos(&chat, UI::UI_POS_WINDOW);
  }
  if (left)
    left->SetConfigFlags(64);
}

// Looks the page up through the side bar on each call, so it is null while no entry with that key
// is registered there; callers have to check.
kel::IMainContentPlugin* ContentPluginManager::DefaultPage() {
  kel::IMainLeftSidePlugin* entry = SideBarManager().FindPluginByKey(kDefaultPageKey);
  return entry ? entry->GetContentPlugin() : nullptr;
}

bool ContentPluginManager::IsRegistered(kel::IMainContentPlugin* plugin) const {
  return std::find(registered_.begin(), registered_.end(), plugin) != registered_.end();
}

}  // namespace sidedock
