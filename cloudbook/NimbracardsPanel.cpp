// The address book's page in the contacts tab (NimbracardsPanel.h).
#include "cloudbook/NimbracardsPanel.h"

#include <cstring>

#include "basekit/Logger.h"
#include "cloudbook/NimbraPinyin.h"
#include "cloudbook/NimbracardsBiz.h"
#include "cloudbook/NimbracardsUI.h"
#include "cloudbook/SynNbAddrbookDlg.h"
#include "cloudbook/public/BizMiscHelper.h"
#include "framework/IKelFramework.h"
#include "framework/IKelUIComponentManager.h"
#include "framework/KelFrameworkV2.h"
#include "stats/public/IMetricboxUI.h"
#include "toolkit/KelFunctionalRunnable.h"
#include "toolkit/TextConv.h"
#include "toolkit/UsageCount.h"
#include "uikernel/UIApplication.h"
#include "widgetry/Button.h"
#include "widgetry/CirclePortraitButton.h"
#include "widgetry/Edit.h"
#include "widgetry/Label.h"
#include "widgetry/RcsAddressBookList.h"
#include "win32/WinFile.h"
#include "win32/WinModule.h"

namespace {

// Both the page's sync button and the download page's button carry this text; SetButton,
// EnableSync and the sync start put it back whenever they switch a button on or off.
constexpr wchar_t kSyncButtonText[] = L"同步通讯录";

UI::IUIApplication* UiApplication() {
  // GetModuleHandleW finds the library only when the process has already loaded it and adds no
  // reference, so without it the result is null and Load gives up.
  HMODULE kernel = GetModuleHandleW(L"KelUiKernel.dll");
  if (!kernel)
    return nullptr;
  auto entry = reinterpret_cast<PFN_GetUIApplication>(GetProcAddress(kernel, "GetUIApplication"));
  return entry ? entry() : nullptr;
}

IKelUIComponentManager* ComponentManager() {
  // The manager is asked for afresh at each use because Framework() may answer a different object
  // after the host's framework changed; callers must expect null.
  IKelFramework* framework = CNimbracardsBiz::Framework();
  return framework ? framework->GetUIComponentManager() : nullptr;
}

// Executes a command of the recent-contact router; false when there is no router.
bool ExecuteRouter(int command, intptr_t a0, intptr_t a1, intptr_t a2) {
  IKelUIComponentManager* manager = ComponentManager();
  IBizUiRouter* router = nullptr;
  // FindComponent answers 0 for success; any other result, or a null router, counts as no router.
  if (!manager || manager->FindComponent(kNimbraRouterType, nullptr, &router) != 0 || !router)
    return false;
  RouterCommand call;
  call.command = command;
  call.args[0] = a0;
  call.args[1] = a1;
  call.args[2] = a2;
  // The fourth argument is the router type for each command, which leaves callers three arguments
  // of their own. Several of them pass the address of a local variable there for the router to
  // read or write during Execute.
  call.args[3] = kNimbraRouterType;
  router->Execute(&call);
  return true;
}

std::wstring TrimmedText(UI::IEdit* edit) {
  if (!edit)
    return std::wstring();
  // Only the ends are trimmed; spaces inside the text stay. A missing control reads as empty text,
  // the same as an empty field.
  CStringW text(edit->GetText());
  text.Trim();
  return std::wstring(text.GetString());
}

std::string TrimmedUtf8(UI::IEdit* edit) {
  return WideToUtf8(TrimmedText(edit).c_str());
}

void SetEditText(UI::IEdit* edit, const std::string& utf8) {
  if (edit)
    edit->SetText(Utf8ToWide(utf8.c_str()).c_str());
}

// The value of the first pair of a list, or empty.
std::string FirstValue(const NimbraTagValueList& list) {
  return list.empty() ? std::string() : list.front().second;
}

}  // namespace

void NimbraSendStatistics(int code) {
  kel::KelFrameworkV2* framework = kel::globalFrameworkV2();
  kel::KelUIPublisherV2* publisher = framework ? framework->GetUIPublisher("Metricbox") : nullptr;
  // dynamic_cast of a null publisher gives null, so one test covers a missing framework, a missing
  // component and one of another type; the event is then dropped.
  if (auto* metricbox = dynamic_cast<IMetricboxUI*>(publisher))
    metricbox->RecordEvent(code, nullptr);
}

