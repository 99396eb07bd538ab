/*
 * Keeps the registered side-bar plug-ins and the items that stand for them in two lists, the bar
 * and the More list. Registration chooses a list, creates the item and records the entry; clicks
 * come back through the UI-message object, which looks the item up here and has the plug-in's page
 * activated. Both classes work on the same two lists, and sort values are renumbered after items
 * are created or dragged. Initialize must bind the bar before plug-ins can register. Plug-in
 * callbacks may change entries_, so pointers into it are not kept across them.
 */
#include "mainwindow/platform/LeftSidePluginManager.h"

#include <cinttypes>
#include <cstdio>
#include <string>

#include "mainwindow/json/JsonObject.h"
#include "mainwindow/platform/ContentPluginManager.h"
#include "mainwindow/platform/LeftSideMorePluginDlg.h"
#include "mainwindow/platform/LeftSidePluginMainUI.h"
#include "mainwindow/platform/PlatformModule.h"
#include "widgetry/OfficeMainLeftSideAppPluginList.h"
#include "win32/OleAuto.h"

namespace sidedock {

namespace {

// The bar shows this many positions before entries go to the More list.
constexpr int kBarPositions = 6;

// Statistics and usage reported when a plug-in item is clicked, by item id.
struct ClickReport {
  int64_t itemId;
  int statisticsCode;
  const char* usageName;
};
// An item without a row here is still activated on a click, but nothing is reported for it.
constexpr ClickReport kClickReports[] = {
    {-3, 0x0F010007, "MainDlg_Contact_Tab"},
    {0x095E3D0E, 0x0F010011, "MainDlg_Structure_Tab"},
    {0x09AA61D2, 0x0F010008, "MainDlg_App_Tab"},
};

// Id 12 in the bar gives {"id":12, "s":1}. The text must already hold its opening part, since its
// last character decides whether a comma is needed. The id is cut to 32 bits, so the longest
// element is 35 characters and fits the buffer.
void AppendOrderElement(std::wstring& text, int64_t id, int inBar) {
  char element[48];
  std::snprintf(element, sizeof(element), "{\"id\":%d, \"s\":%d}", static_cast<int32_t>(id), inBar);
  if (text.back() != L'[')
    text += L',';
  for (const char* c = element; *c; ++c)
    text += static_cast<wchar_t>(*c);
}

}  // namespace

LeftSidePluginManager& SideBarManager() {
  static LeftSidePluginManager manager;
  return manager;
}

LeftSidePluginManager::LeftSidePluginManager()
    : mainUI_(std::make_unique<LeftSidePluginMainUI>(this)) {}

// Defined here because the unique_ptr needs the complete LeftSidePluginMainUI to delete it, and
// the header just declares that class.
LeftSidePluginManager::~LeftSidePluginManager() = default;

kel::IMainLeftSidePlugin* LeftSidePluginManager::FindPluginByKey(const wchar_t* key) {
  if (!key)
    return nullptr;
  for (const SideBarEntry& entry : entries_) {
    if (entry.key == key)
      return entry.plugin;
  }
  return nullptr;
}

kel::IMainLeftSidePlugin* LeftSidePluginManager::FindPluginById(int id) {
  for (const SideBarEntry& entry : entries_) {
    // The id is asked of the content plug-in on each search; unlike the key, it is not copied into
    // the entry.
    kel::IMainContentPlugin* content = entry.plugin ? entry.plugin->GetContentPlugin() : nullptr;
    if (content && content->GetId() == id)
      return entry.plugin;
  }
  return nullptr;
}

kel::IMainLeftSidePlugin* LeftSidePluginManager::GetSelectedPlugin() {
  // The bar is asked first. A selected chat entry belongs to no plug-in, so the search then goes
  // on to the More list.
  for (IListCtrlBase* list : {static_cast<IListCtrlBase*>(SideBarList()), mainUI_->MoreList()}) {
    IListItemBase* selected = list ? list->GetFirstSelectItem() : nullptr;
    if (SideBarEntry* entry = EntryOfItem(selected))
      return entry->plugin;
  }
  return nullptr;
}

bool LeftSidePluginManager::EnumPlugins(int filter,
                                        kel::LeftSidePluginEnumCallback callback,
                                        void* ctx1,
                                        void* ctx2) {
  if (!callback)
    return false;
  // A callback may register or unregister: walk by index and copy what the record shows.
  for (size_t i = 0; i < entries_.size(); ++i) {
    IListItemBase* item = entries_[i].item;
    // Filter 1 passes just the entries with a visible item; with other values, entries without an
    // item are reported too.
    if (filter == 1 && (!item || !item->IsVisible()))
      continue;
    // The record points at this copy, so the key stays valid even if the callback erases the entry
    // or makes the vector reallocate.
    const std::wstring key = entries_[i].key;
    kel::LeftSidePluginRecord record;
    record.ctx1 = ctx1;
    record.ctx2 = ctx2;
    record.key = key.c_str();
    record.plugin = entries_[i].plugin;
    record.selected = item && item->IsSelected();
    callback(&record);
  }
  return true;
}

// Puts changed sort values into effect: both lists are sorted and measured again before the bar's
// parent is laid out around them.
void LeftSidePluginManager::SortPlugins() {
  for (IListCtrlBase* list : {static_cast<IListCtrlBase*>(SideBarList()), mainUI_->MoreList()}) {
    if (list) {
      list->Sort();
      list->UpdateItemRect();
    }
  }
  mainUI_->ArrangeBarParent();
}

bool LeftSidePluginManager::UpdatePluginImage(kel::IMainLeftSidePlugin* plugin) {
  SideBarEntry* entry = EntryOf(plugin);
  IListItemBase* item = entry ? entry->item : nullptr;
  // An item the plug-in made itself may carry another flag; its images are left alone.
  if (!item || item->GetItemFlag() != UI::LISTITEM_FLAG_LEFTSIDE_PLUGIN)
    return false;
  // Image type 0 means the plug-in hands out HBITMAPs, otherwise image objects. The casts below
  // select the matching SetImage overload.
  const bool bitmaps = plugin->GetImageType() == 0;
  for (int state = kel::kSideImageSmallNormal; state <= kel::kSideImageBigSelected; ++state) {
    void* image = plugin->GetImage(state);
    if (bitmaps)
      item->SetImage(state, static_cast<HBITMAP>(image));
    else
      item->SetImage(state, static_cast<IDUIImageBase*>(image));
  }
  if (IListCtrlBase* list = item->GetIListCtrlBase()) {
    list->InvalidateItem(item);
    list->Refresh();
  }
  return false;
}

// Writes the bar's items first and then the More list's, hidden ones included, for example
// {"v":1,"d":[{"id":12, "s":1},{"id":34, "s":0}]}. The result is a BSTR that the caller must free;
// without a bar it is an empty one.
void LeftSidePluginManager::GetPluginOrder(wchar_t** out) {
  if (!out)
    return;
  UI::IOfficeMainLeftSideAppPluginList* bar = SideBarList();
  if (!bar) {
    *out = SysAllocStringLen(L"", 0);
    return;
  }
  std::wstring text = L"{\"v\":1,\"d\":[";
  for (IListItemBase* item = bar->GetFirstItem(); item; item = item->GetNextItem()) {
    // The chat and More entries are left out because SetPluginOrder does not move them either.
    if (!mainUI_->IsOwnEntry(item))
      AppendOrderElement(text, item->GetId(), 1);
  }
  // The window is not created just for reading: without it there are no More items to write.
  IListCtrlBase* moreList = mainUI_->MoreList();
  for (IListItemBase* item = moreList ? moreList->GetFirstItem() : nullptr; item;
       item = item->GetNextItem())
    AppendOrderElement(text, item->GetId(), 0);
  text += L"]}";
  *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
}

// Applies a saved order in two passes: the whole text is read into placements first, so text that
// does not parse or has another version changes nothing. Then items are moved between the lists
// and given sort values, and a final sort puts them in order.
void LeftSidePluginManager::SetPluginOrder(const wchar_t* text) {
  UI::IOfficeMainLeftSideAppPluginList* bar = SideBarList();
  if (!text || !bar)
    return;
  JsonObject root;
  if (!JsonObject::ParseWide(text, root))
    return;
  int version = 0;
  if (!root.GetInt("v", version) || version != 1)
    return;
  static const char kList[] = "d";
  // The key is passed as a begin and end pointer, so the terminating zero is taken off the array
  // size.
  const Json::Value* list = root.find(kList, kList + sizeof(kList) - 1);
  if (!list || !list->isArray())
    return;
  struct Placement {
    int id;
    int inBar;
  };
  std::vector<Placement> placements;
  const JsonObject items(*list);
  for (Json::ArrayIndex i = 0; i < items.size(); ++i) {
    Json::Value element;
    // Elements that are not objects are dropped here and use up no sort value.
    if (!items.GetArrayItemObject(i, element))
      continue;
    const JsonObject object(std::move(element));
    Placement placement{0, 0};
    if (!object.GetInt("id", placement.id))
      placement.id = 0;
    // A missing "s" counts as 0, which sends the item to the More list.
    if (!object.GetInt("s", placement.inBar))
      placement.inBar = 0;
    placements.push_back(placement);
  }
  if (placements.empty())
    return;

  for (size_t i = 0; i < placements.size(); ++i) {
    // Numbers run through both lists together. With 12 and 34 in the bar and 56 in the More list
    // they get 0, 1 and 2; the gap at the start of the More list does no harm, since only the
    // order within a list counts.
    const int sortValue = static_cast<int>(i);
    const int64_t id = placements[i].id;
    IListItemBase* inBar = bar->Find(id);
    if (mainUI_->IsOwnEntry(inBar))
      continue;  // the chat and More entries keep their places
    IListCtrlBase* moreList = mainUI_->MoreList();
    IListItemBase* inMore = moreList ? moreList->Find(id) : nullptr;
    IListCtrlBase* to = nullptr;
    IListCtrlBase* from = nullptr;
    IListItemBase* item = nullptr;
    if (placements[i].inBar != 0) {
      // An item already in the wanted list is not moved; its new number takes effect in the sort
      // at the end.
      if (inBar) {
        inBar->SetSortValue(sortValue);
        continue;
      }
      item = inMore;
      from = moreList;
      to = bar;
    } else {
      // The More list window is created at this point only if an item really has to move there.
      if (!inMore && inBar) {
        mainUI_->EnsureMoreListWindow();
        moreList = mainUI_->MoreList();
      }
      if (inMore) {
        inMore->SetSortValue(sortValue);
        continue;
      }
      item = inBar;
      from = bar;
      to = moreList;
    }
    // Covers ids that no list holds, as with a plug-in not registered now, and a More list that
    // could not be made.
    if (!item || !from || !to)
      continue;
    const bool selected = item->IsSelected();
    if (!from->RemoveItemFromTree(item))
      continue;
    // If the new list does not take the item, it returns to the end of its old one with its old
    // sort value, so it is not left without an owner.
    if (!to->InsertItem(item, nullptr, 0)) {
      from->InsertItem(item, nullptr, 0);
      continue;
    }
    item->SetSortValue(sortValue);
    if (selected)
      to->SelectItem(item, false, false);
  }

  // The moves may have filled or emptied the More list, so its entry is shown or hidden to match
  // before the layout is done.
  if (IListCtrlBase* moreList = mainUI_->MoreList())
    mainUI_->SetMoreEntryVisible(moreList->GetItemCount() > 0, true);
  SortPlugins();
}

IListItemBase* LeftSidePluginManager::GetListItem(kel::IMainLeftSidePlugin* plugin) {
  SideBarEntry* entry = EntryOf(plugin);
  return entry ? entry->item : nullptr;
}

bool LeftSidePluginManager::RegisterPlugin(kel::IMainLeftSidePlugin* plugin, const int* inBar) {
  if (!plugin || !SideBarList())
    return false;
  // Registering the same plug-in again succeeds and leaves its list and item as they are.
  if (EntryOf(plugin))
    return true;
  kel::IMainContentPlugin* content = plugin->GetContentPlugin();
  if (!content)
    return false;
  SideBarEntry entry;
  entry.plugin = plugin;
  if (const wchar_t* key = content->GetKey())
    entry.key = key;
  // A caller that names the list gets it whatever the number of positions in use; the limit of six
  // is applied in ChooseList.
  if (inBar)
    entry.listKind = *inBar != 0 ? SideBarEntry::kListKindBar : SideBarEntry::kListKindMore;
  else
    entry.listKind = ChooseList();
  // Starts as true, so a plug-in that does not write an answer is shown. One that answers false is
  // registered without an item.
  bool visible = true;
  plugin->QueryVisible(&visible);
  // The item is built on the local entry before it joins entries_. Plug-in calls made during
  // creation therefore cannot move the entry in memory, and a notification for the new item finds
  // no entry yet.
  if (visible)
    CreateItem(entry);
  entries_.push_back(std::move(entry));
  return true;
}

bool LeftSidePluginManager::UnregisterPlugin(kel::IMainLeftSidePlugin* plugin) {
  if (!plugin || !EntryOf(plugin))
    return false;
  plugin->OnUnregister();
  // Looked up again because OnUnregister may have changed entries_ and made an earlier pointer
  // invalid.
  SideBarEntry* entry = EntryOf(plugin);
  if (entry && entry->item) {
    IListItemBase* item = entry->item;
    // Cleared before the removal, so a notification sent while the list drops the item no longer
    // leads to this plug-in.
    entry->item = nullptr;
    UI::IOfficeMainLeftSideAppPluginList* bar = SideBarList();
    IListCtrlBase* moreList = mainUI_->MoreList();
    // The item is asked which list holds it, since dragging or a saved order may have moved it
    // away from the list chosen at registration.
    IListCtrlBase* holder = item->GetIListCtrlBase();
    if (holder && holder == bar) {
      bar->RemoveItem(item, 0);
    } else if (holder && holder == moreList) {
      moreList->RemoveItem(item, 0);
      if (moreList->GetItemCount() == 0)
        mainUI_->SetMoreEntryVisible(false, true);
    }
    plugin->OnDetached();
    mainUI_->ArrangeBarParent();
  }
  // Searched afresh by plug-in, as OnDetached may have shifted the entries too. Erasing does not
  // release the plug-in.
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (it->plugin == plugin) {
      entries_.erase(it);
      break;
    }
  }
  return true;
}

