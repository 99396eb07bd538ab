// Starting and stopping the host runtime, and the controls of HostControl.h.
#include "platform/host/runtime/Runtime.h"

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <vector>

#include "basekit/DevTools.h"
#include "basekit/Logger.h"
#include "platform/host/http/HttpService.h"
#include "platform/host/runtime/Clock.h"
#include "platform/host/runtime/EmbeddedSettings.h"
#include "platform/host/runtime/LogSink.h"
#include "platform/host/runtime/Registries.h"
#include "platform/win32/control/Win32Control.h"
#include "platform/winuser/control/WinUserControl.h"
#include "toolkit/TagParser.h"
#include "win32/WinReg.h"
#include "win32/WinText.h"

namespace kelhost {
namespace {

std::mutex g_startLock;
std::mutex g_stopLock;
std::vector<std::function<void()>> g_atStop;  // guarded by g_stopLock
std::atomic<Runtime*> g_runtime{nullptr};

// The settings of the Windows stand-in that the host takes over while it runs.
struct Win32Settings {
  std::string registryStore;
  std::string documentsFolder;
  std::string driveRoot;
  unsigned ansiCodePage = 0;
  kel::win32::InternetProxySetting internetProxy;
  std::map<char, DWORD> volumeSerials;
  std::string computerName;

  static Win32Settings Current() {
    Win32Settings s;
    s.registryStore = kel::win32::RegistryStorePath();
    s.documentsFolder = kel::win32::DocumentsFolder();
    s.driveRoot = kel::win32::DriveRoot();
    s.ansiCodePage = GetACP();
    s.internetProxy = kel::win32::InternetProxyOptions();
    s.volumeSerials = kel::win32::VolumeSerials();
    s.computerName = kel::win32::ComputerNameOverride();
    return s;
  }

