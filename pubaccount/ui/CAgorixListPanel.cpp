// The public accounts' page of the contacts tab.
#include "pubaccount/ui/CAgorixListPanel.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "basekit/Logger.h"
#include "cef/CefRequest.h"
#include "data/KelData.h"
#include "framework/IKelUIComponentManager.h"
#include "hostlibs/Alertwin.h"
#include "pubaccount/biz/AgorixAccountRequests.h"
#include "pubaccount/biz/AgorixBiz.h"
#include "pubaccount/ui/AgorixPanelHost.h"
#include "pubaccount/ui/AgorixUI.h"
#include "pubaccount/ui/AgorixUiSupport.h"
#include "pubaccount/ui/CAgorixReportDlg.h"
#include "pubaccount/util/AgorixUtil.h"
#include "toolkit/LogonHeaderRule.h"
#include "toolkit/TextConv.h"
#include "toolkit/UrlForLog.h"
#include "uikernel/UIApplication.h"
#include "webpage/browserctl/public/ICefCtrl.h"
#include "widgetry/Button.h"
#include "widgetry/CheckButton.h"
#include "widgetry/ListCtrl.h"
#include "widgetry/RcsAgorixList.h"
#include "win32/WinModule.h"

namespace {

UI::IUIApplication* UiApplication() {
  // GetModuleHandleW finds the kernel only if the process has already loaded it and adds no
  // reference, so there is nothing to free. Load treats null as a layout that did not load.
  HMODULE kernel = GetModuleHandleW(L"KelUiKernel.dll");
  if (!kernel)
    return nullptr;
  auto entry = reinterpret_cast<PFN_GetUIApplication>(GetProcAddress(kernel, "GetUIApplication"));
  return entry ? entry() : nullptr;
}

// Writes the lowest byte first: 0x12345678 becomes 78 56 34 12. Going byte by byte makes it
// independent of the alignment of the offset in the record.
void PutLE32(uint8_t* at, uint32_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
  at[2] = static_cast<uint8_t>(value >> 16);
  at[3] = static_cast<uint8_t>(value >> 24);
}

bool NameIs(UI::IObject* object, const wchar_t* name) {
  // The comparison is exact and case-sensitive, so "btn_close" and "Btn_Close" are different
  // controls. ProcessUIMessage relies on that.
  return object && std::wcscmp(object->GetId(), name) == 0;
}

void Show(UI::IObject* object) {
  if (object)
    object->SetVisible(true, true);
}

// The search page's requests: the logon header goes only where the shared rule lets it.
bool SearchHeaderHook(CefRefPtr<CefRequest> request) {
  if (!request)
    return false;
  const std::string url = request->GetURL().ToString();
  // The rule is checked before the header is read, so a refused address never brings the header
  // into memory here.
  if (!IsLogonHeaderAllowed(url.c_str())) {
    KEL_LOG(kel::kLogWarning)
        .Format(L"【公众】search page request without the logon header: %ls",
                Utf8ToWide(UrlForLog(url.c_str(), true).c_str()).c_str());
    return false;
  }
  char line[kLogonHeaderBufferSize] = {};
  if (!ReadLogonHeader(line))
    return false;
  // The line has the form name:value and is split at the first colon, so further colons stay in
  // the value. Only the spaces in front of the value are dropped: "Name: a:b" gives Name and a:b.
  const char* colon = std::strchr(line, ':');
  if (colon) {
    std::string value(colon + 1);
    const size_t start = value.find_first_not_of(' ');
    value = start == std::string::npos ? std::string() : value.substr(start);
    CefRequest::HeaderMap headers;
    request->GetHeaderMap(headers);
    const CefString name(std::string(static_cast<const char*>(line), colon));
    // The header map can hold several entries of one name, so an entry already there is removed
    // first. Otherwise the request would carry the header twice.
    headers.erase(name);
    headers.emplace(name, CefString(value));
    // SetHeaderMap replaces all headers, which is why the current ones were read into the map
    // first.
    request->SetHeaderMap(headers);
    // The value must be wiped after the map has its copy and before the string releases its
    // storage.
    WipeSecret(&value[0], value.size());
  }
  WipeSecret(line, sizeof line);
  return true;
}

}  // namespace

