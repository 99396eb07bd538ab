// CAgorixReportDlg: the modeless dialog that reports (complains about) a public
// account: the user ticks reasons, may write a description and confirms; the report is
// posted to the account platform ("complainpublic") and the dialog closes without
// waiting for the answer.
//
// Threads: UI thread (queue 1) only; the report crosses to queue 2 as a copied record.
// Ownership: Open makes the dialog on the heap; a shown dialog owns itself and is
// deleted when it closes (submit, cancel, close, Escape or the system close request).
// Several may be open at once. Its controls are the UI kernel's, borrowed while the
// window lives.
#pragma once

#include <string>
#include <vector>

#include "mainwindow/kelwindow/CKelWindow.h"
#include "pubaccount/biz/AgorixRecords.h"

class CAgorixReportDlg : public CKelWindow {
 public:
  // Reasons (check box, text appended when ticked), in the order they are joined.
  struct Reason {
    const wchar_t* control;
    const wchar_t* text;
  };
  static const Reason kReasons[5];

  explicit CAgorixReportDlg(const std::wstring& accountId);
  ~CAgorixReportDlg() override;

  // Makes and shows a dialog for the account (layout "Agorix.Report.Dlg", title "举报",
  // a top-level popup centred on the monitor). Null, with nothing left behind, when
  // the window cannot be made; else the dialog, which owns itself.
  static CAgorixReportDlg* Open(const std::wstring& accountId);

  LRESULT OnUiNotify(WPARAM wParam, LPARAM lParam) override;

  // The report as the dialog's controls give it now: the account id, reasons joined in
  // table order without the leading comma, the description trimmed of white space.
  agorix::TReportAgorixData BuildReport();
  // Posts a copy of the report to the biz and closes the dialog.
  void Submit();

  const std::wstring& accountId() const { return accountId_; }
  // The dialogs alive now (made and not yet deleted), oldest first. UI thread.
  static std::vector<CAgorixReportDlg*> OpenDialogs();

 private:
  void FindControls();

  UI::IObject* minButton_ = nullptr;
  UI::IObject* closeButton_ = nullptr;
  UI::IObject* nameLabel_ = nullptr;
  UI::IObject* reasonBoxes_[5] = {};
  UI::IObject* description_ = nullptr;
  UI::IObject* okButton_ = nullptr;
  UI::IObject* cancelButton_ = nullptr;
  std::wstring accountId_;
};
