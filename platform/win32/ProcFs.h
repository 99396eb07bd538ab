// Reading /proc for the process and socket tables of the Windows stand-in. Not exported.
#pragma once

#include <dirent.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "win32/WinTypes.h"

namespace kel::win32 {

// The ids of the machine's processes now, in increasing order.
inline std::vector<DWORD> ListProcessIds() {
  std::vector<DWORD> pids;
  if (DIR* proc = opendir("/proc")) {
    while (dirent* entry = readdir(proc)) {
      char* end = nullptr;
      const unsigned long pid = std::strtoul(entry->d_name, &end, 10);
      if (pid > 0 && end && *end == '\0')
        pids.push_back(static_cast<DWORD>(pid));
    }
    closedir(proc);
  }
  std::sort(pids.begin(), pids.end());
  return pids;
}

}  // namespace kel::win32
