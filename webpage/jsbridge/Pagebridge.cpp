// CPagebridge: the page request entry, its routing table, the immediate actions and the
// contact picker's answer.
#include "webpage/jsbridge/public/Pagebridge.h"

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <cstdint>
#include <sstream>

#include "basekit/Logger.h"
#include "data/KelData.h"
#include "framework/IKelFramework.h"
#include "framework/KelFrameworkV2.h"
#include "mainwindow/json/JsonObject.h"
#include "publishers/IAppStoreUI.h"
#include "publishers/IBrowserUI.h"
#include "toolkit/KelFunctionalRunnable.h"
#include "toolkit/TextConv.h"
#include "toolkit/UrlForLog.h"
#include "webpage/browserctl/public/ICefCtrl.h"
#include "webpage/jsbridge/PageRequest.h"
#include "webpage/jsbridge/PageUrl.h"
#include "webpage/jsbridge/PublicPage.h"
#include "webpage/jsbridge/business/BusinessHelpers.h"
#include "webpage/jsbridge/business/BusinessLayer.h"
#include "webpage/jsbridge/business/PublicJs.h"

namespace {

// One row of the routing table: the action name and its handler.
struct Route {
  const wchar_t* action;
  bool (CPagebridge::*handler)(unsigned long);
};

// Queues `method` of a copy of `business` with its arguments on queue 2. The copy (two
// framework pointers) lives in the runnable, so the call never reaches a bridge that
// went away meanwhile.
template <class... Params, class... Args>
bool QueueBusiness(const CBusiness_Layer& business,
                   void (CBusiness_Layer::*method)(Params...),
                   Args... args) {
  auto* runnable = new kel::KelFunctionalRunnable__(
      [copy = CBusiness_Layer(business), method, args...]() mutable { (copy.*method)(args...); });
  return kel::queueNonWorkflowRunnable(2, runnable, false);
}

// Null when there is no framework or the publisher of this name has another type, so callers must
// check.
template <class Publisher>
Publisher* UiPublisher(const char* name) {
  kel::KelFrameworkV2* framework = kel::globalFrameworkV2();
  return framework ? dynamic_cast<Publisher*>(framework->GetUIPublisher(name)) : nullptr;
}

}  // namespace

CPagebridge::CPagebridge() = default;

CPagebridge::~CPagebridge() {
  // Work already queued holds ids, not this object. With the records gone, a late answer finds
  // nothing in RunCallback and stops there.
  Cmap_CallbackData::get()->DelJsCallbacksOf(this);
  delete publicJs_;
}

// The public handler is not shared, since a bridge deletes its own; the copy gets a new one bound
// to the same control. Requests in the table keep the owner they were made with.
CPagebridge& CPagebridge::operator=(const CPagebridge& other) {
  if (this == &other)
    return *this;
  control_ = other.control_;
  business_ = other.business_;
  ownerWindow_ = other.ownerWindow_;
  allowedOrigins_ = other.allowedOrigins_;
  delete publicJs_;
  publicJs_ = nullptr;
  if (other.publicJs_) {
    publicJs_ = new CPublicJs();
    publicJs_->m_pCefCtrl = control_;
  }
  return *this;
}

void CPagebridge::SetCefCtrl(UI::ICefCtrl* control, HWND owner) {
  control_ = control;
  ownerWindow_ = owner;
  // The public handler holds its own control pointer, which would otherwise still name the former
  // control.
  if (publicJs_)
    publicJs_->m_pCefCtrl = control;
}

// Stores the origin rather than the address, so path and query make no difference; a repeated
// origin is kept once and still gives true.
bool CPagebridge::AllowOrigin(const std::wstring& url) {
  std::string origin = PageOrigin(url);
  if (origin.empty())
    return false;
  for (const std::string& allowed : allowedOrigins_) {
    if (allowed == origin)
      return true;
  }
  allowedOrigins_.push_back(origin);
  return true;
}

// Switches public-page mode, which is the presence of publicJs_: JsReq consults it before routing,
// and IsAllowedOrigin needs it to admit public pages. An empty address or about:blank gives false
// but leaves the mode as it is.
bool CPagebridge::PublicUrl(std::wstring url) {
  if (url.empty() || url == L"about:blank")
    return false;
  if (IsPublicPageUrl(url)) {
    if (!publicJs_)
      publicJs_ = new CPublicJs();
    return true;
  }
  delete publicJs_;
  publicJs_ = nullptr;
  return false;
}