// The bar is stored before it is given its notify target, because ProcessUIMessage drops
// everything while no bar is bound. A null list just unbinds.
void LeftSidePluginManager::Initialize(UI::IOfficeMainLeftSideAppPluginList* list) {
  mainUI_->SetSideBarList(list);
  if (!list)
    return;
  if (IListItemBase* moreEntry = list->AddMoreItem(0))
    moreEntry->SetVisible(false, false);
  list->SetNotify(mainUI_.get(), 0);
}

void LeftSidePluginManager::UnInitialize() {
  // Callbacks may unregister: take the entries out first.
  std::vector<SideBarEntry> entries;
  entries.swap(entries_);
  for (SideBarEntry& entry : entries) {
    if (!entry.plugin)
      continue;
    entry.plugin->OnDetached();
    entry.plugin->Release();
    entry.plugin = nullptr;
  }
  entries_.clear();
  // The bar is forgotten before the window is destroyed: from here on notifications are ignored
  // and EnsureMoreListWindow cannot make a new window.
  mainUI_->SetSideBarList(nullptr);
  mainUI_->DestroyMoreListWindow();
}

UI::IOfficeMainLeftSideAppPluginList* LeftSidePluginManager::SideBarList() const {
  return mainUI_->SideBarList();
}

// Stops at the first entry with an item for this content plug-in. The selection is made in
// whichever list holds the item at the moment.
void LeftSidePluginManager::SelectItemOf(kel::IMainContentPlugin* content) {
  if (!content)
    return;
  for (const SideBarEntry& entry : entries_) {
    if (!entry.item || entry.plugin->GetContentPlugin() != content)
      continue;
    if (IListCtrlBase* holder = entry.item->GetIListCtrlBase())
      holder->SelectItem(entry.item, false, false);
    return;
  }
}

