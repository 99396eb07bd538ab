// The user's window directory: one table in a named section that every process of the
// user shares, listing each top-level window with its process, thread, style, visibility
// and enabled state, and handing out window handle numbers in blocks, so that a handle
// names one window among all the user's processes. EnumWindows, GetWindowThreadProcessId
// and the calls on another process's window read it.
//
// The section and its lock (a named mutex) are made when the process first needs a
// handle number and then kept until the process ends; a process that only reads opens
// them when they exist. A process that ended without unlisting its windows is skipped by
// every reader (its start time no longer matches) and its places are taken again.
// Every call is safe from any thread and never takes the window table's lock; callers
// may hold that lock (it is always taken first).
#pragma once

#include <cstdint>
#include <vector>

#include "win32/WinTypes.h"

namespace kelhost::winuser {

// A new handle number, unique among the user's processes while the directory lives;
// 0 when the directory cannot be made (the caller then numbers its windows itself).
uint32_t DirectoryHandleNumber();

// Lists a top-level window of this process; answers its place (-1 when it cannot be
// listed: the window then stays local).
int DirectoryList(uint32_t id, DWORD threadId, DWORD style, bool enabled);
// Updates the listed style (WS_VISIBLE and WS_MINIMIZE included, WS_DISABLED left out)
// and the enabled state.
void DirectoryUpdate(int place, uint32_t id, DWORD style);
void DirectorySetEnabled(int place, uint32_t id, bool enabled);
// The enabled state as listed (another process may have changed it); `fallback` when the
// place is not this window's.
bool DirectoryEnabled(int place, uint32_t id, bool fallback);
void DirectoryUnlist(int place, uint32_t id);
// Unlists every window of this process.
void DirectoryUnlistAll();

struct ListedWindow {
  uint32_t id = 0;
  DWORD processId = 0;
  DWORD threadId = 0;
  DWORD style = 0;  // WS_DISABLED set when disabled
};
// The windows of the other live processes, in the order they were listed.
std::vector<ListedWindow> DirectoryForeignWindows();
// A window of another live process; false when none has this handle.
bool DirectoryFindForeign(uint32_t id, ListedWindow* out);
// Enables or disables another process's window; false when none has this handle.
bool DirectoryEnableForeign(uint32_t id, bool enable, bool* wasDisabled);

}  // namespace kelhost::winuser
