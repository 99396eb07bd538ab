// Process-message argument lists of the page bridge as the browser process reads them:
// names and arguments (texts or other values) of any shape give a request or a refusal,
// never a crash; "exec" needs 4 arguments and "ajax" 5.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "callwindow/window/bridge/BridgeRequest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1)
    return 0;
  // First byte: the name; then arguments separated by 0xFF; an argument starting with 0xFE
  // stands for a value that is no text.
  const wchar_t* names[] = {L"exec", L"ajax", L"GetJSInitGlobalVal", L"Exec"};
  std::wstring name = names[data[0] % 4];
  std::vector<std::optional<std::wstring>> arguments;
  std::wstring current;
  bool text = true;
  bool started = false;
  for (size_t i = 1; i < size; ++i) {
    if (data[i] == 0xFF) {
      arguments.push_back(text ? std::optional<std::wstring>(current) : std::nullopt);
      current.clear();
      text = true;
      started = false;
      continue;
    }
    if (!started && data[i] == 0xFE) {
      text = false;
      started = true;
      continue;
    }
    started = true;
    current.push_back(static_cast<wchar_t>(data[i]));
  }
  arguments.push_back(text ? std::optional<std::wstring>(current) : std::nullopt);
  callwindow::BridgeRequest request;
  bool read = callwindow::ReadBridgeRequest(name, arguments, &request);
  bool expected =
      (name == L"exec" && arguments.size() >= 4) || (name == L"ajax" && arguments.size() >= 5);
  if (read != expected)
    __builtin_trap();
  if (read && request.ajax && arguments[0] && request.id != callwindow::WideAtoi(*arguments[0]))
    __builtin_trap();
  return 0;
}
