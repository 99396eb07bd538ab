// The host runtime of this process: framework objects, queues, clock, timers,
// registries, data objects, publishers and plug-in loading.
//
// One runtime per process (the library is shared by every plug-in). StartHost
// builds it, StopHost tears it down in this order: plug-ins' publishers are
// unregistered, timers stopped, queues stopped (pending runnables deleted
// unrun), services stopped, libraries unloaded.
#include <dlfcn.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include <json/json.h>

#include "basekit/KelRunnable.h"
#include "basekit/Logger.h"
#include "framework/IKelFramework.h"
#include "framework/KelFrameworkV2.h"
#include "platform/host/http/HttpService.h"
#include "platform/host/runtime/Clock.h"
#include "platform/host/runtime/DataObjects.h"
#include "platform/host/runtime/EmbeddedSettings.h"
#include "platform/host/runtime/TaskQueue.h"
#include "platform/host/testing/HostControl.h"
#include "platform/win32/testing/Win32Control.h"
#include "publishers/IKelLogonBiz.h"
#include "win32/WinReg.h"
#include "win32/WinText.h"

namespace kelhost {
namespace {

// The "logonV2" publisher: hands out the configured logon header line.
class LogonPublisher : public IKelLogonBiz {
 public:
  // The buffer must hold 512 bytes, as no size is passed. When the result is false, the buffer is
  // left untouched.
  bool GetLogonHeader(char* buffer) override {
    if (!buffer)
      return false;
    std::lock_guard<std::mutex> guard(lock_);
    if (header_.empty())
      return false;
    // A longer line is cut: of 600 characters 511 are copied, and the terminator takes the last
    // byte.
    size_t n = header_.size() < 511 ? header_.size() : 511;
    header_.copy(buffer, n);
    buffer[n] = '\0';
    return true;
  }
  void Set(const std::string& line) {
    std::lock_guard<std::mutex> guard(lock_);
    header_ = line;
  }

 private:
  std::mutex lock_;
  std::string header_;
};

// Runtime owns these two through pointers while they keep a reference back to it, so the names are
// needed before either class is defined.
class MessageCenter;
class Framework;

// Everything the host owns in one object. StartHost fills it before other threads can reach it
// through Rt(), and StopHost deletes it. Members above the lock are set up once and synchronise
// themselves where needed.
struct Runtime {
  Clock clock;
  TaskQueue queue1{"kel-queue1-ui"};
  TaskQueue queue2{"kel-queue2"};
  std::unique_ptr<TimerService> timers;
  std::unique_ptr<HttpService> http;
  std::unique_ptr<MessageCenter> messageCenter;
  std::unique_ptr<Framework> framework;
  ConfigData config;
  OwnerData owner;
  RuntimeData runtimeData;
  LogonPublisher logon;
  std::string dataRoot;

