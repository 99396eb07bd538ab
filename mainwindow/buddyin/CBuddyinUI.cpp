#include "CBuddyinUI.h"

#include <cstdlib>
#include <memory>

#include "CBuddyinBiz.h"
#include "CBuddyinDlg.h"
#include "CBuddyinPanel.h"
#include "framework/IKelFramework.h"
#include "framework/IKelUIComponentManager.h"
#include "mainwindow/public/IRolodeskUI.h"
#include "toolkit/HostPublishers.h"
#include "toolkit/KelFunctionalRunnable.h"
#include "toolkit/TextConv.h"
#include "widgetry/RcsBuddyinList.h"
#include "win32/WinUser.h"

namespace buddyin {

namespace {

IKelUIComponentManager* HostComponents() {
  kel::KelFrameworkV2* v2 = kel::globalFrameworkV2();
  IKelFramework* v1 = v2 ? v2->GetFrameworkV1() : nullptr;
  return v1 ? v1->GetUIComponentManager() : nullptr;
}

}  // namespace

// ---- the contacts tab's sub-plug-in

int RolodeskBuddyinPlugin::GetId() {
  return kRolodeskIdBuddyin;
}

const wchar_t* RolodeskBuddyinPlugin::GetName() {
  return L"新的好友";
}

const wchar_t* RolodeskBuddyinPlugin::GetIconName() {
  return L"rolodesk_icon_buddyin";
}

UI::IObject* RolodeskBuddyinPlugin::CreatePanel(UI::IObject* parent) {
  return ui_->CreatePanel(parent);
}

void RolodeskBuddyinPlugin::DestroyPanel() {
  ui_->DestroyPanel();
}

intptr_t RolodeskBuddyinPlugin::Notify(int, intptr_t, intptr_t) {
  if (ui_->Panel())
    ui_->PostMarkAllRead();
  return 0;
}

// ---- the UI publisher

CBuddyinUI* CBuddyinUI::Instance() {
  static CBuddyinUI instance(HostComponents());
  static const bool marked = (instance.singleton_ = true);
  (void)marked;
  return &instance;
}

CBuddyinBiz* CBuddyinUI::Biz() {
  // The library's pair finds its biz publisher on first use, after both exist.
  if (!biz_ && singleton_)
    biz_ = CBuddyinBiz::Instance();
  return biz_;
}

CBuddyinUI::CBuddyinUI(IKelUIComponentManager* components)
    : images_(components ? components->GetImageLoader() : nullptr) {}

CBuddyinUI::~CBuddyinUI() {
  if (dialog_)
    dialog_->ForgetOwner();
  delete panel_;
}

void CBuddyinUI::ShowDialog() {
  if (dialog_) {
    HWND window = dialog_->GetHWND();
    if (IsIconic(window))
      ShowWindow(window, SW_RESTORE);
    SetForegroundWindow(window);
    SetActiveWindow(window);
    return;
  }
  auto* dialog = new CBuddyinDlg(this);
  if (!dialog->Create(L"Buddyin", L"新的朋友", nullptr)) {
    dialog->ForgetOwner();
    delete dialog;
    return;
  }
  dialog_ = dialog;
  dialog->CenterOnMonitor();
  ShowWindow(dialog->GetHWND(), SW_SHOW);
}

void CBuddyinUI::DialogGone(CBuddyinDlg* dialog) {
  if (dialog_ == dialog)
    dialog_ = nullptr;
}

void CBuddyinUI::CloseDialog() {
  if (dialog_)
    dialog_->Close();
}

void CBuddyinUI::AddItems(std::vector<BuddyinData> entries) {
  UI::IRcsBuddyinList* list = panel_ ? panel_->List() : nullptr;
  if (!list)
    return;
  for (const BuddyinData& entry : entries) {
    Gdiplus::Bitmap* image =
        images_ ? images_->Lookup(entry.mobileNo.c_str(), 0, 0, 0, 0) : nullptr;
    if (!image)
      continue;
    const std::wstring name = Utf8StringToWide(entry.name);
    const std::wstring phrase = XmlUnescape(Utf8StringToWide(entry.phrase).c_str());
    UI::RcsBuddyinListItemInfo info;
    info.reserved = 0;
    info.image = image;
    info.name = name.c_str();
    info.phrase = phrase.c_str();
    info.requestTime = entry.requestTime;
    info.actionType = std::atoi(entry.actionType.c_str());
    info.flag = 1;
    list->Add(entry.userID.c_str(), &info);
  }
  list->Sort();
}

void CBuddyinUI::MarkItemAdded(std::string userID) {
  UI::IRcsBuddyinList* list = panel_ ? panel_->List() : nullptr;
  UI::IRcsBuddyinListItem* item = list ? list->Find(userID.c_str()) : nullptr;
  if (item)
    item->SetActionType(1);
}

void CBuddyinUI::RemoveItem(std::string userID) {
  UI::IRcsBuddyinList* list = panel_ ? panel_->List() : nullptr;
  if (list)
    list->Remove(userID.c_str());
}

void CBuddyinUI::SetUnreadCount(int count) {
  UI::IRcsBuddyinList* list = panel_ ? panel_->List() : nullptr;
  if (count > 0 && list && list->IsVisible()) {
    PostMarkAllRead();
    return;
  }
  if (auto* rolodesk = FindUIPublisher<IRolodeskUI>("Rolodesk"))
    rolodesk->SetBuddyinUnreadCount(count);
}

UI::IObject* CBuddyinUI::CreatePanel(UI::IObject* parent) {
  if (panel_)
    return panel_->Root();
  auto panel = std::make_unique<CBuddyinPanel>(this);
  if (!panel->Load(parent))
    return nullptr;
  panel_ = panel.release();
  return panel_->Root();
}

void CBuddyinUI::DestroyPanel() {
  delete panel_;
  panel_ = nullptr;
}

void CBuddyinUI::PostMarkAllRead() {
  if (CBuddyinBiz* biz = Biz())
    kel::PostMemberCall(2, static_cast<IBuddyinBiz*>(biz), &IBuddyinBiz::MarkAllBuddyinRead);
}

}  // namespace buddyin