std::vector<uint8_t> BuildAgorixMessageBoxRecord(uint32_t owner,
                                                 const std::string& title,
                                                 const std::string& text) {
  // The record starts as zeros, so the bytes after a short title or text and the gaps between
  // fields are zero without further writes.
  std::vector<uint8_t> record(kel::kMessageBoxRequestSize, 0);
  PutLE32(&record[0], owner);
  // CopyUtf8Field gets the field's full size and keeps the terminating zero inside it, so a long
  // title cannot run into the next field.
  CopyUtf8Field(reinterpret_cast<char*>(&record[kel::kMessageBoxTitleOffset]),
                kel::kMessageBoxTitleSize, title);
  CopyUtf8Field(reinterpret_cast<char*>(&record[kel::kMessageBoxTextOffset]),
                kel::kMessageBoxTextSize, text);
  // The words from here on lie at fixed offsets that the message-box library reads. Moving one
  // changes the binary format.
  PutLE32(&record[1636], 0);
  PutLE32(&record[kel::kMessageBoxIconOffset], 64);
  PutLE32(&record[1644], 0);
  PutLE32(&record[kel::kMessageBoxButtonsOffset], 1);
  return record;
}

std::string AgorixSearchUrl(const std::string& searchHost) {
  if (searchHost.empty())
    return std::string();
  auto startsWith = [&](const char* scheme) {
    const size_t length = std::strlen(scheme);
    if (searchHost.size() < length)
      return false;
    for (size_t i = 0; i < length; ++i) {
      char c = searchHost[i];
      if (c >= 'A' && c <= 'Z')
        c = static_cast<char>(c - 'A' + 'a');
      if (c != scheme[i])
        return false;
    }
    return true;
  };
  const bool hasScheme = startsWith("http://") || startsWith("https://");
  // The host is used as configured, with its own upper and lower case. The path brings its own
  // leading slashes, so none is added between them.
  return (hasScheme ? std::string() : std::string("https://")) + searchHost + kAgorixSearchPath;
}

CAgorixListPanel::CAgorixListPanel() = default;

// The layout is not unloaded here; UnloadWindow has to run before. FreeLibrary balances the one
// LoadLibraryW that ShowMessageBox keeps in alertwin_.
CAgorixListPanel::~CAgorixListPanel() {
  details_.Detach();
  if (alertwin_)
    FreeLibrary(alertwin_);
}

UI::IObject* CAgorixListPanel::Load(UI::IObject* parent) {
  if (!parent)
    return root_;
  parent_ = parent;
  // With a root already loaded only the control pointers are looked up again and parent_ changes;
  // the layout is not loaded a second time. A failed load leaves root_ null, so the next call
  // tries again.
  if (root_) {
    FindControls();
  } else if (UI::IUIApplication* application = UiApplication()) {
    root_ = application->LoadVirtualChildWnd(parent, L"AgorixDlg", this);
    if (root_)
      FindControls();
  }
  // Entries may have arrived before the layout existed, so they are listed now. Without a list
  // control this does nothing.
  OnLoadAgorixLists();
  return root_;
}

void CAgorixListPanel::UnloadWindow() {
  // The details page works on controls below root_, so it lets go of them before the layout is
  // unloaded.
  details_.Detach();
  if (root_) {
    if (UI::IUIApplication* application = UiApplication())
      application->UnloadVirtualChildWnd(root_);
  }
  // All borrowed pointers are cleared because their objects went with the layout. entries_ stays,
  // so the next Load can fill the new list from it.
  root_ = nullptr;
  mainPanel_ = panelInfo_ = panelChat_ = searchPage_ = title_ = nullptr;
  list_ = nullptr;
  closeButton_ = addButton_ = chatCloseButton_ = showInfoLink_ = nullptr;
}

