// CSynNbAddrbookDlg: the dialog in which the user chooses how to synchronise the phone's
// address book with the PC (import, download, upload), with a three-page help.
//
// Threads: UI thread (queue 1) only.
// Ownership: the panel allocates it and calls Show; from then on the dialog owns itself
// until the panel's handler of the callback destroys it (CKelDialogV2::DestroyDialog).
// A dialog whose Show failed is deleted by its maker. The panel pointer is only carried
// back to the callback. Control pointers are the UI kernel's, borrowed while the
// window lives.
#pragma once

#include "keluibase/KelDialog.h"

class CNimbracardsPanel;
class CSynNbAddrbookDlg;

// Choices the callback reports.
constexpr int kNimbraSyncNone = 0;
constexpr int kNimbraSyncImport = 1;
constexpr int kNimbraSyncDownload = 2;
constexpr int kNimbraSyncUpload = 3;

using NimbraSyncDialogCallback = void (*)(CSynNbAddrbookDlg* dialog,
                                          CNimbracardsPanel* panel,
                                          int choice);

class CSynNbAddrbookDlg : public CKelDialogV2 {
 public:
  CSynNbAddrbookDlg(NimbraSyncDialogCallback callback, CNimbracardsPanel* panel);
  // Enables the owner window again.
  ~CSynNbAddrbookDlg() override;

  LRESULT OnUINotify(UI::UIMSG* msg) override;
  bool OnInitSkin() override;
  void OnFirstShow() override;
  int IsTopMostOfOwner() override { return 1; }
  // Closing from the system is the main page's close button.
  void OnSystemClose() override;

  // Makes and shows the dialog with `owner` disabled while it lives. False when it
  // cannot be made (the owner is left as it was).
  bool Show(HWND owner);
  int Choice() const { return choice_; }

 private:
  // Reports a choice once; later clicks while the panel's handler is on its way are
  // ignored, so the dialog is destroyed once.
  void Report(int choice);
  void ShowPage(UI::IObject* page);
  void Choose(int choice);

  NimbraSyncDialogCallback callback_;
  CNimbracardsPanel* panel_;
  int choice_ = kNimbraSyncNone;
  HWND owner_ = nullptr;
  bool reported_ = false;
  UI::IObject* mainPage_ = nullptr;
  UI::IObject* mainClose_ = nullptr;
  UI::IObject* radioImport_ = nullptr;
  UI::IObject* radioDownload_ = nullptr;
  UI::IObject* radioUpload_ = nullptr;
  UI::IObject* helperButton_ = nullptr;
  UI::IObject* beginButton_ = nullptr;
  UI::IObject* cancelButton_ = nullptr;
  UI::IObject* helpPage_ = nullptr;
  UI::IObject* helpClose_ = nullptr;
  UI::IObject* pages_[3] = {};
  UI::IObject* pageCancel_[3] = {};
};
