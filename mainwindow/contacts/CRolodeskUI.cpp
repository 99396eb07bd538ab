/*
 * Runs the contacts tab: Initialize registers it, builds the page and fills the list with
 * sub-plug-ins, and UnInitialize takes that down in reverse dependency order. Selecting a function
 * item comes back from the page through OnFunctionItemSelected to ActivateEntry, which swaps the
 * panel on the right. Contact records from the host become list items grouped by the id in their
 * descriptor. Nearly all methods go through page_ and quietly do nothing without it, so the page
 * has to exist before sub-plug-ins or contacts are added.
 */
#include "CRolodeskUI.h"

#include <cstdlib>
#include <cstring>

#include "CNewContactPanel.h"
#include "RolodeskModule.h"
#include "RolodeskPlugins.h"
#include "RolodeskSubPlugins.h"
#include "cloudbook/public/INimbracardsUI.h"
#include "mainwindow/public/IBuddyinUI.h"
#include "mainwindow/public/IMainPlatformUI.h"
#include "pubaccount/public/IAgorixUI.h"
#include "publishers/IAddrbookUI.h"
#include "toolkit/AsciiCase.h"
#include "widgetry/RolodeskList.h"

namespace rolodesk {

namespace {

// The contact id of a record: the decimal text's value (its leading digits); false for
// a missing text or one without digits.
bool ParseContactId(const char* text, int64_t* id) {
  if (!text)
    return false;
  char* end = nullptr;
  // "123abc" gives 123; "abc" leaves end at text and is refused, so 0 is answered only for a text
  // that really reads as zero.
  long long value = strtoll(text, &end, 10);
  if (end == text)
    return false;
  *id = value;
  return true;
}

// The group id: the first 16-bit word of the host's group descriptor.
int GroupIdOf(const void* descriptor) {
  // Copied bytewise because the descriptor need not be aligned. On a little-endian machine the
  // bytes 02 01 give 0x0102, that is 258; the result lies between 0 and 65535.
  uint16_t id = 0;
  memcpy(&id, descriptor, sizeof(id));
  return id;
}

}  // namespace

CRolodeskUI* CRolodeskUI::Instance() {
  static CRolodeskUI instance;
  return &instance;
}

CRolodeskUI::CRolodeskUI() = default;

CRolodeskUI::~CRolodeskUI() {
  // Unloaded without UnInitialize: the UI kernel may be gone already and its objects
  // still name the page as their notify target, so the page object is left as it is.
  (void)page_.release();
}

void CRolodeskUI::Initialize() {
  UI::IObject* container = nullptr;
  if (kel::IMainContentPluginManager* manager = ContentManager()) {
    manager->RegisterPlugin(RolodeskContentPlugin::Instance());
    container = manager->GetDirectUiContainer();
  }
  // The page comes before any sub-plug-in, since AddSubPlugin needs its list. It starts hidden.
  if (!page_) {
    if (UI::IObject* root = CreatePage(container))
      root->SetVisible(false, false);
  }

  if (auto* buddyin = FindUIPublisher<IBuddyinUI>("Buddyin")) {
    AddSubPlugin(buddyin->GetContactPlugin());
    ActivateBuddyin();
  }

  if (!tagPlugin_)
    tagPlugin_ = std::make_unique<ContactTagPlugin>();
  AddSubPlugin(tagPlugin_.get());
  CreateHiddenPanel(tagPlugin_.get());
  // Activated after the new-friend entry, so the tag panel replaces that one as the current panel.
  // The group panel below is only prepared, not shown.
  ActivateSubPlugin(tagPlugin_.get());

  if (!groupPlugin_)
    groupPlugin_ = std::make_unique<GroupPlugin>();
  AddSubPlugin(groupPlugin_.get());
  CreateHiddenPanel(groupPlugin_.get());

  if (auto* agorix = FindUIPublisher<IAgorixUI>("com.quendo.gzpingtai"))
    AddSubPlugin(agorix->GetContactPlugin());

  if (EditionFlag()) {
    if (auto* nimbracards = FindUIPublisher<INimbracardsUI>("Nimbracards")) {
      IRolodeskPlugin* plugin = nimbracards->GetContactPlugin();
      AddSubPlugin(plugin);
      if (plugin)
        plugin->Notify(kRolodeskNotifyTabInitialized, 0, 0);
    }
    // Leaves even when the Nimbracards publisher was not found: with the edition flag set, the
    // address book is not added as a substitute.
    return;
  }
  if (auto* addrbook = FindUIPublisher<IAddrbookUI>("Addrbook"))
    AddSubPlugin(addrbook->GetContactPlugin());
}

void CRolodeskUI::UnInitialize() {
  subPlugins_.SetCurrent(nullptr);
  // The list holds plain pointers, so the panels go and the list is emptied before the two owned
  // plug-ins are freed. DestroyPage then finds no entries left.
  for (const RolodeskSubPluginEntry& entry : subPlugins_.Entries())
    entry.plugin->DestroyPanel();
  subPlugins_.Clear();
  tagPlugin_.reset();
  groupPlugin_.reset();
  DestroyPage();
  ForgetHostData();
}

UI::IObject* CRolodeskUI::CreatePage(UI::IObject* parent) {
  if (page_)
    return page_->Root();
  // Held locally until the layout has loaded; after a failure page_ stays null and a later call
  // can try again.
  auto page = std::make_unique<CNewContactPanel>();
  UI::IObject* root = page->Load(parent);
  if (root)
    page_ = std::move(page);
  return root;
}

void CRolodeskUI::DestroyPage() {
  if (!page_)
    return;
  // The sub-plug-ins' panels and function items live in the page: they go first.
  for (const RolodeskSubPluginEntry& entry : subPlugins_.Entries())
    entry.plugin->DestroyPanel();
  subPlugins_.Clear();
  // Taken out of page_ first, so calls arriving during the unload see no page. The object itself
  // dies at the end of this function, when its destructor finds nothing more to unload.
  std::unique_ptr<CNewContactPanel> page = std::move(page_);
  page->Unload();
}

bool CRolodeskUI::AddSubPlugin(IRolodeskPlugin* plugin) {
  UI::IRolodeskList* list = page_ ? page_->List() : nullptr;
  if (!plugin || subPlugins_.Contains(plugin) || !list)
    return false;
  const wchar_t* iconName = plugin->GetIconName();
  UI::RolodeskFunctionItemInfo info;
  info.name = plugin->GetName();
  info.image = iconName && *iconName ? LoadImageRes(iconName) : nullptr;
  info.id = plugin->GetId();
  // The plug-in's own id becomes the item's key, so two sub-plug-ins should not share one.
  UI::IListItemBase* item = list->AddFunctionItem(static_cast<int64_t>(plugin->GetId()), &info);
  if (!item)
    return false;
  // Listed before the notification, so a plug-in that asks for its activation from within Notify
  // is already found.
  subPlugins_.Append(plugin, item);
  plugin->Notify(kRolodeskNotifyAdded, 0, 0);
  return true;
}

bool CRolodeskUI::ActivateSubPlugin(IRolodeskPlugin* plugin) {
  RolodeskSubPluginEntry* entry = subPlugins_.FindByPlugin(plugin);
  if (!entry)
    return false;
  ActivateEntry(entry);
  return true;
}

void CRolodeskUI::ActivateEntry(RolodeskSubPluginEntry* entry) {
  UI::IObject* panelRight = page_ ? page_->PanelRight() : nullptr;
  if (!entry || entry->plugin == subPlugins_.Current() || !panelRight)
    return;
  // Copied now because SelectItem below can run other code through the list's notification; entry
  // is not read after that.
  IRolodeskPlugin* plugin = entry->plugin;
  UI::IListItemBase* item = entry->item;
  // Selecting may re-enter this method through ProcessUIMessage and OnFunctionItemSelected. The
  // inner call finds the item selected and does the work below, and the outer one then sees its
  // plug-in as current and stops.
  if (!item->IsSelected()) {
    if (UI::IListCtrlBase* list = item->GetIListCtrlBase())
      list->SelectItem(item, true, true);
    // A list that notifies its selection has shown the panel already.
    if (plugin == subPlugins_.Current() || !page_)
      return;
  }
  // Set before the plug-in is called, so a nested activation of the same plug-in ends at the check
  // at the top.
  subPlugins_.SetCurrent(plugin);
  plugin->Notify(kRolodeskNotifyPanelShowing, 0, 0);
  UI::IObject* panel = plugin->CreatePanel(panelRight);
  // Exactly one child stays visible, the new panel; if CreatePanel answers null, all are hidden.
  for (UI::IObject* child = panelRight->EnumChildObject(nullptr); child;
       child = panelRight->EnumChildObject(child)) {
    child->SetVisible(child == panel, false);
  }
  if (auto* container = UI::QueryUIInterface<UI::IContainer>(panelRight))
    container->ArrageChild();
}

void CRolodeskUI::CreateHiddenPanel(IRolodeskPlugin* plugin) {
  UI::IObject* panelRight = page_ ? page_->PanelRight() : nullptr;
  if (!panelRight)
    return;
  if (UI::IObject* panel = plugin->CreatePanel(panelRight))
    panel->SetVisible(false, false);
}

void CRolodeskUI::OnFunctionItemSelected(UI::IListItemBase* item) {
  RolodeskSubPluginEntry* entry = subPlugins_.FindByItem(item);
  if (!entry)
    return;
  // Read before ActivateEntry, which can run code that changes the list behind entry.
  IRolodeskPlugin* plugin = entry->plugin;
  // Does nothing when the plug-in is already current, but the statistics are sent all the same.
  ActivateEntry(entry);
  SendFunctionItemStatistics(item->GetId());
  if (plugin->GetId() == kRolodeskIdCloudAddrbook)
    plugin->Notify(kRolodeskNotifyItemSelected, 0, 0);
}

void CRolodeskUI::ActivateBuddyin() {
  if (auto* buddyin = FindUIPublisher<IBuddyinUI>("Buddyin"))
    ActivateSubPlugin(buddyin->GetContactPlugin());
}

void CRolodeskUI::SetBuddyinUnreadCount(int count) {
  UI::IRolodeskList* list = page_ ? page_->List() : nullptr;
  UI::IRolodeskFunctionItem* item = list ? list->FindFunctionItem(kRolodeskIdBuddyin) : nullptr;
  // A count that arrives before the page or the item exists is not stored for later.
  if (item)
    item->SetUnreadCount(count);
}

void CRolodeskUI::UpdateContacts(const std::vector<RolodeskContactRecord>* records) {
  UI::IRolodeskList* list = page_ ? page_->List() : nullptr;
  if (!records || !list)
    return;
  // Records are applied in order, and those with another action are skipped. Sorting waits until
  // the whole batch is in.
  for (const RolodeskContactRecord& record : *records) {
    if (record.action == kRolodeskContactAdd)
      AddContact(record);
    else if (record.action == kRolodeskContactRemove)
      RemoveContact(record);
  }
  list->Sort();
}

void CRolodeskUI::AddContact(const RolodeskContactRecord& record) {
  // No check on page_ here or in RemoveContact: UpdateContacts, their caller, has made sure of it.
  UI::IRolodeskList* list = page_->List();
  int64_t id = 0;
  if (!ParseContactId(record.id, &id) || !record.groupDescriptor)
    return;
  int groupId = GroupIdOf(record.groupDescriptor);
  // The group item is made with its first contact; if that fails, the contact is left out too.
  if (!list->FindContactGroupItem(groupId)) {
    UI::RolodeskGroupItemInfo group;
    group.descriptor = record.groupDescriptor;
    if (!list->AddContactGroupItem(groupId, &group))
      return;
  }
  // When the record concerns the contact now selected, its open card is reloaded as well. The ids
  // are compared as text, ignoring ASCII case.
  if (UI::IRolodeskContactItem* selected = AsContactItem(list->GetFirstSelectItem())) {
    const char* bizId = selected->GetBizId();
    if (bizId && AsciiEqualsIgnoreCase(bizId, record.id))
      page_->RefreshCard(record.id);
  }
  UI::RolodeskListItemInfo info;
  info.bizId = record.id;
  info.word1 = record.word1;
  info.word2 = record.word2;
  info.name = record.name;
  info.mobile = record.mobile;
  info.word3 = record.word3;
  info.groupDescriptor = record.groupDescriptor;
  info.flag = record.flag;
  list->AddContactItem(id, groupId, &info);
}

void CRolodeskUI::RemoveContact(const RolodeskContactRecord& record) {
  UI::IRolodeskList* list = page_->List();
  int64_t id = 0;
  // A contact that was not in the list ends here, so its group is left alone.
  if (!ParseContactId(record.id, &id) || !list->RemoveContactListItem(id))
    return;
  if (!record.groupDescriptor)
    return;
  int groupId = GroupIdOf(record.groupDescriptor);
  // The last contact takes its group along: removing one of two leaves a count of 1 and the group
  // stays, removing the second gives 0 and drops it.
  if (list->GetContactGroupChildCount(groupId) == 0)
    list->RemoveContactGroupItem(groupId);
}

void CRolodeskUI::UpdatePortrait(int64_t contactId, Gdiplus::Bitmap* portrait) {
  if (UI::IRolodeskList* list = page_ ? page_->List() : nullptr)
    list->UpdatePortrait(contactId, portrait);
}

void CRolodeskUI::SetContactVip(int64_t contactId, int flag) {
  UI::IRolodeskList* list = page_ ? page_->List() : nullptr;
  UI::IRolodeskContactItem* item = list ? list->FindContactItem(contactId) : nullptr;
  if (!item)
    return;
  item->SetIsVip(flag);
  // Only the selected contact has its card on show, so others need no refresh. The cast brings
  // both pointers to the same base type.
  if (list->GetFirstSelectItem() == static_cast<UI::IListItemBase*>(item))
    page_->RefreshCard(item->GetBizId());
}

UI::IRolodeskContactItem* CRolodeskUI::FindContactItem(int64_t contactId) {
  UI::IRolodeskList* list = page_ ? page_->List() : nullptr;
  return list ? list->FindContactItem(contactId) : nullptr;
}

void CRolodeskUI::ShowNimbracardsContact(std::string mobile, std::string second) {
  if (mobile.empty())
    return;
  auto* nimbracards = FindUIPublisher<INimbracardsUI>("Nimbracards");
  if (!nimbracards)
    return;
  // The panel is brought up first, then the contact is shown, even if the activation was refused.
  ActivateSubPlugin(nimbracards->GetContactPlugin());
  nimbracards->ShowContact(mobile, second);
}

void CRolodeskUI::ShowGroupPage() {
  kel::IMainContentPluginManager* manager = ContentManager();
  // The order matters: the group panel is switched to only once the tab itself has been activated.
  // groupPlugin_ is null outside Initialize and UnInitialize.
  if (manager && manager->ActivatePlugin(RolodeskContentPlugin::Instance()) && groupPlugin_)
    ActivateSubPlugin(groupPlugin_.get());
}

}  // namespace rolodesk