void LeftSidePluginManager::ClearSelection() {
  for (IListCtrlBase* list : {static_cast<IListCtrlBase*>(SideBarList()), mainUI_->MoreList()}) {
    if (list)
      list->ClearSelectItem(true);
  }
}

void LeftSidePluginManager::UpdateMoreListWindow() {
  LeftSideMorePluginDlg* dlg = mainUI_->MoreListWindow();
  if (UI::IObject* root = dlg ? dlg->GetRootObject() : nullptr)
    root->UpdateObject(true);
}

void LeftSidePluginManager::OnPluginItemClicked(IListItemBase* item) {
  SideBarEntry* entry = EntryOfItem(item);
  if (!entry)
    return;
  // Read before the page is activated, so that neither the item nor the entry is touched after a
  // call that may change them.
  const int64_t id = item->GetId();
  if (kel::IMainContentPlugin* content = entry->plugin->GetContentPlugin())
    ContentManager().ActivatePlugin(content);
  for (const ClickReport& report : kClickReports) {
    if (report.itemId == id) {
      SendStatisticsEvent(report.statisticsCode);
      SendUsageCount(report.usageName);
    }
  }
}

// Goes back to the last chat page and tells it about the click; if there is none, the empty chat
// page is activated without being notified.
void LeftSidePluginManager::OnChatEntryClicked() {
  SendUsageCount("MainDlg_Chat_Tab");
  ContentPluginManager& contents = ContentManager();
  if (kel::IMainContentPlugin* page = contents.FindLastChatPage()) {
    contents.ActivatePlugin(page);
    page->Notify(kel::kNotifyChatEntryClicked, 0, 0);
    return;
  }
  contents.ActivatePlugin(contents.EmptyChatPage());
}

