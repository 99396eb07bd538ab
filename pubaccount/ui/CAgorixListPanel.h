// CAgorixListPanel: the page the contacts tab shows for its "公众号" item: the list of
// followed public accounts ("RcsAgorixList"), the search page for new accounts (a
// browser control), the account-details page (AgorixDetailsPage, list flavour) and a
// chat area. It also shows the plug-in's modal message boxes through the host's
// message-box library ("UI\Default\Alertwin.dll" beside the program).
//
// Threads: UI thread (queue 1) only. Work for the account platform is posted to queue
// 2 (agorix::PostToBiz) with copies of the ids it needs.
// Ownership: AgorixUI owns the panel (made on first use, deleted after UnloadWindow by
// the contacts tab's DestroyPanel). The layout's objects are the UI kernel's, borrowed
// while the root is loaded. The account entries are the host's (host data 102), kept
// as pointers while the host runs; the panel owns its details page, the report dialogs
// it opens own themselves, and the message-box library stays loaded once loaded.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pubaccount/ui/AgorixDetailsPage.h"
#include "uikernel/UIObject.h"
#include "win32/WinUser.h"

class IKelFriendInfo;  // data/KelData.h
namespace UI {
class IRcsAgorixList;
}

// The message-box library and its export.
constexpr const wchar_t* kAgorixAlertwinPath = L"UI\\Default\\Alertwin.dll";
constexpr const char* kAgorixAlertwinExport = "ShowModalMessageBox";
// The message-box request: 1654 bytes, little-endian, packed.
constexpr size_t kAgorixMessageBoxRecordSize = 1654;
// The answer to a report (shown by AgorixUI's report-answered callback).
constexpr const char* kAgorixReportOkTitle = "提示";
constexpr const char* kAgorixReportOkText = "你的举报已经成功提交，我们审核后会进行相关处理。";
constexpr const char* kAgorixReportFailedText = "举报提交失败，请稍后再试。";
// The path of the search page after the search host (it begins with two slashes).
constexpr const char* kAgorixSearchPath = "//Pc/PcshowV2/search";

// The message-box request as bytes: owner window (32 bits), title and text (UTF-8,
// cut to fit with their terminating zero, never inside a character), the fixed words.
std::vector<uint8_t> BuildAgorixMessageBoxRecord(uint32_t owner,
                                                 const std::string& title,
                                                 const std::string& text);
// The search page's address for a configured search host: "https://" before a host
// without a scheme; a host given with "http://" or "https://" keeps it. Empty for an
// empty host.
std::string AgorixSearchUrl(const std::string& searchHost);

class CAgorixListPanel : public UI::IMessage {
 public:
  CAgorixListPanel();
  ~CAgorixListPanel() override;
  CAgorixListPanel(const CAgorixListPanel&) = delete;
  CAgorixListPanel& operator=(const CAgorixListPanel&) = delete;

  // Loads "AgorixDlg" under `parent` with the panel as the message receiver (or looks
  // the controls up again when loaded), then lists the stored accounts. A null parent
  // answers the current root. Answers the root (null when the layout did not load; the
  // next call tries again).
  UI::IObject* Load(UI::IObject* parent);
  // Unloads the layout (UnloadVirtualChildWnd); the panel can be loaded again.
  void UnloadWindow();
  UI::IObject* Root() const { return root_; }

  // The account list was loaded: keeps a copy of the entries, then lists them.
  void OnSavePubListsByVector(const std::vector<IKelFriendInfo*>& items);
  // Adds the entries whose user id is not listed yet, sorts and sets the title.
  void OnLoadAgorixLists();
  // The platform removed an account (any id form: compared normalised). Removes the
  // entry and its item; without an entry for it, asks for the whole list again.
  void RemoveAccount(const std::string& accountId);
  // A modal message box through the message-box library; answers its answer, or 0 when
  // the library or its export is missing (logged, no box).
  int ShowMessageBox(const std::string& title, const std::string& text);

  // The UI kernel's notifications (message 2304).
  LRESULT ProcessUIMessage(UI::UIMSG* msg, int mapId) override;

  AgorixDetailsPage& Details() { return details_; }
  const std::vector<IKelFriendInfo*>& Entries() const { return entries_; }

 private:
  void FindControls();
  UI::IObject* Find(const wchar_t* name);
  void ShowOnly(UI::IObject* page);
  void CloseChat();
  void StartSearch();
  void OpenReportDialog();

  UI::IObject* root_ = nullptr;
  UI::IObject* parent_ = nullptr;
  UI::IObject* mainPanel_ = nullptr;
  UI::IObject* panelInfo_ = nullptr;
  UI::IObject* panelChat_ = nullptr;
  UI::IObject* searchPage_ = nullptr;
  UI::IObject* title_ = nullptr;
  UI::IRcsAgorixList* list_ = nullptr;
  UI::IObject* closeButton_ = nullptr;
  UI::IObject* addButton_ = nullptr;
  UI::IObject* chatCloseButton_ = nullptr;
  UI::IObject* showInfoLink_ = nullptr;
  std::vector<IKelFriendInfo*> entries_;
  AgorixDetailsPage details_{AgorixDetailsPage::Flavour::kListPanel};
  HMODULE alertwin_ = nullptr;
};
