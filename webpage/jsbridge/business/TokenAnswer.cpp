// The answers that carry a token: let through to the page on queue 1 only when the
// document that asked has an address that may carry the logon header.
#include <memory>
#include <string>
#include <utility>

#include "BusinessHelpers.h"
#include "basekit/KelRunnable.h"
#include "basekit/Logger.h"
#include "toolkit/LogonHeaderRule.h"
#include "toolkit/TextConv.h"
#include "toolkit/UrlForLog.h"
#include "webpage/jsbridge/public/Pagebridge.h"

namespace bridge {
namespace {

// Runs on queue 1: the token answer reaches the page only when the document that asked
// has an address that may carry the logon header; RunCallback then runs it only in a
// document of that origin.
class TokenAnswer : public kel::KelRunnable {
 public:
  TokenAnswer(unsigned long id, std::string answer) : id_(id), answer_(std::move(answer)) {}
  ~TokenAnswer() override { WipeString(answer_); }

  void OnRunning() override {
    Cmap_CallbackData* table = Cmap_CallbackData::get();
    std::shared_ptr<CEF_JSTONATIVE_V2> record = table->GetJsData(id_);
    if (!record)
      return;
    const std::string url = WideToUtf8(record->url.c_str());
    if (!IsLogonHeaderAllowed(url.c_str())) {
      KEL_LOG(kel::kLogWarning) << "token left out: the server settings do not name "
                                << UrlForLog(url.c_str(), true);
      table->DelJsCallback(id_);
      return;
    }
    std::wstring wide = Utf8StringToWide(answer_);
    table->RunCallback(id_, std::move(wide));
    WipeString(wide);
  }

 private:
  unsigned long id_;
  std::string answer_;
};

}  // namespace

void AnswerTokenToAllowedPage(unsigned long id, std::string answer) {
  kel::queueNonWorkflowRunnable(1, new TokenAnswer(id, std::move(answer)), false);
}
}  // namespace bridge
