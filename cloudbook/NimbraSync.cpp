// CNimbracardsBiz: the three synchronisations with the cloud (download, merge,
// override), their finish notices, and the list answers that close them.
//
// A synchronisation has two phases: the HTTP answer says whether the service took the
// job; its finish notice, delivered later by the host on the worker, carries the result.
// Download and merge results then ask for the list once more, carrying the notice's
// counts to the prompt. Every ending enables the sync button again.
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "basekit/Logger.h"
#include "cloudbook/NimbraHttp.h"
#include "cloudbook/NimbracardsBiz.h"
#include "cloudbook/NimbracardsUI.h"
#include "data/KelData.h"
#include "framework/IKelFramework.h"
#include "messaging/content/public/IRcsAddressBookNotifyData.h"
#include "toolkit/KelFunctionalRunnable.h"
#include "toolkit/TextConv.h"
#include "toolkit/XmlStreamWrite.h"
#include "xmlscan/Xmlscan.h"

namespace {

// Keys of the host's string resources, not display text; ResourceText turns them into wording at
// the moment of use.
const char kNetErrorText[] = "IDS_ADDRESS_BOOK_LABEL_NETERROR";
const char kEmptyListText[] = "IDS_ADDRESS_BOOK_LABEL_LISTISNULL";
const char kSuccessText[] = "IDS_POP_INFO_ADDRBOOK_SUCCESS";

// Without a framework or for an unknown key the result is empty. An empty text has a meaning
// further on: PostSyncState then shows the panel's own failure text, and ShowSyncToast shows no
// toast.
std::wstring ResourceText(const char* key) {
  IKelFramework* framework = CNimbracardsBiz::Framework();
  const char* text = framework ? framework->GetResourceString(key, 0) : nullptr;
  return text ? Utf8ToWide(text) : std::wstring();
}

// A null becomes an empty string, so its c_str() can always be handed to a %s of the log.
std::wstring Wide(const char* text) {
  return text ? Utf8ToWide(text) : std::wstring();
}

// The panel's label with the text (the panel's failure text when empty); enables both
// sync buttons.
void PostSyncState(const std::wstring& text) {
  kel::PostMemberCall(1, CNimbracardsUI::Instance(), &CNimbracardsUI::OnSyncState, true,
                      kel::KelString(text));
}

// Only enables the sync button.
void PostReEnable() {
  // With no contacts and the kind "none" the data describes no change of the list; the enable flag
  // is the one thing it carries.
  NimbraAddrData data;
  data.contacts = nullptr;
  data.enable = true;
  data.kind = kNimbraEditNone;
  kel::PostMemberCall(1, CNimbracardsUI::Instance(), &CNimbracardsUI::OnContactsChanged, data);
}

void PostToast(const std::wstring& text) {
  kel::PostMemberCall(1, CNimbracardsUI::Instance(), &CNimbracardsUI::ShowSyncToast,
                      kel::KelString(text));
}

// The format must hold one %s for each string passed, here one and in the overload below two. The
// widened temporaries live until the Format call has ended.
std::wstring Printf(const wchar_t* format, const std::string& a) {
  kel::KelString text;
  text.Format(format, Utf8StringToWide(a).c_str());
  return text.c_str();
}

std::wstring Printf(const wchar_t* format, const std::string& a, const std::string& b) {
  kel::KelString text;
  text.Format(format, Utf8StringToWide(a).c_str(), Utf8StringToWide(b).c_str());
  return text.c_str();
}

// Whether the text is a whole list answer with the status "200": only such an answer
// may replace the map.
bool IsAcceptedListAnswer(const std::string& text) {
  // Parses the answer once only to judge it; LoadAddrbookListFromServer parses it again to fill
  // the map. The check has to come before ClearAddrbookList, because the cleared contacts can't be
  // brought back. The status is compared as text, so "0200" is refused just like a missing
  // element.
  JabberXmlState state{};
  JabberXmlInitState(&state);
  XmlStateGuard guard(&state);
  if (!JabberXmlParse(&state, text.c_str(), static_cast<int>(text.size())))
    return false;
  JabberXmlNode* root = JabberXmlGetChild(&state, "AddressBookLists");
  JabberXmlNode* status = root ? JabberXmlGetChild(root, "statusCode") : nullptr;
  return status && status->text && std::string(status->text) == "200";
}

}  // namespace

