// Controls of the host stand-in for tests and for the host program.
// Not part of the host interface: system code never includes this header.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "framework/KelFrameworkV2.h"
#include "kel_export.h"

namespace kelhost {

struct HostOptions {
  // Time: a manual clock only moves when AdvanceClock is called.
  bool manualClock = false;
  // Start value of the manual clock, in 100 ns units since 1970 (0: the real time now).
  int64_t manualClockStart = 0;
  // Settings: a JSON file, or JSON text (text wins when both are given); empty: the embedded
  // defaults.
  std::string settingsFile;
  std::string settingsJson;
  // Folder for the host's own files (registry store, Documents); empty: the settings' "dataRoot",
  // else $XDG_DATA_HOME/kelhost (~/.local/share/kelhost).
  std::string dataRoot;
};

// Starts the runtime of this process: framework, queues 1 and 2, clock, services,
// data objects, publishers. Answers false with a clear message in *error when the
// settings cannot be read; nothing is started then. Starting twice answers false.
KEL_HOST_API bool StartHost(const HostOptions& options, std::string* error = nullptr);
// Unloads plug-ins, stops services and queues (pending runnables are deleted unrun).
KEL_HOST_API void StopHost();
KEL_HOST_API bool IsHostRunning();
KEL_HOST_API std::string DataRoot();

// Waits until queues 1 and 2, the timers due now and every stand-in thread that
// reports to the idle tracker have nothing left to do.
KEL_HOST_API void WaitIdle();
// Runs `fn` on queue 1 or 2 and waits for it.
KEL_HOST_API void RunOnQueue(int queue, const std::function<void()>& fn);
KEL_HOST_API std::thread::id QueueThreadId(int queue);

// Manual clock: moves time forward, running every timer due on the way (in order,
// on queue 2) and waiting for them. Ignored with the real clock.
KEL_HOST_API void AdvanceClock(uint64_t milliseconds);
// The host's clock: milliseconds of the tick count (32-bit, wraps) and 100 ns units since 1970.
KEL_HOST_API uint32_t TickCount();
KEL_HOST_API int64_t NowUnix100ns();
KEL_HOST_API size_t LiveTimerCount();

// Idle tracking for stand-in threads (HTTP completion thread, SDK threads ...):
// call WorkStarted when work is handed to such a thread and WorkFinished when it is done.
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

// The "logonV2" publisher's header line; empty: no user logged on.
KEL_HOST_API void SetLogonHeader(const std::string& line);
// Registers a publisher pair under a name (either may be null); replaces an earlier one.
KEL_HOST_API void RegisterPublisher(const std::string& name,
                                    kel::KelBizPublisherV2* biz,
                                    kel::KelUIPublisherV2* ui);
KEL_HOST_API void UnregisterPublisher(const std::string& name);

// Switches that make parts of the framework chain answer null.
KEL_HOST_API void SetFrameworkV1Absent(bool absent);
KEL_HOST_API void SetServiceAbsent(int id, bool absent);
KEL_HOST_API void SetExiting(bool exiting);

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

}  // namespace kelhost