// The answer points into entries_ and is good until the next registration or removal.
SideBarEntry* LeftSidePluginManager::EntryOfItem(IListItemBase* item) {
  if (!item)
    return nullptr;
  for (SideBarEntry& entry : entries_) {
    if (entry.item == item)
      return &entry;
  }
  return nullptr;
}

// Each list counts from 0 in its present order. A bar of chat, A, B, More gives A 0 and B 1, and a
// More list of C, D gives C 0 and D 1. The bar's own two entries keep their values.
void LeftSidePluginManager::RenumberSortValues() {
  UI::IOfficeMainLeftSideAppPluginList* bar = SideBarList();
  if (!bar)
    return;
  int sortValue = 0;
  for (IListItemBase* item = bar->GetFirstItem(); item; item = item->GetNextItem()) {
    if (!mainUI_->IsOwnEntry(item))
      item->SetSortValue(sortValue++);
  }
  mainUI_->EnsureMoreListWindow();
  IListCtrlBase* moreList = mainUI_->MoreList();
  sortValue = 0;
  for (IListItemBase* item = moreList ? moreList->GetFirstItem() : nullptr; item;
       item = item->GetNextItem())
    item->SetSortValue(sortValue++);
}

SideBarEntry* LeftSidePluginManager::EntryOf(kel::IMainLeftSidePlugin* plugin) {
  if (!plugin)
    return nullptr;
  for (SideBarEntry& entry : entries_) {
    if (entry.plugin == plugin)
      return &entry;
  }
  return nullptr;
}

