// Cmap_CallbackData: the table of the page requests taken and not yet finished.
#include "webpage/jsbridge/public/Pagebridge.h"

#include "mainwindow/json/JsonObject.h"

Cmap_CallbackData* Cmap_CallbackData::get() {
  static Cmap_CallbackData* instance = new Cmap_CallbackData();
  return instance;
}

Cmap_CallbackData::Cmap_CallbackData() = default;
Cmap_CallbackData::~Cmap_CallbackData() = default;

Cmap_CallbackData::Cmap_CallbackData(const Cmap_CallbackData& other) {
  std::lock_guard<std::recursive_mutex> hold(const_cast<Cmap_CallbackData&>(other).lock_);
  table_ = other.table_;
  lastId_ = other.lastId_;
}

Cmap_CallbackData& Cmap_CallbackData::operator=(const Cmap_CallbackData& other) {
  if (this == &other)
    return *this;
  std::scoped_lock hold(lock_, const_cast<Cmap_CallbackData&>(other).lock_);
  table_ = other.table_;
  lastId_ = other.lastId_;
  return *this;
}

unsigned long Cmap_CallbackData::NewJsArgs(const wchar_t* text, UI::ICefCtrl* control) {
  if (!text || !*text)
    return 0xFFFFFFFFul;
  auto record = std::make_shared<CEF_JSTONATIVE_V2>();
  record->control = control;
  return AddJsCallback(record);
}

unsigned long Cmap_CallbackData::AddJsCallback(std::shared_ptr<CEF_JSTONATIVE_V2> record) {
  if (!record)
    return 0;
  std::lock_guard<std::recursive_mutex> hold(lock_);
  unsigned long id = ++lastId_;
  table_[id] = std::move(record);
  return id;
}

std::shared_ptr<CEF_JSTONATIVE_V2> Cmap_CallbackData::GetJsData(unsigned long id) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  auto it = table_.find(id);
  return it == table_.end() ? nullptr : it->second;
}

void Cmap_CallbackData::DelJsCallback(unsigned long id) {
  std::shared_ptr<CEF_JSTONATIVE_V2> last;
  std::lock_guard<std::recursive_mutex> hold(lock_);
  table_.erase(id);
}

void Cmap_CallbackData::DelJsCallbacksOf(const void* owner) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  for (auto it = table_.begin(); it != table_.end();)
    it = it->second->owner == owner ? table_.erase(it) : std::next(it);
}

void Cmap_CallbackData::RunCallback(unsigned long id, std::wstring answer) {
  DelJsCallback(id);
}

void Cmap_CallbackData::RunCallback_Biz(unsigned long id, std::string answer) {}

void Cmap_CallbackData::RunCallback_Biz(unsigned long id, std::wstring answer) {}

bool Cmap_CallbackData::ModifyHeaderCallBack_static(CefRefPtr<CefRequest> request) {
  return false;
}

bool Cmap_CallbackData::ModifyHeaderCallBack(CefRefPtr<CefRequest> request) {
  return false;
}

void Cmap_CallbackData::AddPubHeader(CefRefPtr<CefRequest> request) {}

void Cmap_CallbackData::ReplaceString(std::wstring& text, std::wstring from, std::wstring to) {}