CNimbracardsPanel::CNimbracardsPanel() = default;

CNimbracardsPanel::~CNimbracardsPanel() = default;

UI::IObject* CNimbracardsPanel::Load(UI::IObject* parent) {
  UI::IUIApplication* application = UiApplication();
  if (!application || !parent)
    return nullptr;
  // The controls are looked up only after the window exists, since Find searches below root_. A
  // null result goes back to the caller and leaves the control pointers unset.
  root_ = application->LoadVirtualChildWnd(parent, L"NimbracardsPanel", this);
  if (root_) {
    KEL_LOG(kel::kLogTrace).Format(L"CNimbracardsPanel initcontrols");
    FindControls();
  }
  return root_;
}

void CNimbracardsPanel::Unload() {
  if (root_) {
    if (UI::IUIApplication* application = UiApplication())
      application->UnloadVirtualChildWnd(root_);
  }
  // The pointers cleared here lead into the window tree that was just unloaded. The other methods
  // test them for null, so a late notice from the worker finds nothing to touch.
  root_ = nullptr;
  listArea_ = downloadPanel_ = form_ = formScroller_ = phoneError_ = nullptr;
  list_ = nullptr;
  syncButton_ = addButton_ = downloadButton_ = saveButton_ = closeButton_ = nullptr;
  downloadLabel_ = nullptr;
  portrait_ = nullptr;
  nameEdit_ = phoneEdit_ = workPhoneEdit_ = homePhoneEdit_ = nullptr;
  companyEdit_ = positionEdit_ = addressEdit_ = remarkEdit_ = nullptr;
  // The next window starts with an empty list, so the flag must fall back to false for
  // ShowListOrDownload to ask for the contacts again.
  listPublished_ = false;
  addMode_ = false;
}

UI::IObject* CNimbracardsPanel::Find(const wchar_t* name) {
  return root_ ? root_->FindDecendantUIObject(name) : nullptr;
}

// Fills the control pointers from the names in the layout. Find answers null for a name that is
// not there, which is why users of these pointers test them first. The failure label and the
// number error mark start hidden; ShowSyncState and OnSave bring them up.
void CNimbracardsPanel::FindControls() {
  listArea_ = Find(L"NimbracardsPlugin");
  list_ = UI::QueryUIInterface<UI::IRcsAddressBookList>(Find(L"RcsAddressBookList"));
  syncButton_ = UI::QueryUIInterface<UI::IButton>(Find(L"btn_SyncAddressBook"));
  addButton_ = UI::QueryUIInterface<UI::IButton>(Find(L"btn_AddAddressBook"));

  downloadPanel_ = Find(L"DownLoadAddrBookPanel");
  downloadLabel_ = UI::QueryUIInterface<UI::ILabel>(Find(L"Label_PhoneDisagreeSync"));
  downloadButton_ = UI::QueryUIInterface<UI::IButton>(Find(L"Button_ApplySync"));
  if (downloadLabel_)
    downloadLabel_->SetVisible(false, false);

  form_ = Find(L"AddOrUpdatePanel");
  formScroller_ = Find(L"ScrollPanelForAdd");
  portrait_ = UI::QueryUIInterface<UI::ICirclePortraitButton>(Find(L"image_portrait"));
  nameEdit_ = UI::QueryUIInterface<UI::IEdit>(Find(L"Name_Edit"));
  phoneEdit_ = UI::QueryUIInterface<UI::IEdit>(Find(L"Phone_Edit"));
  phoneError_ = Find(L"ErrorImageCtrl");
  workPhoneEdit_ = UI::QueryUIInterface<UI::IEdit>(Find(L"WorkPhone_Edit"));
  homePhoneEdit_ = UI::QueryUIInterface<UI::IEdit>(Find(L"HomeWork_Edit"));
  companyEdit_ = UI::QueryUIInterface<UI::IEdit>(Find(L"OrgInfo_Edit"));
  positionEdit_ = UI::QueryUIInterface<UI::IEdit>(Find(L"PlaceInfo_Edit"));
  addressEdit_ = UI::QueryUIInterface<UI::IEdit>(Find(L"AddressInfo_Edit"));
  remarkEdit_ = UI::QueryUIInterface<UI::IEdit>(Find(L"RemarkText_Edit"));
  saveButton_ = UI::QueryUIInterface<UI::IButton>(Find(L"Save_Button"));
  closeButton_ = UI::QueryUIInterface<UI::IButton>(Find(L"Btn_CloseAddOrUpdata"));
  if (phoneError_)
    phoneError_->SetVisible(false, false);
  if (form_)
    form_->SetVisible(true, false);
}

