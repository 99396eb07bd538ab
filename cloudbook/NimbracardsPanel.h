// CNimbracardsPanel: the address book's page in the contacts tab: the contact list
// grouped by initial with the sync and add buttons, the download panel shown while the
// PC has no copy yet, and the form that adds or edits one contact.
//
// Threads: UI thread (queue 1) only. It reaches CNimbracardsBiz only by posting to
// queue 2, with copies of what it hands over.
// Ownership: CNimbracardsUI owns the panel (made by CreatePanel, deleted after Unload).
// The layout's objects are the UI kernel's, borrowed while the root is loaded. The
// panel owns the edited contact. The synchronisation dialog it opens owns itself until
// the panel's OnSyncDlgCallback destroys it. The vectors handed in are borrowed for
// the call.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "basekit/KelString.h"
#include "cloudbook/public/NimbraAddrbook.h"
#include "uikernel/UIObject.h"

class CSynNbAddrbookDlg;
namespace UI {
class IButton;
class IEdit;
class ILabel;
class IRcsAddressBookList;
class ICirclePortraitButton;
}  // namespace UI

// Statistics events of the panel and the dialog.
constexpr int kNimbraStatAddContact = 0x02030016;
constexpr int kNimbraStatSyncButton = 0x02030021;
constexpr int kNimbraStatImportBegin = 0x02030022;
constexpr int kNimbraStatDownloadBegin = 0x02030023;
constexpr int kNimbraStatUploadBegin = 0x02030024;
constexpr int kNimbraStatDialogCancel = 0x02030025;
constexpr int kNimbraStatDialogClose = 0x02030026;
constexpr int kNimbraStatSyncStarted = 0x02030027;
constexpr int kNimbraStatSyncRefused = 0x02030028;
constexpr int kNimbraStatSave = 0x02030029;
constexpr int kNimbraStatCloseForm = 0x0203002A;

// Commands of the host's recent-contact router (type 104) the panel executes.
constexpr int kNimbraRouterType = 104;
constexpr int kNimbraRouterContextMenu = 237;
constexpr int kNimbraRouterMaySync = 238;
constexpr int kNimbraRouterNameMissing = 239;

// List notifications the panel acts on.
constexpr unsigned kNimbraListContextRequest = 0x08C6B9E1;
constexpr unsigned kNimbraListOpenRequest = 0x08D49DB7;

// The record of the host's chat request (106, 101).
struct NimbraOpenChatRecord {
  char reserved[65];
  char uri[129];  // NUL-terminated, at most 128 characters
  char reserved2[65];
  uint8_t flag;  // 1
};
static_assert(sizeof(NimbraOpenChatRecord) == 260, "the host reads a 260-byte record");
static_assert(offsetof(NimbraOpenChatRecord, uri) == 65, "the address at offset 65");
static_assert(offsetof(NimbraOpenChatRecord, flag) == 259, "the flag is the last byte");

// Statistics event `code` to the "Metricbox" UI publisher (nothing without one).
void NimbraSendStatistics(int code);

class CNimbracardsPanel : public UI::IMessage {
 public:
  CNimbracardsPanel();
  ~CNimbracardsPanel() override;
  CNimbracardsPanel(const CNimbracardsPanel&) = delete;
  CNimbracardsPanel& operator=(const CNimbracardsPanel&) = delete;

  // Loads "NimbracardsPanel" under `parent` with the panel as the message sink; the
  // root, or null when it cannot be loaded.
  UI::IObject* Load(UI::IObject* parent);
  void Unload();
  UI::IObject* Root() const { return root_; }

  // The UI kernel's notifications (message 2304): 0 when handled, 1 otherwise.
  LRESULT ProcessUIMessage(UI::UIMSG* msg, int mapId) override;
  int OnNotify(UI::UIMSG* msg);

  // ---- Called by CNimbracardsUI ----
  // Lists contacts under their initials (a contact without a number is skipped), then
  // sorts. `kind` is the change kind the biz reported; every kind is listed alike.
  void AddContacts(const std::vector<NimbraAddrbookInfo>& contacts, int kind);
  void RemoveContacts(const std::vector<std::string>& ids);
  void ClearList();
  // The download and sync buttons and the download label.
  void ShowSyncState(bool enable, const kel::KelString& text);
  void EnableSync(bool enable);
  // The biz's answer to EditSelectedContact: the contact in the form, edit mode.
  void ShowContact(const NimbraAddrbookInfo& contact);
  void ShowListOrDownload();
  void DeleteSelectedContacts();
  void EditSelectedContact();
  // The form in add mode with one phone (a blank when `mobile` is empty) and the name.
  void OpenForm(const std::string& mobile, const std::string& name);

  // The dialog's choice, posted to queue 1 by SyncDialogCallback: destroys the dialog
  // and starts the chosen synchronisation.
  void OnSyncDlgCallback(CSynNbAddrbookDlg* dialog, int choice);
  // The dialog's callback (UI thread): posts OnSyncDlgCallback.
  static void SyncDialogCallback(CSynNbAddrbookDlg* dialog, CNimbracardsPanel* panel, int choice);

  // The synchronisation dialog while it is open (from the sync button to its choice).
  CSynNbAddrbookDlg* SyncDialog() const { return dialog_; }
  // Whether the form is in add mode (else edit mode), and the contact it holds.
  bool IsAddMode() const { return addMode_; }
  const NimbraAddrbookInfo* EditedContact() const { return edited_.get(); }

 private:
  void FindControls();
  UI::IObject* Find(const wchar_t* name);
  void OnListNotify(UI::UIMSG* msg);
  void OnSyncButton();
  void OnAddButton();
  void OnApplySync();
  void OnSave();
  void OnCloseForm();
  void OpenChat(const std::string& number);
  void ResetForm();
  void FillForm();
  void ShowForm();
  void SetButton(UI::IButton* button, bool enable);

  UI::IObject* root_ = nullptr;
  UI::IObject* listArea_ = nullptr;
  UI::IRcsAddressBookList* list_ = nullptr;
  UI::IButton* syncButton_ = nullptr;
  UI::IButton* addButton_ = nullptr;
  UI::IObject* downloadPanel_ = nullptr;
  UI::ILabel* downloadLabel_ = nullptr;
  UI::IButton* downloadButton_ = nullptr;
  bool listPublished_ = false;
  bool addMode_ = false;
  UI::IObject* form_ = nullptr;
  UI::IObject* formScroller_ = nullptr;
  UI::ICirclePortraitButton* portrait_ = nullptr;
  UI::IEdit* nameEdit_ = nullptr;
  UI::IEdit* phoneEdit_ = nullptr;
  UI::IObject* phoneError_ = nullptr;
  UI::IEdit* workPhoneEdit_ = nullptr;
  UI::IEdit* homePhoneEdit_ = nullptr;
  UI::IEdit* companyEdit_ = nullptr;
  UI::IEdit* positionEdit_ = nullptr;
  UI::IEdit* addressEdit_ = nullptr;
  UI::IEdit* remarkEdit_ = nullptr;
  UI::IButton* saveButton_ = nullptr;
  UI::IButton* closeButton_ = nullptr;
  std::unique_ptr<NimbraAddrbookInfo> edited_;
  CSynNbAddrbookDlg* dialog_ = nullptr;
};