// Fewer than six positions in use: the bar. Six with the More entry showing: the More list. Six
// without it means six plug-ins, so the last one moves over, leaving five plus the More entry, and
// the new plug-in follows it into the More list. RegisterPlugin has checked that a bar is bound.
int LeftSidePluginManager::ChooseList() {
  const int count = mainUI_->BarPositionCount();
  if (count < kBarPositions)
    return SideBarEntry::kListKindBar;
  UI::IOfficeMainLeftSideAppPluginList* bar = SideBarList();
  IListItemBase* moreEntry = bar->GetMoreItem();
  if (count == kBarPositions && (!moreEntry || !moreEntry->IsVisible())) {
    // The bar's last plug-in item makes room for the More entry: it goes to the front of
    // the More list.
    if (IListItemBase* last = mainUI_->LastVisiblePluginItem()) {
      mainUI_->EnsureMoreListWindow();
      if (IListCtrlBase* moreList = mainUI_->MoreList()) {
        // Detached rather than removed, so the item object survives the move and its entry still
        // points at it.
        if (bar->RemoveItemFromTree(last)) {
          last->SetSortValue(0);
          if (!moreList->InsertItem(last, UI::UITVI_FIRST, 0))
            bar->InsertItem(last, nullptr, 0);
        }
      }
      // Shown after the item has left, so the entry takes the position that was freed.
      mainUI_->SetMoreEntryVisible(true, true);
    }
  }
  return SideBarEntry::kListKindMore;
}