bool CPagebridge::IsAllowedOrigin(const std::string& origin, const std::wstring& url) const {
  if (origin.empty())
    return false;
  for (const std::string& allowed : allowedOrigins_) {
    if (allowed == origin)
      return true;
  }
  // A public page is judged by its whole address, because the match may include a path, and only
  // while publicJs_ exists.
  return publicJs_ && IsPublicPageUrl(url);
}

bool CPagebridge::AllowsDocument(const std::wstring& documentUrl) const {
  return IsAllowedOrigin(PageOrigin(documentUrl), documentUrl);
}

bool CPagebridge::JsReq(const wchar_t* text) {
  // Without a control the address is empty, so the record gets no origin and the request is
  // refused.
  return JsReq(text, control_ ? control_->GetCallerUrl() : std::wstring());
}

// Takes a request from its text to a handler. It is stored under an id first, because handlers and
// later answers find it by that id; then it must pass both the origin check and the
// answer-function check. True means the request was taken, not that an answer was sent; on false
// no record stays in the table.
bool CPagebridge::JsReq(const wchar_t* text, const std::wstring& documentUrl) {
  if (!text || !*text)
    return false;
  if (IsOversizeRequest(text)) {
    KEL_LOG(kel::kLogWarning) << "[内置浏览器] 收到H5请求 refused: the text is longer than "
                              << static_cast<long long>(kMaxRequestUnits) << " units";
    return false;
  }
  std::shared_ptr<CEF_JSTONATIVE_V2> record = MakePageRequest(text, control_, documentUrl);
  // DelJsCallbacksOf compares this when the bridge goes away. It is set before the record enters
  // the table, where other threads can reach it.
  record->owner = this;
  const std::wstring action = ActionForLog(record->action);
  const bool allowed = IsAllowedOrigin(record->origin, documentUrl);
  // An empty name is accepted for requests that want no answer; RunCallback would drop an answer
  // to one.
  const bool scriptOk = record->script.empty() || IsScriptName(record->script);
  const unsigned long id = Cmap_CallbackData::get()->AddJsCallback(record);
  if (id == 0)
    return false;
  KEL_LOG(kel::kLogTrace).Format(L"[内置浏览器] 收到H5请求 %s", action.c_str());
  if (!allowed) {
    KEL_LOG(kel::kLogWarning) << "[内置浏览器] request refused: the page's origin is not allowed ("
                              << action << ")";
    Cmap_CallbackData::get()->DelJsCallback(id);
    return false;
  }
  if (!scriptOk) {
    KEL_LOG(kel::kLogWarning)
        << "[内置浏览器] request refused: its answer function is no JavaScript name (" << action
        << ")";
    Cmap_CallbackData::get()->DelJsCallback(id);
    return false;
  }
  bool passOn = false;
  bool result = false;
  // The public handler goes first. If it sets passOn, its own result is discarded and the routing
  // table decides.
  if (publicJs_) {
    result = publicJs_->HandleRequest(id, passOn);
    if (passOn)
      result = RoutingReqest(id);
  } else {
    result = RoutingReqest(id);
  }
  // Covers handlers that failed without removing the request; DelJsCallback ignores an id that is
  // already gone.
  if (!result)
    Cmap_CallbackData::get()->DelJsCallback(id);
  return result;
}

// Without a request id or a public handler, passOn is set here to tell the caller to go on to the
// common routing.
bool CPagebridge::PubInterface(unsigned long id, bool& passOn) {
  if (id == 0xFFFFFFFFul || !publicJs_) {
    passOn = true;
    return false;
  }
  return publicJs_->HandleRequest(id, passOn);
}

bool CPagebridge::OtherInterface(unsigned long id, bool& passOn) {
  passOn = false;
  return RoutingReqest(id);
}