  std::mutex lock;  // guards what follows
  // Publisher name to its business and UI objects; either may be null. The pointers are not owned
  // and must stay valid until the entry is removed.
  std::map<std::string, std::pair<kel::KelBizPublisherV2*, kel::KelUIPublisherV2*>> publishers;
  std::map<int, IKelComponentBase*> components;
  std::map<int, IKelComponentBase*> layerComponents;
  std::map<std::string, std::string> resources;
  std::set<int> absentServices;
  std::vector<PluginInfo> plugins;
  std::vector<KelMessage*> postedMessages;
  int64_t serverClockOffset = 0;
  // This flag and exiting are atomic because they are read and written without the lock.
  std::atomic<bool> frameworkV1Absent{false};
  std::atomic<int> exiting{0};
};

// Held for the whole of StartHost and StopHost, so a start and a stop never overlap.
std::mutex g_startLock;
std::atomic<Runtime*> g_runtime{nullptr};

// The acquire load pairs with the release store in StartHost: whoever sees the pointer also sees
// the finished runtime. The pointer does not keep the runtime alive; it is good until StopHost
// deletes it.
Runtime* Rt() {
  return g_runtime.load(std::memory_order_acquire);
}

// The Windows clocks read the host's clock while it runs; the real clocks answer
// in the moment between the host's stop and the reset of the clock source.
int64_t HostUnix100ns() {
  Runtime* rt = Rt();
  return rt ? rt->clock.Unix100ns() : kel::win32::RealUnix100ns();
}

uint32_t HostTickCount() {
  Runtime* rt = Rt();
  return rt ? rt->clock.TickCount() : kel::win32::RealTickCount();
}

// Takes ownership of a non-null runnable in every case: it is deleted here when there is no such
// queue or no host, and otherwise after it ran or was dropped. The caller must not touch it after
// the call, even when the result is false.
bool PostRunnableTo(int queue, kel::KelRunnable* runnable) {
  if (!runnable)
    return false;
  Runtime* rt = Rt();
  TaskQueue* q = nullptr;
  if (rt && queue == 1)
    q = &rt->queue1;
  if (rt && queue == 2)
    q = &rt->queue2;
  if (!q) {
    delete runnable;
    return false;
  }
  Task task;
  // Either run or drop disposes of the runnable. Here the unique_ptr deletes it after OnRunning,
  // also when that throws.
  task.run = [runnable] {
    std::unique_ptr<kel::KelRunnable> owned(runnable);
    owned->OnRunning();
  };
  task.drop = [runnable] { delete runnable; };
  return q->Post(std::move(task));
}

// The counterpart of AllocMessage: both buffers come from ::operator new as raw memory, so they go
// back through ::operator delete rather than a delete expression.
void FreeMessage(KelMessage* message) {
  if (!message)
    return;
  ::operator delete(message->payload);
  ::operator delete(message->extra);
  delete message;
}

class MessageCenter : public IKelMessageCenter {
 public:
  explicit MessageCenter(Runtime& rt) : rt_(rt) {}
  bool PostRunnable(int queue, kel::KelRunnable* runnable) override {
    return PostRunnableTo(queue, runnable);
  }
  bool SetTimer(kel::KelRunnable* runnable, unsigned milliseconds, int) override {
    if (rt_.timers->SetTimer(runnable, milliseconds))
      return true;
    return false;
  }
  bool KillTimer(kel::KelRunnable* runnable) override { return rt_.timers->KillTimer(runnable); }
  // Both buffers are zeroed before the caller fills them, and a size of 0 skips its buffer. The
  // message belongs to the caller until PostMessage takes it.
  KelMessage* AllocMessage(size_t payloadSize, size_t extraSize) override {
    auto* message = new KelMessage;
    if (payloadSize) {
      message->payload = ::operator new(payloadSize);
      memset(message->payload, 0, payloadSize);
      message->payloadSize = payloadSize;
    }
    if (extraSize) {
      message->extra = ::operator new(extraSize);
      memset(message->extra, 0, extraSize);
      message->extraSize = extraSize;
    }
    return message;
  }
  bool PostMessage(int queue, KelMessage* message) override {
    if (!message)
      return false;
    // An unknown queue still consumes the message, so the caller has nothing to free after a false
    // return.
    if (queue != 1 && queue != 2) {
      FreeMessage(message);
      return false;
    }
    // No host module consumes numbered messages yet: they are recorded.
    std::lock_guard<std::mutex> guard(rt_.lock);
    // Recorded messages are owned by the runtime and freed at the end of StopHost.
    rt_.postedMessages.push_back(message);
    return true;
  }

 private:
  Runtime& rt_;
};

class ComponentRegistry : public IKelComponentRegistry {
 public:
  explicit ComponentRegistry(Runtime& rt) : rt_(rt) {}
  // A null component removes the entry, and a second registration under an id replaces the first.
  // The registry does not own the components.
  bool RegisterComponent(int id, IKelComponentBase* component) override {
    std::lock_guard<std::mutex> guard(rt_.lock);
    if (component) {
      rt_.components[id] = component;
    } else {
      rt_.components.erase(id);
    }
    return true;
  }
  IKelComponentBase* FindComponent(int id) override {
    std::lock_guard<std::mutex> guard(rt_.lock);
    auto it = rt_.components.find(id);
    return it == rt_.components.end() ? nullptr : it->second;
  }