LRESULT CNimbracardsPanel::ProcessUIMessage(UI::UIMSG* msg, int mapId) {
  return OnNotify(msg);
}

// Answers 0 when the notice was taken and 1 when it was not, including for null messages and
// senders this page does not know.
int CNimbracardsPanel::OnNotify(UI::UIMSG* msg) {
  if (!msg || msg->message != UI::UI_MSG_NOTIFY)
    return 1;
  // The list is tested before the code check below because its notices use codes of their own,
  // while the buttons are served for code 0 only. The casts to IMessage bring both pointers to the
  // same base, which the comparison needs.
  if (list_ && msg->sender == static_cast<UI::IMessage*>(list_)) {
    OnListNotify(msg);
    return 0;
  }
  if (msg->code != 0 || !msg->sender)
    return 1;
  UI::IMessage* sender = msg->sender;
  if (syncButton_ && sender == static_cast<UI::IMessage*>(syncButton_))
    OnSyncButton();
  else if (addButton_ && sender == static_cast<UI::IMessage*>(addButton_))
    OnAddButton();
  else if (downloadButton_ && sender == static_cast<UI::IMessage*>(downloadButton_))
    OnApplySync();
  else if (saveButton_ && sender == static_cast<UI::IMessage*>(saveButton_))
    OnSave();
  else if (closeButton_ && sender == static_cast<UI::IMessage*>(closeButton_))
    OnCloseForm();
  else
    return 1;
  return 0;
}

void CNimbracardsPanel::OnListNotify(UI::UIMSG* msg) {
  // wParam holds the row and may be null. Group headings are rows too, so the item flag decides
  // whether a contact was meant.
  auto* item = reinterpret_cast<UI::IListItemBase*>(msg->wParam);
  const bool isContact = item && item->GetItemFlag() == UI::LISTITEM_FLAG_ADDRBOOK_CONTACT;
  if (msg->code == kNimbraListContextRequest) {
    // The router gets the address of this byte, 1 over a contact and 0 elsewhere, so the menu is
    // asked for in both cases. The byte lives only until this block ends.
    uint8_t contact = isContact ? 1 : 0;
    ExecuteRouter(kNimbraRouterContextMenu, reinterpret_cast<intptr_t>(&contact), 0, 0);
  } else if (msg->code == kNimbraListOpenRequest && isContact) {
    auto* contact = dynamic_cast<UI::IRcsAddressListItem*>(item);
    CBizMiscHelper* helper = CBizMiscHelper::Instance();
    // A chat opens only for a number inside the number ranges, the same test OnSave applies to the
    // phone field.
    if (contact && helper && helper->IsInNumberRanges(CStringW(contact->GetMobile())))
      OpenChat(WideToUtf8(contact->GetMobile()));
  }
}

void CNimbracardsPanel::OpenChat(const std::string& number) {
  NimbraOpenChatRecord record;
  std::memset(&record, 0, sizeof(record));
  const std::string uri = "tel:+86" + number;
  // The record was zeroed and at most size minus one bytes are copied, so the text stays
  // NUL-terminated. An 11-digit number gives 18 characters: 7 of prefix and 11 digits.
  // PostHostMessage copies the record, so a local is enough.
  std::memcpy(record.uri, uri.data(), std::min(uri.size(), sizeof(record.uri) - 1));
  record.flag = 1;
  CNimbracardsBiz::Instance()->PostHostMessage(106, 101, &record, sizeof(record), nullptr, 0);
}

