// Small services the public-account panels share: posting work to the biz's worker
// thread, the UI statistics, the host chat view's commands and the host objects the
// panels look up.
//
// Threads: every function is called on the UI thread (queue 1). PostToBiz hands its
// callable to queue 2 (the worker thread): the callable owns copies of everything it
// uses (capture by value; never a pointer to a UI object or a borrowed record) and runs
// there once, with the biz singleton. Nothing here waits for the biz.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "basekit/KelString.h"
#include "framework/IKelUIComponentManager.h"
#include "views/PubChatView.h"

class AgorixBiz;  // pubaccount/biz/AgorixBiz.h
class IKelContactInfo;
namespace kel {
class IMainPlatformUI;
class IMainContentPluginManager;
}  // namespace kel
namespace UI {
class IRecentContactList;
}

namespace agorix {

// Posts `call` to queue 2 (kel::queueNonWorkflowRunnable); it runs there with
// AgorixBiz::Instance(). False (and the callable is dropped) when no host runs.
bool PostToBiz(std::function<void(AgorixBiz&)> call);

// A UI statistics event: IMetricboxBiz::RecordEvent(code, params) of the "Metricbox" biz
// publisher (skipped when it is missing), then, when usage is not null, the usage count
// of that name (posted to the biz: AgorixBiz::CountUsage). params is UTF-8.
void RecordUiEvent(uint32_t code, const std::string& params, const char* usage);
// The same through IMetricboxUI::RecordEvent of the "Metricbox" UI publisher.
void RecordUiEventThroughUI(uint32_t code, const std::string& params, const char* usage);
// `"公众号ID":"<id>"`, the parameter text of most events.
std::string AccountEventParams(const std::string& accountId);

// The host objects; each null when missing.
kel::IMainPlatformUI* MainPlatform();
kel::IMainContentPluginManager* ContentManager();
UI::IRecentContactList* RecentList();
IKelUIComponentManager* UiComponentManager();
// The host contact of an account id (IKelOwnerInfoFriendListData::GetContactByUri).
IKelContactInfo* FindHostContact(const std::string& accountId);

// The key of the chat view of an account (kind 0, the id as name, cut to 127 bytes).
KelComponentKey ChatViewKey(const std::string& accountId);
// Sends a command {command, arg, 0, 0, 0} to the chat view of the account (type 244,
// found with FindComponent). False, sending nothing, when the component manager or the
// view is missing. arg is borrowed for the call (views/PubChatView.h says what each
// command carries).
bool SendChatViewCommand(const std::string& accountId, int command, void* arg);
// Command 541 to a chat view the caller found or made: the view's window object
// (owned by the view, valid while it lives), or null when view is null or it has none.
IPubChatViewWindow* RequestChatViewWindow(IBizUiRouter* view);

// The host server time for the current tick count (IKelFramework::GetServerTime) in
// local time: "%04d-%02d-%02d %02d:%02d:%02d", and its date part "%04d-%02d-%02d".
// Empty when no host runs.
std::string ServerLocalTimeText();
std::string ServerLocalDateText();

}  // namespace agorix