 private:
  Runtime& rt_;
};

// Works like ComponentRegistry but on a map of its own, so the same id can name a component in one
// and a different one in the other.
class LayerRegistry : public IKelLayerRegistry {
 public:
  explicit LayerRegistry(Runtime& rt) : rt_(rt) {}
  bool RegisterLayerComponent(int id, IKelComponentBase* component) override {
    std::lock_guard<std::mutex> guard(rt_.lock);
    if (component) {
      rt_.layerComponents[id] = component;
    } else {
      rt_.layerComponents.erase(id);
    }
    return true;
  }
  IKelComponentBase* GetLayerComponent(int id) override {
    std::lock_guard<std::mutex> guard(rt_.lock);
    auto it = rt_.layerComponents.find(id);
    return it == rt_.layerComponents.end() ? nullptr : it->second;
  }

 private:
  Runtime& rt_;
};

class ServiceRegistry : public IKelServiceRegistry {
 public:
  explicit ServiceRegistry(Runtime& rt) : rt_(rt) {}
  IKelService* GetService(int id) override {
    {
      std::lock_guard<std::mutex> guard(rt_.lock);
      // The absence set is consulted before the id, so SetServiceAbsent can hide a service that
      // exists. The lock is not needed for http, which is set before the runtime is published.
      if (rt_.absentServices.count(id))
        return nullptr;
    }
    if (id == 2)
      return rt_.http.get();
    return nullptr;
  }

 private:
  Runtime& rt_;
};

class DataRegistry : public IKelDataRegistry {
 public:
  explicit DataRegistry(Runtime& rt) : rt_(rt) {}
  // The results point to members of the runtime: they are never null for these three ids, are not
  // owned by the caller and end with the host.
  IKelData* GetData(int id) override {
    switch (id) {
      case 101:
        return &rt_.config;
      case 102:
        return &rt_.owner;
      case 105:
        return &rt_.runtimeData;
      default:
        return nullptr;
    }
  }

 private:
  Runtime& rt_;
};

// One object serves both framework generations. The registries are its members and work on the
// same Runtime, so everything reached through either interface shares one state.
class Framework : public kel::KelFrameworkV2, public IKelFramework {
 public:
  explicit Framework(Runtime& rt)
      : rt_(rt), components_(rt), layers_(rt), services_(rt), data_(rt) {}

  // KelFrameworkV2
  IKelFramework* GetFrameworkV1() override {
    // The cast selects the IKelFramework base, whose address within the object can differ from
    // that of the KelFrameworkV2 base.
    return rt_.frameworkV1Absent ? nullptr : static_cast<IKelFramework*>(this);
  }
  kel::KelBizPublisherV2* GetBizPublisher(const char* name) override {
    if (!name)
      return nullptr;
    std::lock_guard<std::mutex> guard(rt_.lock);
    auto it = rt_.publishers.find(name);
    // Null has two meanings: the name is unknown, or it was registered without this side, as
    // "logonV2" is without a UI object.
    return it == rt_.publishers.end() ? nullptr : it->second.first;
  }
  kel::KelUIPublisherV2* GetUIPublisher(const char* name) override {
    if (!name)
      return nullptr;
    std::lock_guard<std::mutex> guard(rt_.lock);
    auto it = rt_.publishers.find(name);
    return it == rt_.publishers.end() ? nullptr : it->second.second;
  }