void CNimbracardsPanel::OnSyncButton() {
  NimbraSendStatistics(kNimbraStatSyncButton);
  SendUsageCount("contacts_tab_page_sync_address_book");
  IKelUIComponentManager* manager = ComponentManager();
  HWND mainWindow = manager ? manager->GetMainWindow() : nullptr;
  if (dialog_)
    return;  // one dialog at a time
  // The panel deletes the dialog itself only when Show fails. Once shown, it is ended through
  // DestroyDialog after its callback, and dialog_ blocks a second one until then.
  auto* dialog = new CSynNbAddrbookDlg(&CNimbracardsPanel::SyncDialogCallback, this);
  if (!dialog->Show(mainWindow)) {
    delete dialog;
    return;
  }
  dialog_ = dialog;
}

void CNimbracardsPanel::SyncDialogCallback(CSynNbAddrbookDlg* dialog,
                                           CNimbracardsPanel* panel,
                                           int choice) {
  // The panel may be gone when the call runs: it is looked up again there, and the
  // dialog destroyed in any case.
  kel::queueNonWorkflowRunnable(1, new kel::KelFunctionalRunnable__([dialog, panel, choice] {
                                  if (CNimbracardsUI::Instance()->Panel() == panel)
                                    panel->OnSyncDlgCallback(dialog, choice);
                                  else if (dialog)
                                    dialog->DestroyDialog();
                                }),
                                false);
}

void CNimbracardsPanel::OnSyncDlgCallback(CSynNbAddrbookDlg* dialog, int choice) {
  // Clearing dialog_ is what lets OnSyncButton open the next dialog; it comes before the early
  // returns so that a cancelled choice clears it too.
  if (dialog == dialog_)
    dialog_ = nullptr;
  if (dialog)
    dialog->DestroyDialog();
  IKelUIComponentManager* manager = ComponentManager();
  HWND mainWindow = manager ? manager->GetMainWindow() : nullptr;
  if (mainWindow && IsWindowVisible(mainWindow)) {
    SetForegroundWindow(mainWindow);
    SetActiveWindow(mainWindow);
  }
  KEL_LOG(kel::kLogTrace).Format(L"%s[同步]用户选择了 = %d", kNimbraLogTag, choice);
  if (choice == 0)
    return;
  // Starts as refused, and the router must write 0 for the synchronisation to go on. A router that
  // leaves the value alone therefore stops it, and so does a missing router.
  int refused = 1;
  if (!ExecuteRouter(kNimbraRouterMaySync, 0, reinterpret_cast<intptr_t>(&refused), 0))
    return;
  if (refused != 0) {
    NimbraSendStatistics(kNimbraStatSyncRefused);
    return;
  }
  CNimbracardsBiz* biz = CNimbracardsBiz::Instance();
  // Choice 1 merges, 2 downloads the cloud's list and 3 overrides; 0 has already returned above.
  // The requests run on the worker, so this thread does not wait for the server.
  if (choice == 2)
    kel::PostMemberCall(2, biz, &CNimbracardsBiz::RequetDownloadFromCloud);
  else if (choice == 3)
    kel::PostMemberCall(2, biz, &CNimbracardsBiz::RequestOverride);
  else if (choice == 1)
    kel::PostMemberCall(2, biz, &CNimbracardsBiz::RequestMerge);
  if (syncButton_) {
    syncButton_->SetText(kSyncButtonText);
    // The button stays off while the synchronisation runs; EnableSync or ShowSyncState turns it on
    // again.
    syncButton_->SetEnable(false);
    syncButton_->UpdateObject(true);
  }
  NimbraSendStatistics(kNimbraStatSyncStarted);
}

void CNimbracardsPanel::OnAddButton() {
  NimbraSendStatistics(kNimbraStatAddContact);
  SendUsageCount("address_tab_page_new_contacts");
  OpenForm(std::string(), std::string());
}

void CNimbracardsPanel::OnApplySync() {
  // This button starts the download directly, without the dialog. The call below then disables
  // both buttons and hides the label, since the label is visible only when enable is true.
  kel::PostMemberCall(2, CNimbracardsBiz::Instance(), &CNimbracardsBiz::RequetDownloadFromCloud);
  ShowSyncState(false, kel::KelString());
}

void CNimbracardsPanel::SetButton(UI::IButton* button, bool enable) {
  if (!button)
    return;
  button->SetText(kSyncButtonText);
  button->SetEnable(enable);
  button->UpdateObject(true);
}

