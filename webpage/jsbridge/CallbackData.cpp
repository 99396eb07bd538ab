// Cmap_CallbackData: the table of the page requests taken and not yet finished, the
// answer path back to the page, and the request-header hook of public-account pages.
#include <cstring>

#include "basekit/Logger.h"
#include "data/KelData.h"
#include "mainwindow/json/JsonObject.h"
#include "toolkit/KelFunctionalRunnable.h"
#include "toolkit/LogonHeaderRule.h"
#include "toolkit/TextConv.h"
#include "toolkit/UrlForLog.h"
#include "webpage/browserctl/public/ICefCtrl.h"
#include "webpage/jsbridge/AnswerEscape.h"
#include "webpage/jsbridge/PageRequest.h"
#include "webpage/jsbridge/PageUrl.h"
#include "webpage/jsbridge/PublicPage.h"
#include "webpage/jsbridge/business/BusinessHelpers.h"
#include "webpage/jsbridge/public/Pagebridge.h"
#include "win32/WinText.h"

namespace {

constexpr unsigned long kNoRequest = 0xFFFFFFFFul;

// The head of an answer script that lets it go on only in a document of `origin` (as
// PageOrigin gives it): "if(location.origin==="<origin>")". The page cannot change what
// location.origin answers. Empty when the origin holds a character that a JavaScript
// string between double quotes could not take as it is (PageOrigin never gives one).
std::wstring OriginGuard(const std::string& origin) {
  std::wstring guard = L"if(location.origin===\"";
  for (unsigned char c : origin) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == ':' || c == '/' || c == '.' || c == '-' || c == '_' || c == '[' ||
                       c == ']';
    if (!plain)
      return std::wstring();
    guard += static_cast<wchar_t>(c);
  }
  guard += L"\")";
  return guard;
}

}  // namespace

Cmap_CallbackData* Cmap_CallbackData::get() {
  static Cmap_CallbackData instance;
  return &instance;
}

Cmap_CallbackData::Cmap_CallbackData() = default;
Cmap_CallbackData::~Cmap_CallbackData() = default;

Cmap_CallbackData::Cmap_CallbackData(const Cmap_CallbackData& other) {
  auto& source = const_cast<Cmap_CallbackData&>(other);
  std::lock_guard<std::recursive_mutex> hold(source.lock_);
  table_ = source.table_;
  lastId_ = source.lastId_;
}

Cmap_CallbackData& Cmap_CallbackData::operator=(const Cmap_CallbackData& other) {
  if (this == &other)
    return *this;
  auto& source = const_cast<Cmap_CallbackData&>(other);
  std::scoped_lock hold(lock_, source.lock_);
  table_ = source.table_;
  lastId_ = source.lastId_;
  return *this;
}

unsigned long Cmap_CallbackData::NewJsArgs(const wchar_t* text, UI::ICefCtrl* control) {
  if (!text || !*text)
    return kNoRequest;
  return AddJsCallback(MakePageRequest(text, control, ControlUrl(control)));
}

unsigned long Cmap_CallbackData::AddJsCallback(std::shared_ptr<CEF_JSTONATIVE_V2> record) {
  if (!record)
    return 0;
  std::lock_guard<std::recursive_mutex> hold(lock_);
  // Ids are 32-bit values; the last one below "no request" is never passed.
  if (lastId_ >= kNoRequest - 1)
    return 0;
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
  // The record is freed outside the lock when this was its last holder.
  std::shared_ptr<CEF_JSTONATIVE_V2> record;
  std::lock_guard<std::recursive_mutex> hold(lock_);
  auto it = table_.find(id);
  if (it == table_.end())
    return;
  record = std::move(it->second);
  table_.erase(it);
}

void Cmap_CallbackData::DelJsCallbacksOf(const void* owner) {
  if (!owner)
    return;
  std::vector<std::shared_ptr<CEF_JSTONATIVE_V2>> records;
  std::lock_guard<std::recursive_mutex> hold(lock_);
  for (auto it = table_.begin(); it != table_.end();) {
    if (it->second->owner == owner) {
      records.push_back(std::move(it->second));
      it = table_.erase(it);
    } else {
      ++it;
    }
  }
}

