// CNimbracardsBiz: construction, the command sink, the start rule, the contact map,
// lookups, search, change notices and sign-out.
#include "cloudbook/NimbracardsBiz.h"

const wchar_t kNimbraLogTag[] = L"[Nimbra通讯录]--";

CNimbracardsBiz* CNimbracardsBiz::Instance() {
  static CNimbracardsBiz instance;
  return &instance;
}

CNimbracardsBiz::CNimbracardsBiz() = default;
CNimbracardsBiz::~CNimbracardsBiz() = default;

bool CNimbracardsBiz::OnCommandObjExecute(kel::KelCommandObjectV2* command) {
  return false;
}

IKelFramework* CNimbracardsBiz::Framework() {
  return nullptr;
}

bool CNimbracardsBiz::HasContact(std::string key) {
  return false;
}

bool CNimbracardsBiz::GetContact(NimbraAddrbookInfo* out, std::string key) {
  return false;
}

bool CNimbracardsBiz::GetRangeContacts(std::map<std::string, NimbraAddrbookInfo>* out) {
  return false;
}

bool CNimbracardsBiz::SearchContacts(CStringW text, std::vector<NimbraMatchInfo>* out) {
  return false;
}

void CNimbracardsBiz::AddContact(std::string name, std::string mobile) {}

void CNimbracardsBiz::InitAddrbookData() {}

void CNimbracardsBiz::ClearAddrbookList() {}

bool CNimbracardsBiz::LoadAddrbookListFromServer(const char* text) {
  return false;
}

int CNimbracardsBiz::UpdateContacts(const KelUpdateAddrbookInfoArgs& change) {
  return 0;
}

bool CNimbracardsBiz::FindContactById(std::string contactId, NimbraAddrbookInfo* out) {
  return false;
}

std::vector<NimbraAddrbookInfo>* CNimbracardsBiz::ToContactVector(
    const std::vector<NimbraAddrbookInfo>& contacts) {
  return nullptr;
}

std::string CNimbracardsBiz::GetAddrbookVersion() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return version_;
}

void CNimbracardsBiz::SetAddrbookVersion(std::string version) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  version_ = std::move(version);
}

bool CNimbracardsBiz::PromptOnRefresh() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return promptOnRefresh_;
}

void CNimbracardsBiz::SetPromptOnRefresh(bool prompt) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  promptOnRefresh_ = prompt;
}

bool CNimbracardsBiz::NotifyHostOfChange(int kind,
                                         const std::vector<NimbraAddrbookInfo>& contacts,
                                         const std::vector<std::string>& ids) {
  return false;
}

bool CNimbracardsBiz::PostHostMessage(int module,
                                      int message,
                                      const void* payload,
                                      int size,
                                      const void* extra,
                                      int extraSize) {
  return false;
}

IKelConfigData* CNimbracardsBiz::GetConfigData(IKelFramework* framework) {
  return nullptr;
}

IKelOwnerInfoFriendListData* CNimbracardsBiz::GetOwnerData(IKelFramework* framework) {
  return nullptr;
}

void CNimbracardsBiz::ClearAccountState() {}

size_t CNimbracardsBiz::ContactCount() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return contacts_.size();
}