// Sets both sync buttons and the label in one go. With true and an empty text the buttons are
// enabled and the label shows the download-failure text; with true and a text it shows that text;
// with false the buttons are off and the label is hidden. Nothing happens without the download
// button.
void CNimbracardsPanel::ShowSyncState(bool enable, const kel::KelString& text) {
  if (!downloadButton_)
    return;
  SetButton(downloadButton_, enable);
  SetButton(syncButton_, enable);
  if (!downloadLabel_)
    return;
  std::wstring shown = text.c_str();
  if (shown.empty()) {
    IKelFramework* framework = CNimbracardsBiz::Framework();
    const char* resource =
        framework ? framework->GetResourceString("IDS_ADDRESS_BOOK_POPTIP_DOWNLOADFAIL") : nullptr;
    shown = Utf8ToWide(resource ? resource : "");
  }
  downloadLabel_->SetText(shown.c_str(), false);
  downloadLabel_->SetVisible(enable, false);
  downloadLabel_->UpdateObject(true);
}

// Touches only the page's own sync button; the download page's button and label keep their state,
// unlike in ShowSyncState.
void CNimbracardsPanel::EnableSync(bool enable) {
  if (!syncButton_)
    return;
  syncButton_->SetText(kSyncButtonText);
  syncButton_->SetEnable(enable);
}

// Picks the page by whether the cache file exists. The path is empty without a user id and the
// file is removed when the map is empty, so both cases lead to the download page. The form is
// hidden either way, which is how saving and closing leave it.
void CNimbracardsPanel::ShowListOrDownload() {
  CNimbracardsBiz* biz = CNimbracardsBiz::Instance();
  const CStringW path = biz->GetCacheFilePath(false);
  const bool cached =
      !path.IsEmpty() && GetFileAttributesW(path.GetString()) != INVALID_FILE_ATTRIBUTES;
  if (form_)
    form_->SetVisible(false, false);
  if (cached) {
    if (downloadPanel_)
      downloadPanel_->SetVisible(false, false);
    if (listArea_)
      listArea_->SetVisible(true, true);
    // The whole list is asked for once per loaded window; later edits arrive as single changes
    // through AddContacts and RemoveContacts. Publishing it at each return from the form would
    // send every contact again.
    if (!listPublished_)
      kel::PostMemberCall(2, biz, &CNimbracardsBiz::PublishAddrbookList);
  } else {
    if (listArea_)
      listArea_->SetVisible(false, false);
    if (downloadPanel_)
      downloadPanel_->SetVisible(true, true);
  }
  listPublished_ = true;
}

void CNimbracardsPanel::AddContacts(const std::vector<NimbraAddrbookInfo>& contacts, int kind) {
  if (!list_)
    return;
  for (const NimbraAddrbookInfo& contact : contacts) {
    // The contact's mobile is preferred, else the first number that is not empty. With no mobile
    // and the numbers "" and "555", the row gets "555", which also serves as the name when there
    // is none. A contact without a number gets no row.
    std::string number = contact.mobile;
    if (number.empty()) {
      for (const auto& tel : contact.tels) {
        if (!tel.second.empty()) {
          number = tel.second;
          break;
        }
      }
    }
    if (number.empty())
      continue;
    const std::wstring wideNumber = Utf8ToWide(number.c_str());
    const std::wstring name = contact.name.empty() ? wideNumber : Utf8ToWide(contact.name.c_str());
    const CStringW groupText = GetFirstLetter(CStringW(name.c_str()));
    if (groupText.IsEmpty())
      continue;
    // The group's key is the first character of its text. The group must exist before the row is
    // added under it, so it is created on first use.
    const wchar_t key = groupText.GetString()[0];
    if (!list_->FindAddressGroupItem(key)) {
      UI::RcsAddressGroupItemInfo group;
      group.text = groupText.GetString();
      if (!list_->AddAddressGroupItem(key, &group))
        return;
    }
    UI::RcsAddressListItemInfo info;
    // Row ids are the contact ids read as decimal numbers: "42" becomes 42. RemoveContacts
    // converts in the same way and DeleteSelectedContacts turns the number back into text, so the
    // two forms must match.
    info.id = std::strtoll(contact.contactId.c_str(), nullptr, 10);
    // The info holds plain pointers into strings of this loop pass, so they are valid only during
    // the call below.
    info.name = name.c_str();
    info.groupText = groupText.GetString();
    info.mobile = wideNumber.c_str();
    list_->AddAddressListItem(info.id, key, &info);
  }
  // An open form keeps the list hidden, so a change arriving during an edit does not cover it;
  // ShowListOrDownload shows the list again when the form closes.
  if (listArea_ && !(form_ && form_->IsVisible()))
    listArea_->SetVisible(true, true);
  list_->Sort();
}

