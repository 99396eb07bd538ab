/*
 * Answers a page's request for the user's identity and logon token. Queue 1 cuts the
 * public-account id out of the address stored with the request; queue 2 then looks the request up
 * again and builds the JSON answer. An answer that holds a token goes through
 * AnswerTokenToAllowedPage, one without goes straight to the page.
 */
#include "PublicJs.h"

#include <json/json.h>

#include <memory>
#include <utility>

#include "BusinessHelpers.h"
#include "basekit/KelRunnable.h"
#include "data/KelData.h"
#include "framework/KelFrameworkV2.h"
#include "toolkit/KelFunctionalRunnable.h"
#include "toolkit/TextConv.h"
#include "webpage/browserctl/public/ICefCtrl.h"
#include "webpage/jsbridge/public/Pagebridge.h"

namespace {

constexpr wchar_t kUserInfoAction[] = L"getUserInfo";
constexpr wchar_t kPaUuidParameter[] = L"?pauuid=";

// Queue 2: the work of CPublicJs::GetUserInfo, which reads nothing of the helper (so a
// helper deleted while the call waits in the queue is never touched).
void AnswerUserInfo(unsigned long id, const std::wstring& paUuid) {
  Cmap_CallbackData* table = Cmap_CallbackData::get();
  std::shared_ptr<CEF_JSTONATIVE_V2> record = table->GetJsData(id);
  if (!record)
    return;
  kel::KelFrameworkV2* framework = kel::globalFrameworkV2();
  if (!framework || !framework->GetBizPublisher("logonV2")) {
    table->DelJsCallback(id);
    return;
  }
  std::string token = bridge::ReadLogonToken();

  // Stays empty without an owner contact; the number 13900000001 gives tel:+8613900000001.
  std::string userId;
  if (IKelContactInfo* owner = bridge::OwnerContact())
    userId = "tel:+86" + bridge::Text(owner->GetMobile());

  Json::Value answer(Json::objectValue);
  answer["paUuid"] = WideToUtf8(paUuid.c_str());
  answer["token"] = token;
  answer["userId"] = userId;
  Json::FastWriter writer;
  std::string text = writer.write(answer);
  if (token.empty()) {
    table->RunCallback_Biz(id, std::move(text));
    return;
  }
  // The answer text holds its own copy of the token. It is moved into the queued task, which wipes
  // it when it is destroyed.
  bridge::WipeString(token);
  bridge::AnswerTokenToAllowedPage(id, std::move(text));
}

}  // namespace

bool CPublicJs::HandleRequest(unsigned long id, bool& passOn) {
  passOn = false;
  std::shared_ptr<CEF_JSTONATIVE_V2> record = Cmap_CallbackData::get()->GetJsData(id);
  if (!record)
    return false;
  if (record->action != kUserInfoAction) {
    passOn = true;
    return true;
  }
  return StartGetUserInfo(id, std::wstring());
}

bool CPublicJs::StartGetUserInfo(unsigned long id, std::wstring) {
  std::shared_ptr<CEF_JSTONATIVE_V2> record = Cmap_CallbackData::get()->GetJsData(id);
  if (!record || !record->control)
    return false;
  // The address of the page that asked, not the one the control loaded last.
  std::wstring url = record->url;
  // Lowering A to Z lets the parameter match in any letter case, and the id comes out lowered as
  // well: ?PAUUID=Ab1 gives ab1.
  for (wchar_t& c : url) {
    if (c >= L'A' && c <= L'Z')
      c = static_cast<wchar_t>(c - L'A' + L'a');
  }
  // The question mark is part of the search text, so a parameter that follows an ampersand is not
  // found.
  const size_t at = url.find(kPaUuidParameter);
  if (at == std::wstring::npos)
    return false;
  std::wstring paUuid = url.substr(at + std::char_traits<wchar_t>::length(kPaUuidParameter));
  auto* runnable = new kel::KelFunctionalRunnable__(
      [id, paUuid = std::move(paUuid)]() { AnswerUserInfo(id, paUuid); });
  return kel::queueNonWorkflowRunnable(2, runnable, false);
}

void CPublicJs::GetUserInfo(unsigned long id, std::wstring paUuid) {
  AnswerUserInfo(id, paUuid);
}