// ---- Waiting for the finish notice ----------------------------------------------

// The wait limit of one synchronisation: a worker timer run once (it kills itself in
// its first run).
class CNimbracardsBiz::SyncWaitTimer : public kel::KelRunnable {
 public:
  // The biz pointer is borrowed, and the destructor still uses it, so the biz object must outlive
  // its timers.
  SyncWaitTimer(CNimbracardsBiz* biz, SyncKind kind) : biz_(biz), kind_(kind) {}
  ~SyncWaitTimer() override {
    // Deleted by the loop (killed, or the loop stopped): the slot forgets it.
    std::lock_guard<std::recursive_mutex> guard(biz_->waitLock_);
    // The slot may hold a newer timer by now. When a wait is started again, timer B takes the slot
    // from A and A is killed afterwards; A's destructor then finds B here and must leave it alone.
    if (biz_->waitTimers_[kind_] == this)
      biz_->waitTimers_[kind_] = nullptr;
  }
  // Passes itself along so that the handler can tell whether this timer still owns the slot.
  void OnRunning() override { biz_->OnSyncWaitLimit(kind_, this); }

 private:
  CNimbracardsBiz* biz_;
  SyncKind kind_;
};

// Takes the limit from the configuration as whole seconds in plain digits: "90" gives 90000 ms. A
// missing setting, "", "0", "-5", "90s" or a number too large gives the default instead.
unsigned CNimbracardsBiz::SyncWaitLimitMs() {
  IKelConfigData* config = GetConfigData(Framework());
  IKelClientConfig* client = config ? config->GetClientConfig() : nullptr;
  const char* text = client ? client->GetValue("addressBookSyncWaitSeconds") : nullptr;
  // The largest number of seconds whose milliseconds still fit an unsigned; with 32 bits that is
  // 4294967.
  constexpr unsigned long long kMaxSeconds = std::numeric_limits<unsigned>::max() / 1000u;
  unsigned long long seconds = 0;
  size_t digits = 0;
  // Stops as soon as the value passes the maximum, so the sum can't overflow however long the text
  // is. "99999999" leaves the loop after seven digits with 9999999, which the test below replaces
  // by the default.
  for (; text && text[digits] >= '0' && text[digits] <= '9' && seconds <= kMaxSeconds; ++digits)
    seconds = seconds * 10 + static_cast<unsigned>(text[digits] - '0');
  if (!text || digits == 0 || text[digits] != '\0' || seconds == 0 || seconds > kMaxSeconds)
    seconds = kDefaultSyncWaitSeconds;
  return static_cast<unsigned>(seconds * 1000u);
}

// Only a snapshot: a notice or the wait limit may end the wait right after the read. Code that
// wants to end it must go by the answer of TakeSyncWait.
bool CNimbracardsBiz::IsSyncWaiting(SyncKind kind) const {
  return syncWaiting_[kind].load(std::memory_order_acquire);
}

// Opens the wait that TakeSyncWait or the wait limit closes. The flag is raised before the timer
// exists, so even a limit reached at once finds it set. Without a message center the wait is open
// but has no time limit.
void CNimbracardsBiz::BeginSyncWait(SyncKind kind) {
  syncWaiting_[kind].store(true, std::memory_order_release);
  IKelFramework* framework = Framework();
  IKelMessageCenter* center = framework ? framework->GetMessageCenter() : nullptr;
  if (!center)
    return;
  const unsigned limitMs = SyncWaitLimitMs();
  kel::KelRunnable* replaced = nullptr;
  {
    // Set and kept under the lock, so that no ending takes the slot in between. A
    // refused timer is deleted by the host at once.
    std::lock_guard<std::recursive_mutex> guard(waitLock_);
    auto* timer = new SyncWaitTimer(this, kind);
    // SetTimer is called with waitLock_ held, and a refused timer locks it again in its destructor
    // on this same thread, which works because the mutex is recursive. After a refusal "replaced"
    // stays null, and an earlier timer keeps both the slot and its own limit.
    if (center->SetTimer(timer, limitMs, 0)) {
      replaced = waitTimers_[kind];  // a wait started again counts from now
      waitTimers_[kind] = timer;
    }
  }
  // Killed only after the new timer has the slot, so the old one's destructor doesn't empty it.
  if (replaced)
    center->KillTimer(replaced);
}