void CNimbracardsPanel::RemoveContacts(const std::vector<std::string>& ids) {
  if (!list_)
    return;
  for (const std::string& id : ids)
    list_->RemoveAddressListItem(std::strtoll(id.c_str(), nullptr, 10));
  list_->Sort();
}

void CNimbracardsPanel::ClearList() {
  if (list_)
    list_->RemoveAllItem();
}

void CNimbracardsPanel::DeleteSelectedContacts() {
  if (!list_)
    return;
  KelUpdateAddrbookInfoArgs args;
  args.kind = kNimbraEditDelete;
  // The list keeps one selection.
  for (UI::IListItemBase* item = list_->GetFirstSelectItem(); item; item = nullptr) {
    // A selected group heading is skipped, which leaves the ids empty and sends nothing.
    if (item->GetItemFlag() == UI::LISTITEM_FLAG_ADDRBOOK_CONTACT)
      args.contactIds.push_back(std::to_string(item->GetId()));
  }
  if (args.contactIds.empty())
    return;
  // The row is not taken out here. The worker sends the request, and the removal is announced with
  // kind 4 once the server has accepted it.
  kel::PostMemberCall(2, CNimbracardsBiz::Instance(), &CNimbracardsBiz::SubmitContactEdit,
                      std::move(args));
}

void CNimbracardsPanel::EditSelectedContact() {
  UI::IListItemBase* item = list_ ? list_->GetFirstSelectItem() : nullptr;
  if (!item || item->GetItemFlag() != UI::LISTITEM_FLAG_ADDRBOOK_CONTACT)
    return;
  // A row carries only an id, a name and one number, so the worker looks up the full contact in
  // the map and posts it back for the form.
  kel::PostMemberCall(2, CNimbracardsBiz::Instance(), &CNimbracardsBiz::ShowContactById,
                      item->GetId());
}

void CNimbracardsPanel::ShowContact(const NimbraAddrbookInfo& contact) {
  if (!form_)
    return;
  // The reset must come first: it drops edited_ and empties the fields, and FillForm leaves alone
  // the fields for which the contact has no value.
  ResetForm();
  edited_ = std::make_unique<NimbraAddrbookInfo>(contact);
  FillForm();
  addMode_ = false;
  ShowForm();
}

void CNimbracardsPanel::OpenForm(const std::string& mobile, const std::string& name) {
  if (!form_)
    return;
  ResetForm();
  edited_ = std::make_unique<NimbraAddrbookInfo>();
  edited_->name = name;
  // An empty number is put in as one space. OnSave trims the field, so an untouched one reaches
  // the number check as empty text.
  edited_->tels.emplace_back("mobile", mobile.empty() ? std::string(" ") : mobile);
  FillForm();
  addMode_ = true;
  ShowForm();
}

void CNimbracardsPanel::ShowForm() {
  if (form_)
    form_->SetVisible(true, true);
}

void CNimbracardsPanel::FillForm() {
  if (!edited_)
    return;
  if (phoneError_)
    phoneError_->SetVisible(false, false);
  IKelUIComponentManager* manager = ComponentManager();
  IKelPortraitManager* portraits = manager ? manager->GetPortraitManager() : nullptr;
  IKelPortraitCache* cache = portraits ? portraits->GetCache() : nullptr;
  if (portrait_ && cache) {
    if (IKelPortraitEntry* entry = cache->Lookup(nullptr, nullptr, 0, 0, 1))
      portrait_->SetPortrait(entry->GetBitmap());
  }
  SetEditText(nameEdit_, edited_->name);
  // The fields are filled by position, not by tag. From "fax", "mobile", "homeTel", "otherTel",
  // "mobile" the fax is skipped, the next three go to the phone, work and home fields, and the
  // last is not shown. The check on next keeps the index inside the array.
  UI::IEdit* phones[] = {phoneEdit_, workPhoneEdit_, homePhoneEdit_};
  size_t next = 0;
  for (const auto& tel : edited_->tels) {
    if (next == 3)
      break;
    if (tel.first == "mobile" || tel.first == "homeTel" || tel.first == "otherTel")
      SetEditText(phones[next++], tel.second);
  }
  SetEditText(companyEdit_, FirstValue(edited_->companys));
  SetEditText(positionEdit_, FirstValue(edited_->positions));
  // Only a first address tagged "address" is shown; otherwise the field stays empty.
  // CollectContactsForUpdate follows the same rule when it puts the values back.
  if (!edited_->addresses.empty() && edited_->addresses.front().first == "address")
    SetEditText(addressEdit_, edited_->addresses.front().second);
  SetEditText(remarkEdit_, FirstValue(edited_->notes));
}

