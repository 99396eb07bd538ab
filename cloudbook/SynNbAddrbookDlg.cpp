// The synchronisation dialog (SynNbAddrbookDlg.h).
#include "cloudbook/SynNbAddrbookDlg.h"

#include "cloudbook/NimbracardsPanel.h"
#include "toolkit/UsageCount.h"
#include "widgetry/Button.h"

namespace {

// Lets the user pick one of three synchronisations and hands the choice to the panel's callback. A
// radio button stores the choice and enables the begin button; begin, cancel and close all end in
// Report, which calls back at most once. Three help pages take the main page's place on request.
// The owner window is disabled from Show until the destructor, and the panel destroys the dialog
// after the report.
constexpr wchar_t kMainTitle[] = L"同步云端通讯录";
constexpr wchar_t kHelpTitle[] = L"如何在 PC 端导入手机通讯录";

void EnableButton(UI::IObject* object, bool enable) {
  if (auto* button = UI::QueryUIInterface<UI::IButton>(object))
    button->SetEnable(enable);
}

}  // namespace

CSynNbAddrbookDlg::CSynNbAddrbookDlg(NimbraSyncDialogCallback callback, CNimbracardsPanel* panel)
    : callback_(callback), panel_(panel) {}

CSynNbAddrbookDlg::~CSynNbAddrbookDlg() {
  if (owner_)
    EnableWindow(owner_, TRUE);
}

bool CSynNbAddrbookDlg::Show(HWND owner) {
  if (!InitializeDialog(L"", nullptr))
    return false;
  // Set only once the dialog is initialised, so after a failed Show the destructor leaves the
  // owner's enabled state alone.
  owner_ = owner;
  if (owner_)
    EnableWindow(owner_, FALSE);
  ShowDialog(SW_SHOW);
  return true;
}

bool CSynNbAddrbookDlg::OnInitSkin() {
  if (!LoadDlgSkin(L"MsgBox_SyncPCAddressWithNbtxl"))
    return false;
  mainPage_ = GetUICtrl(nullptr, L"Panel_Main");
  if (mainPage_) {
    // Both pages have a `btn_close`, and several panels a `Button_Cancle`, so each lookup starts
    // from its own page.
    mainClose_ = GetUICtrl(mainPage_, L"btn_close");
    radioImport_ = GetUICtrl(mainPage_, L"Radio_Import");
    radioDownload_ = GetUICtrl(mainPage_, L"Radio_Download");
    radioUpload_ = GetUICtrl(mainPage_, L"Radio_Upload");
    helperButton_ = GetUICtrl(mainPage_, L"Button_Helper");
    beginButton_ = GetUICtrl(mainPage_, L"Button_Begin");
    cancelButton_ = GetUICtrl(mainPage_, L"Button_Cancle");
  }
  helpPage_ = GetUICtrl(nullptr, L"Panel_Helper");
  if (helpPage_) {
    helpClose_ = GetUICtrl(helpPage_, L"btn_close");
    const wchar_t* names[3] = {L"Panel_1", L"Panel_2", L"Panel_3"};
    for (int i = 0; i < 3; ++i) {
      pages_[i] = GetUICtrl(helpPage_, names[i]);
      pageCancel_[i] = pages_[i] ? GetUICtrl(pages_[i], L"Button_Cancle") : nullptr;
    }
  }
  return true;
}

void CSynNbAddrbookDlg::OnFirstShow() {
  ShowPage(mainPage_);
  EnableButton(beginButton_, false);
  SetTitle(kMainTitle);
}

void CSynNbAddrbookDlg::ShowPage(UI::IObject* page) {
  // The main page and the help (with one of its pages) replace each other.
  const bool help = page && page != mainPage_;
  if (mainPage_)
    mainPage_->SetVisible(!help, true);
  if (helpPage_)
    helpPage_->SetVisible(help, true);
  // Showing pages_[1] hides pages_[0] and pages_[2]; mainPage_ matches none of them, so all three
  // are hidden.
  for (UI::IObject* helpPage : pages_) {
    if (helpPage)
      helpPage->SetVisible(helpPage == page, true);
  }
}

void CSynNbAddrbookDlg::Choose(int choice) {
  choice_ = choice;
  EnableButton(beginButton_, true);
}

void CSynNbAddrbookDlg::Report(int choice) {
  if (reported_)
    return;
  // Set before the callback, so a nested or later close cannot report a second time.
  reported_ = true;
  if (callback_)
    callback_(this, panel_, choice);
}

void CSynNbAddrbookDlg::OnSystemClose() {
  Report(choice_);
}

LRESULT CSynNbAddrbookDlg::OnUINotify(UI::UIMSG* msg) {
  if (!msg || msg->message != UI::UI_MSG_NOTIFY || msg->code != 0 || !msg->sender)
    return CKelDialogV2::OnUINotify(msg);
  if (reported_)
    return 0;  // the choice is made; the panel destroys the dialog
  auto is = [msg](UI::IObject* control) {
    // The cast gives both sides the same base type; a control missing from the skin is null and
    // matches nothing.
    return control && msg->sender == static_cast<UI::IMessage*>(control);
  };
  if (is(mainClose_)) {
    Report(choice_);
    NimbraSendStatistics(kNimbraStatDialogClose);
  } else if (is(helperButton_)) {
    ShowPage(pages_[0]);
    SetTitle(kHelpTitle);
  } else if (is(beginButton_)) {
    // choice_ can still be read below because the panel's callback only posts its work; one that
    // destroyed the dialog at once would break this.
    Report(choice_);
    if (choice_ == kNimbraSyncImport) {
      NimbraSendStatistics(kNimbraStatImportBegin);
      SendUsageCount("import_contacts_start_syncing");
    } else if (choice_ == kNimbraSyncDownload) {
      NimbraSendStatistics(kNimbraStatDownloadBegin);
      SendUsageCount("download_address_book_start_syncing");
    } else if (choice_ == kNimbraSyncUpload) {
      NimbraSendStatistics(kNimbraStatUploadBegin);
      SendUsageCount("upload_contacts_sync");
    }
  } else if (is(cancelButton_)) {
    // Drops a radio choice made earlier: upload picked, then cancel, reports kNimbraSyncNone.
    choice_ = kNimbraSyncNone;
    Report(kNimbraSyncNone);
    NimbraSendStatistics(kNimbraStatDialogCancel);
  } else if (is(radioImport_)) {
    Choose(kNimbraSyncImport);
  } else if (is(radioDownload_)) {
    Choose(kNimbraSyncDownload);
  } else if (is(radioUpload_)) {
    Choose(kNimbraSyncUpload);
  } else if (is(helpClose_)) {
    Report(choice_);
  } else if (is(pageCancel_[0])) {
    // On the help pages this button moves on: page 0 to 1, 1 to 2, and 2 back to the main page.
    ShowPage(pages_[1]);
  } else if (is(pageCancel_[1])) {
    ShowPage(pages_[2]);
  } else if (is(pageCancel_[2])) {
    ShowPage(mainPage_);
    SetTitle(kMainTitle);
  } else {
    return CKelDialogV2::OnUINotify(msg);
  }
  return 0;
}
