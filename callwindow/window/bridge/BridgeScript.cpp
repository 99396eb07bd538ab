// The bridge script compiled into the program (BridgeRequest.h).
#include <string>

#include "callwindow/window/bridge/BridgeRequest.h"
#include "win32/WinResource.h"

namespace callwindow {
namespace {

constexpr int kBridgeScriptId = 104;

}  // namespace

std::string LoadBridgeScript() {
  // Resource type names compare without case: "JAVASCRIPT" is found as "JavaScript".
  HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(kBridgeScriptId), L"JavaScript");
  if (!found)
    return std::string();
  const auto* bytes = static_cast<const char*>(LockResource(LoadResource(nullptr, found)));
  DWORD size = SizeofResource(nullptr, found);
  if (!bytes || size == 0)
    return std::string();
  // The block followed by 8 zero bytes, read as text: it ends at its first zero byte.
  std::string buffer(bytes, size);
  buffer.append(8, '\0');
  return std::string(buffer.c_str());
}

}  // namespace callwindow