void CNimbracardsPanel::ResetForm() {
  edited_.reset();
  for (UI::IEdit* edit : {nameEdit_, phoneEdit_, workPhoneEdit_, homePhoneEdit_, companyEdit_,
                          positionEdit_, addressEdit_, remarkEdit_}) {
    if (edit)
      edit->SetText(L"");
  }
  if (form_)
    form_->UpdateObject(true);
}

void CNimbracardsPanel::OnSave() {
  NimbraSendStatistics(kNimbraStatSave);
  SendUsageCount("Address_Create_ContactInfoDlg_Save");
  // The name is checked before the number, and a refusal of either returns with the form open and
  // the typed text kept.
  const std::string name = TrimmedUtf8(nameEdit_);
  if (name.empty()) {
    int answer = 1;
    ExecuteRouter(kNimbraRouterNameMissing, 0, reinterpret_cast<intptr_t>(&answer), 0);
    return;
  }
  const std::wstring phone = TrimmedText(phoneEdit_);
  CBizMiscHelper* helper = CBizMiscHelper::Instance();
  // A missing helper counts as a refused number. The error mark stays up until FillForm hides it
  // for the next contact.
  if (!helper || !helper->IsInNumberRanges(CStringW(phone.c_str()))) {
    if (phoneError_)
      phoneError_->SetVisible(true, true);
    if (phoneEdit_)
      phoneEdit_->SetFocus();
    return;
  }
  NimbraAddrbookInfo contact;
  // The id ties the form to the stored contact and must be read before ResetForm drops edited_.
  // For a new contact it is empty, as OpenForm makes a blank record.
  contact.contactId = edited_ ? edited_->contactId : std::string();
  contact.name = name;
  // All three numbers are added even when empty, so that their places match the form's fields. For
  // an update, CollectContactsForUpdate relies on the place and keeps the stored entry's own tag.
  contact.tels.emplace_back("mobile", WideToUtf8(phone.c_str()));
  contact.tels.emplace_back("mobile", TrimmedUtf8(workPhoneEdit_));
  contact.tels.emplace_back("mobile", TrimmedUtf8(homePhoneEdit_));
  contact.companys.emplace_back("company",
                                WideToUtf8(companyEdit_ ? companyEdit_->GetText() : L""));
  contact.positions.emplace_back("position",
                                 WideToUtf8(positionEdit_ ? positionEdit_->GetText() : L""));
  contact.addresses.emplace_back("address",
                                 WideToUtf8(addressEdit_ ? addressEdit_->GetText() : L""));
  contact.notes.emplace_back("note", WideToUtf8(remarkEdit_ ? remarkEdit_->GetText() : L""));
  KelUpdateAddrbookInfoArgs args;
  args.kind = addMode_ ? kNimbraEditAdd : kNimbraEditUpdate;
  args.contacts.push_back(std::move(contact));
  kel::PostMemberCall(2, CNimbracardsBiz::Instance(), &CNimbracardsBiz::SubmitContactEdit,
                      std::move(args));
  // The form closes as soon as the edit is queued, without waiting for the server's answer. The
  // contact was moved into the queued call, so emptying the fields cannot change it.
  ShowListOrDownload();
  ResetForm();
}

void CNimbracardsPanel::OnCloseForm() {
  // Closing drops what was typed: nothing is sent, and ResetForm forgets the contact being edited.
  ShowListOrDownload();
  ResetForm();
  NimbraSendStatistics(kNimbraStatCloseForm);
}