// Takes the timer out of the slot under the lock and kills it afterwards. Whoever empties the slot
// does the killing: a timer that starts its run meanwhile no longer finds itself there and
// returns.
void CNimbracardsBiz::StopSyncWaitTimer(SyncKind kind) {
  kel::KelRunnable* timer = nullptr;
  {
    std::lock_guard<std::recursive_mutex> guard(waitLock_);
    timer = waitTimers_[kind];
    waitTimers_[kind] = nullptr;
  }
  IKelFramework* framework = Framework();
  IKelMessageCenter* center = framework ? framework->GetMessageCenter() : nullptr;
  if (timer && center)
    center->KillTimer(timer);
}

// The exchange lets exactly one ending win. If the notice and the wait limit come together, the
// first gets true and reports the result, the second gets false and stays quiet. The timer is
// stopped in either case.
bool CNimbracardsBiz::TakeSyncWait(SyncKind kind) {
  const bool waited = syncWaiting_[kind].exchange(false, std::memory_order_acq_rel);
  StopSyncWaitTimer(kind);
  return waited;
}

// Two tests stand before the failure label: the timer must still own its slot, and the wait must
// still be open.
void CNimbracardsBiz::OnSyncWaitLimit(SyncKind kind, kel::KelRunnable* timer) {
  {
    std::lock_guard<std::recursive_mutex> guard(waitLock_);
    if (waitTimers_[kind] != timer)
      return;  // an ending took it and kills it
    waitTimers_[kind] = nullptr;
  }
  // Run once: killed from its own run, the loop deletes it when this returns.
  IKelFramework* framework = Framework();
  if (IKelMessageCenter* center = framework ? framework->GetMessageCenter() : nullptr)
    center->KillTimer(timer);
  // Needed although the slot was still ours: TakeSyncWait lowers the flag first and empties the
  // slot after, so an ending may be between these two steps.
  if (!syncWaiting_[kind].exchange(false, std::memory_order_acq_rel))
    return;
  // Indexed by the kind, so the tags must stand in the order of SyncKind, one for each kind.
  static const wchar_t* const kTags[kSyncKindCount] = {L"[导入]", L"[合并]", L"[覆盖云端]"};
  KEL_LOG(kel::kLogWarning).Format(L"%s%s等待服务器通知超时，结束同步", kNimbraLogTag, kTags[kind]);
  PostSyncState(std::wstring());
}

// Posts the failure label whether or not a wait was open; the answer of TakeSyncWait isn't looked
// at.
void CNimbracardsBiz::EndSyncWithFailure(SyncKind kind) {
  TakeSyncWait(kind);
  PostSyncState(std::wstring());
}

// ---- First phase: the HTTP answer -------------------------------------------------