// Finds the handler by an exact, case-sensitive comparison of the action and calls it on this
// thread. False leaves the removal of the record to the caller.
bool CPagebridge::RoutingReqest(unsigned long id) {
  static const Route kRoutes[] = {
      {L"win_getSSOToken", &CPagebridge::OnGetSSoToken},
      {L"win_getASToken", &CPagebridge::OnGetASToken},
      {L"win_setNavigationBar", &CPagebridge::OnSetNavigationBar},
      {L"win_hiddenNavigationBar", &CPagebridge::OnHiddenNavigationBar},
      {L"win_onBrowserClose", &CPagebridge::OnBrowserClose},
      {L"win_getCurrentUserInfo", &CPagebridge::OnGetCurrentUserInfo},
      {L"win_getBuddyInfo", &CPagebridge::OnGetBuddyInfo},
      {L"win_getEnterpriseGroupList", &CPagebridge::OnGetEnterpriseGroupList},
      {L"win_getGroupMembers", &CPagebridge::OnGetGroupMembers},
      {L"win_getServerTime", &CPagebridge::OnGetServerTime},
      {L"win_getEPId", &CPagebridge::on_epid},
      {L"win_selectContact", &CPagebridge::OnSelectContact},
      {L"win_openGroupChat", &CPagebridge::OnOpenGroupChat},
      {L"win_getGroupInfo", &CPagebridge::OnGetGroupInfo},
      {L"win_getGroupMemberInfo", &CPagebridge::OnGetGroupMemberInfo},
      {L"win_loadUrl", &CPagebridge::OnLoadUrl},
      {L"win_openUrl", &CPagebridge::OnLoadUrl},
      {L"win_getOwnerGroups", &CPagebridge::OnGetOwnerGroups},
      {L"win_goHomePage", &CPagebridge::OnGoHomePage},
  };
  std::shared_ptr<CEF_JSTONATIVE_V2> record = Cmap_CallbackData::get()->GetJsData(id);
  if (!record)
    return false;
  for (const Route& route : kRoutes) {
    if (record->action == route.action)
      return (this->*route.handler)(id);
  }
  if (!record->action.empty()) {
    KEL_LOG(kel::kLogWarning) << "[内置浏览器] request removed: unknown action ("
                              << ActionForLog(record->action) << ")";
  } else {
    KEL_LOG(kel::kLogWarning) << "[内置浏览器] request removed: it names no action";
  }
  // An unknown or missing action counts as dealt with: the record goes here and the page gets no
  // answer.
  Cmap_CallbackData::get()->DelJsCallback(id);
  return true;
}

// As in the other queueing handlers, true means that queue 2 took the work. The record stays in
// the table so that RunCallback can find it by id, and RunCallback then removes it.
bool CPagebridge::OnGetSSoToken(unsigned long id) {
  return QueueBusiness(business_, &CBusiness_Layer::GetSSOToken, id);
}

bool CPagebridge::OnGetASToken(unsigned long id) {
  return QueueBusiness(business_, &CBusiness_Layer::GetASToken, id);
}

bool CPagebridge::OnSetNavigationBar(unsigned long id) {
  return QueueBusiness(business_, &CBusiness_Layer::SetNavigationBar, id);
}

bool CPagebridge::OnHiddenNavigationBar(unsigned long id) {
  return QueueBusiness(business_, &CBusiness_Layer::HiddenNavigationBar, id);
}

bool CPagebridge::OnBrowserClose(unsigned long id) {
  return QueueBusiness(business_, &CBusiness_Layer::OnBrowserClose, id);
}

bool CPagebridge::OnGetCurrentUserInfo(unsigned long id) {
  return QueueBusiness(business_, &CBusiness_Layer::GetCurrentUserInfo, id);
}

bool CPagebridge::OnGetBuddyInfo(unsigned long id) {
  return QueueBusiness(business_, &CBusiness_Layer::GetBuddyInfo, id);
}

bool CPagebridge::OnGetEnterpriseGroupList(unsigned long id) {
  return QueueBusiness(business_, &CBusiness_Layer::GetEnterpriseGroupList, id);
}

bool CPagebridge::OnGetGroupMembers(unsigned long id) {
  return QueueBusiness(business_, &CBusiness_Layer::GetGroupMembers, id);
}

bool CPagebridge::OnGetServerTime(unsigned long id) {
  return QueueBusiness(business_, &CBusiness_Layer::GetServerTime, id);
}

bool CPagebridge::on_epid(unsigned long id) {
  return QueueBusiness(business_, &CBusiness_Layer::epid, id);
}

// The window is read now and travels with the call, because the queued copy holds business_ but
// not the bridge; a later SetCefCtrl does not change it.
bool CPagebridge::OnSelectContact(unsigned long id) {
  return QueueBusiness(business_, &CBusiness_Layer::SelectContact, id, ownerWindow_);
}

bool CPagebridge::OnOpenGroupChat(unsigned long id) {
  return QueueBusiness(business_, &CBusiness_Layer::OpenGroupChat, id);
}

bool CPagebridge::OnGetGroupInfo(unsigned long id) {
  KEL_LOG(kel::kLogTrace) << L"[群]--[群话题] OnGetGroupInfo";
  return QueueBusiness(business_, &CBusiness_Layer::GetGroupInfo, id);
}

bool CPagebridge::OnGetGroupMemberInfo(unsigned long id) {
  KEL_LOG(kel::kLogTrace) << L"[群]--[群话题] OnGetGroupMemberInfo";
  return QueueBusiness(business_, &CBusiness_Layer::GetGroupMemberInfo, id);
}

