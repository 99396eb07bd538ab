// Controls of the host stand-in, for the host program, the other stand-ins and tests.
// Not part of the host interface: system code never includes this header.
//
// Threads: every control may be called from any thread, except that StopHost,
// WaitIdle and AdvanceClock wait for the host's loops and so are refused on the
// thread of any loop (queue 1, queue 2, a stand-in's loop): they log an error
// and return at once (StopHost answers false).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "framework/KelFrameworkV2.h"
#include "kel_export.h"

class IKelUIComponentManager;  // framework/IKelUIComponentManager.h

namespace kelhost {

class MessageLoop;

struct HostOptions {
  // Time: a manual clock only moves when AdvanceClock is called.
  bool manualClock = false;
  // Start value of the manual clock, in 100 ns units since 1970 (0: the real time now).
  int64_t manualClockStart = 0;
  // Settings: a JSON file, or JSON text (text wins when both are given); empty: the embedded
  // defaults.
  std::string settingsFile;
  std::string settingsJson;
  // Folder for the host's own files (registry store); empty: the settings' "dataRoot", else
  // $XDG_DATA_HOME/kelhost (~/.local/share/kelhost). When given here, the Documents folder is
  // its "Documents" subfolder too, unless the settings name "documentsFolder" (so a test's
  // host never writes into the user's own Documents).
  std::string dataRoot;
};

// Starts the runtime of this process: framework, queues 1 and 2, clock, services,
// data objects, publishers. Answers false with a clear message in *error when the
// settings cannot be read or are wrong (the message names the member at fault);
// nothing is started then. Starting twice answers false. The process-wide
// settings of the Windows stand-in (registry store, Documents folder, ANSI code
// page) are taken over while the host runs.
KEL_HOST_API bool StartHost(const HostOptions& options, std::string* error = nullptr);
// Stops services and queues (pending runnables are deleted unrun, timers'
// runnables deleted), puts back the Windows stand-in's settings as they were
// before StartHost, and unloads plug-ins. Answers false, doing nothing, on a loop
// thread; true otherwise (also when no host runs).
KEL_HOST_API bool StopHost();
// Runs `fn` once, on StopHost's thread, when the running host next stops, before its
// queues do (a stand-in ends what it started for this host). Ignored when no host runs.
KEL_HOST_API void AtHostStop(std::function<void()> fn);
KEL_HOST_API bool IsHostRunning();
KEL_HOST_API std::string DataRoot();

// Waits until every message loop (queues 1 and 2 included), the timers due now
// and every stand-in thread that reports to the idle tracker have nothing left to do.
KEL_HOST_API void WaitIdle();
// Runs `fn` on queue 1 or 2 and waits for it (at once when called on that queue).
KEL_HOST_API void RunOnQueue(int queue, const std::function<void()>& fn);
KEL_HOST_API std::thread::id QueueThreadId(int queue);
// The loop of queue 1 (UI thread) or 2 (worker), for stand-ins that post
// messages or set timers there; null when the host is not running.
KEL_HOST_API MessageLoop* HostQueueLoop(int queue);

// Manual clock: moves time forward, running every timer of every loop that falls
// due on the way, in due-time order, each on its own loop, and waiting for loop
// and timer work only (never for HTTP transfers). Ignored with the real clock.
KEL_HOST_API void AdvanceClock(uint64_t milliseconds);
// The host's clock: milliseconds of the tick count (32-bit, wraps) and 100 ns units since 1970.
KEL_HOST_API uint32_t TickCount();
KEL_HOST_API int64_t NowUnix100ns();
KEL_HOST_API size_t LiveTimerCount();

// Idle tracking for stand-in threads that are no message loop (the HTTP completion
// thread): call WorkStarted when work is handed to such a thread and WorkFinished
// when it is done. WaitIdle waits for it; AdvanceClock does not.
KEL_HOST_API void WorkStarted();
KEL_HOST_API void WorkFinished();

// Logs.
struct LogLine {
  int level = 0;
  std::string function;
  std::string source;
  int line = 0;
  std::string text;  // UTF-8
};
// Lines written since the last call (always captured while the host runs).
KEL_HOST_API std::vector<LogLine> TakeLogLines();
// Echo log lines to standard error as they are written.
KEL_HOST_API void SetLogEcho(bool echo);

// Sets a server setting of configuration data 101 (such as "messagingHost") while the
// host runs; false when no host runs.
KEL_HOST_API bool SetServerSetting(const std::string& key, const std::string& value);

// Sets a client setting of configuration data 101 (such as "clientText" or
// "clientVersion") while the host runs; false when no host runs.
KEL_HOST_API bool SetClientSetting(const std::string& key, const std::string& value);

// The carrier type the "logonV2" UI publisher answers for an account (UTF-8):
// 1, 2 or 3; any other value forgets the account (it answers 0 again). The settings'
// "carrierTypes" (account -> 1, 2 or 3) give the first ones. False when no host runs.
KEL_HOST_API bool SetCarrierType(const std::string& account, int type);

// The "logonV2" publisher's header line; empty: no user logged on. A line with a
// control character (CR, LF ...) is refused: answers false, logs the refusal
// (never the value) and keeps the line it had.
KEL_HOST_API bool SetLogonHeader(const std::string& line);
// The "logonV2" publisher's access token (IKelLogonBiz::GetToken, kind -1); empty: none.
// A token with a control character, or of 512 bytes or more, is refused: answers
// false, logs the refusal (never the value) and keeps the token it had. False when no
// host runs.
KEL_HOST_API bool SetLogonToken(const std::string& token);

// The host's records of people and groups, as texts by key (UTF-8); a key left out
// makes its getter answer null. Keys, also those of the settings' "owner", "contacts"
// and "groups": people "uri", "userId", "mobile", "displayName", "nickname",
// "memberStatus", "memberLevel", "gender", "impresa", "birthDate", "localName",
// "profileText", "contactUri", "friendFlag"; groups
// "id", "name", "type", "ownerFlag"; group members "mobile", "displayName", "userId",
// "groupNickname".
using RecordFields = std::map<std::string, std::string>;

// Replaces the owner's record (data object 102, GetOwnerInfo). The record stays the
// same object; texts it answered before stop being valid, so call it while no plug-in
// reads the record. False when no host runs.
KEL_HOST_API bool SetOwnerRecord(const RecordFields& fields);
// Replaces the friend list (GetContactById finds a friend by "mobile", FindContactA
// and FindContactB by "userId"; the first of two with one number or id wins). Records answered
// before stay valid while the host runs. False when no host runs.
KEL_HOST_API bool SetContacts(const std::vector<RecordFields>& contacts);
// Gives the user an organisation address book with these members' mobile numbers
// (GetOrgTree answers it, GetContactForPicker knows them), or takes it away.
// False when no host runs.
KEL_HOST_API bool SetOrgTree(bool present, const std::vector<std::string>& memberMobiles = {});

// The host's address-book version (IKelOwnerInfoFriendListData::GetAddressBookInfo,
// GetAddressBookVersion); the settings' "addressBookVersion" gives the first one. False
// when no host runs.
KEL_HOST_API bool SetAddressBookVersion(const std::string& version);

// One group of data object 103.
struct GroupSetting {
  RecordFields fields;                // "id" (required, unique), "name", "type", "ownerFlag"
  int memberCount = -1;               // GetMemberCount; -1: the number of members
  std::vector<RecordFields> members;  // FindMember finds one by "mobile" (first wins)
};
// Replaces the groups. Records answered before stay valid while the host runs. False
// with a message in *error (nothing changed) when no host runs or a group has no id
// or an id given twice.
KEL_HOST_API bool SetGroups(const std::vector<GroupSetting>& groups, std::string* error = nullptr);

// The public-page match ("publicPageMatch") and the workbench URL ("workbenchUrl") are
// server settings: set them with SetServerSetting. The server's clock is set through
// IKelFramework::SetServerClock.

// Command 244 (open a person's contact) as the host's contact list, layer component 106,
// received it: the record's texts up to their first zero, and whether each field held one.
struct OpenContactRecord {
  std::string uri;
  int32_t zero = 0;  // the word at offset 128
  std::string userId;
  std::string name;
  bool uriTerminated = false;
  bool userIdTerminated = false;
  bool nameTerminated = false;
  intptr_t extra = 0;  // the command's second argument
};
// The commands received since the last call (empty when no host runs).
KEL_HOST_API std::vector<OpenContactRecord> TakeOpenContactRecords();
// Takes layer component 106 out of the layer registry, or puts it back. Ignored when no
// host runs.
KEL_HOST_API void SetContactListAbsent(bool absent);

// Registers a publisher pair under a name (either may be null); replaces an earlier one.
KEL_HOST_API void RegisterPublisher(const std::string& name,
                                    kel::KelBizPublisherV2* biz,
                                    kel::KelUIPublisherV2* ui);
KEL_HOST_API void UnregisterPublisher(const std::string& name);

// One call the plug-ins made on the host's recording "Metricbox" publishers, biz or UI
// (registered at start; a statistics plug-in registered under that name replaces both).
struct MetricboxEvent {
  std::string operation;  // "RecordEvent", "UploadEvent", "SetNetworkAddress", "Login", "Flush"
  int code = 0;           // RecordEvent: the event code (module, page and action packed)
  std::string text;       // the parameter text (UTF-8); a key-value pair as "key":"value"
};
// The calls recorded since the last call (empty when no host runs).
KEL_HOST_API std::vector<MetricboxEvent> TakeMetricboxEvents();

// The conversations the owner's record flags (IKelContactInfo::IsPeerFlagged);
// replaces the earlier list. Ignored when no host runs.
KEL_HOST_API void SetFlaggedPeers(const std::vector<std::string>& peerUris);

// The number of parsers in the host's tag parser cache (0 when no host runs).
KEL_HOST_API size_t TagCacheEntryCount();

// The UI component manager IKelFramework::GetUIComponentManager answers (null: none, the
// default). The host borrows it: its owner (the host's UI side) clears it before the
// manager goes away; StopHost forgets it too. False when no host runs.
KEL_HOST_API bool SetUIComponentManager(IKelUIComponentManager* manager);

// Switches that make parts of the framework chain answer null.
KEL_HOST_API void SetFrameworkV1Absent(bool absent);
KEL_HOST_API void SetServiceAbsent(int id, bool absent);
KEL_HOST_API void SetExiting(bool exiting);
// What kel::IsEnableShowDevTools answers (false at start). Ignored when no host runs.
KEL_HOST_API void SetShowDevTools(bool enabled);

// Plug-ins.
struct PluginInfo {
  std::string path;
  std::string entry;  // the loader entry found
  void* handle = nullptr;
  kel::KelComponentLoaderV2* loader = nullptr;
  kel::KelUIPublisherV2* ui = nullptr;
  kel::KelBizPublisherV2* biz = nullptr;
};
// Loads a library with dlopen(RTLD_NOW | RTLD_LOCAL), calls its loader entry
// (KelLoadModuleV2ByName, KelLoadModuleV2, or SetFramework and InitKelModule)
// and registers its publishers under `publisherName` when one is given.
// Answers false with a message in *error; the library is unloaded again then.
KEL_HOST_API bool LoadPlugin(const std::string& path,
                             const std::string& publisherName,
                             PluginInfo* info,
                             std::string* error = nullptr);
KEL_HOST_API std::vector<PluginInfo> LoadedPlugins();

// The plug-ins the settings' "plugins" list names, in order (library paths as
// written there: relative ones belong to the host program's folder).
struct PluginSetting {
  std::string library;
  std::string publisher;
};
KEL_HOST_API std::vector<PluginSetting> ConfiguredPlugins();

}  // namespace kelhost
