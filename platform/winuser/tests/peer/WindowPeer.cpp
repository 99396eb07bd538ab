// The second process of the cross-process window tests: it looks at the windows of the
// process that started it and changes one of them.
//
//   kelwinuser_peer <file> <window> <child>
//
// Writes to <file> one line per top-level window of its parent that EnumWindows lists
// ("<handle> <thread> <visible>"), then the line "child <IsWindow of child>", then
// disables <window> and writes "disabled <what EnableWindow answered> <style>".
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "win32/WinProcess.h"
#include "win32/WinUser.h"

namespace {

struct Seen {
  DWORD parent;
  std::string lines;
};

BOOL CALLBACK_Collect(HWND window, LPARAM lParam) {
  auto* seen = reinterpret_cast<Seen*>(lParam);
  DWORD pid = 0;
  const DWORD thread = GetWindowThreadProcessId(window, &pid);
  if (pid == seen->parent) {
    char line[96];
    snprintf(line, sizeof line, "%lu %lu %d\n",
             static_cast<unsigned long>(reinterpret_cast<uintptr_t>(window)),
             static_cast<unsigned long>(thread), IsWindowVisible(window) ? 1 : 0);
    seen->lines += line;
  }
  return TRUE;
}

HWND HandleFrom(const char* text) {
  return reinterpret_cast<HWND>(static_cast<uintptr_t>(strtoul(text, nullptr, 10)));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4)
    return 2;
  Seen seen{KelGetParentProcessId(), {}};
  if (!EnumWindows(&CALLBACK_Collect, reinterpret_cast<LPARAM>(&seen)))
    return 3;
  const HWND window = HandleFrom(argv[2]);
  const HWND child = HandleFrom(argv[3]);
  char line[96];
  snprintf(line, sizeof line, "child %d\n", IsWindow(child) ? 1 : 0);
  seen.lines += line;
  const BOOL wasDisabled = EnableWindow(window, FALSE);
  snprintf(line, sizeof line, "disabled %d %lu\n", wasDisabled ? 1 : 0,
           static_cast<unsigned long>(static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE))));
  seen.lines += line;
  FILE* f = fopen(argv[1], "wb");
  if (!f)
    return 4;
  fwrite(seen.lines.data(), 1, seen.lines.size(), f);
  fclose(f);
  return 0;
}
