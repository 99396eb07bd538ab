// Control of the theme library stand-in (libTheme.so under "Plugin/Theme" beside the
// executables) for tests and the host program: what its two UI-configuration plug-ins
// answer, and what they were asked. Reached through the library's export
// ThemeStandInControl (look it up with dlsym on the loaded library).
//
// Threads: the plug-ins touch the record on the UI thread only; a test reads or changes
// it while the UI thread is idle (after kelhost::RunOnQueue or WaitIdle). The record is
// the library's, valid while it is loaded.
#pragma once

#include <string>
#include <vector>

namespace kelthemes {

// Plug-in 0 is "ombrel@imagetheme", plug-in 1 "ombrel@colortheme".
constexpr int kPluginCount = 2;
// Their list-item ids and the page layouts they load.
constexpr int kPluginIds[kPluginCount] = {0x0A120001, 0x0A120002};
constexpr const wchar_t* kPageLayouts[kPluginCount] = {L"ThemeImagePage", L"ThemeColorPage"};

struct ThemeControl {
  // What each plug-in answers to "may the window close?" (1 keeps it open).
  int queryCloseAnswer[kPluginCount] = {0, 0};
  // When set, CreatePage answers null.
  bool failCreatePage[kPluginCount] = {false, false};
  // References taken (AddRef less Release) and the entry list each was given last.
  int references[kPluginCount] = {0, 0};
  void* pluginList[kPluginCount] = {nullptr, nullptr};
  // Pages alive now.
  int livePages[kPluginCount] = {0, 0};
  // Calls in order, as "<image|color>.<operation>" ("color.Notify 9994d8b" with the code
  // in hex).
  std::vector<std::string> calls;

  void Reset() { *this = ThemeControl(); }
};

}  // namespace kelthemes

// The library's control record.
typedef kelthemes::ThemeControl* (*PFN_ThemeStandInControl)();