int CNimbracardsBiz::HandleSyncAnswer(SyncKind kind, KelHttpResult* result) {
  // An intermediate call leaves the wait, the label and the buttons alone. A null result passes
  // this test and is treated as a failure below.
  if (result && !IsFinalHttpResult(result))
    return 1;  // not the last call for the request
  if (!result) {
    TakeSyncWait(kind);
    if (kind == kSyncMerge)
      KEL_LOG(kel::kLogError).Format(L"%s[合并]--pArgs is null", kNimbraLogTag);
    else if (kind == kSyncOverride)
      KEL_LOG(kel::kLogError).Format(L"%s[覆盖云端] pArgs is null", kNimbraLogTag);
    PostReEnable();
    return 1;
  }
  if (!result->response) {
    TakeSyncWait(kind);
    if (kind == kSyncMerge)
      KEL_LOG(kel::kLogError).Format(L"%s[合并]--httphead is null", kNimbraLogTag);
    else if (kind == kSyncOverride)
      KEL_LOG(kel::kLogError).Format(L"%s[覆盖云端] pHead is null", kNimbraLogTag);
    PostSyncState(ResourceText(kNetErrorText));
    PostReEnable();
    return 1;
  }
  const int status = result->response->GetStatusCode();
  if (kind == kSyncMerge)
    KEL_LOG(kel::kLogTrace).Format(L"%s[合并]--返回 = %d", kNimbraLogTag, status);
  else if (kind == kSyncOverride)
    KEL_LOG(kel::kLogTrace).Format(L"%s[覆盖云端]第一次请求返回 = %d", kNimbraLogTag, status);
  // The wait and its timer stay in place here; they end with the finish notice or at the wait
  // limit.
  if (status == 200)
    return 0;  // taken: the finish notice tells the result
  // From here on no result is expected. A finish notice that still arrives finds the wait closed
  // and is ignored.
  TakeSyncWait(kind);
  // A download treats every status other than 200 alike, 404 included: the failure label is shown
  // and the map keeps its contacts.
  if (kind == kSyncDownload) {
    PostSyncState(std::wstring());
    KEL_LOG(kel::kLogWarning).Format(L"DownloadFromCloud Fail: 返回码=%d", status);
    return 0;
  }
  // Merge and override only. The refusals 400, 401 and 403 leave the map as it was, while 404
  // empties it and still shows the success prompt.
  switch (status) {
    case 400:
    case 401:
    case 403:
      PostReEnable();
      PostSyncState(ResourceText(kEmptyListText));
      break;
    case 404: {
      // The service holds no address book: an empty one, as far as the panel goes.
      ClearAddrbookList();
      PostSyncState(ResourceText(kEmptyListText));
      const std::wstring info = ResourceText(kSuccessText);
      if (kind == kSyncMerge)
        KEL_LOG(kel::kLogTrace)
            .Format(L"%s[同步合并]--[提示框]strInfo = %s", kNimbraLogTag, info.c_str());
      else
        KEL_LOG(kel::kLogTrace).Format(L"%s[提示框]strInfo = %s", kNimbraLogTag, info.c_str());
      PostToast(info);
      break;
    }
    // Any other status, such as 500, shows the failure text and keeps the contacts.
    default:
      if (kind == kSyncOverride)
        KEL_LOG(kel::kLogWarning).Format(L"%s[覆盖云端]返回码 = %d", kNimbraLogTag, status);
      PostSyncState(std::wstring());
      break;
  }
  return 0;
}

// ---- Second phase: the finish notices ---------------------------------------------

int CNimbracardsBiz::HandleToCloudFinish(rcs::msg::IRcsToCloudFinishNotifyData* notice) {
  // Answers 0 when the notice closed the waiting download, with either result, and 1 when it was
  // ignored.
  if (!notice)
    return 1;
  const char* status = notice->GetStatusCode();
  const char* downloaded = notice->GetDownloadCount();
  // An incomplete notice returns before TakeSyncWait, so the download goes on waiting for a
  // complete one or for its limit.
  if (!status || !downloaded) {
    KEL_LOG(kel::kLogError).Format(L"%s[导入]接收服务器第二次MQTT通知数据为空!", kNimbraLogTag);
    return 1;
  }
  KEL_LOG(kel::kLogTrace)
      .Format(L"%s[导入]返回状态码 = %s, 下载数 = %s", kNimbraLogTag, Wide(status).c_str(),
              Wide(downloaded).c_str());
  if (!TakeSyncWait(kSyncDownload)) {
    KEL_LOG(kel::kLogWarning).Format(L"%s[导入]没有等待中的下载，忽略通知", kNimbraLogTag);
    return 1;
  }
  // Only "200" counts as success here; the merge and override notices accept "0" as well.
  if (std::string(status) != "200") {
    PostSyncState(std::wstring());
    return 0;
  }
  // The added and merged counts stay empty, which is how ListCountLine later recognises a
  // download. The label isn't posted yet: the answer to this list request does that.
  NimbraListCountContext counts;
  counts.downloadCount = kel::KelString(Wide(downloaded));
  RequestCloudAddrbookList(std::move(counts));
  return 0;
}

// Works like HandleToCloudFinish, but with the added and merged counts. A notice lacking its
// status or one of these counts leaves the wait open.
int CNimbracardsBiz::HandleMergeFinished(rcs::msg::IRcsToCloudFinishNotifyData* notice) {
  const char* status = notice ? notice->GetStatusCode() : nullptr;
  if (!status) {
    KEL_LOG(kel::kLogError).Format(L"%s[合并] MQTT返回的数据错误", kNimbraLogTag);
    return 1;
  }
  const char* added = notice->GetAddedCount();
  const char* merged = notice->GetMergedCount();
  if (!added || !merged) {
    KEL_LOG(kel::kLogError).Format(L"%s[合并]接收服务器第二次MQTT通知数据为空!", kNimbraLogTag);
    return 1;
  }
  KEL_LOG(kel::kLogTrace)
      .Format(L"%s[同步]返回状态码 = %s, 新增数 = %s, 合并数 = %s", kNimbraLogTag,
              Wide(status).c_str(), Wide(added).c_str(), Wide(merged).c_str());
  if (!TakeSyncWait(kSyncMerge)) {
    KEL_LOG(kel::kLogWarning).Format(L"%s[合并]没有等待中的合并，忽略通知", kNimbraLogTag);
    return 1;
  }
  const std::string code(status);
  if (code != "0" && code != "200") {
    PostSyncState(std::wstring());
    return 0;
  }
  // The download count stays empty, so the prompt line is chosen by the added and merged counts
  // alone.
  NimbraListCountContext counts;
  counts.addedCount = kel::KelString(Wide(added));
  counts.mergedCount = kel::KelString(Wide(merged));
  RequestCloudAddrbookList(std::move(counts));
  return 0;
}