  // IKelFramework
  IKelMessageCenter* GetMessageCenter() override { return rt_.messageCenter.get(); }
  IKelUIComponentManager* GetUIComponentManager() override { return nullptr; }
  IKelServiceRegistry* GetServiceRegistry() override { return &services_; }
  IKelDataRegistry* GetDataRegistry() override { return &data_; }
  int IsExiting() override { return rt_.exiting.load(); }
  const char* GetResourceString(const char* key, int) override {
    if (!key)
      return "";
    std::lock_guard<std::mutex> guard(rt_.lock);
    auto it = rt_.resources.find(key);
    // The pointer outlives the lock because the resources are filled only by ApplySettings, before
    // the runtime is published, and not changed afterwards. It is good until the host stops.
    return it == rt_.resources.end() ? "" : it->second.c_str();
  }
  int64_t GetServerClock() override {
    std::lock_guard<std::mutex> guard(rt_.lock);
    return rt_.clock.Unix100ns() + rt_.serverClockOffset;
  }
  IKelLayerRegistry* GetLayerRegistry() override { return &layers_; }
  void SetServerClock(int64_t value) override {
    std::lock_guard<std::mutex> guard(rt_.lock);
    // Only the difference from the host's clock is kept, so the server clock runs on with it.
    // Setting 5000 when the clock reads 2000 stores 3000; at 2600 the server clock reads 5600.
    rt_.serverClockOffset = value - rt_.clock.Unix100ns();
  }
  // Converts 100 ns units to whole seconds. GetServerClock takes the lock itself, so it must not
  // be held here.
  int64_t GetServerTime(unsigned) override { return GetServerClock() / 10000000; }
  IKelComponentRegistry* GetComponentRegistry() override { return &components_; }