bool CPagebridge::OnGetOwnerGroups(unsigned long id) {
  KEL_LOG(kel::kLogTrace) << L"[机器人]--[粉丝机器人] OnGetOwnerGroups";
  return QueueBusiness(business_, &CBusiness_Layer::GetOwnerGroups, id);
}

bool CPagebridge::OnLoadUrl(unsigned long id) {
  KEL_LOG(kel::kLogTrace) << L"[OnLoadUrl] OnLoadUrl";
  std::shared_ptr<CEF_JSTONATIVE_V2> record = Cmap_CallbackData::get()->GetJsData(id);
  if (!record) {
    KEL_LOG(kel::kLogError) << L"[OnLoadUrl] 为空";
    return false;
  }
  std::string url;
  if (!JsonObject(record->data).GetString("url", url) || url.empty()) {
    KEL_LOG(kel::kLogError) << L"[OnLoadUrl] url为空";
    return false;
  }
  PageUrl parsed;
  // Parsed for the verdict alone: a relative address or another scheme such as file: stops here,
  // and what is opened is the text as the page gave it.
  if (!ParsePageUrl(url, &parsed)) {
    KEL_LOG(kel::kLogWarning) << "[OnLoadUrl] refused: not an absolute http or https address";
    return false;
  }
  const std::wstring wide = Utf8StringToWide(url);
  KEL_LOG(kel::kLogTrace)
      .Format(L"[OnLoadUrl]打开Url = %s", Utf8ToWide(UrlPathForLog(url.c_str()).c_str()).c_str());
  if (auto* browser = UiPublisher<IBrowserUI>("Browser")) {
    browser->OpenUrl(wide.c_str());
    browser->ShowBrowser(0);
  }
  Cmap_CallbackData::get()->DelJsCallback(id);
  return true;
}

// Sends the page no answer: the record is removed here on success, and by JsReq when there is no
// publisher.
bool CPagebridge::OnGoHomePage(unsigned long id) {
  auto* appStore = UiPublisher<IAppStoreUI>("AppStore");
  if (!appStore)
    return false;
  appStore->ShowHomePage();
  Cmap_CallbackData::get()->DelJsCallback(id);
  return true;
}

// Builds the picker's answer as JSON and sends it under the request id that came back in context.
// property_tree writes values as quoted strings, so a refType of 1 reaches the page as "ref_type":
// "1".
void CPagebridge::Ref_SelectContectDlg(
    int refType,
    std::vector<std::pair<unsigned long long, std::wstring>>& members,
    void* context) {
  namespace pt = boost::property_tree;
  // The pointer carries the id as a number and is not dereferenced. Keeping the low 32 bits suits
  // the 32-bit ids: a sign-extended 0xFFFFFFFF80000001 gives 0x80000001.
  const auto id =
      static_cast<unsigned long>(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(context)));
  IKelOwnerInfoFriendListData* owner = bridge::OwnerData();
  pt::wptree root;
  root.put(L"ref_type", std::to_wstring(refType));
  pt::wptree list;
  for (const auto& [number, name] : members) {
    const std::string numberText = std::to_string(number);
    const std::wstring numberWide = Utf8ToWide(numberText.c_str());
    pt::wptree member;
    // Without owner data no number counts as known; testing owner first also guards both lookups.
    const bool known = owner && (owner->GetContactById(numberText.c_str()) != nullptr ||
                                 owner->GetContactForPicker(numberText.c_str()) != 0);
    // A known contact gets these keys with empty values; another number has just the three keys
    // set below.
    if (known) {
      for (const wchar_t* key : {L"nickname", L"userid", L"memberstatus", L"memberlevel", L"gender",
                                 L"impresa", L"birthdate", L"localname"})
        member.put(key, std::wstring());
    }
    member.put(L"phonenumber", numberWide);
    member.put(L"base64", Utf8StringToWide(PersonPortraitDataUrl(numberText)));
    member.put(L"displayname", name);
    // write_json turns children with an empty key into an array.
    list.push_back(std::make_pair(std::wstring(), member));
  }
  root.add_child(L"members", list);
  std::wostringstream text;
  try {
    // The indented layout contains line feeds, which EscapeAnswer removes before the text enters
    // the script; line breaks within a value are written as escapes and survive.
    pt::write_json(text, root, true);
  } catch (const std::exception&) {
    KEL_LOG(kel::kLogError) << "[内置浏览器] picker answer not written; request removed";
    Cmap_CallbackData::get()->DelJsCallback(id);
    return;
  }
  // This only posts: RunCallback later sends the answer on the UI queue and removes the record.
  Cmap_CallbackData::get()->RunCallback_Biz(id, text.str());
}