// Unlike the other two, an override ends here without asking for the list again; its counts go
// straight into the prompt.
int CNimbracardsBiz::HandleOverrideFinished(rcs::msg::IRcsToCloudFinishNotifyData* notice) {
  const char* status = notice ? notice->GetStatusCode() : nullptr;
  if (!status) {
    KEL_LOG(kel::kLogError).Format(L"%s[覆盖云端]接收服务器第二次MQTT通知数据为空", kNimbraLogTag);
    return 1;
  }
  const char* failed = notice->GetFailCount();
  const char* succeeded = notice->GetSuccessCount();
  if (!failed || !succeeded) {
    KEL_LOG(kel::kLogError).Format(L"%s[覆盖云端]接收服务器第二次MQTT通知数据为空!", kNimbraLogTag);
    return 1;
  }
  KEL_LOG(kel::kLogTrace)
      .Format(L"%s[同步]返回状态码 = %s, 失败数 = %s, 成功数 = %s", kNimbraLogTag,
              Wide(status).c_str(), Wide(failed).c_str(), Wide(succeeded).c_str());
  if (!TakeSyncWait(kSyncOverride)) {
    KEL_LOG(kel::kLogWarning).Format(L"%s[覆盖云端]没有等待中的覆盖，忽略通知", kNimbraLogTag);
    return 1;
  }
  PostSyncState(std::wstring());
  const std::string code(status);
  if (code != "0" && code != "200")
    return 0;  // refused: the label above shows the failure, the button is enabled
  // OverrideCountLine takes std::string, which can't be built from a null pointer, so both counts
  // had to be checked above.
  const std::wstring info = ResourceText(kSuccessText) + OverrideCountLine(failed, succeeded);
  KEL_LOG(kel::kLogTrace).Format(L"%s[提示框]strInfo = %s", kNimbraLogTag, info.c_str());
  PostToast(info);
  return 0;
}

void CNimbracardsBiz::DoToCloudFinishNotify(rcs::msg::IRcsToCloudFinishNotifyData* notice) {
  HandleToCloudFinish(notice);
}

void CNimbracardsBiz::DoOverrideFinishedNotify(rcs::msg::IRcsToCloudFinishNotifyData* notice) {
  HandleOverrideFinished(notice);
}

void CNimbracardsBiz::DoMergeFinishedNotify(rcs::msg::IRcsToCloudFinishNotifyData* notice) {
  HandleMergeFinished(notice);
}

// ---- Prompt lines ---------------------------------------------------------------

std::wstring CNimbracardsBiz::ListCountLine(const NimbraListCountContext& counts) {
  // The counts are compared as text, never as numbers. Added "0" and merged "3" give the merged
  // line alone; "2" and "3" give both; "0" and "0" give no line.
  const std::wstring added = counts.addedCount.c_str();
  const std::wstring merged = counts.mergedCount.c_str();
  const std::wstring downloaded = counts.downloadCount.c_str();
  if (added == L"0" && merged != L"0")
    return L"\r\n合并数:" + merged;
  if (added != L"0" && merged == L"0")
    return L"\r\n新增数:" + added;
  // A download has both counts empty, and empty differs from "0"; without the test for an empty
  // merged count it would end here instead of in the branch below.
  if (added != L"0" && merged != L"0" && !merged.empty())
    return L"\r\n新增数:" + added + L" 合并数:" + merged;
  if (added.empty() && merged.empty() && downloaded != L"0")
    return L"\r\n下载数:" + downloaded;
  return std::wstring();
}