 private:
  Runtime& rt_;
  ComponentRegistry components_;
  LayerRegistry layers_;
  ServiceRegistry services_;
  DataRegistry data_;
};

// XDG_DATA_HOME counts only as an absolute path; a relative one is ignored. With HOME set to
// /home/u the result is /home/u/.local/share/kelhost, and without HOME the base is /tmp.
std::string DefaultDataRoot() {
  const char* xdg = getenv("XDG_DATA_HOME");
  if (xdg && *xdg == '/')
    return std::string(xdg) + "/kelhost";
  const char* home = getenv("HOME");
  return std::string(home && *home ? home : "/tmp") + "/.local/share/kelhost";
}

// The first source present wins: settings text, then settings file, then the embedded text. A
// named file that cannot be read is an error, not a reason to fall back. The error pointer may be
// null.
bool ReadSettings(const HostOptions& options, Json::Value* settings, std::string* error) {
  std::string text;
  std::string origin;
  if (!options.settingsJson.empty()) {
    text = options.settingsJson;
    origin = "the settings text";
  } else if (!options.settingsFile.empty()) {
    std::ifstream in(options.settingsFile, std::ios::binary);
    if (!in) {
      if (error)
        *error = "cannot read the settings file " + options.settingsFile;
      return false;
    }
    std::ostringstream buffer;
    buffer << in.rdbuf();
    text = buffer.str();
    origin = "the settings file " + options.settingsFile;
  } else {
    text = kEmbeddedSettings;
    origin = "the embedded settings";
  }
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string parseError;
  // Valid JSON such as a list or a number is refused too, because the callers look up members by
  // name and JsonCpp allows that only on an object or null.
  if (!reader->parse(text.data(), text.data() + text.size(), settings, &parseError) ||
      !settings->isObject()) {
    if (error) {
      *error = origin + " is not a JSON object" + (parseError.empty() ? "" : ": " + parseError);
    }
    return false;
  }
  return true;
}

// Runs before the runtime is published, so it writes without the lock. Resources that are not
// strings are skipped, and without a logonHeader string the publisher keeps its empty line and
// GetLogonHeader returns false.
void ApplySettings(Runtime& rt, const Json::Value& s) {
  const Json::Value& config = s["config"];
  rt.config.server.table.Load(config["server"]);
  rt.config.proxy.table.Load(config["proxy"]);
  rt.config.client.table.Load(config["client"]);
  rt.owner.owner.table.Load(s["owner"]);
  rt.runtimeData.info.table.Load(s["runtime"]);
  const Json::Value& resources = s["resources"];
  if (resources.isObject()) {
    for (const std::string& key : resources.getMemberNames()) {
      if (resources[key].isString())
        rt.resources[key] = resources[key].asString();
    }
  }
  if (s["logonHeader"].isString())
    rt.logon.Set(s["logonHeader"].asString());
}

void UnloadPlugins(Runtime& rt) {
  std::vector<PluginInfo> plugins;
  {
    std::lock_guard<std::mutex> guard(rt.lock);
    // The list is taken out under the lock and closed without it, since dlclose can run a
    // library's own destructors.
    plugins.swap(rt.plugins);
  }
  // Last loaded, first closed, so a library goes before those loaded ahead of it.
  for (auto it = plugins.rbegin(); it != plugins.rend(); ++it) {
    if (it->handle)
      dlclose(it->handle);
  }
}

}  // namespace

// Works on a runtime that nobody else can see until every step that can fail has passed. An early
// return therefore destroys it with no thread started and leaves Rt() null.
bool StartHost(const HostOptions& options, std::string* error) {
  std::lock_guard<std::mutex> startGuard(g_startLock);
  if (Rt()) {
    if (error)
      *error = "the host is already running";
    return false;
  }
  Json::Value settings;
  if (!ReadSettings(options, &settings, error))
    return false;

  auto rt = std::make_unique<Runtime>();
  // The caller's folder comes before that of the settings, and an empty string counts as not given
  // in both.
  rt->dataRoot = !options.dataRoot.empty() ? options.dataRoot
                 : settings["dataRoot"].isString() && !settings["dataRoot"].asString().empty()
                     ? settings["dataRoot"].asString()
                     : DefaultDataRoot();
  // A missing or non-integral value leaves the current code page alone; only one that cannot be
  // set stops the start.
  if (settings["ansiCodePage"].isIntegral() &&
      !kel::win32::SetAnsiCodePage(settings["ansiCodePage"].asUInt())) {
    if (error)
      *error = "the ANSI code page of the settings is not available";
    return false;
  }
  std::error_code ec;
  // With an error_code the call reports failure instead of throwing. A folder that already exists
  // is not an error.
  std::filesystem::create_directories(rt->dataRoot, ec);
  if (ec) {
    if (error)
      *error = "cannot create the data folder " + rt->dataRoot + ": " + ec.message();
    return false;
  }
  // Comes after the folder has been created and before the values of the settings are written
  // below.
  kel::win32::SetRegistryStorePath(rt->dataRoot + "/registry.json");
  // Registry values named by the settings (string values under HKEY_CURRENT_USER).
  const Json::Value& registry = settings["registry"];
  if (registry.isObject()) {
    for (const std::string& key : registry.getMemberNames()) {
      const Json::Value& values = registry[key];
      if (!values.isObject())
        continue;
      for (const std::string& name : values.getMemberNames()) {
        if (!values[name].isString())
          continue;
        if (!kel::win32::RegistrySetValue(kel::win32::Utf8ToUtf16(key),
                                          kel::win32::Utf8ToUtf16(name), REG_SZ,
                                          values[name].asString())) {
          if (error)
            *error = "cannot write the registry values of the settings";
          return false;
        }
      }
    }
  }
  if (settings["documentsFolder"].isString() && !settings["documentsFolder"].asString().empty()) {
    kel::win32::SetDocumentsFolder(settings["documentsFolder"].asString());
  }
  ApplySettings(*rt, settings);

  // The clock is set before the timer service is built on it, so the timers start from the chosen
  // manual or real time.
  rt->clock.Reset(options.manualClock, options.manualClockStart);
  rt->timers = std::make_unique<TimerService>(rt->clock, rt->queue2);
  rt->http = std::make_unique<HttpService>();
  rt->messageCenter = std::make_unique<MessageCenter>(*rt);
  rt->framework = std::make_unique<Framework>(*rt);
  rt->publishers["logonV2"] = {&rt->logon, nullptr};

  // The threads start before the runtime is published, so whoever gets it from Rt() finds queues
  // that already run.
  rt->queue1.Start();
  rt->queue2.Start();
  rt->timers->Start();
  rt->http->Start();
  // Ownership passes from the unique_ptr to g_runtime; from here StopHost is responsible for the
  // delete.
  g_runtime.store(rt.release(), std::memory_order_release);
  // Set after the runtime is published, because both functions go through Rt() and would answer
  // with the real clock before that.
  kel::win32::SetClockSource(&HostUnix100ns, &HostTickCount);
  return true;
}

void StopHost() {
  std::lock_guard<std::mutex> startGuard(g_startLock);
  Runtime* rt = Rt();
  if (!rt)
    return;
  // Set before the wait, so that work still running can learn through IsExiting that the host is
  // going down.
  rt->exiting = 1;
  // The wait comes while the publishers are still registered, and without rt->lock, which running
  // tasks may need for their lookups.
  IdleWait();
  {
    // Plug-in publishers must not be reached once their libraries go.
    std::lock_guard<std::mutex> guard(rt->lock);
    rt->publishers.clear();
    rt->components.clear();
    rt->layerComponents.clear();
  }
  // The timers stop before queue2, which the timer service was built with.
  rt->timers->Stop();
  rt->http->Stop();
  rt->queue1.Stop();
  rt->queue2.Stop();
  kel::win32::SetClockSource(nullptr, nullptr);
  g_runtime.store(nullptr, std::memory_order_release);
  // Unloading waits until the queues have stopped, because runnables and publishers may have their
  // code in these libraries. The runtime is no longer published by then, so a library's
  // destructors see no host.
  UnloadPlugins(*rt);
  for (KelMessage* message : rt->postedMessages)
    FreeMessage(message);
  delete rt;
}

bool IsHostRunning() {
  return Rt() != nullptr;
}

std::string DataRoot() {
  Runtime* rt = Rt();
  return rt ? rt->dataRoot : std::string();
}

void WaitIdle() {
  IdleWait();
}

// Blocks until fn has run on the queue. Without a host or with an unknown queue it returns without
// calling fn.
void RunOnQueue(int queue, const std::function<void()>& fn) {
  Runtime* rt = Rt();
  TaskQueue* q = !rt ? nullptr : queue == 1 ? &rt->queue1 : queue == 2 ? &rt->queue2 : nullptr;
  if (!q)
    return;
  // On the queue's own thread a posted task could not start until this call returned, so waiting
  // for it would deadlock.
  if (q->IsCurrent()) {
    fn();
    return;
  }
  std::mutex lock;
  std::condition_variable done;
  bool finished = false;
  auto finish = [&] {
    std::lock_guard<std::mutex> guard(lock);
    finished = true;
    // Notified with the lock held: done lives on the waiting thread's stack, and that thread
    // cannot leave the wait and destroy it before the lock is released.
    done.notify_all();
  };
  Task task;
  // Capturing by reference works because this function does not return before the task has
  // finished or been dropped.
  task.run = [&] {
    fn();
    finish();
  };
  // A queue that drops the task still wakes the caller, which then returns although fn did not
  // run.
  task.drop = finish;
  q->Post(std::move(task));
  std::unique_lock<std::mutex> guard(lock);
  // The predicate covers a task that finished before the wait began, as well as spurious wakeups.
  done.wait(guard, [&] { return finished; });
}

std::thread::id QueueThreadId(int queue) {
  Runtime* rt = Rt();
  if (!rt)
    return std::thread::id();
  return queue == 1   ? rt->queue1.ThreadId()
         : queue == 2 ? rt->queue2.ThreadId()
                      : std::thread::id();
}

void AdvanceClock(uint64_t milliseconds) {
  if (Runtime* rt = Rt())
    rt->timers->Advance(milliseconds);
}

// Unlike HostTickCount, this and NowUnix100ns return 0 without a host instead of the real clock.
uint32_t TickCount() {
  Runtime* rt = Rt();
  return rt ? rt->clock.TickCount() : 0;
}

int64_t NowUnix100ns() {
  Runtime* rt = Rt();
  return rt ? rt->clock.Unix100ns() : 0;
}

size_t LiveTimerCount() {
  Runtime* rt = Rt();
  return rt ? rt->timers->Count() : 0;
}

void SetLogonHeader(const std::string& line) {
  if (Runtime* rt = Rt())
    rt->logon.Set(line);
}

// Replaces an entry of the same name. The host does not take ownership, so the objects must live
// until UnregisterPublisher or StopHost removes the entry.
void RegisterPublisher(const std::string& name,
                       kel::KelBizPublisherV2* biz,
                       kel::KelUIPublisherV2* ui) {
  Runtime* rt = Rt();
  if (!rt)
    return;
  std::lock_guard<std::mutex> guard(rt->lock);
  rt->publishers[name] = {biz, ui};
}

void UnregisterPublisher(const std::string& name) {
  Runtime* rt = Rt();
  if (!rt)
    return;
  std::lock_guard<std::mutex> guard(rt->lock);
  rt->publishers.erase(name);
}

void SetFrameworkV1Absent(bool absent) {
  if (Runtime* rt = Rt())
    rt->frameworkV1Absent = absent;
}

// Only hides the service from later GetService calls; it keeps running, and a pointer handed out
// earlier stays valid.
void SetServiceAbsent(int id, bool absent) {
  Runtime* rt = Rt();
  if (!rt)
    return;
  std::lock_guard<std::mutex> guard(rt->lock);
  if (absent) {
    rt->absentServices.insert(id);
  } else {
    rt->absentServices.erase(id);
  }
}

// Changes only what IsExiting reports; nothing is stopped.
void SetExiting(bool exiting) {
  if (Runtime* rt = Rt())
    rt->exiting = exiting ? 1 : 0;
}

// Opens a library, finds its entry point and records it for unloading at StopHost. A module entry
// yields a loader whose objects can be published under publisherName; the older entry is only
// handed the framework. The error and info pointers may be null.
bool LoadPlugin(const std::string& path,
                const std::string& publisherName,
                PluginInfo* info,
                std::string* error) {
  Runtime* rt = Rt();
  if (!rt) {
    if (error)
      *error = "the host is not running";
    return false;
  }
  // RTLD_NOW makes unresolved symbols fail here rather than at a later call. RTLD_LOCAL keeps the
  // symbols of one plug-in out of the lookups of others, which matters as they export the same
  // entry names.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    if (error)
      *error = std::string("cannot load ") + path + ": " + dlerror();
    return false;
  }
  PluginInfo plugin;
  plugin.path = path;
  plugin.handle = handle;
  // The first name found decides, and the other is not tried even when the loader it returns is
  // null. Such a plug-in counts as loaded but has no objects.
  for (const char* entry : {"KelLoadModuleV2ByName", "KelLoadModuleV2"}) {
    auto load = reinterpret_cast<KelLoadModuleV2Fn>(dlsym(handle, entry));
    if (!load)
      continue;
    plugin.entry = entry;
    plugin.loader = load();
    if (plugin.loader) {
      plugin.ui = plugin.loader->GetUIObject();
      plugin.biz = plugin.loader->GetBizObject();
    }
    break;
  }
  if (plugin.entry.empty()) {
    auto setFramework = reinterpret_cast<SetFrameworkFn>(dlsym(handle, "SetFramework"));
    auto init = reinterpret_cast<InitKelModuleFn>(dlsym(handle, "InitKelModule"));
    if (setFramework) {
      plugin.entry = "SetFramework";
      // The module is initialised before it receives the framework. InitKelModule alone is not an
      // entry: without SetFramework it is never called and the library is rejected below.
      if (init)
        init();
      // GetFrameworkV1 is asked only whether the old interface is marked absent, in which case the
      // plug-in is handed null.
      setFramework(rt->framework->GetFrameworkV1()
                       ? static_cast<IKelFramework*>(rt->framework.get())
                       : nullptr);
    }
  }
  if (plugin.entry.empty()) {
    dlclose(handle);
    if (error)
      *error = path + " exports no loader entry";
    return false;
  }
  {
    std::lock_guard<std::mutex> guard(rt->lock);
    // A library is recorded in any case, but published only with a name and at least one object.
    // An existing publisher of that name is replaced.
    if (!publisherName.empty() && (plugin.ui || plugin.biz)) {
      rt->publishers[publisherName] = {plugin.biz, plugin.ui};
    }
    rt->plugins.push_back(plugin);
  }
  kel::Logger(1, __FUNCTION__, __FILE__, __LINE__)
      << "[host] loaded " << path << " through " << plugin.entry;
  if (info)
    *info = plugin;
  return true;
}