UI::IObject* CAgorixListPanel::Find(const wchar_t* name) {
  return root_ ? root_->FindDecendantUIObject(name) : nullptr;
}

void CAgorixListPanel::FindControls() {
  mainPanel_ = Find(L"MainPanelAgorix");
  panelInfo_ = Find(L"PanelInfo");
  panelChat_ = Find(L"PanelChat");
  searchPage_ = Find(L"SearchAgorix");
  title_ = Find(L"btn_title");
  list_ = UI::QueryUIInterface<UI::IRcsAgorixList>(Find(L"RcsAgorixList"));
  closeButton_ = Find(L"btn_close");
  addButton_ = Find(L"btn_add_agorix");
  // These two are searched below the chat panel only, so that controls of the same name on other
  // pages are not picked up.
  chatCloseButton_ = panelChat_ ? panelChat_->FindDecendantUIObject(L"Btn_Close") : nullptr;
  showInfoLink_ = panelChat_ ? panelChat_->FindDecendantUIObject(L"Link_ShowPubInfo") : nullptr;
  // Runs after every load, also when root_ is unchanged, so the details page works on the same
  // root as the panel.
  details_.SetRoot(root_);
}

void CAgorixListPanel::OnSavePubListsByVector(const std::vector<IKelFriendInfo*>& items) {
  KEL_LOG(kel::kLogTrace).Format(L"【公众】UI::OnSavePubListsByVector");
  // Only the pointers are copied; the entries still belong to the host. Listing adds to the
  // control and removes nothing, so taking items out is left to RemoveAccount.
  entries_ = items;
  OnLoadAgorixLists();
}

void CAgorixListPanel::OnLoadAgorixLists() {
  KEL_LOG(kel::kLogTrace).Format(L"【公众】UI::OnLoadAgorixLists start");
  if (entries_.empty() || !list_)
    return;
  IKelPortraitCache* cache = agorixpanel::PortraitCache();
  for (IKelFriendInfo* entry : entries_) {
    if (!entry)
      return;
    const char* userId = entry->GetUserId();
    // Skipping ids that are already listed makes repeated calls harmless and drops duplicates in
    // entries_. The name and picture of a listed item are not refreshed.
    if (!userId || list_->Find(userId))
      continue;
    // The item info holds bare pointers into these two strings, so they must stay alive until Add
    // returns.
    const std::wstring name = Utf8ToWide(entry->GetNickname() ? entry->GetNickname() : "");
    const std::wstring intro = Utf8ToWide(entry->GetImpresa() ? entry->GetImpresa() : "");
    IKelPortraitEntry* portrait = cache ? cache->Lookup(userId, nullptr, 2, 0, 0) : nullptr;
    UI::RcsAgorixListItemInfo info;
    info.image = portrait ? portrait->GetBitmap() : nullptr;
    info.name = name.c_str();
    // Every item gets the same key, the largest signed 32-bit value, so this key does not order
    // the accounts among themselves.
    info.sortKey = 0x7FFFFFFF;
    info.intro = intro.c_str();
    list_->Add(userId, &info);
  }
  // Sorted once after all additions rather than after each one.
  list_->Sort();
  // The count comes from the control, not from entries_, which may hold duplicates or entries
  // without an id.
  const int count = list_->GetItemCount();
  if (auto* title = UI::QueryUIInterface<UI::IButton>(title_)) {
    wchar_t text[64] = {};
    std::swprintf(text, 64, L"已关注的公众号(%d)", count);
    title->SetText(text);
  }
  KEL_LOG(kel::kLogTrace).Format(L"【公众】UI::OnLoadAgorixLists end");
}

