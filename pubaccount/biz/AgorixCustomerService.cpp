/*
 * Asks the platform whether customer service is online for an account, switches it on or off, and
 * keeps the ids that went online. A request is posted with a member function as its completion.
 * The completion copies the reply and, for a query, hands it to HandleOnlineReply, which parses
 * it, records the id when the state is "1" and passes address and state on to the UI side.
 * Switching on records the id without waiting for the reply. Both paths feed one locked list,
 * which SetAllCustomersOffline walks.
 */
#include "pubaccount/biz/AgorixCustomerService.h"

#include <utility>

#include "basekit/Logger.h"
#include "http/IKelHttpService.h"
#include "pubaccount/util/AgorixUtil.h"
#include "toolkit/KelFunctionalRunnable.h"
#include "toolkit/XmlStreamWrite.h"
#include "xmlscan/Xmlscan.h"

namespace agorix {

namespace {

constexpr const wchar_t* kLogTag = L"[公众业务]";
constexpr int kWorkerQueue = 2;
constexpr int kUiQueue = 1;

}  // namespace

bool ReadCustomerOnlineReply(const std::string& text, std::string& state, std::string& address) {
  state.clear();
  address.clear();
  // The parser takes the length as an int, so a text above 0x7FFFFFFF bytes is refused here
  // instead of being cut by the cast below.
  if (text.empty() || text.size() > 0x7FFFFFFF)
    return false;
  JabberXmlState xml{};
  JabberXmlInitState(&xml);
  XmlStateGuard guard(&xml);
  JabberXmlParse(&xml, text.data(), static_cast<int>(text.size()));
  JabberXmlNode* body = JabberXmlGetChild(&xml, "body");
  JabberXmlNode* stateNode = body ? JabberXmlGetChild(body, "olinestate") : nullptr;
  JabberXmlNode* addressNode = body ? JabberXmlGetChild(body, "pa_uuid") : nullptr;
  // A missing element, a null text and an empty text are refused alike, and both outputs then stay
  // empty as set at the top.
  if (!stateNode || !stateNode->text || !*stateNode->text || !addressNode || !addressNode->text ||
      !*addressNode->text) {
    return false;
  }
  state = stateNode->text;
  address = addressNode->text;
  return true;
}

std::string AgorixCustomerService::CustomerAddress(const std::string& accountId) {
  if (!host_)
    return accountId;
  return host_->NumberPrefix() + accountId + host_->ServiceUri();
}

bool AgorixCustomerService::CustomerIsOnline(const kel::KelString& accountId) {
  const std::vector<RequestField> fields = {{"pa_uuid", CustomerAddress(accountId.ToUTF8())}};
  return PostPlatformRequest("customerisonline", fields, this,
                             &AgorixCustomerService::OnCustomerIsOnlineResponse);
}

bool AgorixCustomerService::CustomerSetOnline(const kel::KelString& accountId, bool online) {
  const std::string id = accountId.ToUTF8();
  const std::vector<RequestField> fields = {{"pa_uuid", CustomerAddress(id)},
                                            {"olinestate", online ? "1" : "0"}};
  const bool sent = PostPlatformRequest("customersetonline", fields, this,
                                        &AgorixCustomerService::OnCustomerSetOnlineResponse);
  if (sent && online) {
    std::lock_guard<std::mutex> hold(idsLock_);
    customerServiceIds_.push_back(id);
  }
  return sent;
}

void AgorixCustomerService::SetAllCustomersOffline() {
  // The loop runs over a copy of the list, so idsLock_ is not held while the requests go out.
  for (const std::string& id : customerServiceIds())
    CustomerSetOnline(kel::KelString::FromUTF8(id.c_str()), false);
}

std::vector<std::string> AgorixCustomerService::customerServiceIds() {
  std::lock_guard<std::mutex> hold(idsLock_);
  return customerServiceIds_;
}

int AgorixCustomerService::OnCustomerIsOnlineResponse(KelHttpResult* result) {
  PlatformReply reply = CopyPlatformReply(result);
  // Worked out before the post, because std::move hands the reply away.
  const int answer = reply.Accepted() && !reply.body.empty() ? 0 : 1;
  kel::PostMemberCall(kWorkerQueue, this, &AgorixCustomerService::HandleOnlineReply,
                      std::move(reply));
  return answer;
}

int AgorixCustomerService::OnCustomerSetOnlineResponse(KelHttpResult* result) {
  const PlatformReply reply = CopyPlatformReply(result);
  return reply.Accepted() ? 0 : 1;
}

int AgorixCustomerService::HandleOnlineReply(PlatformReply reply) {
  if (!reply.Accepted() || reply.body.empty())
    return 1;
  std::string state;
  std::string address;
  if (!ReadCustomerOnlineReply(reply.body, state, address)) {
    KEL_LOG(kel::kLogWarning).Format(L"%s customerisonline reply not read", kLogTag);
    return 1;
  }
  // Remembered entries go back through CustomerAddress, which adds the prefix and service address
  // itself, so an address with an '@' is normalised first. The UI side still gets the address as
  // the platform sent it.
  const std::string id = address.find('@') == std::string::npos
                             ? address
                             : NormalizePubId(address, host_ ? host_->NumberPrefix() : "");
  if (state == "1") {
    std::lock_guard<std::mutex> hold(idsLock_);
    customerServiceIds_.push_back(id);
  }
  kel::PostMemberCall(kUiQueue, this, &AgorixCustomerService::DeliverOnline, std::move(address),
                      std::move(state));
  return 0;
}

void AgorixCustomerService::DeliverOnline(std::string address, std::string state) {
  if (IAgorixRequestsUISide* ui = host_ ? host_->CustomerUISide() : nullptr)
    ui->OnCustomerOnline(address, state);
}

}  // namespace agorix
