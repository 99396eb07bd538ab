// Services the public-account panels share (AgorixUiSupport.h).
#include "pubaccount/ui/AgorixUiSupport.h"

#include <cstdio>
#include <utility>

#include "basekit/KelRunnable.h"
#include "data/KelData.h"
#include "framework/IKelFramework.h"
#include "mainwindow/public/IMainPlatformUI.h"
#include "pubaccount/biz/AgorixBiz.h"
#include "pubaccount/biz/AgorixRequest.h"
#include "stats/public/IMetricboxBiz.h"
#include "stats/public/IMetricboxUI.h"
#include "toolkit/HostPublishers.h"
#include "toolkit/KelFunctionalRunnable.h"
#include "toolkit/MicroTime.h"
#include "toolkit/TextConv.h"
#include "toolkit/UsageCount.h"
#include "uikernel/UIObject.h"
#include "widgetry/RecentContactList.h"
#include "win32/WinTime.h"

namespace agorix {
namespace {

// A null global framework means no host is running. ServerLocalTime and UiComponentManager both
// start here and pass that on as false or null.
IKelFramework* FrameworkV1() {
  kel::KelFrameworkV2* framework = kel::globalFrameworkV2();
  return framework ? framework->GetFrameworkV1() : nullptr;
}

// The server time for the current tick count in local time; the fields are worked out
// again only when the second changes (rows and pages ask for it with every message).
bool ServerLocalTime(ExplodedTime& out) {
  IKelFramework* framework = FrameworkV1();
  if (!framework)
    return false;
  const int64_t seconds = framework->GetServerTime(GetTickCount());
  // The caches are per thread, so they need no lock. The starting value -1 goes with all-zero
  // fields.
  thread_local int64_t cachedSeconds = -1;
  thread_local ExplodedTime cached{};
  if (seconds != cachedSeconds) {
    ExplodedTime fields{};
    CMicroTime::FromUnixSeconds(seconds).ExplodeLocal(&fields);
    // The fields are stored even when the conversion left them zero, so repeat calls within that
    // second answer the same without converting again.
    cached = fields;
    cachedSeconds = seconds;
  }
  out = cached;
  // Year 0 marks fields that were never filled in. The text functions turn this false into an
  // empty string.
  return out.year != 0;
}

}  // namespace

bool PostToBiz(std::function<void(AgorixBiz&)> call) {
  // Calling an empty std::function throws, and that would happen later on the worker thread, so it
  // is refused here.
  if (!call)
    return false;
  // The biz singleton is looked up when the callable runs on queue 2, not when it is posted.
  auto* runnable = new kel::KelFunctionalRunnable__(
      [call = std::move(call)]() { call(*AgorixBiz::Instance()); });
  return kel::queueNonWorkflowRunnable(2, runnable, false);
}

void RecordUiEvent(uint32_t code, const std::string& params, const char* usage) {
  // The event and the usage count are independent: a missing publisher skips only the event. The
  // wide text is a temporary that lives just until RecordEvent returns.
  if (auto* metricbox = FindBizPublisher<IMetricboxBiz>("Metricbox"))
    metricbox->RecordEvent(static_cast<int>(code), Utf8ToWide(params.c_str()).c_str());
  if (usage)
    SendUsageCount(usage);
}

void RecordUiEventThroughUI(uint32_t code, const std::string& params, const char* usage) {
  if (auto* metricbox = FindUIPublisher<IMetricboxUI>("Metricbox"))
    metricbox->RecordEvent(static_cast<int>(code), Utf8ToWide(params.c_str()).c_str());
  if (usage)
    SendUsageCount(usage);
}

std::string AccountEventParams(const std::string& accountId) {
  // The result is a fragment without braces: id abc gives "公众号ID":"abc".
  return "\"公众号ID\":\"" + accountId + "\"";
}

kel::IMainPlatformUI* MainPlatform() {
  return FindUIPublisher<kel::IMainPlatformUI>("MainPlatform");
}

kel::IMainContentPluginManager* ContentManager() {
  kel::IMainPlatformUI* platform = MainPlatform();
  return platform ? platform->GetContentPluginManager() : nullptr;
}

UI::IRecentContactList* RecentList() {
  kel::IMainPlatformUI* platform = MainPlatform();
  IListCtrlBase* list = platform ? platform->GetRecentContactList() : nullptr;
  // The platform hands out the general list interface. The cast answers null when the list is not
  // a recent-contact list.
  return list ? dynamic_cast<UI::IRecentContactList*>(list) : nullptr;
}

IKelUIComponentManager* UiComponentManager() {
  IKelFramework* framework = FrameworkV1();
  return framework ? framework->GetUIComponentManager() : nullptr;
}

IKelContactInfo* FindHostContact(const std::string& accountId) {
  // An empty id is answered before the host data is asked.
  if (accountId.empty())
    return nullptr;
  IKelOwnerInfoFriendListData* data = FriendListData();
  return data ? data->GetContactByUri(accountId.c_str()) : nullptr;
}

// FindComponent and CreateComponent must get keys built the same way, or an existing view is not
// found, so callers take the key from here.
KelComponentKey ChatViewKey(const std::string& accountId) {
  KelComponentKey key;
  CopyUtf8Field(key.name, sizeof(key.name), accountId);
  return key;
}

bool SendChatViewCommand(const std::string& accountId, int command, void* arg) {
  IKelUIComponentManager* manager = UiComponentManager();
  if (!manager)
    return false;
  const KelComponentKey key = ChatViewKey(accountId);
  IBizUiRouter* view = nullptr;
  // The lookup succeeds only with result 0 and a view set. The view is never created here.
  if (manager->FindComponent(kPubChatViewType, &key, &view) != 0 || !view)
    return false;
  RouterCommand routerCommand;
  routerCommand.command = command;
  routerCommand.args[0] = reinterpret_cast<intptr_t>(arg);
  view->Execute(&routerCommand);
  // True says only that the view got the command; what Execute answered is dropped.
  return true;
}

IPubChatViewWindow* RequestChatViewWindow(IBizUiRouter* view) {
  if (!view)
    return nullptr;
  RouterCommand command;
  command.command = kPubChatCmdWindow;
  // Execute answers the window pointer as an integer, so an answer of 0 becomes null.
  return reinterpret_cast<IPubChatViewWindow*>(view->Execute(&command));
}

std::string ServerLocalTimeText() {
  ExplodedTime time{};
  if (!ServerLocalTime(time))
    return std::string();
  // Six ints of at most 11 characters, five separators and the terminating zero need 72 bytes, so
  // 80 always hold the text.
  char text[80];
  snprintf(text, sizeof(text), "%04d-%02d-%02d %02d:%02d:%02d", time.year, time.month,
           time.dayOfMonth, time.hour, time.minute, time.second);
  return text;
}

std::string ServerLocalDateText() {
  ExplodedTime time{};
  if (!ServerLocalTime(time))
    return std::string();
  // Three ints, two dashes and the zero need at most 36 bytes. Month 4 prints as 04, so the texts
  // of four-digit years sort by date.
  char text[48];
  snprintf(text, sizeof(text), "%04d-%02d-%02d", time.year, time.month, time.dayOfMonth);
  return text;
}

}  // namespace agorix