void Cmap_CallbackData::RunCallback(unsigned long id, std::wstring answer) {
  std::shared_ptr<CEF_JSTONATIVE_V2> record = GetJsData(id);
  if (!record) {
    KEL_LOG(kel::kLogError)
        .Format(L"[内置浏览器] H5通用接口--回调时，m_mapCallBack 得到的值为空 cbID:%d",
                static_cast<int>(id));
    DelJsCallback(id);
    return;
  }
  if (!record->control) {
    KEL_LOG(kel::kLogError) << L"[内置浏览器] H5通用接口--回调时，pCefCtrl为空";
    DelJsCallback(id);
    return;
  }
  if (!ShowsOrigin(record->control->GetUrl(), record->origin)) {
    KEL_LOG(kel::kLogWarning) << "[内置浏览器] answer dropped: the page left the origin of request "
                              << static_cast<long long>(id) << " (" << ActionForLog(record->action)
                              << ")";
    DelJsCallback(id);
    return;
  }
  if (!IsScriptName(record->script)) {
    KEL_LOG(kel::kLogWarning) << "[内置浏览器] answer dropped: request "
                              << static_cast<long long>(id) << " (" << ActionForLog(record->action)
                              << ") names no page function";
    DelJsCallback(id);
    return;
  }
  // The control's address can lag behind the page or run ahead of it (a load that brought
  // no new document): the script itself checks the document it runs in.
  std::wstring script = OriginGuard(record->origin);
  if (script.empty()) {
    DelJsCallback(id);
    return;
  }
  script += record->script;
  script += L"(\"";
  script += EscapeAnswer(answer);
  script += L"\")";
  record->control->ExecuteJavaScript(script.c_str());
  DelJsCallback(id);
}

void Cmap_CallbackData::RunCallback_Biz(unsigned long id, std::string answer) {
  RunCallback_Biz(id, CodePageToWide(CP_UTF8, answer.data(), answer.size()));
}

void Cmap_CallbackData::RunCallback_Biz(unsigned long id, std::wstring answer) {
  if (!kel::PostMemberCall(1, this, &Cmap_CallbackData::RunCallback, id, std::move(answer))) {
    // The UI queue is gone (the host stops): the page will never get the answer.
    KEL_LOG(kel::kLogWarning) << "[内置浏览器] answer dropped: the UI queue took no work (request "
                              << static_cast<long long>(id) << ")";
    DelJsCallback(id);
  }
}

bool Cmap_CallbackData::ModifyHeaderCallBack_static(CefRefPtr<CefRequest> request) {
  return get()->ModifyHeaderCallBack(request);
}

bool Cmap_CallbackData::ModifyHeaderCallBack(CefRefPtr<CefRequest> request) {
  if (!request)
    return false;
  std::string url = request->GetURL().ToString();
  if (IsPublicPageUrl(url))
    AddPubHeader(request);
  return false;
}

void Cmap_CallbackData::AddPubHeader(CefRefPtr<CefRequest> request) {
  if (!request)
    return;
  CefRequest::HeaderMap headers;
  request->GetHeaderMap(headers);
  if (headers.empty())
    return;
  std::string url = request->GetURL().ToString();
  if (!IsLogonHeaderAllowed(url.c_str())) {
    KEL_LOG(kel::kLogWarning) << "logon header left out: the server settings do not name "
                              << UrlForLog(url.c_str(), true);
    return;
  }
  char buffer[kLogonHeaderBufferSize];
  if (!ReadLogonHeader(buffer))
    return;
  const char* colon = std::strchr(buffer, ':');
  if (!colon) {
    WipeSecret(buffer, sizeof buffer);
    return;
  }
  std::string name(buffer, static_cast<size_t>(colon - buffer));
  std::string value(colon + 1);
  WipeSecret(buffer, sizeof buffer);
  headers.emplace(CefString(name), CefString(value));
  WipeSecret(value.data(), value.size());
  headers.emplace(CefString("Appversion"), CefString("PC;RCS-1.X"));
  if (IKelContactInfo* owner = bridge::OwnerContact())
    headers.emplace(CefString("X-3GPP-Intended-Identity"),
                    CefString("tel:+86" + bridge::Text(owner->GetMobile())));
  request->SetHeaderMap(headers);
}

void Cmap_CallbackData::ReplaceString(std::wstring& text, std::wstring from, std::wstring to) {
  if (from.empty())
    return;
  std::wstring out;
  size_t at = 0;
  for (size_t found = text.find(from); found != std::wstring::npos; found = text.find(from, at)) {
    out.append(text, at, found - at);
    out += to;
    at = found + from.size();
  }
  if (at == 0)
    return;
  out.append(text, at, std::wstring::npos);
  text.swap(out);
}