// Leaves out a count of "0": failed "0" with succeeded "5" names only the successes, "2" with "5"
// names both, and two zeros add nothing to the prompt.
std::wstring CNimbracardsBiz::OverrideCountLine(const std::string& failCount,
                                                const std::string& successCount) {
  if (failCount == "0" && successCount != "0")
    return Printf(L"\r\n成功数:%s", successCount);
  if (failCount != "0" && successCount == "0")
    return Printf(L"\r\n失败数:%s", failCount);
  if (failCount != "0" && successCount != "0")
    return Printf(L"\r\n失败数:%s 成功数:%s", failCount, successCount);
  return std::wstring();
}

// ---- The list answers -----------------------------------------------------------

int CNimbracardsBiz::HandleListAnswer(KelHttpResult* result, const NimbraListCountContext* counts) {
  if (result && !IsFinalHttpResult(result))
    return 1;
  // Null counts mean a list request that doesn't follow a finish notice; the prompt then has no
  // count line.
  const bool plain = counts == nullptr;
  if (!result) {
    PostReEnable();
    return 1;
  }
  if (!result->response) {
    PostSyncState(ResourceText(kNetErrorText));
    PostReEnable();
    return 1;
  }
  const int status = result->response->GetStatusCode();
  if (plain)
    KEL_LOG(kel::kLogTrace).Format(L"%s[获取通讯录]--返回码：%d", kNimbraLogTag, status);
  switch (status) {
    case 200: {
      const std::string body = HttpBodyOf(result);
      // An accepted answer without a body stands for an empty book, so the map is cleared.
      if (body.empty()) {
        ClearAddrbookList();
        PostSyncState(ResourceText(kEmptyListText));
        break;
      }
      if (!IsAcceptedListAnswer(body)) {
        // What could not be read replaces nothing: the book stays as it was.
        KEL_LOG(kel::kLogWarning)
            .Format(L"%s[获取通讯录]--返回数据无法解析，保留原有数据", kNimbraLogTag);
        PostSyncState(std::wstring());
        // Returns past the host message at the end, since the contacts haven't changed.
        return 0;
      }
      bool loaded = false;
      {
        // One lock spans clearing and filling, so no lookup on another thread meets the
        // half-filled map. Both calls lock it again, which the recursive mutex allows.
        std::lock_guard<std::recursive_mutex> guard(lock_);
        ClearAddrbookList();
        loaded = LoadAddrbookListFromServer(body.c_str());
      }
      // Also runs when nothing was loaded, because the map has been cleared by then.
      SaveAddressBookToLocal();
      if (!loaded)
        break;  // an empty list: the label says so
      PublishAddrbookList();
      // InitAddrbookData turns the prompt off before its request. The first loaded list turns it
      // on again and skips only the toast; the host is still told.
      if (!PromptOnRefresh()) {
        SetPromptOnRefresh(true);  // the first list after start stays quiet
        break;
      }
      std::wstring info = ResourceText(kSuccessText);
      if (plain) {
        KEL_LOG(kel::kLogTrace).Format(L"%s[提示框]strInfo = %s", kNimbraLogTag, info.c_str());
      } else {
        info += ListCountLine(*counts);
        KEL_LOG(kel::kLogTrace).Format(L"[Nimbra通讯录同步]--[提示框]strInfo = %s", info.c_str());
      }
      PostToast(info);
      break;
    }
    case 400:
    case 401:
    case 403:
      if (plain)
        KEL_LOG(kel::kLogWarning).Format(L"%s认证失败，返回码=%d", kNimbraLogTag, status);
      PostReEnable();
      PostSyncState(ResourceText(kEmptyListText));
      break;
    case 404:
      if (plain)
        KEL_LOG(kel::kLogWarning).Format(L"%s无数据，返回码=%d", kNimbraLogTag, status);
      ClearAddrbookList();
      PostSyncState(ResourceText(kEmptyListText));
      PostToast(ResourceText(kSuccessText));
      break;
    default:
      PostSyncState(std::wstring());
      KEL_LOG(kel::kLogWarning).Format(L"GetCloudAddrbookList Fail: 返回码=%d", status);
      break;
  }
  // Reached by every status, failures included; this kind of message has no payload, hence the
  // empty lists.
  NotifyHostOfChange(kNimbraListLoaded, {}, {});
  return 0;
}