// Gives the entry its item and tells the plug-in about it. An entry that already has an item is
// left as it is; on failure the entry stays without one, and RegisterPlugin still records it.
bool LeftSidePluginManager::CreateItem(SideBarEntry& entry) {
  kel::IMainLeftSidePlugin* plugin = entry.plugin;
  kel::IMainContentPlugin* content = plugin ? plugin->GetContentPlugin() : nullptr;
  if (!content)
    return false;
  if (entry.item)
    return true;
  UI::IOfficeMainLeftSideAppPluginList* bar = SideBarList();
  // The plug-in may build its own item for the bar and return it as the call's result; 0 means the
  // standard item is made below. An item of the plug-in's own is neither placed nor renumbered
  // here.
  auto* item = reinterpret_cast<IListItemBase*>(
      plugin->Notify(kel::kNotifyCreateListItem, reinterpret_cast<intptr_t>(bar), 0));
  if (!item) {
    UI::OfficeMainLeftSideAppPluginItemInfo info;
    // Borrowed from the entry, which outlives the Add or Insert call that reads it.
    info.key = entry.key.c_str();
    info.title = content->GetTitle();
    info.isBitmap = plugin->GetImageType() == 0 ? 1 : 0;
    for (int state = kel::kSideImageSmallNormal; state <= kel::kSideImageBigSelected; ++state)
      info.images[state] = plugin->GetImage(state);
    const int64_t id = content->GetId();
    if (entry.listKind == SideBarEntry::kListKindMore) {
      mainUI_->EnsureMoreListWindow();
      IListCtrlBase* moreList = mainUI_->MoreList();
      item = moreList ? moreList->Add(id, &info, 0) : nullptr;
      if (item)
        mainUI_->SetMoreEntryVisible(true, false);
    } else {
      // Goes behind the last visible plug-in item, so the bar's plug-ins stay together in order of
      // registration.
      item = bar->Insert(id, &info, mainUI_->LastVisiblePluginItem(), 0);
    }
    if (!item)
      return false;
    // The new item shifts those behind it, so the numbers are brought back in line with what the
    // lists show.
    RenumberSortValues();
  }
  plugin->SetListItem(&item);
  entry.item = item;
  return true;
}

}  // namespace sidedock