std::vector<PluginInfo> LoadedPlugins() {
  Runtime* rt = Rt();
  if (!rt)
    return {};
  std::lock_guard<std::mutex> guard(rt->lock);
  return rt->plugins;
}

}  // namespace kelhost

namespace kel {

KelFrameworkV2* globalFrameworkV2() {
  kelhost::Runtime* rt = kelhost::Rt();
  return rt ? rt->framework.get() : nullptr;
}

// The last argument has no effect here. Ownership of the runnable passes on as in PostRunnableTo.
bool queueNonWorkflowRunnable(int queue, KelRunnable* runnable, bool) {
  return kelhost::PostRunnableTo(queue, runnable);
}

KelFrameworkV2::~KelFrameworkV2() = default;
KelCommandObjectV2::~KelCommandObjectV2() = default;
KelComponentLoaderV2::~KelComponentLoaderV2() = default;
KelPublisherV2::~KelPublisherV2() = default;

// Runs the command at once on the calling thread, whereas QueueCommandObjExecute defers it to
// queue 2.
bool KelPublisherV2::ObjExecute(KelCommandObjectV2* command, void*) {
  return command ? OnCommandObjExecute(command) : false;
}

namespace {
// Holds its own copy of the command, so the caller's may go out of scope at once. The target is a
// plain pointer and must outlive the queued call.
class QueuedCommand : public KelRunnable {
 public:
  QueuedCommand(KelPublisherV2* target, const KelCommandObjectV2& command)
      : target_(target), command_(command) {}
  void OnRunning() override { target_->OnCommandObjExecute(&command_); }