void CAgorixListPanel::RemoveAccount(const std::string& accountId) {
  if (!list_)
    return;
  // Entries keep the ids the platform's list gave (normalised) while the notification
  // may name an address: both sides are compared in their normalised form.
  const std::string prefix = agorixpanel::NumberPrefix();
  const std::string key = agorix::NormalizePubId(accountId, prefix);
  // An id that normalises to nothing skips the loop, so it matches no entry and leads to the full
  // request below.
  for (auto entry = entries_.begin(); !key.empty() && entry != entries_.end(); ++entry) {
    const char* userId = *entry ? (*entry)->GetUserId() : nullptr;
    if (!userId || agorix::NormalizePubId(userId, prefix) != key)
      continue;
    // The id is copied first because it is still needed after the entry has left entries_.
    const std::string listed = userId;
    entries_.erase(entry);
    // The item is normally keyed by the id as listed. The normalised form is tried only when it
    // differs and the first removal failed; the list is sorted again only if an item went.
    if (list_->Remove(listed.c_str()) || (listed != key && list_->Remove(key.c_str())))
      list_->Sort();
    // The erase made the loop's iterator invalid, so the loop must end here. Only the first
    // matching entry is removed.
    return;
  }
  // Reached when no entry matches: the local list and the platform disagree, so the whole list is
  // fetched.
  agorix::PostToBiz([](AgorixBiz& biz) { biz.RequestAgorixList(); });
}

int CAgorixListPanel::ShowMessageBox(const std::string& title, const std::string& text) {
  // The library is loaded on the first box and kept. After a failed load alertwin_ stays null, so
  // the next box tries again.
  if (!alertwin_) {
    const std::wstring path = agorixpanel::ProgramRelativePath(kel::kAlertwinLibraryPath);
    alertwin_ = path.empty() ? nullptr : LoadLibraryW(path.c_str());
    if (!alertwin_) {
      KEL_LOG(kel::kLogWarning)
          .Format(L"【公众】UI::ShowMessageBox: message-box library not loaded");
      return 0;
    }
  }
  auto show = reinterpret_cast<kel::PFN_ShowModalMessageBox>(
      GetProcAddress(alertwin_, kel::kShowModalMessageBoxExport));
  if (!show) {
    KEL_LOG(kel::kLogWarning).Format(L"【公众】UI::ShowMessageBox: ShowModalMessageBox missing");
    return 0;
  }
  const HWND owner = parent_ ? parent_->GetHWND() : nullptr;
  // Window handles carry only 32 significant bits even in 64-bit programs, so the cut to the
  // record's 32-bit field loses nothing. Without a parent the owner is 0.
  const std::vector<uint8_t> record = BuildAgorixMessageBoxRecord(
      static_cast<uint32_t>(reinterpret_cast<uintptr_t>(owner)), title, text);
  // Preset to 0, the same answer the failure paths give, in case the export writes none.
  int answer = 0;
  show(record.data(), &answer);
  return answer;
}

void CAgorixListPanel::CloseChat() {
  // The close is reported with the account that is current now, before the chat window is taken
  // off its placeholder.
  AgorixUI::Instance().OnChatClosed(
      kel::KelString::FromUTF8(AgorixUI::Instance().GetCurrentAccountId().c_str()));
  if (UI::IWindowHost* placeholder =
          panelChat_ ? panelChat_->FindDecendantOldControl(L"ChatDlgPlaceholder") : nullptr) {
    placeholder->Detach();
  }
  Show(mainPanel_);
}

void CAgorixListPanel::StartSearch() {
  UI::IObject* cefObject = Find(L"Cef");
  Find(L"btn_close_search");
  auto* cef = cefObject ? dynamic_cast<UI::ICefCtrl*>(cefObject) : nullptr;
  if (!cef)
    return;
  // The loading page, failure page, reload button and header hook are all set before LoadUrl, so
  // that they already apply to the first request.
  cef->SetLoaddingPage(Find(L"PanelLoadding"));
  cef->SetFailedPage(Find(L"PanelFailed"));
  cef->SetReloadButton(Find(L"BtnReload"));
  cef->RegModifyHeaderCallback_Pub(&SearchHeaderHook);
  const std::string url = AgorixSearchUrl(agorixpanel::SearchHost());
  // No host is configured. The control stays set up but no address is loaded.
  if (url.empty()) {
    KEL_LOG(kel::kLogWarning).Format(L"【公众】UI::search page: no search host configured");
    return;
  }
  cef->LoadUrl(Utf8ToWide(url.c_str()).c_str());
}