  // Whatever Current reads must be set back here, or the host's value would outlive StopHost.
  void Restore() const {
    kel::win32::SetRegistryStorePath(registryStore);
    // An unset folder answers its default: leave it unset when that is what it answered.
    kel::win32::SetDocumentsFolder(std::string());
    if (kel::win32::DocumentsFolder() != documentsFolder)
      kel::win32::SetDocumentsFolder(documentsFolder);
    kel::win32::SetAnsiCodePage(ansiCodePage);
    kel::win32::SetDriveRoot(driveRoot);
    kel::win32::SetInternetProxyOptions(internetProxy);
    kel::win32::SetVolumeSerials(volumeSerials);
    kel::win32::SetComputerNameOverride(computerName);
  }
};

Win32Settings g_savedWin32;  // guarded by g_startLock

// The idle tracker of threads that are no message loop (the HTTP completion thread).
struct IdleTracker {
  std::mutex lock;
  std::condition_variable changed;
  long busy = 0;
};

IdleTracker& Tracker() {
  // Created on first use and not deleted, so no static destructor takes the mutex from a thread
  // that finishes work while the process exits.
  static IdleTracker* tracker = new IdleTracker;
  return *tracker;
}

void LogRefusal(const char* function, const wchar_t* what) {
  WriteLogLine(3, function, __FILE__, __LINE__, what);
}

// The Windows clocks read the host's clock while it runs; the real clocks answer
// in the moment between the host's stop and the reset of the clock source.
int64_t HostUnix100ns() {
  return Rt() ? HostClock().Unix100ns() : kel::win32::RealUnix100ns();
}

uint32_t HostTickCount() {
  return Rt() ? HostClock().TickCount() : kel::win32::RealTickCount();
}

std::string DefaultDataRoot() {
  const char* xdg = getenv("XDG_DATA_HOME");
  // A relative XDG_DATA_HOME is ignored. With /data the result is /data/kelhost; without it and
  // with HOME=/home/u it is /home/u/.local/share/kelhost.
  if (xdg && *xdg == '/')
    return std::string(xdg) + "/kelhost";
  const char* home = getenv("HOME");
  return std::string(home && *home ? home : "/tmp") + "/.local/share/kelhost";
}

bool ReadSettings(const HostOptions& options, HostSettings* settings, std::string* error) {
  std::string text;
  std::string origin;
  // Settings text wins over a settings file, and the embedded settings serve when neither is
  // given. The origin is passed to ParseSettings along with the text.
  if (!options.settingsJson.empty()) {
    text = options.settingsJson;
    origin = "the settings text";
  } else if (!options.settingsFile.empty()) {
    if (!ReadSettingsFile(options.settingsFile, &text, error))
      return false;
    origin = "the settings file " + options.settingsFile;
  } else {
    text = kEmbeddedSettings;
    origin = "the embedded settings";
  }
  return ParseSettings(text, origin, settings, error);
}

// Writes the registry values of the settings (string values below HKEY_CURRENT_USER)
// in one pass: the store is read and replaced once for all of them.
bool WriteRegistryValues(const std::vector<HostSettings::RegistryValue>& values) {
  std::vector<kel::win32::RegistryValueItem> items;
  items.reserve(values.size());
  for (const HostSettings::RegistryValue& v : values) {
    items.push_back(
        {kel::win32::Utf8ToUtf16(v.key), kel::win32::Utf8ToUtf16(v.name), REG_SZ, v.data});
  }
  return kel::win32::RegistrySetValues(items);
}

void ApplySettings(Runtime& rt, const HostSettings& s) {
  rt.config.server.table.Load(s.server);
  rt.config.proxy.table.Load(s.proxy);
  rt.config.client.table.Load(s.client);
  rt.owner.owner.table.Load(s.owner);
  rt.runtimeData.info.table.Load(s.runtime);
  rt.resources = s.resources;
  if (s.hasLogonHeader)
    rt.logon.Set(s.logonHeader);
  if (s.hasLogonToken)
    rt.logon.SetToken(s.logonToken);
  for (const auto& carrier : s.carrierTypes)
    rt.logonUI.Set(carrier.first, carrier.second);
  SetOsVersion(s.osVersion);  // checked with the settings
  kel::win32::SetVolumeSerials(
      std::map<char, DWORD>(s.volumeSerials.begin(), s.volumeSerials.end()));
  kel::win32::SetComputerNameOverride(s.computerName);
  rt.owner.SetContacts(s.contacts);
  rt.owner.SetOrgTree(s.hasOrgTree, s.orgTreeMembers);
  rt.groups.SetGroups(s.groups);
  CBizMiscHelper::RangeSet* sets[3] = {&rt.config.singletons.bizMiscHelper.firstRanges,
                                       &rt.config.singletons.bizMiscHelper.secondRanges,
                                       &rt.config.singletons.bizMiscHelper.thirdRanges};
  // The order of sets fixes which ranges go where: numberRanges[0] fills firstRanges, [1]
  // secondRanges and [2] thirdRanges.
  for (int i = 0; i < 3; ++i) {
    for (const auto& range : s.numberRanges[i])
      (*sets[i])[CStringW(range.first.c_str())] = CStringW(range.second.c_str());
  }
  if (s.hasAddressBookVersion)
    rt.owner.addressBook.table.Set("version", s.addressBookVersion);
  for (const HostSettings::Plugin& plugin : s.plugins)
    rt.pluginSettings.push_back({plugin.library, plugin.publisher});
}

}  // namespace

bool LogonPublisher::GetLogonHeader(char* buffer) {
  if (!buffer)
    return false;
  std::lock_guard<std::mutex> guard(lock_);
  if (header_.empty())
    return false;
  // The caller's buffer must hold 512 bytes, since no size is passed: a header of 600 characters
  // is cut to 511 plus the terminator. When there is no header the buffer is left untouched,
  // unlike in GetToken.
  size_t n = header_.size() < 511 ? header_.size() : 511;
  header_.copy(buffer, n);
  buffer[n] = '\0';
  return true;
}

bool LogonPublisher::GetToken(int kind, char* buffer) {
  if (!buffer)
    return false;
  // Terminated before the checks, so a refused kind or a missing token leaves an empty string in
  // the buffer.
  buffer[0] = '\0';
  std::lock_guard<std::mutex> guard(lock_);
  if (kind != -1 || token_.empty())
    return false;
  // Settings and SetLogonToken keep the token below 512 bytes.
  size_t n = token_.size() < 511 ? token_.size() : 511;
  token_.copy(buffer, n);
  buffer[n] = '\0';
  return true;
}

void LogonPublisher::SetToken(const std::string& token) {
  std::lock_guard<std::mutex> guard(lock_);
  token_ = token;
}

void LogonPublisher::Set(const std::string& line) {
  std::lock_guard<std::mutex> guard(lock_);
  header_ = line;
}

int LogonUIPublisher::GetCarrierType(const char* account) {
  if (!account || !*account)
    return 0;
  std::lock_guard<std::mutex> guard(lock_);
  auto it = types_.find(account);
  return it == types_.end() ? 0 : it->second;
}

void LogonUIPublisher::Set(const std::string& account, int type) {
  std::lock_guard<std::mutex> guard(lock_);
  // Only 1 to 3 are stored. Another value, such as 0 or 4, removes the account, and GetCarrierType
  // then answers 0 as for an unknown one.
  if (type >= 1 && type <= 3)
    types_[account] = type;
  else
    types_.erase(account);
}

Runtime::Runtime() = default;
Runtime::~Runtime() = default;

Runtime* Rt() {
  // Pairs with the release store in StartHost: a thread that sees the pointer also sees the
  // Runtime filled in before it.
  return g_runtime.load(std::memory_order_acquire);
}

MessageLoop* QueueLoop(int queue) {
  Runtime* rt = Rt();
  if (!rt)
    return nullptr;
  return queue == 1 ? &rt->queue1 : queue == 2 ? &rt->queue2 : nullptr;
}

bool StartHost(const HostOptions& options, std::string* error) {
  // Held for the whole start, so of two threads starting at once the second finds Rt() set and is
  // refused.
  std::lock_guard<std::mutex> startGuard(g_startLock);
  if (Rt()) {
    if (error)
      *error = "the host is already running";
    return false;
  }
  HostSettings settings;
  if (!ReadSettings(options, &settings, error))
    return false;

  auto rt = std::make_unique<Runtime>();
  // The caller's folder comes first, then that of the settings, then the default.
  rt->dataRoot = !options.dataRoot.empty()    ? options.dataRoot
                 : !settings.dataRoot.empty() ? settings.dataRoot
                                              : DefaultDataRoot();
  std::error_code ec;
  std::filesystem::create_directories(rt->dataRoot, ec);
  if (ec) {
    if (error)
      *error = "cannot create the data folder " + rt->dataRoot + ": " + ec.message();
    return false;
  }
  // Taken before the first setter below, so that Restore can bring back the state from before the
  // start. It stays local until no later step returns an error, and only then becomes g_savedWin32
  // for StopHost.
  const Win32Settings saved = Win32Settings::Current();
  if (settings.ansiCodePage && !kel::win32::SetAnsiCodePage(settings.ansiCodePage)) {
    if (error)
      *error = "the settings' member \"ansiCodePage\" names a code page that is not available";
    return false;
  }
  // The store path must change before the values are written, or they would land in the store used
  // before the start.
  kel::win32::SetRegistryStorePath(rt->dataRoot + "/registry.json");
  if (!WriteRegistryValues(settings.registry)) {
    saved.Restore();
    if (error)
      *error = "cannot write the registry values of the settings' member \"registry\"";
    return false;
  }
  kel::win32::SetDriveRoot(rt->dataRoot);
  // A folder named in the settings wins. Otherwise Documents goes below the data root only when
  // the caller chose that root; with a root from the settings or the default, the documents folder
  // stays as it was.
  if (!settings.documentsFolder.empty())
    kel::win32::SetDocumentsFolder(settings.documentsFolder);
  else if (!options.dataRoot.empty())
    kel::win32::SetDocumentsFolder(rt->dataRoot + "/Documents");
  g_savedWin32 = saved;
  kel::win32::ResetLaunchStandIns();
  ApplySettings(*rt, settings);

  HostClock().Reset(options.manualClock, options.manualClockStart);
  rt->http = std::make_unique<HttpService>();
  rt->messageCenter = std::make_unique<MessageCenter>();
  rt->framework = std::make_unique<Framework>(*rt);
  // Each pair is biz, then UI, as GetBizPublisher and GetUIPublisher expect.
  rt->publishers["logonV2"] = {&rt->logon, &rt->logonUI};
  rt->publishers["Metricbox"] = {&rt->metricbox, &rt->metricboxUI};
  rt->layerComponents.Set(kKelContactListLayerId, &rt->contactList);
  rt->fileTransfer = std::make_unique<FileTransferHost>(*rt);
  rt->components.Set(kKelSipcClientComponentId, &rt->fileTransfer->client);
  rt->layerComponents.Set(kKelEventLayerId, &rt->eventLayer);
  rt->layerComponents.Set(kKelContactPublisherLayerId, &rt->contactPublisher);
  rt->layerComponents.Set(kKelCustomerServiceLayerId, &rt->customerService);
  rt->tagCache = std::make_unique<CTagParserCache>();
  // tagContext only borrows the cache that rt->tagCache owns, so StopHost clears this pointer
  // before it resets the owner.
  rt->config.singletons.tagContext.store(rt->tagCache.get(), std::memory_order_release);

  rt->queue1.Start();
  rt->queue2.Start();
  rt->http->Start();
  // The last step of building: from here other threads can reach the Runtime, with its loops
  // already started. The raw pointer now owns it until StopHost deletes it.
  g_runtime.store(rt.release(), std::memory_order_release);
  kel::win32::SetClockSource(&HostUnix100ns, &HostTickCount);
  return true;
}

bool StopHost() {
  // A loop thread would wait for itself, both in WaitIdle and when its own queue is stopped. This
  // is checked before g_startLock is taken.
  if (OnLoopThread()) {
    LogRefusal("StopHost", L"[host] the host cannot be stopped from one of its loop threads");
    return false;
  }
  std::lock_guard<std::mutex> startGuard(g_startLock);
  Runtime* rt = Rt();
  // Stopping a host that does not run counts as success, so a second StopHost does no harm.
  if (!rt)
    return true;
  std::vector<std::function<void()>> atStop;
  {
    std::lock_guard<std::mutex> guard(g_stopLock);
    // The functions are moved out and called without g_stopLock, so one that calls AtHostStop does
    // not block on it. They run in the order they were added, while Rt() and the loops still work.
    atStop.swap(g_atStop);
  }
  for (const auto& fn : atStop)
    fn();
  rt->fileTransfer->Stop();
  // Set before the wait, so that work still draining in WaitIdle can see through IsExiting that
  // the host is closing.
  rt->exiting = 1;
  WaitIdle();
  {
    // Plug-in publishers must not be reached once their libraries go.
    std::lock_guard<std::mutex> guard(rt->lock);
    rt->publishers.clear();
  }
  rt->components.Clear();
  rt->layerComponents.Clear();
  rt->uiComponents.store(nullptr, std::memory_order_release);
  // HTTP stops before the queues because its completions are posted to a loop.
  rt->http->Stop();
  rt->queue1.Stop();
  rt->queue2.Stop();
  ResetWindowing();
  kel::win32::SetClockSource(nullptr, nullptr);
  g_runtime.store(nullptr, std::memory_order_release);
  HostClock().Reset(false, 0);  // loops of other stand-ins go on with the real clock
  g_savedWin32.Restore();
  SetOsVersion(std::string());
  // Cached parsers are deleted through the code of the libraries that made them.
  rt->config.singletons.tagContext.store(nullptr, std::memory_order_release);
  rt->tagCache.reset();
  // Comes after the publishers, component tables and tag cache are emptied, since those may hold
  // objects whose code lies in the libraries, and before the delete, since it needs rt's lock and
  // list. The Runtime is passed in because Rt() is already null.
  UnloadPlugins(*rt);
  delete rt;
  return true;
}

void AtHostStop(std::function<void()> fn) {
  // An empty function, or one given while no host runs, is dropped without a word.
  if (!fn || !Rt())
    return;
  std::lock_guard<std::mutex> guard(g_stopLock);
  g_atStop.push_back(std::move(fn));
}

bool IsHostRunning() {
  return Rt() != nullptr;
}

std::string DataRoot() {
  Runtime* rt = Rt();
  return rt ? rt->dataRoot : std::string();
}

// Each call needs one WorkFinished; while the count is above zero WaitIdle does not return.
void WorkStarted() {
  IdleTracker& t = Tracker();
  std::lock_guard<std::mutex> guard(t.lock);
  ++t.busy;
}

void WorkFinished() {
  IdleTracker& t = Tracker();
  std::lock_guard<std::mutex> guard(t.lock);
  // A surplus call is held at 0. If the count stayed at -1, the next WorkStarted would bring it to
  // 0 and WaitIdle could return while that work was still running.
  if (--t.busy <= 0) {
    t.busy = 0;
    t.changed.notify_all();
  }
}

void WaitIdle() {
  if (OnLoopThread()) {
    LogRefusal("WaitIdle", L"[host] WaitIdle cannot wait on one of the host's loop threads");
    return;
  }
  IdleTracker& t = Tracker();
  // Tracked work ends by posting to a loop, and loop work may start tracked work:
  // wait until one look finds both idle.
  for (;;) {
    // Waits without t.lock, so that tasks on the loops can call WorkStarted and WorkFinished
    // meanwhile.
    WaitAllLoopsIdle();
    {
      std::unique_lock<std::mutex> guard(t.lock);
      if (t.busy == 0 && AllLoopsIdle())
        return;
      // Reaching 0 is not enough to return. If the loops are idle and busy is 1, the work may post
      // a task as it ends, so the loop goes round and waits for the message loops again.
      t.changed.wait(guard, [&] { return t.busy == 0; });
    }
  }
}

void RunOnQueue(int queue, const std::function<void()>& fn) {
  MessageLoop* loop = QueueLoop(queue);
  if (!loop)
    return;
  // Called on the queue's own thread, fn runs at once; posting it and waiting would block the very
  // thread that has to run it.
  if (loop->IsCurrent()) {
    fn();
    return;
  }
  std::mutex lock;
  std::condition_variable done;
  bool finished = false;
  auto finish = [&] {
    // Notifying under the lock keeps the waiter from returning, and so destroying the condition
    // variable on its stack, before notify_all is done.
    std::lock_guard<std::mutex> guard(lock);
    finished = true;
    done.notify_all();
  };
  Task task;
  // Capturing by reference works because this function does not return before finish has run, so
  // fn and the locals outlive the task.
  task.run = [&] {
    fn();
    finish();
  };
  // The waiter is released as well when the loop calls drop instead of run; fn has then not been
  // executed, and the caller is not told.
  task.drop = finish;
  loop->Post(std::move(task));
  std::unique_lock<std::mutex> guard(lock);
  done.wait(guard, [&] { return finished; });
}

std::thread::id QueueThreadId(int queue) {
  MessageLoop* loop = QueueLoop(queue);
  return loop ? loop->ThreadId() : std::thread::id();
}

MessageLoop* HostQueueLoop(int queue) {
  return QueueLoop(queue);
}

void AdvanceClock(uint64_t milliseconds) {
  if (!Rt())
    return;
  if (!AdvanceLoopClocks(milliseconds))
    LogRefusal("AdvanceClock", L"[host] the clock cannot be advanced from a loop thread");
}

uint32_t TickCount() {
  return Rt() ? HostClock().TickCount() : 0;
}

int64_t NowUnix100ns() {
  return Rt() ? HostClock().Unix100ns() : 0;
}

size_t LiveTimerCount() {
  // SetTimer's timers run on queue 2, so only that loop is counted.
  MessageLoop* loop = QueueLoop(2);
  return loop ? loop->TimerCount() : 0;
}

bool SetServerSetting(const std::string& key, const std::string& value) {
  Runtime* rt = Rt();
  if (!rt)
    return false;
  rt->config.server.table.Set(key, value);
  return true;
}

bool SetClientSetting(const std::string& key, const std::string& value) {
  Runtime* rt = Rt();
  if (!rt)
    return false;
  rt->config.client.table.Set(key, value);
  return true;
}

bool SetCarrierType(const std::string& account, int type) {
  Runtime* rt = Rt();
  if (!rt)
    return false;
  // The answer is true for a type outside 1 to 3 as well; such a type removes the account's entry.
  rt->logonUI.Set(account, type);
  return true;
}

bool SetLogonHeader(const std::string& line) {
  Runtime* rt = Rt();
  if (!rt)
    return false;
  // A refused line leaves the earlier header in place. An empty stored header makes GetLogonHeader
  // answer false.
  if (!IsSafeHeaderLine(line)) {
    kel::Logger(3, __FUNCTION__, __FILE__, __LINE__)
        << "[host] refused a logon header holding a line break or another control character";
    return false;
  }
  rt->logon.Set(line);
  return true;
}

void RegisterPublisher(const std::string& name,
                       kel::KelBizPublisherV2* biz,
                       kel::KelUIPublisherV2* ui) {
  Runtime* rt = Rt();
  if (!rt)
    return;
  std::lock_guard<std::mutex> guard(rt->lock);
  // Replaces an earlier pair of the same name. The pointers are borrowed, so both objects must
  // live until the name is unregistered or the host has stopped.
  rt->publishers[name] = {biz, ui};
}

void UnregisterPublisher(const std::string& name) {
  Runtime* rt = Rt();
  if (!rt)
    return;
  std::lock_guard<std::mutex> guard(rt->lock);
  rt->publishers.erase(name);
}

bool SetUIComponentManager(IKelUIComponentManager* manager) {
  Runtime* rt = Rt();
  if (!rt)
    return false;
  rt->uiComponents.store(manager, std::memory_order_release);
  return true;
}

void SetFrameworkV1Absent(bool absent) {
  if (Runtime* rt = Rt())
    rt->frameworkV1Absent = absent;
}

void SetServiceAbsent(int id, bool absent) {
  Runtime* rt = Rt();
  if (!rt)
    return;
  std::lock_guard<std::mutex> guard(rt->lock);
  // Takes effect at the next GetService call; a service pointer handed out earlier is not
  // withdrawn.
  if (absent) {
    rt->absentServices.insert(id);
  } else {
    rt->absentServices.erase(id);
  }
}

void SetExiting(bool exiting) {
  if (Runtime* rt = Rt())
    rt->exiting = exiting ? 1 : 0;
}

void SetShowDevTools(bool enabled) {
  if (Runtime* rt = Rt())
    rt->showDevTools = enabled;
}

std::vector<MetricboxEvent> TakeMetricboxEvents() {
  Runtime* rt = Rt();
  return rt ? rt->metricbox.Take() : std::vector<MetricboxEvent>();
}

bool SetLogonToken(const std::string& token) {
  Runtime* rt = Rt();
  if (!rt)
    return false;
  if (!IsSafeToken(token)) {
    kel::Logger(3, __FUNCTION__, __FILE__, __LINE__)
        << "[host] refused an access token holding a control character or too long";
    return false;
  }
  rt->logon.SetToken(token);
  return true;
}

bool SetOwnerRecord(const RecordFields& fields) {
  Runtime* rt = Rt();
  if (!rt)
    return false;
  rt->owner.owner.table.Assign(fields);
  return true;
}

bool SetContacts(const std::vector<RecordFields>& contacts) {
  Runtime* rt = Rt();
  if (!rt)
    return false;
  rt->owner.SetContacts(contacts);
  return true;
}

bool SetAddressBookVersion(const std::string& version) {
  Runtime* rt = Rt();
  if (!rt)
    return false;
  rt->owner.addressBook.table.Set("version", version);
  return true;
}

bool SetOrgTree(bool present, const std::vector<std::string>& memberMobiles) {
  Runtime* rt = Rt();
  if (!rt)
    return false;
  rt->owner.SetOrgTree(present, memberMobiles);
  return true;
}

std::vector<OrgNoticeRecord> TakeOrgNotices() {
  Runtime* rt = Rt();
  return rt ? rt->owner.Notices().Take() : std::vector<OrgNoticeRecord>();
}

std::string OrgTreeText() {
  Runtime* rt = Rt();
  return rt ? DescribeOrgTree(rt->owner.GetOrgTree()) : std::string();
}

bool ClearOrgTree() {
  Runtime* rt = Rt();
  if (!rt)
    return false;
  IKelOrgTree* root = rt->owner.OrgRoot();
  // Held across the loop so that the count and the child at index 0 belong to the same state of
  // the tree. The nodes' lock is recursive, so the calls below may take it again.
  KelOrgTreeLock lock(root);
  // Taking index 0 each time needs no counter; a rising index would skip children as the rest move
  // up.
  while (root->GetChildCount() > 0)
    root->RemoveChild(root->GetChildAt(0));
  return true;
}

bool SetGroups(const std::vector<GroupSetting>& groups, std::string* error) {
  std::string why;
  Runtime* rt = Rt();
  if (!rt) {
    why = "the host does not run";
  } else if (CheckGroups(groups, &why)) {
    rt->groups.SetGroups(groups);
    return true;
  } else {
    // CheckGroups leaves its reason in why, worded to follow "the group list". The groups in use
    // stay unchanged.
    why = "the group list " + why;
  }
  if (error)
    *error = why;
  return false;
}

void SetFlaggedPeers(const std::vector<std::string>& peerUris) {
  if (Runtime* rt = Rt())
    rt->owner.owner.SetFlaggedPeers(peerUris);
}

size_t TagCacheEntryCount() {
  Runtime* rt = Rt();
  if (!rt || !rt->tagCache)
    return 0;
  // The cache has its own lock, separate from rt->lock, and its entries are counted under it.
  std::lock_guard<std::recursive_mutex> guard(rt->tagCache->lock);
  return rt->tagCache->entries.size();
}

std::vector<PluginSetting> ConfiguredPlugins() {
  Runtime* rt = Rt();
  // Read without rt->lock: ApplySettings fills the list before the Runtime is published.
  return rt ? rt->pluginSettings : std::vector<PluginSetting>();
}

}  // namespace kelhost

namespace kel {

bool IsEnableShowDevTools() {
  kelhost::Runtime* rt = kelhost::Rt();
  // Answers false while no host runs.
  return rt && rt->showDevTools.load();
}

}  // namespace kel