 private:
  KelPublisherV2* target_;
  KelCommandObjectV2 command_;
};
}  // namespace

bool KelPublisherV2::QueueCommandObjExecute(const KelCommandObjectV2& command) {
  // The result tells only whether the command was queued; what OnCommandObjExecute returns later
  // is discarded.
  return queueNonWorkflowRunnable(2, new QueuedCommand(this, command), false);
}

// The base class delivers the event to nobody and reports success; the command and subscription
// handlers below report false unless a publisher overrides them.
bool KelPublisherV2::EventObjEmit(KelCommandObjectV2*) {
  return true;
}
bool KelPublisherV2::OnCommandObjExecute(KelCommandObjectV2*) {
  return false;
}
bool KelBizPublisherV2::OnSubscriptionObjEmit(KelCommandObjectV2*) {
  return false;
}
int KelUIPublisherV2::HideChatDlgCount() {
  return 0;
}
bool KelUIPublisherV2::OnSubscriptionObjEmit(KelCommandObjectV2*) {
  return false;
}

}  // namespace kel

// Out-of-line destructors give each host interface one home for its type information.
IKelMessageCenter::~IKelMessageCenter() = default;
IKelComponentBase::~IKelComponentBase() = default;
IKelComponentRegistry::~IKelComponentRegistry() = default;
IKelLayerRegistry::~IKelLayerRegistry() = default;
IKelService::~IKelService() = default;
IKelServiceRegistry::~IKelServiceRegistry() = default;
IKelData::~IKelData() = default;
IKelDataRegistry::~IKelDataRegistry() = default;
IKelUIComponentManager::~IKelUIComponentManager() = default;
IKelFramework::~IKelFramework() = default;
IKelServerConfig::~IKelServerConfig() = default;
IKelProxyConfig::~IKelProxyConfig() = default;
IKelClientConfig::~IKelClientConfig() = default;
IKelContactInfo::~IKelContactInfo() = default;
IKelRuntimeInfo::~IKelRuntimeInfo() = default;
