// The page's window-command JSON as the call window reads it ("change_wnd_size" and
// "show_messagebox"): any text gives an answer, never a crash; a refused text leaves the
// defaults, and an accepted one names both members.
#include <cstddef>
#include <cstdint>
#include <string>

#include "callwindow/window/PageCommands.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Each pair of bytes is one UTF-16 unit, as the page's text arrives.
  std::wstring json;
  for (size_t i = 0; i + 1 < size; i += 2)
    json.push_back(static_cast<wchar_t>(data[i] | data[i + 1] << 8));
  callwindow::WindowSizeRequest request;
  if (!callwindow::ReadChangeWndSize(json, &request) &&
      (request.x != -1 || request.y != -1 || request.w != -1 || request.h != -1))
    __builtin_trap();
  std::wstring title = L"x", context = L"y";
  if (!callwindow::ReadMessageBoxJson(json, &title, &context) &&
      (!title.empty() || !context.empty()))
    __builtin_trap();
  return 0;
}
