#include "pubaccount/ui/CPubChatContentPlugin.h"

#include "basekit/Logger.h"
#include "mainwindow/public/ContentPluginManager.h"
#include "pubaccount/ui/AgorixUI.h"
#include "pubaccount/ui/AgorixUiSupport.h"
#include "pubaccount/ui/CAgorixRecentChatPanel.h"

namespace {

constexpr wchar_t kClassName[] = L"CPubChatContentPlugin";

}  // namespace

CPubChatContentPlugin::CPubChatContentPlugin(IListItemBase* item) : item_(item) {
  KEL_LOG(kel::kLogTrace).Format(L"[插件管理]--当前构造类为：%s", kClassName);
}

CPubChatContentPlugin::~CPubChatContentPlugin() {
  // The publisher remembers the latest chat page without owning it.
  AgorixUI::Instance().ForgetChatPage(this);
  panel_.reset();
  KEL_LOG(kel::kLogTrace).Format(L"【插件管理】--当前析构类为：%s", kClassName);
}

int CPubChatContentPlugin::AddRef() {
  return ++refCount_;
}

int CPubChatContentPlugin::Release() {
  if (--refCount_ == 0) {
    delete this;
    return 0;
  }
  return refCount_;
}

int CPubChatContentPlugin::GetPluginKind() {
  return 0;
}

intptr_t CPubChatContentPlugin::Notify(int msg, intptr_t, intptr_t) {
  return msg == kel::kNotifyChatPageActivating ? reinterpret_cast<intptr_t>(item_) : 0;
}

int CPubChatContentPlugin::GetId() {
  return 0;
}

void CPubChatContentPlugin::SetId(int) {}

const wchar_t* CPubChatContentPlugin::GetKey() {
  return L"";
}

const wchar_t* CPubChatContentPlugin::GetTitle() {
  return L"";
}

int CPubChatContentPlugin::GetContentType() {
  return kel::kContentTypeDirectUi;
}

int CPubChatContentPlugin::GetPlacement() {
  return kel::kPlacementChat;
}

kel::IMainLeftSidePlugin* CPubChatContentPlugin::GetLeftSidePlugin() {
  return nullptr;
}

void CPubChatContentPlugin::UnInitialize() {
  if (!panel_)
    return;
  panel_->CloseChat();
  panel_->UnloadWindow();
  panel_.reset();
}

void CPubChatContentPlugin::OnActivate() {}

void CPubChatContentPlugin::OnDeactivate() {}

UI::IObject* CPubChatContentPlugin::CreateContent(UI::IObject* parent) {
  if (!parent)
    return nullptr;
  if (!panel_) {
    panel_ = std::make_unique<CAgorixRecentChatPanel>();
    panel_->Load(parent, accountId_);
    panel_->Bind(item_, accountId_, accountType_);
  }
  return panel_->Root();
}

void CPubChatContentPlugin::OnListItemDestroy(IListItemBase*) {
  Close();
  UnInitialize();
  delete this;
}

void CPubChatContentPlugin::Activate() {
  if (kel::IMainContentPluginManager* manager = agorix::ContentManager())
    manager->ActivatePlugin(this);
  if (panel_)
    panel_->EmbedChatView();
}

// The downcast is not checked against the manager's type information, which lives in the
// platform's library, not in this plug-in.
__attribute__((no_sanitize("vptr"))) void CPubChatContentPlugin::Close() {
  kel::IMainContentPluginManager* manager = agorix::ContentManager();
  if (!manager)
    return;
  manager->ClosePlugin(this);
  // The manager behind the interface is always the platform's class (see its header).
  static_cast<sidedock::ContentPluginManager*>(manager)->RemovePlugin(this);
}

void CPubChatContentPlugin::SetAccount(const std::string& accountId,
                                       const std::string& accountType) {
  accountId_ = accountId;
  accountType_ = accountType;
}