void CAgorixListPanel::OpenReportDialog() {
  const std::string id = AgorixUI::Instance().GetCurrentAccountId();
  CAgorixReportDlg::Open(Utf8ToWide(id.c_str()));
}

LRESULT CAgorixListPanel::ProcessUIMessage(UI::UIMSG* msg, int mapId) {
  if (!msg || msg->message != UI::UI_MSG_NOTIFY)
    return 1;
  auto* sender = dynamic_cast<UI::IObject*>(msg->sender);
  if (!sender)
    return 1;
  // The list's notifications are kept apart from the buttons' because its codes have their own
  // meaning; a code 0 from the list is not taken as a button click.
  const bool isList = list_ && sender == static_cast<UI::IObject*>(list_);
  if (msg->code == 0 && !isList) {
    // Read once per click on the UI thread. The lambdas below capture copies, so a later change of
    // account does not affect work already posted.
    const std::string current = AgorixUI::Instance().GetCurrentAccountId();
    if (NameIs(sender, L"btn_close"))
      Show(panelChat_);
    if (NameIs(sender, L"btn_gotochat")) {
      Show(panelChat_);
    } else if (NameIs(sender, L"btn_Report")) {
      OpenReportDialog();
    } else if (NameIs(sender, L"btn_Attention")) {
      const kel::KelString id = kel::KelString::FromUTF8(current.c_str());
      agorix::PostToBiz([id](AgorixBiz& biz) { biz.AccountRequests().AddSubscribe(id); });
    } else if (NameIs(sender, L"Btn_Close") && sender == chatCloseButton_) {
      // The name alone is not enough: the sender must also be the close button found inside the
      // chat panel.
      CloseChat();
    } else if (NameIs(sender, L"NotRecvPubMsgCheckBox")) {
      auto* box = UI::QueryUIInterface<UI::ICheckButton>(sender);
      // A sender that is not a check button counts as not ticked. The state is read here because
      // the worker must not touch the control.
      const bool ticked = box && box->GetCheck();
      const kel::KelString id = kel::KelString::FromUTF8(current.c_str());
      agorix::PostToBiz(
          [id, ticked](AgorixBiz& biz) { biz.AccountRequests().SetAcceptStatus(id, ticked); });
    } else if (NameIs(sender, L"btn_add_agorix")) {
      Show(searchPage_);
      StartSearch();
    } else if (NameIs(sender, L"btn_close_search")) {
      Show(mainPanel_);
    } else if (NameIs(sender, L"btn_history") || NameIs(sender, L"icon_arrow")) {
      const kel::KelString id = kel::KelString::FromUTF8(current.c_str());
      agorix::PostToBiz([id](AgorixBiz& biz) { biz.AccountRequests().GetPreMessage(id); });
    } else if (NameIs(sender, L"Link_ShowPubInfo")) {
      details_.Show(current);
    }
    return 1;
  }
  if (isList && msg->code == UI::UI_LCN_CLICK) {
    // wParam carries the clicked item as an IListItemBase pointer. It must be cast back to exactly
    // that type before dynamic_cast can check the real one.
    auto* item =
        dynamic_cast<UI::IRcsAgorixListItem*>(reinterpret_cast<UI::IListItemBase*>(msg->wParam));
    if (!item)
      return 0;
    // The id is copied out of the item, since the item may be gone when queue 2 runs the call.
    const std::string id = item->GetBizId();
    agorix::PostToBiz([id](AgorixBiz& biz) { biz.OnAgorixListOpenChatDlg(id); });
    return 1;
  }
  return 1;
}
